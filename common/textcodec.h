// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text codec between Qt strings and the byte form used in the content block and
// the settings files: GB18030, which is byte-identical to GBK for every GBK
// character and can encode every Unicode character, so nothing typed is lost.
#include "core/generator/texts.h"
#include "showtexts.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace amor {

QByteArray EncodeText(const QString &text);
QString DecodeText(const QByteArray &bytes);
// Number of codec bytes of text.
int EncodedSize(const QString &text);

// QString and the core's UTF-8 (generator/texts.h), both ways without loss: a lone
// surrogate keeps its three-byte form, so the core's check still finds it.
std::string ToUtf8(const QString &text);
QString FromUtf8(std::string_view utf8);
gen::Texts ToUtf8Texts(const ShowTexts &texts);
ShowTexts FromUtf8Texts(const gen::Texts &texts);

} // namespace amor
