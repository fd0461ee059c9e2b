"""Subsets of Noto Sans CJK SC and Noto Serif CJK SC (SIL OFL 1.1) from Debian's
fonts-noto-cjk, cut down to GB2312 (with the few GBK and GB18030 additions inside its rows), ASCII, common punctuation and the symbols of the
program's own texts, in the faces the windows use: sans regular and bold, serif bold."""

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
