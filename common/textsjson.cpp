// SPDX-License-Identifier: GPL-3.0-or-later
#include "textsjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace amor {

namespace {

QString ToCrLf(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

QString ToLf(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

} // namespace

bool ParseTextsJson(const QByteArray &json, ShowTexts *texts, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        if (error)
            *error = QStringLiteral("not valid JSON: %1 (at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the texts must be a JSON object");
        return false;
    }
    const QJsonObject obj = doc.object();
    ShowTexts result;
    for (const TextRow &row : kTextRows) {
        const QLatin1String key(row.json);
        const QJsonValue v = obj.value(key);
        if (v.isUndefined()) {
            if (error)
                *error = QStringLiteral("missing key \"%1\"").arg(key);
            return false;
        }
        if (!v.isString()) {
            if (error)
                *error = QStringLiteral("\"%1\" must be a string").arg(key);
            return false;
        }
        result[row.id] = ToCrLf(v.toString());
    }
    *texts = result;
    return true;
}

QByteArray TextsToJson(const ShowTexts &texts)
{
    // Written by hand to keep the keys in the order of the show.
    auto quoted = [](const QString &s) {
        const QByteArray array = QJsonDocument(QJsonArray{ToLf(s)}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    QByteArray out = "{\n";
    for (const TextRow &row : kTextRows) {
        out += "    \"" + QByteArray(row.json) + "\": " + quoted(texts[row.id]);
        out += &row == &kTextRows.back() ? "\n" : ",\n";
    }
    out += "}\n";
    return out;
}

} // namespace amor
