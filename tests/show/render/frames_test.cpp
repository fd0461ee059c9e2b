// SPDX-License-Identifier: GPL-3.0-or-later
// The video renderer's frames: repainting only what changed gives exactly the
// picture a full composition gives, over a whole show (festival day included, so
// every segment and both picture windows appear); frames keep their times; the
// YUV picture updated piecewise equals one converted whole.
#include "renderhost.h"

#include "contentblock.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "fonts.h"
#include "scheduler.h"
#include "showrun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace amor;
using namespace amor::show;

TEST(VideoFrames, PartialRepaintsEqualFullCompositionOverAWholeShow)
{
    RegisterEmbeddedFonts();
    QTemporaryDir runDir;
    ShowConfig config;
    config.texts = FieldsByName(ParseContentBlock(BuildContentBlock(
        {QStringLiteral("第一行\r\n第二行"), QStringLiteral("再见"), QStringLiteral("爱你"), QStringLiteral("送你花")})));
    config.today = Date{2025, 8, 27}; // the seventh day of the seventh lunar month
    config.seed = 7;

    auto clock = MakeVirtualScheduler();
    clock->setPumpEvents(false);
    SetCurrentScheduler(clock.get());
    RenderHost host(runDir.path(), QSize(1024, 600));
    ShowRun run(std::move(config), host, *clock, nullptr);

    FrameComposer composer(run, host);
    Yuv420Frame yuv;
    constexpr int kFps = 12;
    int frames = 0, mismatches = 0, unchanged = 0, badTimes = 0;
    VideoFrameClock frameClock(*clock, kFps, [&](int index, qint64 ms) {
        if (ms != qint64(index) * 1000 / kFps)
            ++badTimes;
        const QRegion changed = composer.update();
        yuv.update(composer.frame(), changed);
        if (changed.isEmpty())
            ++unchanged;
        if (composer.frame() != ComposeFrame(run, host) && ++mismatches <= 3)
            ADD_FAILURE() << "frame " << index << " at " << ms << " ms differs from a full composition";
        ++frames;
        return true;
    });
    run.run();
    SetCurrentScheduler(nullptr);

    EXPECT_EQ(frames, int((clock->nowMs() * kFps + 999) / 1000));
    EXPECT_EQ(badTimes, 0);
    EXPECT_EQ(mismatches, 0);
    // Petals move every 100 ms: at 12 frames a second some frames repeat.
    EXPECT_GT(unchanged, 0);

    Yuv420Frame whole;
    whole.update(composer.frame(), QRegion());
    EXPECT_TRUE(yuv.bytes() == whole.bytes());
}

TEST(VideoFrames, YuvOfKnownColours)
{
    // BT.601 limited range: black 16/128/128, white 235/128/128, pure red 81/90/240.
    const struct {
        QRgb rgb;
        int y, u, v;
    } cases[] = {{qRgb(0, 0, 0), 16, 128, 128},
                 {qRgb(255, 255, 255), 235, 128, 128},
                 {qRgb(255, 0, 0), 81, 90, 240},
                 {qRgb(0, 0, 255), 41, 240, 110}};
    for (const auto &c : cases) {
        QImage img(4, 2, QImage::Format_RGB32);
        img.fill(c.rgb);
        Yuv420Frame yuv;
        yuv.update(img, QRegion());
        const auto *b = reinterpret_cast<const uchar *>(yuv.bytes().constData());
        ASSERT_EQ(yuv.bytes().size(), 12);
        EXPECT_EQ(b[0], c.y) << std::hex << c.rgb;
        EXPECT_EQ(b[8], c.u) << std::hex << c.rgb;
        EXPECT_EQ(b[10], c.v) << std::hex << c.rgb;
    }
}
