// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <algorithm>
#include <climits>

namespace amor::win32 {

Win32EventClock::Win32EventClock()
{
    // The counter's frequency and starting value set zero on this clock.
    QueryPerformanceFrequency(&freq_);
    QueryPerformanceCounter(&start_);
    // A high-resolution timer where the system has one (Windows 10 1803 and
    // later), the ordinary waitable timer otherwise.
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */,
                                    TIMER_ALL_ACCESS);
    if (!timer_)
        timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

Win32EventClock::~Win32EventClock()
{
    if (timer_)
        CloseHandle(timer_);
}

std::int64_t Win32EventClock::nowUs() const
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t ticks = now.QuadPart - start_.QuadPart;
    // Splits the ticks into whole seconds and a remainder, so ticks * 1,000,000 is never formed.
    // For example, at 10 MHz, 25,000,000 ticks give 2,000,000 + 500,000 = 2,500,000 µs.
    return ticks / freq_.QuadPart * 1'000'000 + ticks % freq_.QuadPart * 1'000'000 / freq_.QuadPart;
}

std::int64_t Win32EventClock::nowMs() const { return nowUs() / 1000; }

std::int64_t Win32EventClock::pass(bool late)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Re-posting sets the quit state again, so a later message loop still receives it; this
        // pass stops pumping.
        if (msg.message == WM_QUIT) {
            // The show ends only through its own timeline: keep the quit for later.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Due timers, earliest first (then in arming order); each may arm or cancel others.
    for (;;) {
        const std::int64_t now = nowUs();
        // The scan restarts after every firing because a callback may arm or cancel timers. The
        // strict comparison keeps the lowest handle among equal due times.
        auto best = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.dueUs <= now && (best == timers_.end() || it->second.dueUs < best->second.dueUs))
                best = it;
        if (best == timers_.end())
            break;
        // The callback is moved out and erased before it runs, so it can re-arm or cancel without
        // a dangling iterator.
        std::function<void()> fire = std::move(best->second.fire);
        timers_.erase(best);
        fire();
    }
    // The result is the earlier of the hook's wish and the nearest remaining timer.
    std::int64_t next = idle_ ? idle_(late) : INT64_MAX;
    for (const auto &[h, t] : timers_)
        next = std::min(next, t.dueUs);
    return next;
}

void Win32EventClock::sleepUntil(std::int64_t dueUs)
{
    const std::int64_t left = dueUs - nowUs();
    if (left <= 0)
        return;
    if (timer_) {
        LARGE_INTEGER due;
        // A negative due time is relative.
        due.QuadPart = -left * 10; // relative, in 100 ns units
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
            // Returns when the timer fires or when any input arrives; pumpUntil then runs another
            // pass.
            MsgWaitForMultipleObjects(1, &timer_, FALSE, INFINITE, QS_ALLINPUT);
            return;
        }
    }
    // Milliseconds, rounded up. For example, 1,500 µs waits 2 ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD((left + 999) / 1000), QS_ALLINPUT);
}

void Win32EventClock::pumpUntil(std::int64_t deadlineMs)
{
    const std::int64_t deadline = deadlineMs * 1000;
    for (;;) {
        // Runs at least one pass even when the deadline has already passed.
        const std::int64_t next = pass(nowUs() >= deadline);
        if (nowUs() >= deadline)
            break;
        sleepUntil(std::min(deadline, next));
    }
    const std::int64_t late = nowUs() - deadline;
    ++lateness_.waits;
    lateness_.sumUs += late;
    // maxAtUs records the deadline of the latest return so far.
    if (late > lateness_.maxUs) {
        lateness_.maxUs = late;
        lateness_.maxAtUs = deadline;
    }
    if (latenessHook_)
        latenessHook_(deadline, late);
}

void Win32EventClock::processEvents() { pass(); }

int Win32EventClock::armTimer(std::int64_t delayMs, std::function<void()> fire)
{
    const int h = nextHandle_++;
    // Negative delays become 0, so such a timer fires on the next pass.
    timers_[h] = Timer{nowUs() + std::max<std::int64_t>(delayMs, 0) * 1000, std::move(fire)};
    return h;
}

// Erasing an unknown or already fired handle does nothing.
void Win32EventClock::cancelTimer(int handle) { timers_.erase(handle); }

} // namespace amor::win32
