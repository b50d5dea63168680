"""RELEASE.ANS: Paragon's info sheet for their new art pack, in the manner of
a release .NFO: group logo, release name, the facts, notes, the files,
members, greetings and boards. Long; plain CR LF flow with ESC[K on the bar."""

from ansi import *  # noqa: F401,F403
from draw import letters, row_fill, row_edge
import fonts

GOLD = [(FULL, WHITE, BLACK), (FULL, YELLOW, BLACK), (DARK, YELLOW, BROWN), (MEDIUM, YELLOW, BROWN),
        (LIGHT, YELLOW, BROWN), (" ", GREY, BROWN)]
GOLD_EDGE = [WHITE, YELLOW, YELLOW, YELLOW, BROWN, BROWN]
PLUM = [(FULL, LMAGENTA, BLACK), (DARK, LMAGENTA, MAGENTA), (MEDIUM, LMAGENTA, MAGENTA), (" ", GREY, MAGENTA)]
PLUM_EDGE = [LMAGENTA, LMAGENTA, LMAGENTA, MAGENTA]


def scale(mask, fx=1.5, fy=1.5):
    h, w = len(mask), len(mask[0])
    W, H = int(w * fx), int(h * fy)
    return ["".join(mask[int(y / fy)][int(x / fx)] for x in range(W)) for y in range(H)]


def extrude(cv, mask, x0, y0, depth, colors):
    """A solid extrusion behind the letters, down and right, one colour per step."""
    for d in range(depth, 0, -1):
        col = colors[min(d - 1, len(colors) - 1)]
        for py in range(len(mask)):
            for x in range(len(mask[0])):
                if mask[py][x] == "#":
                    cv.pset(x0 + x + d, y0 * 2 + py + d, col)


def header(cv, y, title):
    """ ▄▄▄▓▒░ title ░▒▓▄▄▄ across the page."""
    label = " " + " ".join(title.upper()) + " "
    x0 = (80 - len(label)) // 2
    for x in range(2, 78):
        cv.put(x, y, "─", MAGENTA)
    cv.text(x0 - 5, y, "■▀▓▒░", MAGENTA)
    cv.put(x0 - 5, y, "■", LMAGENTA)
    cv.text(x0, y, label, WHITE)
    for i, ch in enumerate(label):
        if ch != " " and i % 4 == 1:
            cv.put(x0 + i, y, ch, LMAGENTA)
    cv.text(x0 + len(label), y, "░▒▓▀■", MAGENTA)
    cv.put(x0 + len(label) + 4, y, "■", LMAGENTA)
    cv.put(1, y, "·", DGREY)
    cv.put(78, y, "·", DGREY)


def field(cv, y, name, value, vcol=WHITE):
    cv.colored(6, y, [(name, LMAGENTA), (" " + "." * (16 - len(name)) + " ", DGREY)])
    if isinstance(value, str):
        cv.text(24, y, value, vcol)
    else:
        cv.colored(24, y, value)


def para(cv, y, text, x0=6, width=68, fg=GREY):
    words = text.split()
    line = ""
    for wd in words:
        if len(line) + len(wd) + 1 > width:
            cv.text(x0, y, line, fg)
            y += 1
            line = wd
        else:
            line = wd if not line else line + " " + wd
    if line:
        cv.text(x0, y, line, fg)
        y += 1
    return y


def build():
    cv = Canvas(140)
    # The group's logo: gold letters, a plum extrusion, a glint.
    logo = scale(fonts.head_mask("PARAGON"))
    lx = (80 - len(logo[0])) // 2 - 1
    extrude(cv, logo, lx, 1, 2, [MAGENTA, BLUE])
    letters(cv, logo, lx, 1, row_fill(GOLD), row_edge(GOLD_EDGE))
    y = 9
    cv.colored(0, y, [("─" * 22, DGREY), ("─" * 6, MAGENTA), (" p r e s e n t s ", LMAGENTA),
                      ("─" * 6, MAGENTA), ("─" * 23, DGREY)])
    # The release's name.
    y = 11
    name = fonts.head_mask("MARSHLIGHT")
    nx = (80 - len(name[0])) // 2
    letters(cv, name, nx, y, row_fill(PLUM), row_edge(PLUM_EDGE), shadow=BLUE)
    y += 5
    cv.colored(21, y, [("art pack ", GREY), ("#3", YELLOW), (" ∙ ", DGREY), ("ansi, ascii and vga", GREY)])
    y += 1
    cv.colored(21, y, [("with our ", GREY), ("swamp party '95", LMAGENTA), (" graphics entries", GREY)])
    y += 2

    header(cv, y, "release info")
    y += 2
    field(cv, y, "name", "marshlight")
    field(cv, y + 1, "group", [("Paragon", YELLOW), (" (", DGREY), ("pRGN", BROWN), (")", DGREY)])
    field(cv, y + 2, "type", "art pack #3: 14 ansi, 3 ascii, 4 vga")
    field(cv, y + 3, "due out", "october 1995; this sheet comes out early")
    field(cv, y + 4, "archive", "PRGN-03.ZIP, 22 files (21 works + this), 412 kb")
    field(cv, y + 5, "view with", "any ansi viewer; the .GIFs need vga")
    field(cv, y + 6, "file list", "PRGN-03.NFO, the sheet you are reading")
    y += 8

    header(cv, y, "notes")
    y += 2
    y = para(cv, y, "Our third pack, and the one with the most water in it. Everything we drew "
                    "between the spring and the end of the summer is here, including both of our entries "
                    "for the graphics compo at Swamp Party '95: Chrome Toad came second behind "
                    "Gouache's heron, and Marsh came third. No, we are not bitter. The heron was "
                    "very good.")
    y += 1
    y = para(cv, y, "The ANSIs are drawn for 80x25 and the real VGA font. They look best at "
                    "2400 baud, a line at a time, the way they were meant to be seen.")
    y += 1

    header(cv, y, "the files")
    y += 2
    files = [
        ("PW-TOAD.GIF", "Pixel Witch", "chrome toad, 2nd at swamp party"),
        ("GR-MARSH.GIF", "Grainy", "marsh, 3rd at swamp party"),
        ("GR-DUSK.ANS", "Grainy", "dusk over the marsh"),
        ("GR-REEDS.ANS", "Grainy", "reeds, in eleven colours"),
        ("PW-WITCH.ANS", "Pixel Witch", "self portrait, with broom"),
        ("PW-IVORY.ANS", "Pixel Witch", "login screen for Ivory Tower"),
        ("TA-LOGOS.ANS", "Tallow", "logos for six boards"),
        ("PG-MEMB.ANS", "Paragon", "the member list, with faces"),
    ]
    for fname, who, what in files:
        cv.colored(6, y, [(fname.ljust(14), WHITE), (who.ljust(13), MAGENTA), (what, GREY)])
        y += 1
    cv.colored(6, y, [("... and 13 more works in the pack (8 ansi, 3 ascii, 2 vga)", DGREY)])
    y += 2

    header(cv, y, "members")
    y += 2
    members = [("Grainy", "ansi, vga"), ("Pixel Witch", "ansi, vga, this sheet"), ("Tallow", "ascii, logos"),
               ("Bitrot", "sysop of the hq"), ("Lark", "ascii"), ("Rook", "courier")]
    for i, (who, job) in enumerate(members):
        x = 6 + (i % 2) * 36
        cv.colored(x, y + i // 2, [("∙ ", LMAGENTA), (who, WHITE), (" ─ ", DGREY), (job, GREY)])
    y += (len(members) + 1) // 2 + 1
    cv.colored(6, y, [("we are looking for ", GREY), ("ansi artists who can draw hands", YELLOW),
                      (". write to ", GREY), ("Pixel Witch", WHITE), (".", GREY)])
    y += 2

    header(cv, y, "greetings")
    y += 2
    greets = ["TuRF", "qUaGMiReZ", "Hypnotix", "Cathode Cowboys", "Nullpointer", "Marsh Gas Inc.",
              "Ohm Sweet Ohm", "Lamprey Systems", "Kludge Brothers", "Orbital Toast", "Sodium Vapour",
              "Halfbyte", "Velvet Static", "Fungus Amongus", "Nocturne", "Driftwood"]
    for i, g in enumerate(greets):
        x = 5 + (i % 4) * 18
        cv.colored(x, y + i // 4, [("· ", MAGENTA), (g, LMAGENTA if i % 3 == 0 else WHITE if i % 3 == 1 else GREY)])
    y += (len(greets) + 3) // 4 + 1
    y = para(cv, y, "and Gouache, for the heron. we will get you next year.", fg=DGREY)
    y += 1

    header(cv, y, "boards")
    y += 2
    boards = [
        ("Ivory Tower", "world hq", "+44-1xx-xxx-xxxx", "sysop Bitrot"),
        ("The Bog", "member", "+44-1xxx-xxxxxx", "sysop Mr. Bog"),
        ("Sunken Place", "member", "+44-1xxx-xxxxxx", "sysop Rook"),
    ]
    for name, kind, phone, sysop in boards:
        cv.colored(6, y, [(name.ljust(14), WHITE), (kind.ljust(10), LMAGENTA), (phone.ljust(18), GREY),
                          (sysop, DGREY)])
        y += 1
    y += 1
    # The closing bar, finished with ESC[K in magenta.
    bar = y
    cv.colored(0, bar, [("░▒▓█", MAGENTA)])
    cv.colored(4, bar, [(" pRGN ", YELLOW), ("∙", WHITE), (" marshlight ", WHITE), ("∙", WHITE),
                        (" 10/95 ", YELLOW)], bg=MAGENTA)
    for x in range(31, 80):
        cv.put(x, bar, " ", GREY, MAGENTA)
    y += 1
    cv.colored(50, y, [("info sheet by ", DGREY), ("Pixel Witch", LMAGENTA), ("/", DGREY), ("pRGN", BROWN)])
    cv.h = y + 1
    cv.cells = cv.cells[:cv.h]
    w = Writer()
    w.flow(cv)
    return w.data(), cv
