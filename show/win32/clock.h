// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's real time on Windows, under the core's RealScheduler: a monotonic
// clock (the performance counter), the pumped wait on a waitable timer and
// MsgWaitForMultipleObjects (window messages keep being dispatched while waiting,
// nothing spins), and one-shot timers that fire from that loop.
#include "scheduler.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>

namespace amor::win32 {

class Win32EventClock : public EventClock {
public:
    Win32EventClock();
    ~Win32EventClock() override;
    Win32EventClock(const Win32EventClock &) = delete;
    Win32EventClock &operator=(const Win32EventClock &) = delete;

    std::int64_t nowMs() const override;
    void pumpUntil(std::int64_t deadlineMs) override;
    void processEvents() override;
    int armTimer(std::int64_t delayMs, std::function<void()> fire) override;
    void cancelTimer(int handle) override;

    // Runs on every pass of the loop once messages and timers are done (the
    // windows repaint what changed); late: the wait being pumped is already past
    // its deadline (the routine is behind its schedule). Returns the time
    // (microseconds on this clock) by which it wants to run again, INT64_MAX when
    // it has nothing waiting.
    void setIdleHook(std::function<std::int64_t(bool late)> hook) { idle_ = std::move(hook); }

    // How late pumpUntil returned after its deadline: count, sum and maximum in
    // microseconds, and the deadline of the latest return (measurements).
    struct Lateness {
        std::int64_t waits = 0;
        std::int64_t sumUs = 0;
        std::int64_t maxUs = 0;
        std::int64_t maxAtUs = 0;
    };
    const Lateness &lateness() const { return lateness_; }
    // Called after each pumpUntil with its deadline and how late it returned
    // (microseconds; measurements).
    void setLatenessHook(std::function<void(std::int64_t deadlineUs, std::int64_t lateUs)> hook)
    {
        latenessHook_ = std::move(hook);
    }

    std::int64_t nowUs() const;

private:
    struct Timer {
        std::int64_t dueUs = 0;
        std::function<void()> fire;
    };
    // One pass: messages, due timers, the idle hook. Returns the next timer's due time.
    std::int64_t pass(bool late = false);
    void sleepUntil(std::int64_t dueUs);

    LARGE_INTEGER freq_{};
    LARGE_INTEGER start_{};
    HANDLE timer_ = nullptr;
    std::map<int, Timer> timers_; // by handle: arming order breaks ties
    int nextHandle_ = 1;
    std::function<std::int64_t(bool)> idle_;
    Lateness lateness_;
    std::function<void(std::int64_t, std::int64_t)> latenessHook_;
};

} // namespace amor::win32
