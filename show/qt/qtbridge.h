// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions between the core's small value types and Qt's, at the edge of the
// Qt layer.
#include "types.h"

#include <QColor>
#include <QDate>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace amor {

inline QSize ToQt(Size s) { return QSize(s.w, s.h); }
inline QPoint ToQt(Point p) { return QPoint(p.x, p.y); }
inline QRect ToQt(const Rect &r) { return QRect(r.x, r.y, r.w, r.h); }
// Alpha is passed through, so a colour's transparency reaches Qt as given.
inline QColor ToQt(Colour c) { return QColor(c.r, c.g, c.b, c.a); }
// The explicit length converts the whole string, including any embedded zero bytes.
inline QString ToQt(const std::string &utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
// A null date becomes an invalid QDate; otherwise Qt validates the day itself, so numbers that
// form no calendar date also give an invalid QDate.
inline QDate ToQt(const Date &d) { return d.isNull() ? QDate() : QDate(d.y, d.m, d.d); }

inline Size FromQt(QSize s) { return {s.width(), s.height()}; }
inline Point FromQt(QPoint p) { return {p.x(), p.y()}; }
inline Rect FromQt(const QRect &r) { return {r.x(), r.y(), r.width(), r.height()}; }
// Qt reports each channel as 0..255, so narrowing to 8 bits loses nothing.
inline Colour FromQt(const QColor &c) { return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()), std::uint8_t(c.alpha())}; }
inline std::string FromQt(const QString &s) { return s.toStdString(); }
// Any invalid QDate maps to a default Date{}.
inline Date FromQt(const QDate &d) { return d.isValid() ? Date{d.year(), d.month(), d.day()} : Date{}; }

// Union of all rectangles: overlaps merge, and an empty list gives an empty region.
inline QRegion ToRegion(const std::vector<Rect> &rects)
{
    QRegion r;
    for (const Rect &x : rects)
        r += ToQt(x);
    return r;
}

} // namespace amor
