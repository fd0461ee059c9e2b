// SPDX-License-Identifier: GPL-3.0-or-later
// The festival gate on both sides of lunar 7/1 and 7/7 (leap seventh month too),
// the opening's heart and text, and the finale's two paced slides.
#include "stage.h"

#include "lunar.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace amor;
using namespace amor::test;

namespace {

struct GateCase {
    Date date;
    bool open;
    const char *what;
};
void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << c.date.iso() << " " << c.what;
}
class FestivalGateDates : public testing::TestWithParam<GateCase> {};

TEST_P(FestivalGateDates, OpensOnTheFirstSevenDaysOfTheSeventhMonth)
{
    EXPECT_EQ(show::FestivalGateOpen(GetParam().date), GetParam().open);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, FestivalGateDates,
    testing::Values(GateCase{{2024, 8, 3}, false, "6/29"}, GateCase{{2024, 8, 4}, true, "7/1"},
                    GateCase{{2024, 8, 10}, true, "7/7 Qixi"}, GateCase{{2024, 8, 11}, false, "7/8"},
                    GateCase{{2025, 7, 24}, false, "6/30"},
                    GateCase{{2025, 7, 31}, false, "leap 6/7"},
                    GateCase{{2025, 8, 23}, true, "7/1"}, GateCase{{2025, 8, 29}, true, "7/7 Qixi"},
                    GateCase{{2025, 8, 30}, false, "7/8"},
                    GateCase{{2006, 7, 31}, true, "7/7 Qixi"},
                    GateCase{{2006, 8, 23}, false, "7/30"},
                    GateCase{{2006, 8, 24}, true, "leap 7/1"},
                    GateCase{{2006, 8, 30}, true, "leap 7/7"},
                    GateCase{{2006, 8, 31}, false, "leap 7/8"},
                    GateCase{{2049, 8, 5}, true, "7/7 after 2048"},
                    GateCase{{2049, 8, 6}, false, "7/8 after 2048"},
                    GateCase{{1899, 8, 12}, false, "before the calendar"},
                    GateCase{{2101, 8, 1}, false, "after the calendar"},
                    GateCase{Date{}, false, "no date"}));

TEST(FestivalGateResult, CarriesTheLunarDay)
{
    const FestivalGate leap = EvaluateFestivalGate({2006, 8, 26});
    EXPECT_EQ(leap.month, 7);
    EXPECT_EQ(leap.day, 3);
    EXPECT_TRUE(leap.leap);
    EXPECT_TRUE(leap.open);
    const FestivalGate none = EvaluateFestivalGate({1800, 8, 1});
    EXPECT_EQ(none.month, 0);
    EXPECT_EQ(none.day, 0);
    EXPECT_FALSE(none.open);
}

class Screens : public testing::TestWithParam<QSize> {};

// The pink heart and the festival text, both centred, the text on layer 1 above
// the heart for the whole busy wait of 5 s; then the heart goes, then the text.
TEST_P(Screens, OpeningShowsTheTextAboveTheHeart)
{
    const QSize screen = GetParam();
    Stage s(screen);
    show::FestivalOpening(s.ctx);
    const QList<QJsonObject> ev = Events(s.trace);
    ASSERT_EQ(ev.size(), 7);
    const int heart = ev[0].value("id").toInt();
    const int text = ev[2].value("id").toInt();
    EXPECT_EQ(ev[0].value("tpl").toString(), "动画物体_粉色爱心");
    EXPECT_EQ(At(ev[1]), QPoint(Half(screen.width(), 3543), Half(screen.height(), 3318)));
    EXPECT_EQ(ev[2].value("tpl").toString(), "动画物体3");
    const int tw = ev[2].value("w").toInt(), th = ev[2].value("h").toInt();
    EXPECT_GT(tw, 0);
    EXPECT_EQ(At(ev[3]), QPoint(Half(screen.width(), tw), Half(screen.height(), th)));
    EXPECT_EQ(ev[4].value("ev").toString(), "layer");
    EXPECT_EQ(ev[4].value("id").toInt(), text);
    EXPECT_EQ(ev[4].value("value").toInt(), 1);
    EXPECT_EQ(ev[4].value("t").toInteger(), 0);
    EXPECT_EQ(ev[5].value("ev").toString(), "destroy");
    EXPECT_EQ(ev[5].value("id").toInt(), heart);
    EXPECT_GT(ev[5].value("t").toInteger(), 5000);
    EXPECT_LE(ev[5].value("t").toInteger(), 5001);
    EXPECT_EQ(ev[6].value("id").toInt(), text);
    EXPECT_EQ(s.box->objectCount(), 0);
}

struct Slide {
    QList<QPoint> at;   // every move
    QList<qint64> t;    // and its time
    QList<int> zooms;   // every zoom request, in order
};
Slide SlideOf(const Stage &s, int id)
{
    Slide out;
    for (const QJsonObject &e : s.eventsFor(id)) {
        if (e.value("ev").toString() == "move") {
            out.at << At(e);
            out.t << e.value("t").toInteger();
        } else if (e.value("ev").toString() == "zoom") {
            out.zooms << e.value("h").toInt();
        }
    }
    return out;
}

// Slide steps are paced at 5 pixels per 16 ms frame from the slide's start.
void ExpectPaced(const Slide &sl, qsizetype from, qsizetype to, qint64 start)
{
    for (qsizetype k = from; k < to; ++k)
        ASSERT_EQ(sl.t[k], start + ((k - from) / 5) * 16) << "step " << k - from;
}

// Part A: zoomed to 500 before the first move, from just beyond the left edge to
// the first left not below the centre, a 3 s stand, then out past the right edge.
// Part B: at 350 just above the top, at 500 from its first step, down to the
// first top not above the centre, a 3 s stand, then out past the bottom.
TEST_P(Screens, FinaleSlidesBothPictures)
{
    const QSize screen = GetParam();
    const int W = screen.width(), H = screen.height();
    Stage s(screen);
    const QSize a = s.sizeAt("动画物体_七夕", 500);
    const QSize b350 = s.sizeAt("动画物体_七夕约吗", 350);
    const QSize b = s.sizeAt("动画物体_七夕约吗", 500);
    show::FestivalFinale(s.ctx);

    const QList<int> ids = s.created("动画物体_七夕") + s.created("动画物体_七夕约吗");
    ASSERT_EQ(ids.size(), 2);

    // Part A.
    const Slide A = SlideOf(s, ids[0]);
    const int stopA = static_cast<int>(std::ceil(W / 2.0 - a.width() / 2.0));
    const int inA = stopA + a.width(), outA = W - stopA;
    ASSERT_EQ(A.at.size(), 1 + inA + outA);
    ASSERT_EQ(A.zooms.size(), 1 + inA + outA);
    EXPECT_TRUE(std::all_of(A.zooms.begin(), A.zooms.end(), [](int z) { return z == 500; }));
    EXPECT_EQ(A.at[0], QPoint(-a.width(), Half(H, a.height())));
    for (qsizetype k = 1; k < A.at.size(); ++k)
        ASSERT_EQ(A.at[k], A.at[k - 1] + QPoint(1, 0)) << "step " << k;
    EXPECT_EQ(A.at[inA].x(), stopA);
    EXPECT_EQ(A.at.last().x(), W);
    ExpectPaced(A, 1, 1 + inA, 0);
    const qint64 standA = (inA / 5) * 16;
    EXPECT_GT(A.t[1 + inA] - standA, 3000);
    ExpectPaced(A, 1 + inA, A.t.size(), A.t[1 + inA]);

    // Part B.
    const Slide B = SlideOf(s, ids[1]);
    const int stopB = static_cast<int>(std::ceil(H / 2.0 - b.height() / 2.0));
    const int inB = stopB + b350.height(), outB = H - stopB;
    ASSERT_EQ(B.at.size(), 1 + inB + outB);
    ASSERT_GE(B.zooms.size(), 2);
    EXPECT_EQ(B.zooms[0], 350);
    EXPECT_TRUE(std::all_of(B.zooms.begin() + 1, B.zooms.end(), [](int z) { return z == 500; }));
    EXPECT_EQ(B.at[0], QPoint(Half(W, b350.width()), -b350.height()));
    for (qsizetype k = 1; k < B.at.size(); ++k)
        ASSERT_EQ(B.at[k], QPoint(Half(W, b.width()), B.at[k - 1].y() + 1)) << "step " << k;
    EXPECT_EQ(B.at[inB].y(), stopB);
    EXPECT_EQ(B.at.last().y(), H);
    ExpectPaced(B, 1, 1 + inB, B.t[0]);

    EXPECT_EQ(s.box->objectCount(), 0);
    const qint64 slides = (inA / 5 + outA / 5 + inB / 5 + outB / 5) * 16;
    EXPECT_GE(s.now(), slides + 6000);
    EXPECT_LE(s.now(), slides + 6002 + 4 * 16);
}

// A picture that cannot be created reads as 0 everywhere: its slide would never
// reach its goal, so the finale must still end instead of looping forever.
TEST(FestivalFinale, EndsWhenThePicturesAreMissing)
{
    Stage s({1024, 768});
    std::vector<SpriteTemplate> templates = TestTemplates();
    std::erase_if(templates, [](const SpriteTemplate &t) {
        return t.name == "动画物体_七夕" || t.name == "动画物体_七夕约吗";
    });
    SpriteBox bare("show", templates, *s.clock, DefaultMetrics(), &s.trace);
    bare.setSize(FromQt(s.screen));
    s.ctx.box = &bare;
    show::FestivalFinale(s.ctx);
    EXPECT_TRUE(s.events("create").isEmpty());
    EXPECT_LE(s.now(), 6002);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, testing::Values(QSize(1024, 768), QSize(1920, 1080)));

} // namespace
