// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four texts a show presents. Each is held as the user typed it, lines
// separated by CR LF ("\r\n"), possibly empty. Every size and limit is counted in
// the bytes of the text codec (textcodec.h), never in characters.
#include "texttable.h"

#include <QString>

#include <array>
#include <utility>

namespace amor {

struct ShowTexts {
    // One member a row of kTextRows (texttable.h), which names them.
    QString confession;   // the confession scroller
    QString closing;      // the closing words
    QString heartWords;   // the words inside the heart
    QString afterFlowers; // the words after the flowers

    bool operator==(const ShowTexts &) const = default;

    // A text by its row in the table (texttable.h).
    QString &operator[](TextId id) { return this->*kMembers[std::size_t(id)]; }
    const QString &operator[](TextId id) const { return this->*kMembers[std::size_t(id)]; }

private:
    static constexpr QString ShowTexts::*kMembers[kTextCount] = {&ShowTexts::confession, &ShowTexts::closing,
                                                                 &ShowTexts::heartWords, &ShowTexts::afterFlowers};
};

// A text's key (its name, store field and page caption) as a QString.
inline QString KeyOf(TextId id) { return QString::fromUtf8(Row(id).key); }

// The four texts with their keys, in content-block order (the order in which
// every check reports the first offending text).
inline std::array<std::pair<QString, const QString *>, kTextCount> TextsInBlockOrder(const ShowTexts &texts)
{
    std::array<std::pair<QString, const QString *>, kTextCount> out;
    for (const TextRow &row : kTextRows)
        out[std::size_t(row.id)] = {KeyOf(row.id), &texts[row.id]};
    return out;
}

// The four texts a new store starts with (also the configuration window's reset,
// and what the render tool and the benchmarks show without texts of their own).
const ShowTexts &DefaultTexts();

// Largest text the configuration check accepts, in codec bytes.
inline constexpr int kMaxTextBytes = Row(TextId::Confession).maxBytes;

} // namespace amor
