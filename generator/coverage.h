// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which characters the show can draw: the faces it carries (media/fonts: the two
// bold Chinese faces its texts use, and the colour emoji face they fall back to)
// read straight from their character maps (core/generator/coverage.h, on the
// files' bytes). Needs no GUI, so the command line can ask too.
#include "core/generator/coverage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace amor {

class FontCoverage {
public:
    // textFaces: font files a text may be drawn with (a character must be in every
    // one of them); fallback: the face drawn with where they lack a character.
    FontCoverage(const QList<QByteArray> &textFaces, const QByteArray &fallback);

    // The coverage of the faces the show carries (read once).
    static const FontCoverage &Carried();
    // What the show written for a target ("windows", "linux") draws. Both carry the
    // same faces and fall back to the emoji face the same way: the Windows layer
    // draws the emoji pictures itself and each character beyond the basic plane as
    // one glyph, so a character missing from every face is one box on both. Null
    // for a target this build does not know.
    static const FontCoverage *ForTarget(QStringView target);

    // True when the character is drawn, or draws nothing of its own anyway (line
    // breaks and other control characters, variation selectors, joiners).
    bool covers(char32_t c) const;
    // The characters of text that would be shown as boxes, each once, in the order
    // they first appear.
    QString uncovered(QStringView text) const;
    // False when a face could not be read (then nothing counts as covered).
    bool valid() const { return core_.valid(); }

private:
    gen::FontCoverage core_;
};

// The characters of text that the show for target cannot draw with the fonts it
// carries (for an unknown target: every character its faces lack, as on Linux).
QString UncoveredCharacters(QStringView text, QStringView target);

// The characters as the sender reads them, each with its code: "𠀀 (U+20000)".
QString DescribeCharacters(QStringView chars);

// Reads the code points an OpenType/TrueType font maps to a glyph (its Unicode
// cmap subtables, formats 4 and 12) as sorted inclusive ranges; false when the
// data is not such a font.
bool ReadCharacterMap(const QByteArray &font, std::vector<std::pair<char32_t, char32_t>> *ranges);

} // namespace amor
