// SPDX-License-Identifier: GPL-3.0-or-later
#include "showrun.h"

#include "lunar.h"
#include "scheduler.h"
#include "spritebox.h"
#include "trace.h"

namespace amor::show {

void PaintUnderPetals(Painter &p, const ShowLayers &layers, const Rect &area)
{
    if (layers.backdropVisible)
        p.drawStretchedPicture(layers.backdrop, Rect{0, 0, layers.screen.w, layers.screen.h}, area);
    else
        p.drawDesktop(area);
}

void ComposeScreen(Painter &p, const ShowLayers &layers, const Rect &area, bool withPicture)
{
    p.save();
    p.clipTo(area);
    PaintUnderPetals(p, layers, area);
    if (layers.petals)
        layers.petals->paint(p, area);
    if (layers.show)
        layers.show->paint(p, area);
    if (withPicture && layers.picture && layers.picture->alpha() > 0) {
        const Rect r{layers.pictureAt.x, layers.pictureAt.y, kInterludeWidth, kInterludeHeight};
        if (r.intersects(area)) {
            p.setOpacity(layers.picture->alpha() / 255.0);
            layers.picture->paintFace(p, layers.pictureAt);
        }
    }
    p.restore();
}

ShowRun::ShowRun(ShowConfig config, Platform &platform, Scheduler &scheduler, Trace *trace)
    : config_(std::move(config)), platform_(platform), scheduler_(scheduler), trace_(trace)
{
    layers_.backdrop = config_.backdrop;
    platform_.setScene(this);
}

ShowRun::~ShowRun()
{
    if (trimTimer_)
        scheduler_.stopTimer(trimTimer_);
    platform_.setScene(nullptr);
}

void ShowRun::window(WindowId win, const char *action)
{
    if (trace_)
        trace_->event("window", {{"win", WindowName(win)}, {"action", action}});
}

void ShowRun::watch(SpriteBox &box, WindowId win)
{
    SpriteBox *b = &box;
    b->takeDirty(); // tracking starts with the first call: from the box's first change on
    box.addChangeListener([this, b, win] {
        for (const Rect &r : b->takeDirty())
            platform_.invalidate(win, r);
    });
}

int ShowRun::run()
{
    if (startUp())
        timeline();
    if (trace_)
        trace_->event("exit", {{"code", 0}});
    return 0;
}

bool ShowRun::startUp()
{
    // The start window loads first, hidden; its 500 ms timer trims the working set
    // for the whole run.
    window(WindowId::Start, "load");
    trimTimer_ = scheduler_.startTimer(500, true, [this] { platform_.trimMemory(); });

    // 1. The content fields are already parsed (config_.texts).
    // 2. Seed the random numbers from the tick count (or the given seed).
    auto clockSeed = [this] {
        return std::uint32_t(std::uint64_t(platform_.wallClockMs()) ^ std::uint64_t(scheduler_.nowMs()));
    };
    random_.seed(config_.seed ? *config_.seed : clockSeed());

    // 3. The backdrop: a picture beside the show, the sender's carried one or the
    //    built-in one, stretched over the screen.
    backdrop_ = ChooseBackdrop(platform_, config_.ownPicture, config_.backdrop, trace_);
    layers_.backdrop = backdrop_.id;
    const Size screen = platform_.screenSize();
    layers_.screen = screen;
    const Rect full{0, 0, screen.w, screen.h};
    platform_.createWindow(WindowId::Start, WindowSpec{full, false, false, kStartWindowTitle});

    // 4. Too narrow a screen: the message, then the end. Nothing shown or written.
    if (screen.w < kMinScreenWidth) {
        if (trace_)
            trace_->event("message", {{"title", kNarrowScreenTitle}, {"text", kNarrowScreenText}});
        platform_.message(kNarrowScreenTitle, kNarrowScreenText);
        return false;
    }

    // 5.-6. The petal window over the still hidden start window: the first petals
    // fall over the user's desktop.
    window(WindowId::Petal, "load");
    if (!config_.seed)
        random_.seed(clockSeed());
    petals_ = std::make_unique<PetalLayer>(scheduler_, platform_, trace_, random_, screen);
    layers_.petals = &petals_->box();
    watch(petals_->box(), WindowId::Petal);
    platform_.createWindow(WindowId::Petal, WindowSpec{full, true, true, {}});
    platform_.showWindow(WindowId::Petal);
    window(WindowId::Petal, "show");

    // 7. Ten seconds of petals.
    scheduler_.wait(10000);

    // 8. The opening picture window, modal: back here once it is gone.
    interlude(WindowId::Opening, config_.opening, kOpeningHoldMs);

    // 9. The backdrop covers the screen beneath the petals.
    layers_.backdropVisible = true;
    platform_.showWindow(WindowId::Start);
    window(WindowId::Start, "show");

    // 10. Music.
    song_ = &SongToPlay(config_.ownMusic, config_.embeddedMusic);
    music_ = ChooseMusic(platform_, *song_, trace_);
    if (!music_.playFile.empty()) {
        if (trace_) {
            TraceFields f{{"action", "play"}, {"file", music_.playFile}};
            if (!music_.userMusic && song_ != &config_.embeddedMusic)
                f.emplace_back("source", "carried");
            trace_->event("music", std::move(f));
        }
        platform_.playMusic(music_.playFile, music_.inRunFolder);
    }

    // 11. The show window: full screen, its box in screen coordinates, colour-keyed.
    window(WindowId::Show, "load");
    showBox_ = std::make_unique<SpriteBox>("show", ShowWindowTemplates(), scheduler_, platform_, trace_);
    showBox_->setSize(screen);
    layers_.show = showBox_.get();
    watch(*showBox_, WindowId::Show);
    platform_.createWindow(WindowId::Show, WindowSpec{full, true, true, {}});
    platform_.showWindow(WindowId::Show);
    window(WindowId::Show, "show");
    return true;
}

void ShowRun::interlude(WindowId win, const media::Animation &animation, int holdMs)
{
    window(win, "load");
    PictureInterlude picture(WindowName(win), animation, scheduler_, trace_);
    layers_.picture = &picture;
    layers_.pictureWindow = win;
    layers_.pictureAt = Point{int((layers_.screen.w - kInterludeWidth) / 2.0),
                              int((layers_.screen.h - kInterludeHeight) / 2.0)};
    const Rect face{0, 0, kInterludeWidth, kInterludeHeight};
    picture.onAlpha = [this, win](int alpha) { platform_.setWindowAlpha(win, alpha); };
    picture.onFrame = [this, win, face] { platform_.invalidate(win, face); };
    platform_.createWindow(win, WindowSpec{Rect{layers_.pictureAt.x, layers_.pictureAt.y, kInterludeWidth,
                                                kInterludeHeight},
                                           true, false, {}});
    platform_.setWindowAlpha(win, 0);
    platform_.showWindow(win);
    window(win, "show");
    picture.run(holdMs);
    window(win, "destroy");
    platform_.destroyWindow(win);
    layers_.picture = nullptr;
}

void ShowRun::timeline()
{
    ShowContext ctx;
    ctx.scheduler = &scheduler_;
    ctx.box = showBox_.get();
    ctx.screenSize = [this] { return platform_.screenSize(); };
    ctx.texts = config_.texts;
    ctx.decode = [this](const std::string &bytes) { return platform_.decodeText(bytes); };
    ctx.today = config_.today ? *config_.today : platform_.today();

    // 1.-3. Pause, the heart's points, the grid step from the screen size.
    scheduler_.wait(3000);
    LoadHeartPoints(ctx);
    cell_ = HeartCellSize(platform_.screenSize());

    // 4. The festival gate, evaluated once.
    const FestivalGate gate = EvaluateFestivalGate(ctx.today);
    festival_ = gate.open;
    if (trace_)
        trace_->event("festival", {{"date", ctx.today.iso()},
                                   {"month", gate.month},
                                   {"day", gate.day},
                                   {"leap", gate.leap},
                                   {"open", gate.open}});

    // 5. The show window's colour key once more.
    platform_.refreshColourKey(WindowId::Show);

    if (festival_)
        FestivalOpening(ctx);
    ConfessionScroller(ctx);
    scheduler_.wait(3000);

    CornerMorningGlory(ctx);
    CornerFlower(ctx);
    RoseBouquet(ctx);
    WordsAfterFlowers(ctx);
    HeartOfRoses(ctx);
    scheduler_.wait(5000);
    showBox_->destroy(ctx.flowers.heartOfRoses);
    showBox_->destroy(ctx.flowers.morningGlory);
    showBox_->destroy(ctx.flowers.flower);

    if (festival_)
        FestivalFinale(ctx);
    DrawOuterHeart(ctx, cell_.w, cell_.h);
    DrawInnerHeart(ctx, cell_.w, cell_.h);
    scheduler_.wait(6000);

    ClosingWords(ctx);
    interlude(WindowId::Closing, config_.closing, kClosingHoldMs);
    scheduler_.wait(6000);

    // The end: music off, the show's own music file gone.
    platform_.stopMusic();
    if (trace_)
        trace_->event("music", {{"action", "stop"}});
    ReleaseMusic(platform_, music_, song_ ? *song_ : config_.embeddedMusic, trace_);
}

void ShowRun::paintWindow(WindowId id, Painter &p, const Rect &area) const
{
    switch (id) {
    case WindowId::Start:
        p.drawStretchedPicture(layers_.backdrop, Rect{0, 0, layers_.screen.w, layers_.screen.h}, area);
        return;
    case WindowId::Petal:
    case WindowId::Show: {
        const SpriteBox *box = id == WindowId::Petal ? layers_.petals : layers_.show;
        p.fillRect(area, box ? box->background() : kColourKey);
        if (box)
            box->paint(p, area);
        return;
    }
    case WindowId::Opening:
    case WindowId::Closing:
        if (layers_.picture && layers_.pictureWindow == id)
            layers_.picture->paintFace(p);
        return;
    }
}

void ShowRun::paintScreen(Painter &p, const Rect &area, bool withPicture) const
{
    ComposeScreen(p, layers_, area, withPicture);
}

} // namespace amor::show
