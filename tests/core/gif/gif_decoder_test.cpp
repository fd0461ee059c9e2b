// SPDX-License-Identifier: GPL-3.0-or-later
// The GIF decoder: every GIF the show carries decodes exactly as Qt decodes it
// (frames, pixels, delays), and built GIFs cover what those files do not: a full
// LZW table without a clear code, interlacing, disposal, transparency, clipping and
// damaged data.
#include "gifdecoder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QImageReader>

#include <map>
#include <random>

namespace {

using amor::gif::Decoder;

// ---------------------------------------------------------------- a GIF writer

class Bits {
public:
    // Packs `width` bits least significant bit first, as GIF's LZW stream expects, and emits each
    // full byte.
    void put(int code, int width)
    {
        acc_ |= std::uint32_t(code) << n_;
        n_ += width;
        while (n_ >= 8) {
            out.push_back(std::uint8_t(acc_));
            acc_ >>= 8;
            n_ -= 8;
        }
    }
    // Writes out the last partial byte, padded with zero bits, and resets for reuse.
    void flush()
    {
        if (n_ > 0)
            out.push_back(std::uint8_t(acc_));
        acc_ = 0;
        n_ = 0;
    }
    std::vector<std::uint8_t> out;

private:
    // Holds the bits not yet written; between calls fewer than 8 remain in it.
    std::uint32_t acc_ = 0;
    int n_ = 0;
};

// LZW codes of `indices`. clearWhenFull false keeps coding with a full table.
std::vector<std::uint8_t> Lzw(const std::vector<std::uint8_t> &indices, int minCode, bool clearWhenFull)
{
    // A plain LZW encoder. The dictionary maps a (prefix code, next index) pair to its code, and
    // the stream opens with a clear code.
    Bits bits;
    const int clear = 1 << minCode;
    int width = minCode + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> dict;
    bits.put(clear, width);
    // cur is the code of the longest prefix matched so far, or -1 before the first index.
    int cur = -1;
    for (std::uint8_t c : indices) {
        if (cur < 0) {
            cur = c;
            continue;
        }
        auto it = dict.find({cur, c});
        if (it != dict.end()) {
            cur = it->second;
            continue;
        }
        bits.put(cur, width);
        // The table stops at 4096 entries, the 12-bit limit. With minCode 8 the width starts at 9
        // and grows to 10 once code 512 has been assigned, since next then reaches 513.
        if (next < 4096) {
            dict[{cur, c}] = next++;
            if (next > (1 << width) && width < 12)
                ++width;
        } else if (clearWhenFull) {
            bits.put(clear, width);
            dict.clear();
            next = clear + 2;
            width = minCode + 1;
        }
        cur = c;
    }
    // Emits the last pending prefix, then the end code (clear + 1), then pads the final byte.
    if (cur >= 0)
        bits.put(cur, width);
    bits.put(clear + 1, width);
    bits.flush();
    return bits.out;
}

// Disposal is the GIF disposal method and transparent is -1 for none. delayCs is in hundredths of
// a second, so the default 10 reads back as 100 ms.
struct FrameSpec {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<std::uint8_t> indices; // w * h, row by row as shown
    int disposal = 0;
    int transparent = -1;
    int delayCs = 10;
    bool interlaced = false;
    bool clearWhenFull = true;
};

// Palette entry i: a colour unique to i.
std::uint32_t PaletteColour(int i) { return 0xff000000u | std::uint32_t(i * 0x010307 % 0x1000000); }

std::vector<std::uint8_t> WriteGif(int w, int h, const std::vector<FrameSpec> &frames, int loop = 0)
{
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    auto u16 = [&](int v) {
        g.push_back(std::uint8_t(v));
        g.push_back(std::uint8_t(v >> 8));
    };
    u16(w);
    u16(h);
    // The flags byte 0xF7 announces a 256-entry global colour table, and the loop below writes it
    // from PaletteColour.
    g.insert(g.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = PaletteColour(i);
        g.insert(g.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    }
    // A negative loop count leaves out the looping extension. Any other value is written as the
    // repeat count.
    if (loop >= 0) {
        g.insert(g.end(), {0x21, 0xFF, 11});
        for (char c : std::string("NETSCAPE2.0"))
            g.push_back(std::uint8_t(c));
        g.insert(g.end(), {3, 1});
        u16(loop);
        g.push_back(0);
    }
    for (const FrameSpec &f : frames) {
        // Each frame gets a graphic control extension, with the disposal in bits 2..4 and the
        // transparency flag in bit 0.
        g.insert(g.end(), {0x21, 0xF9, 4,
                           std::uint8_t((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0))});
        u16(f.delayCs);
        g.push_back(std::uint8_t(f.transparent >= 0 ? f.transparent : 0));
        g.push_back(0);
        g.push_back(0x2C);
        u16(f.x);
        u16(f.y);
        u16(f.w);
        u16(f.h);
        g.push_back(f.interlaced ? 0x40 : 0);
        std::vector<std::uint8_t> order;
        // Interlaced rows are written in four passes. For h = 5 the order is 0, 4, 2, 1, 3, and
        // the decoder must put each row back in its place.
        if (f.interlaced) {
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int r = start; r < f.h; r += step)
                    order.insert(order.end(), f.indices.begin() + r * f.w,
                                 f.indices.begin() + (r + 1) * f.w);
        } else {
            order = f.indices;
        }
        // The minimum code size is 8. The codes are cut into sub-blocks of at most 255 bytes, each
        // preceded by its length and closed by a zero-length block.
        g.push_back(8);
        const std::vector<std::uint8_t> codes = Lzw(order, 8, f.clearWhenFull);
        for (std::size_t at = 0; at < codes.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
            g.push_back(std::uint8_t(n));
            g.insert(g.end(), codes.begin() + at, codes.begin() + at + n);
        }
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

std::vector<std::uint8_t> Noise(int n, int colours, unsigned seed)
{
    // A fixed seed makes the noise, and so each test, the same on every run.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto &b : v)
        b = std::uint8_t(rng() % colours);
    return v;
}

std::vector<std::vector<std::uint32_t>> AllFrames(Decoder &d, std::vector<int> *delays = nullptr)
{
    std::vector<std::vector<std::uint32_t>> out;
    // Each next() composes one more frame, and the whole canvas is copied after each one.
    while (d.next()) {
        out.push_back(d.canvas());
        if (delays)
            delays->push_back(d.delayMs());
    }
    return out;
}

// Qt's frames as 0xAARRGGBB, transparent pixels as 0.
std::vector<std::vector<std::uint32_t>> QtFrames(const QByteArray &bytes, std::vector<int> *delays)
{
    // QBuffer needs a modifiable QByteArray, hence the copy. The allocation limit of 512
    // (megabytes, in Qt's unit) allows the large built frames.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "gif");
    reader.setAllocationLimit(512);
    std::vector<std::vector<std::uint32_t>> out;
    QImage img;
    while (reader.read(&img)) {
        img = img.convertToFormat(QImage::Format_ARGB32);
        std::vector<std::uint32_t> px(std::size_t(img.width()) * img.height());
        for (int y = 0; y < img.height(); ++y) {
            const auto *line = reinterpret_cast<const std::uint32_t *>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                px[std::size_t(y) * img.width() + x] = (line[x] >> 24) ? line[x] : 0u;
        }
        out.push_back(std::move(px));
        delays->push_back(reader.nextImageDelay());
    }
    return out;
}

// ------------------------------------------------------- the carried pictures

TEST(GifDecoder, EveryCarriedGifDecodesAsQtDecodesIt)
{
    const QDir dir(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show"));
    const QStringList gifs = dir.entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
    // Requires at least ten files, so a wrong or empty folder fails instead of passing with
    // nothing checked.
    ASSERT_GE(gifs.size(), 10);
    for (const QString &name : gifs) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        std::vector<int> qtDelays, ourDelays;
        const auto expected = QtFrames(bytes, &qtDelays);
        Decoder d(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        ASSERT_TRUE(d.valid()) << d.error();
        const auto frames = AllFrames(d, &ourDelays);
        EXPECT_FALSE(d.damaged());
        ASSERT_EQ(frames.size(), expected.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].size(), expected[i].size());
            std::size_t differing = 0;
            for (std::size_t p = 0; p < frames[i].size(); ++p)
                differing += frames[i][p] != expected[i][p];
            EXPECT_EQ(differing, 0u) << "frame " << i;
            // A still picture without a delay: 0 here, where Qt reports 100 ms.
            EXPECT_EQ(ourDelays[i] > 0 ? ourDelays[i] : 100, qtDelays[i]) << "frame " << i;
        }
    }
}

// ---------------------------------------------------------- built GIFs

TEST(GifDecoder, FullTableWithoutClearKeepsDecoding)
{
    // 256 colours of noise fill the 4096-entry table within the first rows.
    FrameSpec f;
    f.w = 200;
    f.h = 150;
    // 200 × 150 noise pixels in 256 colours produce far more than 4096 new strings, so the table
    // fills.
    f.indices = Noise(f.w * f.h, 256, 7);
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear when full" : "no clear");
        f.clearWhenFull = clear;
        const auto gif = WriteGif(f.w, f.h, {f});
        Decoder d(gif.data(), gif.size());
        ASSERT_TRUE(d.next());
        EXPECT_FALSE(d.damaged());
        for (int i = 0; i < f.w * f.h; ++i)
            ASSERT_EQ(d.canvas()[i], PaletteColour(f.indices[i])) << "pixel " << i;
        EXPECT_EQ(d.delayMs(), 100);
        EXPECT_FALSE(d.next());
        // Qt agrees with the file the writer made.
        std::vector<int> delays;
        const auto qt = QtFrames(QByteArray(reinterpret_cast<const char *>(gif.data()), qsizetype(gif.size())),
                                 &delays);
        ASSERT_EQ(qt.size(), 1u);
        // Qt's decoding of the same file must match the decoder's canvas pixel for pixel.
        EXPECT_EQ(qt[0], d.canvas());
    }
}

TEST(GifDecoder, InterlacedRowsLandInTheirPlace)
{
    // These heights leave some interlace passes empty or partly filled.
    for (int h : {1, 2, 3, 5, 8, 9, 17}) {
        FrameSpec f;
        f.w = 3;
        f.h = h;
        f.interlaced = true;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < 3; ++c)
                f.indices.push_back(std::uint8_t(r * 3 + c));
        const auto gif = WriteGif(3, h, {f});
        Decoder d(gif.data(), gif.size());
        ASSERT_TRUE(d.next()) << h;
        for (int i = 0; i < 3 * h; ++i)
            EXPECT_EQ(d.canvas()[i], PaletteColour(i)) << "height " << h << " pixel " << i;
    }
}

TEST(GifDecoder, DisposalTransparencyAndClipping)
{
    const int W = 8, H = 6;
    FrameSpec full;
    full.w = W;
    full.h = H;
    full.indices.assign(W * H, 1);
    // Frame 2: a 2x2 patch at (1,1), index 9 transparent, then restored to the background.
    FrameSpec patch;
    patch.x = 1;
    patch.y = 1;
    patch.w = 2;
    patch.h = 2;
    patch.indices = {2, 9, 2, 2};
    patch.transparent = 9;
    patch.disposal = 2;
    // Frame 3: a patch at (4,2), restored to what was under it afterwards.
    FrameSpec keep;
    keep.x = 4;
    keep.y = 2;
    keep.w = 2;
    keep.h = 2;
    keep.indices = {3, 3, 3, 3};
    keep.disposal = 3;
    keep.delayCs = 0;
    // Frame 4: hangs over the right and bottom edges; only the inside is drawn.
    FrameSpec over;
    over.x = 6;
    over.y = 4;
    over.w = 4;
    over.h = 4;
    over.indices.assign(16, 4);
    // The loop count 3 is written into the looping extension and read back by loopCount().
    const auto gif = WriteGif(W, H, {full, patch, keep, over}, 3);
    Decoder d(gif.data(), gif.size());
    ASSERT_TRUE(d.valid());
    std::vector<int> delays;
    const auto frames = AllFrames(d, &delays);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(d.loopCount(), 3);
    // Only the frame with delayCs 0 reports 0 ms. The others use the default 10 cs, which is 100
    // ms.
    EXPECT_EQ(delays, (std::vector<int>{100, 100, 0, 100}));
    auto at = [&](int frame, int x, int y) { return frames[frame][y * W + x]; };
    EXPECT_EQ(at(1, 1, 1), PaletteColour(2));
    EXPECT_EQ(at(1, 2, 1), PaletteColour(1)); // transparent index: frame 1 shows through
    // Disposal 2 clears the patch's area to 0, a transparent pixel, rather than to a palette
    // colour.
    EXPECT_EQ(at(2, 1, 1), 0u);               // disposal 2: back to transparent
    EXPECT_EQ(at(2, 2, 1), 0u);
    EXPECT_EQ(at(2, 4, 2), PaletteColour(3));
    EXPECT_EQ(at(3, 4, 2), PaletteColour(1)); // disposal 3: what was under it
    EXPECT_EQ(at(3, 6, 4), PaletteColour(4));
    EXPECT_EQ(at(3, 7, 5), PaletteColour(4));
    // The overhanging frame covers x 6..7 and y 4..5 inside the canvas, so (5,5) keeps frame 1's
    // colour.
    EXPECT_EQ(at(3, 5, 5), PaletteColour(1));

    // Rewinding plays the same frames again from a clear canvas.
    d.rewind();
    // After rewind, the same frames come out again.
    EXPECT_EQ(AllFrames(d), frames);
}

TEST(GifDecoder, DamagedDataNeverReadsPastTheEnd)
{
    FrameSpec f;
    f.w = 40;
    f.h = 30;
    f.indices = Noise(f.w * f.h, 16, 3);
    const auto gif = WriteGif(f.w, f.h, {f, f});
    // Every cut of the file: no crash, a frame only when its data began.
    for (std::size_t cut = 0; cut < gif.size(); ++cut) {
        std::vector<std::uint8_t> part(gif.begin(), gif.begin() + std::ptrdiff_t(cut));
        Decoder d(part.data(), part.size());
        int n = 0;
        while (d.next())
            ++n;
        EXPECT_LE(n, 2);
    }
    // A cut inside the first frame's codes: the frame keeps its decoded pixels.
    std::vector<std::uint8_t> part(gif.begin(), gif.begin() + 13 + 768 + 19 + 8 + 10 + 120);
    Decoder d(part.data(), part.size());
    ASSERT_TRUE(d.next());
    EXPECT_TRUE(d.damaged());
    EXPECT_EQ(d.canvas()[0], PaletteColour(f.indices[0]));
    // Pixels after the cut were never decoded and stay 0.
    EXPECT_EQ(d.canvas().back(), 0u);
    EXPECT_FALSE(d.next());

    // A code beyond the table stops the frame.
    std::vector<std::uint8_t> bad = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
                                     0, 0, 0, 255, 255, 255,
                                     0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,
                                     2, 1, 0x38, 0, 0x3B}; // codes 0, then 7 (the table ends at 5)
    Decoder b(bad.data(), bad.size());
    ASSERT_TRUE(b.valid());
    // The frame is still returned but marked damaged. The pixel decoded before the out-of-range
    // code keeps its colour and the next stays 0.
    EXPECT_TRUE(b.next());
    EXPECT_TRUE(b.damaged());
    EXPECT_EQ(b.canvas()[0], 0xff000000u);
    EXPECT_EQ(b.canvas()[1], 0u);
    EXPECT_FALSE(b.next());
}

TEST(GifDecoder, RefusesWhatItCannotUse)
{
    // A PNG signature is not a GIF header.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Decoder(png.data(), png.size()).valid());
    // A null pointer is refused even with a non-zero size.
    EXPECT_FALSE(Decoder(nullptr, 100).valid());
    // A canvas of zero width is refused.
    std::vector<std::uint8_t> empty = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 5, 0, 0, 0, 0, 0x3B};
    EXPECT_FALSE(Decoder(empty.data(), empty.size()).valid());
    std::vector<std::uint8_t> huge = {'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x3B};
    EXPECT_FALSE(Decoder(huge.data(), huge.size()).valid());
    // The canvas is 11 × 10 = 110 pixels, refused under a limit of 100 and accepted under 110, so
    // the limit itself is allowed.
    amor::gif::Limits small;
    small.maxCanvasPixels = 100;
    const auto gif = WriteGif(11, 10, {});
    EXPECT_FALSE(Decoder(gif.data(), gif.size(), small).valid());
    small.maxCanvasPixels = 110;
    Decoder fits(gif.data(), gif.size(), small);
    EXPECT_TRUE(fits.valid());
    // A valid file with no image data yields no frame at all.
    EXPECT_FALSE(fits.next()); // no frames at all
}

} // namespace
