#pragma once
// The sprite box ("animation box"): sprite objects created from named templates,
// moved, zoomed, blended and layered, with automatic advance. This is the model,
// free of widgets; SpriteBoxView paints it on screen and RenderSpriteBox paints it
// offscreen, both through PaintSpriteBox so they look the same.
//
// Ids are positive and unique per box. Every operation on an id that no longer
// exists does nothing, and every read on it returns 0.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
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
};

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
    QList<int> ids() const; // in drawing order (bottom first)

    // Paints every visible object (not the background) in drawing order.
    void paint(QPainter &painter) const;

signals:
    // Something visible changed; views repaint.
    void changed();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace amor
