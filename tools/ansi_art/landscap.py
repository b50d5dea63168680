"""LANDSCAP.ANS: "Dusk over the Marsh". A tall picture to scroll through: the
night coming down from the top, a dusk sky shaded in blocks from deep blue
through purple and red to orange, the sun going down behind a tree line, its
light broken up on the marsh water, and reeds and a heron in silhouette."""

import math
import random

from ansi import *  # noqa: F401,F403
from draw import ramp, pick, dither

H = 76
HORIZON = 34          # first water row
SUN_X, SUN_Y = 52.0, HORIZON - 2.2   # centre, in cells
SUN_R = 8.0           # radius in columns (pixels are square: 1 column = 2 rows... of pixels)

SKY = ramp(BLACK, BLUE, MAGENTA, RED, BROWN, YELLOW)


def sky_t(x, y):
    """0 (night) to 1 (the sun's glow), for a sky cell."""
    v = (y - 2) / (HORIZON - 2)
    v = max(0.0, min(1.0, v)) ** 1.25 * 0.78
    dx = (x - SUN_X) / 30.0
    dy = (y - SUN_Y) / 11.0
    glow = math.exp(-(dx * dx + dy * dy))
    return min(1.0, v + 0.32 * glow * (0.3 + v))


CLOUDS = [  # centre row (pixels), first and last column, thickness (pixels)
    (19, 4, 36, 3.0), (25, 42, 79, 4.0), (33, -4, 24, 2.5), (39, 24, 64, 3.5), (47, 56, 84, 3.0),
    (51, 4, 42, 2.5), (57, 28, 48, 1.5),
]


def solid_below(t):
    """The solid sky colour a little darker than shade t."""
    for lim, c in ((0.25, BLUE), (0.45, MAGENTA), (0.62, RED), (0.8, BROWN)):
        if t < lim:
            return c
    return BROWN


def draw_sky(cv, rng):
    for y in range(HORIZON):
        for x in range(80):
            cv.put(x, y, *pick(SKY, dither(sky_t(x, y), x, y, 0.09)))
    # Stars where it is already night.
    for _ in range(45):
        x, y = rng.randint(0, 79), rng.randint(0, 9)
        if sky_t(x, y) < 0.08 and cv.get(x, y).ch == " ":
            cv.put(x, y, rng.choice("∙∙··*."), rng.choice([GREY, DGREY, WHITE, DGREY, GREY]), BLACK)
    # Long thin clouds: lumpy dark bodies, their undersides lit from below.
    for pyc, x0, x1, thick in CLOUDS:
        r2 = random.Random(pyc * 7 + x0)
        ph = [r2.uniform(0, 6.3) for _ in range(3)]
        for x in range(max(0, x0), min(80, x1 + 1)):
            u = (x - x0) / (x1 - x0)
            env = math.sin(math.pi * u) ** 0.7
            lump = 1 + 0.35 * math.sin(u * 19 + ph[0]) + 0.25 * math.sin(u * 41 + ph[1])
            th = thick * env * lump
            if th < 0.7:
                continue
            t = sky_t(x, pyc / 2)
            body = solid_below(t - 0.18)
            mid = solid_below(t)
            hot = env > 0.55 and r2.random() > 0.12
            rim = (YELLOW if t > 0.62 else LRED if t > 0.42 else LMAGENTA) if hot else mid
            bottom = pyc + int(round(0.8 * math.sin(u * 7 + ph[2])))
            top = bottom - int(round(th))
            for py in range(top, bottom - 1):
                cv.pset(x, py, body)
            cv.pset(x, bottom - 1, mid)
            cv.pset(x, bottom, rim)


def draw_sun(cv):
    """A yellow disc; its white heart is drawn in whole cells."""
    def inside(x, py, r):
        dx = x + 0.5 - SUN_X
        dy = (py + 0.5) / 2.0 - SUN_Y
        return math.sqrt(dx * dx + (dy * 2) ** 2) <= r

    for py in range(int((SUN_Y - SUN_R / 2 - 1) * 2), HORIZON * 2):
        for x in range(80):
            if inside(x, py, SUN_R):
                cv.pset(x, py, YELLOW)
    for y in range(int(SUN_Y - SUN_R / 2), HORIZON):
        for x in range(80):
            if inside(x, 2 * y, SUN_R * 0.55) and inside(x, 2 * y + 1, SUN_R * 0.55):
                cv.put(x, y, FULL, WHITE)


def draw_treeline(cv, rng):
    """The far shore: a black ragged line of trees and bushes."""
    heights = []
    h = 3.0
    for x in range(80):
        h += rng.uniform(-0.8, 0.8)
        h = max(1.5, min(4.0 if abs(x - SUN_X) < 12 else 5.0, h))
        heights.append(h)
    # A few taller trees.
    for cx, th, wd in ((8, 12, 4), (17, 9, 3), (27, 10, 5), (68, 13, 4), (75, 8, 3), (36, 7, 3)):
        for x in range(cx - wd, cx + wd + 1):
            if 0 <= x < 80:
                u = (x - cx) / (wd + 0.5)
                heights[x] = max(heights[x], th * math.sqrt(max(0.0, 1 - u * u)) + rng.uniform(-0.6, 0.6))
    for x in range(80):
        top = HORIZON * 2 - int(round(heights[x]))
        for py in range(top, HORIZON * 2):
            cv.pset(x, py, BLACK)
    # Trunks under the tall ones.
    return heights


def draw_water(cv, rng, shore):
    """The marsh: the sky mirrored and darkened, in long horizontal streaks."""
    for y in range(HORIZON, H):
        depth = y - HORIZON
        mirror = HORIZON - 1 - depth // 2
        p1, p2 = rng.uniform(0, 6.3), rng.uniform(0, 6.3)
        for x in range(80):
            streak = 0.05 * math.sin(x * 0.09 + p1) + 0.04 * math.sin(x * 0.23 + p2)
            t = sky_t(x, max(2, mirror)) * (0.9 - depth * 0.011) + streak
            cv.put(x, y, *pick(SKY, dither(t, x, y, 0.05)))
    # The far shore mirrored, broken by ripples.
    for x in range(80):
        n = int(shore[x] * 0.4)
        for k in range(n):
            if k < 2 or rng.random() < 0.55 - 0.05 * k:
                cv.pset(x, HORIZON * 2 + k, BLACK)
    # Glints: thin lines of brighter water.
    for _ in range(18):
        y = rng.randint(HORIZON + 2, H - 12)
        x0 = rng.randint(-10, 75)
        n = rng.randint(4, 16)
        t = sky_t(x0, max(2, HORIZON - 1 - (y - HORIZON) // 2)) * (0.9 - (y - HORIZON) * 0.011)
        col = solid_below(t + 0.2)
        py = y * 2 + rng.randint(0, 1)
        for x in range(x0, x0 + n):
            if 0 <= x < 80 and rng.random() < 0.85:
                cv.pset(x, py, col)
    # The sun's path: dashes under it, wider nearer.
    for y in range(HORIZON, H - 10):
        depth = y - HORIZON
        half = 3 + depth * 0.45
        for _ in range(1 + (depth > 6)):
            w = rng.randint(2, 3 + depth // 3)
            cx = SUN_X + rng.gauss(0, half / 2)
            col = WHITE if depth < 5 else YELLOW if depth < 22 or rng.random() < 0.5 else LRED
            py = y * 2 + rng.randint(0, 1)
            for x in range(int(cx - w / 2), int(cx + w / 2) + 1):
                if 0 <= x < 80:
                    cv.pset(x, py, col)


def blade(cv, x, base_py, height, lean, color=BLACK):
    for k in range(height):
        px = int(round(x + lean * (k / max(1, height)) ** 2))
        cv.pset(px, base_py - k, color)


def draw_reeds(cv, rng):
    # A reed island out on the water: a low bank, thin reeds, four cattails.
    base = (HORIZON + 10) * 2
    for x in range(3, 27):
        u = (x - 3) / 24
        for k in range(int(1 + 2.5 * math.sin(math.pi * u))):
            cv.pset(x, base - k, BLACK)
        cv.pset(x, base + 1, BLACK)
    for x in range(6, 25, 2):
        h = int(5 + 5 * math.sin((x - 6) / 19 * math.pi) + rng.uniform(-2, 2))
        blade(cv, x + rng.choice([0, 1]), base, h, rng.uniform(-2.5, 2.5))
    for x, h in ((10, 13), (13, 16), (19, 14), (22, 10)):
        blade(cv, x, base, h, 0.6)
        for k in range(1, 4):
            cv.pset(x + 1 if k > 0 else x, base - h - k + 1, BLACK)
        cv.pset(x + 1, base - h - 3, BLACK)
    # The near bank: a black mass with grass standing up out of it.
    bank_top = []
    for x in range(80):
        bank_top.append(int((H - 6) * 2 - 4 * math.sin(x / 80 * math.pi * 1.3 + 0.4) + rng.uniform(-1, 1)))
    for x in range(80):
        for py in range(bank_top[x], H * 2):
            cv.pset(x, py, BLACK)
    for x in range(80):
        for _ in range(2):
            if rng.random() < 0.75:
                h = rng.randint(4, 18) + (10 if 60 <= x <= 76 and rng.random() < 0.6 else 0)
                blade(cv, x + rng.choice([0, 0, 1]), bank_top[x], h, rng.uniform(-3, 3))
    for x, h in ((63, 30), (67, 34), (70, 27), (74, 31), (3, 22), (6, 26)):
        blade(cv, x, bank_top[x], h, rng.uniform(-1, 1))
        for k in range(3):
            cv.pset(x, bank_top[x] - h - 1 - k, BLACK)
        cv.pset(x, bank_top[x] - h - 4, BLACK)
    return bank_top


HERON = [
    "......###...",
    ".....#####..",
    ".....##.######",
    "......##......",
    "......##......",
    ".....##.......",
    "....##........",
    "...##.........",
    "..######......",
    ".#########....",
    "############..",
    ".##########...",
    "..########....",
    "...#####......",
    "....#..#......",
    "....#...#.....",
    "....#....#....",
    "....#.........",
    "....#.........",
    "....#.........",
    "....#.........",
    "...###........",
]


def draw_heron(cv, x0, py0):
    for dy, row in enumerate(HERON):
        for dx, c in enumerate(row):
            if c == "#":
                cv.pset(x0 + dx, py0 + dy, BLACK)


BIRD = ["#...#", ".#.#.", "..#.."]
BIRD2 = ["##.##", "..#.."]


def draw_birds(cv):
    for x, py, kind in ((20, 26, 0), (27, 31, 1), (33, 24, 0), (40, 33, 1), (24, 38, 1), (70, 40, 1),
                        (62, 44, 0)):
        shape = BIRD if kind == 0 else BIRD2
        for dy, row in enumerate(shape):
            for dx, c in enumerate(row):
                if c == "#":
                    cv.pset(x + dx, py + dy, BLACK)


def build():
    rng = random.Random(1731)
    cv = Canvas(H)
    draw_sky(cv, rng)
    draw_sun(cv)
    shore = draw_treeline(cv, rng)
    draw_water(cv, rng, shore)
    draw_birds(cv)
    # Ripples round the heron's legs.
    draw_heron(cv, 38, (HORIZON + 14) * 2 - len(HERON) + 2)
    for x in range(35, 48):
        if x % 3:
            cv.pset(x, (HORIZON + 14) * 2 + 2, BLACK)
    draw_reeds(cv, rng)
    # The title and credit down in the dark of the bank.
    cv.colored(3, H - 2, [("dusk over the marsh", BROWN), (" ∙ ", DGREY), ("grainy", RED),
                          ("/", DGREY), ("paragon", BROWN)])
    cv.colored(67, H - 2, [("p", RED), ("r", BROWN), ("g", RED), ("n", BROWN), (" '95", DGREY)])
    w = Writer()
    w.flow(cv)
    return w.data(), cv
