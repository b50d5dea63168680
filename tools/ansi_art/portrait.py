"""PORTRAIT.ANS: "Portrait of a Sysop". Three in the morning, the face lit
blue by the screen, the screen mirrored in his glasses, a flannel shirt, a mug
of cold tea and a modem whose lights blink."""

import math
import random

from ansi import *  # noqa: F401,F403
from shading import Picture, Ramp
from draw import box

W, ROWS = 80, 40
HX, HY, RX, RY = 38.0, 27.0, 15.5, 20.0   # the head, in pixels
CHIN = HY + RY

SKIN = Ramp(BLACK, BLUE, CYAN, LCYAN, WHITE)
HAIR = Ramp(BLACK, BLUE, LBLUE)
SHIRT = Ramp(BLACK, RED, LRED)
WALL = Ramp(BLACK, BLUE, dither=0.0)
DESK = Ramp(BLACK, BROWN, YELLOW)

LIGHT_DIR = (-0.75, 0.15, 0.62)


def norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


L = norm(LIGHT_DIR)


RIM = norm((0.95, -0.25, 0.1))


def lit(n, ambient=0.04, gain=0.78, rim=0.45):
    """The screen's light from the front left, and a thin rim of moonlight
    from behind on the right."""
    d = max(0.0, n[0] * L[0] + n[1] * L[1] + n[2] * L[2])
    r = max(0.0, n[0] * RIM[0] + n[1] * RIM[1] + n[2] * RIM[2]) ** 6
    return ambient + gain * d + rim * r


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def draw(pic, rng):
    H = pic.h
    # The wall: dark, a little glow round the head.
    for py in range(H):
        for x in range(W):
            pic.set(x, py, WALL, 0.0)

    # Shoulders and shirt.
    top = int(CHIN) + 3
    for py in range(top, H):
        k = py - top
        half = min(40, 13 + k * 2.2)
        for x in range(int(HX - half), int(HX + half) + 1):
            u = (x - HX) / max(1.0, half)
            n = norm((u * 0.9, -0.5 + k * 0.02, 0.6))
            t = lit(n, 0.08, 0.75)
            # Seams and a pocket.
            if abs(x - (HX - 17 + k * 0.3)) < 0.6 or abs(x - (HX + 17 - k * 0.3)) < 0.6:
                t *= 0.5
            if k in (8,) and HX + 4 < x < HX + 12:
                t *= 0.5
            pic.set(x, py, SHIRT, t)
    # The neck, in the shadow of the chin.
    for py in range(int(CHIN) - 7, int(CHIN) + 7):
        for x in range(int(HX - 6), int(HX + 6) + 1):
            u = (x - HX) / 6.5
            n = norm((u, 0.1, math.sqrt(max(0.05, 1 - u * u))))
            shade = 0.25 if py < CHIN + 2 else 0.5
            pic.set(x, py, SKIN, lit(n, 0.02, 0.7) * shade)
    # The collar, open.
    for py in range(top, top + 9):
        k = py - top
        for x in (int(HX - 9 - k * 0.5), int(HX - 8 - k * 0.5), int(HX + 8 + k * 0.5), int(HX + 9 + k * 0.5)):
            pic.set(x, py, SHIRT, 0.95 if x < HX else 0.35)
    for py in range(top, top + 4):
        k = py - top
        for x in range(int(HX - 5 + k), int(HX + 5 - k) + 1):
            pic.set(x, py, SKIN, max(0.05, 0.3 - 0.04 * k) * (1.2 if x < HX else 0.6))

    # Ears.
    for side in (-1, 1):
        ex, ey = HX + side * (RX + 0.5), HY + 1
        for py in range(int(ey - 6), int(ey + 6)):
            for x in range(int(ex - 3), int(ex + 3) + 1):
                if in_ellipse(x, py, ex, ey, 2.6, 5.5):
                    n = norm((side * 0.8, (py - ey) / 8, 0.4))
                    pic.set(x, py, SKIN, lit(n, 0.08, 0.85) * 0.9)

    # The head.
    for py in range(int(HY - RY), int(HY + RY) + 1):
        for x in range(int(HX - RX), int(HX + RX) + 1):
            u, v = (x + 0.5 - HX) / RX, (py + 0.5 - HY) / RY
            # A narrower jaw.
            if v > 0.2:
                u = u / (1.0 - 0.28 * (v - 0.2))
            r = u * u + v * v
            if r > 1.0:
                continue
            z = math.sqrt(1.0 - r)
            t = lit((u, v, z))
            # Eye sockets and brows.
            for side in (-1, 1):
                du, dv = (u - side * 0.38) / 0.26, (v + 0.08) / 0.11
                if du * du + dv * dv < 1:
                    t *= 0.55
                bu = (u - side * 0.38) / 0.3
                if abs(bu) < 1 and abs(v + 0.27 + 0.05 * bu * bu) < 0.035:
                    t *= 0.35
            # The nose: a lit ridge, a shadow on the far side, nostrils.
            if -0.05 < v < 0.32:
                if -0.1 < u < -0.02:
                    t = min(1.0, t * 1.2 + 0.05)
                elif 0.02 < u < 0.16 + v * 0.2:
                    t *= 0.55
            if abs(v - 0.33) < 0.03 and 0.03 < abs(u) < 0.13:
                t *= 0.3
            # Mouth and lower lip.
            mv = 0.55 + 0.05 * u * u
            if abs(u) < 0.2 and abs(v - mv) < 0.025:
                t *= 0.25
            elif abs(u) < 0.2 and 0.585 < v < 0.63:
                t = min(1.0, t * 1.1)
            # Stubble on the chin and jaw.
            if v > 0.45 and rng.random() < 0.35:
                t *= 0.8
            pic.set(x, py, SKIN, t)

    # Hair: a dark mop, lit blue along the strands on the screen's side.
    for py in range(int(HY - RY - 4), int(HY + 2)):
        for x in range(int(HX - RX - 3), int(HX + RX + 4)):
            u, v = (x + 0.5 - HX) / (RX + 1.5), (py + 0.5 - HY + 1.0) / (RY + 2.5)
            shag = 0.06 * math.sin(x * 1.7) + 0.04 * math.sin(x * 0.9 + 2)
            if u * u + v * v > 1.0 + shag:
                continue
            hu, hv = (x + 0.5 - HX) / RX, (py + 0.5 - HY) / RY
            hairline = -0.6 + 0.05 * math.sin(hu * 9 + 0.5) + 0.25 * hu * hu
            side = abs(hu) > 0.88 and hv < -0.05
            if hv < hairline or side or hu * hu + hv * hv > 1.0:
                n = norm((u, v, 0.45))
                t = lit(n, 0.02, 0.5)
                if (x * 5 + py * 2) % 7 < 2:
                    t += 0.18
                pic.set(x, py, HAIR, t)

    # Glasses: dark rims, lenses showing the screen.
    lens = []
    for side in (-1, 1):
        cx, cy = HX + side * 5.6, HY - 1.2
        for py in range(int(cy - 4), int(cy + 4)):
            for x in range(int(cx - 5), int(cx + 5) + 1):
                dx, dy = abs(x + 0.5 - cx), abs(py + 0.5 - cy)
                if dx <= 5 and dy <= 3.6:
                    on_rim = dx > 4.0 or dy > 2.6
                    if on_rim:
                        pic.plain(x, py, BLACK)
                    else:
                        lens.append((x, py, side))
        for x in range(int(cx + side * 5), int(HX + side * (RX + 1)), side):
            pic.plain(x, int(cy - 2), BLACK)
    for x, py, side in lens:
        # The screen's glare: a slanted band across each lens.
        g = (x - HX) * 0.6 + (py - HY) * 1.3 + side * 1.0
        if -2.2 < g % 9 - 4.5 < 1.6:
            pic.plain(x, py, WHITE if abs(g % 9 - 4.5) < 0.5 else LCYAN)
        else:
            pic.set(x, py, SKIN, pic.level[py][x] * 0.8 + 0.12)
    for side in (-1, 1):
        ex, ey = int(HX + side * 5.6), int(HY - 1)
        for x in (ex - 1, ex):
            if pic.ramp[ey][x] is not None:
                pic.plain(x, ey, BLACK)
    pic.plain(int(HX), int(HY - 2.2), BLACK)
    pic.plain(int(HX) - 1, int(HY - 2.2), BLACK)


def build():
    rng = random.Random(2400)
    pic = Picture(W, ROWS * 2)
    draw(pic, rng)
    cv = pic.to_canvas(smooth=0.3)

    # The desk along the bottom.
    for y in (ROWS - 3, ROWS - 2, ROWS - 1):
        for x in range(80):
            cv.put(x, y, *[(UPPER, BROWN, BLACK), (LIGHT, BROWN, BLACK), (" ", GREY, BLACK)][y - (ROWS - 3)])
    # A mug of cold tea, steaming a little.
    mug = [
        ("▄▄▄▄▄▄", GREY, BLACK),
        ("█▓▓▓▓█▄", GREY, BLACK),
        ("█████ █", GREY, BLACK),
        ("█████▀", GREY, BLACK),
        ("▀▀▀▀▀", DGREY, BLACK),
    ]
    mx, my = 6, ROWS - 7
    for dy, (row, fg, bg) in enumerate(mug):
        for dx, ch in enumerate(row):
            if ch != " ":
                cv.put(mx + dx, my + dy, ch, fg, bg)
    cv.text(mx + 1, my + 1, "▓▓▓▓", BROWN, BLACK)
    cv.text(mx + 1, my + 2, "BOG!", WHITE, GREY)
    for k, (dx, ch) in enumerate(((2, ")"), (3, "("), (2, ")"))):
        cv.put(mx + dx, my - 1 - k, ch, DGREY)

    # The modem, its lights blinking.
    box(cv, 56, ROWS - 7, 76, ROWS - 3, DGREY, BLACK)
    for x in range(57, 76):
        for y in range(ROWS - 6, ROWS - 3):
            cv.put(x, y, " ", GREY, BLACK)
    cv.text(58, ROWS - 6, "28.8", GREY)
    cv.text(63, ROWS - 6, "fax/data", DGREY)
    lights = [("HS", LRED, False), ("AA", LRED, False), ("CD", LGREEN, False), ("OH", LRED, False),
              ("RD", LGREEN, True), ("SD", LGREEN, True)]
    for i, (name, col, blink) in enumerate(lights):
        x = 58 + i * 3
        cv.put(x, ROWS - 5, "■", col, BLACK, blink=blink)
        cv.text(x, ROWS - 4, name, DGREY)

    # The board's status, up on the right.
    box(cv, 58, 3, 77, 10, BLUE, BLACK, title="┤ node 2 ├", tfg=CYAN)
    cv.colored(60, 5, [("user  ", DGREY), ("Gnat", LCYAN)])
    cv.colored(60, 6, [("time  ", DGREY), ("03:12", WHITE)])
    cv.colored(60, 7, [("calls ", DGREY), ("1337", CYAN)])
    cv.colored(60, 8, [("baud  ", DGREY), ("28800", CYAN)])
    cv.put(66, 9, "_", LCYAN, BLACK, blink=True)
    cv.colored(60, 9, [("chat? ", DGREY)])

    cv.colored(2, 2, [("portrait", LCYAN)])
    cv.colored(2, 3, [("of a ", CYAN), ("sysop", WHITE)])
    cv.colored(2, 5, [("3 a.m., the", DGREY)])
    cv.colored(2, 6, [("board is up", DGREY)])
    cv.colored(2, 7, [("and so is he", DGREY)])
    cv.colored(2, ROWS - 1, [("ansi", BROWN), (" ∙ ", DGREY), ("DynamO", YELLOW), ("/", DGREY), ("TuRF", BROWN)])
    w = Writer()
    w.flow(cv)
    return w.data(), cv
