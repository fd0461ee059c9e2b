# SPDX-License-Identifier: GPL-3.0-or-later
"""Pictures of the generator: window backgrounds, splash pictures, button faces and icons."""

import math
import os

import cairo
import numpy as np

import art
from art import SANS, SERIF, context, surface, paint, rgb
import show_pictures as sp


def on_white(s):
    """Flatten onto pure white for a window whose outline is cut where the picture is white:
    pixels under half opacity become pure white (holes), every other pixel is kept off pure white."""
    arr = art.to_rgba(s)
    a = arr[..., 3:4]
    out = arr[..., :3] * a + (1 - a)
    rgb8 = np.round(out * 255).astype(np.int32)
    hole = arr[..., 3] < 0.5
    solid_white = (~hole) & (rgb8.min(axis=2) >= 255)
    rgb8[solid_white] = 252
    rgb8[hole] = 255
    rgba = np.concatenate([rgb8, np.full(rgb8.shape[:2] + (1,), 255)], axis=2).astype(np.float64) / 255
    return art.from_rgba(rgba)


def hard_alpha(s):
    """Make every pixel either opaque or fully transparent. The splash box shows its pictures on
    a colour-keyed layer: partly transparent pixels would be blended with the key colour."""
    arr = art.to_rgba(s)
    arr[..., 3] = np.where(arr[..., 3] >= 0.5, 1.0, 0.0)
    return art.from_rgba(arr)


def grass(c, x, y, w, h, seed, clip):
    """Fill the current clip with grass: a green ground and thousands of short blades."""
    r = art.rng(seed)
    g = cairo.LinearGradient(0, y, 0, y + h)
    g.add_color_stop_rgb(0, *rgb("#5aa843")[:3])
    g.add_color_stop_rgb(1, *rgb("#2f7a2c")[:3])
    c.set_source(g)
    c.paint()
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    shades = ["#2e6b24", "#3f8c31", "#58a83f", "#6fbf4c", "#86cf5a", "#3a7d2b", "#9ad46a"]
    for _ in range(int(w * h / 9)):
        bx, by = r.uniform(x, x + w), r.uniform(y, y + h)
        if not clip(bx, by):
            continue
        length = r.uniform(5, 11)
        ang = r.gauss(0, 0.35)
        c.move_to(bx, by)
        c.curve_to(bx + math.sin(ang) * length * 0.3, by - length * 0.5,
                   bx + math.sin(ang) * length, by - length * 0.8,
                   bx + math.sin(ang) * length * 1.2, by - length)
        col = rgb(r.choice(shades))
        c.set_source_rgba(*col[:3], 0.9)
        c.set_line_width(r.uniform(0.8, 1.6))
        c.stroke()


def daisy(size, seed, petal="#ffffff", centre="#ffc21a"):
    r = art.rng(seed)
    s = surface(size, size)
    c = context(s)
    c.translate(size / 2, size / 2)
    R = size * 0.48
    n = 16
    for k in range(n):
        c.save()
        c.rotate(2 * math.pi * k / n + r.uniform(-0.05, 0.05))
        c.scale(1, 1)
        c.move_to(0, 0)
        c.curve_to(-R * 0.16, -R * 0.3, -R * 0.14, -R * 0.9, 0, -R)
        c.curve_to(R * 0.14, -R * 0.9, R * 0.16, -R * 0.3, 0, 0)
        g = cairo.LinearGradient(0, 0, 0, -R)
        pc = rgb(petal)
        g.add_color_stop_rgb(0, pc[0] * 0.85, pc[1] * 0.85, pc[2] * 0.9)
        g.add_color_stop_rgb(1, *pc[:3])
        c.set_source(g)
        c.fill_preserve()
        c.set_source_rgba(0.6, 0.55, 0.6, 0.5)
        c.set_line_width(max(0.5, size / 120))
        c.stroke()
        c.restore()
    g = cairo.RadialGradient(-R * 0.08, -R * 0.08, 0, 0, 0, R * 0.28)
    cc = rgb(centre)
    g.add_color_stop_rgb(0, min(1, cc[0] + 0.1), min(1, cc[1] + 0.2), cc[2])
    g.add_color_stop_rgb(1, cc[0] * 0.8, cc[1] * 0.6, cc[2] * 0.3)
    c.set_source(g)
    c.arc(0, 0, R * 0.26, 0, 2 * math.pi)
    c.fill()
    return s


def main_background():
    """600 x 480: a grass-covered heart framed by flowers, on white."""
    W, H = 600, 480
    # the heart is kept wide low down (fat < 1) so the credit lines near the tip still lie on it
    hx, hy, hw, hh, fat = 40, 34, 508, 444, 0.6
    s = surface(W, H)
    c = context(s)
    # soft shadow under the heart
    sh = surface(W, H)
    scx = context(sh)
    art.heart_path(scx, hx + 3, hy + 7, hw, hh, fat)
    scx.set_source_rgba(0.1, 0.25, 0.1, 0.45)
    scx.fill()
    paint(c, art.blur(sh, 6), 0, 0, center=False)
    c.save()
    art.heart_path(c, hx, hy, hw, hh, fat)
    c.clip()
    grass(c, hx, hy, hw, hh, 600, lambda x, y: True)
    # sunlight in the middle, a darker rim
    g = cairo.RadialGradient(294 - 10, 220, 20, 294, 240, 270)
    g.add_color_stop_rgba(0, 1, 1, 0.85, 0.22)
    g.add_color_stop_rgba(0.6, 1, 1, 0.85, 0.05)
    g.add_color_stop_rgba(1, 0, 0.15, 0, 0.35)
    c.set_source(g)
    c.paint()
    # soft pools of light where the window's pink words sit, so they read well on the grass
    for x, y, rx, ry, a in [(290, 408, 110, 42, 0.5), (132, 240, 42, 100, 0.4), (180, 140, 56, 26, 0.35)]:
        c.save()
        c.translate(x, y)
        c.scale(rx, ry)
        pool = cairo.RadialGradient(0, 0, 0, 0, 0, 1)
        pool.add_color_stop_rgba(0, 1, 1, 0.9, a)
        pool.add_color_stop_rgba(0.6, 1, 1, 0.9, a * 0.6)
        pool.add_color_stop_rgba(1, 1, 1, 0.9, 0)
        c.set_source(pool)
        c.arc(0, 0, 1, 0, 2 * math.pi)
        c.fill()
        c.restore()
    c.restore()
    art.heart_path(c, hx, hy, hw, hh, fat)
    c.set_source_rgb(*rgb("#2a6a22")[:3])
    c.set_line_width(2)
    c.stroke()
    # a frame of flowers along the outline
    r = art.rng(480)
    flowers = [sp.rose_head(60, "pink", 1), sp.rose_head(60, "red", 2), daisy(60, 3),
               art.emoji("cherry-blossom", 60), sp.rose_head(60, "pale", 4), daisy(60, 5, "#ffd6e6", "#ff9a1a"),
               art.emoji("hibiscus", 60), art.emoji("tulip", 60)]
    leaf = sp.rose_leaf(40)
    pts = art.heart_points(hx - 4, hy - 4, hw + 8, hh + 8, 36, fat)
    for k, (px, py) in enumerate(pts):
        paint(c, leaf, px + r.uniform(-10, 10), py + r.uniform(-10, 10), r.uniform(0.7, 1.0), r.uniform(0, 360))
    # no bloom in the notch under the bow: the save-path box sits there
    pts = [(px, py) for px, py in pts if not (abs(px - (hx + hw / 2)) < 45 and py > hy + 60)]
    for k, (px, py) in enumerate(pts):
        f = flowers[(k * 3) % len(flowers)]
        size = r.uniform(0.55, 0.75)
        # smaller blooms near the window buttons on the right lobe
        if 340 < px < 440 and py < 80:
            size = 0.5
        paint(c, f, px, py, size, r.uniform(0, 360))
    # a ribbon bow at the top notch
    paint(c, art.emoji("ribbon", 70), hx + hw / 2, hy + 58, 0.8)
    return on_white(s)


def config_background():
    """1000 x 682: a paper card framed by autumn leaves and flowers, on white."""
    W, H = 1000, 682
    s = surface(W, H)
    c = context(s)
    card = art.tint(art.clipart("office/parchment_paper_landsca_.svg"), 1.0, 0.93, 0.78, 0.35)
    cw, ch = card.get_width(), card.get_height()
    sx, sy = 860 / cw, 570 / ch
    sh = surface(W, H)
    shc = context(sh)
    shc.save()
    shc.translate(78, 77)
    shc.scale(sx, sy)
    shc.set_source_rgba(0.25, 0.15, 0.05, 0.45)
    shc.mask_surface(card, 0, 0)
    shc.restore()
    paint(c, art.blur(sh, 8), 0, 0, center=False)
    paint(c, card, 70, 65, sx=sx, sy=sy, center=False)
    r = art.rng(682)
    leaf1 = art.clipart("plants/fall_coloured_leaf_geral_01.svg", 160)
    leaf2 = art.clipart("plants/fall_coloured_leaf_geral_02.svg", 200)
    maple = art.emoji("maple-leaf", 110)
    fallen = art.emoji("fallen-leaf", 110)
    roses = [sp.rose_head(90, "red", 11), sp.rose_head(80, "pink", 12), sp.rose_head(70, "pale", 13)]
    daff = art.clipart("plants/daffodil_jonathan_dietri_01.svg", 150)
    # top-left cluster, kept clear of the title words (168..544, 128..192)
    paint(c, leaf2, 120, 60, 0.9, -35)
    paint(c, maple, 60, 150, 1.0, -30)
    paint(c, leaf1, 250, 45, 0.7, 15)
    paint(c, fallen, 55, 290, 0.8, 10)
    paint(c, roses[0], 85, 75, 1.0)
    paint(c, roses[1], 165, 70, 0.9)
    paint(c, roses[2], 55, 205, 0.9)
    # bottom-right cluster
    paint(c, leaf2, 850, 590, 1.0, 160)
    paint(c, leaf1, 900, 470, 0.9, 200)
    paint(c, maple, 760, 630, 1.0, 20)
    paint(c, fallen, 920, 380, 0.8, -20)
    paint(c, daff, 900, 560, 0.9, -15)
    paint(c, roses[0], 830, 600, 1.1)
    paint(c, roses[1], 740, 640, 0.9)
    paint(c, roses[2], 925, 510, 0.9)
    # a few loose leaves drifting along the card edges
    for x, y, a, pic, scl in [(480, 60, 40, maple, 0.45), (600, 640, -60, fallen, 0.5),
                              (60, 520, 100, maple, 0.5), (930, 140, -30, fallen, 0.5),
                              (330, 650, 70, maple, 0.4)]:
        paint(c, pic, x, y, scl, a)
    return on_white(s)


RAINBOW = [(0.0, "#ff3b5c"), (0.2, "#ff8c2b"), (0.38, "#ffd21f"), (0.55, "#4cd964"), (0.72, "#34aadc"),
           (0.88, "#5856d6"), (1.0, "#d13fe0")]


def rainbow_lettering(w, h, text, family, size, spacing=0.0):
    s = surface(w, h)
    c = context(s)
    cx, cy = w / 2, h / 2
    # hard shadow: a dark outline offset down and right
    art.text_path_centered(c, text, family, size, cx + 2, cy + 3, True, spacing)
    c.set_line_width(size / 7 + 3)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_source_rgb(0.35, 0.05, 0.3)
    c.stroke_preserve()
    c.fill()
    ext = art.text_path_centered(c, text, family, size, cx, cy, True, spacing)
    path = c.copy_path()
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_line_width(size / 7)
    c.set_source_rgb(1, 1, 1)
    c.stroke()
    c.append_path(path)
    g = cairo.LinearGradient(cx - ext.width / 2, 0, cx + ext.width / 2, 0)
    for off, col in RAINBOW:
        g.add_color_stop_rgb(off, *rgb(col)[:3])
    c.set_source(g)
    c.fill_preserve()
    # glossy upper half
    c.save()
    c.clip()
    gl = cairo.LinearGradient(0, cy - ext.height / 2, 0, cy + ext.height / 2)
    gl.add_color_stop_rgba(0, 1, 1, 1, 0.55)
    gl.add_color_stop_rgba(0.5, 1, 1, 1, 0.1)
    gl.add_color_stop_rgba(0.51, 1, 1, 1, 0)
    gl.add_color_stop_rgba(1, 0, 0, 0, 0.08)
    c.set_source(gl)
    c.paint()
    c.restore()
    return hard_alpha(s)


def splash_title():
    return rainbow_lettering(504, 80, "Amorbox 告白宝盒", SANS, 54)


def splash_qixi():
    return rainbow_lettering(330, 80, "七夕专版", SANS, 58, spacing=10)


def splash_moon():
    """1093 x 1094: a couple silhouetted on a bridge against a yellow full moon."""
    W, H = 1093, 1094
    s = surface(W, H)
    c = context(s)
    cx, cy, R = W / 2, 470, 330
    MX, MY, MR = W / 2, H / 2, min(W, H) / 2 - 8
    # a round window onto the night: everything is drawn inside this medallion
    c.arc(MX, MY, MR, 0, 2 * math.pi)
    c.clip()
    sky = cairo.RadialGradient(cx, cy, R, MX, MY, MR * 1.2)
    sky.add_color_stop_rgb(0, *rgb("#3b3f8f")[:3])
    sky.add_color_stop_rgb(0.6, *rgb("#1c1f5c")[:3])
    sky.add_color_stop_rgb(1, *rgb("#0d0f33")[:3])
    c.set_source(sky)
    c.paint()
    r0 = art.rng(1094)
    for _ in range(260):
        c.arc(r0.uniform(0, W), r0.uniform(0, H * 0.8), r0.uniform(0.8, 2.4), 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 0.9, r0.uniform(0.4, 1))
        c.fill()
    glow = cairo.RadialGradient(cx, cy, R * 0.9, cx, cy, R * 1.6)
    glow.add_color_stop_rgba(0, 1, 0.9, 0.45, 0.6)
    glow.add_color_stop_rgba(1, 1, 0.9, 0.45, 0)
    c.set_source(glow)
    c.paint()
    g = cairo.RadialGradient(cx - 80, cy - 90, 40, cx, cy, R)
    g.add_color_stop_rgb(0, 1, 0.98, 0.78)
    g.add_color_stop_rgb(0.7, 1, 0.88, 0.4)
    g.add_color_stop_rgb(1, 0.98, 0.75, 0.25)
    c.set_source(g)
    c.arc(cx, cy, R, 0, 2 * math.pi)
    c.fill()
    # faint maria
    r = art.rng(1093)
    for _ in range(14):
        a, d = r.uniform(0, 2 * math.pi), r.uniform(0, R * 0.75)
        x, y, rad = cx + d * math.cos(a), cy + d * math.sin(a), r.uniform(30, 90)
        gg = cairo.RadialGradient(x, y, 0, x, y, rad)
        gg.add_color_stop_rgba(0, 0.85, 0.65, 0.25, 0.18)
        gg.add_color_stop_rgba(1, 0.85, 0.65, 0.25, 0)
        c.set_source(gg)
        c.arc(x, y, rad, 0, 2 * math.pi)
        c.fill()
    dark = (0.16, 0.06, 0.16, 1)
    # willow strands hanging into the moon from the upper left
    c.set_source_rgba(*dark)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.move_to(0, 40)
    c.curve_to(120, 20, 260, 40, 420, 110)
    c.set_line_width(9)
    c.stroke()
    for k in range(8):
        x0 = 40 + k * 50
        y0 = 35 + k * 9
        length = 260 + (k % 3) * 70 - k * 12
        p0, p1, p2, p3 = (x0, y0), (x0 + 10, y0 + length * 0.35), (x0 + 30, y0 + length * 0.7), (x0 + 25 + k * 2, y0 + length)
        pts = []
        for j in range(41):
            t = j / 40
            x = (1 - t) ** 3 * p0[0] + 3 * (1 - t) ** 2 * t * p1[0] + 3 * (1 - t) * t ** 2 * p2[0] + t ** 3 * p3[0]
            y = (1 - t) ** 3 * p0[1] + 3 * (1 - t) ** 2 * t * p1[1] + 3 * (1 - t) * t ** 2 * p2[1] + t ** 3 * p3[1]
            pts.append((x, y))
        c.move_to(*pts[0])
        for p in pts[1:]:
            c.line_to(*p)
        c.set_line_width(2)
        c.stroke()
        for j in range(2, 41, 2):
            x, y = pts[j]
            side = 1 if (j // 2) % 2 else -1
            c.save()
            c.translate(x, y)
            c.rotate(side * 0.55)
            c.move_to(0, 0)
            c.curve_to(3.5, 5, 3.5, 11, 0, 16)
            c.curve_to(-3.5, 11, -3.5, 5, 0, 0)
            c.restore()
            c.fill()
    # arched bridge
    sp.bridge(c, 40, W - 40, 860, 230, dark)
    c.rectangle(40, 860, 60, 120)
    c.rectangle(W - 100, 860, 60, 120)
    c.fill()
    # the couple on the crown of the bridge
    cp = sp.couple(330)
    paint(c, cp, cx, 620 - 165 + 30, 1.0)
    art.heart_path(c, cx - 28, 395, 56, 48)
    c.set_source_rgb(1, 0.3, 0.45)
    c.fill()
    # magpies crossing the moon
    c.set_source_rgba(*dark)
    for x, y, size, flip in [(760, 250, 70, -1), (850, 330, 55, -1), (700, 180, 45, -1), (300, 620, 50, 1)]:
        sp.magpie(c, x, y, size, flip)
    # water under the bridge with the moon's reflection
    c.rectangle(0, 985, W, H - 985)
    c.set_source_rgb(*rgb("#141640")[:3])
    c.fill()
    for k in range(7):
        y = 1000 + k * 12
        c.move_to(cx - 200 + k * 22, y)
        c.line_to(cx + 200 - k * 22, y)
        c.set_source_rgba(1, 0.85, 0.4, 0.6 - k * 0.07)
        c.set_line_width(4)
        c.stroke()
    for _ in range(30):
        a, d = r.uniform(0, 2 * math.pi), r.uniform(R * 1.1, MR * 0.95)
        x, y = cx + d * math.cos(a), cy + d * math.sin(a)
        if y < 800:
            art.sparkle(c, x, y, r.uniform(5, 12), (1, 0.95, 0.8), r.uniform(0.6, 1))
    c.reset_clip()
    c.arc(MX, MY, MR - 4, 0, 2 * math.pi)
    c.set_source_rgb(*rgb("#f5c542")[:3])
    c.set_line_width(10)
    c.stroke()
    c.arc(MX, MY, MR - 11, 0, 2 * math.pi)
    c.set_source_rgba(1, 1, 1, 0.6)
    c.set_line_width(2)
    c.stroke()
    return hard_alpha(s)


# ---------------------------------------------------------------- buttons

STATES = ("normal", "hover", "pressed", "disabled")


def _text_centered(c, text, family, size, cx, cy, colour, bold=True, shadow=None):
    c.select_font_face(family, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
    fe = c.font_extents()
    ext = c.text_extents(text)
    x = cx - ext.x_advance / 2
    y = cy + (fe[0] - fe[1]) / 2
    if shadow:
        c.move_to(x + 0.6, y + 0.8)
        c.set_source_rgba(*shadow)
        c.show_text(text)
    c.move_to(x, y)
    c.set_source_rgba(*colour)
    c.show_text(text)


def pink_face(w, h, text, state, size=12):
    s = surface(w, h)
    c = context(s)
    tops = {"normal": ("#ffb3d1", "#ff5c9a"), "hover": ("#ff9cc4", "#ff3d85"),
            "pressed": ("#ff5c9a", "#e0407e"), "disabled": ("#ecd5de", "#cfaebb")}
    t, b = tops[state]
    off = 0.5 if state != "pressed" else 1.0
    art.rounded_rect(c, off, off, w - 1, h - 1, min(7, h / 2 - 1))
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *rgb(t)[:3])
    g.add_color_stop_rgb(1, *rgb(b)[:3])
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgb(*rgb("#c2185b" if state != "disabled" else "#b09aa3")[:3])
    c.set_line_width(1)
    c.stroke()
    if state != "pressed":
        art.rounded_rect(c, 2, 1.5, w - 4, h / 2 - 1, min(6, h / 4))
        c.set_source_rgba(1, 1, 1, 0.35 if state != "hover" else 0.5)
        c.fill()
    dy = 1 if state == "pressed" else 0
    col = (1, 1, 1, 1) if state != "disabled" else (0.97, 0.94, 0.95, 1)
    sh = (0.55, 0.05, 0.25, 0.8) if state != "disabled" else (0.6, 0.5, 0.55, 0.6)
    _text_centered(c, text, SANS, size, w / 2 + dy, h / 2 + dy, col, True, sh)
    return s


def green_face(w, h, glyph, state, full=None):
    """Small green window button (minus, cross or both)."""
    s = surface(w, h)
    c = context(s)
    cols = {"normal": ("#8fdc6a", "#3f9b2c"), "hover": ("#b2ee8e", "#55b746"),
            "pressed": ("#3f9b2c", "#2f7a22"), "disabled": ("#c9d9c2", "#9fb598")}
    t, b = cols[state]
    art.rounded_rect(c, 0.5, 0.5, w - 1, h - 1, min(4, h / 3))
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *rgb(t)[:3])
    g.add_color_stop_rgb(1, *rgb(b)[:3])
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgb(*rgb("#2b6b1e")[:3])
    c.set_line_width(1)
    c.stroke()
    c.set_source_rgb(1, 1, 1)
    c.set_line_width(max(1.6, h / 9))
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    d = 1 if state == "pressed" else 0

    def minus(cx, cy, r):
        c.move_to(cx - r, cy)
        c.line_to(cx + r, cy)
        c.stroke()

    def cross(cx, cy, r):
        c.move_to(cx - r, cy - r)
        c.line_to(cx + r, cy + r)
        c.move_to(cx + r, cy - r)
        c.line_to(cx - r, cy + r)
        c.stroke()
    r = min(w, h) * 0.22
    if glyph == "minus":
        minus(w / 2 + d, h / 2 + d, r * 1.1)
    elif glyph == "cross":
        cross(w / 2 + d, h / 2 + d, r)
    else:  # both: a 60-wide face, minus on the left half, cross on the right
        minus(w / 4 + d, h / 2 + d, r * 1.1)
        cross(w * 3 / 4 + d, h / 2 + d, r)
        c.move_to(w / 2, 4)
        c.line_to(w / 2, h - 4)
        c.set_source_rgba(1, 1, 1, 0.5)
        c.set_line_width(1)
        c.stroke()
    return s


def dark_window_button(glyph, state):
    """26 x 26 message-window button: dark face, grey glyph; transparent where the face is black."""
    w = h = 26
    s = surface(w, h)
    c = context(s)
    if state in ("hover", "pressed"):
        art.rounded_rect(c, 1.5, 1.5, w - 3, h - 3, 3)
        c.set_source_rgb(*(rgb("#3a3a3a") if state == "hover" else rgb("#4a2020"))[:3])
        c.fill_preserve()
        c.set_source_rgb(*rgb("#9b9b9b")[:3])
        c.set_line_width(1)
        c.stroke()
    col = {"normal": "#c0c0c0", "hover": "#ffffff", "pressed": "#ff8080", "disabled": "#5f5f5f"}[state]
    c.set_source_rgb(*rgb(col)[:3])
    c.set_line_width(2)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    if glyph == "minus":
        c.move_to(8, 17)
        c.line_to(18, 17)
    else:
        c.move_to(8.5, 8.5)
        c.line_to(17.5, 17.5)
        c.move_to(17.5, 8.5)
        c.line_to(8.5, 17.5)
    c.stroke()
    return s


def dark_text_face(state):
    """80 x 26 face of the message window's text buttons (the caption is drawn by the button)."""
    w, h = 80, 26
    s = surface(w, h)
    c = context(s)
    cols = {"normal": ("#3c3c3c", "#2a2a2a", "#6a6a6a"), "hover": ("#555555", "#3a3a3a", "#b0b0b0"),
            "pressed": ("#1e1e1e", "#2c2c2c", "#8a8a8a"), "disabled": ("#2c2c2c", "#262626", "#444444")}
    t, b, border = cols[state]
    art.rounded_rect(c, 0.5, 0.5, w - 1, h - 1, 3)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *rgb(t)[:3])
    g.add_color_stop_rgb(1, *rgb(b)[:3])
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgb(*rgb(border)[:3])
    c.set_line_width(1)
    c.stroke()
    if state != "pressed":
        c.rectangle(2, 1.5, w - 4, 1)
        c.set_source_rgba(1, 1, 1, 0.08)
        c.fill()
    return s


def light_face(w, h, text, state):
    """Light OK button of the notice window."""
    s = surface(w, h)
    c = context(s)
    cols = {"normal": ("#ffffff", "#e4e4e4", "#a8a8a8"), "hover": ("#f3fbef", "#d4efc8", "#55b746"),
            "pressed": ("#d4efc8", "#f3fbef", "#3f9b2c"), "disabled": ("#f4f4f4", "#eeeeee", "#cccccc")}
    t, b, border = cols[state]
    art.rounded_rect(c, 0.5, 0.5, w - 1, h - 1, 4)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, *rgb(t)[:3])
    g.add_color_stop_rgb(1, *rgb(b)[:3])
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgb(*rgb(border)[:3])
    c.set_line_width(1)
    c.stroke()
    col = (0.1, 0.1, 0.1, 1) if state != "disabled" else (0.6, 0.6, 0.6, 1)
    d = 1 if state == "pressed" else 0
    _text_centered(c, text, SANS, 13, w / 2 + d, h / 2 + d, col, False)
    return s


# (file key, width, height, maker(state))
def button_specs():
    return [
        ("browse", 26, 24, lambda st: pink_face(26, 24, "...", st, 12)),
        ("generate", 87, 24, lambda st: pink_face(87, 24, "生成告白宝盒", st, 12)),
        ("configure", 56, 25, lambda st: pink_face(56, 25, "配置", st, 13)),
        ("help", 56, 25, lambda st: pink_face(56, 25, "帮助", st, 13)),
        ("about", 56, 25, lambda st: pink_face(56, 25, "关于", st, 13)),
        ("main_minimise", 23, 15, lambda st: green_face(23, 15, "minus", st)),
        ("main_close", 23, 15, lambda st: green_face(23, 15, "cross", st)),
        ("config_default", 90, 35, lambda st: pink_face(90, 35, "默认表白语", st, 14)),
        ("config_minimise", 23, 15, lambda st: green_face(23, 15, "minus", st)),
        ("config_close", 23, 15, lambda st: green_face(23, 15, "cross", st)),
        ("msgbox_minimise", 26, 26, lambda st: dark_window_button("minus", st)),
        ("msgbox_close", 26, 26, lambda st: dark_window_button("cross", st)),
        ("msgbox_button", 80, 26, dark_text_face),
        ("notice_minimise", 32, 30, lambda st: art.crop(green_face(60, 30, "both", st), 0, 0, 32, 30)),
        ("notice_close", 60, 30, lambda st: green_face(60, 30, "both", st)),
        ("notice_ok", 85, 30, lambda st: light_face(85, 30, "确定", st)),
    ]


def buttons(outdir):
    for key, w, h, make in button_specs():
        for st in STATES:
            s = make(st)
            assert (s.get_width(), s.get_height()) == (w, h), key
            art.save_png(s, os.path.join(outdir, f"{key}_{st}.png"))


def icons(outdir):
    """48 x 48 notice icons: green disc with "!" (notice1) and red disc with a cross (notice2)."""
    for name, top, bottom, glyph in [("notice1", "#7ed957", "#2f9e2f", "!"), ("notice2", "#ff6b6b", "#c81e1e", "x")]:
        s = surface(48, 48)
        c = context(s)
        c.arc(24, 25, 21, 0, 2 * math.pi)
        c.set_source_rgba(0, 0, 0, 0.18)
        c.fill()
        c.arc(24, 24, 21, 0, 2 * math.pi)
        g = cairo.LinearGradient(0, 3, 0, 45)
        g.add_color_stop_rgb(0, *rgb(top)[:3])
        g.add_color_stop_rgb(1, *rgb(bottom)[:3])
        c.set_source(g)
        c.fill_preserve()
        c.set_source_rgba(0, 0, 0, 0.25)
        c.set_line_width(1)
        c.stroke()
        c.save()
        c.arc(24, 24, 20, 0, 2 * math.pi)
        c.clip()
        c.arc(24, 4, 22, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 1, 0.25)
        c.fill()
        c.restore()
        c.set_source_rgb(1, 1, 1)
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        if glyph == "!":
            c.set_line_width(5)
            c.move_to(24, 12)
            c.line_to(24, 27)
            c.stroke()
            c.arc(24, 35, 3, 0, 2 * math.pi)
            c.fill()
        else:
            c.set_line_width(5)
            c.move_to(16, 16)
            c.line_to(32, 32)
            c.move_to(32, 16)
            c.line_to(16, 32)
            c.stroke()
        art.save_png(s, os.path.join(outdir, f"{name}.png"))
