// SPDX-License-Identifier: GPL-3.0-or-later
#include "interlude.h"

#include "scheduler.h"
#include "trace.h"

namespace amor::show {

// Copies the id and moves the frame delays into the interlude's own Frames, so the caller's
// Animation can go away; frameIndex_, alpha_ and timer_ start at 0, so playing() reads false until
// run() starts the animation.
PictureInterlude::PictureInterlude(std::string win, media::Animation animation, Scheduler &scheduler,
                                   Trace *trace)
    : win_(std::move(win)), animation_{animation.id, std::move(animation.delaysMs)},
      scheduler_(scheduler), trace_(trace)
{
    // The first frame stands still until the window is opaque.
}

PictureInterlude::~PictureInterlude()
{
    // The timer's callback captures this, so a pending timer is stopped here to keep advance()
    // from running on a destroyed interlude.
    if (timer_)
        scheduler_.stopTimer(timer_);
}

int PictureInterlude::frameOnScreen() const
{
    const int n = int(animation_.delaysMs.size());
    // Without frames the screen shows frame 0; with 40 frames, frameIndex_ 41 shows frame 1.
    return n > 0 ? frameIndex_ % n : 0;
}

int PictureInterlude::delayOf(int frameIndex) const
{
    const int n = int(animation_.delaysMs.size());
    const int d = n > 0 ? animation_.delaysMs[size_t(frameIndex % n)] : 0;
    // A missing, zero or negative delay becomes 100 ms, so the timer chain never re-arms at 0 ms.
    return d > 0 ? d : 100;
}

void PictureInterlude::advance()
{
    // Each frame arms the next with its own delay.
    timer_ = 0;
    // The timer that called this has fired, so its handle is cleared first; while onFrame runs,
    // playing() reads false.
    ++frameIndex_;
    if (onFrame)
        onFrame();
    // The delay is taken for the new index, so frame k stays up for delayOf(k) before the next
    // advance().
    timer_ = scheduler_.startTimer(delayOf(frameIndex_), false, [this] { advance(); });
}

void PictureInterlude::run(int holdMs)
{
    // 255 steps of 10 ms: about 2.55 s of fade, ending at full alpha 255 before the animation
    // starts.
    for (int a = 1; a <= 255; ++a) {
        alpha_ = a;
        if (trace_)
            trace_->event("alpha", {{"win", win_}, {"value", a}});
        if (onAlpha)
            onAlpha(a);
        scheduler_.wait(10);
    }
    if (trace_)
        trace_->event("gif", {{"win", win_}, {"action", "play"}});
    timer_ = scheduler_.startTimer(delayOf(frameIndex_), false, [this] { advance(); });
    // The hold counts from the animation's start, not the fade's; kOpeningHoldMs of 6000 at 100 ms
    // per frame is about 60 frames.
    scheduler_.wait(holdMs);
    // Ends the advance() chain before returning, so no frame changes after run() and playing()
    // reads false.
    if (timer_) {
        scheduler_.stopTimer(timer_);
        timer_ = 0;
    }
}

void PictureInterlude::paintFace(Painter &p, Point origin) const
{
    const Rect r{origin.x, origin.y, kInterludeWidth, kInterludeHeight};
    p.fillRect(r, {255, 255, 255, 255});
    p.fillRect(r, {0, 0, 0, 255}); // the picture box covers the whole window
    // The frame is scaled to the full 400 x 372 window rectangle at origin.
    p.drawAnimationFrame(animation_.id, frameOnScreen(), r);
}

} // namespace amor::show
