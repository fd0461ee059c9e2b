#pragma once
// The one clock of both programs. All waiting, timers and tick counts go through
// a Scheduler so that the same code runs in real time on screen and in virtual
// time (deterministic, never sleeping) in tests and the render tool.
//
// Waits nest: a routine that waits lets timers and other handlers run, and one of
// those may be another routine that waits. A timer callback itself must never
// wait. After a wait returns, a window the caller knew may be gone (guard with
// QPointer).
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

namespace amor {

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Milliseconds since the scheduler was created (the program's tick count).
    virtual qint64 nowMs() const = 0;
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

// Real time on Qt precise timers and nested event loops.
std::unique_ptr<Scheduler> MakeRealScheduler();

// Virtual time: a deterministic queue of due times. wait() runs every timer due up
// to its end in order of due time (then of arming order) and advances the clock
// without sleeping. Qt's own pending events are dispatched once at the end of each
// wait and on processPendingEvents(), so widgets and deleteLater keep working.
class VirtualScheduler : public Scheduler {
public:
    VirtualScheduler();
    ~VirtualScheduler() override;

    qint64 nowMs() const override { return now_; }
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
    // Dispatch Qt's pending events during waits (on by default).
    void setProcessQtEvents(bool on) { processQtEvents_ = on; }
    // Busy waits cost this much virtual time per round of event processing, so a
    // loop around processPendingEvents() that watches the clock still ends.
    void setBusyStepMs(int ms) { busyStepMs_ = ms > 0 ? ms : 1; }

private:
    struct Timer {
        qint64 due = 0;
        quint64 order = 0; // arming order, breaks ties between equal due times
        int interval = 0;
        bool repeating = false;
        std::function<void()> callback;
    };
    // Runs every timer due at or before `until`, earliest first.
    void runDue(qint64 until);
    void pumpQt();

    qint64 now_ = 0;
    int nextId_ = 1;
    quint64 nextOrder_ = 1;
    bool processQtEvents_ = true;
    int busyStepMs_ = 1;
    std::map<int, Timer> timers_;
};

std::unique_ptr<VirtualScheduler> MakeVirtualScheduler();

// The program-wide scheduler (set once at start-up; tests install a virtual one).
// Without one installed, a real scheduler is created on first use.
Scheduler &CurrentScheduler();
void SetCurrentScheduler(Scheduler *s);

} // namespace amor
