// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four texts a show presents. Each is held as the user typed it, lines
// separated by CR LF ("\r\n"), possibly empty. Every size and limit is counted in
// the bytes of the text codec (textcodec.h), never in characters.
#include <QString>

#include <array>
#include <utility>

namespace amor {

struct ShowTexts {
    QString confession;   // "表白的话"   the confession scroller
    QString closing;      // "结束语"     the closing words
    QString heartWords;   // "爱心内部语" the words inside the heart
    QString afterFlowers; // "献花之后的话" the words after the flowers

    bool operator==(const ShowTexts &) const = default;
};

// Field keys, in content-block order.
inline constexpr const char16_t *kKeyConfession = u"表白的话";
inline constexpr const char16_t *kKeyClosing = u"结束语";
inline constexpr const char16_t *kKeyHeartWords = u"爱心内部语";
inline constexpr const char16_t *kKeyAfterFlowers = u"献花之后的话";

// The four texts with their keys, in content-block order (the order in which
// every check reports the first offending text).
inline std::array<std::pair<QString, const QString *>, 4> TextsInBlockOrder(const ShowTexts &texts)
{
    return {{{QString::fromUtf16(kKeyConfession), &texts.confession},
             {QString::fromUtf16(kKeyClosing), &texts.closing},
             {QString::fromUtf16(kKeyHeartWords), &texts.heartWords},
             {QString::fromUtf16(kKeyAfterFlowers), &texts.afterFlowers}}};
}

// The four texts a new store starts with (also the configuration window's reset,
// and what the render tool and the benchmarks show without texts of their own).
const ShowTexts &DefaultTexts();

// Largest text the configuration check accepts, in codec bytes.
inline constexpr int kMaxTextBytes = 2000;

} // namespace amor
