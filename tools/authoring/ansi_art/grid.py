#!/usr/bin/env python3
"""The issue's ANSI editor grid: open, save and check a piece drawn cell by cell.

    grid.py save GRID [-o ANS] [--sauce]   the piece's bytes (default: its archive copy,
                                           articles/ beside the grid's art/, no SAUCE); --sauce appends
                                           the record from the grid's header, as released
    grid.py open ANS -o GRID               a grid of what the reader shows of an .ANS
    grid.py check [GRID ...]               each grid's save equals its archive copy
                                           (all of issue/art/ when none is named)

A grid is a text file in UTF-8 (the CP437 glyphs as Unicode):

    # a comment
    title  = Dusk over the Marsh          the SAUCE fields (title 35, author 20,
    author = Grainy                       group 20 characters, date CCYYMMDD)
    group  = Paragon
    date   = 19950812
    key a = lblue on blue                 a colour key: foreground 0-15 or its name,
    key B = 14 on 0 blink                 background 0-7 or its name, optional blink
    |  ▄▄▀▀██▓▒░                          a row's glyphs, after the bar
    :  aaBBaaaaa                          its keys, one a cell (a space: grey on black)

Every row is a glyph line, optionally followed by its key line; glyphs and keys
past the end of a line are blanks and spaces (a key past the glyphs' end colours
a blank). The artist places every cell; this
tool only writes what the grid holds, in the bytes the reader's renderer reads
(CR LF line ends, the shortest colour codes), and checks the bytes through the
model of that renderer cell for cell before it writes anything.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

import ansi  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
ART_DIR = os.path.join(ROOT, "issue", "art")
ARTICLES_DIR = os.path.join(ROOT, "issue", "articles")
MAX_BYTES = 18000  # the reader's article buffer

NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "grey",
         "dgrey", "lblue", "lgreen", "lcyan", "lred", "lmagenta", "yellow", "white"]
SAUCE_FIELDS = {"title": 35, "author": 20, "group": 20, "date": 8}


class GridError(Exception):
    pass


def _colour(word, top, where):
    w = word.lower()
    value = NAMES.index(w) if w in NAMES else (int(w) if w.isdigit() else -1)
    if not 0 <= value <= top:
        raise GridError(f"{where}: colour {word!r} is not 0-{top} or a colour name")
    return value


class Grid:
    def __init__(self):
        self.fields = {}
        self.keys = {" ": (ansi.GREY, ansi.BLACK, False)}
        self.rows = []  # (glyphs, keys, line number)

    def canvas(self, name="grid"):
        c = ansi.Canvas(len(self.rows))
        for y, (glyphs, keys, line) in enumerate(self.rows):
            # A cell past the glyph line's end is a blank in its key's colours.
            for x in range(max(len(glyphs), len(keys))):
                ch = glyphs[x] if x < len(glyphs) else " "
                k = keys[x] if x < len(keys) else " "
                if k not in self.keys:
                    raise GridError(f"{name}:{line + 1}: key {k!r} at column {x + 1} is not defined")
                try:
                    if ch not in ansi.BLANKS:
                        ansi.cp437_byte(ch)
                except (AssertionError, UnicodeEncodeError):
                    raise GridError(f"{name}:{line}: {ch!r} at column {x + 1} is no CP437 glyph")
                fg, bg, blink = self.keys[k]
                c.put(x, y, ch, fg, bg, blink)
        return c


def parse(text, name="grid"):
    g = Grid()
    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.rstrip("\r\n")
        if line.startswith("|"):
            glyphs = line[1:]
            if len(glyphs.rstrip(" ")) > ansi.COLS:
                raise GridError(f"{name}:{n}: row wider than {ansi.COLS} columns")
            g.rows.append((glyphs.rstrip(" ")[: ansi.COLS], "", n))
        elif line.startswith(":"):
            if not g.rows or g.rows[-1][1] or g.rows[-1][2] != n - 1:
                raise GridError(f"{name}:{n}: a key line must follow its glyph line")
            glyphs, _, at = g.rows[-1]
            keys = line[1:].rstrip(" ")
            if len(keys) > ansi.COLS:
                raise GridError(f"{name}:{n}: keys wider than {ansi.COLS} columns")
            g.rows[-1] = (glyphs, keys, at)
        elif not line.strip() or line.lstrip().startswith("#"):
            continue
        elif line.startswith("key "):
            parts = line[4:].split()
            if (len(parts) not in (5, 6) or len(parts[0]) != 1 or parts[1] != "="
                    or parts[3] != "on" or (len(parts) == 6 and parts[5] != "blink")):
                raise GridError(f"{name}:{n}: write a key as: key X = FG on BG [blink]")
            k = parts[0]
            if not 33 <= ord(k) <= 126:
                raise GridError(f"{name}:{n}: a key is one printable ASCII character")
            g.keys[k] = (_colour(parts[2], 15, f"{name}:{n}"), _colour(parts[4], 7, f"{name}:{n}"),
                         len(parts) == 6)
        elif "=" in line:
            field, value = (s.strip() for s in line.split("=", 1))
            if field not in SAUCE_FIELDS:
                raise GridError(f"{name}:{n}: unknown field {field!r} (title, author, group, date)")
            if len(value) > SAUCE_FIELDS[field]:
                raise GridError(f"{name}:{n}: {field} longer than {SAUCE_FIELDS[field]} characters")
            if field == "date" and not (len(value) == 8 and value.isdigit()):
                raise GridError(f"{name}:{n}: the date is CCYYMMDD")
            g.fields[field] = value
        else:
            raise GridError(f"{name}:{n}: not a row (|), keys (:), key, field or comment")
    if not g.rows:
        raise GridError(f"{name}: no rows")
    return g


def sauce(fields, data, lines):
    """A SAUCE00 record for an 80-column ANSI piece of `lines` lines."""
    def fixed(value, width):
        return value.encode("cp437").ljust(width, b" ")

    rec = b"SAUCE00"
    rec += fixed(fields.get("title", ""), 35) + fixed(fields.get("author", ""), 20)
    rec += fixed(fields.get("group", ""), 20) + fixed(fields.get("date", ""), 8)
    rec += struct.pack("<IBBHHHHB", len(data), 1, 1, ansi.COLS, lines, 0, 0, 0)
    rec += bytes([0x04])  # TFlags: blink, not iCE colours; 9-dot letter spacing
    rec += b"IBM VGA".ljust(22, b"\0")
    assert len(rec) == 128
    return data + b"\x1a" + rec


def save(g, name="grid", with_sauce=False):
    canvas = g.canvas(name)
    w = ansi.Writer()
    w.flow(canvas)
    data = w.data()
    ansi.check(data, canvas, name)
    if len(data) > MAX_BYTES:
        raise GridError(f"{name}: {len(data)} bytes; the reader reads only the first {MAX_BYTES}")
    if with_sauce:
        missing = [f for f in SAUCE_FIELDS if f not in g.fields]
        if missing:
            raise GridError(f"{name}: no {', '.join(missing)} for the SAUCE record")
        data = sauce(g.fields, data, canvas.h)
    return data


def open_ansi(data):
    """A grid of the cells the reader captures of these bytes."""
    lines = ansi.emulate(data)
    while lines and all(ch in (0, 32) and attr & 0x70 == 0 for ch, attr in lines[-1]):
        lines.pop()
    pool = [c for c in "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
            "!\"$%&'()*+,-./;<=>?@[\\]^_`{}~"]
    keys = {(7, 0, False): " "}
    out_rows = []
    for row in lines:
        glyphs, ks = [], []
        for ch, attr in row:
            fg, bg, blink = attr & 15, (attr >> 4) & 7, bool(attr & 128)
            if ch in (0, 32) and not blink:
                fg = 7 if bg == 0 else fg  # a blank shows no foreground
            if (fg, bg, blink) not in keys:
                if not pool:
                    raise GridError("more than 90 colour keys")
                keys[(fg, bg, blink)] = pool.pop(0)
            glyphs.append(" " if ch in (0, 32) else bytes([ch]).decode("cp437"))
            ks.append(keys[(fg, bg, blink)])
        out_rows.append(("".join(glyphs).rstrip(" "), "".join(ks).rstrip(" ")))
    text = []
    for (fg, bg, blink), k in keys.items():
        if k != " ":
            text.append(f"key {k} = {NAMES[fg]} on {NAMES[bg]}{' blink' if blink else ''}")
    for glyphs, ks in out_rows:
        text.append("|" + glyphs)
        if ks:
            text.append(":" + ks)
    return "\n".join(text) + "\n"


def archive_copy(grid_path):
    """The piece's archive copy: articles/NAME.ANS beside the grid's art/ folder."""
    issue = os.path.dirname(os.path.dirname(os.path.abspath(grid_path)))
    return os.path.join(issue, "articles", os.path.splitext(os.path.basename(grid_path))[0].upper() + ".ANS")


def read_grid(path):
    with open(path, encoding="utf-8") as f:
        return parse(f.read(), os.path.relpath(path, ROOT) if path.startswith(ROOT) else path)


def main(argv):
    if not argv or argv[0] not in ("save", "open", "check"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    cmd, args = argv[0], argv[1:]
    out = None
    if "-o" in args:
        i = args.index("-o")
        if i + 1 >= len(args):
            raise GridError("-o needs a file")
        out = args[i + 1]
        del args[i:i + 2]
    with_sauce = "--sauce" in args
    args = [a for a in args if a != "--sauce"]
    if cmd == "open":
        if len(args) != 1 or not out:
            raise GridError("open ANS -o GRID")
        with open(args[0], "rb") as f:
            text = open_ansi(f.read())
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    if cmd == "save":
        if len(args) != 1:
            raise GridError("save GRID [-o ANS] [--sauce]")
        data = save(read_grid(args[0]), args[0], with_sauce)
        target = out or archive_copy(args[0])
        with open(target, "wb") as f:
            f.write(data)
        print(f"{target}: {len(data)} bytes")
        return 0
    grids = args or sorted(os.path.join(ART_DIR, n) for n in os.listdir(ART_DIR) if n.endswith(".grid"))
    bad = 0
    for path in grids:
        target = archive_copy(path)
        data = save(read_grid(path), path)
        try:
            with open(target, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            print(f"{os.path.relpath(target, ROOT)}: not the save of {os.path.relpath(path, ROOT)}"
                  " (run: grid.py save " + os.path.relpath(path, ROOT) + ")")
            bad += 1
        elif read_grid(path).fields:
            save(read_grid(path), path, True)  # the header makes a whole SAUCE record
    if not bad:
        print(f"{len(grids)} grids, each the source of its archive copy")
    return 1 if bad else 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except GridError as e:
        print(f"grid.py: {e}", file=sys.stderr)
        sys.exit(1)
    except OSError as e:
        print(f"grid.py: {e.filename}: {e.strerror}", file=sys.stderr)
        sys.exit(1)
