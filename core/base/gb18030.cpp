// SPDX-License-Identifier: GPL-3.0-or-later
#include "gb18030.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace amor {

namespace {

// Converts between GB18030 bytes and Unicode using two generated tables: kTwoByte for the two-byte
// area, and kFourByteBmp, runs of consecutive four-byte sequences in the basic plane, each with
// its first linear index, first code point and length. Decoding indexes or binary-searches these
// tables directly. Encoding needs lookups by code point, so ReverseTables builds a reverse
// two-byte array and a copy of the runs sorted by code point once, under call_once, and keeps
// them. Supplementary code points map arithmetically from kSupplementaryStart without any table,
// and the UTF-8 helpers frame both whole-string conversions.
struct FourByteRun {
    std::uint32_t linear, cp, count;
};

// kTwoByte: the two-byte area row by row (trail bytes 0x40-0xFE without 0x7F), 0
// where no character is; kFourByteBmp: runs of four-byte sequences of the basic plane.
#include "gb18030_table.inc"

constexpr std::uint32_t kSupplementaryStart = 189000; // linear index of 0x90308130 (U+10000)

// Encoding needs the tables the other way round: built once, on first use.
struct Reverse {
    std::array<std::uint16_t, 65536> twoByte{}; // lead << 8 | trail, or 0
    std::array<FourByteRun, std::size(kFourByteBmp)> byCp{};
};

const Reverse &ReverseTables()
{
    static std::unique_ptr<Reverse> tables;
    static std::once_flag once;
    std::call_once(once, [] {
        auto r = std::make_unique<Reverse>();
        for (unsigned i = 0; i < 126 * 190; ++i) {
            const unsigned u = kTwoByte[i];
            // Only the first sequence found for a code point is stored. The trail byte is 0x40
            // plus the column, plus one from column 0x3F on to skip 0x7F, so column 0x3F gives
            // 0x80.
            if (u && !r->twoByte[u])
                r->twoByte[u] = std::uint16_t((0x81 + i / 190) << 8 | (0x40 + i % 190 + (i % 190 >= 0x3F)));
        }
        std::copy(std::begin(kFourByteBmp), std::end(kFourByteBmp), r->byCp.begin());
        // Sorted by code point so that AppendGb18030 can binary-search it; the decoder searches
        // kFourByteBmp itself and relies on it being ordered by linear index.
        std::sort(r->byCp.begin(), r->byCp.end(), [](const FourByteRun &a, const FourByteRun &b) { return a.cp < b.cp; });
        tables = std::move(r);
    });
    return *tables;
}

void AppendFour(std::string &out, std::uint32_t linear)
{
    // The inverse of the decoder's linear index: lead bytes span 126 values and digits span 10, so
    // 12600 = 10·126·10 and 1260 = 126·10. Example: 189000 gives 0x90 0x30 0x81 0x30.
    out += char(0x81 + linear / 12600);
    out += char(0x30 + linear / 1260 % 10);
    out += char(0x81 + linear / 10 % 126);
    out += char(0x30 + linear % 10);
}

void AppendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// One code point from UTF-8, or -1 for a malformed sequence; `used` >= 1.
long ReadUtf8(const unsigned char *s, std::size_t n, std::size_t *used)
{
    *used = 1;
    const unsigned c = s[0];
    if (c < 0x80)
        return long(c);
    int len = 0;
    char32_t cp = 0, min = 0;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 only
    // values past U+10FFFF, so both are refused here. `min` catches the overlong three- and
    // four-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    if (n < std::size_t(len))
        return -1;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return -1;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    *used = std::size_t(len);
    return long(cp);
}

} // namespace

char32_t ReadGb18030(const unsigned char *b, std::size_t n, std::size_t *used)
{
    *used = 1;
    const unsigned c = b[0];
    if (c < 0x80)
        return c;
    if (c == 0x80 || c == 0xFF || n < 2)
        return 0xFFFD;
    const unsigned c2 = b[1];
    if (c2 >= 0x40 && c2 <= 0xFE && c2 != 0x7F) {
        *used = 2;
        // Each lead row holds 190 trails, and trails past 0x7F shift down by one. Example: 0x81
        // 0x80 is index 63.
        const unsigned u = kTwoByte[(c - 0x81) * 190 + (c2 - 0x40) - (c2 > 0x7F)];
        return u ? char32_t(u) : char32_t(0xFFFD);
    }
    // A failed four-byte form consumes only the lead, so a following ASCII byte is decoded on its
    // own.
    if (c2 < 0x30 || c2 > 0x39 || n < 4 || b[2] < 0x81 || b[2] > 0xFE || b[3] < 0x30 || b[3] > 0x39)
        return 0xFFFD;
    *used = 4;
    const std::uint32_t linear = (c - 0x81) * 12600 + (c2 - 0x30) * 1260 + (b[2] - 0x81) * 10 + (b[3] - 0x30);
    if (linear >= kSupplementaryStart) {
        // Supplementary code points follow in linear order: index 189000 is U+10000, and 189001 is
        // U+10001.
        const std::uint32_t cp = 0x10000 + (linear - kSupplementaryStart);
        return cp <= 0x10FFFF ? char32_t(cp) : char32_t(0xFFFD);
    }
    // The run holding this index, if any.
    const auto *end = std::end(kFourByteBmp);
    // upper_bound finds the first run that starts after `linear`. Only the run before it can
    // contain the index, and an index in a gap between runs gives U+FFFD.
    const auto *it = std::upper_bound(std::begin(kFourByteBmp), end, linear,
                                      [](std::uint32_t v, const FourByteRun &r) { return v < r.linear; });
    if (it != std::begin(kFourByteBmp)) {
        --it;
        if (linear - it->linear < it->count)
            return char32_t(it->cp + (linear - it->linear));
    }
    return 0xFFFD;
}

void AppendGb18030(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
        return;
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out += '?';
        return;
    }
    if (cp >= 0x10000) {
        AppendFour(out, kSupplementaryStart + (cp - 0x10000));
        return;
    }
    const Reverse &r = ReverseTables();
    // Zero means no two-byte code, because every stored pair has a lead of 0x81 or more.
    if (const std::uint16_t two = r.twoByte[cp]) {
        out += char(two >> 8);
        out += char(two & 0xFF);
        return;
    }
    const auto it = std::upper_bound(r.byCp.begin(), r.byCp.end(), std::uint32_t(cp),
                                     [](std::uint32_t v, const FourByteRun &run) { return v < run.cp; });
    if (it != r.byCp.begin()) {
        const FourByteRun &run = *(it - 1);
        if (cp - run.cp < run.count) {
            AppendFour(out, run.linear + (cp - run.cp));
            return;
        }
    }
    out += '?';
}

std::string Gb18030ToUtf8(std::string_view gb18030)
{
    std::string out;
    // Reserves 1.5 output bytes per input byte, since a two-byte character of the basic plane
    // becomes three UTF-8 bytes.
    out.reserve(gb18030.size() * 3 / 2);
    const auto *b = reinterpret_cast<const unsigned char *>(gb18030.data());
    for (std::size_t i = 0, n = gb18030.size(); i < n;) {
        std::size_t used = 1;
        AppendUtf8(out, ReadGb18030(b + i, n - i, &used));
        i += used;
    }
    return out;
}

bool IsValidUtf8(std::string_view utf8)
{
    const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
    for (std::size_t i = 0, n = utf8.size(); i < n;) {
        std::size_t used = 1;
        if (ReadUtf8(s + i, n - i, &used) < 0)
            return false;
        i += used;
    }
    return true;
}

std::string Utf8ToGb18030(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
    for (std::size_t i = 0, n = utf8.size(); i < n;) {
        std::size_t used = 1;
        // Each byte that cannot start a valid sequence becomes one '?', because `used` stays 1 on
        // failure.
        const long cp = ReadUtf8(s + i, n - i, &used);
        if (cp < 0)
            out += '?';
        else
            AppendGb18030(out, char32_t(cp));
        i += used;
    }
    return out;
}

} // namespace amor
