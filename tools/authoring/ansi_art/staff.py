"""STAFF.ANS: who's who in the swamp, the staff with their jobs, and where to
find the mag. Long enough to scroll; section bars run to the edge with ESC[K."""

from ansi import *  # noqa: F401,F403
from draw import letters, row_fill, row_edge
import fonts

ICE = [(FULL, WHITE, BLACK), (DARK, LCYAN, CYAN), (MEDIUM, LCYAN, CYAN), (" ", GREY, CYAN)]
ICE_EDGE = [WHITE, LCYAN, LCYAN, CYAN]
MOSS = [(FULL, LGREEN, BLACK), (DARK, LGREEN, GREEN), (MEDIUM, LGREEN, GREEN), (" ", GREY, GREEN)]
MOSS_EDGE = [LGREEN, LGREEN, LGREEN, GREEN]

FROG = [
    "...LLL....LLL...",
    "..LWWWL..LWWWL..",
    "..LWKWL..LWKWL..",
    ".LLLLLLLLLLLLLL.",
    "LLLLLLLLLLLLLLLL",
    "LGLLLLLLLLLLLLGL",
    "LLGGGGGGGGGGGGLL",
    ".LLLLLLLLLLLLLL.",
    "..LYYYYYYYYYYL..",
    ".GGLYYYYYYYYLGG.",
    "GG.LLG....GLL.GG",
    "G..GG......GG..G",
]
FROG_COLORS = {"L": LGREEN, "G": GREEN, "W": WHITE, "K": BLACK, "Y": YELLOW}

SECTIONS = [
    ("the editors", [
        ("Mr. Bog", "", "editor-in-chief, last words",
         "sysop of The Bog, where the mag lives; answers chat at 4 a.m."),
        ("Mudskipper", "", "editor, letters, interviews",
         "collects every article; answers your mail with his patience"),
    ]),
    ("the writers", [
        ("Zed Zero", "", "news & rumours, interviews",
         "hears everything first, believes half; sysop of Dead Reckoning"),
        ("Crit Hitz", "", "release reviews",
         "watches every demo three times and forgives none of them"),
        ("Carrier Lost", "", "bbs corner",
         "co-sysop of The Bog; lost one modem this year, says it wandered"),
        ("Gnat", "", "party report, humour",
         "sysop of Frog Pond; the small noise at every party since '92"),
        ("Vote Keeper", "", "the charts",
         "new this issue; counts your votes by hand, every single one"),
        ("Old Grey Whistle", "", "scene history",
         "remembers when cracktros had no music and liked it"),
    ]),
    ("code & tunes", [
        ("Plasmoid", "", "reader, intro, coder's corner",
         "wrote this reader from scratch; does not need help (he does)"),
        ("Ms. Modulate", "", "music editor, tracker column",
         "four channels, eight if you ask nicely"),
    ]),
    ("art", [
        ("DynamO", "TuRF", "logo, staff, gallery, portrait",
         "paints at night, sleeps in class, and drew this very sheet"),
        ("The Pale Scrivener", "TuRF", "menu screen",
         "pushed blocks for four evenings; complained for three"),
    ]),
    ("guests this issue", [
        ("Grainy", "Paragon", "landscape",
         "lent us his dusk over the marsh"),
        ("Pixel Witch", "Paragon", "release info",
         "sent the info sheet of Paragon's new pack"),
    ]),
]

# Board numbers are printed masked, as every mag that gets copied around does.
CONTACT = [
    [("by modem   ", LCYAN), ("The Bog", WHITE), (" ∙ ", DGREY), ("world hq, 3 nodes, 28k8", GREY),
     (" ∙ ", DGREY), ("+44-1xxx-xxxxxx", CYAN)],
    [("           ", LCYAN), ("Frog Pond", WHITE), (" ∙ ", DGREY), ("Gnat, 14k4", GREY),
     (" ∙ ", DGREY), ("+44-1xxxx-xxxxx", CYAN)],
    [("           ", LCYAN), ("Dead Reckoning", WHITE), (" ∙ ", DGREY), ("Zed Zero, 16k8", GREY),
     (" ∙ ", DGREY), ("+44-1xxx-xxx-xxx", CYAN)],
    [("           ", LCYAN), ("upload to ", GREY), ('"FOR THE MAG"', WHITE),
     (" for Mudskipper; the digits: ask a sysop", GREY)],
    [("by mail    ", LCYAN), ("qUaGMiReZ, PO Box 1395, Mirefield", WHITE), (" ∙ ", DGREY),
     ("send biscuits", GREY)],
    [("in person  ", LCYAN), ("at any party, under the green banner", GREY)],
]


def section_bar(cv, y, title):
    """A bar in blue that the writer finishes with ESC[K."""
    x = cv.colored(0, y, [("█▓▒░", CYAN)], bg=BLUE)
    x = cv.colored(x, y, [(" ", GREY), ("■", LCYAN), (" ", GREY), (title, WHITE)], bg=BLUE)
    for i in range(x, 80):
        cv.put(i, y, " ", GREY, BLUE)


def build():
    lines_needed = 13 + sum(2 + 3 * len(p) for _, p in SECTIONS) + 18
    cv = Canvas(lines_needed)
    mask = fonts.head_mask("WHO'S WHO")
    letters(cv, mask, 2, 1, row_fill(ICE), row_edge(ICE_EDGE), shadow=BLUE)
    for py, row in enumerate(FROG):
        for x, c in enumerate(row):
            if c != ".":
                cv.pset(63 + x, py, FROG_COLORS[c])
    mask = fonts.head_mask("IN THE SWAMP")
    letters(cv, mask, 1, 6, row_fill(MOSS), row_edge(MOSS_EDGE), shadow=DGREY)
    cv.colored(2, 11, [("─" * 16, BLUE), ("┤ ", BLUE), ("the staff of ", GREY), ("qUaGMiReZ", WHITE),
                       (" #1", LCYAN), (" ∙ ", DGREY), ("summer 1995", GREY), (" ├", BLUE),
                       ("─" * 16, BLUE)])
    y = 13
    for title, people in SECTIONS:
        section_bar(cv, y, title)
        y += 2
        for handle, group, job, about in people:
            x = cv.colored(3, y, [("■ ", CYAN), (handle, WHITE)])
            if group:
                x = cv.colored(x, y, [(" <", DGREY), (group, GREY), (">", DGREY)])
            x = cv.colored(x + 1, y, [("." * (38 - x - 1), DGREY)])
            cv.colored(39, y, [(job, LCYAN)])
            cv.colored(5, y + 1, [("└─ ", BLUE), (about, GREY)])
            y += 3
    section_bar(cv, y, "where to find us")
    y += 2
    for parts in CONTACT:
        cv.colored(3, y, [("■ " if parts[0][0].strip() else "  ", CYAN)] + parts)
        y += 1
    y += 1
    cv.colored(3, y, [("wanted: ", LCYAN), ("a second coder for Plasmoid, writers of any kind, an", GREY)])
    y += 1
    cv.colored(3, y, [("        ", LCYAN), ("ansi artist for the next menu screen, and ", GREY),
                      ("a bigger car", WHITE), (".", GREY)])
    y += 2
    for x in range(80):
        cv.put(x, y, "▄" if x % 2 else "▀", BLUE, BLACK)
    cv.colored(60, y + 1, [("ansi: ", DGREY), ("DynamO", CYAN), ("/", DGREY), ("TuRF", BLUE)])
    assert y + 1 < cv.h, y
    cv.h = y + 2
    cv.cells = cv.cells[:cv.h]
    w = Writer()
    w.flow(cv)
    return w.data(), cv
