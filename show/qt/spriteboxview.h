// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A widget that shows a sprite box: its background colour, then its objects. When
// its window has a colour key (ApplyColourKey) and the box's background is that
// colour, the objects are drawn over fully transparent pixels with their own alpha
// (anti-aliased edges and fading objects blend with what lies beneath the window),
// and object pixels of exactly the key colour are drawn fully transparent too.
#include <QWidget>

#include <functional>

namespace amor {

class SpriteBox;

class SpriteBoxView : public QWidget {
    Q_OBJECT
public:
    // The box must outlive the view.
    explicit SpriteBoxView(SpriteBox *box, QWidget *parent = nullptr);
    ~SpriteBoxView() override;
    SpriteBox *box() const { return box_; }

    // Extra painting under the box (a fallback backdrop, for example). It paints
    // in widget coordinates into the given area.
    void setUnderlay(std::function<void(QPainter &, const QRect &)> underlay);
    // Extra painting over the box (another box composed into this window).
    void setOverlay(std::function<void(QPainter &, const QRect &)> overlay);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onChanged();
    SpriteBox *box_;
    int listener_ = 0;
    std::function<void(QPainter &, const QRect &)> underlay_, overlay_;
};

// Offscreen rendering of a box: a picture of the box's size, filled with its
// background colour (or transparent), with every visible object painted on it.
QImage RenderSpriteBox(const SpriteBox &box, bool withBackground = true);

} // namespace amor
