// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Part of a GIF picture without ever holding the whole of it: the festival heart is
// 3543 x 3318 (47 MB decoded) but drawn at its own size, so a screen only ever shows
// a screen-sized part of it. The first frame is decoded row by row and only the
// pixels inside the wanted rectangle are kept.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

namespace amor {

// The picture's size from its header; invalid when the bytes are not a GIF.
QSize GifPictureSize(const QByteArray &gif);

// The pixels of `region` (picture coordinates, cut to the picture) of the first
// frame, premultiplied ARGB, exactly as the image reader's whole picture converted
// to that format holds them there. Only plain pictures take this way: one frame
// that covers the whole picture, with a colour table. Anything else (or damaged
// data) gives a null image and the caller reads the whole picture instead.
QImage DecodeGifRegion(const QByteArray &gif, const QRect &region);

} // namespace amor
