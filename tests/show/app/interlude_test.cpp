// SPDX-License-Identifier: GPL-3.0-or-later
// The picture interlude: fade-in steps, the still picture until opaque, the hold,
// and a window that cannot be closed before its time.
#include "desktop.h"
#include "interlude.h"

#include "qtclock.h"
#include "qtpainter.h"
#include "qttrace.h"
#include "scheduler.h"
#include "showrun.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

using namespace amor;
using namespace amor::show;

TEST(Interlude, FadesInThenPlaysThenHolds)
{
    auto clock = MakeVirtualScheduler();
    Trace trace;
    trace.setClock(clock.get());
    trace.setCapture(true);
    PictureInterlude picture("opening", media::OpeningAnimation(), *clock, &trace);
    QList<std::pair<qint64, int>> frames; // (t, frame index) whenever the frame changes
    picture.onFrame = [&] { frames.append({clock->nowMs(), picture.frameIndex()}); };
    picture.run(kClosingHoldMs);

    const auto alphas = EventsOf(trace, "alpha");
    ASSERT_EQ(alphas.size(), 255);
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(alphas[i].value("value").toInt(), i + 1);
        EXPECT_EQ(alphas[i].value("t").toInteger(), 10 * i);
    }
    const auto play = EventsOf(trace, "gif");
    ASSERT_EQ(play.size(), 1);
    EXPECT_EQ(play[0].value("t").toInteger(), 2550);
    // The picture stood still during the fade and moves once opaque.
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_GT(frames.first().first, 2550);
    EXPECT_LE(frames.first().first, 2550 + 200);
    EXPECT_GT(frames.size(), 50); // about ten frames a second for ten seconds
    EXPECT_EQ(clock->nowMs(), 2550 + 10000);
    EXPECT_FALSE(picture.playing());
    EXPECT_EQ(clock->pendingTimers(), 0);
}

// The offscreen screen is 800 px wide: the windows' host pretends a 1024 x 768 one.
struct ScreenHost : DesktopPlatform {
    ScreenHost(const QString &runDir, bool composited) : DesktopPlatform(runDir, composited) {}
    Size screenSize() const override { return {1024, 768}; }
};

// The real windows (offscreen platform): the opening window refuses to close while
// it fades and holds, and is gone once the caller continues.
TEST(Interlude, RealWindowRefusesToCloseAndGoesByItself)
{
    auto clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());
    QTemporaryDir dir;
    ScreenHost host(dir.path(), true);
    host.setMessageHook([](const QString &, const QString &) {});
    ShowConfig config;
    config.seed = 1;
    ShowRun run(config, host, *clock, nullptr);

    QList<bool> refused;
    for (int t : {10500, 12000, 18000}) {
        clock->startTimer(t, false, [&] {
            QWidget *w = host.pictureWindow();
            ASSERT_NE(w, nullptr);
            const bool closed = w->close();
            refused.append(!closed && w->isVisible());
        });
    }
    ASSERT_TRUE(run.startUp());
    EXPECT_EQ(refused, (QList<bool>{true, true, true}));
    EXPECT_EQ(host.pictureWindow(), nullptr);
    ASSERT_NE(host.petalWindow(), nullptr);
    EXPECT_FALSE(host.petalWindow()->close());
    EXPECT_TRUE(host.startWindow()->isVisible());
    EXPECT_EQ(host.startWindow()->windowTitle(), "I Amor You");
    ASSERT_NE(host.showWindow(), nullptr);
    EXPECT_TRUE(host.showWindow()->isVisible());
    SetCurrentScheduler(nullptr);
}

// Without a compositing manager the petal window is the one opaque stage: it shows
// the backdrop, the petals and the show box composed, and no separate show window
// exists.
TEST(Fallback, PetalWindowComposesTheLayers)
{
    auto clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());
    QTemporaryDir dir;
    ScreenHost host(dir.path(), false);
    ShowConfig config;
    config.seed = 1;
    ShowRun run(config, host, *clock, nullptr);
    ASSERT_TRUE(run.startUp());
    EXPECT_EQ(host.showWindow(), nullptr);
    ASSERT_NE(host.petalWindow(), nullptr);
    EXPECT_FALSE(host.petalWindow()->testAttribute(Qt::WA_TranslucentBackground));

    const int dot = run.showBox()->create("动画物体1", 400, 300);
    ASSERT_GT(dot, 0);
    const QImage shown = host.petalWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(1024, 768, QImage::Format_RGB32), under(1024, 768, QImage::Format_RGB32);
    {
        QPainter p(&expected);
        QtPainter painter(p, &host.desktop());
        run.paintScreen(painter, Rect{0, 0, 1024, 768}, false);
    }
    {
        QPainter p(&under);
        QtPainter painter(p, &host.desktop());
        PaintUnderPetals(painter, run.layers(), Rect{0, 0, 1024, 768});
    }
    ASSERT_EQ(shown.size(), expected.size());
    // The dot's middle shows the dot, not the backdrop.
    const QPoint mid(450, 340);
    EXPECT_EQ(shown.pixel(mid), expected.pixel(mid));
    EXPECT_NE(shown.pixel(mid), under.pixel(mid));
    int differing = 0;
    for (int y = 0; y < 768; y += 7)
        for (int x = 0; x < 1024; x += 7)
            differing += shown.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    SetCurrentScheduler(nullptr);
}
