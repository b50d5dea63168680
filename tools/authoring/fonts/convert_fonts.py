#!/usr/bin/env python3
"""Builds the emulated VGA BIOS's three ROM fonts as pc/rom_fonts.cpp.

    convert_fonts.py [--fonts DIR] [--package-version V] [--out FILE] [--check]

Reads Debian console-setup's VGA console fonts (PSF files with Unicode
tables, default DIR /usr/share/consolefonts) and writes, for each of the
8x8, 8x14 and 8x16 sizes, the glyphs of CP437 codes 0-255 in code order, one
byte per row, bit 7 the leftmost pixel.

Where each glyph comes from, first that has it:
  1. codes 00h, 20h and FFh are blank by design;
  2. the size's main font, Uni2-VGA<N>;
  3. the size's second font from the same typeface, FullGreek-VGA<N> (8x8 and
     8x16 only: it has the double-line box drawing, the solid triangles 1Eh and
     1Fh and, at 8x16, the symbols 01h-1Fh that Uni2 leaves out). It is only
     used after checking that it draws every code both fonts have the same;
  4. for 8x14, the finished 8x16 glyph less its two bottom rows, when those
     rows are blank or carry on row 13 (the two sizes share their top 14 rows
     and baseline for most glyphs, so nothing is lost);
  5. a hand-drawn glyph in tools/authoring/fonts/missing_glyphs.txt.
A glyph in missing_glyphs.txt whose header says "replaces FONT" is used
instead of FONT's glyph for that code, where FONT draws it wrongly (the 8x8
fonts file most Greek letters under the wrong characters, for one; the file's
comments say why each is replaced). The converter checks that the glyph it
replaces does come from FONT.
A font glyph only counts for a code when it is that code's own glyph and not
blank (Uni2-VGA14 holds an empty glyph for the pilcrow 14h): the
console fonts let one glyph stand in for a similar character (the single-line
box pieces for the double-line ones, the arrows for the triangles), and a
stand-in is skipped. A code with no glyph at all is an error, and so is a
hand-drawn glyph that is not needed.

With --check the file is not written; the exit status says whether it is up
to date. The package version written into the header is asked from dpkg
unless --package-version gives it (for fonts unpacked from a .deb by hand).
"""

import argparse
import gzip
import hashlib
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
PACKAGE = "console-setup-linux"
SIZES = (8, 14, 16)
SOURCES = {8: ("Uni2-VGA8", "FullGreek-VGA8"),
           14: ("Uni2-VGA14",),
           16: ("Uni2-VGA16", "FullGreek-VGA16")}
BLANK_CODES = (0x00, 0x20, 0xFF)

# CP437 code -> Unicode, read by main() from media/cp437.cpp, the table the
# programs draw text with, so the fonts hold the glyphs those characters name.
# 00h and FFh are drawn blank.
CP437 = ()


# The licence notice of the UNI-VGA font, as given in the package's
# /usr/share/doc/keyboard-configuration/copyright.fonts.gz.
UNI_VGA_NOTICE = """
Copyright (C) 2000, 2001 by Dmitry Bolkhovityanov.  All Rights Reserved.

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is fur-
nished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FIT-
NESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  IN NO EVENT SHALL THE
XFREE86 PROJECT BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER
IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CON-
NECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
"""


class FontError(Exception):
    pass


def read_cp437_table():
    """media/cp437.cpp's kUnicode: the character of each code, in code order."""
    path = os.path.join(ROOT, "media", "cp437.cpp")
    try:
        text = open(path, encoding="utf-8").read()
    except OSError as e:
        raise FontError(f"{path}: {e.strerror}")
    m = re.search(r"kUnicode\[256\]\s*=\s*\{([^}]*)\}", text)
    if not m:
        raise FontError(f"{path}: table kUnicode[256] not found")
    table = tuple(int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)", m.group(1)))
    if len(table) != 256:
        raise FontError(f"{path}: kUnicode has {len(table)} entries, not 256")
    return table


class PsfFont:
    """A PSF1 or PSF2 font: its glyphs as row bytes, and which glyph each
    Unicode character (single code points only) is drawn with."""

    def __init__(self, path):
        self.name = os.path.basename(path).split(".")[0]
        raw = open(path, "rb").read()
        self.sha256 = hashlib.sha256(raw).hexdigest()
        data = gzip.decompress(raw) if path.endswith(".gz") else raw
        if data[:2] == b"\x36\x04":
            mode, self.height = data[2], data[3]
            count = 512 if mode & 0x01 else 256
            has_table, width, offset = bool(mode & 0x02), 8, 4
            row_bytes = 1
        elif data[:4] == b"\x72\xb5\x4a\x86":
            (_, offset, flags, count, glyph_bytes, self.height,
             width) = struct.unpack_from("<7I", data, 4)
            has_table = bool(flags & 0x01)
            row_bytes = (width + 7) // 8
            if glyph_bytes != row_bytes * self.height:
                raise FontError(f"{path}: odd glyph size {glyph_bytes}")
        else:
            raise FontError(f"{path}: not a PSF font")
        if width != 8 or row_bytes != 1:
            raise FontError(f"{path}: glyphs are {width} pixels wide, not 8")
        if not has_table:
            raise FontError(f"{path}: no Unicode table")
        size = self.height
        self.glyphs = [bytes(data[offset + i * size:offset + (i + 1) * size])
                       for i in range(count)]
        table = data[offset + count * size:]
        # For every glyph, the single characters it draws, in table order.
        self.chars = (self._psf1_table(table, count) if data[:2] == b"\x36\x04"
                      else self._psf2_table(table, count))
        self.glyph_of = {}
        for index, chars in enumerate(self.chars):
            for ch in chars:
                self.glyph_of.setdefault(ch, index)

    @staticmethod
    def _psf1_table(table, count):
        out, pos = [], 0
        for _ in range(count):
            chars, in_sequence = [], False
            while True:
                if pos + 2 > len(table):
                    raise FontError("Unicode table ends early")
                (value,) = struct.unpack_from("<H", table, pos)
                pos += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    chars.append(value)
            out.append(chars)
        return out

    @staticmethod
    def _psf2_table(table, count):
        out, pos = [], 0
        for _ in range(count):
            end = table.index(b"\xff", pos)
            entry = table[pos:end]
            pos = end + 1
            singles = entry.split(b"\xfe")[0].decode("utf-8")
            out.append([ord(c) for c in singles])
        return out

    def own_glyph(self, code):
        """The glyph of CP437 code `code`, unless the font has none or only a
        glyph that stands in for it: one shared with another CP437 character
        listed before it (the one it really draws)."""
        ch = CP437[code]
        index = self.glyph_of.get(ch)
        if index is None:
            return None
        for other in self.chars[index]:
            if other == ch:
                return self.glyphs[index]
            if other in CP437[1:0xFF]:
                return None
        return None


def read_drawn(path):
    """missing_glyphs.txt -> {(height, code): (rows bytes, replaced font or
    None, description)}."""
    drawn, current, line_no = {}, None, 0
    header = re.compile(r"^== 8x(8|14|16) ([0-9A-Fa-f]{2})(?: replaces (\S+))?\s+(.*)$")
    row = re.compile(r"^[#.]{8}$")
    for line_no, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if current is not None and len(current[2]) < current[0]:
            if not row.match(line):
                raise FontError(f"{path}:{line_no}: expected a row of 8 '#'/'.', "
                                f"got {line!r}")
            current[2].append(sum(0x80 >> i for i, c in enumerate(line) if c == "#"))
            continue
        m = header.match(line)
        if m:
            height, code = int(m.group(1)), int(m.group(2), 16)
            if (height, code) in drawn:
                raise FontError(f"{path}:{line_no}: 8x{height} {code:02X}h drawn twice")
            current = [height, code, [], m.group(3), m.group(4).strip()]
            drawn[(height, code)] = current
        elif line.strip() and not (line == "#" or line.startswith("# ")):
            raise FontError(f"{path}:{line_no}: not a comment, header or glyph row")
    for height, code, rows, _, _ in drawn.values():
        if len(rows) != height:
            raise FontError(f"{path}: 8x{height} {code:02X}h has {len(rows)} rows")
    return {key: (bytes(v[2]), v[3], v[4]) for key, v in drawn.items()}


def shrink_16_to_14(glyph):
    """The 8x14 form of an 8x16 glyph, or None when rows 14-15 hold more than
    blank space or a carrying-on of row 13."""
    tail = glyph[14:]
    if all(r == 0 for r in tail) or all(r == glyph[13] for r in tail):
        return glyph[:14]
    return None


def build(fonts_dir, drawn):
    fonts = {}
    for height in SIZES:
        fonts[height] = []
        for name in SOURCES[height]:
            path = os.path.join(fonts_dir, name + ".psf.gz")
            if not os.path.exists(path):
                raise FontError(f"{path} not found (apt-get install {PACKAGE})")
            font = PsfFont(path)
            if font.height != height:
                raise FontError(f"{path}: {font.height} rows, expected {height}")
            fonts[height].append(font)
        main = fonts[height][0]
        for extra in fonts[height][1:]:
            differ = [f"{c:02X}" for c in range(256)
                      if main.own_glyph(c) and extra.own_glyph(c)
                      and main.own_glyph(c) != extra.own_glyph(c)]
            if differ:
                raise FontError(f"{extra.name} is not drawn like {main.name} "
                                f"(codes {' '.join(differ)})")
        space = main.own_glyph(0x20)
        if space is None or any(space):
            raise FontError(f"{main.name}: space is not blank")

    result, origin = {}, {}
    used_drawn = set()
    missing = {h: [] for h in SIZES}

    def pick(height, code):
        """(glyph, where it came from) for one code of one size."""
        if code in BLANK_CODES:
            return bytes(height), "blank"
        glyph, source = None, None
        for font in fonts[height]:
            glyph = font.own_glyph(code)
            # A blank glyph for a visible character is a hole in the font
            # (Uni2-VGA14's pilcrow), not a drawing.
            if glyph is not None and any(glyph):
                source = font.name
                break
            glyph = None
        if glyph is None:
            missing[height].append(code)
        hand = drawn.get((height, code))
        if hand is not None and hand[1] is not None:
            if source != hand[1]:
                raise FontError(f"8x{height} {code:02X}h: the drawn glyph replaces "
                                f"{hand[1]}'s, but the glyph is from {source}")
            used_drawn.add((height, code))
            return hand[0], "drawn, replaces " + source
        if glyph is not None:
            return glyph, source
        if height == 14:
            glyph = shrink_16_to_14(result[16][code])
            if glyph is not None:
                return glyph, "8x16 rows 0-13"
        if hand is not None:
            used_drawn.add((height, code))
            return hand[0], "drawn"
        raise FontError(f"8x{height}: no glyph for CP437 {code:02X}h "
                        f"(U+{CP437[code]:04X}); draw one in missing_glyphs.txt")

    # 8x16 before 8x14: the 8x14 may borrow from the finished 8x16.
    for height in (8, 16, 14):
        picked = [pick(height, code) for code in range(256)]
        for code, (glyph, _) in enumerate(picked):
            if code not in BLANK_CODES and not any(glyph):
                raise FontError(f"8x{height}: glyph for {code:02X}h is blank")
        result[height] = [g for g, _ in picked]
        origin[height] = [o for _, o in picked]
    unused = sorted(set(drawn) - used_drawn)
    if unused:
        raise FontError("hand-drawn glyphs not needed: " +
                        ", ".join(f"8x{h} {c:02X}h" for h, c in unused))
    return result, origin, fonts, missing


def package_version(given):
    if given:
        return given
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE],
                             capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        out = ""
    if not out:
        raise FontError(f"cannot ask dpkg for the version of {PACKAGE}; "
                        "give --package-version")
    return out


def render(result, origin, fonts, version):
    out = []
    w = out.append
    w("// The VGA BIOS's three ROM fonts: CP437 codes 00h-FFh in code order, one byte")
    w("// per glyph row, bit 7 the leftmost pixel.")
    w("//")
    w("// generated by tools/authoring/fonts/convert_fonts.py; do not edit. To regenerate:")
    w("//   apt-get install console-setup-linux")
    w("//   python3 tools/authoring/fonts/convert_fonts.py")
    w("//")
    w(f"// Source: Debian package {PACKAGE} {version}, /usr/share/consolefonts/:")
    for height in SIZES:
        for font in fonts[height]:
            w(f"//   {font.name}.psf.gz  sha256 {font.sha256}")
    w("// Licence: the package's copyright file says \"All console fonts are public")
    w("// domain by nature\". console-setup builds the VGA 8x8 and 8x14 fonts from")
    w("// its legacy VGA console fonts, and the 8x16 from those and Dmitry")
    w("// Bolkhovityanov's UNI-VGA font (u_vga16.bdf), whose notice is:")
    w("//")
    for line in UNI_VGA_NOTICE.strip("\n").split("\n"):
        w(("//   " + line).rstrip())
    w("//")
    w("// Codes the fonts lack, or draw wrongly, were derived or drawn for this")
    w("// project (tools/authoring/fonts/missing_glyphs.txt); each glyph's comment says where")
    w("// it came from. See tools/authoring/fonts/README.md.")
    w("")
    w('#include "pc/rom_fonts.h"')
    w("")
    w("namespace pc {")
    for height in SIZES:
        w("")
        w(f"const uint8_t kRomFont8x{height}[256 * {height}] = {{")
        for code, glyph in enumerate(result[height]):
            cells = ", ".join(f"0x{b:02X}" for b in glyph)
            w(f"    {cells},  // {code:02X} U+{CP437[code]:04X} {origin[height][code]}")
        w("};")
    w("")
    w("}  // namespace pc")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--fonts", default="/usr/share/consolefonts")
    parser.add_argument("--package-version")
    parser.add_argument("--out", default=os.path.join(ROOT, "pc", "rom_fonts.cpp"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    global CP437
    try:
        CP437 = read_cp437_table()
        drawn = read_drawn(os.path.join(HERE, "missing_glyphs.txt"))
        result, origin, fonts, missing = build(args.fonts, drawn)
        text = render(result, origin, fonts, package_version(args.package_version))
    except FontError as e:
        sys.exit(f"convert_fonts: {e}")
    for height in SIZES:
        print(f"8x{height}: not in the fonts: " +
              (" ".join(f"{c:02X}" for c in missing[height]) or "none"), file=sys.stderr)
    if args.check:
        current = open(args.out, encoding="utf-8").read() if os.path.exists(args.out) else ""
        if current != text:
            sys.exit(f"convert_fonts: {args.out} is out of date")
        return
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
