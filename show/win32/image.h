// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures in memory: 32-bit premultiplied pixels 0xAARRGGBB (BGRA bytes, the layout
// of a top-down Windows DIB), decoded from the carried files.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace amor::win32 {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width * height, row by row
    bool isNull() const { return width <= 0 || height <= 0; }
    std::uint32_t *row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const std::uint32_t *row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

// Decodes a PNG or JPEG (through WIC) or the first frame of a GIF (our own decoder:
// WIC's GIF decoding differs between systems) from memory. A null image when the
// bytes cannot be decoded. Needs COM initialised on the calling thread.
Image DecodePicture(const std::uint8_t *data, std::size_t size);

} // namespace amor::win32
