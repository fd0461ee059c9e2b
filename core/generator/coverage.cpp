// SPDX-License-Identifier: GPL-3.0-or-later
#include "coverage.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace amor::gen {

namespace {

// Reads `bytes` bytes at `at` as one big-endian number, for example bytes 01 02 give 0x0102. It
// does no bounds check of its own, so every caller checks the span with Fits first.
std::uint32_t Be(std::string_view d, std::uint64_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(d[std::size_t(at) + std::size_t(i)]);
    return v;
}

// Checking `at` first keeps `d.size() - at` from wrapping, and subtracting instead of adding keeps
// `at + bytes` from overflowing on huge offsets read from the font.
bool Fits(std::string_view d, std::uint64_t at, std::uint64_t bytes)
{
    return at <= d.size() && bytes <= d.size() - at;
}

// Extends the last range when c directly follows it, so the rising codes of a segment collapse:
// 0x41 then 0x42 give one range (0x41, 0x42). Any other code starts a new range.
void AddCode(CodeRanges &r, char32_t c)
{
    if (!r.empty() && r.back().second + 1 == c)
        r.back().second = c;
    else
        r.emplace_back(c, c);
}

// Format 4: segments of the Basic Multilingual Plane.
bool ReadFormat4(std::string_view d, std::uint64_t at, CodeRanges &out)
{
    if (!Fits(d, at, 14))
        return false;
    // The count field holds twice the number of segments.
    const std::uint64_t segCount = Be(d, at + 6, 2) / 2;
    // The subtable is laid out as four arrays of segCount two-byte entries (ends, starts, deltas,
    // range offsets), with two extra bytes between the ends and the starts.
    const std::uint64_t ends = at + 14, starts = ends + 2 * segCount + 2, deltas = starts + 2 * segCount,
                        rangeOffsets = deltas + 2 * segCount;
    // These 8 * segCount + 2 bytes span all four arrays, so every read from them in the loop below
    // is in bounds.
    if (!Fits(d, ends, 8 * segCount + 2))
        return false;
    for (std::uint64_t s = 0; s < segCount; ++s) {
        const std::uint32_t end = Be(d, ends + 2 * s, 2), start = Be(d, starts + 2 * s, 2);
        const std::uint32_t delta = Be(d, deltas + 2 * s, 2), rangeOffset = Be(d, rangeOffsets + 2 * s, 2);
        // Code 0xFFFF is never counted, even when a segment's end reaches it.
        for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
            std::uint32_t glyph;
            if (rangeOffset == 0) {
                // With no range offset, the glyph is the code plus the delta, modulo 65536.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The range offset counts from this segment's own entry in the offsets array, so
                // the glyph entry is found relative to that entry and checked before it is read.
                const std::uint64_t g = rangeOffsets + 2 * s + rangeOffset + 2 * std::uint64_t(c - start);
                if (!Fits(d, g, 2))
                    return false;
                glyph = Be(d, g, 2);
                // A zero entry means the missing glyph, and it stays zero instead of being shifted
                // by the delta.
                if (glyph)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            // Only codes that map to a real (non-zero) glyph count as covered.
            if (glyph)
                AddCode(out, char32_t(c));
        }
    }
    return true;
}

// Format 12: groups over the whole code space.
bool ReadFormat12(std::string_view d, std::uint64_t at, CodeRanges &out)
{
    if (!Fits(d, at, 16))
        return false;
    // Each of the groups that follow is 12 bytes: first code, last code and the glyph of the first
    // code.
    const std::uint64_t groups = Be(d, at + 12, 4);
    if (!Fits(d, at + 16, 12 * groups))
        return false;
    for (std::uint64_t i = 0; i < groups; ++i) {
        const std::uint64_t g = at + 16 + 12 * i;
        std::uint32_t start = Be(d, g, 4);
        // The end is clamped to the last Unicode code point. The start is not clamped, so a group
        // beyond that limit fails the `start <= end` test.
        const std::uint32_t end = std::min<std::uint32_t>(Be(d, g + 4, 4), 0x10FFFF);
        if (Be(d, g + 8, 4) == 0)
            ++start; // the first code of the group maps to the missing glyph
        // A one-code group whose only code maps to the missing glyph ends up with start above end
        // and is dropped.
        if (start <= end)
            out.emplace_back(char32_t(start), char32_t(end));
    }
    return true;
}

CodeRanges Normalise(CodeRanges r)
{
    // Sorting by start puts overlapping or adjacent ranges next to each other, and one pass merges
    // them: (1,3), (4,6) and (5,9) become (1,9).
    std::sort(r.begin(), r.end());
    CodeRanges out;
    for (const auto &[a, b] : r) {
        if (!out.empty() && a <= out.back().second + 1)
            out.back().second = std::max(out.back().second, b);
        else
            out.emplace_back(a, b);
    }
    return out;
}

bool InRanges(const CodeRanges &r, char32_t c)
{
    // The search finds the first range starting after c, so only the range before it can hold c.
    // With ranges (0x20,0x7E) and (0xA0,0xFF), c = 0x80 lands before the second range, and 0x80 >
    // 0x7E gives false.
    auto it = std::upper_bound(r.begin(), r.end(), c,
                               [](char32_t v, const std::pair<char32_t, char32_t> &g) { return v < g.first; });
    return it != r.begin() && c <= std::prev(it)->second;
}

} // namespace

bool ReadCharacterMap(std::string_view d, CodeRanges *ranges)
{
    // The output is cleared first, so every early failure leaves it empty.
    ranges->clear();
    if (!Fits(d, 0, 12))
        return false;
    // The table count sits at offset 4, and 16-byte table records start at offset 12: tag,
    // checksum, offset, length.
    const std::uint64_t tables = Be(d, 4, 2);
    if (!Fits(d, 12, 16 * tables))
        return false;
    std::int64_t cmap = -1;
    // If the tag appears more than once, the last record wins.
    for (std::uint64_t i = 0; i < tables; ++i)
        if (d.substr(std::size_t(12 + 16 * i), 4) == "cmap")
            cmap = std::int64_t(Be(d, 12 + 16 * i + 8, 4));
    if (cmap < 0 || !Fits(d, std::uint64_t(cmap), 4))
        return false;
    const std::uint64_t base = std::uint64_t(cmap);
    // Encoding records of 8 bytes follow the cmap header: platform, encoding, and the subtable
    // offset relative to the cmap start.
    const std::uint64_t subtables = Be(d, base + 2, 2);
    if (!Fits(d, base + 4, 8 * subtables))
        return false;
    CodeRanges all;
    bool any = false;
    for (std::uint64_t i = 0; i < subtables; ++i) {
        const std::uint64_t rec = base + 4 + 8 * i;
        const std::uint32_t platform = Be(d, rec, 2), encoding = Be(d, rec + 2, 2);
        // Unicode subtables: platform 0 (any but the variation sequences, 5), or
        // Windows Unicode BMP (1) and full repertoire (10).
        if (!((platform == 0 && encoding != 5) || (platform == 3 && (encoding == 1 || encoding == 10))))
            continue;
        const std::uint64_t at = base + Be(d, rec + 4, 4);
        if (!Fits(d, at, 2))
            return false;
        const std::uint32_t format = Be(d, at, 2);
        // Subtables in other formats are skipped without failing. If none is format 4 or 12, the
        // result is false, even though the ranges are still set from what was read.
        if (format == 4) {
            if (!ReadFormat4(d, at, all))
                return false;
            any = true;
        } else if (format == 12) {
            if (!ReadFormat12(d, at, all))
                return false;
            any = true;
        }
    }
    *ranges = Normalise(std::move(all));
    return any;
}

bool DrawsNothing(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180F)
           || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)
           || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
}

FontCoverage::FontCoverage(const std::vector<std::string_view> &textFaces, std::string_view fallback)
{
    for (const std::string_view face : textFaces) {
        CodeRanges r;
        // valid_ is on the right so that every face is still read after one fails, which keeps
        // text_ aligned one-to-one with textFaces.
        valid_ = ReadCharacterMap(face, &r) && valid_;
        text_.push_back(std::move(r));
    }
    // With no text faces the coverage is invalid, and short-circuiting skips the fallback, so
    // fallback_ stays empty.
    valid_ = !textFaces.empty() && ReadCharacterMap(fallback, &fallback_) && valid_;
}

bool FontCoverage::covers(char32_t c) const
{
    // Characters that draw nothing are tested before validity, so they count as covered even when
    // a face could not be read.
    if (DrawsNothing(c))
        return true;
    if (!valid_)
        return false;
    if (InRanges(fallback_, c))
        return true;
    // A character in the fallback is covered on its own account. Otherwise every text face must
    // map it.
    return std::all_of(text_.begin(), text_.end(), [c](const CodeRanges &r) { return InRanges(r, c); });
}

std::u32string FontCoverage::uncovered(std::u32string_view text) const
{
    std::u32string out;
    for (const char32_t c : text)
        if (!covers(c) && out.find(c) == std::u32string::npos)
            out += c;
    return out;
}

} // namespace amor::gen
