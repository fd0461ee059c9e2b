#pragma once
// The one clock of both programs. All waiting, timers and tick counts go through
// a Scheduler so that the same code runs in real time on screen and in virtual
// time (deterministic, never sleeping) in tests and the render tool.
#include <QtGlobal>

#include <functional>
#include <memory>

namespace amor {

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Milliseconds since the scheduler was created (the program's tick count).
    virtual qint64 nowMs() const = 0;
    // Pumped wait: returns after ms while events and timers keep being dispatched.
    virtual void wait(int ms) = 0;
    // Busy wait: loops processing pending events until ms have passed.
    virtual void busyWait(int ms) = 0;
    // Dispatches what is pending now (events; in virtual time, timers due now).
    virtual void processPendingEvents() = 0;
    // Timers: the callback runs after intervalMs (and every intervalMs when
    // repeating) until stopped. Returns a positive id. Deadlines are absolute.
    virtual int startTimer(int intervalMs, bool repeating, std::function<void()> callback) = 0;
    virtual void stopTimer(int id) = 0;
};

// Real time on Qt precise timers and nested event loops.
std::unique_ptr<Scheduler> MakeRealScheduler();
// Virtual time: a deterministic queue of due times; wait() runs everything due in
// order and advances the clock without sleeping.
class VirtualScheduler;
std::unique_ptr<VirtualScheduler> MakeVirtualScheduler();

// The program-wide scheduler (set once at start-up; tests install a virtual one).
Scheduler &CurrentScheduler();
void SetCurrentScheduler(Scheduler *s);

} // namespace amor
