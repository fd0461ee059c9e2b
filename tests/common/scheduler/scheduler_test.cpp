// SPDX-License-Identifier: GPL-3.0-or-later
// The clock both programs wait on: virtual time must be deterministic and must
// run nested waits and timers in due order; real time must keep absolute
// deadlines.
#include "qtclock.h"
#include "scheduler.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

using namespace amor;

TEST(VirtualScheduler, WaitRunsTimersInDueOrderAndAdvancesTheClock)
{
    auto s = MakeVirtualScheduler();
    QStringList log;
    s->startTimer(30, false, [&] { log << QStringLiteral("a@%1").arg(s->nowMs()); });
    s->startTimer(10, true, [&] { log << QStringLiteral("r@%1").arg(s->nowMs()); });
    s->startTimer(30, false, [&] { log << QStringLiteral("b@%1").arg(s->nowMs()); });
    s->wait(35);
    EXPECT_EQ(s->nowMs(), 35);
    // Equal due times keep arming order; the repeating timer re-armed at 20 for 30
    // fires after the two one-shots armed at 0.
    EXPECT_EQ(log, (QStringList{"r@10", "r@20", "a@30", "b@30", "r@30"}));
    EXPECT_EQ(s->pendingTimers(), 1);
}

TEST(VirtualScheduler, NestedWaitInsideASegmentWhileTimersTick)
{
    auto s = MakeVirtualScheduler();
    int ticks = 0;
    const int tick = s->startTimer(10, true, [&] { ++ticks; });
    qint64 innerEnd = -1;
    // A one-shot whose handler runs a routine that waits (like a modal window
    // loaded from a timer) while the repeating timer keeps ticking.
    s->startTimer(5, false, [&] {
        s->wait(100);
        innerEnd = s->nowMs();
    });
    s->wait(50);
    EXPECT_EQ(innerEnd, 105);
    // The outer wait's end (50) was passed during the nested wait: it returns at once.
    EXPECT_EQ(s->nowMs(), 105);
    EXPECT_EQ(ticks, 10);
    s->stopTimer(tick);
    s->wait(100);
    EXPECT_EQ(ticks, 10);
}

TEST(VirtualScheduler, CallbackMayStopItselfOrArmAnother)
{
    auto s = MakeVirtualScheduler();
    int selfStopping = 0, chained = 0;
    int id = 0;
    id = s->startTimer(10, true, [&] {
        if (++selfStopping == 3)
            s->stopTimer(id);
    });
    s->startTimer(5, false, [&] { s->startTimer(5, false, [&] { chained = int(s->nowMs()); }); });
    s->wait(1000);
    EXPECT_EQ(selfStopping, 3);
    EXPECT_EQ(chained, 10);
    EXPECT_EQ(s->pendingTimers(), 0);
}

TEST(VirtualScheduler, BusyWaitEndsAfterItsTimeAndRunsTimers)
{
    auto s = MakeVirtualScheduler();
    int ticks = 0;
    s->startTimer(100, true, [&] { ++ticks; });
    s->busyWait(0);
    EXPECT_EQ(s->nowMs(), 0);
    s->busyWait(5000);
    // Stops once the tick count is greater than start + 5000.
    EXPECT_EQ(s->nowMs(), 5001);
    EXPECT_EQ(ticks, 50);
    // processPendingEvents runs only what is due now; time stands still.
    s->processPendingEvents();
    EXPECT_EQ(s->nowMs(), 5001);
}

TEST(VirtualScheduler, CurrentSchedulerCanBeReplaced)
{
    auto s = MakeVirtualScheduler();
    Scheduler *before = &CurrentScheduler();
    SetCurrentScheduler(s.get());
    CurrentScheduler().wait(250);
    EXPECT_EQ(s->nowMs(), 250);
    SetCurrentScheduler(before);
}

// Real time: one short check that waits return on time, timers tick while waiting,
// and a repeating timer keeps to its absolute grid.
TEST(RealScheduler, WaitPumpsTimersAndKeepsDeadlines)
{
    auto s = MakeRealScheduler();
    QElapsedTimer wall;
    wall.start();
    QList<qint64> ticks;
    const int id = s->startTimer(20, true, [&] { ticks << s->nowMs(); });
    s->wait(210);
    const qint64 waited = wall.elapsed();
    s->stopTimer(id);
    EXPECT_GE(waited, 210);
    // Timers tick during the wait, never before their deadline on the 20 ms grid.
    // (Upper bounds depend on the machine's load and are measured in bench/.)
    ASSERT_GE(ticks.size(), 1);
    for (qsizetype k = 0; k < ticks.size(); ++k)
        EXPECT_GE(ticks[k], 20 * (k + 1)) << "tick " << k;

    // A wait nested inside a timer-started routine returns and the outer wait ends too.
    // A fresh scheduler: on a loaded machine the wait above may end late, and the
    // next wait of the same routine would then rightly be caught up at once.
    s = MakeRealScheduler();
    qint64 innerDone = -1;
    s->startTimer(10, false, [&] {
        s->wait(50);
        innerDone = s->nowMs();
    });
    const qint64 start = s->nowMs();
    s->wait(30);
    EXPECT_GE(innerDone, start + 60);
    EXPECT_GE(s->nowMs(), start + 30);

    const qint64 bw = s->nowMs();
    s->busyWait(30);
    EXPECT_GT(s->nowMs(), bw + 30);
}

// A routine that does some work between its waits keeps the schedule of its waits:
// the work is caught up, it does not add up over many short waits.
TEST(RealScheduler, SequentialWaitsDoNotDrift)
{
    auto s = MakeRealScheduler();
    const qint64 start = s->nowMs();
    for (int i = 0; i < 20; ++i) {
        s->wait(20);
        QElapsedTimer work;
        work.start();
        while (work.elapsed() < 6) {
        }
    }
    const qint64 took = s->nowMs() - start;
    EXPECT_GE(took, 400);
    // How close it stays to 400 ms depends on the machine's load; the whole-run
    // drift is measured in bench/, not asserted here.
}
