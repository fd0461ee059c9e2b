#pragma once
// The sprite box ("animation box"): sprite objects created from named templates,
// moved, zoomed, blended and layered, with automatic advance. This is the model,
// free of widgets; SpriteBoxView (spriteboxview.h) paints it on screen and
// RenderSpriteBox paints it offscreen, both through SpriteBox::paint so they look
// the same. Drawing order: layer, then creation order. Text objects show their
// caption as plain text on one line (never markup, never wrapped) in the template's
// font and colour, and measure as that text; the box clips everything.
//
// Ids are positive and unique per box. Every operation on an id that no longer
// exists does nothing, and every read on it returns 0.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <initializer_list>
#include <memory>

class QPainter;

namespace amor {

class Scheduler;
class Trace;

// One hidden template object of a window: either a picture or a caption.
struct SpriteTemplate {
    QString name;     // e.g. "动画物体_花瓣1"
    QString picture;  // resource or file path of the picture; empty for a text object
    QString caption;  // initial caption of a text object
    QFont font;       // text objects: family, pixel size, weight
    QColor colour;    // text objects: text colour
    int zoom = 1000;  // per mille, both axes
    int layer = 0;
    double angle = 0; // degrees clockwise from straight up (direction of automatic advance)
    // Size of the stand-in drawn when the picture cannot be loaded (64 x 64 if unset).
    QSize standInSize;
};

// A picture loaded once per path and shared by every box and template that uses it
// (premultiplied ARGB; null when the path cannot be read). Large pictures are never
// kept scaled: they are scaled while painting.
QImage SharedPicture(const QString &path);
// Drops pictures no template currently holds from the shared store.
void ReleaseUnusedPictures();

class SpriteBox : public QObject {
    Q_OBJECT
public:
    // name is used in traces ("show", "petal", "splash").
    SpriteBox(QString name, QList<SpriteTemplate> templates, Scheduler &scheduler,
              Trace *trace = nullptr, QObject *parent = nullptr);
    ~SpriteBox() override;

    QString name() const;
    void setSize(QSize size);
    QSize size() const;
    void setBackground(QColor c);
    QColor background() const;

    // New object from a template with its top-left at (x, y); 0 for an unknown template.
    int create(const QString &templateName, int x, int y, bool visible = true);
    void move(int id, int x, int y);
    int left(int id) const;
    int top(int id) const;
    int width(int id) const;  // current (zoomed) size of what the object shows
    int height(int id) const;
    // Per mille on each axis; ignored unless both are positive.
    void setZoom(int id, int horizontal, int vertical);
    void setZoom(int id, int perMille) { setZoom(id, perMille, perMille); }
    // 0 opaque .. 100 invisible, linear blend.
    void setTransparency(int id, int percent);
    void setLayer(int id, int layer);
    void setVisible(int id, bool visible = true);
    bool exists(int id) const;
    void destroy(int id);
    void destroy(std::initializer_list<int> ids);
    void destroyAll();
    void redraw();
    // Caption used by objects created from the template afterwards.
    void setCaption(const QString &templateName, const QString &text);
    // From now on move the object by step pixels along its angle every intervalMs.
    // With stopAtBorder the advance stops once no part of the object lies inside
    // the box, and with destroyWhenStopped the object is then destroyed.
    void autoAdvance(int id, int step, int intervalMs, bool stopAtBorder, bool destroyWhenStopped);

    int objectCount() const;
    // Bytes of decoded pictures the box's templates hold right now (what a run's
    // memory depends on; for tests and benchmarks).
    qint64 heldPictureBytes() const;
    QList<int> ids() const; // in drawing order (bottom first)
    // Current rectangle of an object (empty for a missing id).
    QRect rect(int id) const;
    int transparency(int id) const;
    int layer(int id) const;
    bool isVisible(int id) const;
    int zoomH(int id) const;
    int zoomV(int id) const;
    QString templateOf(int id) const;
    QString caption(int id) const; // text objects: their own caption

    // Paints every visible object (not the background) in drawing order; with a
    // clip, objects outside it are skipped.
    void paint(QPainter &painter) const;
    void paint(QPainter &painter, const QRect &clip) const;
    // Area changed since the last call (in box coordinates), for partial repaints.
    // Tracking starts with the first call.
    QRegion takeDirty();

signals:
    // Something visible changed; views repaint.
    void changed();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Offscreen rendering of a box: a picture of the box's size, filled with its
// background colour (or transparent), with every visible object painted on it.
QImage RenderSpriteBox(const SpriteBox &box, bool withBackground = true);

} // namespace amor
