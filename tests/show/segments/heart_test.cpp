// SPDX-License-Identifier: GPL-3.0-or-later
// The heart figure: grid step, dot positions and timing of both outlines, the
// heart words with the inner outline dissolving in reverse, and the cleared box.
#include "stage.h"

#include <gtest/gtest.h>

using namespace amor;
using namespace amor::test;

namespace {

const char kDot[] = "动画物体1";
const char kWords[] = "动画物体_爱心内部语";

struct HeartCase {
    QSize screen;
    QSize cell;
    QPoint firstOuter, lastOuter, firstInner, lastInner;
};
void PrintTo(const HeartCase &c, std::ostream *os)
{
    *os << c.screen.width() << "x" << c.screen.height();
}

class HeartDots : public testing::TestWithParam<HeartCase> {};

TEST_P(HeartDots, OutlinesAreDrawnDotByDotAtTheirGridPositions)
{
    const HeartCase &c = GetParam();
    Stage s(c.screen);
    const QSize cell = ToQt(show::HeartCellSize(FromQt(c.screen)));
    EXPECT_EQ(cell, c.cell);

    show::LoadHeartPoints(s.ctx);
    show::DrawOuterHeart(s.ctx, cell.width(), cell.height());
    const QList<QJsonObject> outer = s.events("create");
    ASSERT_EQ(outer.size(), 108);
    EXPECT_EQ(At(outer.first()), c.firstOuter);
    EXPECT_EQ(At(outer.last()), c.lastOuter);
    for (qsizetype i = 0; i < outer.size(); ++i) {
        EXPECT_EQ(outer[i].value("tpl").toString(), kDot);
        EXPECT_EQ(outer[i].value("t").toInteger(), 100 * i);
    }
    EXPECT_EQ(s.now(), 10800);

    s.trace.clear();
    show::DrawInnerHeart(s.ctx, cell.width(), cell.height());
    const QList<QJsonObject> inner = s.events("create");
    ASSERT_EQ(inner.size(), 66);
    EXPECT_EQ(At(inner.first()), c.firstInner);
    EXPECT_EQ(At(inner.last()), c.lastInner);
    EXPECT_EQ(s.box->objectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, HeartDots,
    testing::Values(HeartCase{{1024, 768}, {21, 20}, {445, 120}, {445, 700}, {256, 140}, {445, 560}},
                    HeartCase{{1920, 1080}, {42, 29}, {949, 174}, {949, 1015}, {571, 203}, {949, 812}}));

TEST(HeartFigure, GridStepFollowsTheScreen)
{
    EXPECT_EQ(ToQt(show::HeartCellSize({1366, 768})), QSize(29, 20));
    EXPECT_EQ(ToQt(show::HeartCellSize({1280, 1024})), QSize(27, 27));
    // The dots' horizontal offset of 59 pixels makes the leftmost column negative.
    EXPECT_EQ(ToQt(show::HeartDotPosition(2, 9, 21, 20)), QPoint(-17, 180));
}

TEST(HeartFigure, LoadsBothOutlinesInListOrder)
{
    Stage s({1024, 768});
    show::LoadHeartPoints(s.ctx);
    const show::HeartState &h = s.ctx.heart;
    ASSERT_EQ(h.outerX.size(), 108);
    ASSERT_EQ(h.outerY.size(), 108);
    ASSERT_EQ(h.innerX.size(), 66);
    ASSERT_EQ(h.innerY.size(), 66);
    EXPECT_EQ(QPoint(h.outerX.front(), h.outerY.front()), QPoint(24, 6));
    EXPECT_EQ(QPoint(h.outerX.back(), h.outerY.back()), QPoint(24, 35));
    EXPECT_EQ(QPoint(h.innerX.front(), h.innerY.front()), QPoint(15, 7));
    EXPECT_EQ(QPoint(h.innerX.back(), h.innerY.back()), QPoint(24, 28));
    EXPECT_EQ(*std::min_element(h.outerX.begin(), h.outerX.end()), 2);
    EXPECT_EQ(*std::max_element(h.outerX.begin(), h.outerX.end()), 46);
    EXPECT_EQ(*std::min_element(h.innerY.begin(), h.innerY.end()), 7);
    // No point twice within a list.
    QSet<QPair<int, int>> seen;
    for (qsizetype i = 0; i < h.outerX.size(); ++i)
        seen.insert({h.outerX[i], h.outerY[i]});
    EXPECT_EQ(seen.size(), 108);
}

// Three heart words: line 1 stands while the inner dots vanish tip first, then
// 3 s; lines 2 and 3 stand 3 s each; the box is cleared 5 s later.
TEST(HeartFigure, HeartWordsDissolveTheInnerOutlineInReverse)
{
    Stage s({1024, 768}, ShowTexts{{}, {}, Lines({u"第一行", u"第二行字更长一些", u"三"}), {}});
    show::LoadHeartPoints(s.ctx);
    const QSize cell = ToQt(show::HeartCellSize(FromQt(s.screen)));
    show::DrawOuterHeart(s.ctx, cell.width(), cell.height());
    const qint64 start = s.now();
    show::DrawInnerHeart(s.ctx, cell.width(), cell.height());

    const std::vector<int> inner = s.ctx.heart.innerObjects;
    ASSERT_EQ(inner.size(), 66);
    const QList<int> words = s.created(kWords);
    ASSERT_EQ(words.size(), 3);

    const qint64 dotsDone = start + 6600 + 3000;
    const QList<QJsonObject> destroys = s.events("destroy");
    // The 66 inner dots in reverse creation order, 100 ms apart, then the three lines.
    ASSERT_EQ(destroys.size(), 66 + 3);
    for (int k = 0; k < 66; ++k) {
        EXPECT_EQ(destroys[k].value("id").toInt(), inner[65 - k]);
        EXPECT_EQ(destroys[k].value("t").toInteger(), dotsDone + 100 * k);
    }
    const qint64 line1Gone = dotsDone + 6600 + 3000;
    EXPECT_EQ(destroys[66].value("id").toInt(), words[0]);
    EXPECT_EQ(destroys[66].value("t").toInteger(), line1Gone);
    EXPECT_EQ(destroys[67].value("t").toInteger(), line1Gone + 3000);
    EXPECT_EQ(destroys[68].value("t").toInteger(), line1Gone + 6000);

    // Each line centred on the screen by its own size.
    for (int i = 0; i < 3; ++i) {
        const QList<QJsonObject> ev = s.eventsFor(words[i]);
        ASSERT_GE(ev.size(), 2);
        EXPECT_EQ(At(ev[0]), QPoint(0, 0));
        const int w = ev[0].value("w").toInt();
        const int h = ev[0].value("h").toInt();
        EXPECT_GT(w, 0);
        EXPECT_EQ(ev[1].value("ev").toString(), "move");
        EXPECT_EQ(At(ev[1]), QPoint(Half(1024, w), Half(768, h)));
    }

    const QList<QJsonObject> clear = s.events("destroy_all");
    ASSERT_EQ(clear.size(), 1);
    EXPECT_EQ(clear[0].value("t").toInteger(), line1Gone + 6000 + 5000);
    EXPECT_EQ(s.now(), line1Gone + 11000);
    EXPECT_EQ(s.box->objectCount(), 0);
}

// No heart words: nothing is shown, the inner outline is not dissolved, and it
// goes with the outer one when the box is cleared after the hold.
TEST(HeartFigure, EmptyHeartWordsLeaveTheOutlineUntilTheClear)
{
    Stage s({1920, 1080});
    show::LoadHeartPoints(s.ctx);
    show::DrawOuterHeart(s.ctx, 42, 29);
    const qint64 start = s.now();
    show::DrawInnerHeart(s.ctx, 42, 29);
    EXPECT_TRUE(s.created(kWords).isEmpty());
    EXPECT_TRUE(s.events("destroy").isEmpty());
    ASSERT_EQ(s.events("destroy_all").size(), 1);
    EXPECT_EQ(s.now(), start + 6600 + 3000 + 5000);
    EXPECT_EQ(s.box->objectCount(), 0);
}

// A line wider than the screen is centred with a negative left, kept on one line.
TEST(HeartFigure, WideLineIsCentredOffBothEdges)
{
    const QString wide = QStringLiteral("爱").repeated(60);
    Stage s({1024, 768}, ShowTexts{{}, {}, wide, {}});
    show::LoadHeartPoints(s.ctx);
    show::DrawInnerHeart(s.ctx, 21, 20);
    const QList<int> words = s.created(kWords);
    ASSERT_EQ(words.size(), 1);
    const QList<QJsonObject> ev = s.eventsFor(words[0]);
    const int w = ev[0].value("w").toInt();
    const int h = ev[0].value("h").toInt();
    EXPECT_GT(w, 1024);
    s.box->setCaption(kWords, "爱");
    EXPECT_EQ(h, s.box->height(s.box->create(kWords, 0, 0))); // one row, not wrapped
    EXPECT_EQ(At(ev[1]), QPoint(Half(1024, w), Half(768, h)));
    EXPECT_LT(At(ev[1]).x(), 0);
}

} // namespace
