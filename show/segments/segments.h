#pragma once
// The segments of the show, each run on the show window's sprite box and called by
// the timeline in its fixed order. They only wait through the scheduler.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

namespace amor {
class Scheduler;
class SpriteBox;
struct SpriteTemplate;
}

namespace amor::show {

// Run-wide state of the heart figure.
struct HeartState {
    QList<int> outerX, outerY; // OuterHeartPoints
    QList<int> innerX, innerY; // InnerHeartPoints
    QList<int> innerObjects;   // InnerHeartObjects
};

// Object ids kept by the flower presentation for the timeline's removal.
struct FlowerIds {
    int morningGlory = 0;
    int flower = 0;
    int heartOfRoses = 0;
};

struct ShowContext {
    Scheduler *scheduler = nullptr;
    SpriteBox *box = nullptr;                // the show window's box (screen coordinates)
    std::function<QSize()> screenSize;       // W x H, read afresh where used
    QList<QByteArray> fields;                // parsed content block fields (codec bytes)
    QDate today;                             // the local date the festival gate tests
    HeartState heart;
    FlowerIds flowers;

    // Field i (0 confession, 1 closing, 2 heart words, 3 after flowers); empty when missing.
    QByteArray field(int i) const { return i < fields.size() ? fields[i] : QByteArray(); }
};

// Hidden templates of the show window's sprite box.
QList<SpriteTemplate> ShowWindowTemplates();

// Heart figure.
// Grid step for a screen: ((W - 98) / 43, (H - 86) / 34), each cut toward zero.
QSize HeartCellSize(QSize screen);
// Top-left corner of the dot for grid point (x, y).
QPoint HeartDotPosition(int x, int y, int cellWidth, int cellHeight);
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

// Festival segments. The gate is open on lunar 7/1..7/7 (leap month included);
// a date the lunar calendar cannot convert keeps it closed (month and day 0).
struct FestivalGate {
    int month = 0;
    int day = 0;
    bool leap = false;
    bool open = false;
};
FestivalGate EvaluateFestivalGate(const QDate &date);
bool FestivalGateOpen(const QDate &date);
void FestivalOpening(ShowContext &ctx);
void FestivalFinale(ShowContext &ctx);

} // namespace amor::show
