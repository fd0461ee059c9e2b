// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding part of a GIF: the same pixels as the whole picture read by the image
// reader, and a sprite box that holds no more of a large picture than it shows.
#include "gifregion.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "qtpainter.h"
#include "spriteboxview.h"
#include "scheduler.h"
#include "spritebox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

using namespace amor;

namespace {

const QString kShowPictures = QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show");

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage WholePicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(256);
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class ShowGif : public ::testing::TestWithParam<const char *> {};

} // namespace

// Every GIF the show carries, cut in the ways a screen cuts it: all of it, a
// screen-sized middle, parts hanging over each edge and single corner pixels.
TEST_P(ShowGif, PartHoldsExactlyTheWholePicturesPixels)
{
    const QString path = QDir(kShowPictures).filePath(GetParam());
    const QByteArray gif = Bytes(path);
    const QImage whole = WholePicture(path);
    ASSERT_FALSE(whole.isNull());
    ASSERT_EQ(GifPictureSize(gif), whole.size());
    const int w = whole.width(), h = whole.height();
    const QRect regions[] = {
        QRect(0, 0, w, h),
        QRect((w - 1366) / 2, (h - 768) / 2, 1366, 768),
        QRect(-50, -40, w / 2 + 50, h / 3 + 40),
        QRect(w / 2, h / 2, w, h),
        QRect(0, h - 1, 1, 1),
        QRect(w - 1, 0, 1, 1),
    };
    for (const QRect &region : regions) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(region.x()).arg(region.y())
                         .arg(region.width()).arg(region.height()).toStdString());
        const QRect inside = region.intersected(whole.rect());
        const QImage part = DecodeGifRegion(gif, region);
        ASSERT_EQ(part.format(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(part.size(), inside.size());
        EXPECT_TRUE(part == whole.copy(inside));
    }
}

INSTANTIATE_TEST_SUITE_P(Show, ShowGif,
                         ::testing::Values("pink_heart.gif", "qixi.gif", "qixi_date.gif",
                                           "rose_heart.gif", "bouquet.gif", "flower.gif",
                                           "morning_glory.gif", "amor.gif", "opening.gif"));

TEST(GifRegion, AnythingButAPlainGifGivesNothing)
{
    const QByteArray gif = Bytes(QDir(kShowPictures).filePath("amor.gif"));
    ASSERT_FALSE(gif.isEmpty());
    const QRect all(0, 0, 300, 120);
    EXPECT_TRUE(DecodeGifRegion(Bytes(QDir(kShowPictures).filePath("petal1.png")), all).isNull());
    EXPECT_TRUE(DecodeGifRegion(gif.left(20), all).isNull());
    EXPECT_TRUE(DecodeGifRegion(gif, QRect(400, 0, 10, 10)).isNull()); // outside the picture
    EXPECT_FALSE(GifPictureSize(QByteArray("GIF89a")).isValid());
    // Damaged data never reads outside the bytes: whatever comes out has the size asked.
    for (qsizetype cut = 800; cut < gif.size(); cut += 997) {
        QByteArray damaged = gif;
        damaged[cut] = char(~damaged[cut]);
        const QImage part = DecodeGifRegion(damaged, all);
        EXPECT_TRUE(part.isNull() || part.size() == all.size());
        EXPECT_TRUE(DecodeGifRegion(gif.left(cut), all).isNull()
                    || DecodeGifRegion(gif.left(cut), all).size() == all.size());
    }
}

// The festival heart (3543 x 3318, 47 MB whole) drawn at its own size in the middle
// of a 1920 x 1080 box: the box holds a screen's worth of it, draws exactly the
// pixels of the whole picture, and gives it back when the object goes.
TEST(GifRegion, ABoxHoldsOnlyTheShownPartOfALargePicture)
{
    const QString path = QDir(kShowPictures).filePath("pink_heart.gif");
    auto clock = MakeVirtualScheduler();
    const std::string id_ = path.toStdString();
    SpriteBox box("show", {{.name = "heart", .picture = id_}}, *clock, DefaultMetrics());
    box.setSize({1920, 1080});
    const int id = box.create("heart", 0, 0);
    EXPECT_EQ(box.width(id), 3543);
    EXPECT_EQ(box.height(id), 3318);
    EXPECT_EQ(HeldPictureBytes(id_), 0); // creating decodes nothing
    box.move(id, (1920 - 3543) / 2, (1080 - 3318) / 2);

    const QImage drawn = RenderSpriteBox(box);
    EXPECT_LE(HeldPictureBytes(id_), qint64(1920) * 1080 * 4);
    QImage expected(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    expected.fill(ToQt(box.background()));
    {
        QPainter p(&expected);
        p.drawImage(QPoint((1920 - 3543) / 2, (1080 - 3318) / 2), WholePicture(path));
    }
    EXPECT_TRUE(drawn == expected);

    // Zoomed, the whole picture is read and drawn scaled as before.
    box.setZoom(id, 500);
    box.move(id, 0, 0);
    RenderSpriteBox(box);
    EXPECT_EQ(HeldPictureBytes(id_), qint64(3543) * 3318 * 4);
    box.destroy(id);
    EXPECT_EQ(HeldPictureBytes(id_), 0);
}
