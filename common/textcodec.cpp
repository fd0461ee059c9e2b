// SPDX-License-Identifier: GPL-3.0-or-later
#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace amor {

QByteArray EncodeText(const QString &text)
{
    QStringEncoder encoder("GB18030");
    QByteArray out = encoder.encode(text);
    return out;
}

QString DecodeText(const QByteArray &bytes)
{
    QStringDecoder decoder("GB18030");
    QString out = decoder.decode(bytes);
    return out;
}

int EncodedSize(const QString &text)
{
    return int(EncodeText(text).size());
}

} // namespace amor
