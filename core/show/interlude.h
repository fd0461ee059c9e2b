// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture interludes: a small window with an animated picture that fades in
// from alpha 1 to 255 in 10 ms steps, then starts its animation, holds it and goes.
// This is the model; the window (or the frame renderer) shows its alpha and frame.
#include "media.h"
#include "platform.h"

#include <functional>
#include <string>

namespace amor {
class Scheduler;
class Trace;
}

namespace amor::show {

inline constexpr int kInterludeWidth = 400;
inline constexpr int kInterludeHeight = 372;
inline constexpr int kOpeningHoldMs = 6000;
inline constexpr int kClosingHoldMs = 10000;

class PictureInterlude {
public:
    // win: "opening" or "closing" (trace name); animation: its frames and delays.
    PictureInterlude(std::string win, media::Animation animation, Scheduler &scheduler, Trace *trace);
    ~PictureInterlude();
    PictureInterlude(const PictureInterlude &) = delete;
    PictureInterlude &operator=(const PictureInterlude &) = delete;

    const std::string &name() const { return win_; }
    const std::string &animationId() const { return animation_.id; }
    // Fade-in, animation start, hold. Returns when the window is due to go.
    void run(int holdMs);

    int alpha() const { return alpha_; }
    bool playing() const { return timer_ != 0; }
    // Frames shown since the start (the first frame is 0); the animation's frame
    // on screen is frameIndex() modulo its number of frames.
    int frameIndex() const { return frameIndex_; }
    int frameOnScreen() const;
    // Paints the window's face (white, the black picture box, the frame) with its
    // top-left corner at origin.
    void paintFace(Painter &p, Point origin = {}) const;

    // Called on every change of alpha, and when the next frame is due on screen.
    std::function<void(int alpha)> onAlpha;
    std::function<void()> onFrame;

private:
    struct Frames {
        std::string id;
        std::vector<int> delaysMs;
    };
    int delayOf(int frameIndex) const;
    void advance();

    std::string win_;
    Frames animation_;
    Scheduler &scheduler_;
    Trace *trace_;
    int frameIndex_ = 0;
    int alpha_ = 0;
    int timer_ = 0;
};

} // namespace amor::show
