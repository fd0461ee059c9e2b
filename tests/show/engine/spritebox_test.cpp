// SPDX-License-Identifier: GPL-3.0-or-later
// The sprite box model: ids, reads on missing objects, zoom, layers, blending,
// text measuring and the automatic advance with its border rule.
#include "qtbridge.h"
#include "qtclock.h"
#include "qtpainter.h"
#include "qttrace.h"
#include "scheduler.h"
#include "spritebox.h"
#include "spriteboxview.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

using namespace amor;

namespace {

// Every test gets its own temporary folder, virtual clock, capturing trace and a 1024 x 768 box
// with seven templates.
struct BoxFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<VirtualScheduler> clock = MakeVirtualScheduler();
    Trace trace;
    std::unique_ptr<SpriteBox> box;

    // Writes a solid-colour PNG of the given size into the temporary folder and returns its path
    // for use as a template picture.
    std::string picture(const QString &name, QSize size, QColor colour)
    {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        const QString path = dir.filePath(name + ".png");
        img.save(path);
        return path.toStdString();
    }

    void SetUp() override
    {
        trace.setClock(clock.get());
        trace.setCapture(true);
        std::vector<SpriteTemplate> t;
        t.push_back({.name = "red", .picture = picture("red", {100, 85}, Qt::red)});
        t.push_back({.name = "blue", .picture = picture("blue", {40, 44}, Qt::blue)});
        // The angle decides the direction of automatic advance: the Advance cases show 180 moving
        // down and 90 moving right.
        t.push_back({.name = "petal", .picture = picture("petal", {50, 31}, Qt::magenta), .angle = 180});
        t.push_back({.name = "right", .picture = picture("right", {10, 10}, Qt::green), .angle = 90});
        t.push_back({.name = "text", .caption = "x", .style = TextStyle{"Noto Sans CJK SC", 29, true, {255, 80, 128}}});
        t.push_back({.name = "big", .picture = picture("big", {1200, 1000}, Qt::darkGreen)});
        t.push_back({.name = "missing", .picture = dir.filePath("none.png").toStdString(), .standInSize = {30, 22}});
        // The box gets the trace so the tests can count the events it records.
        box = std::make_unique<SpriteBox>("show", t, *clock, DefaultMetrics(), &trace);
        box->setSize({1024, 768});
    }
};

} // namespace

TEST_F(BoxFixture, IdsArePositiveUniqueAndMissingIdsReadZero)
{
    const int a = box->create("red", 10, 20);
    // The fourth argument creates the object hidden.
    const int b = box->create("blue", 0, 0, false);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    EXPECT_EQ(box->create("no such template", 0, 0), 0);
    EXPECT_EQ(box->width(a), 100);
    EXPECT_EQ(box->height(a), 85);
    EXPECT_FALSE(box->isVisible(b));
    EXPECT_EQ((QSize(box->width(box->create("missing", 0, 0)), 30)), QSize(30, 30));

    // Destroy takes a list, and an id that was never handed out is passed over.
    box->destroy({a, 999});
    EXPECT_FALSE(box->exists(a));
    // Every call on a missing or destroyed id leaves the box as it is, and every read gives 0.
    for (int id : {a, 999}) {
        box->move(id, 5, 5);
        box->setZoom(id, 500);
        box->setTransparency(id, 50);
        EXPECT_EQ(box->left(id), 0);
        EXPECT_EQ(box->top(id), 0);
        EXPECT_EQ(box->width(id), 0);
        EXPECT_EQ(box->height(id), 0);
    }
    // A destroyed id is never handed out again.
    EXPECT_GT(box->create("red", 0, 0), b + 1);
    box->destroyAll();
    EXPECT_EQ(box->objectCount(), 0);
}

TEST_F(BoxFixture, ZoomIsPerMilleOnBothAxesAndIgnoredUnlessBothPositive)
{
    const int id = box->create("red", 0, 0);
    // Sizes are size * zoom / 1000, truncated: 85 * 500 / 1000 = 42.5 gives 42, and at 10 per
    // mille 100 becomes 1 and 85 becomes 0. The three ignored rows keep that 10 x 10 zoom, hence 1
    // x 0.
    struct Case { int h, v, w, hgt; } cases[] = {
        {500, 500, 50, 42},   // 42.5 truncated
        {10, 10, 1, 0},
        {0, 0, 1, 0},         // ignored: keeps the previous zoom
        {-5, 700, 1, 0},      // ignored
        {700, 0, 1, 0},       // ignored
        {2000, 1000, 200, 85},
        {1000, 1000, 100, 85},
    };
    for (const Case &c : cases) {
        box->setZoom(id, c.h, c.v);
        EXPECT_EQ(box->width(id), c.w) << c.h << "," << c.v;
        EXPECT_EQ(box->height(id), c.hgt) << c.h << "," << c.v;
    }
    // Ignored calls leave no trace.
    EXPECT_EQ(EventsOf(trace, "zoom").size(), 4);
}

TEST_F(BoxFixture, LayersThenCreationOrderDecideWhatIsOnTop)
{
    const int a = box->create("red", 0, 0);
    const int b = box->create("blue", 0, 0);
    const int c = box->create("red", 0, 0);
    // ids() lists objects bottom to top: first by layer, then by creation order within a layer.
    EXPECT_EQ(box->ids(), (std::vector<int>{a, b, c}));
    box->setLayer(a, 1);
    EXPECT_EQ(box->ids(), (std::vector<int>{b, c, a}));
    box->setLayer(c, 1);
    EXPECT_EQ(box->ids(), (std::vector<int>{b, a, c}));

    const QImage img = RenderSpriteBox(*box);
    // All three objects cover (5, 5); with both reds hidden, the blue one below them shows.
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red)); // c, layer 1, newest
    box->setVisible(c, false);
    box->setVisible(a, false);
    EXPECT_EQ(RenderSpriteBox(*box).pixelColor(5, 5), QColor(Qt::blue));
}

TEST_F(BoxFixture, TransparencyBlendsLinearly)
{
    box->setBackground(FromQt(QColor(Qt::black)));
    const int id = box->create("red", 0, 0);
    // The drawn red is 255 * (100 - t) / 100 over black: at 25 that is 191.25, and at 50 it is
    // 127.5, so the check allows a difference of 1.
    for (auto [t, red] : {std::pair{0, 255}, {25, 191}, {50, 128}, {100, 0}}) {
        box->setTransparency(id, t);
        const QColor px = RenderSpriteBox(*box).pixelColor(10, 10);
        EXPECT_NEAR(px.red(), red, 1) << t;
        EXPECT_EQ(px.green(), 0);
    }
}

TEST_F(BoxFixture, TextObjectsMeasureAsTheirPlainSingleLineText)
{
    // Same family, pixel size and weight as the "text" template's style.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(29);
    font.setWeight(QFont::Bold);
    const QFontMetrics fm(font);
    // Markup and entities are measured as literal characters, and an empty caption still has the
    // font's height.
    for (const QString &caption : {QStringLiteral("我爱你"), QStringLiteral("<b>x</b>&amp;"), QString()}) {
        box->setCaption("text", caption.toStdString());
        const int id = box->create("text", 0, 0);
        EXPECT_EQ(box->width(id), fm.horizontalAdvance(caption)) << caption.toStdString();
        EXPECT_EQ(box->height(id), fm.height());
        EXPECT_EQ(box->caption(id), caption.toStdString());
    }
    // Objects keep the caption they were created with.
    box->setCaption("text", "A");
    const int a = box->create("text", 0, 0);
    box->setCaption("text", "BBBB");
    EXPECT_EQ(box->caption(a), "A");

    // Markup is drawn as its characters: a bold tag must widen the drawn text.
    box->setBackground(FromQt(QColor(Qt::white)));
    box->destroyAll();
    box->setCaption("text", "<b>");
    const int tag = box->create("text", 0, 0);
    const QImage img = RenderSpriteBox(*box);
    // Counts non-white pixels inside the object's own rectangle.
    int inked = 0;
    for (int x = 0; x < box->width(tag); ++x)
        for (int y = 0; y < box->height(tag); ++y)
            inked += img.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(inked, 50);
}

TEST_F(BoxFixture, LongTextIsClippedByTheBoxNotWrapped)
{
    box->setBackground(FromQt(QColor(Qt::white)));
    // 200 copies of one character, placed at -300, run past both sides of the 1024-pixel box.
    box->setCaption("text", QString(200, QChar(0x7231)).toStdString());
    const int id = box->create("text", -300, 0);
    EXPECT_GT(box->width(id), 1024 + 300);
    const QImage img = RenderSpriteBox(*box);
    // Only the first row of the box holds ink: nothing was wrapped onto a second line.
    const int h = box->height(id);
    bool belowInk = false;
    // Every third column of the row 5 pixels below the text must still be background.
    for (int x = 0; x < 1024; x += 3)
        belowInk |= img.pixelColor(x, h + 5) != QColor(Qt::white);
    EXPECT_FALSE(belowInk);
}

// One advance case: the template and start point, how long the clock runs, and whether the object
// should still exist and where.
struct AdvanceCase {
    const char *name;
    std::string tpl;
    int x, y;
    int afterMs;
    bool exists;
    int left, top;
};
void PrintTo(const AdvanceCase &c, std::ostream *os) { *os << c.name; }

class Advance : public BoxFixture, public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(Advance, MovesAlongTheAngleUntilNoPartIsInside)
{
    const AdvanceCase &c = GetParam();
    const int id = box->create(c.tpl, c.x, c.y);
    // Judged by the cases, the object moves 5 pixels every 100 ms along its template's angle.
    box->autoAdvance(id, 5, 100, true, true);
    clock->advance(c.afterMs);
    EXPECT_EQ(box->exists(id), c.exists);
    if (c.exists) {
        EXPECT_EQ(box->left(id), c.left);
        EXPECT_EQ(box->top(id), c.top);
    }
}

// The petal is 50 x 31 on a 1024 x 768 box. At x = 1024 nothing of it is inside, yet it goes only
// at the first step. After 153 steps its top is 765, still inside; at 154 it is 770, past the
// bottom. A top edge above the box does not stop it.
INSTANTIATE_TEST_SUITE_P(
    SpriteBox, Advance,
    ::testing::Values(
        AdvanceCase{"down_after_one_step", "petal", 300, 0, 100, true, 300, 5},
        AdvanceCase{"not_yet_moved", "petal", 300, 0, 99, true, 300, 0},
        AdvanceCase{"top_edge_does_not_stop", "petal", 300, -30, 100, true, 300, -25},
        AdvanceCase{"at_x_equal_width_gone_after_first_step", "petal", 1024, 0, 100, false, 0, 0},
        AdvanceCase{"at_x_equal_width_before_first_step", "petal", 1024, 0, 99, true, 1024, 0},
        AdvanceCase{"last_row_inside", "petal", 0, 0, 100 * 153, true, 0, 765},
        AdvanceCase{"gone_once_top_reaches_bottom", "petal", 0, 0, 100 * 154, false, 0, 0},
        AdvanceCase{"angle_90_moves_right", "right", 0, 50, 300, true, 15, 50}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoxFixture, AdvanceStepsAreNotTracedButTheEndIs)
{
    // The first step at 100 ms brings the top to 765, still inside; the second, at 200 ms, brings
    // it to 770 and the object is destroyed.
    const int id = box->create("petal", 0, 760);
    box->autoAdvance(id, 5, 100, true, true);
    clock->advance(1000);
    EXPECT_FALSE(box->exists(id));
    EXPECT_EQ(EventsOf(trace, "move").size(), 0);
    ASSERT_EQ(EventsOf(trace, "destroy").size(), 1);
    EXPECT_EQ(EventsOf(trace, "destroy")[0].value("t").toInt(), 200);
    const QJsonObject create = EventsOf(trace, "create")[0];
    EXPECT_EQ(create.value("box").toString(), "show");
    EXPECT_EQ(create.value("w").toInt(), 50);
    EXPECT_EQ(create.value("h").toInt(), 31);
    // No timer stays armed for a destroyed object.
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(BoxFixture, LargeZoomedPictureRendersScaled)
{
    const int id = box->create("red", 0, 0);
    // 20,000 per mille is twenty times: the red picture becomes 2000 x 1700 and covers the box's
    // last pixel.
    box->setZoom(id, 20000); // 2000 x 1700, far larger than the box
    const QImage img = RenderSpriteBox(*box);
    EXPECT_EQ(img.pixelColor(1023, 767), QColor(Qt::red));
    // At 100 per mille the picture is 10 x 8, so (12, 12) shows the background.
    box->setZoom(id, 100);
    const QImage small = RenderSpriteBox(*box);
    EXPECT_EQ(small.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(small.pixelColor(12, 12), ToQt(box->background()));
}

TEST_F(BoxFixture, LargePictureIsGivenBackWhenUnusedAndReadAgainWhenNeeded)
{
    // Destroying a while b still uses the picture must not lose it; after destroyAll, a new object
    // reads the size and pixels again.
    const int a = box->create("big", 0, 0);
    const int b = box->create("big", 10, 10);
    box->destroy(a);
    EXPECT_EQ(RenderSpriteBox(*box).pixelColor(20, 20), QColor(Qt::darkGreen));
    box->destroyAll();
    const int c = box->create("big", 0, 0);
    EXPECT_EQ(box->width(c), 1200);
    EXPECT_EQ(box->height(c), 1000);
    EXPECT_EQ(RenderSpriteBox(*box).pixelColor(5, 5), QColor(Qt::darkGreen));
    EXPECT_FALSE(box->exists(b));
}
