// SPDX-License-Identifier: GPL-3.0-or-later
// The core's media table against the files the Qt show carries: every picture's
// size, and every animation's frames with their delays, as Qt reads them. A
// platform that takes its sizes from the table draws the same show.
#include "media.h"

#include <gtest/gtest.h>

#include <QImageReader>

namespace {

QString PathOf(const char *id) { return QStringLiteral(":/") + QString::fromUtf8(id); }

TEST(CoreMediaTable, PicturesHaveTheSizesOfTheCarriedFiles)
{
    for (const amor::media::Picture &p : amor::media::ShowPictures()) {
        QImageReader reader(PathOf(p.id));
        ASSERT_TRUE(reader.canRead()) << p.id;
        EXPECT_EQ(reader.size(), QSize(p.width, p.height)) << p.id;
        EXPECT_EQ(amor::media::SizeOf(p.id), (amor::Size{p.width, p.height})) << p.id;
    }
    EXPECT_TRUE(amor::media::SizeOf("show/none").isEmpty());
}

TEST(CoreMediaTable, AnimationsHaveTheFramesAndDelaysOfTheCarriedFiles)
{
    for (const amor::media::Animation *a : {&amor::media::OpeningAnimation(), &amor::media::ClosingAnimation()}) {
        QImageReader reader(PathOf(a->id));
        ASSERT_TRUE(reader.canRead()) << a->id;
        EXPECT_EQ(reader.size(), QSize(a->width, a->height)) << a->id;
        std::vector<int> delays;
        QImage frame;
        while (reader.read(&frame))
            delays.push_back(reader.nextImageDelay());
        EXPECT_EQ(delays, a->delaysMs) << a->id;
    }
}

} // namespace
