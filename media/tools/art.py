# SPDX-License-Identifier: GPL-3.0-or-later
"""Drawing helpers shared by the picture recipes: cairo surfaces, numpy pixel work,
SVG rasterisation through librsvg, emoji from the Noto set, and writers for PNG,
JPEG and GIF that give the same bytes on every run."""

import io
import json
import math
import os
import random
import subprocess
import tempfile

import cairo
import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
MEDIA = os.path.dirname(HERE)
CLIPART = "/usr/share/openclipart/svg"
WORK = os.environ.get("AMOR_MEDIA_WORK", os.path.join(MEDIA, ".work"))
NOTO_ICONS = os.path.join(WORK, "node_modules", "@iconify-json", "noto", "icons.json")

SANS = "Noto Sans CJK SC"
SERIF = "Noto Serif CJK SC"


# ---------------------------------------------------------------- surfaces

def surface(w, h):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)


def context(s):
    c = cairo.Context(s)
    c.set_antialias(cairo.ANTIALIAS_BEST)
    return c


def to_rgba(s):
    """Straight (not premultiplied) RGBA float array in 0..1, shape (h, w, 4)."""
    s.flush()
    h, w = s.get_height(), s.get_width()
    buf = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, s.get_stride() // 4, 4)[:, :w]
    bgra = buf.astype(np.float64) / 255.0
    a = bgra[..., 3:4]
    rgb = np.where(a > 0, bgra[..., [2, 1, 0]] / np.maximum(a, 1e-9), 0.0)
    return np.concatenate([np.clip(rgb, 0, 1), a], axis=2)


def from_rgba(arr):
    """Cairo surface from a straight RGBA float array."""
    h, w = arr.shape[:2]
    s = surface(w, h)
    a = np.clip(arr[..., 3:4], 0, 1)
    pre = np.clip(arr[..., :3], 0, 1) * a
    bgra = np.concatenate([pre[..., [2, 1, 0]], a], axis=2)
    data = np.round(bgra * 255).astype(np.uint8)
    stride = s.get_stride()
    buf = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride // 4, 4)
    buf[:, :w] = data
    s.mark_dirty()
    return s


def pil_from_surface(s):
    arr = to_rgba(s)
    return Image.fromarray(np.round(arr * 255).astype(np.uint8), "RGBA")


def surface_from_pil(img):
    arr = np.asarray(img.convert("RGBA")).astype(np.float64) / 255.0
    return from_rgba(arr)


def rgb(hexstr, a=1.0):
    hexstr = hexstr.lstrip("#")
    return tuple(int(hexstr[i:i + 2], 16) / 255.0 for i in (0, 2, 4)) + (a,)


def blur(s, radius):
    """Soft blur: shrink and grow again with bilinear filtering (twice, for a rounder result)."""
    img = pil_from_surface(s)
    w, h = img.size
    f = max(1, int(radius))
    small = img.resize((max(1, w // f), max(1, h // f)), Image.BILINEAR)
    small = small.resize((max(1, w // max(1, f // 2)), max(1, h // max(1, f // 2))), Image.BILINEAR)
    return surface_from_pil(small.resize((w, h), Image.BILINEAR))


def paint(c, src, x, y, scale=1.0, angle=0.0, alpha=1.0, sx=None, sy=None, center=True):
    """Draw surface src with its centre (or top-left) at (x, y), scaled and rotated (degrees)."""
    c.save()
    c.translate(x, y)
    c.rotate(math.radians(angle))
    c.scale(sx if sx is not None else scale, sy if sy is not None else scale)
    if center:
        c.translate(-src.get_width() / 2, -src.get_height() / 2)
    c.set_source_surface(src, 0, 0)
    c.get_source().set_filter(cairo.FILTER_BEST)
    c.paint_with_alpha(alpha)
    c.restore()


def shadowed(src, offset=(4, 6), radius=8, opacity=0.35, pad=24, colour=(0.25, 0.05, 0.1)):
    """src with a soft drop shadow, on a surface larger by pad on every side."""
    w, h = src.get_width() + 2 * pad, src.get_height() + 2 * pad
    sh = surface(w, h)
    c = context(sh)
    c.set_source_rgba(*colour, opacity)
    c.mask_surface(src, pad + offset[0], pad + offset[1])
    sh = blur(sh, radius)
    out = surface(w, h)
    c = context(out)
    c.set_source_surface(sh, 0, 0)
    c.paint()
    c.set_source_surface(src, pad, pad)
    c.paint()
    return out


# ---------------------------------------------------------------- vector sources

def rasterise_svg(svg_text_or_path, w=None, h=None):
    """Rasterise an SVG with librsvg (it honours filters, unlike Qt Svg)."""
    with tempfile.TemporaryDirectory() as d:
        if svg_text_or_path.lstrip().startswith("<"):
            path = os.path.join(d, "in.svg")
            with open(path, "w", encoding="utf-8") as f:
                f.write(svg_text_or_path)
        else:
            path = svg_text_or_path
        out = os.path.join(d, "out.png")
        cmd = ["rsvg-convert", "--keep-aspect-ratio"]
        if w:
            cmd += ["-w", str(int(w))]
        if h:
            cmd += ["-h", str(int(h))]
        subprocess.run(cmd + [path, "-o", out], check=True)
        return cairo.ImageSurface.create_from_png(out)


def clipart(rel, w=None, h=None, edit=None):
    path = os.path.join(CLIPART, rel)
    if edit:
        with open(path, encoding="utf-8") as f:
            text = edit(f.read())
        return rasterise_svg(text, w, h)
    return rasterise_svg(path, w, h)


_noto = None


def emoji(name, size):
    """A Noto emoji (Apache-2.0) rasterised at size x size pixels."""
    global _noto
    if _noto is None:
        with open(NOTO_ICONS, encoding="utf-8") as f:
            _noto = json.load(f)
    ic = _noto["icons"][name]
    w = ic.get("width", _noto.get("width", 16))
    h = ic.get("height", _noto.get("height", 16))
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           f'viewBox="{ic.get("left", 0)} {ic.get("top", 0)} {w} {h}" width="{w}" height="{h}">'
           f'{ic["body"]}</svg>')
    return rasterise_svg(svg, size, size)


def crop(s, x, y, w, h):
    out = surface(int(w), int(h))
    c = context(out)
    c.set_source_surface(s, -x, -y)
    c.paint()
    return out


def tint(s, r, g, b, amount):
    """Blend the colours of s toward (r, g, b) by amount, keeping its alpha."""
    arr = to_rgba(s)
    arr[..., :3] = arr[..., :3] * (1 - amount) + np.array([r, g, b]) * amount
    return from_rgba(arr)


def silhouette(s, colour):
    arr = to_rgba(s)
    arr[..., :3] = np.array(colour[:3])
    return from_rgba(arr)


# ---------------------------------------------------------------- shapes

def _heart_points(n=400):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((x, y))
    return pts


_HEART = _heart_points()
_HX0 = min(p[0] for p in _HEART)
_HX1 = max(p[0] for p in _HEART)
_HY0 = min(p[1] for p in _HEART)
_HY1 = max(p[1] for p in _HEART)


def _hy(py, y, h, fat):
    v = (py - _HY0) / (_HY1 - _HY0)
    v0 = 0.3  # about where the heart is widest: only the lower part is reshaped
    if fat != 1.0 and v > v0:
        v = v0 + ((v - v0) / (1 - v0)) ** fat * (1 - v0)
    return y + v * h


def heart_path(c, x, y, w, h, fat=1.0):
    """Classic heart outline filling the box (x, y, w, h); fat > 1 keeps it wide further down."""
    for i, (px, py) in enumerate(_HEART):
        X = x + (px - _HX0) / (_HX1 - _HX0) * w
        Y = _hy(py, y, h, fat)
        if i == 0:
            c.move_to(X, Y)
        else:
            c.line_to(X, Y)
    c.close_path()


def heart_points(x, y, w, h, n, fat=1.0):
    """n points spread evenly along the heart outline in the box."""
    pts = [(x + (px - _HX0) / (_HX1 - _HX0) * w, _hy(py, y, h, fat)) for px, py in _HEART]
    seg = [math.dist(pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts))]
    total = sum(seg)
    out, acc, i = [], 0.0, 0
    for k in range(n):
        target = total * k / n
        while acc + seg[i] < target:
            acc += seg[i]
            i += 1
        f = (target - acc) / seg[i]
        a, b = pts[i], pts[(i + 1) % len(pts)]
        out.append((a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f))
    return out


_scratch = cairo.Context(cairo.ImageSurface(cairo.FORMAT_A8, 1, 1))


def inside_heart(px, py, x, y, w, h, fat=1.0):
    """Whether (px, py) lies inside the heart drawn in box (x, y, w, h)."""
    _scratch.new_path()
    heart_path(_scratch, x, y, w, h, fat)
    return _scratch.in_fill(px, py)


def rounded_rect(c, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def petal_path(c, length, width, notch=0.12):
    """A rose petal pointing up from the origin: narrow base, round top with a small notch."""
    L, W = length, width
    c.move_to(0, 0)
    c.curve_to(-W * 0.35, -L * 0.15, -W * 0.62, -L * 0.55, -W * 0.45, -L * 0.86)
    c.curve_to(-W * 0.32, -L * 1.02, -W * 0.1, -L * 1.0, 0, -L * (1 - notch))
    c.curve_to(W * 0.1, -L * 1.0, W * 0.32, -L * 1.02, W * 0.45, -L * 0.86)
    c.curve_to(W * 0.62, -L * 0.55, W * 0.35, -L * 0.15, 0, 0)
    c.close_path()


def star_path(c, x, y, r_out, r_in, points=5, rot=0.0):
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot) + math.pi * i / points - math.pi / 2
        X, Y = x + r * math.cos(a), y + r * math.sin(a)
        if i == 0:
            c.move_to(X, Y)
        else:
            c.line_to(X, Y)
    c.close_path()


def sparkle(c, x, y, r, colour=(1, 1, 1), alpha=1.0):
    """Four-pointed twinkle with a soft glow."""
    g = cairo.RadialGradient(x, y, 0, x, y, r * 1.2)
    g.add_color_stop_rgba(0, *colour[:3], 0.55 * alpha)
    g.add_color_stop_rgba(1, *colour[:3], 0)
    c.set_source(g)
    c.arc(x, y, r * 1.2, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgba(*colour[:3], alpha)
    c.move_to(x, y - r)
    c.curve_to(x + r * 0.12, y - r * 0.12, x + r * 0.12, y - r * 0.12, x + r, y)
    c.curve_to(x + r * 0.12, y + r * 0.12, x + r * 0.12, y + r * 0.12, x, y + r)
    c.curve_to(x - r * 0.12, y + r * 0.12, x - r * 0.12, y + r * 0.12, x - r, y)
    c.curve_to(x - r * 0.12, y - r * 0.12, x - r * 0.12, y - r * 0.12, x, y - r)
    c.fill()


# ---------------------------------------------------------------- text

def text_extents(c, text, family, size, bold=True):
    c.select_font_face(family, cairo.FONT_SLANT_NORMAL,
                       cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
    return c.text_extents(text)


def text_path_centered(c, text, family, size, cx, cy, bold=True, spacing=0.0):
    """Add the outline of text, centred on (cx, cy) by its ink box, to the current path."""
    ext = text_extents(c, text, family, size, bold)
    if spacing == 0.0:
        c.move_to(cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing)
        c.text_path(text)
        return ext
    widths = [c.text_extents(ch).x_advance for ch in text]
    total = sum(widths) + spacing * (len(text) - 1)
    x = cx - total / 2
    for ch, wd in zip(text, widths):
        c.move_to(x, cy - ext.height / 2 - ext.y_bearing)
        c.text_path(ch)
        x += wd + spacing
    return ext


# ---------------------------------------------------------------- writers

def save_png(s_or_img, path, opaque=False):
    img = s_or_img if isinstance(s_or_img, Image.Image) else pil_from_surface(s_or_img)
    if opaque:
        img = img.convert("RGB")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, "PNG", optimize=True)


def save_jpeg(s_or_img, path, quality=90):
    img = s_or_img if isinstance(s_or_img, Image.Image) else pil_from_surface(s_or_img)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.convert("RGB").save(path, "JPEG", quality=quality, optimize=True, progressive=False, subsampling=0)


def flatten(s, colour):
    arr = to_rgba(s)
    a = arr[..., 3:4]
    out = arr.copy()
    out[..., :3] = arr[..., :3] * a + np.array(colour[:3]) * (1 - a)
    out[..., 3] = 1.0
    return out


def hard_edges(s, matte):
    """For sprites shown on colour-keyed layers: blend partly transparent pixels onto matte (a
    colour close to what they will be seen on) and make every pixel opaque or fully transparent,
    so no pixel is ever mixed with the key colour."""
    arr = to_rgba(s)
    a = arr[..., 3:4]
    arr[..., :3] = arr[..., :3] * a + np.array(matte[:3]) * (1 - a)
    arr[..., 3] = np.where(arr[..., 3] >= 0.5, 1.0, 0.0)
    return from_rgba(arr)


def _gif_frame(arr, matte, palette_img=None, colours=255, dither=True):
    """Quantise one RGBA frame: partly transparent pixels are blended onto matte, pixels
    under half opacity become the transparent index 255."""
    a = arr[..., 3:4]
    rgbf = arr[..., :3] * a + np.array(matte[:3]) * (1 - a)
    img = Image.fromarray(np.round(rgbf * 255).astype(np.uint8), "RGB")
    d = Image.Dither.FLOYDSTEINBERG if dither else Image.Dither.NONE
    if palette_img is None:
        q = img.quantize(colors=colours, method=Image.Quantize.MEDIANCUT, dither=d)
    else:
        q = img.quantize(palette=palette_img, dither=d)
    idx = np.array(q)
    transparent = arr[..., 3] < 0.5
    idx[transparent] = 255
    out = Image.fromarray(idx.astype(np.uint8), "P")
    pal = q.getpalette()[:768]
    pal += [0] * (768 - len(pal))
    pal[255 * 3:255 * 3 + 3] = [int(m * 255) for m in matte[:3]]
    out.putpalette(pal)
    return out, transparent.any()


def save_gif(s, path, matte=(1.0, 0.85, 0.9), colours=255, dither=True):
    """Still GIF; transparent where s is (mostly) transparent."""
    arr = to_rgba(s)
    img, has_t = _gif_frame(arr, matte, colours=colours, dither=dither)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    kw = {"transparency": 255} if has_t else {}
    img.save(path, "GIF", optimize=False, **kw)


def _bayer(h, w):
    m = np.array([[0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26],
                  [12, 44, 4, 36, 14, 46, 6, 38], [60, 28, 52, 20, 62, 30, 54, 22],
                  [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
                  [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21]], dtype=np.float64)
    m = (m + 0.5) / 64.0 - 0.5
    return np.tile(m, (h // 8 + 1, w // 8 + 1))[:h, :w]


def save_animated_gif(frames, path, delay_ms, dither=True, ordered_strength=0.03):
    """Opaque animated GIF with one shared palette, looping forever."""
    arrs = [to_rgba(f) for f in frames]
    h, w = arrs[0].shape[:2]
    # palette from a strip of every fourth frame
    sample = np.concatenate([a[::2, ::2, :3] for a in arrs[::4]], axis=0)
    pimg = Image.fromarray(np.round(sample * 255).astype(np.uint8), "RGB")
    pal = pimg.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    d = Image.Dither.FLOYDSTEINBERG if dither else Image.Dither.NONE
    imgs = []
    for a in arrs:
        rgbf = a[..., :3]
        if not dither:
            # ordered (Bayer) dither: fixed in place, so still parts stay identical between frames
            # and only what moves has to be stored, yet gradients show no bands
            rgbf = np.clip(rgbf + _bayer(h, w)[..., None] * ordered_strength, 0, 1)
        img = Image.fromarray(np.round(rgbf * 255).astype(np.uint8), "RGB")
        imgs.append(img.quantize(palette=pal, dither=d))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    imgs[0].save(path, "GIF", save_all=True, append_images=imgs[1:], duration=delay_ms, loop=0,
                 optimize=False, disposal=1)
    # keep only what changes from frame to frame
    subprocess.run(["gifsicle", "--batch", "-O3", "--no-comments", "--no-names", path], check=True)


def rng(seed):
    return random.Random(seed)
