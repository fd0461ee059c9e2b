// SPDX-License-Identifier: GPL-3.0-or-later
#include "petals.h"

#include "media.h"
#include "scheduler.h"

#include <tuple>

namespace amor::show {

std::vector<SpriteTemplate> PetalWindowTemplates()
{
    auto petal = [](const char *name, Size size) {
        SpriteTemplate t;
        t.name = name;
        t.picture = media::ShowPictureId(name);
        t.angle = 180;
        t.standInSize = size;
        return t;
    };
    return {petal("动画物体_花瓣1", {50, 31}), petal("动画物体_花瓣2", {40, 44}),
            petal("动画物体_花瓣3", {35, 37}), petal("动画物体_花瓣4", {30, 22})};
}

std::string PetalForRoll(int r)
{
    // Only 16 of the 500 rolls drop a petal (four ranges of four values). That is 3.2% per tick,
    // so at 100 ticks a second about 3.2 petals fall each second.
    if (r >= 11 && r <= 14)
        return "动画物体_花瓣2";
    if (r >= 91 && r <= 94)
        return "动画物体_花瓣1";
    if (r >= 181 && r <= 184)
        return "动画物体_花瓣3";
    if (r >= 261 && r <= 264)
        return "动画物体_花瓣4";
    return {};
}

PetalLayer::PetalLayer(Scheduler &scheduler, const Metrics &metrics, Trace *trace, Random &random,
                       Size screen)
    : scheduler_(scheduler), random_(random), box_("petal", PetalWindowTemplates(), scheduler, metrics, trace)
{
    // The box is sized before the repeating 10 ms timer starts, so the first tick already rolls x
    // over the screen width.
    box_.setSize(screen);
    timer_ = scheduler_.startTimer(10, true, [this] { tick(); });
}

// The destructor body runs before box_ is destroyed, so no tick reaches a dead box.
PetalLayer::~PetalLayer() { scheduler_.stopTimer(timer_); }

void PetalLayer::tick()
{
    int x, r;
    if (rolls_) {
        // A test hook replaces both rolls at once.
        std::tie(x, r) = rolls_();
    } else {
        // The range is inclusive, so a petal may start at x equal to the width.
        x = random_.roll(0, box_.size().w);
        r = random_.roll(1, 500);
    }
    const std::string tpl = PetalForRoll(r);
    if (tpl.empty())
        return;
    const int id = box_.create(tpl, x, 0, true);
    // Never waits: the box moves the petal by itself from here on.
    box_.autoAdvance(id, 5, 100, true, true);
}

} // namespace amor::show
