// SPDX-License-Identifier: GPL-3.0-or-later
// The core's media table of the splash pictures against the files the generator
// carries.
#include "media.h"

#include <gtest/gtest.h>

#include <QImageReader>

TEST(CoreMediaTable, SplashPicturesHaveTheSizesOfTheCarriedFiles)
{
    for (const amor::media::Picture &p : amor::media::SplashPictures()) {
        QImageReader reader(QStringLiteral(":/") + QString::fromUtf8(p.id));
        ASSERT_TRUE(reader.canRead()) << p.id;
        EXPECT_EQ(reader.size(), QSize(p.width, p.height)) << p.id;
    }
}
