// SPDX-License-Identifier: GPL-3.0-or-later
// The closing words: the centred block, the slides out, the final picture's fade.
#include "stage.h"

#include <gtest/gtest.h>

using namespace amor;
using namespace amor::test;

namespace {

const char kLine[] = "动画物体_结束语";
const char kPicture[] = "动画物体_Amor图片";

struct BlockCase {
    QSize screen;
    QString text;
    int rows;
};
void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.screen.width() << "x" << c.screen.height() << " rows " << c.rows;
}
class ClosingBlock : public testing::TestWithParam<BlockCase> {};

// Line i is created hidden, placed at trunc(W/2 - w/2), trunc(H/2 - h*n/2) + h*(i-1)
// and then shown; an empty line keeps its row and its turns.
TEST_P(ClosingBlock, LinesFormACentredBlock)
{
    const BlockCase &c = GetParam();
    Stage s(c.screen, ShowTexts{{}, c.text, {}, {}});
    show::ClosingWords(s.ctx);
    const QList<int> ids = s.created(kLine);
    ASSERT_EQ(ids.size(), c.rows);
    const int W = c.screen.width(), H = c.screen.height();
    for (int i = 0; i < c.rows; ++i) {
        const QList<QJsonObject> ev = s.eventsFor(ids[i]);
        ASSERT_GE(ev.size(), 3);
        EXPECT_FALSE(ev[0].value("visible").toBool());
        EXPECT_EQ(ev[0].value("t").toInteger(), 2000 * i);
        const int w = ev[0].value("w").toInt(), h = ev[0].value("h").toInt();
        ASSERT_GT(h, 0);
        const int top0 = static_cast<int>(std::trunc(H / 2.0 - h * c.rows / 2.0));
        EXPECT_EQ(ev[1].value("ev").toString(), "move");
        EXPECT_EQ(At(ev[1]), QPoint(Half(W, w), top0 + h * i)) << "line " << i + 1;
        EXPECT_EQ(ev[2].value("ev").toString(), "visible");
        EXPECT_TRUE(ev[2].value("value").toBool());
        // Leaves 50 pixels to the right in 500 ms, one line after the other.
        const qint64 leave = 2000 * c.rows + 5000 + 500 * i;
        EXPECT_EQ(ev.last().value("ev").toString(), "destroy");
        EXPECT_EQ(ev.last().value("t").toInteger(), leave + 500);
        EXPECT_EQ(At(ev[ev.size() - 2]), At(ev[1]) + QPoint(50, 0));
    }
    EXPECT_EQ(s.now(), 2000 * c.rows + 5000 + 500 * c.rows + 2000 + 10000 + 2000);
    EXPECT_EQ(s.box->objectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClosingBlock,
    testing::Values(BlockCase{{1024, 768}, Lines({u"谢谢你", u"一直在我身边", u"爱你"}), 3},
                    BlockCase{{1920, 1080}, Lines({u"谢谢你", u"一直在我身边", u"爱你"}), 3},
                    BlockCase{{1920, 1080}, Lines({u"第一行", u"", u"第三行"}), 3},
                    BlockCase{{1366, 768}, QStringLiteral("只有一行"), 1}));

// Three equal lines: tops trunc(H/2 - 1.5h), one h lower, two h lower.
TEST(ClosingWords, EqualHeightLinesAreSpacedByOneLine)
{
    Stage s({1024, 767}, ShowTexts{{}, Lines({u"一二三", u"四五六", u"七八九"}), {}, {}});
    show::ClosingWords(s.ctx);
    const QList<int> ids = s.created(kLine);
    ASSERT_EQ(ids.size(), 3);
    const int h = s.eventsFor(ids[0])[0].value("h").toInt();
    const int top = static_cast<int>(std::trunc(767 / 2.0 - 1.5 * h));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(s.eventsFor(ids[i])[1]).y(), top + i * h);
}

// Without lines: 5 s and 2 s, then the picture, fully transparent before it is
// placed, fades in over 100 steps of 100 ms, stands 2 s and goes.
TEST(ClosingWords, FinalPictureFadesInFromInvisible)
{
    Stage s({1920, 1080});
    show::ClosingWords(s.ctx);
    const QList<int> ids = s.created(kPicture);
    ASSERT_EQ(ids.size(), 1);
    const QList<QJsonObject> ev = s.eventsFor(ids[0]);
    ASSERT_EQ(ev.size(), 1 + 1 + 1 + 100 + 1);
    EXPECT_EQ(ev[0].value("t").toInteger(), 7000);
    EXPECT_TRUE(ev[0].value("visible").toBool());
    EXPECT_EQ(ev[1].value("ev").toString(), "transparency");
    EXPECT_EQ(ev[1].value("value").toInt(), 100);
    EXPECT_EQ(At(ev[2]), QPoint(Half(1920, 300), Half(1080, 120)));
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(ev[2 + i].value("value").toInt(), 100 - i);
        EXPECT_EQ(ev[2 + i].value("t").toInteger(), 7000 + 100 * (i - 1));
    }
    EXPECT_EQ(ev.last().value("ev").toString(), "destroy");
    EXPECT_EQ(ev.last().value("t").toInteger(), 7000 + 10000 + 2000);
    EXPECT_EQ(s.now(), 19000);
}

} // namespace
