#include "trace.h"

#include "scheduler.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace amor {

bool Trace::openFile(const QString &path)
{
    if (file_.isOpen())
        file_.close();
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void Trace::close()
{
    if (file_.isOpen())
        file_.close();
}

namespace {
QByteArray JsonValueText(const QJsonValue &v)
{
    // QJsonDocument only serialises containers: wrap the value in an array and
    // strip the brackets.
    QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}
} // namespace

void Trace::event(const QString &ev, const QJsonObject &fields)
{
    if (!enabled())
        return;
    const qint64 t = clock_ ? clock_->nowMs() : CurrentScheduler().nowMs();
    if (capture_) {
        QJsonObject o = fields;
        o.insert(QStringLiteral("t"), t);
        o.insert(QStringLiteral("ev"), ev);
        events_.append(o);
    }
    if (file_.isOpen()) {
        // "t" and "ev" lead every line so that the file reads in time order at a glance.
        QByteArray line = "{\"t\":" + QByteArray::number(t) + ",\"ev\":" + JsonValueText(ev);
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() == QLatin1String("t") || it.key() == QLatin1String("ev"))
                continue;
            line += ',' + JsonValueText(it.key()) + ':' + JsonValueText(it.value());
        }
        line += "}\n";
        file_.write(line);
    }
}

QList<QJsonObject> Trace::eventsOf(const QString &ev) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &o : events_)
        if (o.value(QStringLiteral("ev")).toString() == ev)
            out.append(o);
    return out;
}

Trace &CurrentTrace()
{
    static Trace trace;
    return trace;
}

} // namespace amor
