# SPDX-License-Identifier: GPL-3.0-or-later
"""Subsets of Noto Sans CJK SC and Noto Serif CJK SC (SIL OFL 1.1) from Debian's
fonts-noto-cjk, cut down to GB2312 (with the few GBK and GB18030 additions inside its rows), the
Table of General Standard Chinese Characters (the 8,105 characters of 2013, read from the kTGHZ2013
field of Debian's unicode-data Unihan files), ASCII, common punctuation and the symbols of the
program's own texts, in the faces the windows use: sans regular and bold, serif bold.
And a subset of Noto Color Emoji (SIL OFL 1.1, Debian fonts-noto-color-emoji) holding the emoji
people put in a love letter, which the show's text falls back to."""

import bz2
import os
import subprocess

NOTO = "/usr/share/fonts/opentype/noto"
# (output, collection, index of the SC face in the collection)
FACES = [
    ("NotoSansSC-Regular.otf", "NotoSansCJK-Regular.ttc", 2),
    ("NotoSansSC-Bold.otf", "NotoSansCJK-Bold.ttc", 2),
    ("NotoSerifSC-Bold.otf", "NotoSerifCJK-Bold.ttc", 2),
]

# Beyond GB2312: both dashes that GB2312 tables map A1AA to, the minus sign, the box-drawing
# and other symbols of the emoticons in the program's own texts ("O(∩_∩)O~", "o(╯□╰)o"),
# and a few symbols people like to type into a love letter.
EXTRA = "\u2014\u2015\u2212\u2026\u00b7\u2022\u2665\u2661\u2764\u2605\u2606\u266a\u266b\u2229\u256f\u2570\u25a1\u00a0" \
        "\uff5e\u301c\u300c\u300d\u300e\u300f\u3010\u3011\u300a\u300b\u2018\u2019\u201c\u201d\uff08\uff09"


UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"
EMOJI_FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"

# Code points (and ranges) of the carried emoji: hearts, flowers, faces, hands, stars and the moon,
# gifts and celebration, couples and a few animals. Skin-tone modifiers are left out (each would
# add five pictures of every hand), so are the flags and the objects of everyday life.
EMOJI = [
    # hearts, kisses, rings and letters
    0x2764, 0x2763, (0x1F493, 0x1F49F), 0x1F48B, 0x1F48C, 0x1F48D, 0x1F48E, 0x1F48F, 0x1F490, 0x1F491,
    0x1F492, 0x1F9E1, 0x1F90D, 0x1F90E, 0x1F5A4, (0x1FA75, 0x1FA77), 0x1F498, 0x1F525, 0x1F48F,
    # flowers and plants
    0x1F339, 0x1F940, 0x1F337, 0x1F338, 0x1F33A, 0x1F33B, 0x1F33C, 0x1F4AE, 0x1F3F5, 0x1F331, 0x1F33F,
    0x1F340, 0x1F341, 0x1F342, 0x1FAB7, 0x1FABB,
    # faces (the emoticons block and the newer affectionate faces)
    (0x1F600, 0x1F64F), 0x1F917, 0x1F914, 0x1F92D, 0x1F929, 0x1F970, 0x1F972, 0x1F973, 0x1F97A, 0x1F979,
    0x1F92A, 0x1F92B, 0x1F910, 0x1F911, 0x1F913, 0x1F924, 0x1F971, 0x1FAE0, 0x1FAE3, 0x1FAE2,
    # hands and people
    0x1F44D, 0x1F44C, 0x270C, 0x1F91E, 0x1F91F, 0x1F44F, 0x1F450, 0x1F932, 0x1F91D, 0x270D, 0x1F4AA,
    0x1FAF6, 0x1FAF0, 0x1F44B, 0x1FAC2, 0x1F448, 0x1F449, 0x261D, 0x1F446, 0x1F447, 0x1F46B, 0x1F468,
    0x1F469, 0x1F466, 0x1F467, 0x1F470, 0x1F935, 0x1F440, 0x1F444, 0x200D,
    # stars, moon and sky
    0x2B50, 0x1F31F, 0x2728, 0x1F4AB, 0x1F320, 0x1F319, 0x1F31B, 0x1F31C, 0x1F31D, 0x1F315, 0x1F31A,
    0x1F311, 0x1F312, 0x1F313, 0x1F314, 0x1F316, 0x1F317, 0x1F318, 0x1F308, 0x2600, 0x1F31E, 0x1F30C,
    0x1F303, 0x1F386, 0x1F387, 0x2601, 0x2744,
    # gifts, sweets and celebration
    0x1F381, 0x1F380, 0x1F382, 0x1F389, 0x1F38A, 0x1F388, 0x1F370, 0x1F36B, 0x1F36C, 0x1F36D, 0x1F942,
    0x1F377, 0x1F56F, 0x1F9F8, 0x1F3EE, 0x1F451, 0x1F3B5, 0x1F3B6, 0x1F4AF, 0x1F353, 0x1F352, 0x2615,
    0x1F9CB,
    # animals of love letters
    0x1F98B, 0x1F54A, 0x1F426, 0x1F430, 0x1F43B, 0x1F43C, 0x1F437, 0x1F431, 0x1F436, 0x1F427, 0x1F984,
    0x1F422, 0x1F98A, 0x1F428,
]


def general_standard_characters():
    """The 8,105 characters of the Table of General Standard Chinese Characters (2013)."""
    chars = set()
    with bz2.open(UNIHAN_READINGS, "rt", encoding="utf-8") as f:
        for line in f:
            if "\tkTGHZ2013\t" in line:
                chars.add(chr(int(line.split("\t", 1)[0][2:], 16)))
    if len(chars) != 8105:
        raise RuntimeError(f"{UNIHAN_READINGS}: {len(chars)} kTGHZ2013 characters, expected 8105")
    return chars


def emoji_codepoints():
    out = set()
    for e in EMOJI:
        if isinstance(e, tuple):
            out.update(range(e[0], e[1] + 1))
        else:
            out.add(e)
    return sorted(out)


def charset():
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for hi in range(0xA1, 0xF8):
        for lo in range(0xA1, 0xFF):
            try:
                ch = bytes([hi, lo]).decode("gb18030")
            except UnicodeDecodeError:
                continue
            if not 0xE000 <= ord(ch) <= 0xF8FF:  # private-use slots hold nothing to draw
                chars.add(ch)
    chars.update(general_standard_characters())
    chars.update(EXTRA)
    return "".join(sorted(chars))


def build(outdir):
    os.makedirs(outdir, exist_ok=True)
    text = os.path.join(outdir, ".chars.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write(charset())
    try:
        for out, ttc, index in FACES:
            subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", os.path.join(NOTO, ttc),
                            f"--font-number={index}", f"--text-file={text}",
                            "--layout-features=kern,liga,palt,halt,vert,vrt2", "--name-IDs=*", "--name-languages=*",
                            "--notdef-outline", "--no-recalc-timestamp",
                            f"--output-file={os.path.join(outdir, out)}"], check=True)
    finally:
        os.remove(text)
    # The emoji: colour bitmaps (CBDT). The sequence ligatures whose parts are all kept (a kiss
    # between two people, a heart on fire) stay in GSUB.
    subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", EMOJI_FONT,
                    "--unicodes=" + ",".join(f"{c:X}" for c in emoji_codepoints()),
                    "--layout-features=*", "--name-IDs=*", "--name-languages=*", "--notdef-outline",
                    "--no-recalc-timestamp", f"--output-file={os.path.join(outdir, 'NotoColorEmoji-Love.ttf')}"],
                   check=True)
    map_presentation_selector(os.path.join(outdir, "NotoColorEmoji-Love.ttf"))


def map_presentation_selector(path):
    """Maps the emoji presentation selector U+FE0F to the face's empty joiner glyph. The face
    itself leaves it out of its character map; a text engine that picks a face per character
    (Qt) then takes it from another face and splits "❤️‍🔥" into runs that can no longer form
    the sequence's single picture."""
    from fontTools.ttLib import TTFont
    font = TTFont(path, recalcTimestamp=False)
    for table in font["cmap"].tables:
        if table.isUnicode() and 0x200D in table.cmap:
            table.cmap[0xFE0F] = table.cmap[0x200D]
    font.save(path)
