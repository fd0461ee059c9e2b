// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core's scheduler on Qt: real time over Qt's event loop (precise timers,
// nested event loops), virtual time that dispatches Qt's pending events.
#include "scheduler.h"

#include <memory>

namespace amor {

// Monotonic clock, nested event loops and precise one-shot timers of Qt.
class QtEventClock : public EventClock {
public:
    QtEventClock();
    ~QtEventClock() override;
    std::int64_t nowMs() const override;
    void pumpUntil(std::int64_t deadlineMs) override;
    void processEvents() override;
    int armTimer(std::int64_t delayMs, std::function<void()> fire) override;
    void cancelTimer(int handle) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Real time on Qt (the scheduler owns its clock).
std::unique_ptr<Scheduler> MakeRealScheduler();

// Virtual time that dispatches Qt's pending events during waits (switch off with
// setPumpEvents(false)).
std::unique_ptr<VirtualScheduler> MakeVirtualScheduler();

// Makes CurrentScheduler() create a real-time Qt scheduler when none is installed.
void UseQtClockByDefault();

} // namespace amor
