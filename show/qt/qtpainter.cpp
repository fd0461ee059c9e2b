// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtpainter.h"

#include "gifregion.h"
#include "qtbridge.h"

#include <QFontMetrics>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <unordered_map>
#include <memory>

namespace amor {

namespace {

struct Animation {
    std::unique_ptr<QImageReader> reader;
    QImage frame;
    int index = -1; // of frame; -1: nothing read yet
    bool missing = false;
};

struct Store {
    // By id as the core names them: drawing looks pictures up without converting.
    std::unordered_map<std::string, QImage> byId;
    QHash<QString, QImage> pictures;
    QHash<QString, QSize> sizes;
    // Stretched copies: id -> (target size -> picture).
    QHash<QString, std::map<std::pair<int, int>, QImage>> stretched;
    QHash<QString, std::shared_ptr<Animation>> animations;
    // Large GIF pictures drawn at their own size are held only in part: the part
    // of the picture (in its coordinates) the image holds.
    struct Part {
        QImage image;
        QRect held;
    };
    std::unordered_map<std::string, Part> parts;
};

// A picture this large is decoded only where it is seen when drawn 1:1.
constexpr qint64 kPartialPictureBytes = 4 * 1024 * 1024;

// True when the painter puts pixels 1:1 on whole-pixel positions, so that drawing
// part of a picture at its place gives exactly the pixels of drawing all of it.
bool PaintsWholePixels(const QPainter &p)
{
    const QTransform t = p.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// The colour emoji face the programs carry (media/fonts): a caption's font falls
// back to it for every character its own face has no glyph for, so an emoji typed
// into a text is drawn rather than shown as a box.
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

Store &TheStore()
{
    static Store store;
    return store;
}

// Drawn when a picture cannot be read: a pink rounded box filling the target.
void DrawStandIn(QPainter &p, const QRect &target)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 110, 150, 220));
    p.setPen(QPen(QColor(170, 30, 80), 2));
    p.drawRoundedRect(QRectF(target).adjusted(1, 1, -1, -1), 8, 8);
    p.restore();
}

// Drawn for a missing stretched picture (the backdrop): a pink evening sky.
QImage StretchedStandIn(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(255, 182, 206));
    g.setColorAt(1, QColor(190, 60, 120));
    p.fillRect(img.rect(), g);
    return img;
}

// Drawn when an animation cannot be read: a heart that beats over 40 frames.
QImage AnimationStandIn(int index, QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 228, 236));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = 1.0 + 0.12 * std::sin((index % 40) * 2 * M_PI / 40);
    p.translate(size.width() / 2.0, size.height() * 196.0 / 372.0);
    p.scale(s * 6, s * 6);
    QPainterPath heart;
    heart.moveTo(0, 12);
    heart.cubicTo(-22, -2, -12, -20, 0, -9);
    heart.cubicTo(12, -20, 22, -2, 0, 12);
    p.fillPath(heart, QColor(230, 40, 90));
    return img;
}

// Frame `index` of an animation, read in order (wrapping at its end).
const QImage *AnimationFrame(const std::string &id, int index)
{
    const QString path = PicturePath(id);
    auto &slot = TheStore().animations[path];
    if (!slot)
        slot = std::make_shared<Animation>();
    Animation &a = *slot;
    if (a.missing)
        return nullptr;
    if (index < a.index || a.index < 0 || !a.reader) {
        a.reader = std::make_unique<QImageReader>(path);
        a.reader->setAllocationLimit(256);
        a.index = -1;
        if (!a.reader->canRead()) {
            a.missing = true;
            return nullptr;
        }
    }
    while (a.index < index) {
        QImage img;
        if (!a.reader->read(&img)) {
            // End of the animation: start over from its first frame.
            a.reader = std::make_unique<QImageReader>(path);
            if (!a.reader->read(&img)) {
                a.missing = true;
                return nullptr;
            }
        }
        a.frame = std::move(img);
        ++a.index;
    }
    return &a.frame;
}

} // namespace

// The shared picture without a copy of its handle (valid until the store changes).
const QImage &SharedPictureRef(const std::string &id)
{
    Store &store = TheStore();
    if (auto known = store.byId.find(id); known != store.byId.end())
        return known->second;
    SharedPicture(id);
    static const QImage none;
    auto known = store.byId.find(id);
    return known != store.byId.end() ? known->second : none;
}

QString PicturePath(const std::string &id)
{
    const QString s = ToQt(id);
    if (s.startsWith(u':') || s.startsWith(u'/'))
        return s;
    return QStringLiteral(":/") + s;
}

QImage SharedPicture(const std::string &id)
{
    if (id.empty())
        return {};
    Store &store = TheStore();
    if (auto known = store.byId.find(id); known != store.byId.end())
        return known->second;
    const QString path = PicturePath(id);
    auto it = store.pictures.constFind(path);
    if (it != store.pictures.constEnd()) {
        store.byId.emplace(id, *it);
        return *it;
    }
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
    store.pictures.insert(path, img);
    store.byId.emplace(id, img);
    if (!img.isNull())
        store.sizes.insert(path, img.size());
    return img;
}

QSize SharedPictureSize(const std::string &id)
{
    if (id.empty())
        return {};
    const QString path = PicturePath(id);
    Store &store = TheStore();
    auto it = store.sizes.constFind(path);
    if (it != store.sizes.constEnd())
        return *it;
    const QSize size = QImageReader(path).size();
    store.sizes.insert(path, size.isValid() ? size : QSize());
    return size.isValid() ? size : QSize();
}

void AddPicture(const std::string &id, const QImage &picture)
{
    ReleasePicture(id);
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Store &store = TheStore();
    const QString path = PicturePath(id);
    store.pictures.insert(path, img);
    store.byId.emplace(id, img);
    store.sizes.insert(path, img.size());
}

void ReleasePicture(const std::string &id)
{
    const QString path = PicturePath(id);
    Store &store = TheStore();
    store.pictures.remove(path);
    store.stretched.remove(path);
    for (auto it = store.parts.begin(); it != store.parts.end();)
        it = PicturePath(it->first) == path ? store.parts.erase(it) : std::next(it);
    // Every id naming that file.
    for (auto it = store.byId.begin(); it != store.byId.end();)
        it = PicturePath(it->first) == path ? store.byId.erase(it) : std::next(it);
}

void ReleaseAllPictures()
{
    TheStore().byId.clear();
    TheStore().parts.clear();
    TheStore().pictures.clear();
    TheStore().stretched.clear();
    TheStore().animations.clear();
}

qint64 HeldPictureBytes(const std::string &id)
{
    Store &store = TheStore();
    qint64 bytes = 0;
    if (auto it = store.byId.find(id); it != store.byId.end())
        bytes += it->second.sizeInBytes();
    if (auto it = store.parts.find(id); it != store.parts.end())
        bytes += it->second.image.sizeInBytes();
    return bytes;
}

QFont FontOf(const TextStyle &style)
{
    QFont f(ToQt(style.family));
    f.setPixelSize(style.pixelSize);
    f.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    QStringList families = f.families();
    if (families.isEmpty())
        families << f.family();
    if (!families.contains(kEmojiFamily))
        families << kEmojiFamily;
    f.setFamilies(families);
    return f;
}

Size QtMetrics::measureText(const TextStyle &style, const std::string &text) const
{
    const QFontMetrics fm(FontOf(style));
    return {fm.horizontalAdvance(ToQt(text)), fm.height()};
}

Size QtMetrics::pictureSize(const std::string &id) const { return FromQt(SharedPictureSize(id)); }

void QtMetrics::pictureUnused(const std::string &id) const { ReleasePicture(id); }

const QtMetrics &DefaultMetrics()
{
    static const QtMetrics metrics;
    return metrics;
}

QtPainter::QtPainter(QPainter &p, const QImage *desktop) : p_(p), desktop_(desktop)
{
    p_.setRenderHint(QPainter::SmoothPixmapTransform);
    p_.setRenderHint(QPainter::TextAntialiasing);
}

void QtPainter::save() { p_.save(); }
void QtPainter::restore() { p_.restore(); }
void QtPainter::clipTo(const Rect &r) { p_.setClipRect(ToQt(r), Qt::IntersectClip); }
void QtPainter::setOpacity(double opacity) { p_.setOpacity(opacity); }
void QtPainter::fillRect(const Rect &r, Colour c) { p_.fillRect(ToQt(r), ToQt(c)); }

void QtPainter::drawPicture(const std::string &id, const Rect &target, const Rect &visible)
{
    const QRect r = ToQt(target);
    Store &store = TheStore();
    if (!id.empty() && store.byId.find(id) == store.byId.end()) {
        // A large GIF drawn at its own size: only the part that can be seen is
        // decoded (and kept while it covers what is seen).
        const QSize natural = SharedPictureSize(id);
        if (r.size() == natural && qint64(natural.width()) * natural.height() * 4 >= kPartialPictureBytes
            && PaintsWholePixels(p_)) {
            const QRect need = ToQt(visible).intersected(r).translated(-r.topLeft());
            if (need.isEmpty())
                return;
            Store::Part &part = store.parts[id];
            if (part.image.isNull() || !part.held.contains(need)) {
                const QRect region = (part.image.isNull() ? need : part.held.united(need))
                                         .intersected(QRect(QPoint(), natural));
                QFile f(PicturePath(id));
                QImage image = f.open(QIODevice::ReadOnly) ? DecodeGifRegion(f.readAll(), region) : QImage();
                if (!image.isNull()) {
                    part.image = std::move(image);
                    part.held = region;
                }
            }
            if (!part.image.isNull()) {
                p_.drawImage(r.topLeft() + part.held.topLeft(), part.image);
                return;
            }
            store.parts.erase(id);
        } else {
            // Drawn otherwise now (zoomed): the whole picture replaces the part.
            store.parts.erase(id);
        }
    }
    const QImage &img = SharedPictureRef(id);
    if (img.isNull()) {
        DrawStandIn(p_, r);
        return;
    }
    if (r.size() == img.size()) {
        p_.drawImage(r.topLeft(), img);
        return;
    }
    // Scale only the part that can be seen.
    const QRect v = ToQt(visible);
    if (v.isEmpty())
        return;
    const double sx = double(img.width()) / r.width();
    const double sy = double(img.height()) / r.height();
    const QRectF src((v.x() - r.x()) * sx, (v.y() - r.y()) * sy, v.width() * sx, v.height() * sy);
    p_.drawImage(QRectF(v), img, src);
}

void QtPainter::drawStretchedPicture(const std::string &id, const Rect &target, const Rect &visible)
{
    const QRect r = ToQt(target);
    if (r.isEmpty())
        return;
    const QString path = PicturePath(id);
    auto &copies = TheStore().stretched[path];
    const auto key = std::make_pair(r.width(), r.height());
    auto it = copies.find(key);
    if (it == copies.end()) {
        QImage scaled;
        {
            // Read on its own: the stretched copy is all that is kept. A picture
            // given to the store (the sender's own) is taken from there.
            QImage img;
            if (auto known = TheStore().byId.find(id); known != TheStore().byId.end()) {
                img = known->second;
            } else {
                QImageReader reader(path);
                reader.setAllocationLimit(256);
                img = reader.read();
            }
            scaled = img.isNull() ? StretchedStandIn(r.size())
                                  : img.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(QImage::Format_RGB32);
        }
        it = copies.emplace(key, std::move(scaled)).first;
    }
    const QRect v = ToQt(visible).intersected(r);
    p_.drawImage(v.topLeft(), it->second, v.translated(-r.topLeft()));
}

void QtPainter::drawAnimationFrame(const std::string &id, int frame, const Rect &target)
{
    const QRect r = ToQt(target);
    if (const QImage *img = AnimationFrame(id, frame))
        p_.drawImage(r, *img);
    else
        p_.drawImage(r, AnimationStandIn(frame, r.size()));
}

void QtPainter::drawText(const TextStyle &style, const std::string &text, Point at, Size box, double scaleX,
                         double scaleY)
{
    p_.save();
    p_.translate(at.x, at.y);
    if (scaleX != 1.0 || scaleY != 1.0)
        p_.scale(scaleX, scaleY);
    p_.setFont(FontOf(style));
    p_.setPen(ToQt(style.colour));
    // Plain text on one line: never interpreted as markup, never wrapped.
    p_.drawText(QRect(0, 0, box.w, box.h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQt(text));
    p_.restore();
}

void QtPainter::drawDesktop(const Rect &area)
{
    const QRect a = ToQt(area);
    if (desktop_ && !desktop_->isNull())
        p_.drawImage(a.topLeft(), *desktop_, a);
    else
        p_.fillRect(a, kDesktopFill);
}

} // namespace amor
