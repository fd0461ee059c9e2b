// SPDX-License-Identifier: GPL-3.0-or-later
// The character map read from a font's bytes, on a small font made here: a
// format 4 and a format 12 subtable, with codes that map to the missing glyph.
#include "core/generator/coverage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace amor::gen;

void U16(std::string &s, unsigned v)
{
    s += char(v >> 8);
    s += char(v & 0xFF);
}
void U32(std::string &s, unsigned long v)
{
    U16(s, unsigned(v >> 16));
    U16(s, unsigned(v & 0xFFFF));
}

std::string Format4()
{
    // Segments '0'..'1' ('0' on glyph 0: missing), 'A'..'C', and the closing 0xFFFF.
    const unsigned ends[] = {0x31, 0x43, 0xFFFF}, starts[] = {0x30, 0x41, 0xFFFF},
                   deltas[] = {(0x10000 - 0x30) & 0xFFFF, (0x10000 - 0x40) & 0xFFFF, 1};
    std::string t;
    U16(t, 4);
    U16(t, 16 + 8 * 3);
    U16(t, 0);
    U16(t, 2 * 3);
    U16(t, 4), U16(t, 1), U16(t, 2);
    for (const unsigned e : ends)
        U16(t, e);
    U16(t, 0);
    for (const unsigned s : starts)
        U16(t, s);
    for (const unsigned d : deltas)
        U16(t, d);
    for (int i = 0; i < 3; ++i)
        U16(t, 0);
    return t;
}

std::string Format12()
{
    // U+20000..U+20002 from glyph 0: the first is missing.
    std::string t;
    U16(t, 12), U16(t, 0);
    U32(t, 28), U32(t, 0), U32(t, 1);
    U32(t, 0x20000), U32(t, 0x20002), U32(t, 0);
    return t;
}

std::string Font()
{
    const std::string f4 = Format4(), f12 = Format12();
    std::string cmap;
    U16(cmap, 0), U16(cmap, 3);
    U16(cmap, 1), U16(cmap, 0), U32(cmap, 4 + 8 * 3);               // Macintosh: not read
    U16(cmap, 3), U16(cmap, 1), U32(cmap, 4 + 8 * 3);               // Windows BMP
    U16(cmap, 3), U16(cmap, 10), U32(cmap, 4 + 8 * 3 + f4.size());  // Windows full repertoire
    cmap += f4 + f12;
    std::string font;
    U32(font, 0x00010000), U16(font, 1), U16(font, 16), U16(font, 0), U16(font, 0);
    font += "cmap";
    U32(font, 0), U32(font, 12 + 16), U32(font, cmap.size());
    return font + cmap;
}

TEST(CoreCharacterMap, ReadsBothFormatsWithoutTheMissingGlyph)
{
    const std::string font = Font();
    CodeRanges ranges;
    ASSERT_TRUE(ReadCharacterMap(font, &ranges));
    EXPECT_EQ(ranges, (CodeRanges{{0x31, 0x31}, {0x41, 0x43}, {0x20001, 0x20002}}));
    // Cut anywhere, the font is refused (its last subtable ends it) and nothing
    // past the cut is read.
    for (std::size_t cut = 0; cut < font.size(); ++cut) {
        const std::string part = font.substr(0, cut);
        EXPECT_FALSE(ReadCharacterMap(part, &ranges)) << cut;
    }
}

TEST(CoreCharacterMap, CoverageNamesEachUndrawableCharacterOnce)
{
    const std::string font = Font();
    const FontCoverage coverage({font}, font);
    ASSERT_TRUE(coverage.valid());
    EXPECT_TRUE(coverage.covers(U'A'));
    EXPECT_FALSE(coverage.covers(U'0'));
    EXPECT_TRUE(coverage.covers(U'\n'));     // draws nothing of its own
    EXPECT_TRUE(coverage.covers(0xFE0F));    // a variation selector
    EXPECT_EQ(coverage.uncovered(U"AD\r\nD0\U00020000\U00020001"), U"D0\U00020000");
    const FontCoverage broken({std::string_view("junk")}, font);
    EXPECT_FALSE(broken.valid());
    EXPECT_FALSE(broken.covers(U'A'));
}

} // namespace
