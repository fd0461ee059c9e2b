// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing into premultiplied pictures: what a layer window shows is composed here
// and handed to the window as it is.
#include "image.h"
#include "types.h"

#include <vector>

namespace amor::win32 {

using amor::Rect;

// Fills the area with one premultiplied pixel.
void Fill(Image &dst, const Rect &area, std::uint32_t pixel);

// Draws src scaled to `to` (in dst coordinates) with source-over blending and the
// given opacity (0..255), only inside clip. Same size: pixel for pixel; otherwise
// bilinear filtering.
void DrawImage(Image &dst, const Rect &to, const Image &src, int opacity, const Rect &clip);

// Every fully opaque pixel of exactly rgb (0xRRGGBB) becomes fully transparent.
void KeyOut(Image &img, std::uint32_t rgb, const Rect &area);

// Copies the pixels of img inside area (within img), row by row, into out.
void CopyArea(const Image &img, const Rect &area, std::vector<std::uint32_t> &out);

// Where img differs inside area from `before` (area's pixels as CopyArea took
// them): squares of tile x tile pixels that hold a change, merged into few
// rectangles (runs along a row of squares, stacked where runs match), clipped to
// area. Empty when nothing changed.
std::vector<Rect> ChangedAreas(const Image &img, const Rect &area, const std::vector<std::uint32_t> &before,
                               int tile = 32);

} // namespace amor::win32
