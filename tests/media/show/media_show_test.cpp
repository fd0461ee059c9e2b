// SPDX-License-Identifier: GPL-3.0-or-later
// The show's media, checked through the resources the show program links.
#include "tests/media/mediacheck.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace mediacheck;

namespace {

// Only opening and closing are animations, with 40 frames each; every other row is a single frame.
const PictureCase kShowPictures[] = {
    {":/show/backdrop", "jpeg", 2362, 1181, 1, false},
    {":/show/opening", "gif", 400, 372, 40, false},
    {":/show/closing", "gif", 400, 372, 40, false},
    {":/show/动画物体1", "png", 100, 85, 1, true},
    {":/show/动画物体_花瓣1", "png", 50, 31, 1, true},
    {":/show/动画物体_花瓣2", "png", 40, 44, 1, true},
    {":/show/动画物体_花瓣3", "png", 35, 37, 1, true},
    {":/show/动画物体_花瓣4", "png", 30, 22, 1, true},
    {":/show/动画物体_牵牛花", "gif", 150, 500, 1, true},
    {":/show/动画物体_花朵1", "gif", 300, 450, 1, true},
    {":/show/动画物体_玫瑰花束", "gif", 595, 482, 1, true},
    {":/show/动画物体_爱心玫瑰", "gif", 1000, 750, 1, true},
    {":/show/动画物体_粉色爱心", "gif", 3543, 3318, 1, true},
    {":/show/动画物体_七夕", "gif", 1748, 1240, 1, false},
    {":/show/动画物体_七夕约吗", "gif", 1754, 1285, 1, false},
    {":/show/动画物体_Amor图片", "gif", 300, 120, 1, true},
};

class ShowPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ShowPicture, HasItsSizeFormatFramesAndTransparency)
{
    const PictureCase &c = GetParam();
    const PictureFacts f = inspect(QString::fromUtf8(c.path));
    ASSERT_TRUE(f.exists) << c.path;
    EXPECT_EQ(f.format, QByteArray(c.format));
    EXPECT_EQ(f.size, QSize(c.width, c.height));
    // The frame count is checked here, relying on inspect's fallback of 1 for still formats.
    EXPECT_EQ(f.frames, c.frames);
    ASSERT_FALSE(f.first.isNull());
    if (c.transparentCorners)
        EXPECT_TRUE(cornersTransparent(f.first)) << "corners must show what lies behind";
    else
        EXPECT_FALSE(f.first.hasAlphaChannel() && cornersTransparent(f.first));
}

INSTANTIATE_TEST_SUITE_P(All, ShowPicture, ::testing::ValuesIn(kShowPictures));

// A transparent sprite must still show something: not an empty picture.
TEST(ShowPictures, SpritesAreMostlyVisibleInTheirMiddle)
{
    for (const char *p : {":/show/动画物体1", ":/show/动画物体_花瓣1", ":/show/动画物体_粉色爱心", ":/show/动画物体_爱心玫瑰"}) {
        const QImage img(QString::fromUtf8(p));
        ASSERT_FALSE(img.isNull()) << p;
        // The alpha of the centre pixel must exceed 200 out of 255, so a sprite that is
        // transparent at its centre fails even if it is drawn elsewhere.
        EXPECT_GT(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 200) << p;
    }
}

// Picture-window animations loop: the last frame leads back into the first, so they must
// differ from one another (not one still frame) and every frame must decode.
TEST(ShowPictures, PictureWindowAnimationsDecodeEveryFrameAndMove)
{
    for (const char *p : {":/show/opening", ":/show/closing"}) {
        QImageReader r(QString::fromUtf8(p));
        ASSERT_TRUE(r.supportsAnimation()) << p;
        // QImageReader reports −1 for an endless loop.
        EXPECT_EQ(r.loopCount(), -1) << p << " must loop forever";
        QImage first, previous;
        int frames = 0, changes = 0;
        while (r.canRead()) {
            const QImage img = r.read();
            ASSERT_FALSE(img.isNull()) << p << " frame " << frames;
            // A zero delay before the next frame fails.
            EXPECT_GT(r.nextImageDelay(), 0);
            // Counts consecutive frames that differ. 40 frames give 39 transitions, so requiring
            // at least 39 changes means every transition must change the picture.
            if (!previous.isNull() && img != previous)
                ++changes;
            if (first.isNull())
                first = img;
            previous = img;
            ++frames;
        }
        EXPECT_EQ(frames, 40) << p;
        EXPECT_GE(changes, 39) << p << " should move in every frame";
    }
}

TEST(ShowMusic, IsConstantBitrateMpeg1LayerIIIStereoWithLameHeader)
{
    const QByteArray bytes = readResource(QStringLiteral(":/show/music"));
    ASSERT_FALSE(bytes.isEmpty());
    const Mp3 m = parseMp3(bytes);
    ASSERT_TRUE(m.ok);
    // Zero means parseMp3 consumed every byte after any ID3 tag as whole frames.
    EXPECT_EQ(m.trailing, 0) << "file must end on a whole frame";
    EXPECT_TRUE(m.infoFrame) << "first frame must carry the Xing/Info tag";
    EXPECT_TRUE(m.lameTag) << "a missing LAME tag adds a gap at every loop";
    for (const Mp3Frame &f : m.frames) {
        ASSERT_EQ(f.version, 3);
        ASSERT_EQ(f.layer, 1);
        // Every frame, the info frame included, must match, which makes the file constant bitrate
        // at 192 kbit/s.
        ASSERT_EQ(f.bitrate, 192);
        ASSERT_EQ(f.rate, 44100);
        ASSERT_EQ(f.mode, 0) << "stereo";
    }
}

TEST(ShowMusic, DecodesToExactlyFortyEightSeconds)
{
    const Mp3 m = parseMp3(readResource(QStringLiteral(":/show/music")));
    ASSERT_TRUE(m.lameTag);
    const qint64 audioFrames = qint64(m.frames.size()) - 1; // the info frame holds no audio
    // Each frame decodes to 1152 samples per channel, less the encoder delay and padding. For
    // example, 1838 audio frames with a delay of 576 and padding of 0 give 1838 * 1152 − 576 =
    // 2116800 = 48 * 44100.
    const qint64 samples = audioFrames * 1152 - m.encoderDelay - m.padding;
    EXPECT_EQ(samples, 48 * 44100) << "the loop must be exactly the length of the music";
    EXPECT_GE(m.encoderDelay, 576);
    EXPECT_LT(m.padding, 1152 + 576);
}

TEST(ShowMedia, CarriesNoGeneratorPictures)
{
    // The show must not carry the generator's main background.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(":/generator/main/background")));
}

// Every ":/show/..." name written in the programs' sources must exist.
TEST(ShowMedia, EveryNameTheSourcesUseExists)
{
    // The same source scan as the generator's, with the /show prefix.
    for (const QString &name : resourceNamesInSources(QStringLiteral(AMOR_SOURCE_DIR), QStringLiteral("/show"))) {
        if (name.contains(QLatin1Char('%')))
            continue; // a pattern filled in at run time
        QString path = name;
        // Trailing slashes are stripped, so a directory-prefix name is checked as the directory
        // path.
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        EXPECT_TRUE(QFileInfo::exists(path)) << name.toStdString();
    }
}

} // namespace
