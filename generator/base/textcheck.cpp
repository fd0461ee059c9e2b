// SPDX-License-Identifier: GPL-3.0-or-later
#include "textcheck.h"

#include "core/generator/messages.h"
#include "textcodec.h"

namespace amor {

namespace {

gen::TextFault CoreFault(const TextFault &fault)
{
    return gen::TextFault{fault.field, fault.problem, std::size_t(fault.bytes)};
}

} // namespace

gen::EncodedTexts EncodeForShow(const ShowTexts &texts) { return gen::EncodeTexts(ToUtf8Texts(texts)); }

// Turns the core's fault into the Qt one: the key is the text's name looked up from its field, and
// the byte count is narrowed to int.
TextFault FaultOf(const gen::TextFault &fault)
{
    return TextFault{KeyOf(fault.field), fault.problem, int(fault.bytes), fault.field};
}

std::optional<TextFault> CheckTexts(const ShowTexts &texts)
{
    if (const auto fault = gen::CheckTexts(EncodeForShow(texts)))
        return FaultOf(*fault);
    return std::nullopt;
}

// Both wordings come from the core's catalogue, given the fault rebuilt by CoreFault, and the
// UTF-8 result becomes a QString.
QString ChineseMessage(const TextFault &fault) { return QString::fromStdString(gen::ChineseMessage(CoreFault(fault))); }

QString EnglishMessage(const TextFault &fault) { return QString::fromStdString(gen::EnglishMessage(CoreFault(fault))); }

} // namespace amor
