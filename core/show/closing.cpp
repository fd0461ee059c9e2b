// SPDX-License-Identifier: GPL-3.0-or-later
// The closing words: the closing lines build up one every two seconds as a block
// centred on the screen, leave one by one with a short slide to the right, and
// the final picture fades in in the middle of the screen.
#include "segment_util.h"
#include "segments.h"
#include "templatenames.h"

#include "scheduler.h"
#include "spritebox.h"

namespace amor::show {

void ClosingWords(ShowContext &ctx)
{
    using namespace detail;
    SpriteBox &box = *ctx.box;
    Scheduler &clock = *ctx.scheduler;
    const std::vector<std::string> lines = DisplayLines(ctx, ctx.texts.closing);
    const size_t n = lines.size();

    std::vector<int> shown;
    for (size_t i = 0; i < n; ++i) {
        box.setCaption(tpl::kClosing, lines[i]);
        const int id = box.create(tpl::kClosing, 0, 0, false);
        shown.push_back(id);
        const int w = box.width(id);
        const double h = box.height(id);
        // Top of a block of n lines of this line's height, centred on the screen.
        const int top0 = static_cast<int>(ScreenH(ctx) / 2.0 - h * double(n) / 2);
        box.move(id, Centred(ScreenW(ctx), w), static_cast<int>(top0 + h * double(i)));
        box.setVisible(id, true);
        clock.wait(2000);
    }
    clock.wait(5000);

    for (int id : shown) {
        for (int k = 0; k < 50; ++k) {
            box.move(id, box.left(id) + 1, box.top(id));
            clock.wait(10);
        }
        box.destroy(id);
    }
    clock.wait(2000);

    const int picture = box.create(tpl::kAmorPicture, 0, 0, true);
    box.setTransparency(picture, 100);
    CentreObject(ctx, picture);
    for (int i = 1; i <= 100; ++i) {
        box.setTransparency(picture, 100 - i);
        clock.wait(100);
    }
    clock.wait(2000);
    box.destroy(picture);
}

} // namespace amor::show
