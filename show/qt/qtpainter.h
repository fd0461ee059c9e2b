// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core's drawing on Qt: the pictures by id (loaded once, shared), text
// measured and drawn with QFont, and a Painter over a QPainter.
#include "platform.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace amor {

// Where a picture id is read from: ":/<id>" for the carried media, or the id
// itself when it is already a path (":/..." or "/...").
QString PicturePath(const std::string &id);

// A picture loaded once per id and shared by every box and window that draws it
// (premultiplied ARGB; null when the id cannot be read). Large pictures are never
// kept scaled: they are scaled while painting.
QImage SharedPicture(const std::string &id);
// Size of a picture without decoding it (empty when it cannot be read).
QSize SharedPictureSize(const std::string &id);
// Puts a decoded picture into the shared store under id (replacing what it held).
void AddPicture(const std::string &id, const QImage &picture);
// Drops a picture (and its stretched copies) from the shared store.
void ReleasePicture(const std::string &id);
// Bytes of decoded picture the store holds for an id (the whole picture and the
// part of a large one drawn at its own size).
qint64 HeldPictureBytes(const std::string &id);
// Drops every picture from the shared store.
void ReleaseAllPictures();

// The QFont of a caption style.
QFont FontOf(const TextStyle &style);

// Measures with QFontMetrics and knows pictures from the shared store.
class QtMetrics : public Metrics {
public:
    Size measureText(const TextStyle &style, const std::string &text) const override;
    Size pictureSize(const std::string &id) const override;
    void pictureUnused(const std::string &id) const override;
};
// One instance for code that has no platform at hand (the generator's splash).
const QtMetrics &DefaultMetrics();

// A Painter drawing with a QPainter (set up with smooth scaling and text
// antialiasing). desktop: what drawDesktop shows (a plain fill when null).
class QtPainter : public Painter {
public:
    explicit QtPainter(QPainter &p, const QImage *desktop = nullptr);
    void save() override;
    void restore() override;
    void clipTo(const Rect &r) override;
    void setOpacity(double opacity) override;
    void fillRect(const Rect &r, Colour c) override;
    void drawPicture(const std::string &id, const Rect &target, const Rect &visible) override;
    void drawStretchedPicture(const std::string &id, const Rect &target, const Rect &visible) override;
    void drawAnimationFrame(const std::string &id, int frame, const Rect &target) override;
    void drawText(const TextStyle &style, const std::string &text, Point at, Size box, double scaleX,
                  double scaleY) override;
    void drawDesktop(const Rect &area) override;

    QPainter &qt() { return p_; }

private:
    QPainter &p_;
    const QImage *desktop_;
};

// The colour under the show where nothing is known of the desktop.
inline const QColor kDesktopFill = QColor(58, 110, 165);

} // namespace amor
