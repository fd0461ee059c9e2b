// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one clock of the show and the generator. All waiting, timers and tick counts
// go through a Scheduler so that the same code runs in real time on screen and in
// virtual time (deterministic, never sleeping) in tests and the render tool.
//
// Waits nest: a routine that waits lets timers and other handlers run, and one of
// those may be another routine that waits. A timer callback itself must never
// wait. After a wait returns, a window the caller knew may be gone.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace amor {

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Milliseconds since the scheduler was created (the program's tick count).
    virtual std::int64_t nowMs() const = 0;
    // Pumped wait: returns after ms while events and timers keep being dispatched.
    // In real time the waits of one routine keep one schedule: a wait that starts
    // right after the previous one (same nesting level) ends ms after that one's
    // deadline, so a late return (a long repaint) is caught up, not accumulated.
    virtual void wait(int ms) = 0;
    // Busy wait: loops processing pending events until more than ms have passed.
    // ms <= 0 returns at once.
    virtual void busyWait(int ms) = 0;
    // Dispatches what is pending now (events; in virtual time, timers due now).
    virtual void processPendingEvents() = 0;
    // Timers: the callback runs after intervalMs (and every intervalMs when
    // repeating) until stopped. Returns a positive id. Deadlines are absolute:
    // a late tick does not shift the ticks after it.
    virtual int startTimer(int intervalMs, bool repeating, std::function<void()> callback) = 0;
    virtual void stopTimer(int id) = 0;
    // True for the virtual clock (nothing is shown on screen in real time).
    virtual bool isVirtual() const { return false; }
};

// What a platform gives the real-time scheduler: a monotonic clock, its event
// loop and one-shot timers that fire from that loop (also while no wait runs, for
// example under a message box or the platform's own main loop).
class EventClock {
public:
    virtual ~EventClock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::int64_t nowMs() const = 0;
    // Dispatches events (timers included) until nowMs() >= deadlineMs, without
    // spinning; returns at once when the deadline has passed. May nest.
    virtual void pumpUntil(std::int64_t deadlineMs) = 0;
    // Dispatches the events pending now and returns.
    virtual void processEvents() = 0;
    // Calls fire once from the event loop, delayMs from now (not earlier).
    // Returns a positive handle for cancelTimer.
    virtual int armTimer(std::int64_t delayMs, std::function<void()> fire) = 0;
    // A cancelled timer never fires; an unknown handle is ignored.
    virtual void cancelTimer(int handle) = 0;
};

// Real time over a platform's event clock: absolute deadlines, the chained waits
// of one routine, repeating timers on a fixed grid that skip missed ticks rather
// than fire a burst.
class RealScheduler : public Scheduler {
public:
    explicit RealScheduler(EventClock &clock);
    ~RealScheduler() override;

    std::int64_t nowMs() const override;
    void wait(int ms) override;
    void busyWait(int ms) override;
    void processPendingEvents() override;
    int startTimer(int intervalMs, bool repeating, std::function<void()> callback) override;
    void stopTimer(int id) override;

private:
    struct Entry {
        int handle = 0;
        std::int64_t due = 0;
        int interval = 0;
        bool repeating = false;
        std::function<void()> callback;
    };
    void fire(int id);
    // How long after a wait's deadline the next wait still continues its schedule.
    static constexpr std::int64_t kChainWindowMs = 250;

    EventClock &clock_;
    std::int64_t origin_ = 0;
    int nextId_ = 1;
    std::map<int, Entry> timers_;
    int depth_ = 0;
    std::vector<std::int64_t> chain_; // deadline of the last wait per nesting level
};

// Virtual time: a deterministic queue of due times. wait() runs every timer due up
// to its end in order of due time (then of arming order) and advances the clock
// without sleeping. The event pump (if any) runs once at the end of each wait and
// on processPendingEvents(), so windows of a platform keep working.
class VirtualScheduler : public Scheduler {
public:
    VirtualScheduler();
    ~VirtualScheduler() override;

    std::int64_t nowMs() const override { return now_; }
    void wait(int ms) override;
    void busyWait(int ms) override;
    void processPendingEvents() override;
    int startTimer(int intervalMs, bool repeating, std::function<void()> callback) override;
    void stopTimer(int id) override;
    bool isVirtual() const override { return true; }

    // Runs the timers due up to now + ms (same as wait; for tests reading better).
    void advance(int ms) { wait(ms); }
    // Number of armed timers.
    int pendingTimers() const { return int(timers_.size()); }
    // The platform's event dispatch, called during waits (none by default).
    void setEventPump(std::function<void()> pump) { pump_ = std::move(pump); }
    // Switches the event pump off and on again (on by default).
    void setPumpEvents(bool on) { pumpOn_ = on; }
    // Busy waits cost this much virtual time per round of event processing, so a
    // loop around processPendingEvents() that watches the clock still ends.
    void setBusyStepMs(int ms) { busyStepMs_ = ms > 0 ? ms : 1; }

private:
    struct Timer {
        std::int64_t due = 0;
        std::uint64_t order = 0; // arming order, breaks ties between equal due times
        int interval = 0;
        bool repeating = false;
        std::function<void()> callback;
    };
    // Runs every timer due at or before `until`, earliest first.
    void runDue(std::int64_t until);
    void pump();

    std::int64_t now_ = 0;
    int nextId_ = 1;
    std::uint64_t nextOrder_ = 1;
    std::function<void()> pump_;
    bool pumpOn_ = true;
    int busyStepMs_ = 1;
    std::map<int, Timer> timers_;
    // The armed timers in firing order: (due, order, id).
    std::set<std::tuple<std::int64_t, std::uint64_t, int>> queue_;
};

// The program-wide scheduler (set once at start-up; tests install a virtual one).
// Without one installed, the fallback factory's scheduler is created on first use
// (the platform layer installs a real-time one; without it, a virtual one).
Scheduler &CurrentScheduler();
void SetCurrentScheduler(Scheduler *s);
void SetFallbackSchedulerFactory(std::function<std::unique_ptr<Scheduler>()> make);

} // namespace amor
