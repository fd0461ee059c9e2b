// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing into premultiplied pictures: what a layer window shows is composed here
// and handed to the window as it is.
#include "image.h"
#include "types.h"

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

} // namespace amor::win32
