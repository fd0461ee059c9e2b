// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The busiest still of the show for the benches: the heart's every dot and the
// bouquet in the middle of the screen, on the show's own sprite box.
#include "segments.h"
#include "spritebox.h"

namespace amor::bench {

inline void FillHeartAndBouquet(SpriteBox &box, Scheduler &clock, Size screen)
{
    show::ShowContext ctx;
    ctx.scheduler = &clock;
    ctx.box = &box;
    ctx.screenSize = [screen] { return screen; };
    show::LoadHeartPoints(ctx);
    const Size cell = show::HeartCellSize(screen);
    for (size_t i = 0; i < ctx.heart.outerX.size(); ++i) {
        const Point p = show::HeartDotPosition(ctx.heart.outerX[i], ctx.heart.outerY[i], cell.w, cell.h);
        box.create("动画物体1", p.x, p.y);
    }
    for (size_t i = 0; i < ctx.heart.innerX.size(); ++i) {
        const Point p = show::HeartDotPosition(ctx.heart.innerX[i], ctx.heart.innerY[i], cell.w, cell.h);
        box.create("动画物体1", p.x, p.y);
    }
    const int bouquet = box.create("动画物体_玫瑰花束", 0, 0);
    box.move(bouquet, int(screen.w / 2 - box.width(bouquet) / 2.0), int(screen.h / 2 - box.height(bouquet) / 2.0));
}

} // namespace amor::bench
