# SPDX-License-Identifier: GPL-3.0-or-later
"""Pictures of the show program: backdrop, petals, heart dot, flowers, festival pictures,
final picture and the two animated picture-window GIFs."""

import math
import os
import re

import cairo
import numpy as np

import art
from art import SANS, SERIF, context, surface, paint, rgb

SCRIPT = "Z003"  # URW calligraphic face, used only to draw lettering into pictures

PINKS = ["#ff8fb1", "#ff6f9c", "#ffa6c1", "#f7a1c4", "#ffb8cf", "#ff7aa8"]


# ---------------------------------------------------------------- building blocks

def rose_head(size, hue="red", seed=None):
    """A rose bloom seen from above, size x size."""
    colour = {"red": "#d81b3c", "pink": "#ff6f9c", "deep": "#a3002a", "pale": "#ffb3c9"}[hue]
    return drawn_rose(size, colour, seed if seed is not None else size + len(hue))


def rose_leaf(size, seed=3):
    """A rose leaf pointing up, size x size, transparent around it."""
    s = surface(size, size)
    c = context(s)
    c.translate(size / 2, size * 0.95)
    L, W = size * 0.9, size * 0.42
    c.move_to(0, 0)
    c.curve_to(-W * 0.9, -L * 0.25, -W * 0.7, -L * 0.75, 0, -L)
    c.curve_to(W * 0.7, -L * 0.75, W * 0.9, -L * 0.25, 0, 0)
    c.close_path()
    g = cairo.LinearGradient(-W / 2, 0, W / 2, -L)
    g.add_color_stop_rgb(0, 0.13, 0.42, 0.16)
    g.add_color_stop_rgb(0.5, 0.3, 0.62, 0.25)
    g.add_color_stop_rgb(1, 0.5, 0.78, 0.35)
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgba(0.08, 0.3, 0.1, 0.8)
    c.set_line_width(size / 100)
    c.stroke()
    c.move_to(0, 0)
    c.line_to(0, -L * 0.96)
    for k in range(1, 6):
        y = -L * k / 6.5
        for d in (-1, 1):
            c.move_to(0, y)
            c.line_to(d * W * 0.42 * (1 - k / 8), y - L * 0.1)
    c.set_source_rgba(0.75, 0.92, 0.6, 0.6)
    c.set_line_width(size / 120)
    c.stroke()
    return s


def pink_rose(size):
    """The pink rose of the clip-art set, its background rectangle removed."""
    def strip(text):
        # the first rect of the drawing is its green background
        return re.sub(r"<rect[^>]*>\s*</rect>|<rect[^>]*/>", "", text, count=1)
    return art.clipart("plants/flowers/pink-rose_tess_brady_01.svg", size, size, edit=strip)


def petal_picture(w, h, seed, base, angle):
    """One rose petal inside a w x h box, transparent around it."""
    r = art.rng(seed)
    s = surface(w, h)
    c = context(s)
    c.translate(w / 2, h / 2)
    c.rotate(math.radians(angle))
    L = min(w, h) * 0.5 + max(w, h) * 0.42
    W = min(w, h) * 0.92
    c.translate(0, L / 2)
    art.petal_path(c, L, W)
    col = rgb(base)
    g = cairo.LinearGradient(0, 0, 0, -L)
    g.add_color_stop_rgb(0, min(1, col[0] * 0.75 + 0.25), col[1] * 0.55, col[2] * 0.65)
    g.add_color_stop_rgb(0.55, *col[:3])
    g.add_color_stop_rgb(1, min(1, col[0] + 0.05), min(1, col[1] + 0.25), min(1, col[2] + 0.2))
    c.set_source(g)
    c.fill_preserve()
    # a soft light along one side and a darker fold on the other
    c.save()
    c.clip()
    g2 = cairo.LinearGradient(-W / 2, 0, W / 2, 0)
    g2.add_color_stop_rgba(0, 1, 1, 1, 0.35)
    g2.add_color_stop_rgba(0.45, 1, 1, 1, 0.0)
    g2.add_color_stop_rgba(1, 0.45, 0.0, 0.15, 0.25)
    c.set_source(g2)
    c.paint()
    c.set_line_width(max(0.6, W / 40))
    for k in range(5):
        x = (k - 2) * W * 0.12 + r.uniform(-1, 1)
        c.move_to(0, -L * 0.05)
        c.curve_to(x * 0.5, -L * 0.4, x, -L * 0.6, x * 1.2, -L * 0.9)
        c.set_source_rgba(0.6, 0.05, 0.25, 0.12)
        c.stroke()
    c.restore()
    c.set_line_width(0.8)
    art.petal_path(c, L, W)
    c.set_source_rgba(0.7, 0.1, 0.3, 0.35)
    c.stroke()
    return s


def petals():
    sizes = [(50, 31, "#ff6f9c", 100), (40, 44, "#ff8fb1", 20), (35, 37, "#f25c8a", -35), (30, 22, "#ffa3c0", 75)]
    return [petal_picture(w, h, 11 + i, col, ang) for i, (w, h, col, ang) in enumerate(sizes)]


def heart_dot():
    """A small red heart made of rose petals, 100 x 85, transparent around it."""
    w, h = 100, 85
    s = surface(w, h)
    c = context(s)
    r = art.rng(7)
    art.heart_path(c, 4, 4, 92, 78)
    c.save()
    c.clip_preserve()
    g = cairo.RadialGradient(38, 28, 4, 50, 44, 60)
    g.add_color_stop_rgb(0, 1.0, 0.35, 0.45)
    g.add_color_stop_rgb(0.6, 0.86, 0.05, 0.18)
    g.add_color_stop_rgb(1, 0.55, 0.0, 0.1)
    c.set_source(g)
    c.fill()
    # overlapping petals, darker at the rim, lighter toward the middle
    for k in range(70):
        x, y = r.uniform(0, w), r.uniform(0, h)
        if not art.inside_heart(x, y, 4, 4, 92, 78):
            continue
        c.save()
        c.translate(x, y)
        c.rotate(r.uniform(0, 2 * math.pi))
        L = r.uniform(14, 22)
        art.petal_path(c, L, L * 0.9)
        shade = r.uniform(0.0, 0.35)
        c.set_source_rgba(0.95 - shade, 0.08 + shade * 0.1, 0.2, 0.55)
        c.fill_preserve()
        c.set_source_rgba(0.45, 0.0, 0.08, 0.35)
        c.set_line_width(0.7)
        c.stroke()
        c.restore()
    gl = cairo.RadialGradient(30, 22, 1, 30, 22, 26)
    gl.add_color_stop_rgba(0, 1, 1, 1, 0.55)
    gl.add_color_stop_rgba(1, 1, 1, 1, 0)
    c.set_source(gl)
    c.paint()
    c.restore()
    art.heart_path(c, 4, 4, 92, 78)
    c.set_line_width(1.6)
    c.set_source_rgba(0.45, 0.0, 0.08, 0.8)
    c.stroke()
    return s


# ---------------------------------------------------------------- backdrop

def bokeh(c, w, h, r, n, colours, rmin, rmax, alpha=(0.1, 0.35), hearts=0.5, avoid=None):
    for _ in range(n):
        x, y = r.uniform(0, w), r.uniform(0, h)
        if avoid and avoid(x, y):
            continue
        rad = r.uniform(rmin, rmax)
        a = r.uniform(*alpha)
        col = rgb(r.choice(colours))
        if r.random() < hearts:
            c.save()
            c.translate(x, y)
            c.rotate(r.uniform(-0.4, 0.4))
            art.heart_path(c, -rad, -rad * 0.9, rad * 2, rad * 1.85)
            c.restore()
            c.set_source_rgba(*col[:3], a)
            c.fill()
        else:
            g = cairo.RadialGradient(x, y, 0, x, y, rad)
            g.add_color_stop_rgba(0, *col[:3], a)
            g.add_color_stop_rgba(0.8, *col[:3], a * 0.8)
            g.add_color_stop_rgba(1, *col[:3], 0)
            c.set_source(g)
            c.arc(x, y, rad, 0, 2 * math.pi)
            c.fill()


def backdrop():
    W, H = 2362, 1181
    s = surface(W, H)
    c = context(s)
    g = cairo.RadialGradient(W / 2, H * 0.48, 60, W / 2, H * 0.5, W * 0.62)
    g.add_color_stop_rgb(0, *rgb("#fff6f8")[:3])
    g.add_color_stop_rgb(0.45, *rgb("#ffe1ea")[:3])
    g.add_color_stop_rgb(0.8, *rgb("#fbb6cb")[:3])
    g.add_color_stop_rgb(1, *rgb("#f48fb1")[:3])
    c.set_source(g)
    c.paint()
    r = art.rng(2362)
    centre = lambda x, y: ((x - W / 2) / (W * 0.36)) ** 2 + ((y - H / 2) / (H * 0.36)) ** 2 < 1
    # far layer of big soft shapes, blurred
    far = surface(W // 4, H // 4)
    fc = context(far)
    bokeh(fc, W // 4, H // 4, r, 90, ["#ffffff", "#ffc1d6", "#ff9dbd", "#ffd6e4"], 8, 40, (0.12, 0.3), 0.4)
    far = art.blur(far, 3)
    paint(c, far, 0, 0, 4, center=False)
    # near layer: crisp little hearts around the edges
    bokeh(c, W, H, r, 260, ["#ffffff", "#ff8fb1", "#ff6f9c", "#ffc0d5"], 6, 26, (0.25, 0.7), 0.85, avoid=centre)
    # twinkles
    for _ in range(70):
        x, y = r.uniform(0, W), r.uniform(0, H)
        if centre(x, y):
            continue
        art.sparkle(c, x, y, r.uniform(5, 14), (1, 1, 1), r.uniform(0.5, 0.95))
    # rose corners
    roses = [rose_head(230, "red"), rose_head(200, "pink"), rose_head(180, "deep")]
    pr = pink_rose(260)
    corners = [(80, H - 70, 1), (W - 80, H - 70, -1)]
    for cx, cy, d in corners:
        leaf = rose_leaf(200)
        for k in range(4):
            paint(c, leaf, cx + d * (60 + 70 * k), cy - 10 - 30 * (k % 2), 0.9, d * (40 + 25 * k), 0.9)
        paint(c, pr, cx + d * 250, cy - 40, 1.0, d * 10)
        paint(c, roses[1], cx + d * 150, cy - 150, 0.9, -d * 15)
        paint(c, roses[0], cx + d * 40, cy - 40, 1.15, d * 8)
        paint(c, roses[2], cx + d * 170, cy + 10, 0.8, d * 20)
        paint(c, art.emoji("cherry-blossom", 110), cx + d * 340, cy + 20, 1.0, 15 * d)
    # blossoms in the top corners
    bl = art.emoji("cherry-blossom", 120)
    for k in range(9):
        x = 40 + k * 55 + r.uniform(-15, 15)
        y = 40 + (k % 3) * 40 + r.uniform(-10, 10)
        paint(c, bl, x, y, r.uniform(0.5, 1.0), r.uniform(0, 72), 0.9)
        paint(c, bl, W - x, y, r.uniform(0.5, 1.0), r.uniform(0, 72), 0.9)
    # strings of little hearts hanging from the top edge
    for x, n, col in [(170, 4, "#ff4f86"), (300, 3, "#ff8fb1"), (430, 5, "#ff6f9c"), (560, 2, "#ffffff"),
                      (W - 170, 4, "#ff4f86"), (W - 300, 3, "#ff8fb1"), (W - 430, 5, "#ff6f9c"), (W - 560, 2, "#ffffff")]:
        c.move_to(x, 0)
        c.line_to(x, 40 + n * 55)
        c.set_source_rgba(1, 1, 1, 0.8)
        c.set_line_width(2)
        c.stroke()
        for k in range(n):
            y = 50 + k * 55
            sz = 34 if k < n - 1 else 46
            art.heart_path(c, x - sz / 2, y, sz, sz * 0.9)
            hg = cairo.LinearGradient(0, y, 0, y + sz)
            hc = rgb(col)
            hg.add_color_stop_rgb(0, min(1, hc[0] + 0.1), min(1, hc[1] + 0.25), min(1, hc[2] + 0.2))
            hg.add_color_stop_rgb(1, hc[0] * 0.9, hc[1] * 0.8, hc[2] * 0.85)
            c.set_source(hg)
            c.fill_preserve()
            c.set_source_rgba(0.8, 0.2, 0.45, 0.6)
            c.set_line_width(1.5)
            c.stroke()
    # festive lettering at the top: light, so the show's red and pink words that pass over it
    # still stand out
    y0 = 130
    lettering(c, "Forever Love", SCRIPT, 150, W / 2, y0, [(0, "#ffffff"), (0.6, "#fff0f5"), (1, "#ffd6e4")],
              outline=rgb("#f06292"), outline_w=5, bold=False)
    ext = art.text_extents(c, "Forever Love", SCRIPT, 150, bold=False)
    for d in (-1, 1):
        x = W / 2 + d * (ext.width / 2 + 75)
        art.heart_path(c, x - 30, y0 - 28, 60, 54)
        c.set_source_rgb(*rgb("#ff6f9c")[:3])
        c.fill_preserve()
        c.set_source_rgb(1, 1, 1)
        c.set_line_width(4)
        c.stroke()
    # a light veil in the middle keeps every text colour readable
    v = cairo.RadialGradient(W / 2, H * 0.55, 10, W / 2, H * 0.55, H * 0.55)
    v.add_color_stop_rgba(0, 1, 1, 1, 0.45)
    v.add_color_stop_rgba(1, 1, 1, 1, 0)
    c.set_source(v)
    c.paint()
    return s


# ---------------------------------------------------------------- corner flowers

def morning_glory():
    """A vine hanging from the top-left corner with morning-glory trumpets, 150 x 500."""
    w, h = 150, 500
    s = surface(w, h)
    c = context(s)
    r = art.rng(150)
    # vine
    pts = [(18, 0), (40, 80), (20, 160), (55, 240), (30, 320), (60, 400), (45, 490)]
    c.move_to(*pts[0])
    for i in range(1, len(pts)):
        (x0, y0), (x1, y1) = pts[i - 1], pts[i]
        c.curve_to(x0 + 25, y0 + 30, x1 - 25, y1 - 30, x1, y1)
    c.set_source_rgb(0.3, 0.5, 0.18)
    c.set_line_width(3.2)
    c.stroke()
    # tendrils
    for i in range(1, len(pts) - 1, 2):
        x, y = pts[i]
        c.move_to(x, y)
        for k in range(12):
            a = k * 0.9
            c.line_to(x + 8 + k * 1.4 * math.cos(a), y + k * 1.4 * math.sin(a))
        c.set_line_width(1.2)
        c.stroke()
    # leaves on short stalks along the vine
    lf = rose_leaf(46, 9)
    for (x, y), ang in [((30, 40), -70), ((52, 120), 60), ((22, 200), -60), ((58, 285), 65), ((28, 365), -65),
                        ((55, 450), 55), ((40, 160), 100), ((40, 330), -100)]:
        paint(c, lf, x + 14 * math.sin(math.radians(ang)), y - 14 * math.cos(math.radians(ang)), 1.0, ang)
    # trumpets
    def bloom(x, y, rad, col, ang):
        c.save()
        c.translate(x, y)
        c.rotate(math.radians(ang))
        base = rgb(col)
        # outer limb: rounded pentagon
        c.move_to(rad, 0)
        for k in range(1, 11):
            a = k * math.pi / 5
            rr = rad if k % 2 == 0 else rad * 0.93
            c.line_to(rr * math.cos(a), rr * math.sin(a))
        c.close_path()
        g = cairo.RadialGradient(0, 0, rad * 0.08, 0, 0, rad)
        g.add_color_stop_rgb(0, 1.0, 0.98, 0.85)
        g.add_color_stop_rgb(0.22, 1, 1, 1)
        g.add_color_stop_rgb(0.45, min(1, base[0] + 0.3), min(1, base[1] + 0.3), min(1, base[2] + 0.2))
        g.add_color_stop_rgb(1, *base[:3])
        c.set_source(g)
        c.fill()
        # five pale stripes
        for k in range(5):
            a = k * 2 * math.pi / 5 + math.pi / 5
            c.move_to(0, 0)
            c.line_to(rad * 0.95 * math.cos(a - 0.08), rad * 0.95 * math.sin(a - 0.08))
            c.line_to(rad * 0.95 * math.cos(a + 0.08), rad * 0.95 * math.sin(a + 0.08))
            c.close_path()
            c.set_source_rgba(1, 1, 1, 0.35)
            c.fill()
        c.arc(0, 0, rad * 0.12, 0, 2 * math.pi)
        c.set_source_rgb(0.98, 0.92, 0.55)
        c.fill()
        c.restore()
    blooms = [((70, 60), 34, "#5b5ee8", 10), ((100, 175), 30, "#c04fd8", 40), ((60, 255), 36, "#e0559c", 20),
              ((105, 340), 28, "#5b5ee8", 0), ((70, 430), 32, "#9a4fe0", 25), ((118, 465), 20, "#e0559c", 5)]
    for (x, y), rad, col, ang in blooms:
        bloom(x, y, rad, col, ang)
    # a closed bud
    for x, y, col in [(108, 100, "#7a5be8"), (25, 470, "#c04fd8")]:
        c.save()
        c.translate(x, y)
        c.rotate(0.4)
        c.move_to(0, 14)
        c.curve_to(-8, 4, -5, -10, 0, -16)
        c.curve_to(5, -10, 8, 4, 0, 14)
        c.set_source_rgb(*rgb(col)[:3])
        c.fill()
        c.restore()
    return s


def corner_flower():
    """A blossoming branch reaching down from the top-right corner, 300 x 450."""
    w, h = 300, 450
    s = surface(w, h)
    c = context(s)
    r = art.rng(300)
    # branch
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    branches = [((300, 10), (220, 60), (170, 150), (120, 260), 9),
                ((190, 120), (140, 120), (100, 140), (60, 170), 5),
                ((150, 220), (190, 280), (200, 330), (180, 420), 5),
                ((250, 40), (270, 100), (285, 180), (270, 250), 4)]
    for p0, p1, p2, p3, wd in branches:
        c.move_to(*p0)
        c.curve_to(*p1, *p2, *p3)
        c.set_line_width(wd)
        c.set_source_rgb(0.36, 0.22, 0.18)
        c.stroke()
    blossom = art.emoji("cherry-blossom", 120)
    hib = art.emoji("hibiscus", 160)
    pr = pink_rose(150)
    spots = [(120, 260, 0.55), (60, 170, 0.5), (180, 420, 0.5), (270, 250, 0.45), (230, 70, 0.45),
             (200, 330, 0.4), (95, 200, 0.35), (280, 160, 0.35), (150, 170, 0.4), (160, 380, 0.35),
             (240, 200, 0.3), (40, 130, 0.3)]
    for i, (x, y, sc) in enumerate(spots):
        paint(c, blossom, x, y, sc * 1.5, r.uniform(0, 72))
    paint(c, pr, 185, 110, 0.9, -10)
    paint(c, hib, 120, 275, 0.7, 20)
    paint(c, art.emoji("sparkles", 60), 60, 240, 0.7)
    return s


# ---------------------------------------------------------------- bouquet and heart of roses

def bouquet():
    """A bouquet of roses in pink wrapping with a ribbon, 595 x 482."""
    w, h = 595, 482
    s = surface(w, h)
    c = context(s)
    r = art.rng(595)
    cx = w / 2
    # wrapping paper cone behind
    c.move_to(cx - 250, 120)
    c.curve_to(cx - 200, 260, cx - 60, 380, cx - 18, 470)
    c.line_to(cx + 18, 470)
    c.curve_to(cx + 60, 380, cx + 200, 260, cx + 250, 120)
    c.curve_to(cx + 120, 200, cx - 120, 200, cx - 250, 120)
    g = cairo.LinearGradient(cx - 250, 0, cx + 250, 0)
    g.add_color_stop_rgb(0, *rgb("#f7c7d9")[:3])
    g.add_color_stop_rgb(0.5, *rgb("#ffe9f1")[:3])
    g.add_color_stop_rgb(1, *rgb("#f2b2c9")[:3])
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgba(0.85, 0.45, 0.6, 0.8)
    c.set_line_width(2)
    c.stroke()
    # leaves around
    leaf = rose_leaf(160)
    for k in range(9):
        a = -math.pi / 2 + (k - 4) * 0.33
        x = cx + 200 * math.cos(a) * 1.2
        y = 225 + 140 * math.sin(a)
        paint(c, leaf, x, y, 0.7, math.degrees(a) + 90)
    # roses, back to front
    heads = [rose_head(150, "red"), rose_head(150, "deep"), rose_head(150, "pink")]
    pr = pink_rose(170)
    spots = []
    for row, (y, n, sp) in enumerate([(120, 4, 105), (185, 5, 98), (250, 4, 100)]):
        for k in range(n):
            x = cx + (k - (n - 1) / 2) * sp + r.uniform(-10, 10)
            spots.append((x, y + r.uniform(-10, 10), row))
    for x, y, row in spots:
        hd = heads[r.randrange(3)] if r.random() < 0.8 else pr
        paint(c, hd, x, y, 0.8 + 0.08 * row + r.uniform(-0.05, 0.05), r.uniform(-20, 20))
    # baby's breath
    for _ in range(60):
        x, y = cx + r.uniform(-230, 230), r.uniform(70, 280)
        c.arc(x, y, r.uniform(2, 4), 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 1, 0.9)
        c.fill()
    # front wrapping fold and ribbon
    c.move_to(cx - 170, 260)
    c.curve_to(cx - 100, 330, cx - 40, 400, cx - 18, 470)
    c.line_to(cx + 18, 470)
    c.curve_to(cx + 40, 400, cx + 100, 330, cx + 170, 260)
    c.curve_to(cx + 60, 300, cx - 60, 300, cx - 170, 260)
    g = cairo.LinearGradient(cx - 170, 0, cx + 170, 0)
    g.add_color_stop_rgb(0, *rgb("#ff9fbf")[:3])
    g.add_color_stop_rgb(0.5, *rgb("#ffd1e0")[:3])
    g.add_color_stop_rgb(1, *rgb("#ff8fb4")[:3])
    c.set_source(g)
    c.fill()
    bow = art.emoji("ribbon", 150)
    paint(c, bow, cx, 375, 1.0)
    return s


def rose_heart():
    """A heart made of red roses, 1000 x 750."""
    w, h = 1000, 750
    s = surface(w, h)
    c = context(s)
    r = art.rng(1000)
    hx, hy, hw, hh = 40, 30, 920, 690
    # green backing so no gaps show between blooms
    heads = [rose_head(120, "red"), rose_head(120, "deep"), rose_head(120, "red", 5), rose_head(120, "pink")]
    inner = surface(w, h)
    ic = context(inner)
    art.heart_path(ic, hx + 20, hy + 20, hw - 40, hh - 40)
    ic.set_source_rgb(0.45, 0.02, 0.08)
    ic.fill()
    spots = []
    step = 62
    for y in range(int(hy), int(hy + hh), step):
        for x in range(int(hx), int(hx + hw), step):
            px = x + (step / 2 if (y // step) % 2 else 0) + r.uniform(-8, 8)
            py = y + r.uniform(-8, 8)
            if art.inside_heart(px, py, hx + 25, hy + 25, hw - 50, hh - 50):
                spots.append((px, py))
    r.shuffle(spots)
    for px, py in spots:
        paint(ic, heads[r.randrange(3)], px, py, r.uniform(0.62, 0.75), r.uniform(-40, 40))
    # outline of pink roses
    for px, py in art.heart_points(hx + 25, hy + 25, hw - 50, hh - 50, 46):
        paint(ic, heads[3], px, py, 0.62, r.uniform(-30, 30))
    shine = cairo.RadialGradient(w * 0.32, h * 0.25, 10, w * 0.32, h * 0.25, 300)
    shine.add_color_stop_rgba(0, 1, 1, 1, 0.22)
    shine.add_color_stop_rgba(1, 1, 1, 1, 0)
    ic.set_source(shine)
    art.heart_path(ic, hx, hy, hw, hh)
    ic.fill()
    out = art.shadowed(inner, (0, 8), 10, 0.35, pad=0)
    return art.crop(out, 0, 0, w, h)


# ---------------------------------------------------------------- festival pictures

def pink_heart():
    """The festival heart, 3543 x 3318: flat pink bands and a scatter of little hearts,
    simple shapes so the GIF stays small."""
    w, h = 3543, 3318
    s = surface(w, h)
    c = context(s)
    bands = ["#ff7aa8", "#ff8fb6", "#ffa3c3", "#ffb8d0", "#ffcade", "#ffdbe8", "#ffe8f0"]
    for i, col in enumerate(bands):
        inset = i * 230
        art.heart_path(c, inset * 1.0, inset * 0.9, w - 2 * inset, h - 1.85 * inset)
        c.set_source_rgb(*rgb(col)[:3])
        c.fill()
    r = art.rng(3543)
    for _ in range(260):
        x, y = r.uniform(0, w), r.uniform(0, h)
        if not art.inside_heart(x, y, 120, 110, w - 240, h - 220):
            continue
        if abs(x - w / 2) < 700 and abs(y - h * 0.45) < 260:
            continue  # keep the text in the middle readable
        size = r.uniform(40, 150)
        c.save()
        c.translate(x, y)
        c.rotate(r.uniform(-0.5, 0.5))
        art.heart_path(c, -size / 2, -size / 2, size, size * 0.9)
        c.restore()
        c.set_source_rgb(*rgb(r.choice(["#ff5c93", "#ffffff", "#ff86b0", "#ff3f7f"]))[:3])
        c.fill()
    art.heart_path(c, 0, 0, w, h)
    c.set_source_rgb(*rgb("#e8457c")[:3])
    c.set_line_width(40)
    c.stroke()
    return s


def magpie(c, x, y, size, flip=1):
    """Silhouette of a magpie in flight."""
    c.save()
    c.translate(x, y)
    c.scale(size / 100 * flip, size / 100)
    c.move_to(-50, 5)
    c.curve_to(-30, -5, -10, -5, 10, 0)       # back
    c.curve_to(20, -40, 40, -55, 60, -60)     # upper wing
    c.curve_to(45, -35, 35, -15, 28, 0)
    c.curve_to(40, 0, 48, -4, 55, -2)         # head
    c.curve_to(52, 5, 40, 10, 25, 10)
    c.curve_to(10, 14, -10, 12, -25, 10)
    c.line_to(-70, 25)                         # tail
    c.line_to(-50, 5)
    c.close_path()
    c.fill()
    c.restore()


def magpie_bird(c, x, y, size, flip=1, wing=0.0):
    """A magpie in flight, seen from the side: blue-black with white belly and wing patches,
    long tail; wing runs from 0 (up) to 1 (down)."""
    c.save()
    c.translate(x, y)
    c.scale(size / 100 * flip, size / 100)
    ink = (0.07, 0.08, 0.2)
    # tail
    c.move_to(-20, 2)
    c.curve_to(-45, 6, -70, 14, -95, 24)
    c.line_to(-92, 32)
    c.curve_to(-68, 22, -44, 14, -18, 10)
    c.close_path()
    c.set_source_rgb(*ink)
    c.fill()
    # far wing
    up = -55 + 80 * wing
    c.move_to(-5, -2)
    c.curve_to(0, up * 0.5, 10, up, 28, up - 5)
    c.curve_to(22, up * 0.5, 20, -5, 12, 0)
    c.close_path()
    c.set_source_rgb(0.12, 0.14, 0.3)
    c.fill()
    # body
    c.save()
    c.scale(1, 0.55)
    c.arc(5, 5, 28, 0, 2 * math.pi)
    c.restore()
    c.set_source_rgb(*ink)
    c.fill()
    # white belly
    c.save()
    c.scale(1, 0.45)
    c.arc(2, 22, 17, 0, math.pi)
    c.restore()
    c.set_source_rgb(0.95, 0.95, 1)
    c.fill()
    # head and beak
    c.arc(33, -6, 10, 0, 2 * math.pi)
    c.set_source_rgb(*ink)
    c.fill()
    c.move_to(41, -9)
    c.line_to(54, -5)
    c.line_to(41, -2)
    c.close_path()
    c.fill()
    c.arc(36, -8, 1.8, 0, 2 * math.pi)
    c.set_source_rgb(1, 1, 1)
    c.fill()
    # near wing with its white patch
    c.move_to(-8, 0)
    c.curve_to(-10, up * 0.6, -2, up * 1.05, 18, up * 1.1)
    c.curve_to(14, up * 0.6, 16, -4, 8, 2)
    c.close_path()
    c.set_source_rgb(*ink)
    c.fill()
    c.move_to(-4, up * 0.35)
    c.curve_to(-4, up * 0.6, 2, up * 0.8, 9, up * 0.85)
    c.curve_to(8, up * 0.6, 8, up * 0.4, 5, up * 0.3)
    c.close_path()
    c.set_source_rgb(0.9, 0.92, 1)
    c.fill()
    c.restore()


def night_sky(c, w, h, seed, top="#0b1036", bottom="#4a2a6e"):
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *rgb(top)[:3])
    g.add_color_stop_rgb(0.7, *rgb(bottom)[:3])
    g.add_color_stop_rgb(1, *rgb("#c0608a")[:3])
    c.set_source(g)
    c.paint()
    r = art.rng(seed)
    # milky way: a diagonal band of faint light and dense stars
    band = surface(w // 8, h // 8)
    bc = context(band)
    for _ in range(160):
        t = r.random()
        x = t * w / 8
        y = h / 8 * (0.75 - 0.6 * t) + r.gauss(0, h / 8 * 0.06)
        rad = r.uniform(3, 10)
        gg = cairo.RadialGradient(x, y, 0, x, y, rad)
        gg.add_color_stop_rgba(0, 0.85, 0.8, 1.0, 0.12)
        gg.add_color_stop_rgba(1, 0.85, 0.8, 1.0, 0)
        bc.set_source(gg)
        bc.arc(x, y, rad, 0, 2 * math.pi)
        bc.fill()
    band = art.blur(band, 2)
    paint(c, band, 0, 0, 8, center=False)
    for _ in range(int(w * h / 2500)):
        t = r.random()
        if r.random() < 0.5:
            x, y = t * w, h * (0.75 - 0.6 * t) + r.gauss(0, h * 0.07)
        else:
            x, y = r.uniform(0, w), r.uniform(0, h * 0.8)
        c.arc(x, y, r.uniform(0.6, 2.2), 0, 2 * math.pi)
        c.set_source_rgba(1, 1, r.uniform(0.8, 1), r.uniform(0.4, 1))
        c.fill()
    for _ in range(25):
        art.sparkle(c, r.uniform(0, w), r.uniform(0, h * 0.7), r.uniform(6, 18), (1, 0.95, 0.85), r.uniform(0.6, 1))


def lettering(c, text, family, size, cx, cy, fill_stops, outline=(1, 1, 1), outline_w=None, shadow=True,
              bold=True, spacing=0.0):
    """Big display lettering: gradient fill, light outline, soft shadow."""
    if shadow:
        W, H = int(c.get_target().get_width()), int(c.get_target().get_height())
        sh = surface(W, H)
        sc = context(sh)
        art.text_path_centered(sc, text, family, size, cx + size * 0.04, cy + size * 0.06, bold, spacing)
        sc.set_source_rgba(0.2, 0, 0.1, 0.5)
        sc.fill()
        sh = art.blur(sh, max(2, int(size / 16)))
        paint(c, sh, 0, 0, center=False)
    ext = art.text_path_centered(c, text, family, size, cx, cy, bold, spacing)
    path = c.copy_path()
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_line_width(outline_w if outline_w is not None else size / 9)
    c.set_source_rgb(*outline[:3])
    c.stroke()
    c.append_path(path)
    g = cairo.LinearGradient(0, cy - ext.height / 2, 0, cy + ext.height / 2)
    for off, col in fill_stops:
        g.add_color_stop_rgb(off, *rgb(col)[:3])
    c.set_source(g)
    c.fill()
    return ext


def bridge(c, x0, x1, base, rise, colour):
    """An arched bridge silhouette from x0 to x1, deck rising by rise above base."""
    c.set_source_rgba(*colour)
    c.move_to(x0, base)
    c.curve_to(x0 + (x1 - x0) * 0.3, base - rise, x0 + (x1 - x0) * 0.7, base - rise, x1, base)
    c.line_to(x1, base + rise * 0.35)
    c.curve_to(x0 + (x1 - x0) * 0.7, base - rise * 0.55, x0 + (x1 - x0) * 0.3, base - rise * 0.55, x0, base + rise * 0.35)
    c.close_path()
    c.fill()
    # railing posts
    for k in range(1, 16):
        t = k / 16
        x = x0 + (x1 - x0) * t
        y = (1 - t) ** 3 * base + 3 * (1 - t) ** 2 * t * (base - rise) + 3 * (1 - t) * t ** 2 * (base - rise) + t ** 3 * base
        c.rectangle(x - 3, y - rise * 0.22, 6, rise * 0.22)
        c.fill()
    c.move_to(x0, base - rise * 0.2)
    c.curve_to(x0 + (x1 - x0) * 0.3, base - rise * 1.2, x0 + (x1 - x0) * 0.7, base - rise * 1.2, x1, base - rise * 0.2)
    c.set_line_width(6)
    c.stroke()


def couple(size):
    """The wedding couple of the clip-art set as a dark silhouette."""
    s = art.clipart("people/wedding_couple_jarno_vas_.svg", None, size)
    return art.silhouette(s, (0.12, 0.05, 0.15))


def qixi():
    """"七夕" festival picture, 1748 x 1240: a starry night, the milky way and the magpie bridge."""
    w, h = 1748, 1240
    s = surface(w, h)
    c = context(s)
    night_sky(c, w, h, 1748)
    # moon
    moon = art.emoji("full-moon", 300)
    glow = cairo.RadialGradient(1450, 230, 100, 1450, 230, 320)
    glow.add_color_stop_rgba(0, 1, 0.95, 0.7, 0.45)
    glow.add_color_stop_rgba(1, 1, 0.95, 0.7, 0)
    c.set_source(glow)
    c.paint()
    paint(c, moon, 1450, 230, 0.9)
    # magpies forming a bridge over the milky way
    r = art.rng(77)
    # magpies wing to wing make the arch of the bridge
    n = 17
    for k in range(n):
        t = k / (n - 1)
        x = 250 + t * 1250
        y = 820 - math.sin(t * math.pi) * 360 + r.uniform(-6, 6)
        flip = 1 if t < 0.5 else -1
        magpie_bird(c, x, y, r.uniform(115, 130), flip, r.uniform(0.0, 0.6))
    # the two lovers meeting on the top of the bridge
    cp = couple(300)
    paint(c, cp, w / 2, 310, 1.0)
    paint(c, art.emoji("sparkling-heart", 110), w / 2, 125, 1.0)
    # hills
    c.move_to(0, h)
    c.line_to(0, 1060)
    c.curve_to(300, 980, 600, 1100, 900, 1040)
    c.curve_to(1200, 980, 1500, 1080, w, 1010)
    c.line_to(w, h)
    c.close_path()
    c.set_source_rgb(0.12, 0.06, 0.2)
    c.fill()
    lettering(c, "七夕", SERIF, 300, w * 0.2, 230, [(0, "#fff1b8"), (0.5, "#ffc94d"), (1, "#ff8a3d")],
              outline=rgb("#5a1d4d"), outline_w=14)
    lettering(c, "鹊桥相会  情定今生", SERIF, 96, w / 2, 1150, [(0, "#ffffff"), (1, "#ffd0e4")],
              outline=rgb("#6b1d5a"), outline_w=8)
    return s


def qixi_date():
    """"七夕约吗" festival picture, 1754 x 1285: a warm pink card with roses and lanterns."""
    w, h = 1754, 1285
    s = surface(w, h)
    c = context(s)
    g = cairo.RadialGradient(w / 2, h / 2, 100, w / 2, h / 2, w * 0.7)
    g.add_color_stop_rgb(0, *rgb("#fff0f5")[:3])
    g.add_color_stop_rgb(0.6, *rgb("#ffc2d7")[:3])
    g.add_color_stop_rgb(1, *rgb("#ff7eaa")[:3])
    c.set_source(g)
    c.paint()
    r = art.rng(1754)
    bokeh(c, w, h, r, 140, ["#ffffff", "#ff8fb1", "#ff5c93", "#ffd1e0"], 10, 50, (0.2, 0.55), 0.8,
          avoid=lambda x, y: abs(x - w / 2) < 650 and abs(y - h / 2) < 330)
    # lanterns hanging from the top
    for k, x in enumerate([180, 420, 1334, 1574]):
        top = 0
        length = 120 + (k % 2) * 80
        c.move_to(x, top)
        c.line_to(x, length)
        c.set_source_rgb(0.6, 0.1, 0.1)
        c.set_line_width(4)
        c.stroke()
        c.save()
        c.translate(x, length + 70)
        c.scale(1, 0.8)
        c.arc(0, 0, 80, 0, 2 * math.pi)
        c.restore()
        lg = cairo.RadialGradient(x - 20, length + 50, 10, x, length + 70, 90)
        lg.add_color_stop_rgb(0, 1, 0.75, 0.3)
        lg.add_color_stop_rgb(1, 0.85, 0.05, 0.1)
        c.set_source(lg)
        c.fill()
        c.rectangle(x - 30, length - 5, 60, 14)
        c.rectangle(x - 30, length + 128, 60, 14)
        c.set_source_rgb(0.95, 0.75, 0.2)
        c.fill()
        for t in range(-2, 3):
            c.move_to(x + t * 8, length + 142)
            c.line_to(x + t * 8, length + 210)
        c.set_source_rgb(0.85, 0.1, 0.15)
        c.set_line_width(3)
        c.stroke()
        art.text_path_centered(c, "囍" if k % 2 else "福", SERIF, 70, x, length + 70, True)
        c.set_source_rgb(1, 0.85, 0.3)
        c.fill()
    # roses in the lower corners
    heads = [rose_head(260, "red"), rose_head(220, "pink"), rose_head(200, "deep")]
    for d, cx in ((1, 120), (-1, w - 120)):
        leaf = rose_leaf(220)
        paint(c, leaf, cx + d * 160, h - 80, 1.0, d * 60)
        paint(c, leaf, cx + d * 20, h - 230, 1.0, -d * 20)
        paint(c, heads[1], cx + d * 200, h - 150, 1.0, d * 10)
        paint(c, heads[0], cx + d * 30, h - 100, 1.15, -d * 10)
        paint(c, heads[2], cx + d * 310, h - 50, 0.9, d * 25)
    lettering(c, "七夕约吗？", SERIF, 270, w / 2, h * 0.44, [(0, "#ff6f9c"), (0.6, "#e8164f"), (1, "#a3003a")],
              outline=(1, 1, 1), outline_w=22)
    lettering(c, "今夜星河为证  愿与你共赴一场浪漫", SANS, 72, w / 2, h * 0.66, [(0, "#c2185b"), (1, "#8e0038")],
              outline=(1, 1, 1), outline_w=10, shadow=False)
    for d in (-1, 1):
        paint(c, art.emoji("two-hearts", 160), w / 2 + d * 720, h * 0.43, 1.0, d * 15)
    c.rectangle(0, 0, w, h)
    c.set_source_rgb(*rgb("#ff5c93")[:3])
    c.set_line_width(30)
    c.stroke()
    return s


# ---------------------------------------------------------------- final picture

def amor_picture():
    """The final picture, 300 x 120: "Amor" in script with a heart."""
    w, h = 300, 120
    s = surface(w, h)
    c = context(s)
    lettering(c, "Amor", SCRIPT, 96, 140, 60, [(0, "#ff7fae"), (0.5, "#ff2d6f"), (1, "#c2003f")],
              outline=(1, 1, 1), outline_w=6, bold=False)
    c.save()
    art.heart_path(c, 232, 26, 46, 40)
    g = cairo.LinearGradient(0, 26, 0, 66)
    g.add_color_stop_rgb(0, 1, 0.4, 0.55)
    g.add_color_stop_rgb(1, 0.85, 0, 0.2)
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgb(1, 1, 1)
    c.set_line_width(3)
    c.stroke()
    c.restore()
    art.sparkle(c, 30, 28, 12, (1, 0.85, 0.95))
    art.sparkle(c, 280, 95, 9, (1, 0.85, 0.95))
    return s


# ---------------------------------------------------------------- picture windows

def _frame_background(c, w, h, t, top, bottom):
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *rgb(top)[:3])
    g.add_color_stop_rgb(1, *rgb(bottom)[:3])
    c.set_source(g)
    c.paint()


def opening_frames(n=40):
    """Opening window: a gift heart beating inside a slowly turning ring of roses, soft light rays
    behind it, "For You" below. Every motion completes a whole cycle in n frames, so it loops."""
    w, h = 400, 372
    cx, cy = w / 2, 158
    frames = []
    r = art.rng(400)
    drift = [(r.uniform(0, w), r.uniform(0, h), r.uniform(8, 16), r.uniform(0, 1), r.choice(PINKS)) for _ in range(14)]
    ribbon = art.emoji("heart-with-ribbon", 128)
    roses = [rose_head(52, hue, 30 + k) for k, hue in enumerate(["red", "pink", "pale", "deep", "red", "pink", "pale", "deep"])]
    for i in range(n):
        t = i / n
        s_ = surface(w, h)
        c = context(s_)
        g = cairo.RadialGradient(cx, cy, 10, cx, cy, 300)
        g.add_color_stop_rgb(0, *rgb("#fff4f8")[:3])
        g.add_color_stop_rgb(0.5, *rgb("#ffd3e2")[:3])
        g.add_color_stop_rgb(1, *rgb("#ff9fc0")[:3])
        c.set_source(g)
        c.paint()
        # twelve rays turning by one ray spacing per loop
        for k in range(12):
            a = 2 * math.pi * (k / 12 + t / 12)
            c.move_to(cx, cy)
            c.arc(cx, cy, 320, a - 0.09, a + 0.09)
            c.close_path()
            c.set_source_rgba(1, 1, 1, 0.22)
            c.fill()
        for x, y, size, ph, col in drift:
            yy = (y - (t + ph) * (h + 40)) % (h + 40) - 20
            xx = x + 10 * math.sin(2 * math.pi * (t + ph))
            art.heart_path(c, xx - size / 2, yy - size / 2, size, size * 0.9)
            c.set_source_rgba(*rgb(col)[:3], 0.5)
            c.fill()
        # ring of roses, one rose spacing per loop; the back half is drawn first
        ring = []
        for k, rose in enumerate(roses):
            a = 2 * math.pi * (k / len(roses) + t / len(roses))
            ring.append((math.sin(a), a, rose))
        for depth, a, rose in sorted(ring, key=lambda e: e[0]):
            x = cx + 128 * math.cos(a)
            y = cy + 42 * math.sin(a)
            paint(c, rose, x, y, 0.8 + 0.2 * depth)
            if depth < 0:
                pass
        beat = 1 + 0.07 * max(0.0, math.sin(2 * math.pi * t * 2)) ** 2
        glow = cairo.RadialGradient(cx, cy, 20, cx, cy, 110)
        glow.add_color_stop_rgba(0, 1, 1, 1, 0.7)
        glow.add_color_stop_rgba(1, 1, 1, 1, 0)
        c.set_source(glow)
        c.paint()
        paint(c, ribbon, cx, cy - 4, beat)
        # the front of the ring passes in front of the heart
        for depth, a, rose in sorted(ring, key=lambda e: e[0]):
            if depth > 0.55:
                paint(c, rose, cx + 128 * math.cos(a), cy + 42 * math.sin(a), 0.8 + 0.2 * depth)
        for k in range(5):
            ph = (t * 2 + k / 5) % 1
            art.sparkle(c, cx + 150 * math.cos(k * 1.3 + 0.4), cy - 60 + 70 * math.sin(k * 2.1),
                        11 * math.sin(math.pi * ph), (1, 1, 0.92), 0.95)
        lettering(c, "For You", SCRIPT, 66, cx, 296, [(0, "#ff6f9c"), (1, "#c2185b")],
                  outline=(1, 1, 1), outline_w=6, bold=False, shadow=False)
        lettering(c, "献给最爱的你", SERIF, 24, cx, 344, [(0, "#d81b60"), (1, "#ad1457")],
                  outline=(1, 1, 1), outline_w=4, shadow=False, spacing=6)
        c.rectangle(3, 3, w - 6, h - 6)
        c.set_source_rgba(1, 1, 1, 0.95)
        c.set_line_width(6)
        c.stroke()
        frames.append(s_)
    return frames


def closing_frames(n=40):
    """Closing window: a night sky with a rising moon glow, falling petals and "I Love You"."""
    w, h = 400, 372
    frames = []
    r = art.rng(372)
    petal_pics = petals()
    falling = [(r.uniform(0, w), r.uniform(0, 1), r.randrange(4), r.uniform(0, 360), r.choice([1, 2])) for _ in range(16)]
    stars = [(r.uniform(0, w), r.uniform(0, h * 0.7), r.uniform(0.8, 2.0), r.uniform(0, 1)) for _ in range(60)]
    rose = rose_head(130, "red")
    for i in range(n):
        t = i / n
        s = surface(w, h)
        c = context(s)
        _frame_background(c, w, h, t, "#1a1446", "#b0508a")
        for x, y, rad, ph in stars:
            a = 0.5 + 0.5 * math.sin(2 * math.pi * (t + ph))
            c.arc(x, y, rad, 0, 2 * math.pi)
            c.set_source_rgba(1, 1, 0.95, 0.3 + 0.7 * a)
            c.fill()
        glow = cairo.RadialGradient(w / 2, 150, 20, w / 2, 150, 170)
        glow.add_color_stop_rgba(0, 1, 0.8, 0.9, 0.5 + 0.1 * math.sin(2 * math.pi * t))
        glow.add_color_stop_rgba(1, 1, 0.8, 0.9, 0)
        c.set_source(glow)
        c.paint()
        beat = 1 + 0.06 * math.sin(2 * math.pi * t * 2)
        c.save()
        art.heart_path(c, w / 2 - 85 * beat, 150 - 75 * beat, 170 * beat, 150 * beat)
        g = cairo.RadialGradient(w / 2 - 30, 110, 5, w / 2, 150, 110)
        g.add_color_stop_rgb(0, 1, 0.55, 0.7)
        g.add_color_stop_rgb(1, 0.85, 0.02, 0.25)
        c.set_source(g)
        c.fill()
        c.restore()
        paint(c, rose, w / 2, 150, 0.6 * beat)
        for x, ph, k, rot, spd in falling:
            y = ((t * spd + ph) % 1) * (h + 60) - 30
            xx = x + 15 * math.sin(2 * math.pi * (t * spd + ph))
            paint(c, petal_pics[k], xx, y, 0.8, rot + 360 * t * spd)
        lettering(c, "I Love You", SCRIPT, 62, w / 2, 300, [(0, "#ffffff"), (1, "#ffc1d8")],
                  outline=rgb("#c2185b"), outline_w=4, bold=False, shadow=False)
        c.rectangle(3, 3, w - 6, h - 6)
        c.set_source_rgba(1, 0.85, 0.92, 0.9)
        c.set_line_width(6)
        c.stroke()
        frames.append(s)
    return frames


def drawn_rose(size, colour="#d81b3c", seed=1, open_=1.0):
    """A rose bloom seen from above: rings of cupped petals closing into a spiral bud."""
    r = art.rng(seed)
    s = surface(size, size)
    c = context(s)
    c.translate(size / 2, size / 2)
    R = size * 0.47
    base = rgb(colour)
    dark = tuple(v * 0.55 for v in base[:3])
    light = tuple(min(1, v * 1.15 + 0.18) for v in base[:3])

    def polar(rad, a):
        return rad * math.cos(a), rad * math.sin(a)

    layers = 6
    for L in range(layers):
        r_out = R * (1 - L / (layers + 0.6)) * (0.92 + 0.08 * open_)
        n = [6, 5, 5, 4, 4, 3][L]
        rot = L * 0.9 + r.uniform(-0.2, 0.2)
        width = 2 * math.pi / n * 1.35
        # shadow cast by this ring onto the one below
        if L == 0:
            g = None
        else:
            g = cairo.RadialGradient(0, 0, r_out * 0.6, 0, 0, r_out * 1.08)
            g.add_color_stop_rgba(0, 0, 0, 0, 0)
            g.add_color_stop_rgba(0.8, 0.2, 0, 0.05, 0.35)
            g.add_color_stop_rgba(1, 0.2, 0, 0.05, 0)
            c.set_source(g)
            c.arc(0, 0, r_out * 1.08, 0, 2 * math.pi)
            c.fill()
        for k in range(n):
            a = rot + 2 * math.pi * k / n + r.uniform(-0.1, 0.1)
            ro = r_out * r.uniform(0.93, 1.03)
            ri = r_out * 0.15
            c.move_to(*polar(ri, a - width * 0.35))
            c.curve_to(*polar(ro * 0.7, a - width * 0.62), *polar(ro * 1.02, a - width * 0.42), *polar(ro, a - width * 0.1))
            c.curve_to(*polar(ro * 1.04, a), *polar(ro * 1.04, a), *polar(ro, a + width * 0.1))
            c.curve_to(*polar(ro * 1.02, a + width * 0.42), *polar(ro * 0.7, a + width * 0.62), *polar(ri, a + width * 0.35))
            c.close_path()
            g = cairo.RadialGradient(0, 0, ri, 0, 0, ro)
            g.add_color_stop_rgb(0, *dark)
            g.add_color_stop_rgb(0.7, *base[:3])
            g.add_color_stop_rgb(1, *light)
            c.set_source(g)
            c.fill_preserve()
            c.set_source_rgba(*dark, 0.5)
            c.set_line_width(max(0.5, size / 250))
            c.stroke()
            # rolled-back rim highlight
            c.arc(0, 0, ro * 0.96, a - width * 0.22, a + width * 0.22)
            c.set_source_rgba(*light, 0.8)
            c.set_line_width(max(0.8, size / 90))
            c.stroke()
    # the tight spiral in the middle
    c.set_line_width(max(0.8, size / 110))
    c.set_source_rgba(*dark, 0.9)
    a0 = r.uniform(0, 2 * math.pi)
    for k in range(60):
        t = k / 59
        rad = R * 0.2 * t
        x, y = polar(rad, a0 + t * 4 * math.pi)
        if k == 0:
            c.move_to(x, y)
        else:
            c.line_to(x, y)
    c.stroke()
    return s
