// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's media, checked through the resources the generator links.
#include "tests/media/mediacheck.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>

using namespace mediacheck;

namespace {

// Each row gives the path, the format as QImageReader names it, the width, the height, the frame
// count, and whether all four corners must be fully transparent.
const PictureCase kPictures[] = {
    {":/generator/splash/动画物体1", "png", 504, 80, 1, true},
    {":/generator/splash/动画物体2", "png", 330, 80, 1, true},
    {":/generator/splash/动画物体3", "png", 1093, 1094, 1, true},
    {":/generator/icons/notice1", "png", 48, 48, 1, true},
    {":/generator/icons/notice2", "png", 48, 48, 1, true},
};

class GeneratorPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(GeneratorPicture, HasItsSizeFormatAndTransparency)
{
    const PictureCase &c = GetParam();
    // inspect decides the format from the bytes, so the format check does not depend on the
    // resource name.
    const PictureFacts f = inspect(QString::fromUtf8(c.path));
    ASSERT_TRUE(f.exists) << c.path;
    EXPECT_EQ(f.format, QByteArray(c.format));
    EXPECT_EQ(f.size, QSize(c.width, c.height));
    // The transparency flag is compared both ways, so a picture listed as opaque-cornered fails if
    // its first frame has four fully transparent corners. A picture without an alpha channel
    // always counts as not transparent.
    EXPECT_EQ(cornersTransparent(f.first), c.transparentCorners);
}

INSTANTIATE_TEST_SUITE_P(All, GeneratorPicture, ::testing::ValuesIn(kPictures));

struct ButtonCase {
    const char *name;
    int width;
    int height;
};
// Lets gtest label each instance by the button's name.
void PrintTo(const ButtonCase &c, std::ostream *os) { *os << c.name; }

// Each name is a resource directory under :/generator/ that holds the normal, hover, pressed and
// disabled faces; the numbers are the button's width and height in pixels.
const ButtonCase kButtons[] = {
    {"图形按钮_浏览", 26, 24},          {"图形按钮_生成表白软件", 87, 24}, {"图形按钮_配置", 56, 25},
    {"图形按钮_帮助", 56, 25},          {"图形按钮_关于", 56, 25},         {"图形按钮_最小化窗口", 23, 15},
    {"图形按钮_关闭", 23, 15},          {"图形按钮_默认表白语", 90, 35},   {"config/图形按钮2", 23, 15},
    {"config/图形按钮1", 23, 15},       {"msgbox/图形按钮2", 26, 26},      {"msgbox/图形按钮3", 26, 26},
    {"msgbox/超级按钮1", 80, 26},       {"msgbox/超级按钮2", 80, 26},      {"notice/图形按钮2", 32, 30},
    {"notice/图形按钮1", 60, 30},       {"notice/图形按钮4", 85, 30},
};

class ButtonFaces : public ::testing::TestWithParam<ButtonCase> {};

// A picture button is drawn only from its pictures: all four states at the button's size,
// and the states must look different from one another where the user can see them change.
TEST_P(ButtonFaces, EveryStateExistsAtTheButtonSize)
{
    const ButtonCase &c = GetParam();
    QImage normal;
    // The normal face is read first, so every later state is compared against it.
    for (const char *state : {"normal", "hover", "pressed", "disabled"}) {
        const QString path = QStringLiteral(":/generator/%1/%2").arg(QString::fromUtf8(c.name), QLatin1String(state));
        const QImage img(path);
        ASSERT_FALSE(img.isNull()) << path.toStdString();
        EXPECT_EQ(img.size(), QSize(c.width, c.height)) << path.toStdString();
        // QImage equality compares size, format and pixels, so a state that is a pixel-for-pixel
        // copy of normal fails even when it is stored as its own file.
        if (normal.isNull())
            normal = img;
        else
            EXPECT_NE(img, normal) << path.toStdString() << " looks like the normal face";
    }
}

INSTANTIATE_TEST_SUITE_P(All, ButtonFaces, ::testing::ValuesIn(kButtons));

// The windows take their outline from these pictures: white is a hole, everything else
// belongs to the window. The corners must be holes, the middle must not, and no pixel
// may be partly transparent (the outline is cut from colour alone).
TEST(WindowBackgrounds, WhiteOutsideOpaqueInside)
{
    // inside is a point that must lie on the window's shape in that background.
    struct Bg {
        const char *path;
        QSize size;
        QPoint inside;
    } const bgs[] = {
        {":/generator/main/background", {600, 480}, {290, 240}},
        {":/generator/config/background", {1000, 682}, {560, 400}},
    };
    for (const Bg &b : bgs) {
        // Converting to ARGB32 makes pixel() return alpha and colour as one 0xAARRGGBB value,
        // whatever format the file is stored in.
        const QImage img = QImage(QString::fromUtf8(b.path)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(img.size(), b.size) << b.path;
        // w and h are the last column and row, so the four points are the outermost corner pixels.
        const int w = img.width() - 1, h = img.height() - 1;
        for (QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
            EXPECT_EQ(img.pixel(p), 0xFFFFFFFFu) << b.path;
        // Only the RGB bits are compared, so the inside point fails whenever its colour is pure
        // white, whatever its alpha.
        EXPECT_NE(img.pixel(b.inside) & 0xFFFFFF, 0xFFFFFFu) << b.path;
        int partial = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                partial += qAlpha(img.pixel(x, y)) != 255;
        EXPECT_EQ(partial, 0) << b.path;
    }
}

// The main window's controls sit on the heart: none of them may fall into a hole.
TEST(WindowBackgrounds, MainWindowControlsLieOnThePicture)
{
    // RGB32 drops alpha, so only the colour decides. A sampled point is in a hole when its RGB is
    // pure white.
    const QImage img = QImage(QStringLiteral(":/generator/main/background")).convertToFormat(QImage::Format_RGB32);
    // Each rect is the x, y, width and height of one control on the main window.
    const QRect controls[] = {{152, 128, 56, 24}, {216, 128, 168, 24}, {386, 128, 26, 24}, {256, 168, 87, 24},
                              {112, 168, 40, 144}, {256, 208, 88, 24},  {216, 280, 152, 24}, {200, 312, 56, 25},
                              {264, 312, 56, 25},  {328, 312, 56, 25},  {368, 68, 23, 15},   {392, 68, 23, 15},
                              {228, 386, 126, 24}, {223, 397, 129, 32}};
    // Five points are sampled per control. For {152, 128, 56, 24}, QRect's right and bottom are x
    // + width − 1 and y + height − 1, so the points are (152,128), (207,128), (152,151), (207,151)
    // and the centre (179,139).
    for (const QRect &r : controls)
        for (QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
            EXPECT_NE(img.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
}

TEST(WindowBackgrounds, ConfigurationWindowControlsLieOnThePicture)
{
    const QImage img = QImage(QStringLiteral(":/generator/config/background")).convertToFormat(QImage::Format_RGB32);
    // The same five-point check, for the configuration window. The last rect is the 576 by 320
    // area at (280,256).
    const QRect controls[] = {{168, 128, 376, 64}, {312, 216, 90, 35}, {808, 232, 23, 15}, {832, 232, 23, 15},
                              {280, 256, 576, 320}};
    for (const QRect &r : controls)
        for (QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
            EXPECT_NE(img.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
}

struct SoundCase {
    const char *path;
    double minSeconds;
    // Both bounds are inclusive, in seconds, and are compared with the duration derived from the
    // sample count.
    double maxSeconds;
};
void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.path; }

class Sounds : public ::testing::TestWithParam<SoundCase> {};

TEST_P(Sounds, ArePcm16StereoAndAudibleWithoutClipping)
{
    const SoundCase &c = GetParam();
    // parseWav sets ok only once a 16-bit data chunk has followed a fmt chunk.
    const Wav w = parseWav(readResource(QString::fromUtf8(c.path)));
    ASSERT_TRUE(w.ok) << c.path;
    // Format tag 1 is uncompressed PCM.
    EXPECT_EQ(w.format, 1) << "PCM";
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.bits, 16);
    EXPECT_GE(w.seconds(), c.minSeconds);
    EXPECT_LE(w.seconds(), c.maxSeconds);
    int peak = 0, clipped = 0;
    double energy = 0;
    // Samples are interleaved, so both channels count together toward the peak, the clipping count
    // and the energy.
    for (int16_t s : w.samples) {
        peak = std::max(peak, std::abs(int(s)));
        // A sample at either int16 extreme counts as clipped.
        clipped += s == 32767 || s == -32768;
        energy += double(s) * s;
    }
    // Root mean square over all interleaved samples; for example, a constant amplitude of 1000
    // gives an rms of 1000.
    const double rms = std::sqrt(energy / double(w.samples.size()));
    EXPECT_EQ(clipped, 0);
    // A peak below 32000 leaves headroom under the 32767 limit. Together with the next line, the
    // peak must fall between 8000 and 32000.
    EXPECT_LT(peak, 32000);
    EXPECT_GT(peak, 8000) << "too quiet to be heard";
    EXPECT_GT(rms, 800.0) << "too quiet to be heard";
    // ends on silence, so the sound stops without a click
    const int tail = std::abs(int(w.samples[w.samples.size() - 1])) + std::abs(int(w.samples[w.samples.size() - 2]));
    EXPECT_LT(tail, 200);
}

// Notice and warning must last 1.2 to 1.4 s, and error 0.9 to 1.1 s.
INSTANTIATE_TEST_SUITE_P(All, Sounds,
                         ::testing::Values(SoundCase{":/generator/sounds/notice", 1.2, 1.4},
                                           SoundCase{":/generator/sounds/warning", 1.2, 1.4},
                                           SoundCase{":/generator/sounds/error", 0.9, 1.1}));

TEST(GeneratorMedia, CarriesNoShowMedia)
{
    // The show's backdrop must not be linked into the generator's resources.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(":/show/backdrop")));
}

TEST(GeneratorMedia, EveryNameTheSourcesUseExists)
{
    // The scan covers the show, generator, common and tools sources for quoted names that start
    // with ":/generator/".
    for (const QString &name :
         resourceNamesInSources(QStringLiteral(AMOR_SOURCE_DIR), QStringLiteral("/generator"))) {
        if (name.contains(QLatin1Char('%')))
            continue; // a pattern filled in at run time
        QString path = name;
        // Trailing slashes are stripped, so a name written as a directory prefix is checked as the
        // directory path itself.
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        EXPECT_TRUE(QFileInfo::exists(path)) << name.toStdString();
    }
}

} // namespace
