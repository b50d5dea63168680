"""Drawing helpers: lettering with fills and drop shadows."""

from ansi import FULL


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
