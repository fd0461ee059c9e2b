// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the media checks: reading resources, picture facts, WAV and MP3 parsing.
#pragma once

#include <QByteArray>
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mediacheck {

// Returns the whole content, or an empty array when the file cannot be opened. Callers test
// isEmpty for absence, so an existing empty file looks the same as a missing one.
inline QByteArray readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// What a picture resource must be.
struct PictureCase {
    const char *path;
    const char *format;   // as QImageReader names it: "png", "gif", "jpeg"
    int width;
    int height;
    int frames;           // 1 for still pictures
    bool transparentCorners;
};

// Lets gtest name each parameterised case by its path.
inline void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.path; }

// Filled by inspect. When exists is false, every other field keeps its default.
struct PictureFacts {
    bool exists = false;
    QByteArray format;
    QSize size;
    int frames = 0;
    QImage first;
};

inline PictureFacts inspect(const QString &path)
{
    PictureFacts f;
    // QFile::exists works on ":/" resource paths as well as on disk paths.
    f.exists = QFile::exists(path);
    if (!f.exists)
        return f;
    QImageReader r(path);
    // The format is taken from the content, not from a suffix.
    r.setDecideFormatFromContent(true);
    f.format = r.format();
    f.size = r.size();
    // imageCount may report 0. A reader without animation support then counts as a single still
    // frame, while an animation-capable reader that reports 0 stays at 0.
    f.frames = r.imageCount();
    if (f.frames == 0 && r.supportsAnimation() == false)
        f.frames = 1;
    // A failed read leaves first as a null image.
    f.first = r.read();
    return f;
}

inline bool cornersTransparent(const QImage &img)
{
    // A picture without an alpha channel is reported as not transparent, whatever colour its
    // corners are.
    if (!img.hasAlphaChannel())
        return false;
    const int w = img.width() - 1, h = img.height() - 1;
    for (QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        if (qAlpha(img.pixel(p)) != 0)
            return false;
    return true;
}

// ---- WAVE

struct Wav {
    bool ok = false;
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples; // interleaved
    // Divides the interleaved sample count by channels and rate; for example, 114660 samples in 2
    // channels at 44100 Hz give 1.3 s. Zero channels or a zero rate yields 0 instead of a division
    // by zero.
    double seconds() const { return channels && rate ? double(samples.size()) / channels / rate : 0; }
};

// Assembles little-endian bytes. The top byte is widened to uint32_t before the shift by 24, so
// the shift stays out of int's sign bit.
inline uint32_t le32(const uchar *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
// For example, bytes 0x44 0xAC give 0xAC44, which is 44100.
inline uint16_t le16(const uchar *p) { return uint16_t(p[0] | p[1] << 8); }

inline Wav parseWav(const QByteArray &bytes)
{
    Wav w;
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    // Needs the 12-byte RIFF header with WAVE at offset 8; the RIFF size field at offset 4 is not
    // read.
    if (n < 12 || memcmp(d, "RIFF", 4) != 0 || memcmp(d + 8, "WAVE", 4) != 0)
        return w;
    bool haveFmt = false;
    // Walks the chunks from offset 12. Each chunk is a 4-byte id, a 4-byte little-endian length,
    // then the body.
    for (qsizetype at = 12; at + 8 <= n;) {
        const uint32_t len = le32(d + at + 4);
        const uchar *body = d + at + 8;
        // A chunk that runs past the end stops the walk and returns the fields set so far, with ok
        // unchanged.
        if (at + 8 + qsizetype(len) > n)
            return w;
        // Reads only the first 16 bytes of fmt: the format tag at 0, channels at 2, sample rate at
        // 4 and bits per sample at 14. The byte rate and block align in between are skipped.
        if (memcmp(d + at, "fmt ", 4) == 0 && len >= 16) {
            w.format = le16(body);
            w.channels = le16(body + 2);
            w.rate = int(le32(body + 4));
            w.bits = le16(body + 14);
            haveFmt = true;
        } else if (memcmp(d + at, "data", 4) == 0 && haveFmt && w.bits == 16) {
            // With an odd length, len / 2 drops the final byte.
            w.samples.resize(len / 2);
            for (uint32_t i = 0; i < len / 2; ++i)
                w.samples[i] = int16_t(le16(body + 2 * i));
            w.ok = true;
        }
        // Chunk bodies are padded to an even length, so an odd length skips one extra byte; for
        // example, len 5 advances 14 bytes.
        at += 8 + len + (len & 1);
    }
    return w;
}

// ---- MP3

struct Mp3Frame {
    int version = 0;   // 3 = MPEG-1
    int layer = 0;     // 1 = Layer III
    int bitrate = 0;   // kbit/s
    int rate = 0;      // Hz
    int mode = 0;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int length = 0;    // bytes, header included
};

// Reads four bytes at p, so the caller must make sure that four bytes are available.
inline std::optional<Mp3Frame> parseFrameHeader(const uchar *p)
{
    // Frame sync is the first byte at 0xFF plus the top three bits of the second byte.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    Mp3Frame f;
    // The raw two-bit codes are kept as they are, so 3 and 1 mean what the field comments say.
    f.version = (p[1] >> 3) & 3;
    f.layer = (p[1] >> 1) & 3;
    const int bri = p[2] >> 4, sri = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
    f.mode = p[3] >> 6;
    // Rejects bitrate indices 0 and 15 and sample-rate code 3, so the two tables below are only
    // indexed in range.
    if (f.version != 3 || f.layer != 1 || bri == 0 || bri == 15 || sri == 3)
        return std::nullopt; // only MPEG-1 Layer III is described here
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int rates[] = {44100, 48000, 32000};
    f.bitrate = kbps[bri];
    f.rate = rates[sri];
    // For example, 192 kbit/s at 44100 Hz gives 144 * 192000 / 44100 = 626 bytes in integer
    // division, or 627 with the padding bit set.
    f.length = 144 * f.bitrate * 1000 / f.rate + pad;
    return f;
}

struct Mp3 {
    bool ok = false;
    std::vector<Mp3Frame> frames;  // every frame, the info frame first when there is one
    bool infoFrame = false;        // Xing/Info tag in the first frame
    bool lameTag = false;          // LAME extension after it
    // Both stay −1 until a LAME tag is found.
    int encoderDelay = -1, padding = -1;
    qsizetype trailing = 0;        // bytes after the last whole frame
    qsizetype id3 = 0;             // bytes of a leading ID3v2 tag
};

inline Mp3 parseMp3(const QByteArray &bytes)
{
    Mp3 m;
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype at = 0;
    if (n >= 10 && memcmp(d, "ID3", 3) == 0) {
        // The ID3v2 size is four bytes of seven bits each and counts the bytes after the 10-byte
        // header. For example, 00 00 02 01 gives 2 * 128 + 1 = 257, so the frames start at offset
        // 267.
        at = 10 + ((d[6] & 0x7F) << 21 | (d[7] & 0x7F) << 14 | (d[8] & 0x7F) << 7 | (d[9] & 0x7F));
        m.id3 = at;
    }
    while (at + 4 <= n) {
        auto f = parseFrameHeader(d + at);
        // Stops at the first position that is not a valid header, or at a frame that runs past the
        // end; everything from there on is counted as trailing.
        if (!f || at + f->length > n)
            break;
        if (m.frames.empty()) {
            // MPEG-1 stereo: 32 bytes of side information after the header
            const int side = f->mode == 3 ? 17 : 32;
            const uchar *tag = d + at + 4 + side;
            if (at + 4 + side + 4 <= n && (memcmp(tag, "Xing", 4) == 0 || memcmp(tag, "Info", 4) == 0)) {
                m.infoFrame = true;
                // The flags are big-endian. Bits 1, 2, 4 and 8 say whether a frame count, a byte
                // count, a 100-byte table of contents and a quality field follow, and each one
                // moves where the LAME block starts.
                const uint32_t flags = uint32_t(tag[4]) << 24 | tag[5] << 16 | tag[6] << 8 | tag[7];
                // For example, flags 0x0F give off = 8 + 4 + 4 + 100 + 4 = 120.
                qsizetype off = 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                                ((flags & 8) ? 4 : 0);
                const uchar *lame = tag + off;
                // The LAME block must end inside this first frame.
                if (lame + 24 <= d + at + f->length && memcmp(lame, "LAME", 4) == 0) {
                    m.lameTag = true;
                    // Delay and padding are two 12-bit values packed into bytes 21 to 23; for
                    // example, 0x24 0x00 0x48 give a delay of 576 and a padding of 72.
                    m.encoderDelay = (lame[21] << 4) | (lame[22] >> 4);
                    m.padding = ((lame[22] & 0x0F) << 8) | lame[23];
                }
            }
        }
        // The info frame is pushed like any other frame, so frames.size() includes it.
        m.frames.push_back(*f);
        at += f->length;
    }
    // Counts every byte from the position where parsing stopped to the end.
    m.trailing = n - at;
    m.ok = !m.frames.empty();
    return m;
}

// ---- every resource name written in the programs' sources

inline QStringList resourceNamesInSources(const QString &root, const QString &prefix)
{
    // A set, so each name appears once even when several files use it.
    QSet<QString> names;
    // Matches a double-quoted literal made of ":" followed by the escaped prefix and "/", and
    // captures everything up to the next quote; for example, the prefix "/show" captures
    // :/show/backdrop.
    const QRegularExpression re(QStringLiteral("\"(:%1/[^\"]+)\"").arg(QRegularExpression::escape(prefix)));
    // Only these four directories under root are searched, recursively, for .cpp and .h files.
    for (const char *dir : {"show", "generator", "common", "tools"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(dir), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // Files that cannot be opened are skipped without a report.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = re.globalMatch(text); m.hasNext();)
                names.insert(m.next().captured(1));
        }
    }
    // Sorting makes the order independent of the set's hashing.
    QStringList out(names.begin(), names.end());
    out.sort();
    return out;
}

} // namespace mediacheck
