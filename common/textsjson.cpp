// SPDX-License-Identifier: GPL-3.0-or-later
#include "textsjson.h"

#include "core/generator/textsjson.h"
#include "textcodec.h"

namespace amor {

bool ParseTextsJson(const QByteArray &json, ShowTexts *texts, QString *error)
{
    gen::Texts read;
    std::string why;
    // The parse goes into a local first, so *texts is left unchanged when parsing fails.
    if (!gen::ParseTextsJson(std::string_view(json.constData(), size_t(json.size())), &read, &why)) {
        // error may be null, in which case the reason is discarded.
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    *texts = FromUtf8Texts(read);
    return true;
}

QByteArray TextsToJson(const ShowTexts &texts)
{
    // The core writes std::string, so its bytes are copied into a QByteArray of the same size.
    const std::string json = gen::TextsToJson(ToUtf8Texts(texts));
    return QByteArray(json.data(), qsizetype(json.size()));
}

} // namespace amor
