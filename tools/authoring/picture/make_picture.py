#!/usr/bin/env python3
"""Draws the intro's title picture: a moonlit lake at dusk below a mountain
range, with a small city on the far shore and a neon sign on its tallest tower.

    make_picture.py [OUTPUT.png] [--preview RGB.png] [--rotate N]

Writes a 320x200 indexed PNG (default issue/intro/picture.png). The
palette holds VGA DAC colours (0-63), stored as (v << 2) | (v >> 4). --preview
also writes a 640x400 RGB view, with the cycled ranges turned N entries on.

Palette map:
    0         black
    1-63      sky, top (near black) to horizon (dusk orange)
    64-79     mountains, shadow to snow
    80-91     near hills, trees and the foreground shore
    92-95     cycled: moon and window glitter on the water (flows down)
    96-100    cycled: ripple glints on the lake (flow right)
    101-132   water, dark (near) to light (horizon)
    133-148   buildings, shadow to moonlit edge
    149-156   lit windows
    157-159   tower beacons and antenna
    160       spare (black)
    161-176   moon, dark limb to bright
    177-184   stars, dim to bright
    185-200   mountain and city reflections
    201-207   spare (black)
    208-212   cycled: the neon sign's chasing frame (runs clockwise)
    213-216   the neon sign's letters, their reflection, glow and box
    217-223   spare (black)
    224-255   text band gradient, 245 the pale yellow glyph colour
"""

import math
import random
import struct
import sys
import zlib
from pathlib import Path

W, H = 320, 200
HORIZON = 130                     # first water row
MOON_X, MOON_Y, MOON_R = 246, 66, 13
CYCLES = ((92, 95), (96, 100), (208, 212))
SEEDS = {"stars": 7, "mountains": 3, "hills": 3, "city": 1995, "glitter": 11, "ripples": 12,
         "shore": 13}

BAYER = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))

# What each pixel shows, so the water can mirror it.
SKY, STAR, MOON, MOUNT, HILL, BUILD, WINDOW, BEACON, NEON = range(9)


def lerp(a, b, t):
    return a + (b - a) * t


def ramp(keys, n):
    """n colours along piecewise-linear (position, (r, g, b)) keys."""
    out = []
    for i in range(n):
        t = i / (n - 1) if n > 1 else 0.0
        for (t0, c0), (t1, c1) in zip(keys, keys[1:]):
            if t <= t1:
                u = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
                out.append(tuple(round(lerp(a, b, u)) for a, b in zip(c0, c1)))
                break
    return out


def build_palette():
    pal = [(0, 0, 0)] * 256
    sky = [(0.0, (0, 0, 3)), (0.38, (2, 2, 11)), (0.62, (8, 5, 20)), (0.8, (22, 9, 26)),
           (0.93, (42, 17, 24)), (1.0, (57, 31, 18))]
    groups = {
        1: ramp(sky, 63),
        64: ramp([(0, (4, 4, 12)), (0.5, (12, 10, 24)), (0.8, (22, 20, 36)),
                  (1, (44, 44, 54))], 16),
        80: ramp([(0, (1, 1, 3)), (1, (9, 8, 16))], 12),
        92: [(63, 61, 46), (44, 40, 34), (26, 22, 26), (40, 36, 32)],
        96: [(36, 32, 48), (24, 20, 38), (14, 11, 28), (10, 8, 22), (18, 15, 33)],
        101: ramp([(0, (1, 1, 6)), (0.5, (5, 4, 15)), (0.8, (15, 8, 21)), (1, (34, 18, 20))], 32),
        133: ramp([(0, (2, 2, 6)), (0.7, (7, 7, 14)), (1, (16, 16, 26))], 16),
        149: [(63, 54, 26), (63, 44, 16), (56, 32, 10), (60, 60, 48),
              (40, 28, 12), (48, 52, 56), (30, 22, 10), (63, 63, 40)],
        157: [(63, 8, 4), (40, 4, 2), (18, 16, 22)],
        161: ramp([(0, (30, 28, 24)), (0.6, (52, 50, 40)), (1, (63, 63, 54))], 16),
        177: ramp([(0, (10, 10, 20)), (0.6, (34, 36, 48)), (1, (60, 62, 63))], 8),
        185: ramp([(0, (1, 1, 5)), (0.6, (6, 5, 15)), (1, (14, 12, 24))], 16),
        208: [(63, 30, 58), (54, 14, 48), (36, 6, 34), (22, 3, 22), (44, 10, 40)],
        213: [(40, 63, 63), (8, 36, 46), (4, 20, 30), (6, 3, 8)],
        224: ramp([(0, (20, 0, 0)), (0.28, (63, 30, 0)), (0.55, (63, 60, 10)),
                   (21 / 31, (63, 63, 48)), (0.82, (40, 60, 63)), (1, (6, 14, 58))], 32),
    }
    for first, cols in groups.items():
        pal[first:first + len(cols)] = cols
    return pal


class Canvas:
    def __init__(self):
        self.pix = bytearray(W * H)
        self.kind = bytearray(W * H)

    def put(self, x, y, idx, kind):
        if 0 <= x < W and 0 <= y < H:
            self.pix[y * W + x] = idx
            self.kind[y * W + x] = kind

    def get(self, x, y):
        return self.pix[y * W + x], self.kind[y * W + x]


def dither(v, x, y, first, n):
    """Ordered dither of v (0..1) onto the n entries from first."""
    s = v * (n - 1) + (BAYER[y & 3][x & 3] + 0.5) / 16 - 0.5
    return first + min(n - 1, max(0, int(math.floor(s + 0.5))))


def ridge(rng, n, rough, lo, hi):
    """A mountain profile: midpoint displacement over n+1 points, scaled to lo..hi."""
    pts = [0.0] * (n + 1)
    pts[0], pts[n] = rng.random(), rng.random()
    step, amp = n, 1.0
    while step > 1:
        half = step // 2
        for i in range(half, n, step):
            pts[i] = (pts[i - half] + pts[i + half]) / 2 + (rng.random() - 0.5) * amp
        step, amp = half, amp * rough
    a, b = min(pts), max(pts)
    return [lerp(lo, hi, (p - a) / (b - a)) for p in pts]


def draw_sky(c):
    for y in range(HORIZON):
        for x in range(W):
            d = math.hypot(x - MOON_X, (y - MOON_Y) * 1.2)
            t = (y / (HORIZON - 1)) ** 1.15 + 0.16 * math.exp(-d / 26)
            c.put(x, y, dither(min(1.0, t), x, y, 1, 63), SKY)


def draw_stars(c, rng):
    for i in range(95):
        x, y = int(rng.random() * W), int(rng.random() * 108)
        if math.hypot(x - MOON_X, y - MOON_Y) < MOON_R + 14:
            continue
        # Rows 0-49 carry the text band: only a few dim stars there.
        if y < 50 and i % 6:
            continue
        b = rng.random() ** 2 * (0.45 if y < 50 else 1.0)
        c.put(x, y, 177 + int(b * 7.99), STAR)
        if y >= 50 and b > 0.7:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                c.put(x + dx, y + dy, 178, STAR)


def draw_moon(c):
    craters = ((-4, -3, 4.0), (5, 2, 3.0), (-1, 6, 2.5), (3, -7, 2.0), (-7, 4, 1.8))
    for y in range(MOON_Y - MOON_R, MOON_Y + MOON_R + 1):
        for x in range(MOON_X - MOON_R, MOON_X + MOON_R + 1):
            dx, dy = x - MOON_X, y - MOON_Y
            r = math.hypot(dx, dy) / MOON_R
            if r > 1.0:
                continue
            # Limb darkening, light from the upper left, dimmer maria.
            v = 0.95 - 0.45 * r ** 3 - 0.12 * (dx + dy) / MOON_R
            for cx, cy, cr in craters:
                if math.hypot(dx - cx, dy - cy) < cr:
                    v -= 0.22
            c.put(x, y, dither(max(0.0, min(1.0, v)), x, y, 161, 16), MOON)


def draw_mountains(c, rng):
    # Broad peaks placed by hand (a valley under the moon), rough detail on top.
    peaks = ((40, 0.75, 90), (122, 1.0, 80), (185, 0.7, 70), (305, 0.85, 95))
    fine = ridge(rng, 512, 0.62, -1, 1)
    top = [120 - 50 * max(hp * (1 - abs(x - px) / pw) for px, hp, pw in peaks)
           - 14 * fine[x * 512 // W] for x in range(W)]
    gully = ridge(rng, 512, 0.7, -1, 1)
    for x in range(W):
        h = top[x]
        # Faces that drop toward the moon (to the right) catch its light.
        slope = (top[min(W - 1, x + 3)] - top[max(0, x - 3)]) / 6
        lit = max(-0.6, min(1.0, slope * 0.9 + 0.25 * gully[x * 512 // W]))
        snow = max(0.01, (98 - h) / 36 * (9 + 3 * gully[(x * 7) % 512]))
        for y in range(int(h), HORIZON):
            below = max(0.0, y - h)
            fall = math.exp(-below / 18)             # light fades down the face
            haze = ((y - 100) / 30) ** 2 if y > 100 else 0.0
            v = 0.2 + 0.2 * lit * fall + 0.3 * haze
            if below < snow:
                v = 0.7 + 0.3 * lit * (1 - below / snow)
            c.put(x, y, dither(max(0.0, min(1.0, v)), x, y, 64, 16), MOUNT)


def pine(c, x0, base, h):
    for y in range(base - h, base + 1):
        half = (y - (base - h)) * 0.32 + ((y - base) % 3 == 0) * 0.6
        for x in range(int(x0 - half), int(x0 + half) + 1):
            c.put(x, y, 80 + (x > x0), HILL)


def draw_hills(c, rng):
    top = ridge(rng, 256, 0.5, 108, 127)
    for x in range(176, W):
        h = top[(x - 176) * 256 // (W - 176)] + max(0, 184 - x) * 1.5
        for y in range(int(h), HORIZON):
            v = 0.55 - 0.5 * (y - h) / 12
            c.put(x, y, dither(max(0.0, v), x, y, 80, 12), HILL)
        if rng.random() < 0.28:
            pine(c, x, int(h) + 2, 5 + int(rng.random() * 6))


def draw_city(c, rng):
    x, tallest = 22, None
    while x < 172:
        w = 7 + int(rng.random() * 13)
        mid = 1 - abs(x + w / 2 - 100) / 80
        h = int(10 + 42 * mid * (0.5 + rng.random() * 0.5))
        if tallest is None and x > 88:
            w, h = 16, 66
            tallest = (x, HORIZON - h, w)
        building(c, rng, x, HORIZON - h, w)
        if w > 9 and 20 < h < 60 and rng.random() < 0.4:        # a setback storey on top
            building(c, rng, x + 2, HORIZON - h - 3 - int(rng.random() * 5), w - 4, HORIZON - h)
        x += w + (1 if rng.random() < 0.3 else 0)
    return tallest


def building(c, rng, x0, y0, w, base=HORIZON):
    for y in range(y0, base):
        for x in range(x0, x0 + w):
            edge = 1.0 if x == x0 + w - 1 else 0.0   # moonlit right edge
            v = 0.35 + 0.35 * edge + 0.15 * (HORIZON - y) / 70
            c.put(x, y, dither(v, x, y, 133, 16), BUILD)
    for y in range(y0 + 2, base - 2, 3):
        lit_row = rng.random()
        for x in range(x0 + 1, x0 + w - 2, 2):
            if rng.random() < 0.25 + 0.3 * lit_row:
                c.put(x, y, 149 + int(rng.random() ** 1.6 * 7.99), WINDOW)


def draw_tower_top(c, tallest):
    x0, y0, w = tallest
    ax = x0 + w // 2
    for y in range(y0 - 12, y0):
        c.put(ax, y, 159, BEACON)
    c.put(ax, y0 - 13, 157, BEACON)
    for dx, dy in ((1, 0), (-1, 0), (0, -1)):
        c.put(ax + dx, y0 - 13 + dy, 158, BEACON)
    for x in (x0, x0 + w - 1):
        c.put(x, y0, 157, BEACON)


# 3x5 letters for the sign.
GLYPHS = {"H": "101101111101101", "O": "111101101101111", "T": "111010010010010",
          "E": "111100110100111", "L": "100100100100111"}


def draw_sign(c, tallest, text="HOTEL"):
    x0, y0, w = tallest
    sw, sh = len(text) * 4 + 5, 11
    sx, sy = x0 + w // 2 - sw // 2, y0 + 8
    for y in range(sy, sy + sh):
        for x in range(sx, sx + sw):
            c.put(x, y, 216, NEON)
    # The frame's entries rise clockwise, so the chase runs clockwise.
    path = ([(x, sy) for x in range(sx, sx + sw - 1)] +
            [(sx + sw - 1, y) for y in range(sy, sy + sh - 1)] +
            [(x, sy + sh - 1) for x in range(sx + sw - 1, sx, -1)] +
            [(sx, y) for y in range(sy + sh - 1, sy, -1)])
    for i, (x, y) in enumerate(path):
        c.put(x, y, 208 + (i // 2) % 5, NEON)
    for n, ch in enumerate(text):
        bits = GLYPHS[ch]
        for i, b in enumerate(bits):
            if b == "1":
                gx, gy = sx + 3 + n * 4 + i % 3, sy + 3 + i // 3
                c.put(gx, gy, 213, NEON)
    for y in range(sy + 2, sy + sh - 2):   # soft glow around the letters
        for x in range(sx + 2, sx + sw - 2):
            if c.get(x, y)[0] == 216 and any(
                    c.get(x + dx, y + dy)[0] == 213 for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                c.put(x, y, 215, NEON)


def draw_water(c):
    """Mirrors the scene above the horizon, broken up by waves."""
    for y in range(HORIZON, H):
        d = y - HORIZON
        for x in range(W):
            wob = round((0.6 + d * 0.05) * math.sin(y * 1.7 + math.sin(x * 0.045 + y * 0.3) * 2.0))
            sx, sy = min(W - 1, max(0, x + wob)), max(0, HORIZON - 1 - d)
            idx, kind = c.get(sx, sy)
            wave = 0.06 * math.sin(x * 0.07 + y * 0.9) * math.sin(x * 0.013 - y * 0.4)
            base = (1 - d / (H - HORIZON)) ** 1.6 * 0.85 + 0.08 + wave
            if kind in (MOUNT, HILL):
                v = (idx - (64 if kind == MOUNT else 80)) / (15 if kind == MOUNT else 11)
                out = dither(max(0.0, min(1.0, v * 0.8 + wave)), x, y, 185, 16)
            elif kind in (BUILD, BEACON):
                out = dither(max(0.0, 0.15 + wave), x, y, 185, 16)
            elif kind == WINDOW:
                out = 92 + y % 4
            elif kind == NEON:
                # Every other row, broken by the waves: the frame keeps cycling downward.
                out = 185
                if y % 2 and wave > -0.02:
                    out = 208 + y % 5 if 208 <= idx <= 212 else 214 if idx == 213 else 185
            else:
                out = dither(max(0.0, min(1.0, base)), x, y, 101, 32)
            c.put(x, y, out, SKY)


def draw_moon_path(c, rng):
    """Glitter under the moon, widening toward the viewer; entries rise downward."""
    for y in range(HORIZON + 1, H):
        d = y - HORIZON
        half = 3 + d * 0.42
        for _ in range(3):
            cx = MOON_X + (rng.random() - 0.5) * 2 * half
            near = 1 - abs(cx - MOON_X) / half
            if rng.random() > 0.35 + 0.6 * near:
                continue
            ln = 2 + int(rng.random() * (3 + 8 * near))
            for x in range(int(cx - ln / 2), int(cx + ln / 2) + 1):
                c.put(x, y, 92 + y % 4, SKY)


def draw_ripples(c, rng):
    """Wave crests across the lake; entries rise to the right, so glints run right."""
    for y in range(HORIZON + 3, H, 2):
        d = y - HORIZON
        for _ in range(1 + d // 12):
            x0 = int(rng.random() * W)
            ln = 3 + int(rng.random() * (4 + d * 0.25))
            for x in range(x0, min(W, x0 + ln)):
                idx = c.get(x, y)[0]
                if 101 <= idx <= 132 or 185 <= idx <= 200:
                    c.put(x, y, 96 + (x // 2) % 5, SKY)


def draw_shore(c, rng):
    """Dark foreground bank at the lower right, its reeds against the glitter."""
    bump = ridge(rng, 128, 0.55, 0, 1)
    for x in range(180, W):
        u = (x - 180) / (W - 180)
        h = int(H - 2 - 30 * u ** 1.6 * (0.75 + 0.25 * bump[int(u * 127)]))
        for y in range(h, H):
            c.put(x, y, dither(0.3 if y == h else 0.05, x, y, 80, 12), HILL)
        if x > 200 and rng.random() < 0.45:
            tall = int(6 + rng.random() * 26 * u)
            lean = rng.random() - 0.6
            for k in range(tall):
                tip = k > tall - 4
                c.put(int(x + lean * k * k / tall * 0.6), h - k, 84 if tip else 80, HILL)


def scene():
    """The picture's pixels; every element has its own seed, so each can be
    retuned without reshuffling the others."""
    c = Canvas()
    draw_sky(c)
    draw_stars(c, random.Random(SEEDS["stars"]))
    draw_moon(c)
    draw_mountains(c, random.Random(SEEDS["mountains"]))
    draw_hills(c, random.Random(SEEDS["hills"]))
    tallest = draw_city(c, random.Random(SEEDS["city"]))
    draw_tower_top(c, tallest)
    draw_sign(c, tallest)
    draw_water(c)
    draw_moon_path(c, random.Random(SEEDS["glitter"]))
    draw_ripples(c, random.Random(SEEDS["ripples"]))
    draw_shore(c, random.Random(SEEDS["shore"]))
    return c.pix


def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


def png(width, height, colour_type, rows, plte=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if plte:
        out += chunk(b"PLTE", plte)
    raw = b"".join(b"\x00" + r for r in rows)
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def to8(v):
    return (v << 2) | (v >> 4)


def indexed_png(pix, pal):
    plte = bytes(to8(v) for col in pal for v in col)
    return png(W, H, 3, [bytes(pix[y * W:(y + 1) * W]) for y in range(H)], plte)


def preview_png(pix, pal, rotate):
    """A 2x RGB view, each cycled range turned `rotate` entries toward its high end."""
    pal = list(pal)
    for first, last in CYCLES:
        seg = pal[first:last + 1]
        k = rotate % len(seg)
        pal[first:last + 1] = seg[-k:] + seg[:-k]
    rgb = [bytes(to8(v) for v in col) for col in pal]
    rows = []
    for y in range(H):
        row = b"".join(rgb[i] * 2 for i in pix[y * W:(y + 1) * W])
        rows += [row, row]
    return png(W * 2, H * 2, 2, rows)


def fail(msg):
    print(f"make_picture: {msg}", file=sys.stderr)
    sys.exit(2)


def parse_args(argv):
    out = Path(__file__).resolve().parents[3] / "issue/intro/picture.png"
    preview, rotate, seen = None, 0, False
    it = iter(argv)
    for a in it:
        if a in ("-h", "--help"):
            print(__doc__)
            sys.exit(0)
        if a in ("--preview", "--rotate"):
            val = next(it, None)
            if val is None:
                fail(f"{a} needs a value")
            if a == "--preview":
                preview = Path(val)
            else:
                try:
                    rotate = int(val)
                except ValueError:
                    fail(f"--rotate wants a whole number, not '{val}'")
        elif a.startswith("-"):
            fail(f"unknown option '{a}' (usage: make_picture.py [OUTPUT.png] "
                 "[--preview RGB.png] [--rotate N])")
        elif seen:
            fail(f"only one output file, got '{a}' as well")
        else:
            out, seen = Path(a), True
    return out, preview, rotate


def write(path, data):
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    except OSError as e:
        fail(f"cannot write {path}: {e.strerror or e}")


def main(argv):
    out, preview, rotate = parse_args(argv)
    pal = build_palette()
    pix = scene()
    write(out, indexed_png(pix, pal))
    if preview:
        write(preview, preview_png(pix, pal, rotate))


if __name__ == "__main__":
    main(sys.argv[1:])
