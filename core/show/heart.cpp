// SPDX-License-Identifier: GPL-3.0-or-later
// The heart figure: two outlines of small hearts drawn dot by dot on a 47 x 36
// grid scaled to the screen, the heart words line by line in the middle, the
// inner outline dissolving in reverse while the first line stands.
#include "segment_util.h"
#include "segments.h"
#include "templatenames.h"

#include "block.h"
#include "scheduler.h"
#include "spritebox.h"

#include <cstdlib>
#include <string>

namespace amor::show {

namespace {

// Outer outline, 108 points from the notch between the lobes to the tip, the two
// halves alternating so that they grow together.
constexpr char kOuterHeart[] =
    "24,6|23,5|25,5|22,4|26,4|21,3|27,3|20,2|28,2|19,2|29,2|18,1|30,1|17,1|31,1|16,0|32,0|"
    "15,0|33,0|14,0|34,0|13,0|35,0|12,0|36,0|11,0|37,0|10,0|38,0|9,1|39,1|8,1|40,1|7,2|41,2|"
    "6,3|42,3|5,4|43,4|4,5|44,5|4,6|44,6|3,7|45,7|3,8|45,8|2,9|46,9|2,10|46,10|2,11|46,11|"
    "2,12|46,12|2,13|46,13|2,14|46,14|3,15|45,15|3,16|45,16|3,17|45,17|4,18|44,18|4,19|44,19|"
    "5,20|43,20|6,21|42,21|7,22|41,22|8,23|40,23|9,24|39,24|10,25|38,25|11,26|37,26|12,27|"
    "36,27|13,28|35,28|14,29|34,29|15,30|32,30|16,30|33,30|17,31|30,31|18,31|31,31|19,32|"
    "29,32|20,33|27,33|21,33|28,33|22,34|25,34|23,34|26,34|24,35";

// Inner outline, 66 points row by row from the top to the tip.
constexpr char kInnerHeart[] =
    "15,7|16,7|17,7|18,7|30,7|31,7|32,7|33,7|13,8|14,8|19,8|29,8|34,8|35,8|13,9|20,9|21,9|"
    "27,9|28,9|35,9|12,10|22,10|26,10|36,10|11,11|23,11|25,11|37,11|11,12|24,12|37,12|11,13|"
    "37,13|11,14|37,14|11,15|37,15|12,16|36,16|12,17|36,17|13,18|35,18|13,19|35,19|14,20|"
    "34,20|15,21|33,21|16,22|32,22|17,23|31,23|18,24|19,24|29,24|30,24|20,25|28,25|21,26|"
    "22,26|26,26|27,26|23,27|25,27|24,28";

constexpr int kDotMs = 100;
constexpr int kLeftOffset = 59;

// Appends "x,y|x,y|..." to the two lists; each number is read as a decimal and cut
// toward zero.
void ParsePoints(const char *text, std::vector<int> &xs, std::vector<int> &ys)
{
    for (const std::string &piece : block::Split(text, "|")) {
        const size_t comma = piece.find(',');
        const std::string x = piece.substr(0, comma);
        const std::string y = comma == std::string::npos ? std::string() : piece.substr(comma + 1);
        xs.push_back(static_cast<int>(std::strtod(x.c_str(), nullptr)));
        ys.push_back(static_cast<int>(std::strtod(y.c_str(), nullptr)));
    }
}

void ShowHeartWords(ShowContext &ctx)
{
    using namespace detail;
    SpriteBox &box = *ctx.box;
    const std::vector<std::string> lines = DisplayLines(ctx, ctx.texts.heartWords);
    for (size_t n = 0; n < lines.size(); ++n) {
        box.setCaption(tpl::kHeartWords, lines[n]);
        const int id = box.create(tpl::kHeartWords, 0, 0, true);
        CentreObject(ctx, id);
        if (n == 0) {
            // The inner outline vanishes from the tip back to its first dot.
            for (size_t k = ctx.heart.innerObjects.size(); k-- > 0;) {
                box.destroy(ctx.heart.innerObjects[k]);
                ctx.scheduler->wait(kDotMs);
            }
        }
        ctx.scheduler->wait(3000);
        box.destroy(id);
    }
}

} // namespace

Size HeartCellSize(Size screen)
{
    return {static_cast<int>((screen.w - 98) / 43.0), static_cast<int>((screen.h - 86) / 34.0)};
}

Point HeartDotPosition(int x, int y, int cellWidth, int cellHeight)
{
    return {static_cast<int>(double(x) * cellWidth - kLeftOffset), static_cast<int>(double(y) * cellHeight)};
}

void LoadHeartPoints(ShowContext &ctx)
{
    ParsePoints(kOuterHeart, ctx.heart.outerX, ctx.heart.outerY);
    ParsePoints(kInnerHeart, ctx.heart.innerX, ctx.heart.innerY);
}

void DrawOuterHeart(ShowContext &ctx, int cellWidth, int cellHeight)
{
    const HeartState &h = ctx.heart;
    for (size_t i = 0; i < h.outerX.size(); ++i) {
        const Point p = HeartDotPosition(h.outerX[i], h.outerY[i], cellWidth, cellHeight);
        ctx.box->create(tpl::kHeartDot, p.x, p.y, true);
        ctx.scheduler->wait(kDotMs);
    }
}

void DrawInnerHeart(ShowContext &ctx, int cellWidth, int cellHeight)
{
    HeartState &h = ctx.heart;
    for (size_t i = 0; i < h.innerX.size(); ++i) {
        const Point p = HeartDotPosition(h.innerX[i], h.innerY[i], cellWidth, cellHeight);
        h.innerObjects.push_back(ctx.box->create(tpl::kHeartDot, p.x, p.y, true));
        ctx.scheduler->wait(kDotMs);
    }
    ctx.scheduler->wait(3000);
    ShowHeartWords(ctx);
    ctx.scheduler->wait(5000);
    ctx.box->destroyAll();
}

} // namespace amor::show
