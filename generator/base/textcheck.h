// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one check of the four texts before they are saved or written into a show.
// It tells which text fails and why; every caller words the message itself (the
// configuration window in Chinese, the command line in English).
#include "showtexts.h"

#include <QString>

#include <optional>

namespace amor {

enum class TextProblem {
    TooLong,        // over kMaxTextBytes codec bytes
    BlockMarker,    // holds the show's field separator or its marker word
    NulCharacter,   // holds U+0000: the show would read the text cut short there
    LoneSurrogate,  // holds half of a character (a surrogate without its pair)
};

struct TextFault {
    QString key;          // the text's name: 表白的话, 结束语, 爱心内部语 or 献花之后的话
    TextProblem problem;
    int bytes = 0;        // the text's codec size (for TooLong)
};

// The first failing text, in the order 表白的话, 结束语, 爱心内部语, 献花之后的话;
// within a text the problems are checked in the order of TextProblem. Nothing
// when all four pass.
//
// Characters the show's fonts cannot draw are not refused here: they are told as
// a hint by their own check, beside this one.
std::optional<TextFault> CheckTexts(const ShowTexts &texts);

// The wordings of a fault: the configuration window's (Chinese), and the
// command line's (English, a length in bytes).
QString ChineseMessage(const TextFault &fault);
QString EnglishMessage(const TextFault &fault);

} // namespace amor
