// SPDX-License-Identifier: GPL-3.0-or-later
// Window helpers: exact colour key, alpha bounds, windows that refuse to close.
#include "windowkit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

using namespace amor;

TEST(ColourKey, OnlyExactlyTheKeyBecomesTransparent)
{
    QImage img(4, 1, QImage::Format_ARGB32_Premultiplied);
    // Only the first pixel is expected to become fully transparent, so it holds the key colour;
    // the next two differ from it by one in a single channel and must stay.
    img.setPixel(0, 0, qRgb(128, 128, 0));
    img.setPixel(1, 0, qRgb(128, 128, 1));
    img.setPixel(2, 0, qRgb(127, 128, 0));
    img.setPixel(3, 0, qRgb(255, 80, 128));
    KeyOutColour(img, QtColourKey());
    EXPECT_EQ(img.pixel(0, 0), 0u);
    EXPECT_EQ(img.pixel(1, 0), qRgb(128, 128, 1));
    EXPECT_EQ(img.pixel(2, 0), qRgb(127, 128, 0));
    EXPECT_EQ(img.pixel(3, 0), qRgb(255, 80, 128));

    QWidget w;
    // A widget has no colour key until ApplyColourKey, which also makes its background
    // translucent.
    EXPECT_FALSE(ColourKeyOf(&w).isValid());
    ApplyColourKey(&w, QtColourKey());
    EXPECT_EQ(ColourKeyOf(&w), QtColourKey());
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(WindowAlpha, OutOfRangeMeansOpaque)
{
    QWidget w;
    // Values from 0 to 255 are kept as given; 256 and -1 are out of range and read back as 255,
    // fully opaque.
    for (auto [in, out] : {std::pair{1, 1}, {255, 255}, {0, 0}, {256, 255}, {-1, 255}}) {
        SetWindowAlpha(&w, in);
        EXPECT_EQ(WindowAlpha(&w), out) << in;
    }
}

TEST(FixedWindow, RefusesCloseRequestsAndEsc)
{
    // close(), Esc and Alt+F4 all leave the window shown; processEvents lets any queued handling
    // run first. Only closeForGood hides it.
    FixedWindow w(true);
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(&w, &altF4);
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    w.closeForGood();
    EXPECT_FALSE(w.isVisible());
}
