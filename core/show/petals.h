// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The falling petals: a full-screen layer whose 10 ms tick now and then drops a
// petal at a random place along the top edge; each petal falls 5 px every 100 ms
// and is destroyed once it has left the screen.
#include "spritebox.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace amor {
class Scheduler;
class Trace;
}

namespace amor::show {

// The run's random numbers: integers in inclusive ranges.
class Random {
public:
    void seed(std::uint32_t s) { engine_.seed(s); }
    int roll(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

private:
    std::mt19937 engine_{1};
};

// The petal window's four templates (all falling straight down, angle 180).
std::vector<SpriteTemplate> PetalWindowTemplates();

// The petal template a roll r (1..500) picks, or an empty name for no petal.
std::string PetalForRoll(int r);

class PetalLayer {
public:
    // The layer's box is sized to `screen`; the tick starts at once.
    PetalLayer(Scheduler &scheduler, const Metrics &metrics, Trace *trace, Random &random, Size screen);
    ~PetalLayer();
    SpriteBox &box() { return box_; }
    // One tick: roll x in 0..screen width, then r in 1..500; maybe drop a petal.
    void tick();
    // Replaces the random rolls (tests): returns {x, r} for each tick.
    void setRollsForTest(std::function<std::pair<int, int>()> rolls) { rolls_ = std::move(rolls); }

private:
    Scheduler &scheduler_;
    Random &random_;
    SpriteBox box_;
    int timer_ = 0;
    std::function<std::pair<int, int>()> rolls_;
};

} // namespace amor::show
