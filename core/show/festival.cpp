// SPDX-License-Identifier: GPL-3.0-or-later
// The Qixi festival segments: the gate (lunar 7/1 to 7/7, a leap seventh month
// included), the opening (a pink heart with the festival text above it) and the
// finale (one picture crossing from left to right, another dropping from the top).
#include "segment_util.h"
#include "segments.h"
#include "templatenames.h"

#include "lunar.h"
#include "scheduler.h"
#include "spritebox.h"

namespace amor::show {

namespace {

using detail::Centred;
using detail::ScreenH;
using detail::ScreenW;

constexpr int kSlideStepsPerFrame = 5;
constexpr int kSlideFrameMs = 16;

// The slides move one pixel per step. Steps are paced by the clock rather than by
// the speed of the machine: every kSlideStepsPerFrame steps the slide waits for the
// next frame of kSlideFrameMs, counted from the start of the slide, so a slow
// machine catches up instead of drifting. 5 px per 16 ms is about 310 px/s.
class SlidePacer {
public:
    explicit SlidePacer(Scheduler &clock) : clock_(clock), start_(clock.nowMs()) {}
    void step()
    {
        if (++steps_ % kSlideStepsPerFrame != 0)
            return;
        const std::int64_t due = start_ + (steps_ / kSlideStepsPerFrame) * kSlideFrameMs;
        const std::int64_t rest = due - clock_.nowMs();
        if (rest > 0)
            clock_.wait(static_cast<int>(rest));
    }

private:
    Scheduler &clock_;
    std::int64_t start_;
    std::int64_t steps_ = 0;
};

// "a < b" as long as the difference is below -0.0000001.
bool Below(double a, double b) { return a - b < -0.0000001; }

} // namespace

bool FestivalGateOpen(const Date &date)
{
    return EvaluateFestivalGate(date).open;
}

void FestivalOpening(ShowContext &ctx)
{
    SpriteBox &box = *ctx.box;
    const int heart = box.create(tpl::kPinkHeart, 0, 0, true);
    detail::CentreObject(ctx, heart);
    const int text = box.create(tpl::kFestivalText, 0, 0, true);
    detail::CentreObject(ctx, text);
    box.setLayer(text, 1);
    ctx.scheduler->busyWait(5000);
    box.destroy(heart);
    box.destroy(text);
}

void FestivalFinale(ShowContext &ctx)
{
    SpriteBox &box = *ctx.box;
    Scheduler &clock = *ctx.scheduler;

    // Every slide also ends when its object is gone: an object that cannot be read
    // reads as 0 and would otherwise never reach its goal.

    // The first picture crosses from just beyond the left edge to the middle,
    // stands for 3 s and leaves past the right edge.
    const int qixi = box.create(tpl::kQixi, 0, 0, true);
    box.setZoom(qixi, 500);
    box.move(qixi, -box.width(qixi), Centred(ScreenH(ctx), box.height(qixi)));
    auto stepRight = [&] {
        box.setZoom(qixi, 500);
        box.move(qixi, box.left(qixi) + 1, Centred(ScreenH(ctx), box.height(qixi)));
        clock.processPendingEvents();
    };
    {
        SlidePacer pace(clock);
        while (box.exists(qixi) && Below(box.left(qixi), ScreenW(ctx) / 2.0 - box.width(qixi) / 2.0)) {
            stepRight();
            pace.step();
        }
    }
    clock.busyWait(3000);
    {
        SlidePacer pace(clock);
        while (box.exists(qixi) && box.left(qixi) < ScreenW(ctx)) {
            stepRight();
            pace.step();
        }
    }
    box.destroy(qixi);

    // The second picture starts at 350 per mille just above the top edge, is drawn
    // at 500 per mille from its first step on, stands in the middle for 3 s and
    // drops out past the bottom edge.
    const int date = box.create(tpl::kQixiDate, 0, 0, true);
    box.setZoom(date, 350);
    box.move(date, Centred(ScreenW(ctx), box.width(date)), -box.height(date));
    auto stepDown = [&] {
        box.setZoom(date, 500);
        box.move(date, Centred(ScreenW(ctx), box.width(date)), box.top(date) + 1);
        clock.processPendingEvents();
    };
    {
        SlidePacer pace(clock);
        while (box.exists(date) && Below(box.top(date), ScreenH(ctx) / 2.0 - box.height(date) / 2.0)) {
            stepDown();
            pace.step();
        }
    }
    clock.busyWait(3000);
    {
        SlidePacer pace(clock);
        while (box.exists(date) && box.top(date) < ScreenH(ctx)) {
            stepDown();
            pace.step();
        }
    }
    box.destroy(date);
}

} // namespace amor::show
