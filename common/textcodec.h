// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text codec between Qt strings and the byte form used in the content block and
// the settings files: GB18030, which is byte-identical to GBK for every GBK
// character and can encode every Unicode character, so nothing typed is lost.
#include <QByteArray>
#include <QString>

namespace amor {

QByteArray EncodeText(const QString &text);
QString DecodeText(const QByteArray &bytes);
// Number of codec bytes of text.
int EncodedSize(const QString &text);

} // namespace amor
