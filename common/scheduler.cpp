#include "scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <vector>

namespace amor {

// ---------------------------------------------------------------- real time

namespace {

class RealScheduler : public Scheduler {
public:
    RealScheduler() { clock_.start(); }
    ~RealScheduler() override
    {
        for (auto &[id, t] : timers_)
            delete t.timer;
    }

    qint64 nowMs() const override { return clock_.elapsed(); }

    void wait(int ms) override
    {
        // The waits of one routine follow each other on one schedule: a wait that
        // starts shortly after the previous one of the same nesting level ended
        // runs to that one's deadline plus ms. Whatever made the previous wait
        // return late (a long repaint, a slow step of the routine) is then caught up
        // instead of adding up over the thousands of short waits of a show.
        const qint64 now = nowMs();
        const size_t level = size_t(depth_);
        if (chain_.size() <= level)
            chain_.resize(level + 1, -1);
        for (size_t i = level + 1; i < chain_.size(); ++i)
            chain_[i] = -1;
        const qint64 prev = chain_[level];
        const qint64 deadline = (prev >= 0 && now >= prev && now - prev <= kChainWindowMs)
                                    ? prev + qMax(ms, 0)
                                    : now + qMax(ms, 0);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        ++depth_;
        // A precise timer may still fire a fraction of a millisecond early on some
        // platforms; re-arm until the absolute deadline has really passed.
        for (qint64 left = deadline - nowMs(); left > 0; left = deadline - nowMs()) {
            timer.start(int(left));
            loop.exec();
        }
        --depth_;
        // Even a wait that is already due lets the windows paint and timers tick.
        QCoreApplication::processEvents();
        chain_[level] = deadline;
    }

    void busyWait(int ms) override
    {
        if (ms <= 0)
            return;
        const qint64 start = nowMs();
        for (;;) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (nowMs() > start + ms)
                return;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }

    void processPendingEvents() override { QCoreApplication::processEvents(); }

    int startTimer(int intervalMs, bool repeating, std::function<void()> callback) override
    {
        const int id = nextId_++;
        Entry &e = timers_[id];
        e.interval = qMax(intervalMs, 0);
        e.repeating = repeating;
        e.callback = std::move(callback);
        e.due = nowMs() + e.interval;
        e.timer = new QTimer;
        e.timer->setSingleShot(true);
        e.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(e.timer, &QTimer::timeout, e.timer, [this, id] { fire(id); });
        e.timer->start(e.interval);
        return id;
    }

    void stopTimer(int id) override
    {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        it->second.timer->stop();
        it->second.timer->deleteLater();
        timers_.erase(it);
    }

private:
    struct Entry {
        QTimer *timer = nullptr;
        qint64 due = 0;
        int interval = 0;
        bool repeating = false;
        std::function<void()> callback;
    };

    void fire(int id)
    {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        Entry &e = it->second;
        std::function<void()> callback = e.callback; // the callback may stop this timer
        if (e.repeating) {
            // Stay on the grid of absolute deadlines; when far behind, skip the
            // ticks that were missed instead of firing a burst.
            const qint64 now = nowMs();
            const qint64 step = qMax(e.interval, 1);
            e.due += step;
            if (e.due <= now)
                e.due += ((now - e.due) / step + 1) * step;
            e.timer->start(int(e.due - now));
        } else {
            e.timer->deleteLater();
            timers_.erase(it);
        }
        callback();
    }

    // How long after a wait's deadline the next wait still continues its schedule.
    static constexpr qint64 kChainWindowMs = 250;

    QElapsedTimer clock_;
    int nextId_ = 1;
    std::map<int, Entry> timers_;
    int depth_ = 0;
    std::vector<qint64> chain_; // deadline of the last wait per nesting level
};

} // namespace

std::unique_ptr<Scheduler> MakeRealScheduler()
{
    return std::make_unique<RealScheduler>();
}

// ------------------------------------------------------------- virtual time

VirtualScheduler::VirtualScheduler() = default;
VirtualScheduler::~VirtualScheduler() = default;

void VirtualScheduler::runDue(qint64 until)
{
    for (;;) {
        auto best = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due > until)
                continue;
            if (best == timers_.end() || it->second.due < best->second.due
                || (it->second.due == best->second.due && it->second.order < best->second.order))
                best = it;
        }
        if (best == timers_.end())
            return;
        Timer &t = best->second;
        if (t.due > now_)
            now_ = t.due;
        std::function<void()> callback = t.callback; // the callback may stop this timer
        if (t.repeating) {
            t.due += qMax(t.interval, 1);
            t.order = nextOrder_++;
        } else {
            timers_.erase(best);
        }
        callback();
    }
}

void VirtualScheduler::pumpQt()
{
    if (processQtEvents_ && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void VirtualScheduler::wait(int ms)
{
    // A nested wait may already have carried the clock past this wait's end; then
    // this wait is over as soon as what is due now has run.
    const qint64 until = qMax(now_, now_ + qMax(ms, 0));
    runDue(until);
    if (now_ < until)
        now_ = until;
    pumpQt();
}

void VirtualScheduler::busyWait(int ms)
{
    if (ms <= 0)
        return;
    const qint64 start = now_;
    while (now_ <= start + ms) {
        runDue(now_);
        pumpQt();
        now_ += busyStepMs_;
        runDue(now_);
    }
}

void VirtualScheduler::processPendingEvents()
{
    runDue(now_);
    pumpQt();
}

int VirtualScheduler::startTimer(int intervalMs, bool repeating, std::function<void()> callback)
{
    const int id = nextId_++;
    Timer t;
    t.interval = qMax(intervalMs, 0);
    t.due = now_ + t.interval;
    t.order = nextOrder_++;
    t.repeating = repeating;
    t.callback = std::move(callback);
    timers_.emplace(id, std::move(t));
    return id;
}

void VirtualScheduler::stopTimer(int id)
{
    timers_.erase(id);
}

std::unique_ptr<VirtualScheduler> MakeVirtualScheduler()
{
    return std::make_unique<VirtualScheduler>();
}

// ------------------------------------------------------------ program-wide

namespace {
Scheduler *g_current = nullptr;
std::unique_ptr<Scheduler> g_owned;
} // namespace

Scheduler &CurrentScheduler()
{
    if (!g_current) {
        g_owned = MakeRealScheduler();
        g_current = g_owned.get();
    }
    return *g_current;
}

void SetCurrentScheduler(Scheduler *s)
{
    g_current = s;
}

} // namespace amor
