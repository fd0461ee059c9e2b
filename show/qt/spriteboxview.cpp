// SPDX-License-Identifier: GPL-3.0-or-later
#include "spriteboxview.h"

#include "qtbridge.h"
#include "qtpainter.h"
#include "spritebox.h"
#include "windowkit.h"

#include <QPaintEvent>
#include <QPainter>

namespace amor {

SpriteBoxView::SpriteBoxView(SpriteBox *box, QWidget *parent) : QWidget(parent), box_(box)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (box_)
        listener_ = box_->addChangeListener([this] { onChanged(); });
}

SpriteBoxView::~SpriteBoxView()
{
    if (box_)
        box_->removeChangeListener(listener_);
}

void SpriteBoxView::setUnderlay(std::function<void(QPainter &, const QRect &)> underlay)
{
    underlay_ = std::move(underlay);
    update();
}

void SpriteBoxView::setOverlay(std::function<void(QPainter &, const QRect &)> overlay)
{
    overlay_ = std::move(overlay);
    update();
}

void SpriteBoxView::onChanged()
{
    if (!box_)
        return;
    const QRegion dirty = ToRegion(box_->takeDirty());
    if (!dirty.isEmpty())
        update(dirty);
}

void SpriteBoxView::paintEvent(QPaintEvent *event)
{
    const QRect area = event->rect();
    // Compose in a picture of the repainted area so that the colour key can be
    // applied to exactly the pixels the box produced.
    QImage frame(area.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor key = ColourKeyOf(this);
    {
        QPainter p(&frame);
        p.translate(-area.topLeft());
        if (underlay_) {
            frame.fill(Qt::transparent);
            underlay_(p, area);
        } else if (key.isValid() && box_ && ToQt(box_->background()) == key) {
            // A keyed box shows only its sprites: they are painted over fully
            // transparent pixels, so an anti-aliased edge or a fading sprite keeps
            // its own alpha and blends with whatever lies beneath the window,
            // never with the key colour.
            frame.fill(Qt::transparent);
        } else {
            frame.fill(box_ ? ToQt(box_->background()) : QColor(Qt::transparent));
        }
        if (box_) {
            QtPainter painter(p);
            box_->paint(painter, FromQt(area));
        }
        if (overlay_)
            overlay_(p, area);
    }
    if (key.isValid())
        KeyOutColour(frame, key);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), frame);
}

// The whole box as a picture: its background colour (or transparent) with every
// visible object on it.
QImage RenderSpriteBox(const SpriteBox &box, bool withBackground)
{
    QImage img(ToQt(box.size()), QImage::Format_ARGB32_Premultiplied);
    img.fill(withBackground ? ToQt(box.background()) : QColor(Qt::transparent));
    QPainter p(&img);
    QtPainter painter(p);
    box.paint(painter);
    return img;
}

} // namespace amor
