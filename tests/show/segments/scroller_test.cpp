// SPDX-License-Identifier: GPL-3.0-or-later
// The confession scroller: the band, the scroll step and its destroy rule, the
// alternating exit slides, empty lines and the final clear.
#include "stage.h"

#include <gtest/gtest.h>

using namespace amor;
using namespace amor::test;

namespace {

const char kLine[] = "动画物体_表白的话1";

int LineHeight()
{
    Stage s({1024, 768});
    return s.box->height(s.box->create(kLine, 0, 0, false));
}

QString NumberedLines(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("第%1行").arg(i);
    return l.join("\r\n");
}

// Moves of one object up to its destruction, as (x, y, t).
struct Move {
    int x, y;
    qint64 t;
};
QList<Move> MovesOf(const Stage &s, int id)
{
    QList<Move> out;
    for (const QJsonObject &e : s.eventsFor(id)) {
        if (e.value("ev").toString() == "destroy")
            break;
        if (e.value("ev").toString() == "move")
            out << Move{e.value("x").toInt(), e.value("y").toInt(), e.value("t").toInteger()};
    }
    return out;
}
qint64 DestroyTime(const Stage &s, int id)
{
    for (const QJsonObject &e : s.eventsFor(id)) {
        if (e.value("ev").toString() == "destroy")
            return e.value("t").toInteger();
    }
    return -1;
}

struct BandCase {
    int height;
    int startY;
};
void PrintTo(const BandCase &c, std::ostream *os) { *os << "H=" << c.height; }
class ScrollerBand : public testing::TestWithParam<BandCase> {};

// Every line appears centred with its top at the band's lower edge and every
// earlier line rises by one line height.
TEST_P(ScrollerBand, LinesStartAtTheLowerEdgeAndRiseByOneLine)
{
    const BandCase &c = GetParam();
    Stage s({1280, c.height}, ShowTexts{Lines({u"一", u"第二行比较长", u"三"}), {}, {}, {}});
    const int lineH = LineHeight();
    show::ConfessionScroller(s.ctx);

    const QList<int> ids = s.created(kLine);
    ASSERT_EQ(ids.size(), 4); // the measuring object, then three lines
    const QList<QJsonObject> measure = s.eventsFor(ids[0]);
    EXPECT_FALSE(measure[0].value("visible").toBool());
    for (int i = 1; i <= 3; ++i) {
        const QList<QJsonObject> ev = s.eventsFor(ids[i]);
        const int w = ev[0].value("w").toInt();
        const QList<Move> moves = MovesOf(s, ids[i]);
        ASSERT_GE(moves.size(), 1);
        EXPECT_EQ(moves[0].x, Half(1280, w));
        EXPECT_EQ(moves[0].y, c.startY);
        EXPECT_EQ(moves[0].t, 2000 * (i - 1));
        // One scroll step for every later line.
        for (int k = 1; k <= 3 - i; ++k) {
            EXPECT_EQ(moves[k].y, c.startY - k * lineH);
            EXPECT_EQ(moves[k].t, 2000 * (i - 1 + k));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, ScrollerBand,
                         testing::Values(BandCase{768, 576}, BandCase{1080, 810},
                                         BandCase{767, 575}, BandCase{1025, 768}));

// With the band exactly 2j lines deep, line 1 reaches topLimit after 2j steps,
// survives the next step (moving above the band) and is destroyed in the one
// after that.
TEST(ConfessionScroller, LineAtTopLimitSurvivesOneMoreStep)
{
    const int lineH = LineHeight();
    ASSERT_GT(lineH, 0);
    const int j = 4;
    const int H = 4 * lineH * j; // topLimit = lineH*j, startY = 3*lineH*j
    const int topLimit = lineH * j;
    const int n = 2 * j + 4;
    Stage s({1024, H}, ShowTexts{NumberedLines(n), {}, {}, {}});
    show::ConfessionScroller(s.ctx);

    const QList<int> ids = s.created(kLine).mid(1);
    ASSERT_EQ(ids.size(), n);
    const QList<Move> moves = MovesOf(s, ids[0]);
    ASSERT_EQ(moves.size(), 1 + 2 * j + 2); // the destroying step moves it first
    EXPECT_EQ(moves[2 * j].y, topLimit);
    EXPECT_EQ(moves[2 * j + 1].y, topLimit - lineH);
    EXPECT_EQ(DestroyTime(s, ids[0]), 2000 * (2 * j + 2));
    // The same rule for every line that rose that far.
    for (int i = 1; i < n; ++i) {
        const qint64 expected = i + 2 * j + 2 < n ? 2000 * (i + 2 * j + 2) : -1;
        if (expected >= 0)
            EXPECT_EQ(DestroyTime(s, ids[i]), expected) << "line " << i + 1;
    }
}

// At the end the remaining lines leave oldest first, alternately 50 pixels right
// and left; lines already gone are skipped and do not turn the direction.
TEST(ConfessionScroller, ExitSlidesAlternateAndSkipDestroyedLines)
{
    const int lineH = LineHeight();
    const int j = 2;
    const int H = 4 * lineH * j;
    const int n = 9; // lines 1..3 are gone before the exit (see the rule above)
    Stage s({1024, H}, ShowTexts{NumberedLines(n), {}, {}, {}});
    show::ConfessionScroller(s.ctx);
    const QList<int> ids = s.created(kLine).mid(1);
    ASSERT_EQ(ids.size(), n);

    const qint64 exitStart = 2000 * n;
    int expectedDx = 1;
    qint64 t = exitStart;
    int gone = 0;
    for (int i = 0; i < n; ++i) {
        QList<Move> exitMoves;
        for (const Move &m : MovesOf(s, ids[i]))
            if (m.t >= exitStart)
                exitMoves << m;
        const qint64 destroyed = DestroyTime(s, ids[i]);
        ASSERT_GE(destroyed, 0);
        if (destroyed < exitStart) {
            EXPECT_TRUE(exitMoves.isEmpty());
            ++gone;
            continue;
        }
        ASSERT_EQ(exitMoves.size(), 50) << "line " << i + 1;
        const QList<Move> all = MovesOf(s, ids[i]);
        const Move before = all[all.size() - 51];
        EXPECT_EQ(exitMoves.first().t, t);
        EXPECT_EQ(exitMoves.last().x, before.x + 50 * expectedDx) << "line " << i + 1;
        EXPECT_EQ(exitMoves.last().y, before.y);
        EXPECT_EQ(destroyed, t + 500);
        t += 500;
        expectedDx = -expectedDx;
    }
    EXPECT_EQ(gone, 3);
    ASSERT_EQ(s.events("destroy_all").size(), 1);
    EXPECT_EQ(s.now(), t);
    EXPECT_EQ(s.box->objectCount(), 0);
}

// An empty line takes its slot and its turn: the line after it still rises by
// one line per step, and it leaves to the left between its neighbours.
TEST(ConfessionScroller, EmptyLineKeepsItsSlotAndTurn)
{
    Stage s({1024, 768}, ShowTexts{Lines({u"甲", u"", u"丙"}), {}, {}, {}});
    const int lineH = LineHeight();
    show::ConfessionScroller(s.ctx);
    const QList<int> ids = s.created(kLine).mid(1);
    ASSERT_EQ(ids.size(), 3);
    const QList<QJsonObject> captions = s.events("caption");
    ASSERT_EQ(captions.size(), 3);
    EXPECT_EQ(captions[1].value("text").toString(), QString());

    const QList<Move> first = MovesOf(s, ids[0]);
    EXPECT_EQ(first[2].y, 576 - 2 * lineH);
    const QList<Move> empty = MovesOf(s, ids[1]);
    EXPECT_EQ(empty[0].y, 576);
    EXPECT_EQ(empty[1].y, 576 - lineH);
    // Exit: right, left (the empty line), right.
    EXPECT_EQ(first.last().x - first[first.size() - 51].x, 50);
    EXPECT_EQ(empty.last().x - empty[empty.size() - 51].x, -50);
    const QList<Move> third = MovesOf(s, ids[2]);
    EXPECT_EQ(third.last().x - third[third.size() - 51].x, 50);
    EXPECT_EQ(s.now(), 6000 + 1500);
}

TEST(ConfessionScroller, SingleLineStandsTwoSecondsThenSlidesRight)
{
    Stage s({1024, 768}, ShowTexts{QStringLiteral("只有一行"), {}, {}, {}});
    show::ConfessionScroller(s.ctx);
    const QList<int> ids = s.created(kLine);
    ASSERT_EQ(ids.size(), 2);
    const QList<Move> moves = MovesOf(s, ids[1]);
    ASSERT_EQ(moves.size(), 51);
    EXPECT_EQ(moves[1].t, 2000);
    EXPECT_EQ(moves.last().x, moves[0].x + 50);
    EXPECT_EQ(DestroyTime(s, ids[1]), 2500);
    EXPECT_EQ(s.box->objectCount(), 0);
}

TEST(ConfessionScroller, EmptyConfessionOnlyMeasuresAndClears)
{
    Stage s({1024, 768});
    show::ConfessionScroller(s.ctx);
    const QList<QJsonObject> creates = s.events("create");
    ASSERT_EQ(creates.size(), 1);
    EXPECT_FALSE(creates[0].value("visible").toBool());
    EXPECT_EQ(s.events("destroy_all").size(), 1);
    EXPECT_EQ(s.now(), 0);
    EXPECT_EQ(s.box->objectCount(), 0);
}

// Markup is shown as typed, on one line.
TEST(ConfessionScroller, CaptionsArePlainText)
{
    const QString markup = QStringLiteral("<b>爱</b><br>你");
    Stage s({1024, 768}, ShowTexts{markup, {}, {}, {}});
    show::ConfessionScroller(s.ctx);
    const QList<QJsonObject> captions = s.events("caption");
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0].value("text").toString(), markup);
    const QList<int> ids = s.created(kLine);
    EXPECT_EQ(s.eventsFor(ids[1])[0].value("h").toInt(), s.eventsFor(ids[0])[0].value("h").toInt());
}

} // namespace
