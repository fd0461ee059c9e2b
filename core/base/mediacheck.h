// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a picture or song file is, read from its own bytes without decoding it:
// the checks the show and the generator share before a platform decoder sees the
// bytes. Every reader is bounded by the bytes given and never reads past them.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace amor::mediacheck {

// The largest file the show takes as its backdrop or music, and the generator
// carries.
inline constexpr std::size_t kMaxFileBytes = 20u * 1024 * 1024;
// The largest picture (in pixels, either side and in all) a show decodes: a
// 50-megapixel photo decodes to 200 MB, more is refused before decoding.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = 50'000'000;

enum class PictureFormat { None, Jpeg, Png };

struct PictureInfo {
    PictureFormat format = PictureFormat::None;
    int width = 0;  // 0 when the header does not say (a cut or damaged header)
    int height = 0;
    // The data runs to its end: a JPEG's end-of-image marker follows its scan
    // data, a PNG holds its IEND chunk. A file cut short fails this.
    bool complete = false;
};

// The format by signature, and the size from the header (JPEG: the first frame
// header; PNG: IHDR).
PictureInfo ProbePicture(std::string_view bytes);
// A complete JPEG or PNG whose header gives a size within the limits above.
bool PictureAcceptable(const PictureInfo &info);

struct Mp3Info {
    bool ok = false;
    int frames = 0;          // whole MPEG audio Layer III frames in a row from the first
    int sampleRate = 0;      // of the first frame
    std::int64_t durationMs = 0;
};

// The bytes as an MP3: an optional ID3v2 tag, then MPEG-1, 2 or 2.5 Layer III
// frames one after another. ok when at least kMinMp3Frames frames follow each other
// from the first; the count and duration are of that run of frames (a cut last
// frame or a trailing tag ends it).
inline constexpr int kMinMp3Frames = 10;
Mp3Info ProbeMp3(std::string_view bytes);

const char *PictureFormatName(PictureFormat format); // "JPEG", "PNG", ""

} // namespace amor::mediacheck
