#!/usr/bin/env python3
"""Builds the VGA web fonts from the emulated VGA's 8x16 ROM font.

    make_web_font.py GLYPHS.json NOTICES OUT_DIR

GLYPHS.json is what dump_rom_font writes (the ROM font and the CP437 code
points the hosts use). Writes into OUT_DIR:

  qmz-vga9.ttf, qmz-vga9.woff2   9x16 cells, the ninth dot as the VGA draws it
                                 (the eighth repeated for C0h-DFh, else blank)
  qmz-vga8.ttf, qmz-vga8.woff2   8x16 cells
  web_fonts.cpp                  both WOFF2 files as base64, the font's licence and
                                 the project's NOTICES file, for magtool

Every set pixel is a square outline. The em is 16 pixels of 128 units, with
the ascent at 12 pixels and the descent at 4, so at font-size 16px and
line-height 16px each square covers exactly one device pixel and a cell is
exactly 16 pixels tall: rows of cells neither part nor overlap.
"""
import base64
import json
import os
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

PIXEL = 128  # font units per pixel
ROWS = 16
ASCENT_ROWS = 12  # the baseline under row 11, as the ROM font draws its letters
UNITS_PER_EM = PIXEL * ROWS

# The ROM font's origin and licence, as the repository keeps them
# (tools/authoring/fonts/README.md and the header of pc/rom_fonts.cpp).
SOURCE = ("Drawn from the 8x16 ROM font of qUaGMiReZ's emulated VGA, converted from "
          "the VGA console fonts of Debian's console-setup 1.221 (Uni2-VGA16, "
          "FullGreek-VGA16), which console-setup builds from its legacy VGA fonts and "
          "UNI-VGA (u_vga16.bdf), whose Basic Latin block came almost unchanged from "
          "DOSEMU's vga.bdf; 10h, 11h and the upper half block DFh drawn for this "
          "project.")
COPYRIGHT = ("UNI-VGA glyphs Copyright (C) 2000, 2001 by Dmitry Bolkhovityanov. "
             "The other console-setup VGA console fonts are public domain.")
def uni_vga_notice(notices):
    """UNI-VGA's notice, as NOTICES keeps it: the lines indented by two spaces
    after the line that introduces it, without their indent."""
    lines = notices.split("\n")
    start = next((i for i, l in enumerate(lines) if l.startswith("UNI-VGA's notice")), None)
    if start is None:
        raise SystemExit("make_web_font: NOTICES has no UNI-VGA notice")
    i = start + 1
    while i < len(lines) and not lines[i].startswith("  "):  # the rest of its introduction
        i += 1
    notice = []
    while i < len(lines) and (lines[i].startswith("  ") or lines[i] == ""):
        notice.append(lines[i][2:])
        i += 1
    return "\n".join(notice).strip("\n")


def licence(notices):
    return (SOURCE + "\n\nThe console fonts of Debian's console-setup are public domain (its "
            "copyright file: \"All console fonts are public domain by nature\"). The glyphs "
            "from UNI-VGA are under its X11-style licence, whose notice follows.\n\n"
            + uni_vga_notice(notices))


def pixel_rows(glyph, width):
    """The glyph's 16 rows as lists of booleans, width dots each."""
    rows = []
    for byte in glyph["rows"]:
        dots = [bool(byte & (0x80 >> d)) for d in range(8)]
        if width == 9:
            dots.append(dots[7] if glyph["repeats_eighth_dot"] else False)
        rows.append(dots)
    return rows


def rectangles(rows):
    """Runs of set dots, each run joined with the same run in the rows below:
    (left, top, right, bottom) in dots and rows, never overlapping."""
    open_runs = {}  # (left, right) -> top row
    out = []
    for y in range(ROWS + 1):
        runs = set()
        if y < ROWS:
            x, dots = 0, rows[y]
            while x < len(dots):
                if dots[x]:
                    start = x
                    while x < len(dots) and dots[x]:
                        x += 1
                    runs.add((start, x))
                else:
                    x += 1
        for run in list(open_runs):
            if run not in runs:
                out.append((run[0], open_runs.pop(run), run[1], y))
        for run in runs:
            open_runs.setdefault(run, y)
    return sorted(out, key=lambda r: (r[1], r[0]))


def draw(rows):
    pen = TTGlyphPen(None)
    for left, top, right, bottom in rectangles(rows):
        x0, x1 = left * PIXEL, right * PIXEL
        y_top = (ASCENT_ROWS - top) * PIXEL
        y_bottom = (ASCENT_ROWS - bottom) * PIXEL
        # Clockwise, as TrueType fills outer contours.
        pen.moveTo((x0, y_bottom))
        pen.lineTo((x0, y_top))
        pen.lineTo((x1, y_top))
        pen.lineTo((x1, y_bottom))
        pen.closePath()
    return pen.glyph()


def build(glyphs, width, family, path_stem, licence_text):
    names = [".notdef"] + ["cp%02X" % g["code"] for g in glyphs]
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {}
    outlines = {".notdef": draw(pixel_rows({"rows": [0] * ROWS, "repeats_eighth_dot": False},
                                           width))}
    for g in glyphs:
        name = "cp%02X" % g["code"]
        rows = pixel_rows(g, width)
        outlines[name] = draw(rows)
        cp = g["unicode"]
        if 0xE000 <= cp <= 0xF8FF:
            raise SystemExit("make_web_font: code %02Xh maps to private-use U+%04X"
                             % (g["code"], cp))
        if cp in cmap:
            # Code 00h draws blank and maps to the space: the space keeps it.
            other = next(x for x in glyphs if "cp%02X" % x["code"] == cmap[cp])
            if pixel_rows(other, width) != rows:
                raise SystemExit("make_web_font: codes %02Xh and %02Xh share U+%04X but "
                                 "draw differently" % (other["code"], g["code"], cp))
            continue
        cmap[cp] = name
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(outlines)
    for name in names:
        outlines[name].recalcBounds(fb.font["glyf"])
    advance = width * PIXEL
    # TrueType places a glyph by its left side bearing, which must be the
    # outline's own xMin, or the squares would shift left to the origin.
    fb.setupHorizontalMetrics({n: (advance, outlines[n].xMin if outlines[n].numberOfContours
                                   else 0) for n in names})
    ascent, descent = ASCENT_ROWS * PIXEL, (ROWS - ASCENT_ROWS) * PIXEL
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": family.replace(" ", "") + "-Regular",
        "fullName": family + " Regular",
        "psName": family.replace(" ", "") + "-Regular",
        "version": "Version 1.000",
        "manufacturer": "qUaGMiReZ",
        "description": SOURCE,
        "licenseDescription": licence_text,
    })
    # USE_TYPO_METRICS (fsSelection bit 7) with typo, win and hhea metrics all
    # the same, so every browser takes the 16-pixel line from one place.
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent, sxHeight=8 * PIXEL,
                sCapHeight=10 * PIXEL, xAvgCharWidth=advance, fsSelection=0x40 | 0x80,
                achVendID="QMZ ", usFirstCharIndex=min(cmap), usLastCharIndex=min(max(cmap), 0xFFFF))
    fb.setupPost(isFixedPitch=1, underlinePosition=-2 * PIXEL, underlineThickness=PIXEL)
    font = fb.font
    # The same bytes from every build: the head table's dates are the time
    # SOURCE_DATE_EPOCH gives (as Debian's reproducible builds set it), or
    # 2000-01-01, never the moment of the build.
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "946684800"))
    stamp = epoch + 2082844800  # the head table counts seconds from 1904
    font["head"].created = font["head"].modified = stamp
    font.recalcTimestamp = False
    written = {}
    for flavor, ext in ((None, "ttf"), ("woff2", "woff2")):
        font.flavor = flavor
        written[ext] = save(font, path_stem + "." + ext)
    return written


def save(font, path):
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(prefix=".", dir=folder)
    os.close(fd)
    try:
        font.save(tmp)
        with open(tmp, "rb") as f:
            data = f.read()
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
    return data


def write_text(path, text):
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(prefix=".", dir=folder)
    with os.fdopen(fd, "w") as f:
        f.write(text)
    os.chmod(tmp, 0o644)
    os.replace(tmp, path)


def cpp_string(name, data):
    text = base64.b64encode(data).decode("ascii")
    lines = ['    "%s"' % text[i:i + 96] for i in range(0, len(text), 96)]
    return "extern const char %s[];\nconst char %s[] =\n%s;\n" % (name, name, "\n".join(lines))


def cpp_literal(text):
    out = []
    for line in (text + "\n").splitlines(True):
        out.append('"' + line.replace("\\", "\\\\").replace('"', '\\"')
                   .replace("\n", "\\n") + '"')
    return "\n    ".join(out)


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: make_web_font.py GLYPHS.json NOTICES OUT_DIR")
    with open(sys.argv[2], encoding="utf-8") as f:
        notices = f.read()
    with open(sys.argv[1]) as f:
        dump = json.load(f)
    glyphs = dump["glyphs"]
    if dump["cell_height"] != ROWS or len(glyphs) != 256:
        raise SystemExit("make_web_font: %s is not 256 glyphs of 16 rows" % sys.argv[1])
    out = sys.argv[3]
    os.makedirs(out, exist_ok=True)
    licence_text = licence(notices)
    nine = build(glyphs, 9, "qUaGMiReZ VGA 9x16", os.path.join(out, "qmz-vga9"), licence_text)
    eight = build(glyphs, 8, "qUaGMiReZ VGA 8x16", os.path.join(out, "qmz-vga8"),
                  licence_text)
    write_text(os.path.join(out, "web_fonts.cpp"),
               "// Generated by tools/build/web_font/make_web_font.py from the ROM font; do not edit.\n"
               "// The VGA web fonts as WOFF2, base64 for a CSS data URL.\n"
               "namespace web_font {\n" + cpp_string("kVga9x16Woff2Base64", nine["woff2"]) +
               cpp_string("kVga8x16Woff2Base64", eight["woff2"]) +
               "extern const char kLicence[];\nconst char kLicence[] = " + cpp_literal(licence_text) +
               ";\nextern const char kNotices[];\nconst char kNotices[] = " +
               cpp_literal(notices.rstrip("\n")) + ";\n}  // namespace web_font\n")


if __name__ == "__main__":
    main()
