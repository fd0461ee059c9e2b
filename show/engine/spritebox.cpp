#include "spritebox.h"

#include "gifregion.h"
#include "scheduler.h"
#include "trace.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace amor {

// ------------------------------------------------------------ shared pictures

namespace {
QHash<QString, QImage> &PictureStore()
{
    static QHash<QString, QImage> store;
    return store;
}
} // namespace

QImage SharedPicture(const QString &path)
{
    if (path.isEmpty())
        return {};
    auto &store = PictureStore();
    auto it = store.constFind(path);
    if (it != store.constEnd())
        return *it;
    QImage img;
    {
        QImageReader reader(path);
        // Pictures are whole-frame constants of the program; lift Qt's default
        // allocation cap so that the largest (3543 x 3318) loads.
        reader.setAllocationLimit(256);
        img = reader.read();
    }
    // The reader is gone before the conversion: its GIF handler keeps a reference to
    // the last frame, which would make the conversion a second full-size copy
    // instead of one done in place.
    if (!img.isNull() && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = std::move(img).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    store.insert(path, img);
    return img;
}

void ReleaseUnusedPictures()
{
    auto &store = PictureStore();
    for (auto it = store.begin(); it != store.end();) {
        // Only the store's own reference is left: nobody draws this picture.
        if (it->isDetached())
            it = store.erase(it);
        else
            ++it;
    }
}

namespace {

QImage StandIn(const SpriteTemplate &t)
{
    const QSize size = t.standInSize.isValid() && !t.standInSize.isEmpty() ? t.standInSize
                                                                           : QSize(64, 64);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 110, 150, 220));
    p.setPen(QPen(QColor(170, 30, 80), 2));
    p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 8, 8);
    return img;
}

// What a caption shows: one line, control characters as spaces.
QString DisplayCaption(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return text;
}

// The colour emoji face the programs carry (media/fonts): a caption's font falls
// back to it for every character its own face has no glyph for, so an emoji typed
// into a text is drawn rather than shown as a box.
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

QFont WithEmojiFallback(QFont font)
{
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    if (!families.contains(kEmojiFamily))
        families << kEmojiFamily;
    font.setFamilies(families);
    return font;
}

struct TemplateData {
    SpriteTemplate def;
    QString caption;       // current caption for new objects
    QImage picture;        // loaded on first use
    bool loaded = false;
    // A large picture drawn at its own size is held only in part: `held` is the
    // part of the picture (in its coordinates) that `picture` holds. Such a
    // picture's size comes from its header (`natural`) so that creating an object
    // decodes nothing.
    bool partial = false;
    QRect held;
    QSize natural;
};

// True when the painter puts pixels 1:1 on whole-pixel positions, so that drawing
// part of a picture at its place gives exactly the pixels of drawing all of it.
bool PaintsWholePixels(const QPainter &p)
{
    const QTransform t = p.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx())
           && t.dy() == std::floor(t.dy());
}

struct Object {
    int id = 0;
    quint64 seq = 0;
    int tpl = 0; // index into templates
    int x = 0, y = 0;
    double fx = 0, fy = 0; // exact position while advancing
    QSize natural;
    int zoomH = 1000, zoomV = 1000;
    int transparency = 0;
    int layer = 0;
    bool visible = true;
    QString caption; // text objects
    bool isText = false;
    int advanceTimer = 0;
};

} // namespace

constexpr qsizetype kKeepPictureBytes = 4 * 1024 * 1024;

struct SpriteBox::Impl {
    QString name;
    QList<TemplateData> templates;
    QHash<QString, int> templateIndex;
    Scheduler *scheduler = nullptr;
    Trace *trace = nullptr;
    QSize size;
    QColor background = QColor(128, 128, 0);
    std::map<int, Object> objects;
    int nextId = 1;
    quint64 nextSeq = 1;
    QRegion dirty;

    QSize sizeOf(const Object &o) const
    {
        return QSize(int(qint64(o.natural.width()) * o.zoomH / 1000),
                     int(qint64(o.natural.height()) * o.zoomV / 1000));
    }
    QRect rectOf(const Object &o) const { return QRect(QPoint(o.x, o.y), sizeOf(o)); }
    const Object *find(int id) const
    {
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : &it->second;
    }
    Object *find(int id)
    {
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : &it->second;
    }
    void traceEvent(const char *ev, QJsonObject fields)
    {
        if (!trace || !trace->enabled())
            return;
        fields.insert(QStringLiteral("box"), name);
        trace->event(QString::fromLatin1(ev), fields);
    }
    bool trackDirty = false;
    void touch(const QRect &r)
    {
        if (!trackDirty || r.isEmpty())
            return;
        dirty += r;
        // Many scattered rectangles cost more to merge than to repaint a bit more.
        if (dirty.rectCount() > 48)
            dirty = dirty.boundingRect();
    }
    // A large picture (the festival heart alone is 47 MB decoded) is given back
    // once no object shows it; it is read again if another object needs it.
    void releaseIfUnused(int tpl)
    {
        TemplateData &t = templates[tpl];
        if (!t.loaded || (!t.partial && t.picture.sizeInBytes() < kKeepPictureBytes))
            return;
        for (const auto &[id, o] : objects)
            if (o.tpl == tpl)
                return;
        t.picture = QImage();
        t.loaded = false;
        t.partial = false;
        t.held = QRect();
        ReleaseUnusedPictures();
    }
    void releaseAllUnused()
    {
        for (int i = 0; i < templates.size(); ++i)
            releaseIfUnused(i);
    }
    // The size of a template's picture. A large GIF is not decoded for it: its
    // header gives the size, and only the part drawn is decoded when painted.
    QSize naturalOf(TemplateData &t)
    {
        if (t.natural.isEmpty() && !t.loaded) {
            QImageReader reader(t.def.picture);
            const QSize size = reader.format() == "gif" ? reader.size() : QSize();
            if (size.isValid() && qint64(size.width()) * size.height() * 4 >= kKeepPictureBytes)
                t.natural = size;
        }
        if (!t.natural.isEmpty())
            return t.natural;
        return pictureOf(t).size();
    }
    // The picture to draw where `need` (picture coordinates) is the part that can
    // be seen of an object drawn 1:1; *at is where the returned image sits in the
    // picture. An invalid `need` asks for the whole picture.
    const QImage &pictureFor(TemplateData &t, const QRect &need, QPoint *at)
    {
        *at = QPoint();
        if (!t.natural.isEmpty() && need.isValid()) {
            if (t.partial && t.held.contains(need)) {
                *at = t.held.topLeft();
                return t.picture;
            }
            const QRect region = (t.partial ? t.held.united(need) : need)
                                     .intersected(QRect(QPoint(), t.natural));
            QFile f(t.def.picture);
            QImage part = f.open(QIODevice::ReadOnly) ? DecodeGifRegion(f.readAll(), region) : QImage();
            if (!part.isNull()) {
                t.picture = std::move(part);
                t.loaded = t.partial = true;
                t.held = region;
                *at = region.topLeft();
                return t.picture;
            }
        }
        if (t.partial) {
            // Drawn otherwise now (zoomed): the whole picture replaces the part.
            t.picture = QImage();
            t.loaded = t.partial = false;
            t.held = QRect();
        }
        return pictureOf(t);
    }
    const QImage &pictureOf(TemplateData &t)
    {
        if (!t.loaded) {
            t.loaded = true;
            t.picture = SharedPicture(t.def.picture);
            if (t.picture.isNull())
                t.picture = StandIn(t.def);
        }
        return t.picture;
    }
};

SpriteBox::SpriteBox(QString name, QList<SpriteTemplate> templates, Scheduler &scheduler,
                     Trace *trace, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->name = std::move(name);
    d->scheduler = &scheduler;
    d->trace = trace;
    for (SpriteTemplate &t : templates) {
        d->templateIndex.insert(t.name, int(d->templates.size()));
        TemplateData td;
        td.caption = t.caption;
        if (t.picture.isEmpty())
            t.font = WithEmojiFallback(t.font);
        td.def = std::move(t);
        d->templates.append(std::move(td));
    }
}

SpriteBox::~SpriteBox()
{
    for (auto &[id, o] : d->objects)
        if (o.advanceTimer)
            d->scheduler->stopTimer(o.advanceTimer);
}

QString SpriteBox::name() const { return d->name; }

void SpriteBox::setSize(QSize size)
{
    d->size = size;
    d->touch(QRect(QPoint(0, 0), size));
    emit changed();
}

QSize SpriteBox::size() const { return d->size; }

void SpriteBox::setBackground(QColor c)
{
    d->background = c;
    d->touch(QRect(QPoint(0, 0), d->size));
    emit changed();
}

QColor SpriteBox::background() const { return d->background; }

int SpriteBox::create(const QString &templateName, int x, int y, bool visible)
{
    auto ti = d->templateIndex.constFind(templateName);
    if (ti == d->templateIndex.constEnd())
        return 0;
    TemplateData &t = d->templates[*ti];
    Object o;
    o.id = d->nextId++;
    o.seq = d->nextSeq++;
    o.tpl = *ti;
    o.x = x;
    o.y = y;
    o.fx = x;
    o.fy = y;
    o.visible = visible;
    o.layer = t.def.layer;
    o.zoomH = o.zoomV = t.def.zoom > 0 ? t.def.zoom : 1000;
    if (t.def.picture.isEmpty()) {
        o.isText = true;
        o.caption = DisplayCaption(t.caption);
        const QFontMetrics fm(t.def.font);
        o.natural = QSize(fm.horizontalAdvance(o.caption), fm.height());
    } else {
        o.natural = d->naturalOf(t);
    }
    const int id = o.id;
    auto &stored = d->objects.emplace(id, std::move(o)).first->second;
    const QRect r = d->rectOf(stored);
    if (visible)
        d->touch(r);
    d->traceEvent("create", {{"id", id}, {"tpl", templateName}, {"x", x}, {"y", y},
                             {"w", r.width()}, {"h", r.height()}, {"visible", visible}});
    emit changed();
    return id;
}

void SpriteBox::move(int id, int x, int y)
{
    Object *o = d->find(id);
    if (!o)
        return;
    if (o->visible)
        d->touch(d->rectOf(*o));
    o->x = x;
    o->y = y;
    o->fx = x;
    o->fy = y;
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("move", {{"id", id}, {"x", x}, {"y", y}});
    emit changed();
}

int SpriteBox::left(int id) const
{
    const Object *o = d->find(id);
    return o ? o->x : 0;
}

int SpriteBox::top(int id) const
{
    const Object *o = d->find(id);
    return o ? o->y : 0;
}

int SpriteBox::width(int id) const
{
    const Object *o = d->find(id);
    return o ? d->sizeOf(*o).width() : 0;
}

int SpriteBox::height(int id) const
{
    const Object *o = d->find(id);
    return o ? d->sizeOf(*o).height() : 0;
}

void SpriteBox::setZoom(int id, int horizontal, int vertical)
{
    Object *o = d->find(id);
    if (!o || horizontal <= 0 || vertical <= 0)
        return;
    if (o->visible)
        d->touch(d->rectOf(*o));
    o->zoomH = horizontal;
    o->zoomV = vertical;
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("zoom", {{"id", id}, {"h", horizontal}, {"v", vertical}});
    emit changed();
}

void SpriteBox::setTransparency(int id, int percent)
{
    Object *o = d->find(id);
    if (!o)
        return;
    o->transparency = std::clamp(percent, 0, 100);
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("transparency", {{"id", id}, {"value", o->transparency}});
    emit changed();
}

void SpriteBox::setLayer(int id, int layer)
{
    Object *o = d->find(id);
    if (!o)
        return;
    o->layer = layer;
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("layer", {{"id", id}, {"value", layer}});
    emit changed();
}

void SpriteBox::setVisible(int id, bool visible)
{
    Object *o = d->find(id);
    if (!o)
        return;
    o->visible = visible;
    d->touch(d->rectOf(*o));
    d->traceEvent("visible", {{"id", id}, {"value", visible}});
    emit changed();
}

bool SpriteBox::exists(int id) const { return d->find(id) != nullptr; }

void SpriteBox::destroy(int id)
{
    auto it = d->objects.find(id);
    if (it == d->objects.end())
        return;
    if (it->second.advanceTimer)
        d->scheduler->stopTimer(it->second.advanceTimer);
    if (it->second.visible)
        d->touch(d->rectOf(it->second));
    const int tpl = it->second.tpl;
    d->objects.erase(it);
    d->traceEvent("destroy", {{"id", id}});
    d->releaseIfUnused(tpl);
    emit changed();
}

void SpriteBox::destroy(std::initializer_list<int> ids)
{
    for (int id : ids)
        destroy(id);
}

void SpriteBox::destroyAll()
{
    for (auto &[id, o] : d->objects)
        if (o.advanceTimer)
            d->scheduler->stopTimer(o.advanceTimer);
    d->objects.clear();
    d->touch(QRect(QPoint(0, 0), d->size));
    d->traceEvent("destroy_all", {});
    d->releaseAllUnused();
    emit changed();
}

void SpriteBox::redraw()
{
    d->touch(QRect(QPoint(0, 0), d->size));
    emit changed();
}

void SpriteBox::setCaption(const QString &templateName, const QString &text)
{
    auto ti = d->templateIndex.constFind(templateName);
    if (ti == d->templateIndex.constEnd())
        return;
    d->templates[*ti].caption = text;
    d->traceEvent("caption", {{"tpl", templateName}, {"text", text}});
}

void SpriteBox::autoAdvance(int id, int step, int intervalMs, bool stopAtBorder,
                            bool destroyWhenStopped)
{
    Object *o = d->find(id);
    if (!o)
        return;
    if (o->advanceTimer)
        d->scheduler->stopTimer(o->advanceTimer);
    const double a = d->templates[o->tpl].def.angle * M_PI / 180.0;
    // Clockwise from straight up: right is sin, up is cos (screen y grows downward).
    double dx = step * std::sin(a);
    double dy = -step * std::cos(a);
    if (std::abs(dx) < 1e-9)
        dx = 0;
    if (std::abs(dy) < 1e-9)
        dy = 0;
    d->traceEvent("advance", {{"id", id}, {"step", step}, {"interval", intervalMs},
                              {"angle", d->templates[o->tpl].def.angle}});
    o->advanceTimer = d->scheduler->startTimer(intervalMs, true, [this, id, dx, dy, stopAtBorder,
                                                                  destroyWhenStopped] {
        Object *o = d->find(id);
        if (!o)
            return;
        if (o->visible)
            d->touch(d->rectOf(*o));
        o->fx += dx;
        o->fy += dy;
        o->x = int(std::trunc(o->fx));
        o->y = int(std::trunc(o->fy));
        const QRect r = d->rectOf(*o);
        if (o->visible)
            d->touch(r);
        if (stopAtBorder && !r.intersects(QRect(QPoint(0, 0), d->size))) {
            d->scheduler->stopTimer(o->advanceTimer);
            o->advanceTimer = 0;
            if (destroyWhenStopped) {
                d->objects.erase(id);
                d->traceEvent("destroy", {{"id", id}});
            }
        }
        emit changed();
    });
}

int SpriteBox::objectCount() const { return int(d->objects.size()); }

QList<int> SpriteBox::ids() const
{
    std::vector<const Object *> order;
    order.reserve(d->objects.size());
    for (const auto &[id, o] : d->objects)
        order.push_back(&o);
    std::sort(order.begin(), order.end(), [](const Object *a, const Object *b) {
        return a->layer != b->layer ? a->layer < b->layer : a->seq < b->seq;
    });
    QList<int> out;
    out.reserve(int(order.size()));
    for (const Object *o : order)
        out.append(o->id);
    return out;
}

QRect SpriteBox::rect(int id) const
{
    const Object *o = d->find(id);
    return o ? d->rectOf(*o) : QRect();
}

int SpriteBox::transparency(int id) const
{
    const Object *o = d->find(id);
    return o ? o->transparency : 0;
}

int SpriteBox::layer(int id) const
{
    const Object *o = d->find(id);
    return o ? o->layer : 0;
}

bool SpriteBox::isVisible(int id) const
{
    const Object *o = d->find(id);
    return o && o->visible;
}

int SpriteBox::zoomH(int id) const
{
    const Object *o = d->find(id);
    return o ? o->zoomH : 0;
}

int SpriteBox::zoomV(int id) const
{
    const Object *o = d->find(id);
    return o ? o->zoomV : 0;
}

QString SpriteBox::templateOf(int id) const
{
    const Object *o = d->find(id);
    return o ? d->templates[o->tpl].def.name : QString();
}

QString SpriteBox::caption(int id) const
{
    const Object *o = d->find(id);
    return o ? o->caption : QString();
}

void SpriteBox::paint(QPainter &painter) const
{
    paint(painter, QRect());
}

void SpriteBox::paint(QPainter &painter, const QRect &clip) const
{
    const QRect boxRect(QPoint(0, 0), d->size);
    painter.save();
    painter.setClipRect(boxRect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool plainPainter = PaintsWholePixels(painter);
    for (int id : ids()) {
        const Object &o = *d->find(id);
        if (!o.visible || o.transparency >= 100)
            continue;
        const QRect r = d->rectOf(o);
        if (r.isEmpty() || !r.intersects(boxRect) || (!clip.isNull() && !r.intersects(clip)))
            continue;
        painter.setOpacity((100 - o.transparency) / 100.0);
        TemplateData &t = d->templates[o.tpl];
        if (o.isText) {
            painter.save();
            painter.translate(o.x, o.y);
            if (o.zoomH != 1000 || o.zoomV != 1000)
                painter.scale(o.zoomH / 1000.0, o.zoomV / 1000.0);
            painter.setFont(t.def.font);
            painter.setPen(t.def.colour);
            // Plain text on one line: never interpreted as markup, never wrapped.
            painter.drawText(QRect(QPoint(0, 0), o.natural),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, o.caption);
            painter.restore();
        } else {
            QPoint at;
            if (r.size() == d->naturalOf(t)) {
                // Drawn 1:1: only the part inside the box can be seen, and a large
                // picture is decoded no further than that.
                const QRect need = plainPainter ? r.intersected(boxRect).translated(-r.topLeft()) : QRect();
                const QImage &img = d->pictureFor(t, need, &at);
                painter.drawImage(r.topLeft() + at, img);
            } else {
                const QImage &img = d->pictureFor(t, QRect(), &at);
                // Scale only the part that can be seen.
                QRect visible = r.intersected(boxRect);
                if (!clip.isNull())
                    visible = visible.intersected(clip);
                const double sx = double(img.width()) / r.width();
                const double sy = double(img.height()) / r.height();
                const QRectF src((visible.x() - r.x()) * sx, (visible.y() - r.y()) * sy,
                                 visible.width() * sx, visible.height() * sy);
                painter.drawImage(QRectF(visible), img, src);
            }
        }
    }
    painter.restore();
}

qint64 SpriteBox::heldPictureBytes() const
{
    qint64 bytes = 0;
    for (const TemplateData &t : d->templates)
        if (t.loaded)
            bytes += t.picture.sizeInBytes();
    return bytes;
}

QRegion SpriteBox::takeDirty()
{
    d->trackDirty = true;
    QRegion r = d->dirty.intersected(QRect(QPoint(0, 0), d->size));
    d->dirty = QRegion();
    return r;
}

QImage RenderSpriteBox(const SpriteBox &box, bool withBackground)
{
    QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(withBackground ? box.background() : QColor(Qt::transparent));
    QPainter p(&img);
    box.paint(p);
    return img;
}

} // namespace amor
