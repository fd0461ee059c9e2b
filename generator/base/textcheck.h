// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one check of the four texts before they are saved or written into a show,
// in Qt terms: the core's check (generator/texts.h) on the texts encoded once.
// It tells which text fails and why; the words come from the core's catalogue
// (the configuration window's Chinese, the command line's English).
#include "core/generator/texts.h"
#include "showtexts.h"

#include <QString>

#include <optional>

namespace amor {

using TextProblem = gen::TextProblem;

struct TextFault {
    QString key;          // the text's name: 表白的话, 结束语, 爱心内部语 or 献花之后的话
    TextProblem problem;
    int bytes = 0;        // the text's codec size
    TextId field = TextId::Confession;
};

// The texts through the codec once, as the core checks and builds them.
gen::EncodedTexts EncodeForShow(const ShowTexts &texts);
TextFault FaultOf(const gen::TextFault &fault);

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
