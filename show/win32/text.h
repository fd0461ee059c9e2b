// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text on Windows: the carried font faces loaded privately for this process, text
// measured and drawn with GDI by glyph, the carried colour emoji drawn from their
// own pictures (GDI cannot), and the GB18030 text codec.
#include "image.h"

#include <string>
#include <string_view>

namespace amor::win32 {

// Loads the carried faces ("Noto Sans CJK SC" and "Noto Serif CJK SC", bold) for
// this process only; true when every carried face loaded. Safe to call again.
bool LoadCarriedFonts();

struct FontSpec {
    std::wstring family;
    int pixelSize = 12; // em size in pixels
    bool bold = true;
};

struct TextSize {
    int width = 0;  // advance of the whole line
    int height = 0; // ascent + descent of the font
};

// One line of text in the style: its size, and its picture in `rgb` (0xRRGGBB) with
// the anti-aliased coverage as alpha, premultiplied; the picture has the size the
// measure gives. As on Linux, a character the face lacks is drawn from the colour
// emoji face when that has it (joined sequences as one picture, scaled from its
// bitmaps to the font's pixel size, standing on the baseline), else as one
// missing-glyph box.
TextSize MeasureText(const FontSpec &style, std::wstring_view text);
Image RenderText(const FontSpec &style, std::wstring_view text, std::uint32_t rgb);
// The characters of the line drawn as the missing-glyph box, in order.
std::u32string MissingCharacters(const FontSpec &style, std::wstring_view text);

// GB18030 (a superset of GBK) to UTF-16 and back, through code page 54936 where the
// system has it, else by hand.
std::wstring DecodeGb18030(std::string_view bytes);
std::string EncodeGb18030(std::wstring_view text);
std::wstring FromUtf8(std::string_view utf8);
std::string ToUtf8(std::wstring_view text);

} // namespace amor::win32
