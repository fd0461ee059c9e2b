// SPDX-License-Identifier: GPL-3.0-or-later
// The show's font library: the two bold faces and the emoji, nothing else.
#include "fonts.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>

namespace {

// Registers twice, then collects the families of application font ids 0 to 9. The sorted list must
// hold exactly these three names, so a second registration that added faces again would show up as
// duplicates.
TEST(BoldFonts, RegistersTheTwoBoldFacesAndTheEmojiOnly)
{
    // The regular sans face must be absent from the resources here, which leaves the bold face as
    // the only sans face.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(":/fonts/sans-regular")));
    amor::RegisterEmbeddedFonts();
    amor::RegisterEmbeddedFonts();
    QStringList families;
    for (int id = 0; id < 10; ++id)
        families += QFontDatabase::applicationFontFamilies(id);
    families.sort();
    EXPECT_EQ(families, QStringList({QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans CJK SC"),
                                     QStringLiteral("Noto Serif CJK SC")}));
    for (const char *path : {":/fonts/sans-bold", ":/fonts/serif-bold"}) {
        QFile f(QString::fromLatin1(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        // Each face is read straight from its resource, so weight 700 (bold) is checked on the
        // file itself rather than on what the font database reports.
        EXPECT_EQ(QRawFont(f.readAll(), 20).weight(), 700) << path;
    }
}

} // namespace
