#include "spriteboxview.h"

#include "spritebox.h"
#include "windowkit.h"

#include <QPaintEvent>
#include <QPainter>

namespace amor {

SpriteBoxView::SpriteBoxView(SpriteBox *box, QWidget *parent) : QWidget(parent), box_(box)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (box)
        connect(box, &SpriteBox::changed, this, &SpriteBoxView::onChanged);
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
    const QRegion dirty = box_->takeDirty();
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
        } else if (key.isValid() && box_ && box_->background() == key) {
            // A keyed box shows only its sprites: they are painted over fully
            // transparent pixels, so an anti-aliased edge or a fading sprite keeps
            // its own alpha and blends with whatever lies beneath the window,
            // never with the key colour.
            frame.fill(Qt::transparent);
        } else {
            frame.fill(box_ ? box_->background() : QColor(Qt::transparent));
        }
        if (box_)
            box_->paint(p, area);
        if (overlay_)
            overlay_(p, area);
    }
    if (key.isValid())
        KeyOutColour(frame, key);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), frame);
}

} // namespace amor
