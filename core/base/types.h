// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small value types of the show's core: integer geometry, colours and calendar
// dates. Plain C++ with no platform in them; every layer converts at its edge.
#include <algorithm>
#include <cstdint>
#include <string>

namespace amor {

struct Size {
    int w = 0;
    int h = 0;
    bool isEmpty() const { return w <= 0 || h <= 0; }
    friend bool operator==(const Size &, const Size &) = default;
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

// A rectangle of whole pixels: left, top, width, height. Empty when either side
// is not positive; an empty rectangle intersects nothing.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool isEmpty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; }   // one past the last column
    int bottom() const { return y + h; }  // one past the last row
    Point topLeft() const { return {x, y}; }
    Size size() const { return {w, h}; }
    bool intersects(const Rect &o) const
    {
        return !isEmpty() && !o.isEmpty() && x < o.right() && o.x < right() && y < o.bottom()
               && o.y < bottom();
    }
    Rect intersected(const Rect &o) const
    {
        const int l = std::max(x, o.x), t = std::max(y, o.y);
        const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return r > l && b > t ? Rect{l, t, r - l, b - t} : Rect{};
    }
    // The smallest rectangle holding both (an empty side is ignored).
    Rect united(const Rect &o) const
    {
        if (isEmpty())
            return o;
        if (o.isEmpty())
            return *this;
        const int l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
    friend bool operator==(const Rect &, const Rect &) = default;
};

// A rectangle in fractions of pixels (the part of a picture to scale).
struct RectF {
    double x = 0, y = 0, w = 0, h = 0;
};

// An sRGB colour with alpha (255 opaque).
struct Colour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Colour &, const Colour &) = default;
};

// A day of the Gregorian calendar; y/m/d 0 is "no date".
struct Date {
    int y = 0, m = 0, d = 0;
    bool isNull() const { return y == 0 && m == 0 && d == 0; }
    // "YYYY-MM-DD" (empty for no date).
    std::string iso() const;
    friend bool operator==(const Date &, const Date &) = default;
};

} // namespace amor
