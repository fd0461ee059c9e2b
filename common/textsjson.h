// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four texts as UTF-8 JSON (the core's reader and writer, generator/textsjson.h):
// {"confession":…,"closing":…,"heartWords":…,"afterFlowers":…}.
// On reading, "\n" and "\r\n" line breaks become CR LF; on writing, CR LF becomes "\n".
#include "showtexts.h"

#include <QByteArray>
#include <QString>

namespace amor {

// False with a one-line reason in *error for bad JSON, a missing key or a value
// that is not a string.
bool ParseTextsJson(const QByteArray &json, ShowTexts *texts, QString *error);
QByteArray TextsToJson(const ShowTexts &texts);

} // namespace amor
