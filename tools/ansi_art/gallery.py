"""GALLERY.ANS: "Neon Nights", a rainy city after dark. Neon-tube lettering
over a night sky, a skyline with lit windows, blinking warning lights on the
masts and broken neon signs, and the wet street mirroring it all."""

import random

from ansi import *  # noqa: F401,F403
from draw import mask_at, ramp, pick, dither
import fonts

H = 46
SKY_END = 30       # last row of sky behind the buildings
STREET = 36        # the kerb row


def neon(cv, mask, x0, y0, tube, glow):
    """A mask as a lit tube with a dark halo one pixel around it."""
    h, w = len(mask), len(mask[0])
    for py in range(-1, h + 1):
        for x in range(-1, w + 1):
            if not mask_at(mask, x, py) and any(
                    mask_at(mask, x + dx, py + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                cv.pset(x0 + x, y0 * 2 + py, glow)
    for py in range(h):
        for x in range(w):
            if mask_at(mask, x, py):
                cv.pset(x0 + x, y0 * 2 + py, tube)


def sky(cv, rng):
    steps = ramp(BLACK, BLUE, MAGENTA)
    for y in range(SKY_END + 1):
        for x in range(80):
            t = (y - 4) / (SKY_END - 4)
            t = max(0.0, t) ** 1.3
            cv.put(x, y, *pick(steps, dither(t, x, y, 0.12)))
    # Stars in the dark upper sky.
    for _ in range(40):
        x, y = rng.randint(0, 79), rng.randint(0, 11)
        c = cv.get(x, y)
        if c.ch == " " and c.bg == BLACK:
            cv.put(x, y, rng.choice("∙··.*"), rng.choice([DGREY, GREY, WHITE, DGREY]), BLACK)
    # A thin moon.
    moon = ["..##.", ".#...", "#....", "#....", ".#...", "..##."]
    for py, row in enumerate(moon):
        for x, c in enumerate(row):
            if c == "#":
                cv.pset(70 + x, 2 + py, YELLOW)


def building(cv, rng, x0, x1, top, lit=0.35, style=0):
    """A dark block with a window grid from row `top` down to the kerb."""
    for y in range(top, STREET):
        for x in range(x0, x1 + 1):
            cv.put(x, y, " ", GREY, BLACK)
    # Its edge catches the glow.
    for y in range(top, STREET):
        cv.put(x0, y, "▌" if style % 2 else "▐", DGREY, BLACK)
    for x in range(x0, x1 + 1):
        cv.put(x, top, "▄", DGREY, cv.get(x, top - 1).bg if top > 0 else BLACK)
    for y in range(top + 2, STREET - 1, 2 if style == 2 else 1):
        for x in range(x0 + 2, x1 - 0, 2):
            if x >= x1:
                continue
            r = rng.random()
            if r < lit:
                cv.put(x, y, "■" if style != 1 else "▀", rng.choice([YELLOW, YELLOW, BROWN, WHITE]), BLACK)
            elif r < lit + 0.3:
                cv.put(x, y, "■" if style != 1 else "▀", DGREY if style != 2 else BLUE, BLACK)


def mast(cv, x, top, height):
    for k in range(height):
        cv.put(x, top + k, "│", DGREY, cv.get(x, top + k).bg)
    cv.put(x, top - 1, "∙", LRED, cv.get(x, top - 1).bg, blink=True)


def vertical_sign(cv, x, y, word, fg, frame, broken=None):
    cv.put(x, y, "╓", frame)
    cv.put(x + 1, y, "╖", frame)
    for i, ch in enumerate(word):
        cv.put(x, y + 1 + i, ch, fg, BLACK, blink=(i == broken))
        cv.put(x + 1, y + 1 + i, "║", frame)
    cv.put(x, y + 1 + len(word), "╙", frame)
    cv.put(x + 1, y + 1 + len(word), "╜", frame)


def sign(cv, x, y, text, fg, bg, blink_at=()):
    for i, ch in enumerate(text):
        cv.put(x + i, y, ch, fg, bg, blink=(i in blink_at))


def street(cv, rng):
    # The kerb and the road, wet and black.
    for x in range(80):
        cv.put(x, STREET, "▀", DGREY, BLACK)
    for y in range(STREET + 1, H - 1):
        for x in range(80):
            cv.put(x, y, " ", GREY, BLACK)
    # Reflections: the signs and shop fronts run down the wet road in streaks.
    sources = []
    for x in range(80):
        for y in range(STREET - 1, STREET - 8, -1):
            c = cv.get(x, y)
            if c.fg in NEON_COLORS and c.ch not in ("│", "■", "▀", "▐", "▌"):
                sources.append((x, NEON_COLORS[c.fg]))
                break
    for x, dark in sources:
        wob = 0
        for k, y in enumerate(range(STREET + 1, H - 2)):
            if rng.random() < 0.25:
                wob = rng.choice([-1, 0, 1])
            if rng.random() < 0.85 - k * 0.08:
                ch = [DARK, MEDIUM, MEDIUM, LIGHT, LIGHT, LIGHT, LIGHT][min(6, k)]
                cv.put(min(79, max(0, x + wob)), y, ch, dark, BLACK)
    # The glow of the sky on the road, here and there.
    for y in range(STREET + 1, H - 2):
        for x in range(80):
            if cv.get(x, y).ch == " " and rng.random() < 0.06:
                cv.put(x, y, "─" if rng.random() < 0.6 else LIGHT, BLUE, BLACK)
    # Lane marks.
    for x in range(2, 80, 10):
        for i in range(5):
            if x + i < 80 and cv.get(x + i, H - 4).ch == " ":
                cv.put(x + i, H - 4, "▄", DGREY, BLACK)
    # A car driving away, tail lights on.
    car = [
        "..▄▄██████▄▄..",
        ".▐▌▓▓▓▓▓▓▓▓▐▌.",
        "▄██▀▀▀▀▀▀▀▀██▄",
        "█■█▄▄▄▄▄▄▄▄█■█",
        "▀▀▀........▀▀▀",
    ]
    cx = 29
    for dy, row in enumerate(car):
        for dx, ch in enumerate(row):
            if ch == ".":
                continue
            fg, bg = DGREY, BLACK
            if ch == "▓":
                fg, bg = BLUE, BLACK
            if ch == "■":
                fg = LRED
            if ch == "▀" and dy == 4:
                fg = GREY
            cv.put(cx + dx, STREET + 1 + dy, ch, fg, bg)
    for dx in (1, 12):
        for k in range(3):
            cv.put(cx + dx, STREET + 6 + k, [MEDIUM, LIGHT, LIGHT][k], RED, BLACK)


NEON_COLORS = {LRED: RED, LMAGENTA: MAGENTA, LGREEN: GREEN, YELLOW: BROWN, BROWN: BROWN,
               MAGENTA: MAGENTA, GREEN: GREEN}


def rain(cv, rng, y0, y1, n):
    for _ in range(n):
        x, y = rng.randint(0, 79), rng.randint(y0, y1)
        c = cv.get(x, y)
        if c.ch in (" ", LIGHT) and c.bg in (BLACK, BLUE):
            cv.put(x, y, "/", BLUE if c.bg == BLACK else LBLUE, c.bg)


def build():
    rng = random.Random(4711)
    cv = Canvas(H)
    sky(cv, rng)

    t1 = fonts.neon_mask("NEON")
    t2 = fonts.neon_mask("NIGHTS")
    neon(cv, t1, 4, 4, LMAGENTA, MAGENTA)
    neon(cv, t2, 80 - len(t2[0]) - 4, 8, LCYAN, CYAN)

    # The skyline, back to front.
    blocks = [
        (0, 9, 21, 0.25, 0), (10, 17, 17, 0.4, 1), (18, 25, 23, 0.3, 2), (26, 37, 15, 0.45, 0),
        (38, 43, 20, 0.3, 1), (44, 55, 18, 0.35, 0), (56, 63, 22, 0.4, 2), (64, 72, 16, 0.3, 1),
        (73, 79, 20, 0.45, 0),
    ]
    for x0, x1, top, lit, style in blocks:
        building(cv, rng, x0, x1, top, lit, style)
    mast(cv, 13, 14, 3)
    mast(cv, 50, 15, 3)
    mast(cv, 76, 17, 3)

    # Neon on the buildings.
    vertical_sign(cv, 20, 25, "HOTEL", LRED, RED, broken=3)
    sign(cv, 28, 18, " TuRF ", WHITE, BLUE)
    cv.text(27, 18, "▐", LBLUE, BLACK)
    cv.text(34, 18, "▌", LBLUE, BLACK)
    sign(cv, 46, 31, "  BAR  ", LMAGENTA, BLACK)
    cv.text(46, 30, "▄▄▄▄▄▄▄", MAGENTA, BLACK)
    cv.text(46, 32, "▀▀▀▀▀▀▀", MAGENTA, BLACK)
    cv.text(47, 31, "", LMAGENTA, BLACK)
    sign(cv, 65, 33, "OPEN 24H", LGREEN, BLACK, blink_at=(0, 1, 2, 3))
    sign(cv, 2, 33, "pizza", YELLOW, BLACK)
    cv.put(7, 33, "∙", LRED, BLACK, blink=True)
    # Shop fronts at street level.
    for x0, x1, col in ((1, 8, BROWN), (44, 54, MAGENTA), (64, 73, GREEN)):
        for x in range(x0, x1 + 1):
            cv.put(x, STREET - 1, LIGHT if x % 2 else MEDIUM, col, BLACK)

    street(cv, rng)
    rain(cv, rng, 0, H - 3, 70)

    cv.colored(2, H - 1, [("neon nights", LMAGENTA), (" ∙ ", DGREY), ("ansi by ", GREY),
                          ("DynamO", LCYAN), ("/", DGREY), ("TuRF", CYAN), (" ∙ ", DGREY),
                          ("for qUaGMiReZ #1", GREY)])
    w = Writer()
    w.flow(cv)
    return w.data(), cv
