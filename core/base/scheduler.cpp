// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduler.h"

#include <algorithm>

namespace amor {

// ---------------------------------------------------------------- real time

RealScheduler::RealScheduler(EventClock &clock) : clock_(clock), origin_(clock.nowMs()) {}

RealScheduler::~RealScheduler()
{
    for (auto &[id, t] : timers_)
        clock_.cancelTimer(t.handle);
}

std::int64_t RealScheduler::nowMs() const { return clock_.nowMs() - origin_; }

void RealScheduler::wait(int ms)
{
    // The waits of one routine follow each other on one schedule: a wait that
    // starts shortly after the previous one of the same nesting level ended runs
    // to that one's deadline plus ms. Whatever made the previous wait return late
    // (a long repaint, a slow step of the routine) is then caught up instead of
    // adding up over the thousands of short waits of a show.
    const std::int64_t now = nowMs();
    const size_t level = size_t(depth_);
    if (chain_.size() <= level)
        chain_.resize(level + 1, -1);
    for (size_t i = level + 1; i < chain_.size(); ++i)
        chain_[i] = -1;
    const std::int64_t prev = chain_[level];
    const std::int64_t step = std::max(ms, 0);
    const std::int64_t deadline
        = (prev >= 0 && now >= prev && now - prev <= kChainWindowMs) ? prev + step : now + step;
    ++depth_;
    clock_.pumpUntil(deadline + origin_);
    --depth_;
    // Even a wait that is already due lets the windows paint and timers tick.
    clock_.processEvents();
    chain_[level] = deadline;
}

void RealScheduler::busyWait(int ms)
{
    if (ms <= 0)
        return;
    const std::int64_t start = nowMs();
    for (;;) {
        clock_.processEvents();
        clock_.processEvents();
        if (nowMs() > start + ms)
            return;
        clock_.processEvents();
        clock_.processEvents();
    }
}

void RealScheduler::processPendingEvents() { clock_.processEvents(); }

int RealScheduler::startTimer(int intervalMs, bool repeating, std::function<void()> callback)
{
    const int id = nextId_++;
    Entry &e = timers_[id];
    e.interval = std::max(intervalMs, 0);
    e.repeating = repeating;
    e.callback = std::move(callback);
    e.due = nowMs() + e.interval;
    e.handle = clock_.armTimer(e.interval, [this, id] { fire(id); });
    return id;
}

void RealScheduler::stopTimer(int id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    clock_.cancelTimer(it->second.handle);
    timers_.erase(it);
}

void RealScheduler::fire(int id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    Entry &e = it->second;
    std::function<void()> callback = e.callback; // the callback may stop this timer
    if (e.repeating) {
        // Stay on the grid of absolute deadlines; when far behind, skip the ticks
        // that were missed instead of firing a burst.
        const std::int64_t now = nowMs();
        const std::int64_t step = std::max(e.interval, 1);
        e.due += step;
        if (e.due <= now)
            e.due += ((now - e.due) / step + 1) * step;
        e.handle = clock_.armTimer(e.due - now, [this, id] { fire(id); });
    } else {
        timers_.erase(it);
    }
    callback();
}

// ------------------------------------------------------------- virtual time

VirtualScheduler::VirtualScheduler() = default;
VirtualScheduler::~VirtualScheduler() = default;

void VirtualScheduler::runDue(std::int64_t until)
{
    while (!queue_.empty()) {
        const auto [due, order, id] = *queue_.begin();
        if (due > until)
            return;
        queue_.erase(queue_.begin());
        Timer &t = timers_.at(id);
        if (t.due > now_)
            now_ = t.due;
        std::function<void()> callback = t.callback; // the callback may stop this timer
        if (t.repeating) {
            t.due += std::max(t.interval, 1);
            t.order = nextOrder_++;
            queue_.emplace(t.due, t.order, id);
        } else {
            timers_.erase(id);
        }
        callback();
    }
}

void VirtualScheduler::pump()
{
    if (pumpOn_ && pump_)
        pump_();
}

void VirtualScheduler::wait(int ms)
{
    // A nested wait may already have carried the clock past this wait's end; then
    // this wait is over as soon as what is due now has run.
    const std::int64_t until = std::max(now_, now_ + std::max(ms, 0));
    runDue(until);
    if (now_ < until)
        now_ = until;
    pump();
}

void VirtualScheduler::busyWait(int ms)
{
    if (ms <= 0)
        return;
    const std::int64_t start = now_;
    while (now_ <= start + ms) {
        runDue(now_);
        pump();
        now_ += busyStepMs_;
        runDue(now_);
    }
}

void VirtualScheduler::processPendingEvents()
{
    runDue(now_);
    pump();
}

int VirtualScheduler::startTimer(int intervalMs, bool repeating, std::function<void()> callback)
{
    const int id = nextId_++;
    Timer t;
    t.interval = std::max(intervalMs, 0);
    t.due = now_ + t.interval;
    t.order = nextOrder_++;
    t.repeating = repeating;
    t.callback = std::move(callback);
    queue_.emplace(t.due, t.order, id);
    timers_.emplace(id, std::move(t));
    return id;
}

void VirtualScheduler::stopTimer(int id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    queue_.erase({it->second.due, it->second.order, id});
    timers_.erase(it);
}

// ------------------------------------------------------------ program-wide

namespace {
Scheduler *g_current = nullptr;
std::unique_ptr<Scheduler> g_owned;
std::function<std::unique_ptr<Scheduler>()> g_fallback;
} // namespace

Scheduler &CurrentScheduler()
{
    if (!g_current) {
        if (g_fallback)
            g_owned = g_fallback();
        if (!g_owned)
            g_owned = std::make_unique<VirtualScheduler>();
        g_current = g_owned.get();
    }
    return *g_current;
}

void SetCurrentScheduler(Scheduler *s) { g_current = s; }

void SetFallbackSchedulerFactory(std::function<std::unique_ptr<Scheduler>()> make)
{
    g_fallback = std::move(make);
}

} // namespace amor
