"""LOGO.ANS: the magazine's name in dripping swamp-slime letters over the bog,
with the issue number, a few lily pads and blinking marsh-gas bubbles."""

import random

from ansi import *  # noqa: F401,F403
from draw import letters, mask_at, row_fill, row_edge
import fonts

H = 22

SLIME = [
    (FULL, WHITE, BLACK),
    (DARK, WHITE, GREEN),
    (FULL, LGREEN, BLACK),
    (DARK, LGREEN, GREEN),
    (MEDIUM, LGREEN, GREEN),
    (LIGHT, LGREEN, GREEN),
    (" ", GREY, GREEN),
    (DARK, GREEN, BLACK),
]
SLIME_EDGE = [WHITE, WHITE, LGREEN, LGREEN, LGREEN, GREEN, GREEN, GREEN]

MUD = [(FULL, WHITE, BLACK), (DARK, YELLOW, BROWN), (MEDIUM, YELLOW, BROWN), (" ", GREY, BROWN)]
MUD_EDGE = [WHITE, YELLOW, YELLOW, BROWN]


def draw_logo(cv, x0, y0, rng):
    mask = fonts.logo_mask("qUaGMiReZ")
    w = len(mask[0])
    letters(cv, mask, x0, y0, row_fill(SLIME), row_edge(SLIME_EDGE), shadow=DGREY)
    # Slime dripping from the letters' feet.
    for x in range(w):
        if mask_at(mask, x, 11) and not mask_at(mask, x, 12) and rng.random() < 0.33:
            length = rng.choice([2, 2, 3, 4, 5, 6, 8])
            for k in range(length):
                cv.pset(x0 + x, y0 * 2 + 12 + k, GREEN if k < length - 1 else LGREEN)
            if length >= 4:
                cv.pset(x0 + x, y0 * 2 + 12 + length + 1, GREEN)
    return mask


def water(cv, y0, y1, rng):
    """Bog water: a dark surface line, then blue water with ripples."""
    for x in range(80):
        if cv.get(x, y0).is_empty():
            cv.put(x, y0, LOWER, BLUE, BLACK)
        for y in range(y0 + 1, y1 + 1):
            if cv.get(x, y).is_empty():
                cv.put(x, y, " ", GREY, BLUE)
    for y in range(y0 + 1, y1 + 1):
        x = rng.randint(0, 9)
        while x < 80:
            n = rng.randint(3, 9)
            col = LBLUE if y == y0 + 1 else CYAN if rng.random() < 0.5 else LBLUE
            for i in range(n):
                if x + i < 80 and cv.get(x + i, y).ch == " ":
                    cv.put(x + i, y, "~" if i == n // 2 and rng.random() < 0.4 else "─", col, BLUE)
            x += n + rng.randint(5, 15)
        for x in range(80):
            if cv.get(x, y).ch == " " and rng.random() < 0.12:
                cv.put(x, y, LIGHT, DGREY, BLUE)


def lily(cv, x, y, flower=False):
    cv.text(x, y, "▄██▄▄", GREEN, BLUE)
    cv.put(x + 2, y, "▄", LGREEN, GREEN)
    if flower:
        cv.put(x + 1, y - 1, "▄", LMAGENTA, cv.get(x + 1, y - 1).bg)
        cv.put(x + 2, y - 1, "▄", WHITE, cv.get(x + 2, y - 1).bg)


def cattail(cv, x, base, height):
    for k in range(height):
        bg = cv.get(x, base - k).bg
        cv.put(x, base - k, "│" if k else "┴", GREEN if k < height - 1 else LGREEN, bg)
    cv.put(x, base - height, "█", BROWN)
    cv.put(x, base - height - 1, "▐", BROWN)
    cv.put(x, base - height - 2, "│", GREEN)


def build():
    rng = random.Random(1995)
    cv = Canvas(H)
    top = 2
    draw_logo(cv, 1, top, rng)
    water(cv, 11, 13, rng)
    lily(cv, 4, 12, flower=True)
    lily(cv, 48, 13)
    lily(cv, 65, 12, flower=True)
    for x, h in ((1, 4), (77, 5), (79, 3), (29, 2), (55, 2)):
        cattail(cv, x, 13, h)

    # The rule along the top.
    for x in range(80):
        cv.put(x, 0, "─", DGREY)
    cv.colored(23, 0, [("┤", DGREY), (" the ", GREEN), ("swamp's own", LGREEN),
                       (" disk magazine ", GREEN), ("├", DGREY)])

    # The number in our heading letters, with what is in it beside.
    num = fonts.head_mask("ISSUE 01")
    letters(cv, num, 3, 15, row_fill(MUD), row_edge(MUD_EDGE), shadow=DGREY)
    nw = len(num[0])

    overlay = Canvas(H)
    tx = 3 + nw + 5
    lines = [
        [("■ ", LGREEN), ("out of the bog!", WHITE)],
        [("■ ", GREEN), ("summer ", GREY), ("1995", LGREEN)],
        [("■ ", GREEN), ("news", GREY), (" ∙ ", DGREY), ("art", GREY), (" ∙ ", DGREY), ("code", GREY)],
        [("■ ", GREEN), ("tunes", GREY), (" ∙ ", DGREY), ("interviews", GREY)],
    ]
    spans = []
    for i, parts in enumerate(lines):
        end = overlay.colored(tx, 15 + i, parts)
        spans.append((15 + i, tx, end - 1))
    for x in range(3, 77):
        cv.put(x, 20, "─", DGREY)
    cv.put(2, 20, "·", DGREY)
    cv.put(77, 20, "·", DGREY)
    end = overlay.colored(60, 21, [("logo", GREEN), (": ", DGREY), ("DynamO", LGREEN), ("/", DGREY),
                                   ("TuRF", GREEN)])
    spans.append((21, 60, end - 1))
    # Marsh gas bubbling up, blinking.
    bubbles = [(12, 12, "o"), (33, 12, "°"), (58, 13, "°"), (72, 13, "o"), (21, 13, "°"), (43, 12, "o")]
    for x, y, ch in bubbles:
        overlay.put(x, y, ch, LGREEN if ch == "o" else WHITE, cv.get(x, y).bg, blink=True)

    full = Canvas(H)
    full.blit(cv, 0, 0, transparent=False)
    full.blit(overlay, 0, 0)

    w = Writer()
    w.wipe()
    w.flow(cv, last_newline=False)
    # The text beside the number, placed with H and f.
    for i, (y, x0, x1) in enumerate(spans):
        w.goto(x0 + 1, y + 1, "H" if i % 2 else "f")
        w.cells(overlay.cells[y][x0:x1 + 1], skip_empty=False)
    # The bubbles, each found from one saved spot on the water.
    w.goto(1, 12)
    w.save()
    for x, y, ch in bubbles:
        w.restore()
        if y + 1 > w.y:
            w.down(y + 1 - w.y)
        w.right(x)
        w.cells([overlay.cells[y][x]])
    w.goto(1, H)
    w.reset()
    return w.data(), full
