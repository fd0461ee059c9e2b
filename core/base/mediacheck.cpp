// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/mediacheck.h"

#include <cstring>

namespace amor::mediacheck {

namespace {

// Reads one byte as 0 to 255; it does no bounds check, so every caller keeps `at` below the size
// first.
unsigned U8(std::string_view s, std::size_t at) { return std::uint8_t(s[at]); }
// Big-endian readers: the byte at `at` is the most significant, as in both JPEG segment lengths
// and PNG chunk fields.
unsigned Be16(std::string_view s, std::size_t at) { return (U8(s, at) << 8) | U8(s, at + 1); }
std::uint32_t Be32(std::string_view s, std::size_t at)
{
    return (std::uint32_t(U8(s, at)) << 24) | (std::uint32_t(U8(s, at + 1)) << 16)
           | (std::uint32_t(U8(s, at + 2)) << 8) | U8(s, at + 3);
}

constexpr char kPngSignature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Walks the segments from offset 2, just past the FF D8 start marker. Each segment is FF, a code,
// and a big-endian length that counts itself but not the two marker bytes. For example, a segment
// FF E0 at offset 2 with length 16 moves `at` to 2 + 2 + 16 = 20.
void JpegSize(std::string_view b, PictureInfo &info)
{
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (U8(b, at) != 0xff)
            return; // not at a marker: damaged
        unsigned marker = U8(b, at + 1);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        // TEM and RST0 to RST7 are bare two-byte markers with no length field.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xd9)
            return; // end of image before any scan
        const unsigned length = Be16(b, at + 2);
        if (length < 2)
            return;
        // The SOF codes C0 to CF, except C4, C8 and CC, which are not frame headers. Only the
        // first frame header found sets the size.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && info.width == 0) {
            // The frame header holds length (2 bytes), precision (1), height (2) at at+5 and width
            // (2) at at+7, so it needs at least 7 length bytes and 9 bytes in the buffer.
            if (length < 7 || at + 9 > b.size())
                return;
            info.height = int(Be16(b, at + 5));
            info.width = int(Be16(b, at + 7));
        }
        if (marker == 0xda) {
            // Scan data: a marker inside it is stuffed (FF 00) or a restart, so the
            // end-of-image marker after it shows the data was not cut.
            const std::string_view rest = b.substr(at + 2);
            for (std::size_t i = rest.find('\xff'); i != std::string_view::npos && i + 1 < rest.size();
                 i = rest.find('\xff', i + 1))
                if (U8(rest, i + 1) == 0xd9) {
                    // An end marker found without a size still leaves the picture incomplete.
                    info.complete = info.width > 0;
                    return;
                }
            // Scan data with no end-of-image marker after it means the file was cut short.
            return;
        }
        at += 2 + length;
    }
}

// Bit rates (kbit/s) of Layer III by index: MPEG-1, then MPEG-2 and 2.5.
constexpr int kRatesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kRatesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kSampleRatesV1[3] = {44100, 48000, 32000};

struct Frame {
    std::size_t length = 0;
    int sampleRate = 0;
    int samples = 0;
};

// The Layer III frame header at `at`, or a zero length when there is none.
Frame FrameAt(std::string_view b, std::size_t at)
{
    Frame f;
    if (at + 4 > b.size())
        return f;
    const std::uint32_t h = Be32(b, at);
    // All 11 sync bits must be set.
    if ((h >> 21) != 0x7ff)
        return f;
    const unsigned version = (h >> 19) & 3; // 0: 2.5, 2: 2, 3: 1
    const unsigned layer = (h >> 17) & 3;   // 1: Layer III
    const unsigned rateIndex = (h >> 12) & 15;
    const unsigned srIndex = (h >> 10) & 3;
    const unsigned padding = (h >> 9) & 1;
    // Version 1 and sample-rate index 3 are reserved, bit-rate index 0 is free format and 15 is
    // invalid; any of these yields no frame.
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return f;
    const bool v1 = version == 3;
    const int kbps = v1 ? kRatesV1[rateIndex] : kRatesV2[rateIndex];
    int sr = kSampleRatesV1[srIndex];
    if (version == 2)
        sr /= 2;
    else if (version == 0)
        sr /= 4;
    f.sampleRate = sr;
    f.samples = v1 ? 1152 : 576;
    // Example: MPEG-1 at 128 kbit/s and 44100 Hz gives 144·128·1000/44100 = 417 bytes, or 418 with
    // the padding byte. MPEG-2 and 2.5 use 72 because their frames hold 576 samples.
    f.length = std::size_t((v1 ? 144 : 72) * kbps * 1000 / sr + int(padding));
    return f;
}

} // namespace

PictureInfo ProbePicture(std::string_view b)
{
    PictureInfo info;
    // The start marker FF D8 must be followed by the FF of the next marker.
    if (b.size() >= 3 && U8(b, 0) == 0xff && U8(b, 1) == 0xd8 && U8(b, 2) == 0xff) {
        info.format = PictureFormat::Jpeg;
        JpegSize(b, info);
    } else if (b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0) {
        info.format = PictureFormat::Png;
        // IHDR must be the first chunk and have length 13; width sits at offset 16 and height at
        // 20.
        if (b.size() >= 24 && Be32(b, 8) == 13 && b.substr(12, 4) == "IHDR") {
            const std::uint32_t w = Be32(b, 16), h = Be32(b, 20);
            // A side above the int range leaves the size at 0, which PictureAcceptable refuses.
            if (w <= 0x7fffffff && h <= 0x7fffffff) {
                info.width = int(w);
                info.height = int(h);
            }
            // IEND: a zero length, its name and its fixed checksum, after IHDR.
            static constexpr char kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', char(0xae), 0x42, 0x60, char(0x82)};
            // The search starts at 33, which is 8 signature bytes plus the whole IHDR chunk (4 + 4
            // + 13 + 4), so IEND can only match after IHDR.
            info.complete = b.find(std::string_view(kEnd, sizeof kEnd), 33) != std::string_view::npos;
        }
    }
    return info;
}

bool PictureAcceptable(const PictureInfo &info)
{
    // The pixel limit works separately from the side limit: 16384 × 16384 = 268,435,456 passes
    // both sides but fails the 50,000,000 limit.
    return info.format != PictureFormat::None && info.complete && info.width > 0 && info.height > 0 && info.width <= kMaxPictureSide
           && info.height <= kMaxPictureSide && std::int64_t(info.width) * info.height <= kMaxPicturePixels;
}

Mp3Info ProbeMp3(std::string_view b)
{
    Mp3Info info;
    std::size_t at = 0;
    // Example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the frames start at 267, or 277
    // with the footer flag. Any size byte with its top bit set rejects the file.
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
        // Syncsafe size: 7 bits a byte; a footer adds ten bytes.
        std::uint32_t size = 0;
        for (int i = 6; i < 10; ++i) {
            if (U8(b, std::size_t(i)) & 0x80)
                return info;
            size = (size << 7) | U8(b, std::size_t(i));
        }
        // `at` may land past the end, and then no frame is read.
        at = 10 + std::size_t(size) + ((U8(b, 5) & 0x10) ? 10 : 0);
    }
    std::int64_t samples = 0;
    while (at < b.size()) {
        const Frame f = FrameAt(b, at);
        // A length below 4 also covers FrameAt's zero. Because `at` is below the size, the
        // subtraction cannot wrap, and a frame longer than the bytes left ends the run.
        if (f.length < 4 || f.length > b.size() - at)
            break;
        // The first frame fixes the sample rate; a frame with a different rate ends the run.
        if (info.frames == 0)
            info.sampleRate = f.sampleRate;
        else if (f.sampleRate != info.sampleRate)
            break;
        ++info.frames;
        samples += f.samples;
        at += f.length;
    }
    if (info.sampleRate > 0)
        info.durationMs = samples * 1000 / info.sampleRate;
    info.ok = info.frames >= kMinMp3Frames;
    return info;
}

const char *PictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::None: break;
    }
    return "";
}

} // namespace amor::mediacheck
