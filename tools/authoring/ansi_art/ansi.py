"""Cells, colours and the ANSI writer shared by the issue's art generators.

A Canvas is a grid of 80-column cells: a CP437 glyph, a foreground 0-15, a
background 0-7 and a blink flag. A Writer turns canvases into the bytes the
reader's renderer understands (CR LF line ends, ESC[...m colours with 0, 1, 5,
30-37 and 40-47, cursor moves H f A B C D, s u, K, J) and keeps track of the
cursor and colour exactly as the renderer will. `emulate` runs bytes through a
model of that renderer, so every piece can be checked cell for cell against the
canvas it was drawn from before it is written.
"""

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

COLS = 80
ESC = "\x1b"

# ANSI colour numbers in the PC's order and back.
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]

RGB = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]

FULL, UPPER, LOWER, LEFTH, RIGHTH = "\u2588", "\u2580", "\u2584", "\u258c", "\u2590"
LIGHT, MEDIUM, DARK = "\u2591", "\u2592", "\u2593"
SHADES = [" ", LIGHT, MEDIUM, DARK, FULL]
BLANKS = (" ", "\x00", "\u00a0")

# Bytes 28-31 and 127 print as glyphs on the PC but Python's codec treats them
# as control characters.
_EXTRA_CP437 = {"\u221f": 28, "\u2194": 29, "\u25b2": 30, "\u25bc": 31, "\u2302": 127}


def cp437_byte(ch):
    if ch in _EXTRA_CP437:
        return _EXTRA_CP437[ch]
    b = ch.encode("cp437")
    assert len(b) == 1 and (b[0] >= 28 or b[0] == 0), repr(ch)
    return b[0]


_SOLIDABLE = {223, 220, 221, 222, 176, 177, 178}


def look(ch, fg, bg, blink):
    """A canonical form of what a cell shows: glyph byte, colours, blink."""
    if ch in (0, 32, 255):
        return ("solid", bg)
    if ch == 219 and not blink:
        return ("solid", fg)
    if ch == 219:
        return (219, fg, True)
    if ch in _SOLIDABLE and fg == bg:
        return ("solid", fg)
    if not blink:
        if ch == 223:
            return ("vert", fg, bg)
        if ch == 220:
            return ("vert", bg, fg)
        if ch == 221:
            return ("horz", fg, bg)
        if ch == 222:
            return ("horz", bg, fg)
        if ch == 176:
            return ("quarter", fg, bg)
        if ch == 178:
            return ("quarter", bg, fg)
        if ch == 177:
            return ("half", min(fg, bg), max(fg, bg))
    return (ch, fg, bg, blink)


class Cell:
    __slots__ = ("ch", "fg", "bg", "blink")

    def __init__(self, ch=" ", fg=GREY, bg=BLACK, blink=False):
        self.ch, self.fg, self.bg, self.blink = ch, fg, bg, blink

    def is_empty(self):
        return self.ch in BLANKS and self.bg == BLACK

    def key(self):
        """What the cell looks like, for comparisons."""
        return look(cp437_byte(self.ch) if self.ch not in BLANKS else 32,
                    self.fg, self.bg, self.blink)

    def alternatives(self):
        """(glyph, fg or None, bg or None, blink or None) forms that look the
        same; None is a field that does not show."""
        ch, fg, bg, bl = self.ch, self.fg, self.bg, self.blink
        if ch in BLANKS:
            out = [(" ", None, bg, None)]
            if bg < 8:
                out.append((FULL, bg, None, False))
            return out
        if ch == FULL:
            out = [(FULL, fg, None, bl)]
            if fg < 8 and not bl:
                out.append((" ", None, fg, None))
            return out
        out = [(ch, fg, bg, bl)]
        if not bl and fg < 8:
            swap = {UPPER: LOWER, LOWER: UPPER, LEFTH: RIGHTH, RIGHTH: LEFTH,
                    LIGHT: DARK, DARK: LIGHT, MEDIUM: MEDIUM}.get(ch)
            if swap:
                out.append((swap, bg, fg, False))
        if fg == bg and ch in (UPPER, LOWER, LEFTH, RIGHTH, LIGHT, MEDIUM, DARK):
            out.append((FULL, fg, None, False))
            out.append((" ", None, bg, None))
        return out


class Canvas:
    def __init__(self, height, width=COLS):
        self.w, self.h = width, height
        self.cells = [[Cell() for _ in range(width)] for _ in range(height)]

    # --- cells -------------------------------------------------------------
    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def put(self, x, y, ch, fg=GREY, bg=BLACK, blink=False):
        if self.inside(x, y):
            c = self.cells[y][x]
            c.ch, c.fg, c.bg, c.blink = ch, fg, bg, blink

    def get(self, x, y):
        return self.cells[y][x]

    def text(self, x, y, s, fg=GREY, bg=None, blink=False):
        """Text; bg None keeps each cell's background."""
        for i, ch in enumerate(s):
            if self.inside(x + i, y):
                b = self.cells[y][x + i].bg if bg is None else bg
                self.put(x + i, y, ch, fg, b, blink)
        return x + len(s)

    def ctext(self, y, s, fg=GREY, bg=None, blink=False, center=COLS // 2):
        return self.text(center - len(s) // 2, y, s, fg, bg, blink)

    def colored(self, x, y, parts, bg=None):
        """parts: list of (text, fg) pairs written one after another."""
        for s, fg in parts:
            x = self.text(x, y, s, fg, bg)
        return x

    def fill(self, x0, y0, x1, y1, ch=" ", fg=GREY, bg=BLACK):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, ch, fg, bg)

    def blit(self, other, x0, y0, transparent=True):
        for y in range(other.h):
            for x in range(other.w):
                c = other.cells[y][x]
                if transparent and c.is_empty():
                    continue
                self.put(x0 + x, y0 + y, c.ch, c.fg, c.bg, c.blink)

    # --- half-block pixels (two per cell, top and bottom) -------------------
    def pixel(self, x, py):
        """The colour shown at pixel row py of column x, as far as it is known."""
        c = self.cells[py // 2][x]
        top = py % 2 == 0
        if c.ch in BLANKS:
            return c.bg
        if c.ch == FULL:
            return c.fg
        if c.ch == UPPER:
            return c.fg if top else c.bg
        if c.ch == LOWER:
            return c.bg if top else c.fg
        return c.bg

    def pset(self, x, py, color):
        """Sets one half-block pixel, keeping the other half of the cell."""
        if not (0 <= x < self.w and 0 <= py < self.h * 2):
            return
        y = py // 2
        if py % 2 == 0:
            top, bot = color, self.pixel(x, py + 1)
        else:
            top, bot = self.pixel(x, py - 1), color
        self.set_pair(x, y, top, bot)

    def set_pair(self, x, y, top, bot):
        """A cell of two half-block pixels; when both are bright and differ the
        lower one is shown darker (only colours 0-7 can be a background)."""
        if top == bot:
            if top < 8:
                self.put(x, y, " ", GREY, top)
            else:
                self.put(x, y, FULL, top, BLACK)
        elif bot < 8:
            self.put(x, y, UPPER, top, bot)
        elif top < 8:
            self.put(x, y, LOWER, bot, top)
        elif top == DGREY:
            self.put(x, y, LOWER, bot, BLACK)
        elif bot == DGREY:
            self.put(x, y, UPPER, top, BLACK)
        else:
            # Two bright colours cannot share a cell: show the brighter.
            lum = lambda c: sum(RGB[c])
            self.put(x, y, FULL, top if lum(top) >= lum(bot) else bot, BLACK)

    def from_pixels(self, pix, x0=0, y0=0, transparent=None):
        """pix: rows of colours (two pixel rows per text row); `transparent`
        marks pixels that keep what is there."""
        for py, row in enumerate(pix):
            for x, col in enumerate(row):
                if col is None or col == transparent:
                    continue
                self.pset(x0 + x, y0 * 2 + py, col)


# --- the byte writer ---------------------------------------------------------

def _sgr(state, want):
    """The shortest ESC[...m from state (fg, bg, blink) to want (fields may be
    None: don't care). Returns (text, new state)."""
    fg, bg, bl = state
    wfg, wbg, wbl = want
    best = None
    # Incremental: only possible when nothing has to be switched off.
    need_bright_off = wfg is not None and fg >= 8 and wfg < 8
    need_blink_off = wbl is False and bl
    if not need_bright_off and not need_blink_off:
        params = []
        nfg, nbg, nbl = fg, bg, bl
        if wbl and not bl:
            params.append("5")
            nbl = True
        if wfg is not None:
            if wfg >= 8 and fg < 8:
                params.append("1")
            if wfg % 8 != fg % 8:
                params.append(str(30 + PC_TO_ANSI[wfg % 8]))
            nfg = wfg
        if wbg is not None and wbg != bg:
            params.append(str(40 + PC_TO_ANSI[wbg]))
            nbg = wbg
        text = "" if not params else ESC + "[" + ";".join(params) + "m"
        best = (text, (nfg, nbg, nbl))
    # From a reset.
    params = ["0"]
    nfg = GREY if wfg is None else wfg
    nbg = BLACK if wbg is None else wbg
    nbl = bool(wbl)
    if nbl:
        params.append("5")
    if nfg >= 8:
        params.append("1")
    if nfg % 8 != GREY:
        params.append(str(30 + PC_TO_ANSI[nfg % 8]))
    if nbg != BLACK:
        params.append(str(40 + PC_TO_ANSI[nbg]))
    text = ESC + "[" + ";".join(params) + "m"
    if len(params) == 1:
        text = ESC + "[0m"
    if best is None or len(text) < len(best[0]):
        best = (text, (nfg, nbg, nbl))
    return best


def _skip_text(n):
    return ESC + "[" + ("" if n == 1 else str(n)) + "C"


class Writer:
    """Builds an article's bytes while tracking the renderer's cursor and colour.

    Coordinates are 1-based as in the renderer: x 1-80, y 1-25 on the page."""

    def __init__(self):
        self.out = []
        self.x, self.y = 1, 1
        self.state = (GREY, BLACK, False)
        self.saved = (0, 0)
        self.lines_scrolled = 0

    def raw(self, s):
        self.out.append(s)

    def data(self):
        data = bytearray()
        for s in self.out:
            for ch in s:
                data.append(cp437_byte(ch) if ord(ch) > 127 or ch in _EXTRA_CP437 else ord(ch))
        return bytes(data)

    # --- colours -----------------------------------------------------------
    def color(self, fg=None, bg=None, blink=None):
        text, self.state = _sgr(self.state, (fg, bg, blink))
        self.raw(text)

    def reset(self):
        self.raw(ESC + "[0m")
        self.state = (GREY, BLACK, False)

    # --- cursor --------------------------------------------------------------
    def newline(self):
        self.raw("\r\n")
        self.x = 1
        self.y += 1
        if self.y > 25:
            self.y = 25
            self.lines_scrolled += 1

    def wipe(self):
        self.raw(ESC + "[2J")
        self.x, self.y = 1, 1

    def goto(self, x, y, letter="H"):
        if x == 1:
            self.raw(ESC + "[" + str(y) + letter)
        else:
            self.raw(ESC + "[" + str(y) + ";" + str(x) + letter)
        self.x, self.y = x, y

    def up(self, n=1):
        self.raw(ESC + "[" + ("" if n == 1 else str(n)) + "A")
        self.y = max(1, self.y - n)

    def down(self, n=1):
        assert self.y + n <= 25
        self.raw(ESC + "[" + ("" if n == 1 else str(n)) + "B")
        self.y += n

    def right(self, n=1):
        assert self.x + n <= 80
        self.raw(_skip_text(n))
        self.x += n

    def left(self, n=1):
        self.raw(ESC + "[" + ("" if n == 1 else str(n)) + "D")
        self.x = max(1, self.x - n)

    def save(self):
        self.raw(ESC + "[s")
        self.saved = (self.x, self.y)

    def restore(self):
        self.raw(ESC + "[u")
        self.x, self.y = self.saved

    def clear_eol(self):
        self.raw(ESC + "[K")

    def move_to(self, x, y):
        """The shortest way to (x, y) with H or relative moves."""
        options = []
        hx = ESC + "[" + str(y) + ("" if x == 1 else ";" + str(x)) + "H"
        options.append((len(hx), "H"))
        rel = 0
        if y < self.y:
            rel += len(ESC + "[" + str(self.y - y) + "A") - (1 if self.y - y == 1 else 0)
        elif y > self.y:
            rel += len(ESC + "[" + str(y - self.y) + "B") - (1 if y - self.y == 1 else 0)
        if x > self.x:
            rel += len(_skip_text(x - self.x))
        elif x < self.x:
            rel += len(ESC + "[" + str(self.x - x) + "D") - (1 if self.x - x == 1 else 0)
        if y == self.y + 1 and x == 1:
            options.append((2, "CR"))
        options.append((rel, "rel"))
        if x == 1 and y > self.y and self.y + (y - self.y) <= 25:
            options.append((2 * (y - self.y), "CRs"))
        how = min(options)[1]
        if x == self.x and y == self.y:
            return
        if how == "H":
            self.goto(x, y)
        elif how in ("CR", "CRs"):
            for _ in range(y - self.y):
                self.newline()
        else:
            if y < self.y:
                self.up(self.y - y)
            elif y > self.y:
                self.down(y - self.y)
            if x > self.x:
                self.right(x - self.x)
            elif x < self.x:
                self.left(self.x - x)

    # --- cells ---------------------------------------------------------------
    def cells(self, cells, skip_empty=True):
        """Writes cells from the cursor on, choosing among each cell's equal
        forms the ones that need the fewest colour codes; runs of empty cells
        may be stepped over with ESC[nC (the page there must be empty)."""
        tokens = []
        i = 0
        while i < len(cells):
            if skip_empty and cells[i].is_empty():
                j = i
                while j < len(cells) and cells[j].is_empty():
                    j += 1
                tokens.append(("skip", j - i))
                i = j
            else:
                tokens.append(("cell", cells[i]))
                i += 1
        # Viterbi over colour states.
        frontier = {self.state: (0, [])}
        for kind, val in tokens:
            nxt = {}
            if kind == "skip":
                for st, (cost, path) in frontier.items():
                    # Step over.
                    t = _skip_text(val)
                    c = cost + len(t)
                    if st not in nxt or nxt[st][0] > c:
                        nxt[st] = (c, path + [t])
                    # Or print spaces on black.
                    t2, st2 = _sgr(st, (None, BLACK, None))
                    c2 = cost + len(t2) + val
                    if st2 not in nxt or nxt[st2][0] > c2:
                        nxt[st2] = (c2, path + [t2 + " " * val])
            else:
                alts = val.alternatives()
                for st, (cost, path) in frontier.items():
                    for ch, fg, bg, bl in alts:
                        t, st2 = _sgr(st, (fg, bg, bl))
                        c = cost + len(t) + 1
                        if st2 not in nxt or nxt[st2][0] > c:
                            nxt[st2] = (c, path + [t + ch])
            # Keep the cheapest few states.
            frontier = dict(sorted(nxt.items(), key=lambda kv: kv[1][0])[:24])
        st, (cost, path) = min(frontier.items(), key=lambda kv: kv[1][0])
        self.raw("".join(path))
        self.state = st
        self.x += len(cells)

    def row(self, canvas, y, x0=0, x1=None, use_k=True):
        """Canvas row y, columns x0..x1 (0-based), written from the cursor,
        which must be at the row's first column. Trailing empty cells are left
        out; a trailing run of plain spaces on one colour becomes ESC[K."""
        if x1 is None:
            x1 = canvas.w - 1
        cells = canvas.cells[y][x0:x1 + 1]
        end = len(cells)
        while end > 0 and cells[end - 1].is_empty():
            end -= 1
        k_from = end
        if use_k and end > 0 and x1 == canvas.w - 1:
            bg = cells[end - 1].bg
            if cells[end - 1].ch in BLANKS and bg != BLACK and end == len(cells):
                j = end
                while j > 0 and cells[j - 1].ch in BLANKS and cells[j - 1].bg == bg:
                    j -= 1
                if end - j >= 4:
                    k_from = j
        self.cells(cells[:k_from])
        if k_from < end:
            self.color(None, cells[end - 1].bg, None)
            self.clear_eol()

    def flow(self, canvas, y0=0, y1=None, last_newline=True):
        """Rows y0..y1 of a canvas written one after another with CR LF."""
        if y1 is None:
            y1 = canvas.h - 1
        for y in range(y0, y1 + 1):
            self.row(canvas, y)
            if y < y1 or last_newline:
                # A row scrolled in takes the colour of the moment: keep it black.
                if self.y >= 25 and self.state[1] != BLACK:
                    self.reset()
                self.newline()


# --- a model of the reader's renderer -----------------------------------------

def emulate(data):
    """The captured lines the reader makes of these bytes: a list of rows of
    (char byte, attribute) pairs, 80 per row."""
    page = [[(0, 0)] * 80 for _ in range(25)]
    lines = []
    x = y = 1
    fg, bg, bright, blink = 7, 0, False, False
    attr = 7
    esc = seq = False
    params = []
    saved = (0, 0)

    def scroll():
        nonlocal y
        y = 25
        lines.append(list(page[0]))
        del page[0]
        page.append([(0, attr)] * 80)

    for b in data:
        if b <= 26:
            if b == 8:
                off = (y - 1) * 160 + (x - 1) * 2
                if off + 2 <= 4000:
                    r, c = divmod(off // 2, 80)
                    page[r][c] = (32, attr)
            elif b == 13:
                y += 1
                x = 1
                if y > 25:
                    scroll()
            continue
        if b == 27:
            esc = True
            continue
        if esc:
            esc = False
            if b == ord("["):
                seq = True
                params = [""]
            continue
        if not seq:
            if x > 80:
                y += 1
                x = 1
                if y > 25:
                    scroll()
            off = (y - 1) * 80 + (x - 1)
            if off < 2000:
                page[off // 80][off % 80] = (b, attr)
            x += 1
            continue
        ch = chr(b)
        if ch.isalpha():
            seq = False
            nums = []
            for p in params:
                nums.append(int(p) if p.isdigit() else 0)
            p1 = nums[0] if nums else 0
            n = p1 if p1 >= 1 else 1
            if ch == "m":
                for v in nums:
                    if v == 0:
                        fg, bg, bright, blink = 7, 0, False, False
                    elif v == 1:
                        bright = True
                    elif v == 5:
                        blink = True
                    elif 30 <= v <= 37:
                        fg = ANSI_TO_PC[v - 30]
                    elif 40 <= v <= 47:
                        bg = ANSI_TO_PC[v - 40]
                attr = bg * 16 + fg + (8 if bright else 0) + (128 if blink else 0)
            elif ch == "A":
                y = max(1, y - n)
            elif ch == "B":
                y += n
                if y > 25:
                    y = 26
                    scroll()
            elif ch == "C":
                x += n
                if x > 80:
                    y += 1
                    x -= 80
                    if y > 25:
                        scroll()
            elif ch == "D":
                d = p1 if 1 <= p1 <= 254 else 1
                x = 1 if d >= x else x - d
            elif ch in "Hf":
                row = p1 if params[0] != "" else 1
                col = nums[1] if len(nums) >= 2 else 1
                x, y = min(max(col, 1), 81), min(max(row, 1), 25)
            elif ch == "J":
                page = [[(0, 0)] * 80 for _ in range(25)]
                x = y = 1
            elif ch == "K":
                if 1 <= x <= 80:
                    for c in range(x, 81):
                        page[y - 1][c - 1] = (32, attr)
            elif ch == "s":
                saved = (x, y)
            elif ch == "u":
                x, y = min(max(saved[0], 1), 81), min(max(saved[1], 1), 25)
        elif ch == ";":
            params.append("")
        else:
            params[-1] += ch
    lines.extend(list(r) for r in page)
    return lines


def _look(ch, attr):
    return look(ch, attr & 15, (attr >> 4) & 7, bool(attr & 128))


def check(data, canvas, name):
    """Compares what the reader will capture with the canvas; raises on any
    visible difference."""
    lines = emulate(data)
    bad = []
    for y in range(max(canvas.h, len(lines))):
        for x in range(80):
            want = Cell() if y >= canvas.h else canvas.cells[y][x]
            w = want.key()
            got = (0, 0) if y >= len(lines) else lines[y][x]
            g = _look(*got)
            if g != w:
                bad.append((x + 1, y + 1, w, g))
    if bad:
        raise SystemExit(f"{name}: {len(bad)} cells differ, first {bad[:5]}")
    return lines


def lines_to_bin(lines):
    out = bytearray()
    for row in lines:
        for ch, attr in row:
            out += bytes((ch if ch else 32, attr))
    return bytes(out)


def canvas_to_bin(canvas):
    out = bytearray()
    for row in canvas.cells:
        for c in row:
            ch = 32 if c.ch in BLANKS else cp437_byte(c.ch)
            out += bytes((ch, c.bg * 16 + c.fg + (128 if c.blink else 0)))
    return bytes(out)
