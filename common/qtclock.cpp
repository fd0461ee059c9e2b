// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <map>

namespace amor {

// nextHandle starts at 1 and only grows, so handles are positive and never reused. The map holds
// only timers that are still armed, each owned by this clock until it fires or is cancelled.
struct QtEventClock::Impl {
    QElapsedTimer clock;
    int nextHandle = 1;
    std::map<int, QTimer *> timers;
};

QtEventClock::QtEventClock() : d(std::make_unique<Impl>()) { d->clock.start(); }

QtEventClock::~QtEventClock()
{
    // Fired and cancelled timers have already left the map through deleteLater, so only the timers
    // still armed are deleted here.
    for (auto &[h, t] : d->timers)
        delete t;
}

std::int64_t QtEventClock::nowMs() const { return d->clock.elapsed(); }

// The deadline is absolute on nowMs(). If it has already passed, the loop body never runs and the
// call returns without dispatching any events.
void QtEventClock::pumpUntil(std::int64_t deadlineMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A precise timer may still fire a fraction of a millisecond early on some
    // platforms; re-arm until the absolute deadline has really passed.
    for (std::int64_t left = deadlineMs - nowMs(); left > 0; left = deadlineMs - nowMs()) {
        timer.start(int(left));
        loop.exec();
    }
}

void QtEventClock::processEvents() { QCoreApplication::processEvents(); }

int QtEventClock::armTimer(std::int64_t delayMs, std::function<void()> fire)
{
    const int handle = d->nextHandle++;
    auto *t = new QTimer;
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    // The lookup makes a timeout that is still queued after cancelTimer a no-op. The entry is
    // erased before fire() runs, so fire may arm or cancel timers freely, and deleteLater is used
    // because this code runs inside the timer's own signal.
    QObject::connect(t, &QTimer::timeout, t, [this, handle, fire = std::move(fire)] {
        auto it = d->timers.find(handle);
        if (it == d->timers.end())
            return;
        it->second->deleteLater();
        d->timers.erase(it);
        fire();
    });
    d->timers.emplace(handle, t);
    // A negative delay is clamped to 0, so the timer fires on the next pass of the event loop.
    t->start(int(std::max<std::int64_t>(delayMs, 0)));
    return handle;
}

void QtEventClock::cancelTimer(int handle)
{
    auto it = d->timers.find(handle);
    // An unknown, fired or already cancelled handle is ignored, so cancelling twice does nothing.
    if (it == d->timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    d->timers.erase(it);
}

namespace {

struct ClockHolder {
    QtEventClock clock;
};

// A real-time scheduler that owns its Qt clock (made before it, gone after it).
class QtRealScheduler : private ClockHolder, public RealScheduler {
public:
    // clock is a member of the private base, which is listed first and therefore constructed
    // before RealScheduler receives this reference.
    QtRealScheduler() : RealScheduler(clock) {}
};

} // namespace

std::unique_ptr<Scheduler> MakeRealScheduler() { return std::make_unique<QtRealScheduler>(); }

std::unique_ptr<VirtualScheduler> MakeVirtualScheduler()
{
    auto s = std::make_unique<VirtualScheduler>();
    // The pump checks for an application object, so virtual time also works when no
    // QCoreApplication exists.
    s->setEventPump([] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    });
    return s;
}

void UseQtClockByDefault()
{
    // Each call of the factory creates a new real scheduler with its own clock.
    SetFallbackSchedulerFactory([] { return MakeRealScheduler(); });
}

} // namespace amor
