# SPDX-License-Identifier: GPL-3.0-or-later
"""Every resource the programs load: alias, file under assets/, size/format and role.
make-assets writes the .qrc files and NAMES.md from this table."""

import os
from xml.sax.saxutils import escape

STATES = ("normal", "hover", "pressed", "disabled")

SHOW = [
    ("backdrop", "show/backdrop.jpg", "JPEG 2362×1181", "start window backdrop, scaled to the screen"),
    ("music", "show/music.mp3", "MP3 MPEG-1 Layer III, 192 kbit/s CBR, 44.1 kHz, stereo, 48 s, LAME header",
     "embedded music, looped when no music file lies beside the show"),
    ("opening", "show/opening.gif", "GIF 400×372, 40 frames, 100 ms each, loops", "opening picture window `图片框1`"),
    ("closing", "show/closing.gif", "GIF 400×372, 40 frames, 100 ms each, loops", "closing picture window `图片框1`"),
    ("动画物体1", "show/heart_dot.png", "PNG 100×85, transparent", "heart figure: every dot of both outlines"),
    ("动画物体_花瓣1", "show/petal1.png", "PNG 50×31, transparent", "petal window template"),
    ("动画物体_花瓣2", "show/petal2.png", "PNG 40×44, transparent", "petal window template"),
    ("动画物体_花瓣3", "show/petal3.png", "PNG 35×37, transparent", "petal window template"),
    ("动画物体_花瓣4", "show/petal4.png", "PNG 30×22, transparent", "petal window template"),
    ("动画物体_牵牛花", "show/morning_glory.gif", "GIF 150×500, transparent", "flower presentation: top-left corner"),
    ("动画物体_花朵1", "show/flower.gif", "GIF 300×450, transparent", "flower presentation: top-right corner"),
    ("动画物体_玫瑰花束", "show/bouquet.gif", "GIF 595×482, transparent", "flower presentation: rose bouquet"),
    ("动画物体_爱心玫瑰", "show/rose_heart.gif", "GIF 1000×750, transparent", "flower presentation: heart of roses"),
    ("动画物体_粉色爱心", "show/pink_heart.gif", "GIF 3543×3318, transparent", "festival opening: pink heart"),
    ("动画物体_七夕", "show/qixi.gif", "GIF 1748×1240", "festival finale: first picture"),
    ("动画物体_七夕约吗", "show/qixi_date.gif", "GIF 1754×1285", "festival finale: second picture"),
    ("动画物体_Amor图片", "show/amor.gif", "GIF 300×120, transparent", "closing words: final picture"),
]

GEN_BUTTONS = [
    # alias stem, file key, size, role
    ("图形按钮_浏览", "browse", "26×24", "main window: choose the save folder (\"...\")"),
    ("图形按钮_生成表白软件", "generate", "87×24", "main window: generate (\"生成告白宝盒\")"),
    ("图形按钮_配置", "configure", "56×25", "main window: configure (\"配置\")"),
    ("图形按钮_帮助", "help", "56×25", "main window: help (\"帮助\")"),
    ("图形按钮_关于", "about", "56×25", "main window: about (\"关于\")"),
    ("图形按钮_最小化窗口", "main_minimise", "23×15", "main window: minimise (green, minus)"),
    ("图形按钮_关闭", "main_close", "23×15", "main window: close (green, cross)"),
    ("图形按钮_默认表白语", "config_default", "90×35", "configuration window: restore defaults (\"默认表白语\")"),
    ("config/图形按钮2", "config_minimise", "23×15", "configuration window: minimise (green, dash)"),
    ("config/图形按钮1", "config_close", "23×15", "configuration window: check, save and return (green, cross)"),
    ("msgbox/图形按钮2", "msgbox_minimise", "26×26", "message window: minimise (dark, minus; transparent face)"),
    ("msgbox/图形按钮3", "msgbox_close", "26×26", "message window: close (dark, cross; framed while hovered)"),
    ("msgbox/超级按钮1", "msgbox_button", "80×26", "message window: face of the first text button (caption drawn by the button)"),
    ("msgbox/超级按钮2", "msgbox_button", "80×26", "message window: face of the second text button (same picture)"),
    ("notice/图形按钮2", "notice_minimise", "32×30", "notice window: minimise (left half of the green face)"),
    ("notice/图形按钮1", "notice_close", "60×30", "notice window: close (the whole green face: minus and cross)"),
    ("notice/图形按钮4", "notice_ok", "85×30", "notice window: OK (\"确定\")"),
]

GENERATOR = [
    ("main/background", "generator/main_background.png", "PNG 600×480, opaque, white = holes",
     "main window background (grass heart framed by flowers)"),
    ("config/background", "generator/config_background.png", "PNG 1000×682, opaque, white = holes",
     "configuration window background (paper card, autumn leaves, flowers)"),
    ("splash/动画物体1", "generator/splash_title.png", "PNG 504×80, transparent", "splash: product title, rainbow lettering"),
    ("splash/动画物体2", "generator/splash_qixi.png", "PNG 330×80, transparent", "splash: \"七夕专版\", same lettering"),
    ("splash/动画物体3", "generator/splash_moon.png", "PNG 1093×1094, transparent",
     "splash: couple on a bridge against a full moon"),
] + [
    (f"{stem}/{st}", f"generator/buttons/{key}_{st}.png", f"PNG {size}, transparent corners", f"{role}, {st}")
    for stem, key, size, role in GEN_BUTTONS for st in STATES
] + [
    ("icons/notice1", "generator/icons/notice1.png", "PNG 48×48, transparent", "notice window icon: green disc with \"!\" (any kind but 2)"),
    ("icons/notice2", "generator/icons/notice2.png", "PNG 48×48, transparent", "notice window icon: red disc with a cross (kind 2)"),
    ("sounds/notice", "generator/sounds/notice.wav", "WAV PCM 16-bit stereo 44.1 kHz, 1.29 s", "message kind 1"),
    ("sounds/warning", "generator/sounds/warning.wav", "WAV PCM 16-bit stereo 44.1 kHz, 1.36 s", "message kind 2"),
    ("sounds/error", "generator/sounds/error.wav", "WAV PCM 16-bit stereo 44.1 kHz, 0.97 s", "message kind 3"),
]

FONTS = [
    ("sans-regular", "fonts/NotoSansSC-Regular.otf", "OpenType CFF subset", "\"Noto Sans CJK SC\", regular"),
    ("sans-bold", "fonts/NotoSansSC-Bold.otf", "OpenType CFF subset", "\"Noto Sans CJK SC\", bold"),
    ("serif-bold", "fonts/NotoSerifSC-Bold.otf", "OpenType CFF subset", "\"Noto Serif CJK SC\", bold"),
    ("emoji", "fonts/NotoColorEmoji-Love.ttf", "TrueType CBDT colour bitmaps, subset",
     "\"Noto Color Emoji\": what the show's text falls back to for emoji"),
]


def write_qrc(path, prefix, rows):
    lines = ["<!DOCTYPE RCC>", "<!-- Written by media/make-assets from tools/catalogue.py. -->", "<RCC version=\"1.0\">",
             f"  <qresource prefix=\"{prefix}\">"]
    for alias, f, _, _ in rows:
        lines.append(f"    <file alias=\"{escape(alias)}\">assets/{escape(f)}</file>")
    lines += ["  </qresource>", "</RCC>", ""]
    with open(path, "w", encoding="utf-8") as fh:
        fh.write("\n".join(lines))


def write_all(media):
    write_qrc(os.path.join(media, "show.qrc"), "/show", SHOW)
    write_qrc(os.path.join(media, "generator.qrc"), "/generator", GENERATOR)
    write_qrc(os.path.join(media, "fonts.qrc"), "/fonts", FONTS)
    write_qrc(os.path.join(media, "fonts_bold.qrc"), "/fonts", [f for f in FONTS if f[0].endswith("-bold") or f[0] == "emoji"])
    out = ["# Media resource names", "",
           "Written by `media/make-assets` from `media/tools/catalogue.py`; do not edit by hand.",
           "Load pictures with `QImageReader`/`QImage`/`QMovie` (the format is read from the content: names have no",
           "extension), sounds and music with `QMediaPlayer`. Link `amor_media_show`, `amor_media_generator` or",
           "`amor_fonts`; the resources register themselves, no init call is needed. Fonts: call",
           "`amor::RegisterEmbeddedFonts()` (media/fonts.h) once a `QGuiApplication` exists. The show draws only",
           "bold text, so it can link `amor_fonts_bold` (the same API, without the regular face) instead of `amor_fonts`.", ""]
    for title, prefix, rows in (("Show (`amor_media_show`)", "/show", SHOW),
                                ("Generator (`amor_media_generator`)", "/generator", GENERATOR),
                                ("Fonts (`amor_fonts`: all four; `amor_fonts_bold`: the two bold faces and the emoji)",
                                 "/fonts", FONTS)):
        out += [f"## {title}", "", "| Resource | Size and format | Role | File |", "|---|---|---|---|"]
        for alias, f, fmt, role in rows:
            out.append(f"| `:{prefix}/{alias}` | {fmt} | {role} | assets/{f} |")
        out.append("")
    with open(os.path.join(media, "NAMES.md"), "w", encoding="utf-8") as fh:
        fh.write("\n".join(out))
