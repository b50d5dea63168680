#!/usr/bin/env python3
"""Draws the reader's two stored screens as 80x25 .BIN pages.

    draw_screens.py [OUTPUT_DIR]      (default: reader/screens)

Writes menu_screen.bin and viewer_frame.bin: 4000 bytes each, a character
byte then an attribute byte per cell, 160 bytes per row. A cell left at
character 0 in attribute 0 is one the screen does not write. The build
crunches these pages; this script is only run to redraw them.
"""

import math
import os
import random
import sys

COLS, ROWS = 80, 25

FULL, UPPER, LOWER, LEFT, RIGHT = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
SQUARE, VBAR = 0xFE, 0xB3
SPACE = 0x20

HALVES = (UPPER, LOWER, LEFT, RIGHT)
# Glyphs that show the same with foreground and background exchanged.
SWAPPED = {UPPER: LOWER, LOWER: UPPER, LEFT: RIGHT, RIGHT: LEFT, LIGHT: DARK, DARK: LIGHT,
           MEDIUM: MEDIUM}

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)


class Screen:
    """A page of cells, 1-based columns and rows; None is a cell not written."""

    def __init__(self):
        self.cells = [[None] * (COLS + 1) for _ in range(ROWS + 1)]

    def put(self, col, row, ch, fg, bg=BLACK, exact=False):
        """exact keeps the attribute as given; otherwise a field that does not
        show (a space's foreground, a full block's background) may be changed
        to save colour codes."""
        assert 1 <= col < COLS and 1 <= row <= ROWS, (col, row)
        assert 0 <= fg < 16 and 0 <= bg < 8
        if isinstance(ch, str):
            ch = ord(ch)
        self.cells[row][col] = [ch, fg, bg, exact]

    def text(self, col, row, s, fg, bg=BLACK, exact=False):
        for i, ch in enumerate(cp437(s)):
            self.put(col + i, row, ch, fg, bg, exact)

    def get(self, col, row):
        return self.cells[row][col]

    def page(self):
        """The 4000 bytes. Each cell that need not keep its exact attribute is
        written in whichever of its equivalent forms needs the fewest colour
        changes after the cell before it (a space on blue is a blue full
        block; an upper half in one colour over another is a lower half with
        the colours swapped; a field that does not show takes the value
        already current)."""
        fg, bg = BLACK, BLACK
        out = bytearray(COLS * ROWS * 2)
        for row in range(1, ROWS + 1):
            extent = max([c for c in range(1, COLS + 1) if self.cells[row][c]] or [0])
            for col in range(1, extent + 1):
                cell = self.cells[row][col]
                assert cell is not None, f"gap at column {col} of row {row}"
                ch, cfg, cbg, exact = cell
                forms = [(ch, cfg, cbg)] if exact else equivalent_forms(ch, cfg, cbg)

                def changes(form):
                    return (form[1] not in (None, fg)) + (form[2] not in (None, bg))

                ch, cfg, cbg = min(forms, key=changes)
                fg = fg if cfg is None else cfg
                bg = bg if cbg is None else cbg
                i = ((row - 1) * COLS + col - 1) * 2
                out[i] = ch
                out[i + 1] = bg << 4 | fg
        return bytes(out)


def equivalent_forms(ch, fg, bg):
    """The ways to show a cell, as (glyph, fg, bg) with None for a colour
    that does not show."""
    if ch == FULL or (ch in HALVES and fg == bg):
        return [(FULL, fg, None)] + ([(SPACE, None, fg)] if fg < 8 else [])
    if ch == SPACE:
        return [(SPACE, None, bg), (FULL, bg, None)]
    forms = [(ch, fg, bg)]
    if fg < 8 and ch in SWAPPED:
        forms.append((SWAPPED[ch], bg, fg))
    return forms


# The sixteen text colours as RGB, for choosing the nearest colours a
# half-block cell can show.
RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]

def colour_error(want, got):
    return sum((a - b) ** 2 for a, b in zip(RGB[want], RGB[got]))


class Pixels:
    """Half-block pixels: 80 columns by 50 rows, two to a text cell; a pixel
    is a colour or None where nothing is drawn."""

    def __init__(self):
        self.px = [[None] * COLS for _ in range(ROWS * 2)]

    def set(self, x, y, colour):
        if 0 <= x < COLS and 0 <= y < ROWS * 2:
            self.px[y][x] = colour

    def to_screen(self, screen, rows):
        """Turns each cell's two pixels into a block glyph, over each row up
        to its last drawn pixel; undrawn pixels are black."""
        for row in rows:
            pair = self.px[(row - 1) * 2:(row - 1) * 2 + 2]
            extent = max([x + 1 for p in pair for x in range(COLS - 1) if p[x] is not None] or [0])
            for col in range(1, extent + 1):
                top = pair[0][col - 1] or BLACK
                bottom = pair[1][col - 1] or BLACK
                if top == bottom:
                    screen.put(col, row, FULL if top else SPACE, top, BLACK)
                    continue
                # Upper half in top over bottom, or lower half in bottom over
                # top; the background takes only colours 0-7.
                upper = (colour_error(bottom, bottom & 7), UPPER, top, bottom & 7)
                lower = (colour_error(top, top & 7), LOWER, bottom, top & 7)
                _, glyph, fg, bg = min(upper, lower)
                screen.put(col, row, glyph, fg, bg)


# ---------------------------------------------------------------------------
# The viewer frame: a header box over rows 1-4 and a status bar on row 25.

def paint(screen, row, col, chars, fg, bg="0"):
    """Writes a row of glyphs with per-cell colours: fg and bg are strings of
    hex digits, one per glyph, or a single digit for all of them."""
    chars = cp437(chars)
    fg = fg * len(chars) if len(fg) == 1 else fg
    bg = bg * len(chars) if len(bg) == 1 else bg
    assert len(fg) == len(chars) and len(bg) == len(chars), (row, len(chars), len(fg), len(bg))
    for i, ch in enumerate(chars):
        screen.put(col + i, row, ch, int(fg[i], 16), int(bg[i], 16))


PIXEL_COLOURS = {".": BLACK, "b": BLUE, "g": GREEN, "c": CYAN, "r": RED, "m": MAGENTA,
                 "n": BROWN, "l": GREY, "d": DGREY, "B": LBLUE, "G": LGREEN, "C": LCYAN,
                 "R": LRED, "M": LMAGENTA, "y": YELLOW, "w": WHITE}


def sprite(pixels, x, y, rows, colours):
    """Draws a shape of X marks, one colour letter per pixel row."""
    for dy, line in enumerate(rows):
        for dx, ch in enumerate(line):
            if ch == "X":
                pixels.set(x + dx, y + dy, PIXEL_COLOURS[colours[dy]])


def hline(pixels, col0, col1, y, colour):
    for col in range(col0, col1 + 1):
        pixels.set(col - 1, y, PIXEL_COLOURS[colour])


def vline(pixels, col, y0, y1, colour):
    for y in range(y0, y1 + 1):
        pixels.set(col - 1, y, PIXEL_COLOURS[colour])


QZ = [
    ".XXXX..XXXXX",
    "XX..XX....XX",
    "XX..XX...XX.",
    "XX..XX...XX.",
    "XX..XX..XX..",
    "XX.XXX.XX...",
    ".XXXX..XXXXX",
    "....XX......",
]


def draw_viewer_frame():
    s = Screen()
    px = Pixels()
    # Rows 1-4 as eight pixel rows: the QZ plate, the title box in columns
    # 14-62 and the name box in columns 66-79, lit from the top left.
    sprite(px, 0, 0, QZ, "wwRRrrrr")
    hline(px, 14, 28, 1, "w")
    hline(px, 29, 55, 1, "l")
    hline(px, 56, 62, 1, "d")
    vline(px, 14, 1, 3, "w")
    vline(px, 14, 4, 5, "l")
    vline(px, 62, 1, 6, "d")
    hline(px, 14, 20, 6, "r")
    hline(px, 21, 62, 6, "d")
    hline(px, 66, 79, 1, "r")
    vline(px, 66, 1, 6, "r")
    vline(px, 79, 1, 6, "d")
    hline(px, 66, 79, 6, "d")
    px.to_screen(s, range(1, 5))
    paint(s, 2, 15, "Title", "cf778")
    paint(s, 3, 15, "Author", "cf7788")
    paint(s, 2, 21, "■", "c")
    paint(s, 3, 21, "■", "4")
    for row in (2, 3):
        s.text(22, row, " " * 37, DGREY, BLACK, exact=True)
    for row, ch in zip(range(1, 5), "TuRF"):
        s.put(63, row, " ", BLACK)
        s.put(64, row, ch, DGREY)
        s.put(65, row, " ", BLACK)
    paint(s, 2, 68, "qUaGMiReZ", "f7f7f7f7f")
    paint(s, 3, 68, "▀▀▀▀▀▀▀▀▀", "ccc444888")
    bar = "\xb3 [ESC] \xfe QUIT \xb3 \x18\x19 PgUp PgDn \xfe Navigate \xb3"
    s.text(1, 25, " " * 36, WHITE, BLUE, exact=True)
    s.text(37, 25, bar, WHITE, BLUE, exact=True)
    for col in range(37 + len(bar), 80):
        s.put(col, 25, SPACE, WHITE, BLUE, exact=True)
    return s


# ---------------------------------------------------------------------------
# The menu screen: a moonlit quagmire on the left, cut off by a diagonal edge
# that leaves room on the right for the main menu (rows 5-9) and the section
# menus (rows 15-21), the magazine's name top right and the key help below.

class Material:
    """What a part of the picture is made of: its colour where it shares a
    cell with another material, and the glyph it shows filling a cell (which
    may depend on where the cell is, for shading)."""

    def __init__(self, colour, fill=None):
        self.colour = colour
        self.fill = fill  # f(x, y) -> (glyph, fg, bg), x and y in pixels

    def colour_at(self, x, y):
        return self.colour

    def solid(self, x, y):
        if self.fill:
            return self.fill(x, y)
        return (FULL if self.colour else SPACE, self.colour, BLACK)


# Glyphs for the quadrants of a cell that the front material covers, in the
# order top left, top right, bottom left, bottom right.
QUADRANT_GLYPHS = {(1, 1, 0, 0): UPPER, (0, 0, 1, 1): LOWER, (1, 0, 1, 0): LEFT,
                   (0, 1, 0, 1): RIGHT}
BLOCK_PATTERNS = [(0, 0, 0, 0), (1, 1, 1, 1)] + list(QUADRANT_GLYPHS)
FLIPPED = {UPPER: LOWER, LOWER: UPPER, LEFT: RIGHT, RIGHT: LEFT}


def rasterise(screen, scene, rows, samples=3):
    """Draws scene(x, y) -> Material over the cells of rows up to the
    picture's edge. Each quadrant of a cell is sampled; a cell mostly of one
    material shows its fill, a cell shared by two the half block nearest to
    how the main one covers the quadrants, so outlines stay crisp."""
    for row in rows:
        for col in range(1, PICTURE_EDGE[row - 1] + 1):
            quads = []
            for qy in range(2):
                for qx in range(2):
                    counts = {}
                    for sy in range(samples):
                        for sx in range(samples):
                            x = (col - 1) * 8 + qx * 4 + (sx + 0.5) * 4 / samples
                            y = (row - 1) * 16 + qy * 8 + (sy + 0.5) * 8 / samples
                            m = scene(x, y)
                            counts[m] = counts.get(m, 0) + 1
                    quads.append(counts)
            total = {}
            for counts in quads:
                for m, n in counts.items():
                    total[m] = total.get(m, 0) + n
            ranked = sorted(total, key=lambda m: -total[m])
            cx, cy = (col - 0.5) * 8, (row - 0.5) * 16
            if len(ranked) == 1 or total[ranked[1]] * 8 < samples * samples * 4 * 0.5:
                ch, fg, bg = ranked[0].solid(cx, cy)
                screen.put(col, row, ch, fg, bg)
                continue
            a, b = ranked[0], ranked[1]
            # The block pattern nearest to how much of each quadrant a covers.
            cover = [q.get(a, 0) / max(1, q.get(a, 0) + q.get(b, 0)) for q in quads]
            pattern = min(BLOCK_PATTERNS,
                          key=lambda p: sum(abs(c - bit) for c, bit in zip(cover, p)))
            if sum(pattern) in (0, 4):
                ch, fg, bg = (a if sum(pattern) == 4 else b).solid(cx, cy)
                screen.put(col, row, ch, fg, bg)
                continue
            glyph = QUADRANT_GLYPHS[pattern]
            fg, bg = a.colour_at(cx, cy), b.colour_at(cx, cy)
            if fg == bg:
                ch, fg, bg = a.solid(cx, cy)
                screen.put(col, row, ch, fg, bg)
                continue
            if bg >= 8:
                if fg < 8:
                    fg, bg, glyph = bg, fg, FLIPPED[glyph]
                else:
                    bg &= 7
            screen.put(col, row, glyph, fg, bg)


# Last column of the picture on each row 1 to 24: the main menu's rows 5-9
# start at columns 57-65 and the section menus' rows 15-21 as far left as
# column 57, so the picture stops four columns or more short of them.
PICTURE_EDGE = [44, 45, 45, 48, 52, 55, 57, 59, 61, 63, 65, 67, 68, 67, 66, 65, 63, 61, 59,
                57, 55, 53, 52, 49]


def px(col, row):
    """Pixel position of a point given in 1-based cell units."""
    return ((col - 1) * 8, (row - 1) * 16)


MOON_X, MOON_Y = px(35, 7.5)
MOON_R = 48.0
GLOW_R = 165.0
HORIZON = px(1, 17.5)[1]

# The glow around the moon, from the moon's rim out to the night.
GLOW_RAMP = [(FULL, WHITE, BLACK), (MEDIUM, WHITE, BLUE), (LIGHT, WHITE, BLUE),
             (MEDIUM, LBLUE, BLUE), (LIGHT, LBLUE, BLUE), (SPACE, BLUE, BLUE),
             (MEDIUM, BLUE, BLACK), (LIGHT, BLUE, BLACK), (SPACE, BLACK, BLACK)]
GLOW_COLOURS = [WHITE, WHITE, LBLUE, LBLUE, BLUE, BLUE, BLUE, BLACK, BLACK]


def glow_step(x, y):
    """Index into GLOW_RAMP for a point of the sky: the moon's glow, and a
    faint band of light along the horizon."""
    d = math.hypot(x - MOON_X, y - MOON_Y)
    if d <= MOON_R:
        return 0
    t = (d - MOON_R) / (GLOW_R - MOON_R)
    step = max(1, min(len(GLOW_RAMP) - 1, int(1 + t * (len(GLOW_RAMP) - 1))))
    above = (HORIZON - y) / 16 if x < 52 * 8 else -1
    if 0 <= above < 1.6 + 0.5 * math.sin(x / 31):
        step = min(step, 6)
    elif 0 <= above < 3.2 + 0.8 * math.sin(x / 23 + 1):
        step = min(step, 7)
    return step


class Glow(Material):
    """The sky: its shading follows the distance from the moon."""

    def __init__(self, mirrored=False):
        super().__init__(BLACK)
        self.mirrored = mirrored

    def _step(self, x, y):
        if self.mirrored:
            # The glitter path: the glow seen in the ripples, brightest
            # under the moon and spreading toward the viewer.
            below = y - HORIZON
            x = MOON_X + (x - MOON_X) * (1.5 - below / 200)
            y = MOON_Y + 20 + below * 0.8
        return glow_step(x, y)

    def solid(self, x, y):
        return GLOW_RAMP[self._step(x, y)]

    def colour_at(self, x, y):
        return GLOW_COLOURS[self._step(x, y)]


SKY = Glow()
SHINE = Glow(mirrored=True)
SILHOUETTE = Material(BLACK)
BARK = Material(DGREY)
WATER = Material(BLACK)
CATTAIL = Material(BROWN)

# The dead tree: limbs as chains of (column, row, radius in pixels).
TREE_LIMBS = [
    [(12, 25.5, 26), (14.5, 22, 21), (13.5, 19, 18), (15.5, 16, 16), (15, 13, 14), (17, 10.5, 12)],
    [(17, 10.5, 10), (13.5, 8, 8), (10.5, 6.5, 7), (8.5, 4, 6), (6, 1.5, 5)],
    [(17, 10.5, 10), (19.5, 7.5, 8), (19.5, 4.5, 7), (22, 2, 5.5), (23, 0.3, 4.5)],
    [(19.5, 5, 5.5), (16.5, 2.5, 4.5), (15.5, 0.5, 4)],
    [(16, 12.5, 10), (21, 11, 9), (26, 10.4, 8), (31, 8.6, 7), (36, 7.6, 6), (41, 5.8, 5),
     (45, 4.8, 4.5)],
    [(26, 10.4, 6), (28.5, 12.5, 5), (28, 14, 4.5)],
    [(36, 7.6, 5), (38.5, 9.8, 4.5)],
    [(12.5, 23.5, 11), (8, 25, 7)],
    [(14.5, 23.5, 10), (19.5, 25, 6)],
]
# Cypresses on the far shore: (column, height in rows, half width in columns).
CYPRESSES = [(4, 2.6, 2.4), (22, 3.2, 2.2), (27, 1.8, 1.8), (34, 2.4, 2.0), (42, 3.0, 2.2),
             (49, 3.6, 2.2), (57, 2.2, 2.0), (63, 1.6, 1.8)]
# Rushes in the foreground: (column, top row, lean).
RUSHES = [(38.2, 14.0, -0.2), (40.6, 14.8, 0.4), (43.5, 15.9, -0.3)]
# Where the ripples' dashes lie thickest.
GLITTER_COL = 30


def segment_distance(px_, py_, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px_ - ax) * dx + (py_ - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px_ - ax - t * dx, py_ - ay - t * dy), t


def capsules(chain):
    """A limb's segments with their bounding boxes, in pixels."""
    out = []
    for (c0, r0, w0), (c1, r1, w1) in zip(chain, chain[1:]):
        (ax, ay), (bx, by) = px(c0, r0), px(c1, r1)
        pad = max(w0, w1)
        out.append((min(ax, bx) - pad, max(ax, bx) + pad, min(ay, by) - pad, max(ay, by) + pad,
                    ax, ay, bx, by, w0, w1))
    return out


def make_scene(rng):
    tree = [c for limb in TREE_LIMBS for c in capsules(limb)]
    # Ripples catch the moon's light on every other half row, as dashes that
    # grow sparse away from the glitter path.
    dashes = {}
    for k in range(0, int(384 - HORIZON) // 8 + 1, 2):
        runs = []
        col = rng.uniform(0, 3)
        while col < 70:
            length = rng.uniform(2, 6 + k * 0.4)
            runs.append((col, col + length))
            col += length + rng.uniform(1, 3) + abs(col - GLITTER_COL) * rng.uniform(0.05, 0.3)
        dashes[k] = runs

    def scene(x, y):
        for rc, top, lean in RUSHES:
            rx, ty = px(rc, top)
            cx = rx + (384 - y) * lean * 0.1
            if y >= ty and abs(x - cx) < 2.2:
                return BARK
            if ty - 18 <= y < ty and abs(x - cx) < 3.5:
                return CATTAIL
        for x0, x1, y0, y1, ax, ay, bx, by, ra, rb in tree:
            if x0 <= x <= x1 and y0 <= y <= y1:
                d, t = segment_distance(x, y, ax, ay, bx, by)
                if d <= ra + (rb - ra) * t:
                    return BARK
        if y >= HORIZON:
            k = int((y - HORIZON) // 8)
            col = x / 8 + 1
            for start, end in dashes.get(k, ()):
                if start <= col < end:
                    return SHINE
            return WATER
        ground = HORIZON - 6 - 4 * math.sin(x / 19) * math.sin(x / 43 + 1)
        for cc, height, half in CYPRESSES:
            u = abs(x - px(cc, 1)[0]) / (half * 8)
            if u < 1:
                ground = min(ground, HORIZON - height * 16 * math.sqrt(1 - u * u))
        if y >= ground:
            return SILHOUETTE
        return SKY

    return scene


def fade_edge(s):
    """Dissolves the last two cells of each row into black along the edge."""
    for row in range(1, 25):
        edge = PICTURE_EDGE[row - 1]
        for col, level in ((edge - 1, 2), (edge, 1)):
            cell = s.get(col, row)
            if cell is None:
                continue
            ch, fg, bg, _ = cell
            colour = fg if ch in (FULL, DARK, MEDIUM, UPPER, LOWER, RIGHT, LEFT) else bg
            if colour == BLACK:
                s.put(col, row, SPACE, BLACK)
            else:
                s.put(col, row, (LIGHT, MEDIUM)[level - 1], colour, BLACK)


# The magazine's name in two-row block letters, four pixel rows high.
LOGO_LETTERS = {
    "q": ["XXX", "X.X", "XXX", "..X"],
    "U": ["X.X", "X.X", "X.X", "XXX"],
    "a": [".XX", "X.X", "XXX", "X.X"],
    "G": ["XXX", "X..", "X.X", "XXX"],
    "M": ["X...X", "XX.XX", "X.X.X", "X...X"],
    "i": ["X", ".", "X", "X"],
    "R": ["XXX", "X.X", "XX.", "X.X"],
    "e": ["XXX", "X..", "XX.", "XXX"],
    "Z": ["XX", ".X", "X.", "XX"],
}


def draw_logo(s, col, row):
    """qUaGMiReZ from col to column 79, capitals in white over grey and
    small letters in cyan; the i leans on the M, told apart by its colour."""
    for c in range(col, 80):
        s.put(c, row, SPACE, BLACK)
        s.put(c, row + 1, SPACE, BLACK)
    x = col
    for ch in "qUaGMiReZ":
        glyph = LOGO_LETTERS[ch]
        top, bottom = (WHITE, GREY) if ch.isupper() else (LCYAN, CYAN)
        for dx in range(len(glyph[0])):
            for dy, colour in ((0, top), (1, bottom)):
                hi = glyph[dy * 2][dx] == "X"
                lo = glyph[dy * 2 + 1][dx] == "X"
                glyph_ch = {(1, 1): FULL, (1, 0): UPPER, (0, 1): LOWER, (0, 0): SPACE}[(hi, lo)]
                s.put(x + dx, row + dy, glyph_ch, colour)
        last = x + len(glyph[0]) - 1
        x = last + (1 if ch == "M" else 2)
    return last


def draw_menu_screen():
    s = Screen()
    rng = random.Random(1994)
    rasterise(s, make_scene(rng), range(1, 25))
    for col, row, ch, fg in ((3, 4, "\xfa", GREY), (62, 11, "\xfa", GREY), (5, 12, "\xf9", DGREY)):
        if s.get(col, row)[0] == SPACE:
            s.put(col, row, ch, fg)  # a star
    fade_edge(s)
    s.put(PICTURE_EDGE[1] + 1, 2, SPACE, BLACK)
    s.put(PICTURE_EDGE[2] + 1, 3, SPACE, BLACK)
    end = draw_logo(s, 47, 2)
    assert end == 79, end
    # Credit and key help.
    for col in range(PICTURE_EDGE[22] + 1, 58):
        s.put(col, 23, SPACE, BLACK)
    s.text(58, 23, "by Pale Scrivener/TuRF", DGREY, exact=True)
    s.put(50, 24, SPACE, BLACK)
    help_bar = "   [ESC] Quit   \xfe   \x18\x19 Menu  "
    s.text(51, 24, help_bar, WHITE, BLUE, exact=True)
    return s


def cp437(s):
    """Code points of a text written with Unicode block glyphs or \\xNN codes."""
    return [UNICODE_TO_CP437.get(c, ord(c)) for c in s] if isinstance(s, str) else list(s)


UNICODE_TO_CP437 = {"█": FULL, "▀": UPPER, "▄": LOWER, "▌": LEFT, "▐": RIGHT,
                    "░": LIGHT, "▒": MEDIUM, "▓": DARK, "■": SQUARE, "│": VBAR}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join("reader", "screens")
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in (("menu_screen", draw_menu_screen), ("viewer_frame", draw_viewer_frame)):
        screen = draw()
        path = os.path.join(out_dir, name + ".bin")
        with open(path + ".tmp", "wb") as f:
            f.write(screen.page())
        assert os.path.getsize(path + ".tmp") == COLS * ROWS * 2
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
