// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The segments of the show, each run on the show window's sprite box and called by
// the timeline in its fixed order. They only wait through the scheduler.
#include "block.h"
#include "lunar.h"
#include "types.h"

#include <functional>
#include <string>
#include <vector>

namespace amor {
class Scheduler;
class SpriteBox;
struct SpriteTemplate;
}

namespace amor::show {

// Run-wide state of the heart figure.
struct HeartState {
    std::vector<int> outerX, outerY; // OuterHeartPoints
    std::vector<int> innerX, innerY; // InnerHeartPoints
    std::vector<int> innerObjects;   // InnerHeartObjects
};

// Object ids kept by the flower presentation for the timeline's removal.
struct FlowerIds {
    int morningGlory = 0;
    int flower = 0;
    int heartOfRoses = 0;
};

struct ShowContext {
    Scheduler *scheduler = nullptr;
    SpriteBox *box = nullptr;           // the show window's box (screen coordinates)
    std::function<Size()> screenSize;   // W x H, read afresh where used
    BlockTexts texts;                   // the block's fields by name (line encoding, codec bytes)
    // The text codec: block bytes to UTF-8.
    std::function<std::string(const std::string &)> decode;
    Date today;                         // the local date the festival gate tests
    HeartState heart;
    FlowerIds flowers;
};

// Hidden templates of the show window's sprite box.
std::vector<SpriteTemplate> ShowWindowTemplates();

// Heart figure.
// Grid step for a screen: ((W - 98) / 43, (H - 86) / 34), each cut toward zero.
Size HeartCellSize(Size screen);
// Top-left corner of the dot for grid point (x, y).
Point HeartDotPosition(int x, int y, int cellWidth, int cellHeight);
void LoadHeartPoints(ShowContext &ctx);
void DrawOuterHeart(ShowContext &ctx, int cellWidth, int cellHeight);
void DrawInnerHeart(ShowContext &ctx, int cellWidth, int cellHeight);

// Confession scroller.
void ConfessionScroller(ShowContext &ctx);

// Flower presentation, its five steps.
void CornerMorningGlory(ShowContext &ctx);
void CornerFlower(ShowContext &ctx);
void RoseBouquet(ShowContext &ctx);
void WordsAfterFlowers(ShowContext &ctx);
void HeartOfRoses(ShowContext &ctx);

// Closing words.
void ClosingWords(ShowContext &ctx);

// Festival segments (the gate itself: EvaluateFestivalGate in lunar.h).
bool FestivalGateOpen(const Date &date);
void FestivalOpening(ShowContext &ctx);
void FestivalFinale(ShowContext &ctx);

} // namespace amor::show
