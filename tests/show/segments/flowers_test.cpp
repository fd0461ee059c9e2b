// SPDX-License-Identifier: GPL-3.0-or-later
// The flower presentation: corner flowers, the bouquet's and the heart of roses'
// zoom sequences and placements, and the fading words after the flowers.
#include "stage.h"

#include <gtest/gtest.h>

using namespace amor;
using namespace amor::test;

namespace {

const char kBouquet[] = "动画物体_玫瑰花束";
const char kHeart[] = "动画物体_爱心玫瑰";
const char kWords[] = "动画物体2";

// The object's events after creation: "Z<n>" for a zoom, "M" for a move, "T<n>"
// for a transparency, so whole sequences compare at a glance.
QStringList Script(const Stage &s, int id)
{
    QStringList out;
    for (const QJsonObject &e : s.eventsFor(id)) {
        const QString ev = e.value("ev").toString();
        if (ev == "zoom")
            out << QStringLiteral("Z%1").arg(e.value("h").toInt());
        else if (ev == "move")
            out << QStringLiteral("M");
        else if (ev == "transparency")
            out << QStringLiteral("T%1").arg(e.value("value").toInt());
    }
    return out;
}

class Screens : public testing::TestWithParam<QSize> {};

TEST_P(Screens, CornerFlowersKeepTheirIds)
{
    Stage s(GetParam());
    show::CornerMorningGlory(s.ctx);
    show::CornerFlower(s.ctx);
    const QList<QJsonObject> c = s.events("create");
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].value("id").toInt(), s.ctx.flowers.morningGlory);
    EXPECT_EQ(At(c[0]), QPoint(0, 0));
    EXPECT_EQ(c[1].value("id").toInt(), s.ctx.flowers.flower);
    EXPECT_EQ(At(c[1]), QPoint(GetParam().width() - 250, -20));
    EXPECT_EQ(s.now(), 0);
}

// Grows from zoom 1 to 1000 re-centred at every step, stands 5 s, then shrinks
// toward its top-left corner without moving; the request for zoom 0 is ignored,
// so it is destroyed at zoom 10.
TEST_P(Screens, BouquetGrowsCentredAndShrinksToItsCorner)
{
    const QSize screen = GetParam();
    Stage s(screen);
    const QSize natural = s.sizeAt(kBouquet, 1000);
    const QSize last = s.sizeAt(kBouquet, 10);
    int seen = -1;
    QSize sizeBeforeDestroy;
    // Sample the bouquet during its last 30 ms wait.
    s.clock->startTimer(5000 + 5000 + 99 * 30 + 15, false, [&] {
        seen = s.box->objectCount();
        const std::vector<int> idv = s.box->ids();
        const QList<int> ids(idv.begin(), idv.end());
        if (!ids.isEmpty())
            sizeBeforeDestroy = QSize(s.box->width(ids.last()), s.box->height(ids.last()));
    });
    show::RoseBouquet(s.ctx);

    const QList<int> ids = s.created(kBouquet);
    ASSERT_EQ(ids.size(), 1);
    const QList<QJsonObject> ev = s.eventsFor(ids[0]);
    EXPECT_EQ(At(ev[0]), QPoint(screen.width() - 250, -20));
    EXPECT_EQ(At(ev[1]), QPoint(Half(screen.width(), natural.width()), Half(screen.height(), natural.height())));

    QStringList expected{"M", "Z1"};
    for (int i = 1; i <= 100; ++i)
        expected << QStringLiteral("Z%1").arg(10 * i) << "M";
    for (int i = 1; i <= 100; ++i)
        expected << QStringLiteral("Z%1").arg(1000 - 10 * i);
    QStringList script = Script(s, ids[0]);
    if (script.endsWith("Z0") == false) // a box may leave an ignored request untraced
        expected.removeLast();
    EXPECT_EQ(script, expected);

    // Each growth step centres the bouquet at its new size.
    int growth = 0;
    for (qsizetype k = 2; k < ev.size(); ++k) {
        if (ev[k].value("ev").toString() != "move")
            continue;
        ++growth;
        const QSize z = s.sizeAt(kBouquet, 10 * growth);
        ASSERT_EQ(At(ev[k]), QPoint(Half(screen.width(), z.width()), Half(screen.height(), z.height())))
            << "zoom " << 10 * growth;
        EXPECT_EQ(ev[k].value("t").toInteger(), 50 * (growth - 1));
    }
    EXPECT_EQ(growth, 100);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(sizeBeforeDestroy, last);
    EXPECT_EQ(s.now(), 5000 + 5000 + 3000);
    EXPECT_EQ(s.box->objectCount(), 0);
}

// Grows in place from the top-left corner of its centred natural-size spot, beats
// ten times (five steps toward the centre, then a snap to 1000 where it stands),
// is centred, shrinks centred, and is destroyed at zoom 10.
TEST_P(Screens, HeartOfRosesGrowsBeatsAndShrinks)
{
    const QSize screen = GetParam();
    Stage s(screen);
    show::HeartOfRoses(s.ctx);
    const QList<int> ids = s.created(kHeart);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(s.ctx.flowers.heartOfRoses, ids[0]);

    QStringList expected{"M"};
    for (int i = 1; i <= 100; ++i)
        expected << QStringLiteral("Z%1").arg(10 * i);
    for (int k = 1; k <= 10; ++k) {
        for (int i = 1; i <= 5; ++i)
            expected << QStringLiteral("Z%1").arg(1000 - 100 * i) << "M";
        expected << "Z1000";
    }
    expected << "M";
    for (int i = 1; i <= 100; ++i)
        expected << QStringLiteral("Z%1").arg(1000 - 10 * i) << "M";
    QStringList script = Script(s, ids[0]);
    if (!script.contains("Z0")) // a box may leave an ignored request untraced
        expected.removeAt(expected.lastIndexOf("Z0"));
    EXPECT_EQ(script, expected);

    const QList<QJsonObject> ev = s.eventsFor(ids[0]);
    EXPECT_EQ(At(ev[0]), QPoint(20, 0));
    const QPoint natural(Half(screen.width(), 1000), Half(screen.height(), 750));
    EXPECT_EQ(At(ev[1]), natural);
    // After each snap back to 1000 the last placement is still the zoom-500 one.
    const QSize half = s.sizeAt(kHeart, 500);
    const QPoint placedFor500(Half(screen.width(), half.width()), Half(screen.height(), half.height()));
    int snaps = 0;
    QPoint lastMove;
    for (const QJsonObject &e : ev) {
        if (e.value("ev").toString() == "move")
            lastMove = At(e);
        if (e.value("ev").toString() == "zoom" && e.value("h").toInt() == 1000 && snaps < 11) {
            if (snaps++ > 0) // the first zoom 1000 ends the growth
                EXPECT_EQ(lastMove, placedFor500) << "beat " << snaps - 1;
        }
    }
    EXPECT_EQ(snaps, 11);
    EXPECT_EQ(s.now(), 5000 + 10 * 500 + 5000);
    EXPECT_EQ(s.box->objectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, testing::Values(QSize(1024, 768), QSize(1920, 1080)));

// Each line fades in over 2.5 s in steps of 2 %, stands 0.5 s, fades out, and
// goes; 3 s after the last line the step ends.
TEST(WordsAfterFlowers, EachLineFadesInAndOut)
{
    Stage s({1024, 768}, ShowTexts{{}, {}, {}, Lines({u"送你一束花", u"愿你开心"})});
    show::WordsAfterFlowers(s.ctx);
    const QList<int> ids = s.created(kWords);
    ASSERT_EQ(ids.size(), 2);
    QStringList expected{"M", "T100"};
    for (int i = 1; i <= 50; ++i)
        expected << QStringLiteral("T%1").arg(100 - 2 * i);
    expected << "T0";
    for (int i = 1; i <= 50; ++i)
        expected << QStringLiteral("T%1").arg(2 * i);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Script(s, ids[k]), expected);
        const QList<QJsonObject> ev = s.eventsFor(ids[k]);
        EXPECT_EQ(ev[0].value("t").toInteger(), 5500 * k);
        const int w = ev[0].value("w").toInt(), h = ev[0].value("h").toInt();
        EXPECT_EQ(At(ev[1]), QPoint(Half(1024, w), Half(768, h)));
        EXPECT_EQ(ev.last().value("ev").toString(), "destroy");
        EXPECT_EQ(ev.last().value("t").toInteger(), 5500 * k + 5500);
    }
    EXPECT_EQ(s.now(), 11000 + 3000);
}

TEST(WordsAfterFlowers, EmptyFieldOnlyWaits)
{
    Stage s({1024, 768});
    show::WordsAfterFlowers(s.ctx);
    EXPECT_TRUE(s.events("create").isEmpty());
    EXPECT_EQ(s.now(), 3000);
}

} // namespace
