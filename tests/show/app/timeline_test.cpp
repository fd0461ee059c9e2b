// SPDX-License-Identifier: GPL-3.0-or-later
// The whole run in virtual time: the timeline's fixed pauses, the grid step, the
// festival gate evaluated once, and the end (music off, own "amor" gone, exit 0).
#include "fakehost.h"

#include "qtbridge.h"
#include "qtclock.h"
#include "qttrace.h"
#include "scheduler.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace amor;
using namespace amor::show;
using amor::show::testing::FakeHost;

namespace {

struct TimelineCase {
    QSize screen;
    QDate date;
    QSize cell;
    bool festival;
};
void PrintTo(const TimelineCase &c, std::ostream *os)
{
    *os << c.screen.width() << "x" << c.screen.height() << " " << c.date.toString(Qt::ISODate).toStdString();
}

qint64 TimeOf(const Trace &trace, const QString &ev, const QString &key, const QString &value,
              bool last = false)
{
    qint64 t = -1;
    for (const QJsonObject &o : Events(trace))
        if (o.value("ev").toString() == ev && (key.isEmpty() || o.value(key).toString() == value)) {
            t = o.value("t").toInteger();
            if (!last)
                break;
        }
    return t;
}

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

} // namespace

TEST_P(Timeline, RunsToItsEndWithItsFixedPauses)
{
    const TimelineCase c = GetParam();
    QTemporaryDir dir;
    auto clock = MakeVirtualScheduler();
    Trace trace;
    trace.setClock(clock.get());
    trace.setCapture(true);
    FakeHost host(c.screen, dir.path());
    ShowConfig config;
    config.today = FromQt(c.date);
    config.seed = 11;
    config.embeddedMusic = std::string(5000, 'm');
    ShowRun run(config, host, *clock, &trace);

    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(ToQt(run.cell()), c.cell);
    EXPECT_EQ(run.festivalOpen(), c.festival);

    // The gate is evaluated once, 3,000 ms after the show window appears.
    const auto gate = EventsOf(trace, "festival");
    ASSERT_EQ(gate.size(), 1);
    EXPECT_EQ(gate[0].value("open").toBool(), c.festival);
    const qint64 shown = TimeOf(trace, "window", "win", "show");
    EXPECT_EQ(gate[0].value("t").toInteger(), shown + 3000);
    EXPECT_TRUE(host.calls.contains("colourKey"));

    // The closing window comes after everything else and is followed by 6,000 ms.
    const qint64 closingLoad = TimeOf(trace, "window", "win", "closing");
    const qint64 closingGone = TimeOf(trace, "window", "win", "closing", true);
    EXPECT_EQ(closingGone - closingLoad, 2550 + 10000);
    const qint64 stop = TimeOf(trace, "music", "action", "stop");
    EXPECT_EQ(stop, closingGone + 6000);
    // Then the own music file goes and the program ends with 0, at the same moment.
    EXPECT_EQ(TimeOf(trace, "file", "action", "delete"), stop);
    EXPECT_EQ(Events(trace).last().value("ev").toString(), "exit");
    EXPECT_EQ(Events(trace).last().value("code").toInt(), 0);
    EXPECT_EQ(Events(trace).last().value("t").toInteger(), stop);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("amor")));
    // The show box is empty at the end, and no show-box object outlived the run.
    EXPECT_EQ(run.showBox()->objectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Show, Timeline,
    ::testing::Values(TimelineCase{{1024, 768}, {2026, 12, 12}, {21, 20}, false},
                      TimelineCase{{1366, 768}, {2025, 8, 22}, {29, 20}, false}, // lunar 6/29 (leap)
                      TimelineCase{{1920, 1080}, {2025, 8, 23}, {42, 29}, true}, // lunar 7/1
                      TimelineCase{{1280, 1024}, {2025, 8, 29}, {27, 27}, true}, // lunar 7/7
                      TimelineCase{{1024, 600}, {2025, 8, 30}, {21, 15}, false})); // lunar 7/8
