// SPDX-License-Identifier: GPL-3.0-or-later
// The show's captions drawn with the carried faces alone (the test runs with a font
// configuration that knows no installed font): a rare name character and emoji are
// drawn, not shown as boxes; only a character no carried face holds is.
#include "qtclock.h"
#include "qtpainter.h"
#include "spriteboxview.h"
#include "fonts.h"
#include "scheduler.h"
#include "spritebox.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

using namespace amor;

namespace {

struct Drawn {
    QImage image;
    int width = 0;
};

// One caption in the show's serif bold, red on white, in a box of its own.
Drawn DrawCaption(const QString &text)
{
    RegisterEmbeddedFonts();
    auto clock = MakeVirtualScheduler();
    SpriteBox box("show",
                  {{.name = "words", .caption = text.toStdString(),
                    .style = TextStyle{"Noto Serif CJK SC", 32, true, {255, 0, 0}}}},
                  *clock, DefaultMetrics());
    box.setSize({400, 60});
    box.setBackground({255, 255, 255});
    const int id = box.create("words", 0, 0, true);
    return {RenderSpriteBox(box), box.width(id)};
}

// Pixels whose colour is neither the red pen, white, nor a blend of the two:
// a blend of red and white keeps green and blue equal.
int ColouredPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (std::abs(qGreen(img.pixel(x, y)) - qBlue(img.pixel(x, y))) > 40)
                ++n;
    return n;
}

TEST(CaptionFonts, NoInstalledFontIsKnown)
{
    RegisterEmbeddedFonts();
    EXPECT_FALSE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
    EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")));
}

TEST(CaptionFonts, RareNameCharactersAreDrawnFromTheCarriedFaces)
{
    // The missing-glyph box of a character from an extension block no face holds.
    const Drawn missing = DrawCaption(QString::fromUcs4(U"\U00020000"));
    for (const char32_t c : {U'堃', U'玥', U'喆', U'\U0002C317'}) {
        const Drawn d = DrawCaption(QString::fromUcs4(&c, 1));
        EXPECT_NE(d.image, missing.image) << "U+" << std::hex << unsigned(c);
    }
}

TEST(CaptionFonts, EmojiAreDrawnInColourAndTakeTheirPlace)
{
    const Drawn plain = DrawCaption(QStringLiteral("送你"));
    const Drawn rose = DrawCaption(QStringLiteral("送你🌹"));
    const Drawn hearts = DrawCaption(QStringLiteral("送你💕😘🎁"));
    EXPECT_EQ(ColouredPixels(plain.image), 0);
    EXPECT_GT(ColouredPixels(rose.image), 40); // the green stem and leaves
    EXPECT_GT(rose.width, plain.width + 20);
    EXPECT_GT(hearts.width, rose.width + 40);
    // The presentation selector draws nothing of its own, and a joined sequence is one
    // picture, with or without the selector.
    EXPECT_EQ(DrawCaption(QStringLiteral("送你🌹\uFE0F")).image, rose.image);
    const Drawn fire = DrawCaption(QStringLiteral("❤\uFE0F\u200D🔥"));
    EXPECT_EQ(fire.image, DrawCaption(QStringLiteral("❤\u200D🔥")).image);
    EXPECT_LT(fire.width, DrawCaption(QStringLiteral("❤🔥")).width * 3 / 4);
}

} // namespace
