// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifregion.h"

#include <array>
#include <cstring>

namespace amor {

namespace {

int Le16(const uchar *p) { return p[0] | (p[1] << 8); }

bool IsGif(const QByteArray &gif)
{
    return gif.size() >= 13 && (gif.startsWith("GIF87a") || gif.startsWith("GIF89a"));
}

// The image data's sub-blocks read as one stream of bytes, then as LZW codes of a
// given width, least significant bit first.
class CodeReader {
public:
    CodeReader(const uchar *data, qsizetype size, qsizetype at) : b_(data), n_(size), p_(at) {}

    // The next code, or -1 at the end of the data.
    int next(int width)
    {
        while (bits_ < width) {
            const int byte = nextByte();
            if (byte < 0)
                return -1;
            acc_ |= quint32(byte) << bits_;
            bits_ += 8;
        }
        const int code = int(acc_ & ((1u << width) - 1));
        acc_ >>= width;
        bits_ -= width;
        return code;
    }

private:
    int nextByte()
    {
        if (left_ == 0) {
            if (ended_ || p_ >= n_)
                return -1;
            left_ = b_[p_++];
            if (left_ == 0 || p_ + left_ > n_) {
                ended_ = true; // the block terminator, or data cut short
                left_ = 0;
                return -1;
            }
        }
        --left_;
        return b_[p_++];
    }

    const uchar *b_;
    qsizetype n_;
    qsizetype p_;
    int left_ = 0;
    bool ended_ = false;
    quint32 acc_ = 0;
    int bits_ = 0;
};

// Where the pixels of a frame go, in the order the data gives them: row by row, or
// in the four passes of an interlaced picture (rows 0, 8, ..; 4, 12, ..; 2, 6, ..;
// 1, 3, ..).
class PixelWalk {
public:
    PixelWalk(int width, int height, bool interlaced)
        : w_(width), h_(height), interlaced_(interlaced)
    {
    }
    bool done() const { return row_ >= h_; }
    int x() const { return x_; }
    int row() const { return row_; }
    // Steps to the next pixel; returns true when a new row starts.
    bool step()
    {
        if (++x_ < w_)
            return false;
        x_ = 0;
        if (!interlaced_) {
            ++row_;
            return true;
        }
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        row_ += kStep[pass_];
        while (row_ >= h_ && pass_ < 3) {
            ++pass_;
            row_ = kStart[pass_];
        }
        return true;
    }

private:
    int w_, h_;
    bool interlaced_;
    int x_ = 0;
    int row_ = 0;
    int pass_ = 0;
};

} // namespace

QSize GifPictureSize(const QByteArray &gif)
{
    if (!IsGif(gif))
        return {};
    const auto *b = reinterpret_cast<const uchar *>(gif.constData());
    return QSize(Le16(b + 6), Le16(b + 8));
}

QImage DecodeGifRegion(const QByteArray &gif, const QRect &wanted)
{
    if (!IsGif(gif))
        return {};
    const auto *b = reinterpret_cast<const uchar *>(gif.constData());
    const qsizetype n = gif.size();
    const int sw = Le16(b + 6), sh = Le16(b + 8);
    const QRect region = wanted.intersected(QRect(0, 0, sw, sh));
    if (region.isEmpty())
        return {};

    // The global colour table.
    qsizetype p = 13;
    const uchar *table = nullptr;
    int colours = 0;
    if (b[10] & 0x80) {
        colours = 2 << (b[10] & 7);
        if (p + 3 * colours > n)
            return {};
        table = b + p;
        p += 3 * colours;
    }

    // Extensions up to the first frame; the graphic control extension names the
    // transparent colour.
    int transparent = -1;
    for (;;) {
        if (p >= n)
            return {};
        const uchar introducer = b[p++];
        if (introducer == 0x2C)
            break;
        if (introducer != 0x21 || p >= n)
            return {}; // the trailer before any frame, or not a GIF block
        const uchar label = b[p++];
        for (bool first = true;; first = false) {
            if (p >= n)
                return {};
            const int len = b[p++];
            if (len == 0)
                break;
            if (p + len > n)
                return {};
            if (label == 0xF9 && first && len >= 4)
                transparent = (b[p] & 1) ? b[p + 3] : -1;
            p += len;
        }
    }

    // The frame: it must cover the whole picture.
    if (p + 9 > n)
        return {};
    const int fx = Le16(b + p), fy = Le16(b + p + 2), fw = Le16(b + p + 4), fh = Le16(b + p + 6);
    const uchar packed = b[p + 8];
    p += 9;
    if (fx != 0 || fy != 0 || fw != sw || fh != sh)
        return {};
    if (packed & 0x80) {
        colours = 2 << (packed & 7);
        if (p + 3 * colours > n)
            return {};
        table = b + p;
        p += 3 * colours;
    }
    if (!table || p >= n)
        return {};
    const int minCodeSize = b[p++];
    if (minCodeSize < 2 || minCodeSize > 8)
        return {};

    // Each index as it ends up premultiplied: opaque colours, and nothing for the
    // transparent index or an index beyond the table.
    std::array<QRgb, 256> argb{};
    for (int i = 0; i < colours && i < 256; ++i)
        argb[i] = i == transparent ? 0u : qRgb(table[3 * i], table[3 * i + 1], table[3 * i + 2]);

    QImage out(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(0); // pixels the data never reaches stay transparent

    // LZW: every code stands for a string of indices, a known code's string plus
    // one index; the strings are unwound onto a stack and given out in order.
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::array<quint16, 4096> prefix{};
    std::array<uchar, 4096> suffix{};
    std::array<uchar, 4097> stack{};
    for (int i = 0; i < clear; ++i)
        suffix[i] = uchar(i);
    int width = minCodeSize + 1;
    int nextCode = clear + 2;
    int prev = -1;
    uchar prevFirst = 0;

    CodeReader codes(b, n, p);
    PixelWalk walk(fw, fh, packed & 0x40);
    const int left = region.left(), right = region.right(), top = region.top(),
              bottom = region.bottom();
    auto rowLine = [&](int row) -> QRgb * {
        return row >= top && row <= bottom ? reinterpret_cast<QRgb *>(out.scanLine(row - top)) : nullptr;
    };
    QRgb *line = rowLine(0);

    while (!walk.done()) {
        const int code = codes.next(width);
        if (code < 0 || code == end)
            break;
        if (code == clear) {
            width = minCodeSize + 1;
            nextCode = clear + 2;
            prev = -1;
            continue;
        }
        int sp = 0;
        if (prev < 0) {
            if (code >= clear)
                return {}; // the first code after a clear must be a single index
            stack[sp++] = uchar(code);
        } else {
            int c = code;
            if (code == nextCode) {
                stack[sp++] = prevFirst; // the code being defined: prev's string + its first
                c = prev;
            } else if (code > nextCode) {
                return {};
            }
            while (c >= clear) {
                if (sp >= int(stack.size()) - 1)
                    return {};
                stack[sp++] = suffix[c];
                c = prefix[c];
            }
            stack[sp++] = uchar(c);
            if (nextCode < 4096) {
                prefix[nextCode] = quint16(prev);
                suffix[nextCode] = uchar(c);
                ++nextCode;
                if (nextCode == (1 << width) && width < 12)
                    ++width;
            }
        }
        prevFirst = stack[sp - 1];
        prev = code;
        while (sp > 0 && !walk.done()) {
            const uchar index = stack[--sp];
            const int x = walk.x();
            if (line && x >= left && x <= right)
                line[x - left] = argb[index];
            if (walk.step() && !walk.done())
                line = rowLine(walk.row());
        }
    }
    return out;
}

} // namespace amor
