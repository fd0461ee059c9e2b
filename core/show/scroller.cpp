// SPDX-License-Identifier: GPL-3.0-or-later
// The confession scroller: the confession lines roll upward through the middle
// half of the screen, one new line every two seconds at the band's lower edge;
// lines that have risen above the band's upper edge vanish. At the end the
// remaining lines leave oldest first, sliding alternately right and left.
#include "segment_util.h"
#include "segments.h"
#include "templatenames.h"

#include "scheduler.h"
#include "spritebox.h"

namespace amor::show {

void ConfessionScroller(ShowContext &ctx)
{
    using namespace detail;
    SpriteBox &box = *ctx.box;
    Scheduler &clock = *ctx.scheduler;
    const std::vector<std::string> lines = DisplayLines(ctx, ctx.texts.confession);

    // One line of the template's font, measured on its own caption; the measuring
    // object stays hidden until the final clear.
    const int measure = box.create(tpl::kConfession, 0, 0, false);
    const int lineH = box.height(measure);

    const double H = ScreenH(ctx);
    const int topLimit = static_cast<int>(H / 2 - H / 4);
    const int startY = static_cast<int>(H / 2 + H / 4);

    std::vector<int> shown; // every line's object, destroyed ones included
    for (const std::string &line : lines) {
        for (int id : shown) {
            const int w = box.width(id);
            const int top = box.top(id);
            box.move(id, Centred(ScreenW(ctx), w), top - lineH);
            // A line whose top was still at topLimit survives this step.
            if (top < topLimit)
                box.destroy(id);
            box.redraw();
        }
        box.setCaption(tpl::kConfession, line);
        const int id = box.create(tpl::kConfession, 0, 0, true);
        shown.push_back(id);
        box.move(id, Centred(ScreenW(ctx), box.width(id)), startY);
        box.redraw();
        clock.wait(2000);
    }

    // Exit slides: 50 one-pixel steps, right then left in turn; lines already gone
    // are skipped without changing the direction.
    int toggle = 0;
    for (int id : shown) {
        if (!box.exists(id))
            continue;
        const int dx = toggle == 0 ? 1 : -1;
        for (int i = 0; i < 50; ++i) {
            box.move(id, box.left(id) + dx, box.top(id));
            clock.wait(10);
        }
        box.destroy(id);
        box.redraw();
        toggle = 1 - toggle;
    }

    box.destroyAll();
    box.redraw();
}

} // namespace amor::show
