// SPDX-License-Identifier: GPL-3.0-or-later
#include "textcheck.h"

#include "contentblock.h"
#include "textcodec.h"

namespace amor {

using namespace Qt::StringLiterals;

namespace {

bool HasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

std::optional<TextFault> CheckTexts(const ShowTexts &texts)
{
    for (const auto &[key, text] : TextsInBlockOrder(texts)) {
        const int bytes = EncodedSize(*text);
        if (bytes > kMaxTextBytes)
            return TextFault{key, TextProblem::TooLong, bytes};
        // The show finds its texts by these marks: a text holding one would be cut
        // apart in the wrong places.
        if (ContainsBlockControl(*text))
            return TextFault{key, TextProblem::BlockMarker, bytes};
        // A zero ends a text for the show and the store; half a character has no
        // bytes in the codec and would be stored as a substitute.
        if (text->contains(QChar(0)))
            return TextFault{key, TextProblem::NulCharacter, bytes};
        if (HasLoneSurrogate(*text))
            return TextFault{key, TextProblem::LoneSurrogate, bytes};
    }
    return std::nullopt;
}

QString ChineseMessage(const TextFault &fault)
{
    switch (fault.problem) {
    case TextProblem::TooLong: return fault.key + u"过长,最大长度为1000个字"_s;
    case TextProblem::BlockMarker: return fault.key + u"中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"_s;
    case TextProblem::NulCharacter: return fault.key + u"中含有空字符(U+0000),请删掉后再保存"_s;
    case TextProblem::LoneSurrogate: return fault.key + u"中含有不完整的字符(单独的代理项),请删掉后再保存"_s;
    }
    return fault.key;
}

QString EnglishMessage(const TextFault &fault)
{
    switch (fault.problem) {
    case TextProblem::TooLong:
        return u"\"%1\" is %2 bytes long; at most %3 bytes fit."_s.arg(fault.key).arg(fault.bytes).arg(kMaxTextBytes);
    case TextProblem::BlockMarker:
        return u"\"%1\" contains \"%2\" or \"%3\", which the show uses to mark its texts; please remove them."_s.arg(
            fault.key, QLatin1String(kFieldSeparator), QLatin1String(kMarkerWord));
    case TextProblem::NulCharacter:
        return u"\"%1\" contains the character U+0000, which would cut the text short; please remove it."_s.arg(
            fault.key);
    case TextProblem::LoneSurrogate:
        return u"\"%1\" contains half of a character (a lone UTF-16 surrogate), which cannot be stored; please remove it."_s
            .arg(fault.key);
    }
    return fault.key;
}

} // namespace amor
