// SPDX-License-Identifier: GPL-3.0-or-later
#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace amor {

QByteArray EncodeText(const QString &text)
{
    // A new encoder is made on each call, so no encoder state carries over from one text to the
    // next.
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

std::string ToUtf8(const QString &text)
{
    // QString's UTF-16 units are viewed as char16_t without copying and handed unchanged to the
    // core's converter.
    return gen::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
}

QString FromUtf8(std::string_view utf8) { return QString::fromStdU16String(gen::Utf8ToUtf16(utf8)); }

gen::Texts ToUtf8Texts(const ShowTexts &texts)
{
    gen::Texts out;
    // Each text is placed by its row id, so the result does not depend on the order of kTextRows;
    // FromUtf8Texts reverses this.
    for (const TextRow &row : kTextRows)
        out[row.id] = ToUtf8(texts[row.id]);
    return out;
}

ShowTexts FromUtf8Texts(const gen::Texts &texts)
{
    ShowTexts out;
    for (const TextRow &row : kTextRows)
        out[row.id] = FromUtf8(texts[row.id]);
    return out;
}

} // namespace amor
