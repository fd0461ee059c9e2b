// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace amor::win32 {

// Only the part of the area that lies inside the picture is filled, one row at a time.
void Fill(Image &dst, const Rect &area, std::uint32_t pixel)
{
    const Rect r = area.intersected(Rect{0, 0, dst.width, dst.height});
    for (int y = r.y; y < r.bottom(); ++y)
        std::fill_n(dst.row(y) + r.x, r.w, pixel);
}

namespace {

// src over dst, both premultiplied, src already carrying the opacity.
inline std::uint32_t Over(std::uint32_t s, std::uint32_t d)
{
    // An opaque source replaces the destination and a fully transparent one leaves it alone, so
    // the blend below runs only for partial alpha.
    const std::uint32_t sa = s >> 24;
    if (sa == 255)
        return s;
    if (sa == 0)
        return d;
    const std::uint32_t k = 255 - sa;
    // Two channels at a time: (d * k + 128) / 255 per channel.
    std::uint32_t rb = (d & 0x00ff00ff) * k + 0x00800080;
    // Adding each lane's high byte before the shift divides by 255 with rounding. For example,
    // with d=255 and k=255 a lane holds 65153; adding 254 gives 65407, and shifting that right by
    // 8 gives 255.
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    std::uint32_t ag = ((d >> 8) & 0x00ff00ff) * k + 0x00800080;
    // This half skips the shift because the high byte of each 16-bit lane already sits at the A
    // and G bit positions. The mask keeps only those bytes.
    ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
    // No channel carries into the next: for a premultiplied s each channel is at most sa, and the
    // scaled destination channel is at most 255 - sa.
    return s + (rb | ag);
}

// Multiplies every channel, alpha included, by k/255 with rounding, using the same two-lane method
// as Over. k=0 gives 0 and k=255 gives the pixel back.
inline std::uint32_t Scale(std::uint32_t p, std::uint32_t k) // k 0..255
{
    std::uint32_t rb = (p & 0x00ff00ff) * k + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    std::uint32_t ag = ((p >> 8) & 0x00ff00ff) * k + 0x00800080;
    ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
    return rb | ag;
}

// Bilinear sample at (fx, fy) in 1/256 pixel units, edges clamped.
inline std::uint32_t Sample(const Image &src, int fx, int fy)
{
    // Splits the position into a whole pixel and a 1/256 fraction. For example, fx=600 gives x0=2
    // and wx=88.
    int x0 = fx >> 8, y0 = fy >> 8;
    const std::uint32_t wx = std::uint32_t(fx & 255), wy = std::uint32_t(fy & 255);
    x0 = std::clamp(x0, 0, src.width - 1);
    y0 = std::clamp(y0, 0, src.height - 1);
    // At the last column or row x1 equals x0, so the edge pixel is blended with itself.
    const int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
    const std::uint32_t *r0 = src.row(y0), *r1 = src.row(y1);
    // Each 16-bit lane holds at most 255*256=65280, so two channels share one word without
    // overflow.
    auto lerp = [](std::uint32_t a, std::uint32_t b, std::uint32_t w) {
        // per channel a + (b - a) * w / 256
        std::uint32_t rb = ((a & 0x00ff00ff) * (256 - w) + (b & 0x00ff00ff) * w) >> 8;
        std::uint32_t ag = (((a >> 8) & 0x00ff00ff) * (256 - w) + ((b >> 8) & 0x00ff00ff) * w);
        return (rb & 0x00ff00ff) | (ag & 0xff00ff00);
    };
    // Blends horizontally on both rows first, then vertically by wy.
    return lerp(lerp(r0[x0], r0[x1], wx), lerp(r1[x0], r1[x1], wx), wy);
}

} // namespace

void DrawImage(Image &dst, const Rect &to, const Image &src, int opacity, const Rect &clip)
{
    // Nothing is drawn for a null source, an empty target or an opacity of zero or less.
    if (src.isNull() || to.isEmpty() || opacity <= 0)
        return;
    // The area lies inside `to`, so in the same-size path every source offset falls within src.
    const Rect area = to.intersected(clip).intersected(Rect{0, 0, dst.width, dst.height});
    if (area.isEmpty())
        return;
    // Opacities above 255 count as 255.
    const std::uint32_t k = std::uint32_t(std::min(opacity, 255));
    if (to.w == src.width && to.h == src.height) {
        for (int y = area.y; y < area.bottom(); ++y) {
            std::uint32_t *d = dst.row(y) + area.x;
            // The source row and column are the area's offsets inside `to`.
            const std::uint32_t *s = src.row(y - to.y) + (area.x - to.x);
            if (k == 255)
                for (int i = 0; i < area.w; ++i)
                    d[i] = Over(s[i], d[i]);
            else
                for (int i = 0; i < area.w; ++i)
                    d[i] = Over(Scale(s[i], k), d[i]);
        }
        return;
    }
    // Pixel centres mapped back into the source, in 1/256 pixel units; the
    // columns' once for all rows.
    const double sx = double(src.width) / to.w, sy = double(src.height) / to.h;
    std::vector<int> fxs(std::size_t(area.w));
    for (int x = area.x; x < area.right(); ++x)
        fxs[std::size_t(x - area.x)] = std::max(int(std::lround(((x - to.x) + 0.5) * sx * 256 - 128)), 0);
    for (int y = area.y; y < area.bottom(); ++y) {
        // The row position is computed once per row; negative values are clamped to 0 in the call
        // below.
        const int fy = int(std::lround(((y - to.y) + 0.5) * sy * 256 - 128));
        std::uint32_t *d = dst.row(y);
        for (int x = area.x; x < area.right(); ++x) {
            std::uint32_t s = Sample(src, fxs[std::size_t(x - area.x)], std::max(fy, 0));
            if (k != 255)
                s = Scale(s, k);
            d[x] = Over(s, d[x]);
        }
    }
}

void KeyOut(Image &img, std::uint32_t rgb, const Rect &area)
{
    // Alpha is forced to 255, so only opaque pixels can match; translucent pixels of the same
    // colour stay as they are.
    const std::uint32_t key = 0xff000000u | (rgb & 0xffffff);
    const Rect r = area.intersected(Rect{0, 0, img.width, img.height});
    for (int y = r.y; y < r.bottom(); ++y) {
        std::uint32_t *p = img.row(y) + r.x;
        for (int i = 0; i < r.w; ++i)
            if (p[i] == key)
                p[i] = 0;
    }
}

void CopyArea(const Image &img, const Rect &area, std::vector<std::uint32_t> &out)
{
    const Rect r = area.intersected(Rect{0, 0, img.width, img.height});
    // Rows are packed with stride r.w, the layout ChangedAreas reads. An area outside the picture
    // leaves out empty.
    out.resize(std::size_t(std::max(r.w, 0)) * std::size_t(std::max(r.h, 0)));
    for (int y = r.y; y < r.bottom(); ++y)
        std::memcpy(out.data() + std::size_t(y - r.y) * r.w, img.row(y) + r.x, std::size_t(r.w) * 4);
}

std::vector<Rect> ChangedAreas(const Image &img, const Rect &area, const std::vector<std::uint32_t> &before,
                               int tile)
{
    const Rect r = area.intersected(Rect{0, 0, img.width, img.height});
    std::vector<Rect> out;
    // Nothing is reported when the area is empty, when `before` is shorter than the area or when
    // tile is not positive.
    if (r.isEmpty() || before.size() < std::size_t(r.w) * std::size_t(r.h) || tile <= 0)
        return out;
    // Rounds up. For example, a width of 100 with tile 32 gives 4 columns, the last one 4 pixels
    // wide.
    const int cols = (r.w + tile - 1) / tile;
    std::vector<char> changed(static_cast<std::size_t>(cols));
    for (int ty = r.y; ty < r.bottom(); ty += tile) {
        const int th = std::min(tile, r.bottom() - ty);
        // The flags cover one band of tile rows and start clear in every band.
        std::fill(changed.begin(), changed.end(), 0);
        for (int y = ty; y < ty + th; ++y) {
            const std::uint32_t *now = img.row(y) + r.x;
            const std::uint32_t *old = before.data() + std::size_t(y - r.y) * r.w;
            for (int c = 0; c < cols; ++c) {
                // Once a square is known to have changed, its remaining rows are not compared.
                if (changed[std::size_t(c)])
                    continue;
                const int x = c * tile, w = std::min(tile, r.w - x);
                changed[std::size_t(c)] = std::memcmp(now + x, old + x, std::size_t(w) * 4) != 0;
            }
        }
        // Groups adjacent changed squares of this band into runs.
        for (int c = 0; c < cols;) {
            if (!changed[std::size_t(c)]) {
                ++c;
                continue;
            }
            int e = c;
            while (e < cols && changed[std::size_t(e)])
                ++e;
            // The run's right end is clipped to the area's width; the band height th may be short
            // in the last band.
            const Rect run{r.x + c * tile, ty, std::min(e * tile, r.w) - c * tile, th};
            // Stacked on the run above when it spans the same columns.
            auto above = std::find_if(out.begin(), out.end(), [&run](const Rect &o) {
                return o.x == run.x && o.w == run.w && o.bottom() == run.y;
            });
            if (above != out.end())
                above->h += run.h;
            else
                out.push_back(run);
            c = e;
        }
    }
    return out;
}

} // namespace amor::win32
