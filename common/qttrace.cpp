// SPDX-License-Identifier: GPL-3.0-or-later
#include "qttrace.h"

#include <QJsonDocument>

namespace amor {

// Parses the event's own JSON line back; a line that is not a JSON object yields an empty object.
QJsonObject ToJson(const TraceEvent &e)
{
    const std::string line = e.line();
    return QJsonDocument::fromJson(QByteArray(line.data(), qsizetype(line.size()))).object();
}

QList<QJsonObject> Events(const Trace &trace)
{
    QList<QJsonObject> out;
    for (const TraceEvent &e : trace.events())
        out.append(ToJson(e));
    return out;
}

// The name is converted once, and the matching events are returned in trace order.
QList<QJsonObject> EventsOf(const Trace &trace, const QString &ev)
{
    QList<QJsonObject> out;
    const std::string name = ev.toStdString();
    for (const TraceEvent &e : trace.events())
        if (e.ev == name)
            out.append(ToJson(e));
    return out;
}

} // namespace amor
