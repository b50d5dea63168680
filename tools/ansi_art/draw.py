"""Drawing helpers: lettering with fills and shadows, shade ramps, frames."""

from ansi import BLACK, GREY, FULL, LIGHT, MEDIUM, DARK


def mask_at(mask, x, py):
    return 0 <= py < len(mask) and 0 <= x < len(mask[0]) and mask[py][x] == "#"


def letters(cv, mask, x0, y0, fill, edge, shadow=None, shadow_offset=(1, 1),
            shade_shadow=None):
    """Draws a pixel mask as lettering at cell (x0, y0).

    fill(cx, cy) -> (glyph, fg, bg) for cells wholly inside the letters;
    edge(cx, cy, top) -> colour of a half-filled cell's lit half;
    shadow: a colour for pixels of the mask moved by shadow_offset (pixels),
    shade_shadow: (glyph, fg, bg) for cells next to the letters, down-right."""
    h = (len(mask) + 1) // 2
    w = len(mask[0])
    dx, dpy = shadow_offset
    if shade_shadow:
        for cy in range(h + 1):
            for cx in range(w + 1):
                here = mask_at(mask, cx, 2 * cy) or mask_at(mask, cx, 2 * cy + 1)
                src = mask_at(mask, cx - dx, 2 * (cy - dpy)) or mask_at(mask, cx - dx, 2 * (cy - dpy) + 1)
                if src and not here:
                    ch, fg, bg = shade_shadow
                    cv.put(x0 + cx, y0 + cy, ch, fg, bg)
    if shadow is not None:
        for py in range(len(mask) + dpy):
            for x in range(w + dx):
                if mask_at(mask, x - dx, py - dpy) and not mask_at(mask, x, py):
                    cv.pset(x0 + x, y0 * 2 + py, shadow)
    for cy in range(h):
        for cx in range(w):
            t = mask_at(mask, cx, 2 * cy)
            b = mask_at(mask, cx, 2 * cy + 1)
            X, Y = x0 + cx, y0 + cy
            if not cv.inside(X, Y):
                continue
            if t and b:
                ch, fg, bg = fill(cx, cy)
                cv.put(X, Y, ch, fg, bg)
            elif t:
                cv.pset(X, 2 * Y, edge(cx, cy, True))
            elif b:
                cv.pset(X, 2 * Y + 1, edge(cx, cy, False))


def row_fill(patterns):
    """A fill taking one (glyph, fg, bg) per text row."""
    def fill(cx, cy):
        return patterns[min(cy, len(patterns) - 1)]
    return fill


def row_edge(colors):
    def edge(cx, cy, top):
        return colors[min(cy, len(colors) - 1)]
    return edge


def box(cv, x0, y0, x1, y1, fg, bg=BLACK, style="single", title=None, tfg=None):
    chars = {
        "single": "┌┐└┘─│",
        "double": "╔╗╚╝═║",
        "mixed": "╓╖╙╜─║",
    }[style]
    tl, tr, bl, br, hz, vt = chars
    cv.put(x0, y0, tl, fg, bg)
    cv.put(x1, y0, tr, fg, bg)
    cv.put(x0, y1, bl, fg, bg)
    cv.put(x1, y1, br, fg, bg)
    for x in range(x0 + 1, x1):
        cv.put(x, y0, hz, fg, bg)
        cv.put(x, y1, hz, fg, bg)
    for y in range(y0 + 1, y1):
        cv.put(x0, y, vt, fg, bg)
        cv.put(x1, y, vt, fg, bg)
    if title:
        cv.text(x0 + 2, y0, title, tfg if tfg is not None else fg, bg)


def ramp(*pairs):
    """Shade steps from colour to colour: ramp(BLACK, BLUE, CYAN) gives
    black, light/medium/dark blue on black, blue, light/medium/dark cyan on
    blue, cyan. Each step is (glyph, fg, bg)."""
    out = [solid(pairs[0])]
    for a, b in zip(pairs, pairs[1:]):
        # The darker colour (or the one that can be a background) goes below.
        if a < 8:
            out += [(LIGHT, b, a), (MEDIUM, b, a), (DARK, b, a)]
        elif b < 8:
            out += [(DARK, a, b), (MEDIUM, a, b), (LIGHT, a, b)]
        else:
            out += [(DARK, b, a - 8)]
        out.append(solid(b))
    return out


def solid(c):
    return (" ", GREY, c) if c < 8 else (FULL, c, BLACK)


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither(t, x, y, amount=1.0):
    """t (0-1) nudged by an ordered dither so bands break up a little."""
    return t + (BAYER4[y % 4][x % 4] / 16.0 - 0.47) * amount


def pick(steps, t):
    i = int(round(t * (len(steps) - 1)))
    return steps[max(0, min(len(steps) - 1, i))]
