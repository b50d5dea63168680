"""Shaded pictures: a pixel buffer of (ramp, level) that becomes block art.

Every pixel (two per cell, top and bottom) holds a level 0-1 on one of a few
colour ramps, or a plain colour. Cells whose two pixels lie close together on
one ramp are drawn as that ramp's shade step (so smooth surfaces get the
light/medium/dark block steps); cells across an edge become half blocks in the
ramps' solid colours, so outlines stay crisp."""

from ansi import BLACK, Canvas
from draw import ramp, pick, dither


class Ramp:
    def __init__(self, *colors, dither=None):
        self.colors = colors
        self.steps = ramp(*colors)
        self.dither = dither

    def solid(self, t):
        i = int(round(max(0.0, min(1.0, t)) * (len(self.colors) - 1)))
        return self.colors[i]


class Picture:
    def __init__(self, width, height_px):
        self.w, self.h = width, height_px
        self.ramp = [[None] * width for _ in range(height_px)]
        self.level = [[0.0] * width for _ in range(height_px)]
        self.color = [[BLACK] * width for _ in range(height_px)]

    def set(self, x, py, r, t):
        if 0 <= x < self.w and 0 <= py < self.h:
            self.ramp[py][x] = r
            self.level[py][x] = max(0.0, min(1.0, t))

    def plain(self, x, py, c):
        if 0 <= x < self.w and 0 <= py < self.h:
            self.ramp[py][x] = None
            self.color[py][x] = c

    def cell_color(self, x, py):
        r = self.ramp[py][x]
        return self.color[py][x] if r is None else r.solid(self.level[py][x])

    def to_canvas(self, cv=None, y0=0, smooth=0.2, amount=0.06):
        rows = self.h // 2
        cv = cv or Canvas(rows + y0)
        for y in range(rows):
            for x in range(self.w):
                a, b = 2 * y, 2 * y + 1
                ra, rb = self.ramp[a][x], self.ramp[b][x]
                ta, tb = self.level[a][x], self.level[b][x]
                if ra is not None and ra is rb and abs(ta - tb) <= smooth:
                    amt = amount if ra.dither is None else ra.dither
                    cv.put(x, y0 + y, *pick(ra.steps, dither((ta + tb) / 2, x, y, amt)))
                else:
                    cv.set_pair(x, y0 + y, self.cell_color(x, a), self.cell_color(x, b))
        return cv
