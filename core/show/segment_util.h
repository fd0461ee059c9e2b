// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the segments: screen size, centring by exact halves,
// and turning a content field into captions.
#include "segments.h"

#include <string>
#include <vector>

namespace amor::show::detail {

// Current screen width and height, read afresh on every call.
inline int ScreenW(const ShowContext &ctx) { return ctx.screenSize ? ctx.screenSize().w : 0; }
inline int ScreenH(const ShowContext &ctx) { return ctx.screenSize ? ctx.screenSize().h : 0; }

// trunc(outer/2 - inner/2) with exact halves; a conversion to int cuts toward zero,
// so an object larger than the screen gets the mirrored negative position.
inline int Centred(int outer, int inner)
{
    return static_cast<int>(outer / 2.0 - inner / 2.0);
}

// The display lines of a content field, decoded for captions. A caption is one
// line of plain text: any line break that slipped into a line becomes a space, so
// a line is never drawn on two rows.
std::vector<std::string> DisplayLines(const ShowContext &ctx, const std::string &field);

// Centres object id on the screen with its current (zoomed) size.
void CentreObject(ShowContext &ctx, int id);

} // namespace amor::show::detail
