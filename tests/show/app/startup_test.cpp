// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up in its order and at its times, and the screen-width check.
#include "fakehost.h"

#include "qtbridge.h"
#include "qtclock.h"
#include "qttrace.h"
#include "scheduler.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace amor;
using namespace amor::show;
using amor::show::testing::FakeHost;

namespace {

// Members are built in declaration order, so the temporary folder exists before the host is given
// its path, and the clock and trace exist before the run that holds them is made.
struct StartRun {
    QTemporaryDir dir;
    std::unique_ptr<VirtualScheduler> clock = MakeVirtualScheduler();
    Trace trace;
    FakeHost host;
    std::unique_ptr<ShowRun> run;

    explicit StartRun(QSize screen) : host(screen, dir.path())
    {
        // Traced times come from the virtual clock, and capture keeps every event so that Events()
        // can read them back.
        trace.setClock(clock.get());
        trace.setCapture(true);
        ShowConfig config;
        config.today = Date{2026, 12, 12};
        config.seed = 7;
        config.embeddedMusic = std::string(1000, 'm');
        run = std::make_unique<ShowRun>(config, host, *clock, &trace);
    }
    // "t ev win/action" lines of the window, gif, music and file events.
    QStringList milestones() const
    {
        QStringList out;
        // Window and gif events are named by their "win" field; music, file, message and exit
        // events by the event name. An event with no "action" leaves a trailing space, as in "0
        // exit ".
        for (const QJsonObject &o : Events(trace)) {
            const QString ev = o.value("ev").toString();
            if (ev == "window" || ev == "gif")
                out << QString("%1 %2 %3").arg(o.value("t").toInteger()).arg(o.value("win").toString(),
                                                                             o.value("action").toString());
            else if (ev == "music" || ev == "file" || ev == "message" || ev == "exit")
                out << QString("%1 %2 %3").arg(o.value("t").toInteger()).arg(ev,
                                                                             o.value("action").toString());
        }
        return out;
    }
};

} // namespace

TEST(StartUp, RunsInOrderAtItsTimes)
{
    StartRun r(QSize(1024, 768));
    ASSERT_TRUE(r.run->startUp());
    EXPECT_EQ(r.milestones(), (QStringList{
                                  "0 start load",
                                  "0 petal load",
                                  "0 petal show",
                                  "10000 opening load",
                                  "10000 opening show",
                                  "12550 opening play",   // fully opaque after 255 steps of 10 ms
                                  "18550 opening destroy", // then the 6,000 ms hold
                                  "18550 start show",
                                  "18550 file write",
                                  "18550 music play",
                                  "18550 show load",
                                  "18550 show show",
                              }));
    // The host is asked for the petals, then the opening picture, then the backdrop, and only then
    // the show window.
    EXPECT_EQ(r.host.calls, (QStringList{"petal", "picture:opening", "backdrop", "show"}));
    // The backdrop appears only after the opening window is gone, petals fell before.
    EXPECT_FALSE(EventsOf(r.trace, "create").isEmpty());
    // The first created object is a petal, made before the opening window loads at 10,000 ms.
    EXPECT_LT(EventsOf(r.trace, "create")[0].value("t").toInteger(), 10000);
    // The working set is trimmed every 500 ms from the first moment.
    EXPECT_EQ(r.host.trims(), 18550 / 500);
    EXPECT_TRUE(r.run->layers().backdropVisible);
    EXPECT_EQ(ToQt(r.run->layers().screen), QSize(1024, 768));
}

struct WidthCase {
    int width;
    bool passes;
};
// Lets gtest name each case by its width alone.
void PrintTo(const WidthCase &c, std::ostream *os) { *os << c.width; }
class ScreenWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ScreenWidth, NarrowScreensGetTheMessageAndNothingElse)
{
    const WidthCase c = GetParam();
    StartRun r(QSize(c.width, 600)); // the height plays no part
    if (c.passes) {
        ASSERT_TRUE(r.run->startUp());
        EXPECT_TRUE(r.host.messages.isEmpty());
        return;
    }
    // A screen narrower than 1,024 makes run() return 0 at once, having shown only the message.
    EXPECT_EQ(r.run->run(), 0);
    EXPECT_EQ(r.host.messages, QStringList{QStringLiteral("信息：当前分辨率过低,请调高分辨率后再运行本程序")});
    EXPECT_EQ(r.milestones(), (QStringList{"0 start load", "0 message ", "0 exit "}));
    EXPECT_TRUE(r.host.calls.isEmpty());
    // An empty folder means no "amor" file was written, and a clock still at 0 means no timer ran.
    EXPECT_TRUE(QDir(r.dir.path()).isEmpty());
    EXPECT_EQ(r.clock->nowMs(), 0);
}

// 1023 and 1024 sit on either side of the width limit.
INSTANTIATE_TEST_SUITE_P(Show, ScreenWidth,
                         ::testing::Values(WidthCase{1023, false}, WidthCase{1024, true},
                                           WidthCase{800, false}, WidthCase{1920, true}));
