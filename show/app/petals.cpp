/*
 * Makes the falling petals: a repeating 10 ms timer rolls an x position and a number each tick,
 * and only a few numbers create a petal at the top of the screen-sized box, which then moves it by
 * itself. The templates name the four petal pictures those numbers pick.
 */
#include "petals.h"

#include "scheduler.h"

namespace amor::show {

QList<SpriteTemplate> PetalWindowTemplates()
{
    auto petal = [](const char *name, QSize size) {
        SpriteTemplate t;
        t.name = QString::fromUtf8(name);
        t.picture = QStringLiteral(":/show/") + t.name;
        t.angle = 180;
        t.standInSize = size;
        return t;
    };
    return {petal("动画物体_花瓣1", {50, 31}), petal("动画物体_花瓣2", {40, 44}),
            petal("动画物体_花瓣3", {35, 37}), petal("动画物体_花瓣4", {30, 22})};
}

// Only 16 of the 500 possible rolls (four runs of four) pick a petal; r = 92 gives 花瓣1, while r =
// 15 gives an empty name and that tick creates nothing.
QString PetalForRoll(int r)
{
    if (r >= 11 && r <= 14)
        return QStringLiteral("动画物体_花瓣2");
    if (r >= 91 && r <= 94)
        return QStringLiteral("动画物体_花瓣1");
    if (r >= 181 && r <= 184)
        return QStringLiteral("动画物体_花瓣3");
    if (r >= 261 && r <= 264)
        return QStringLiteral("动画物体_花瓣4");
    return {};
}

PetalLayer::PetalLayer(Scheduler &scheduler, Trace *trace, Random &random, QSize screen)
    : scheduler_(scheduler), random_(random),
      box_(QStringLiteral("petal"), PetalWindowTemplates(), scheduler, trace)
{
    box_.setSize(screen);
    timer_ = scheduler_.startTimer(10, true, [this] { tick(); });
}

PetalLayer::~PetalLayer()
{
    scheduler_.stopTimer(timer_);
}

void PetalLayer::tick()
{
    int x, r;
    // When set, rolls_ replaces both random rolls.
    if (rolls_) {
        std::tie(x, r) = rolls_();
    } else {
        x = random_.roll(0, box_.size().width());
        r = random_.roll(1, 500);
    }
    const QString tpl = PetalForRoll(r);
    if (tpl.isEmpty())
        return;
    const int id = box_.create(tpl, x, 0, true);
    // Never waits: the box moves the petal by itself from here on.
    box_.autoAdvance(id, 5, 100, true, true);
}

} // namespace amor::show
