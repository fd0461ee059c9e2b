// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small GIF decoder in plain C++: logical screen, colour tables, transparency,
// interlacing, disposal, frame delays and the loop count, decoded one frame at a
// time onto a canvas of the logical screen's size.
//
// Every frame comes out as the whole canvas in 32-bit pixels 0xAARRGGBB (BGRA bytes
// in memory, the layout of a Windows DIB and of 32-bit ARGB images elsewhere). A GIF pixel
// is either opaque or fully transparent, and transparent pixels are 0, so the same
// pixels are both straight and premultiplied alpha.
//
// The LZW decoder keeps decoding once its table is full and no clear code comes
// (the table then stays as it is), as encoders are allowed to do.
//
// Bounded: the canvas size and the work per frame are capped by Limits; a frame's
// work is at most its area plus its input. Damaged data never reads or writes out of
// bounds: a frame whose data ends early or holds an impossible code keeps the pixels
// decoded so far, and the animation ends after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace amor::gif {

struct Limits {
    // Largest canvas accepted, in pixels (width x height).
    std::uint64_t maxCanvasPixels = 4096ull * 4096ull;
};

class Decoder {
public:
    // The bytes must stay valid while the decoder is used.
    Decoder(const std::uint8_t *data, std::size_t size, Limits limits = {});

    // False when the header or the logical screen cannot be used.
    bool valid() const { return valid_; }
    const std::string &error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // From the NETSCAPE2.0 extension: 0 loops forever, n plays n + 1 times; -1 when
    // the file has no such extension (seen only once the frame holding it is read).
    int loopCount() const { return loopCount_; }

    // Decodes the next frame onto the canvas. False at the end of the animation
    // (the canvas then keeps the last frame) or when nothing more can be read.
    bool next();
    // Starts over from the first frame with a cleared canvas.
    void rewind();

    // The canvas after the last next(): width() * height() pixels, row by row.
    const std::vector<std::uint32_t> &canvas() const { return canvas_; }
    // Delay of the frame last decoded, in milliseconds (0 when the file gives none).
    int delayMs() const { return delayMs_; }
    // Index of the frame last decoded (0 for the first), -1 before the first.
    int frameIndex() const { return frameIndex_; }
    // True once a frame was cut short or a block was damaged.
    bool damaged() const { return damaged_; }

private:
    bool readByte(std::uint8_t *b);
    bool readBytes(std::size_t n, const std::uint8_t **p);
    bool skipSubBlocks();
    bool readImage(int disposal, int transparent, int delayMs);
    void applyPendingDisposal();

    const std::uint8_t *data_;
    std::size_t size_;
    Limits limits_;
    std::size_t pos_ = 0;
    std::size_t firstBlock_ = 0;
    bool valid_ = false;
    bool ended_ = false;
    bool damaged_ = false;
    std::string error_;
    int width_ = 0;
    int height_ = 0;
    int loopCount_ = -1;
    std::uint32_t globalColours_[256] = {};
    int globalCount_ = 0;
    std::vector<std::uint32_t> canvas_;
    int delayMs_ = 0;
    int frameIndex_ = -1;

    // What the previous frame asked to be done with its area before the next one.
    int pendingDisposal_ = 0;
    int prevX_ = 0, prevY_ = 0, prevW_ = 0, prevH_ = 0;
    std::vector<std::uint32_t> saved_; // the area before it, for "restore to previous"

    // Scratch space of the LZW decoder, kept between frames.
    std::vector<std::uint8_t> codeBytes_;
    std::vector<std::uint8_t> indices_;
};

// Decodes the first frame only; empty when there is none. Sets *width / *height.
std::vector<std::uint32_t> DecodeFirstFrame(const std::uint8_t *data, std::size_t size, int *width,
                                            int *height, Limits limits = {});

} // namespace amor::gif
