// Temporary empty segments so that the timeline links end to end while the real
// segments are being written. Each segment replaces its stub as it lands.
#include "segments.h"
#include "spritebox.h"

namespace amor::show {
QList<SpriteTemplate> ShowWindowTemplates() { return {}; }
void LoadHeartPoints(ShowContext &) {}
void DrawOuterHeart(ShowContext &, int, int) {}
void DrawInnerHeart(ShowContext &, int, int) {}
void ConfessionScroller(ShowContext &) {}
void CornerMorningGlory(ShowContext &) {}
void CornerFlower(ShowContext &) {}
void RoseBouquet(ShowContext &) {}
void WordsAfterFlowers(ShowContext &) {}
void HeartOfRoses(ShowContext &) {}
void ClosingWords(ShowContext &) {}
bool FestivalGateOpen(const QDate &) { return false; }
void FestivalOpening(ShowContext &) {}
void FestivalFinale(ShowContext &) {}
} // namespace amor::show
