// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which characters the show can draw, from the bytes of the font files it carries:
// their Unicode character maps, read without any font library.
#include <string_view>
#include <utility>
#include <vector>

namespace amor::gen {

using CodeRanges = std::vector<std::pair<char32_t, char32_t>>; // sorted, inclusive, not touching

// Reads the code points an OpenType/TrueType font maps to a glyph (its Unicode
// cmap subtables, formats 4 and 12) as sorted inclusive ranges; false when the
// data is not such a font. Never reads past the data, whatever it holds.
bool ReadCharacterMap(std::string_view font, CodeRanges *ranges);

// Characters that draw nothing of their own: control characters (a line break
// starts a new line, the others show as spaces) and the default-ignorable marks
// that only steer other characters (joiners, direction marks, variation selectors).
bool DrawsNothing(char32_t c);

class FontCoverage {
public:
    // textFaces: font files a text may be drawn with (a character must be in every
    // one of them); fallback: the face drawn with where they lack a character.
    FontCoverage(const std::vector<std::string_view> &textFaces, std::string_view fallback);

    // True when the character is drawn, or draws nothing of its own anyway.
    bool covers(char32_t c) const;
    // The characters of text that would be shown as boxes, each once, in the
    // order they first appear.
    std::u32string uncovered(std::u32string_view text) const;
    // False when a face could not be read (then nothing counts as covered).
    bool valid() const { return valid_; }

private:
    std::vector<CodeRanges> text_;
    CodeRanges fallback_;
    bool valid_ = true;
};

} // namespace amor::gen
