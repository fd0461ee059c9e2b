// SPDX-License-Identifier: GPL-3.0-or-later
// The flower presentation: two corner flowers, a rose bouquet growing from its
// centre and shrinking away, the words after the flowers fading in and out line
// by line, and a heart of roses that grows, beats ten times and shrinks.
#include "segment_util.h"
#include "segments.h"
#include "templatenames.h"

#include "scheduler.h"
#include "spritebox.h"

namespace amor::show {

using detail::CentreObject;
using detail::ScreenW;

void CornerMorningGlory(ShowContext &ctx)
{
    ctx.flowers.morningGlory = ctx.box->create(tpl::kMorningGlory, 0, 0, true);
}

void CornerFlower(ShowContext &ctx)
{
    // 50 pixels of the 300-wide flower lie beyond the right edge, 20 above the top.
    ctx.flowers.flower = ctx.box->create(tpl::kFlower, ScreenW(ctx) - 250, -20, true);
}

void RoseBouquet(ShowContext &ctx)
{
    SpriteBox &box = *ctx.box;
    Scheduler &clock = *ctx.scheduler;
    const int id = box.create(tpl::kBouquet, ScreenW(ctx) - 250, -20, true);
    CentreObject(ctx, id);
    box.setZoom(id, 1);
    for (int i = 1; i <= 100; ++i) {
        box.setZoom(id, 10 * i);
        CentreObject(ctx, id);
        clock.wait(50);
    }
    box.redraw();
    clock.wait(5000);
    // Shrinks toward its top-left corner; the last request (zoom 0) is ignored by
    // the box, so the bouquet leaves at zoom 10.
    for (int i = 1; i <= 100; ++i) {
        box.setZoom(id, 1000 - 10 * i);
        clock.wait(30);
    }
    box.destroy(id);
    box.redraw();
}

void WordsAfterFlowers(ShowContext &ctx)
{
    SpriteBox &box = *ctx.box;
    Scheduler &clock = *ctx.scheduler;
    for (const std::string &line : detail::DisplayLines(ctx, ctx.texts.afterFlowers)) {
        box.setCaption(tpl::kAfterFlowers, line);
        const int id = box.create(tpl::kAfterFlowers, 0, 0, true);
        CentreObject(ctx, id);
        box.setTransparency(id, 100);
        for (int i = 1; i <= 50; ++i) {
            box.setTransparency(id, 100 - 2 * i);
            clock.wait(50);
        }
        box.setTransparency(id, 0);
        clock.wait(500);
        for (int i = 1; i <= 50; ++i) {
            box.setTransparency(id, 2 * i);
            box.redraw();
            clock.wait(50);
        }
        box.destroy(id);
    }
    box.redraw();
    clock.wait(3000);
}

void HeartOfRoses(ShowContext &ctx)
{
    SpriteBox &box = *ctx.box;
    Scheduler &clock = *ctx.scheduler;
    const int id = box.create(tpl::kHeartOfRoses, 20, 0, true);
    ctx.flowers.heartOfRoses = id;
    CentreObject(ctx, id);
    // Grows from the top-left corner of its centred full-size place.
    for (int i = 1; i <= 100; ++i) {
        box.setZoom(id, 10 * i);
        clock.wait(50);
    }
    box.redraw();
    // Each beat shrinks toward the centre in five steps, then snaps back to full
    // size where it stands; the next beat's first step centres it again.
    for (int k = 1; k <= 10; ++k) {
        for (int i = 1; i <= 5; ++i) {
            box.setZoom(id, 1000 - 100 * i);
            CentreObject(ctx, id);
            clock.wait(100);
        }
        box.setZoom(id, 1000);
    }
    box.redraw();
    CentreObject(ctx, id);
    for (int i = 1; i <= 100; ++i) {
        box.setZoom(id, 1000 - 10 * i);
        CentreObject(ctx, id);
        clock.wait(50);
    }
    box.destroy(id);
    box.redraw();
}

} // namespace amor::show
