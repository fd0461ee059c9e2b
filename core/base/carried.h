// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender's own media carried inside a show program: a small area appended
// after the whole program image (after everything the image itself holds), so that
// no byte of the image, its content block included, changes or moves.
//
// Layout (all numbers little-endian):
//
//   entry*  footer
//   entry:  u32 kind, u32 format, u64 size, u32 crc32 of the bytes, u32 zero,
//           then `size` bytes
//   footer: "AMORBOX-OWN" and a zero (12 bytes), u32 version, u64 area length
//           (entries and footer), u32 entry count, u32 crc32 of every byte of the
//           area before this field
//
// A program finds the area from its own file's end: the footer is its last 32
// bytes. Anything that does not check out (magic, version, lengths, counts, either
// checksum, an unknown kind or format) makes the whole area count as absent.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace amor::carried {

inline constexpr char kMagic[12] = {'A', 'M', 'O', 'R', 'B', 'O', 'X', '-', 'O', 'W', 'N', 0};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kFooterSize = 32;
inline constexpr std::size_t kEntryHeaderSize = 24;
// What one carried file may hold, and the most entries an area may have.
inline constexpr std::size_t kMaxEntryBytes = 20u * 1024 * 1024;
inline constexpr std::uint32_t kMaxEntries = 4;
inline constexpr std::size_t kMaxAreaBytes = kMaxEntries * (kEntryHeaderSize + kMaxEntryBytes) + kFooterSize;

enum class Kind : std::uint32_t { Picture = 1, Music = 2 };
enum class Format : std::uint32_t { Jpeg = 1, Png = 2, Mp3 = 3 };

struct Entry {
    Kind kind = Kind::Picture;
    Format format = Format::Jpeg;
    std::string bytes;
    std::uint32_t crc = 0; // of bytes (filled in by Parse and Build)
};

struct Media {
    std::vector<Entry> entries;
    bool empty() const { return entries.empty(); }
    // The first entry of a kind, or nullptr.
    const Entry *find(Kind kind) const;
};

// The CRC-32 of IEEE 802.3 (as zlib and PNG compute it).
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// The area for these entries (their crc fields are computed here). Empty for no
// entries: a program without own media carries nothing after its image.
std::string Build(const Media &media);

// What the end of a file says about an area there.
enum class Tail {
    None,    // the file ends without any area footer
    Found,   // a footer whose lengths fit the file: the area is `length` bytes
    Damaged, // a footer that does not fit (or a newer version: see `newer`)
};
struct TailInfo {
    Tail state = Tail::None;
    std::uint64_t length = 0; // the area's bytes, footer included (Found)
    bool newer = false;       // a footer of a later version than this program reads
};
// footer: the file's last bytes (up to kFooterSize; fewer when the file is shorter);
// fileSize: the whole file's size.
TailInfo ReadTail(std::string_view footer, std::uint64_t fileSize);

// Parses a whole area (its first byte to the file's end). nullopt when anything
// in it fails its checks; `why` (when given) then says what, in a few words.
std::optional<Media> Parse(std::string_view area, std::string *why = nullptr);

// Reads a file's area through read(offset, length), which gives the bytes there
// (fewer on a read error). fileSize: the file's size. start: where the area must
// begin (the end of the program image, when the caller knows it), or nullopt to
// take the footer's word. Reads at most kMaxAreaBytes. The media, or nullopt (with
// `why`) for no area or a damaged one; *present tells the two apart.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t length)>;
std::optional<Media> Load(std::uint64_t fileSize, const ReadAt &read, std::optional<std::uint64_t> start = std::nullopt,
                          std::string *why = nullptr, bool *present = nullptr);

const char *KindName(Kind kind);     // "picture", "music"
const char *FormatName(Format format); // "JPEG", "PNG", "MP3"

} // namespace amor::carried
