#pragma once
// Event trace of a run: JSON Lines, one event per line, "t" = milliseconds since
// program start (the scheduler's clock), "ev" = event kind, then free fields.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace amor {

class Scheduler;

class Trace {
public:
    // Opens (truncates) path for writing; false when it cannot.
    bool openFile(const QString &path);
    void close();
    // Keeps events in memory as well (tests read them back with events()).
    void setCapture(bool on) { capture_ = on; }
    bool enabled() const { return file_.isOpen() || capture_; }
    void setClock(const Scheduler *clock) { clock_ = clock; }

    // Writes {"t":now,"ev":ev, ...fields}.
    void event(const QString &ev, const QJsonObject &fields = {});

    const QList<QJsonObject> &events() const { return events_; }
    // Captured events of one kind, in order.
    QList<QJsonObject> eventsOf(const QString &ev) const;
    void clear() { events_.clear(); }

private:
    QFile file_;
    bool capture_ = false;
    const Scheduler *clock_ = nullptr;
    QList<QJsonObject> events_;
};

// The program-wide trace (disabled unless a tool or test turns it on).
Trace &CurrentTrace();

} // namespace amor
