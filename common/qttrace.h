// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A captured trace read as JSON objects (for tests and tools written with Qt).
#include "trace.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace amor {

QJsonObject ToJson(const TraceEvent &e);
QList<QJsonObject> Events(const Trace &trace);
QList<QJsonObject> EventsOf(const Trace &trace, const QString &ev);

} // namespace amor
