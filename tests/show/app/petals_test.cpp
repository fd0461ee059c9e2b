// SPDX-License-Identifier: GPL-3.0-or-later
// The petal table's edges, where new petals appear and when they go.
#include "petals.h"

#include "qtclock.h"
#include "qtpainter.h"
#include "qttrace.h"
#include "scheduler.h"
#include "trace.h"

#include <gtest/gtest.h>

using namespace amor;
using namespace amor::show;

TEST(Petals, RollTableEdges)
{
    const std::string p1 = "动画物体_花瓣1", p2 = "动画物体_花瓣2", p3 = "动画物体_花瓣3", p4 = "动画物体_花瓣4";
    const std::pair<int, std::string> table[] = {
        {1, {}},   {10, {}},  {11, p2},  {14, p2},  {15, {}},  {90, {}},  {91, p1},
        {94, p1},  {95, {}},  {180, {}}, {181, p3}, {184, p3}, {185, {}}, {260, {}},
        {261, p4}, {264, p4}, {265, {}}, {500, {}},
    };
    for (const auto &[r, tpl] : table)
        EXPECT_EQ(PetalForRoll(r), tpl) << r;
    int spawning = 0;
    for (int r = 1; r <= 500; ++r)
        spawning += !PetalForRoll(r).empty();
    EXPECT_EQ(spawning, 16);
}

TEST(Petals, TicksDropPetalsAtTheTopThatFallAndGo)
{
    auto clock = MakeVirtualScheduler();
    Trace trace;
    trace.setClock(clock.get());
    trace.setCapture(true);
    Random random;
    PetalLayer layer(*clock, DefaultMetrics(), &trace, random, Size{1024, 768});
    QList<std::pair<int, int>> rolls{{1024, 11}, {0, 10}, {500, 94}};
    layer.setRollsForTest([&] { return rolls.isEmpty() ? std::pair{0, 1} : rolls.takeFirst(); });

    clock->advance(30); // three ticks: a petal at x = W, nothing, a petal at 500
    const auto creates = EventsOf(trace, "create");
    ASSERT_EQ(creates.size(), 2);
    EXPECT_EQ(creates[0].value("x").toInt(), 1024);
    EXPECT_EQ(creates[0].value("y").toInt(), 0);
    EXPECT_EQ(creates[0].value("box").toString(), "petal");
    EXPECT_EQ(creates[0].value("tpl").toString(), QStringLiteral("动画物体_花瓣2"));
    EXPECT_EQ(creates[1].value("tpl").toString(), QStringLiteral("动画物体_花瓣1"));
    const int offScreen = creates[0].value("id").toInt();
    const int falling = creates[1].value("id").toInt();

    clock->advance(80); // t = 110: the first advance of the petal at x = W has run
    EXPECT_FALSE(layer.box().exists(offScreen));
    EXPECT_EQ(layer.box().top(falling), 0);
    clock->advance(20);
    EXPECT_EQ(layer.box().top(falling), 5);
    EXPECT_EQ(layer.box().left(falling), 500);
    // 5 px per 100 ms: its top passes 768 after 154 steps.
    clock->advance(100 * 152);
    EXPECT_EQ(layer.box().top(falling), 765);
    clock->advance(100);
    EXPECT_FALSE(layer.box().exists(falling));
}

TEST(Petals, RandomRollsCoverTheWholeWidthInclusive)
{
    auto clock = MakeVirtualScheduler();
    Random random;
    random.seed(3);
    PetalLayer layer(*clock, DefaultMetrics(), nullptr, random, Size{4, 768});
    bool seen[5] = {};
    for (int i = 0; i < 200; ++i)
        seen[random.roll(0, 4)] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
    clock->advance(60 * 1000);
    // About 16 in 500 ticks spawn: some petals are alive, all inside the columns 0..4.
    EXPECT_GT(layer.box().objectCount(), 10);
    for (int id : layer.box().ids())
        EXPECT_LE(layer.box().left(id), 4);
}
