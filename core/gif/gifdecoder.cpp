// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifdecoder.h"

#include <algorithm>
#include <cstring>

namespace amor::gif {

namespace {

// LZW codes are at most 12 bits wide, so the table holds 4096 entries. Once next reaches this
// bound, no more entries are added.
constexpr int kMaxCodes = 4096;

// Packs the three bytes r, g, b into an opaque 0xAARRGGBB pixel; for example 0x12, 0x34, 0x56
// gives 0xff123456.
std::uint32_t Rgb(const std::uint8_t *p)
{
    return 0xff000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// Decodes LZW codes into colour indices, at most `want` of them. Returns how many
// came out; *broken is set when the data ends early or holds an impossible code.
std::size_t DecodeLzw(const std::uint8_t *in, std::size_t inSize, int minCodeSize,
                      std::uint8_t *out, std::size_t want, bool *broken)
{
    // Each table entry is stored as its prefix code plus its last byte, with its first byte and
    // length cached. A new entry and the code == next case then need no walk along the chain.
    std::uint16_t prefix[kMaxCodes];
    std::uint8_t suffix[kMaxCodes];
    std::uint8_t first[kMaxCodes];
    std::uint16_t length[kMaxCodes];
    std::uint8_t stack[kMaxCodes];

    // The clear and end codes follow the literal codes. For minCodeSize 2: clear is 4, end is 5,
    // the first new entry is 6, and codes start 3 bits wide.
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = std::uint8_t(i);
        first[i] = std::uint8_t(i);
        length[i] = 1;
    }
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    // -1 means no code has been read since the start or the last clear, so the next code must be a
    // literal.
    int prev = -1;

    std::size_t written = 0;
    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t at = 0;
    *broken = false;
    while (written < want) {
        while (bitCount < codeSize) {
            if (at >= inSize) {
                *broken = true;
                return written;
            }
            // Codes are packed least significant bit first: each new byte goes above the bits
            // already held.
            bits |= std::uint32_t(in[at++]) << bitCount;
            bitCount += 8;
        }
        const int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end)
            return written;

        int emit; // the code whose string is written
        if (prev < 0) {
            // Right after a clear there is no previous string to build on, so only a literal code
            // can come.
            if (code >= clear) {
                *broken = true;
                return written;
            }
            emit = code;
        } else if (code < next) {
            emit = code;
            if (next < kMaxCodes) {
                prefix[next] = std::uint16_t(prev);
                suffix[next] = first[code];
                first[next] = first[prev];
                length[next] = std::uint16_t(length[prev] + 1);
                // With codeSize 3, adding entry 7 makes next 8 == 1 << 3, so the code width grows
                // to 4 just below.
                ++next;
            }
        } else if (code == next && next < kMaxCodes) {
            // For code == next, the entry being defined is the previous string plus its own first
            // byte, so it can be built and written at once.
            prefix[next] = std::uint16_t(prev);
            suffix[next] = first[prev];
            first[next] = first[prev];
            length[next] = std::uint16_t(length[prev] + 1);
            emit = next;
            ++next;
        } else {
            *broken = true;
            return written;
        }
        // A full table stays as it is: the code size stays at 12 bits until a clear.
        if (next == (1 << codeSize) && codeSize < 12)
            ++codeSize;

        // Write the string of `emit`, cut to what is still wanted.
        int len = length[emit];
        // The string is rebuilt back to front along the prefix links. length[] says where its last
        // byte goes, at stack[len - 1].
        int c = emit;
        for (int i = len - 1; i >= 0; --i) {
            stack[i] = suffix[c];
            c = prefix[c];
        }
        // Only the output is cut short. The whole code still becomes prev, but the loop ends
        // because written reaches want.
        const std::size_t n = std::min<std::size_t>(std::size_t(len), want - written);
        std::memcpy(out + written, stack, n);
        written += n;
        prev = emit;
    }
    // Reached when `want` indices came out before any end code; the rest of the data is left
    // unread.
    return written;
}

} // namespace

// For null data the size is taken as 0, so the header read fails and the error is "not a GIF".
Decoder::Decoder(const std::uint8_t *data, std::size_t size, Limits limits)
    : data_(data), size_(data ? size : 0), limits_(limits)
{
    const std::uint8_t *h = nullptr;
    // The 13 bytes are the 6-byte signature and version plus the 7-byte logical screen descriptor.
    if (!readBytes(13, &h) || std::memcmp(h, "GIF", 3) != 0
        || (std::memcmp(h + 3, "87a", 3) != 0 && std::memcmp(h + 3, "89a", 3) != 0)) {
        error_ = "not a GIF";
        return;
    }
    // Both sides are 16-bit little-endian, so at most 65535.
    width_ = h[6] | (h[7] << 8);
    height_ = h[8] | (h[9] << 8);
    const std::uint8_t packed = h[10];
    if (width_ == 0 || height_ == 0) {
        error_ = "empty logical screen";
        return;
    }
    // The product is taken in 64 bits, where two 16-bit sides cannot overflow.
    if (std::uint64_t(width_) * std::uint64_t(height_) > limits_.maxCanvasPixels) {
        error_ = "logical screen too large";
        return;
    }
    if (packed & 0x80) {
        // Bit 7 flags a global table, and the low 3 bits n give 2 << n entries (2 to 256), so the
        // table always fits globalColours_.
        globalCount_ = 2 << (packed & 7);
        const std::uint8_t *table = nullptr;
        if (!readBytes(std::size_t(globalCount_) * 3, &table)) {
            error_ = "colour table cut short";
            return;
        }
        for (int i = 0; i < globalCount_; ++i)
            globalColours_[i] = Rgb(table + 3 * i);
    }
    // This is the first block after the header and table; rewind() starts again from here.
    firstBlock_ = pos_;
    canvas_.assign(std::size_t(width_) * std::size_t(height_), 0u);
    valid_ = true;
}

bool Decoder::readByte(std::uint8_t *b)
{
    if (pos_ >= size_)
        return false;
    *b = data_[pos_++];
    return true;
}

bool Decoder::readBytes(std::size_t n, const std::uint8_t **p)
{
    // Written as n > size_ - pos_, so a large n cannot wrap around. pos_ never passes size_, so
    // the subtraction cannot wrap either.
    if (n > size_ - pos_)
        return false;
    *p = data_ + pos_;
    pos_ += n;
    return true;
}

// Each sub-block is a length byte followed by that many bytes, and a zero length ends the chain.
// Returns false when the data ends before the terminator.
bool Decoder::skipSubBlocks()
{
    for (;;) {
        std::uint8_t len = 0;
        if (!readByte(&len))
            return false;
        if (len == 0)
            return true;
        const std::uint8_t *p = nullptr;
        if (!readBytes(len, &p))
            return false;
    }
}

// loopCount_, damaged_ and the global colours stay as they are. Clearing pendingDisposal_ keeps
// the old last frame from acting on the fresh canvas.
void Decoder::rewind()
{
    if (!valid_)
        return;
    pos_ = firstBlock_;
    ended_ = false;
    std::fill(canvas_.begin(), canvas_.end(), 0u);
    pendingDisposal_ = 0;
    delayMs_ = 0;
    frameIndex_ = -1;
}

void Decoder::applyPendingDisposal()
{
    // Disposal 2 clears the previous frame's clipped area to 0, which is transparent.
    if (pendingDisposal_ == 2) {
        for (int y = prevY_; y < prevY_ + prevH_; ++y)
            std::fill_n(canvas_.begin() + std::ptrdiff_t(y) * width_ + prevX_, prevW_, 0u);
    } else if (pendingDisposal_ == 3 && saved_.size() == std::size_t(prevW_) * std::size_t(prevH_)) {
        // Disposal 3 copies back the area readImage saved. The size check above skips the restore
        // when saved_ does not match the area.
        for (int y = 0; y < prevH_; ++y)
            std::copy_n(saved_.begin() + std::ptrdiff_t(y) * prevW_, prevW_,
                        canvas_.begin() + std::ptrdiff_t(prevY_ + y) * width_ + prevX_);
    }
    pendingDisposal_ = 0;
}

bool Decoder::next()
{
    if (!valid_ || ended_)
        return false;
    // Graphic control values apply only to the image that follows within this same call; each call
    // starts again from these defaults.
    int disposal = 0;
    int transparent = -1;
    int delay = 0;
    for (;;) {
        std::uint8_t kind = 0;
        if (!readByte(&kind)) {
            ended_ = true; // no trailer: the animation simply ends
            return false;
        }
        // 0x3B is the trailer, which is the regular end of the animation.
        if (kind == 0x3B) {
            ended_ = true;
            return false;
        }
        if (kind == 0x21) {
            std::uint8_t label = 0;
            if (!readByte(&label)) {
                ended_ = true;
                return false;
            }
            if (label == 0xF9) {
                std::uint8_t len = 0;
                const std::uint8_t *p = nullptr;
                if (!readByte(&len) || !readBytes(len, &p)) {
                    ended_ = damaged_ = true;
                    return false;
                }
                if (len >= 4) {
                    // p[0] holds the disposal in bits 2 to 4 and the transparency flag in bit 0.
                    // The delay is in hundredths of a second: bytes 0x0A, 0x00 give 10, which is
                    // 100 ms.
                    disposal = (p[0] >> 2) & 7;
                    delay = (p[1] | (p[2] << 8)) * 10;
                    transparent = (p[0] & 1) ? p[3] : -1;
                }
                // The first sub-block has already been read above; this reads any further ones and
                // the terminator.
                if (!skipSubBlocks()) {
                    ended_ = damaged_ = true;
                    return false;
                }
            } else if (label == 0xFF) {
                std::uint8_t len = 0;
                const std::uint8_t *p = nullptr;
                if (!readByte(&len) || !readBytes(len, &p)) {
                    ended_ = damaged_ = true;
                    return false;
                }
                // Both identifiers carry the loop count in the same sub-block layout.
                const bool netscape = len == 11 && (std::memcmp(p, "NETSCAPE2.0", 11) == 0
                                                    || std::memcmp(p, "ANIMEXTS1.0", 11) == 0);
                for (;;) {
                    std::uint8_t sub = 0;
                    const std::uint8_t *q = nullptr;
                    // readBytes(0, ...) succeeds, so the zero terminator passes through this same
                    // read before the break.
                    if (!readByte(&sub) || !readBytes(sub, &q)) {
                        ended_ = damaged_ = true;
                        return false;
                    }
                    if (sub == 0)
                        break;
                    // A sub-block starting with 1 holds the loop count, little-endian, in the next
                    // two bytes. If several come, the last one wins.
                    if (netscape && sub >= 3 && q[0] == 1)
                        loopCount_ = q[1] | (q[2] << 8);
                }
            } else if (!skipSubBlocks()) {
                ended_ = damaged_ = true;
                return false;
            }
            continue;
        }
        if (kind == 0x2C) {
            if (!readImage(disposal, transparent, delay)) {
                ended_ = damaged_ = true;
                return false;
            }
            return true;
        }
        // Anything else is not GIF: stop here.
        ended_ = damaged_ = true;
        return false;
    }
}

bool Decoder::readImage(int disposal, int transparent, int delayMs)
{
    const std::uint8_t *d = nullptr;
    // The 9 bytes are x, y, width and height, each 16-bit little-endian, then the packed byte.
    if (!readBytes(9, &d))
        return false;
    const int fx = d[0] | (d[1] << 8);
    const int fy = d[2] | (d[3] << 8);
    const int fw = d[4] | (d[5] << 8);
    const int fh = d[6] | (d[7] << 8);
    const std::uint8_t packed = d[8];
    const bool interlaced = packed & 0x40;

    std::uint32_t localColours[256];
    // Without a local table the global one is used. When the file has neither, count is 0 and no
    // pixel gets drawn.
    const std::uint32_t *colours = globalColours_;
    int count = globalCount_;
    if (packed & 0x80) {
        // The same 2 << n rule as the global table, so the local table fits localColours[256].
        count = 2 << (packed & 7);
        const std::uint8_t *table = nullptr;
        if (!readBytes(std::size_t(count) * 3, &table))
            return false;
        for (int i = 0; i < count; ++i)
            localColours[i] = Rgb(table + 3 * i);
        colours = localColours;
    }
    std::uint8_t minCodeSize = 0;
    if (!readByte(&minCodeSize))
        return false;

    // Gather the sub-blocks of image data into one run of bytes.
    codeBytes_.clear();
    // cut records that the image data ended before its zero terminator.
    bool cut = false;
    for (;;) {
        std::uint8_t len = 0;
        const std::uint8_t *p = nullptr;
        if (!readByte(&len)) {
            cut = true;
            break;
        }
        if (len == 0)
            break;
        if (!readBytes(len, &p)) {
            // Keep what is there of the last block.
            codeBytes_.insert(codeBytes_.end(), data_ + pos_, data_ + size_);
            // Moving to the end makes every later read fail, so next() ends after this frame.
            pos_ = size_;
            cut = true;
            break;
        }
        codeBytes_.insert(codeBytes_.end(), p, p + len);
    }

    // The previous frame's disposal happens now, before this frame is drawn.
    applyPendingDisposal();

    // The area counts the whole frame, including any part outside the canvas. All its indices are
    // decoded, and off-canvas ones are dropped when drawing.
    const std::size_t area = std::size_t(fw) * std::size_t(fh);
    // A minimum code size outside 1 to 11 decodes nothing, yet the frame still counts and ends the
    // animation.
    bool broken = minCodeSize < 1 || minCodeSize > 11;
    std::size_t got = 0;
    if (!broken && area > 0) {
        indices_.resize(area);
        got = DecodeLzw(codeBytes_.data(), codeBytes_.size(), minCodeSize, indices_.data(), area,
                        &broken);
    }

    // The part of the frame inside the canvas.
    const int x0 = std::min(fx, width_), y0 = std::min(fy, height_);
    // Clips the frame to the canvas. For width 100, fx 90 and fw 20 this gives x0 90 and x1 100. A
    // frame starting past the edge gets width 0.
    const int x1 = std::min(fx + fw, width_), y1 = std::min(fy + fh, height_);
    // The canvas under the clipped area is saved before drawing, so the next frame can restore it.
    if (disposal == 3) {
        saved_.resize(std::size_t(x1 - x0) * std::size_t(y1 - y0));
        for (int y = y0; y < y1; ++y)
            std::copy_n(canvas_.begin() + std::ptrdiff_t(y) * width_ + x0, x1 - x0,
                        saved_.begin() + std::ptrdiff_t(y - y0) * (x1 - x0));
    }

    // Row r of the data lands on frame row rowOf(r) (interlaced: passes 8, 8, 4, 2).
    auto rowOf = [&](int r) {
        if (!interlaced)
            return r;
        // For fh 10: pass 1 gives rows 0 and 8 (p1 = 2), pass 2 row 4, pass 3 rows 2 and 6, and
        // the last pass rows 1, 3, 5, 7 and 9.
        const int p1 = (fh + 7) / 8;
        if (r < p1)
            return r * 8;
        r -= p1;
        const int p2 = (fh + 3) / 8;
        if (r < p2)
            return 4 + r * 8;
        r -= p2;
        const int p3 = (fh + 1) / 4;
        if (r < p3)
            return 2 + r * 4;
        r -= p3;
        return 1 + r * 2;
    };
    // Rows are walked only while decoded indices remain. A short decode leaves the later rows, and
    // the tail of the last partial row, as they were.
    for (int r = 0; fw > 0 && std::size_t(r) * std::size_t(fw) < got; ++r) {
        const int y = fy + rowOf(r);
        if (y >= height_)
            continue;
        const std::uint8_t *row = indices_.data() + std::size_t(r) * std::size_t(fw);
        // n is below fw only on the last, partly decoded row.
        const int n = int(std::min<std::size_t>(std::size_t(fw), got - std::size_t(r) * std::size_t(fw)));
        std::uint32_t *dst = canvas_.data() + std::size_t(y) * std::size_t(width_);
        for (int c = 0; c < n && fx + c < width_; ++c) {
            const int index = row[c];
            // A transparent index, or one beyond the table, leaves the pixel as it is, so the
            // canvas beneath shows through.
            if (index != transparent && index < count)
                dst[fx + c] = colours[index];
        }
    }

    // Recorded for the next frame, whose readImage applies it to this clipped rectangle before
    // drawing.
    pendingDisposal_ = disposal;
    prevX_ = x0;
    prevY_ = y0;
    prevW_ = x1 - x0;
    prevH_ = y1 - y0;
    delayMs_ = delayMs;
    ++frameIndex_;
    if (broken || cut) {
        damaged_ = true;
        ended_ = true; // this frame shows what it has; nothing after it is trusted
    }
    return true;
}

// Width and height are set even when the decoder is not valid; they are 0 when the header failed
// before the screen size was read.
std::vector<std::uint32_t> DecodeFirstFrame(const std::uint8_t *data, std::size_t size, int *width,
                                            int *height, Limits limits)
{
    Decoder d(data, size, limits);
    *width = d.width();
    *height = d.height();
    if (!d.valid() || !d.next())
        return {};
    // Returns a copy of the canvas, since the decoder is destroyed on return.
    return d.canvas();
}

} // namespace amor::gif
