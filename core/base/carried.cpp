// SPDX-License-Identifier: GPL-3.0-or-later
#include "carried.h"

#include <array>
#include <cstring>

namespace amor::carried {

namespace {

// Writes and checks the media area that is appended after a program image. Build serialises each
// entry with a 24-byte header and closes with a 32-byte footer; its last field is a CRC-32 of
// every earlier byte of the area, written with the little-endian Put helpers. Reading goes Load,
// then ReadTail, then Parse. ReadTail sorts a file's last 32 bytes into no footer, a usable one or
// a damaged one. Load reads the span that the footer, or the caller's start, marks out. Parse
// checks each length, kind, format, duplicate and checksum, rejects the whole area at the first
// failure and reports it through Fail.
void PutU32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

void PutU64(std::string &out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

std::uint32_t GetU32(std::string_view s, std::size_t at)
{
    std::uint32_t v = 0;
    // Reads the four bytes little-endian, highest first, so the bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

std::uint64_t GetU64(std::string_view s, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

bool KnownPair(std::uint32_t kind, std::uint32_t format)
{
    // Only picture with JPEG or PNG, and music with MP3, pass; any other pair of numbers makes
    // Parse refuse the area.
    if (kind == std::uint32_t(Kind::Picture))
        return format == std::uint32_t(Format::Jpeg) || format == std::uint32_t(Format::Png);
    if (kind == std::uint32_t(Kind::Music))
        return format == std::uint32_t(Format::Mp3);
    return false;
}

const std::array<std::uint32_t, 256> &CrcTable()
{
    // Computed once, on the first call: each byte value is shifted eight times, and the reflected
    // polynomial is folded in on each set low bit.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

bool Fail(std::string *why, const char *what)
{
    if (why)
        *why = what;
    return false;
}

} // namespace

const Entry *Media::find(Kind kind) const
{
    for (const Entry &e : entries)
        if (e.kind == kind)
            return &e;
    return nullptr;
}

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc)
{
    const auto &t = CrcTable();
    // Inverting before and after lets a CRC be continued: passing the result for one span as `crc`
    // along with the next span gives the CRC of both together.
    crc = ~crc;
    for (const char ch : bytes)
        crc = t[(crc ^ std::uint8_t(ch)) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::string Build(const Media &media)
{
    if (media.entries.empty())
        return {};
    std::string area;
    // The size is summed first so the reserve is exact and the footer's length field needs no
    // second pass. For one 100-byte entry it is 32 + 24 + 100 = 156.
    std::size_t total = kFooterSize;
    for (const Entry &e : media.entries)
        total += kEntryHeaderSize + e.bytes.size();
    area.reserve(total);
    for (const Entry &e : media.entries) {
        PutU32(area, std::uint32_t(e.kind));
        PutU32(area, std::uint32_t(e.format));
        PutU64(area, e.bytes.size());
        PutU32(area, Crc32(e.bytes));
        PutU32(area, 0);
        area += e.bytes;
    }
    area.append(kMagic, sizeof kMagic);
    PutU32(area, kVersion);
    PutU64(area, total);
    PutU32(area, std::uint32_t(media.entries.size()));
    // This CRC covers the entries and the first 28 footer bytes, which is everything already in
    // `area`.
    PutU32(area, Crc32(area));
    return area;
}

TailInfo ReadTail(std::string_view footer, std::uint64_t fileSize)
{
    TailInfo info;
    if (footer.size() < kFooterSize || fileSize < kFooterSize)
        return info;
    // Only the last 32 bytes count, so a caller may pass a longer tail.
    footer = footer.substr(footer.size() - kFooterSize);
    if (std::memcmp(footer.data(), kMagic, sizeof kMagic) != 0)
        return info;
    // From here on a magic was found, so any later failure reports Damaged rather than None.
    info.state = Tail::Damaged;
    const std::uint32_t version = GetU32(footer, 12);
    if (version != kVersion) {
        info.newer = version > kVersion;
        return info;
    }
    const std::uint64_t length = GetU64(footer, 16);
    // The length must cover at least the footer, fit inside the file and stay within the area cap.
    if (length < kFooterSize || length > fileSize || length > kMaxAreaBytes)
        return info;
    info.state = Tail::Found;
    info.length = length;
    return info;
}

std::optional<Media> Parse(std::string_view area, std::string *why)
{
    const TailInfo tail = ReadTail(area, area.size());
    // The footer's length must equal the bytes given, so an area passed with extra leading bytes,
    // or cut at the front, is refused.
    if (tail.state != Tail::Found || tail.length != area.size()) {
        Fail(why, tail.newer                   ? "made by a newer generator"
                  : tail.state == Tail::None ? "its end is missing: it was cut short or overwritten"
                                             : "its length does not fit");
        return std::nullopt;
    }
    const std::string_view footer = area.substr(area.size() - kFooterSize);
    if (Crc32(area.substr(0, area.size() - 4)) != GetU32(footer, 28)) {
        Fail(why, "its checksum does not match");
        return std::nullopt;
    }
    const std::uint32_t count = GetU32(footer, 24);
    if (count == 0 || count > kMaxEntries) {
        Fail(why, "it lists no or too many files");
        return std::nullopt;
    }
    Media media;
    std::size_t at = 0;
    const std::size_t end = area.size() - kFooterSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `at` never passes `end`, because each size is checked against `end - at`, so this
        // subtraction cannot wrap.
        if (end - at < kEntryHeaderSize) {
            Fail(why, "an entry is cut");
            return std::nullopt;
        }
        const std::uint32_t kind = GetU32(area, at);
        const std::uint32_t format = GetU32(area, at + 4);
        const std::uint64_t size = GetU64(area, at + 8);
        const std::uint32_t crc = GetU32(area, at + 16);
        if (!KnownPair(kind, format) || GetU32(area, at + 20) != 0) {
            Fail(why, "an entry of an unknown kind");
            return std::nullopt;
        }
        at += kEntryHeaderSize;
        // Comparing against `end - at`, rather than adding to `at`, keeps a huge size field from
        // overflowing. Empty entries are refused.
        if (size == 0 || size > kMaxEntryBytes || size > end - at) {
            Fail(why, "an entry's size does not fit");
            return std::nullopt;
        }
        Entry e;
        e.kind = Kind(kind);
        e.format = Format(format);
        e.bytes.assign(area.substr(at, std::size_t(size)));
        e.crc = Crc32(e.bytes);
        if (e.crc != crc) {
            Fail(why, "an entry's checksum does not match");
            return std::nullopt;
        }
        // Each kind may appear only once, so an area that passes holds at most one picture and one
        // music entry.
        for (const Entry &seen : media.entries)
            if (seen.kind == e.kind) {
                Fail(why, "two entries of one kind");
                return std::nullopt;
            }
        media.entries.push_back(std::move(e));
        at += std::size_t(size);
    }
    if (at != end) {
        Fail(why, "bytes left over between its entries and its end");
        return std::nullopt;
    }
    return media;
}

std::optional<Media> Load(std::uint64_t fileSize, const ReadAt &read, std::optional<std::uint64_t> start,
                          std::string *why, bool *present)
{
    if (present)
        *present = false;
    std::uint64_t length = 0;
    // With a known start no footer is read here; Parse still requires its length to equal fileSize
    // - start.
    if (start) {
        if (*start >= fileSize) {
            Fail(why, "no area");
            return std::nullopt;
        }
        length = fileSize - *start;
    } else {
        // A file shorter than the footer is read whole, and ReadTail then reports None.
        const std::size_t tailBytes = std::size_t(fileSize < kFooterSize ? fileSize : kFooterSize);
        const std::string footer = read(fileSize - tailBytes, tailBytes);
        const TailInfo tail = ReadTail(footer, fileSize);
        if (tail.state == Tail::None) {
            Fail(why, "no area");
            return std::nullopt;
        }
        // `present` becomes true once a magic is found, even when the area fails later, so callers
        // can tell a damaged area from an absent one.
        if (present)
            *present = true;
        if (tail.state != Tail::Found) {
            Fail(why, tail.newer ? "made by a newer generator" : "its length does not fit");
            return std::nullopt;
        }
        length = tail.length;
    }
    if (present)
        *present = true;
    if (length > kMaxAreaBytes) {
        Fail(why, "it is longer than an area can be");
        return std::nullopt;
    }
    const std::string area = read(fileSize - length, std::size_t(length));
    if (area.size() != length) {
        Fail(why, "it cannot be read");
        return std::nullopt;
    }
    return Parse(area, why);
}

const char *KindName(Kind kind)
{
    switch (kind) {
    case Kind::Picture: return "picture";
    case Kind::Music: return "music";
    }
    return "?";
}

const char *FormatName(Format format)
{
    switch (format) {
    case Format::Jpeg: return "JPEG";
    case Format::Png: return "PNG";
    case Format::Mp3: return "MP3";
    }
    return "?";
}

} // namespace amor::carried
