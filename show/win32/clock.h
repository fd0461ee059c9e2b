// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's real time on Windows: the tick count, the pumped wait on a waitable
// timer and MsgWaitForMultipleObjects (window messages keep being dispatched while
// waiting), the busy wait, and timers on absolute deadlines that run during waits.
//
// Waits nest: a timer or window message handled during a wait may start another
// routine that waits. The waits of one routine keep one schedule: a wait that starts
// shortly after the previous wait of the same nesting level ended runs to that one's
// deadline plus ms, so a late return is caught up instead of adding up.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace amor::win32 {

class RealClock {
public:
    RealClock();
    ~RealClock();
    RealClock(const RealClock &) = delete;
    RealClock &operator=(const RealClock &) = delete;

    // Milliseconds since the clock was made.
    std::int64_t nowMs() const;
    void wait(int ms);
    // Loops dispatching pending messages and due timers until more than ms passed.
    void busyWait(int ms);
    // Dispatches the pending window messages and the timers due now.
    void processPendingEvents();
    int startTimer(int intervalMs, bool repeating, std::function<void()> callback);
    void stopTimer(int id);

    // How late the pumped waits returned, for measurements: count, sum and maximum
    // in microseconds.
    struct Lateness {
        std::int64_t waits = 0;
        std::int64_t sumUs = 0;
        std::int64_t maxUs = 0;
    };
    const Lateness &lateness() const { return lateness_; }

private:
    struct Timer {
        std::int64_t dueUs = 0;
        int intervalMs = 0;
        bool repeating = false;
        std::uint64_t order = 0;
        std::function<void()> callback;
    };
    std::int64_t nowUs() const;
    // Runs the timers due at or before now, earliest first; returns the next due
    // time (or INT64_MAX).
    std::int64_t runDueTimers();
    void pumpMessages();
    // Sleeps until the first of: the absolute time, a window message.
    void sleepUntil(std::int64_t dueUs);

    LARGE_INTEGER freq_{};
    LARGE_INTEGER start_{};
    HANDLE timer_ = nullptr;
    std::map<int, Timer> timers_;
    int nextId_ = 1;
    std::uint64_t nextOrder_ = 1;
    int depth_ = 0;
    std::vector<std::int64_t> chain_; // per nesting level: the last wait's deadline (us)
    Lateness lateness_;
};

} // namespace amor::win32
