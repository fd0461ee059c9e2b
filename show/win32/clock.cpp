// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <algorithm>
#include <climits>

namespace amor::win32 {

namespace {
// How long after a wait's deadline the next wait still continues its schedule.
constexpr std::int64_t kChainWindowUs = 250'000;
} // namespace

RealClock::RealClock()
{
    QueryPerformanceFrequency(&freq_);
    QueryPerformanceCounter(&start_);
    // A high-resolution timer where the system has one (Windows 10 1803 and
    // later), the ordinary waitable timer otherwise.
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */,
                                    TIMER_ALL_ACCESS);
    if (!timer_)
        timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

RealClock::~RealClock()
{
    if (timer_)
        CloseHandle(timer_);
}

std::int64_t RealClock::nowUs() const
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t ticks = now.QuadPart - start_.QuadPart;
    return ticks / freq_.QuadPart * 1'000'000 + ticks % freq_.QuadPart * 1'000'000 / freq_.QuadPart;
}

std::int64_t RealClock::nowMs() const { return nowUs() / 1000; }

void RealClock::pumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The show ends only through its own timeline: keep the quit for later.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::int64_t RealClock::runDueTimers()
{
    for (;;) {
        const std::int64_t now = nowUs();
        auto best = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.dueUs <= now
                && (best == timers_.end() || it->second.dueUs < best->second.dueUs
                    || (it->second.dueUs == best->second.dueUs && it->second.order < best->second.order)))
                best = it;
        if (best == timers_.end())
            break;
        Timer &t = best->second;
        std::function<void()> callback = t.callback; // the callback may stop this timer
        if (t.repeating) {
            // Stay on the grid of absolute deadlines; when far behind, skip the
            // ticks that were missed instead of firing a burst.
            const std::int64_t step = std::int64_t(std::max(t.intervalMs, 1)) * 1000;
            t.dueUs += step;
            if (t.dueUs <= now)
                t.dueUs += ((now - t.dueUs) / step + 1) * step;
            t.order = nextOrder_++;
        } else {
            timers_.erase(best);
        }
        callback();
    }
    std::int64_t next = INT64_MAX;
    for (const auto &[id, t] : timers_)
        next = std::min(next, t.dueUs);
    return next;
}

void RealClock::sleepUntil(std::int64_t dueUs)
{
    const std::int64_t left = dueUs - nowUs();
    if (left <= 0)
        return;
    if (timer_) {
        LARGE_INTEGER due;
        due.QuadPart = -left * 10; // relative, in 100 ns units
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
            MsgWaitForMultipleObjects(1, &timer_, FALSE, INFINITE, QS_ALLINPUT);
            return;
        }
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD((left + 999) / 1000), QS_ALLINPUT);
}

void RealClock::wait(int ms)
{
    const std::int64_t now = nowUs();
    const std::size_t level = std::size_t(depth_);
    if (chain_.size() <= level)
        chain_.resize(level + 1, -1);
    for (std::size_t i = level + 1; i < chain_.size(); ++i)
        chain_[i] = -1;
    const std::int64_t prev = chain_[level];
    const std::int64_t length = std::int64_t(std::max(ms, 0)) * 1000;
    const std::int64_t deadline = (prev >= 0 && now >= prev && now - prev <= kChainWindowUs)
                                      ? prev + length
                                      : now + length;
    ++depth_;
    for (;;) {
        pumpMessages();
        const std::int64_t nextTimer = runDueTimers();
        if (nowUs() >= deadline)
            break;
        sleepUntil(std::min(deadline, nextTimer));
    }
    --depth_;
    const std::int64_t late = nowUs() - deadline;
    ++lateness_.waits;
    lateness_.sumUs += late;
    lateness_.maxUs = std::max(lateness_.maxUs, late);
    chain_[level] = deadline;
}

void RealClock::busyWait(int ms)
{
    if (ms <= 0)
        return;
    const std::int64_t start = nowMs();
    for (;;) {
        processPendingEvents();
        if (nowMs() > start + ms)
            return;
        // Give the processor back between rounds without sleeping past the end.
        SwitchToThread();
    }
}

void RealClock::processPendingEvents()
{
    pumpMessages();
    runDueTimers();
}

int RealClock::startTimer(int intervalMs, bool repeating, std::function<void()> callback)
{
    const int id = nextId_++;
    Timer &t = timers_[id];
    t.intervalMs = std::max(intervalMs, 0);
    t.repeating = repeating;
    t.callback = std::move(callback);
    t.dueUs = nowUs() + std::int64_t(t.intervalMs) * 1000;
    t.order = nextOrder_++;
    return id;
}

void RealClock::stopTimer(int id) { timers_.erase(id); }

} // namespace amor::win32
