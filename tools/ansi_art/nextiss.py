"""NEXTISS.ANS: what issue #2 will bring, with a blinking 'soon' stamp. One
screen, drawn after ESC[J with H, and relative moves (A B C D) for the list
and the stamp beside it."""

from ansi import *  # noqa: F401,F403
from draw import letters, row_fill, row_edge, box
import fonts

H = 22

FIRE = [(FULL, YELLOW, BLACK), (DARK, YELLOW, RED), (MEDIUM, LRED, RED), (" ", GREY, RED)]
FIRE_EDGE = [YELLOW, YELLOW, LRED, RED]
NUM = [(FULL, WHITE, BLACK), (DARK, LCYAN, CYAN), (MEDIUM, LCYAN, BLUE), (" ", GREY, BLUE)]
NUM_EDGE = [WHITE, LCYAN, LCYAN, BLUE]

ITEMS = [
    ("party", "the Winter Byte, live from the hall"),
    ("interview", "a musician who left a certain group"),
    ("coder's", "rotozoomers, or plasma at the gym"),
    ("tracker", "a 64k tune that doesn't sound 64k"),
    ("music disk", "the best tunes you send to Ms. M"),
    ("bbs", "the board with every mod ever made"),
    ("letters", "even angrier, Mudskipper swears"),
    ("reader", "mouse support. maybe. probably not."),
]


def build():
    cv = Canvas(H)
    mask = fonts.head_mask("NEXT ISSUE")
    letters(cv, mask, (80 - len(mask[0])) // 2, 1, row_fill(FIRE), row_edge(FIRE_EDGE), shadow=DGREY)

    # The list, in a double frame.
    box(cv, 1, 6, 56, 17, RED, style="double")
    cv.colored(4, 6, [("╡ ", RED), ("in the bog next time", YELLOW), (" ╞", RED)])
    lst = Canvas(H)
    for i, (tag, what) in enumerate(ITEMS):
        y = 8 + i
        lst.colored(4, y, [("■ ", LRED), (tag.ljust(11), WHITE), ("─ ", RED), (what, GREY)])

    # The stamp on the right.
    stamp = Canvas(H)
    box(stamp, 59, 6, 78, 17, YELLOW, style="single")
    num = fonts.head_mask("#2")
    letters(stamp, num, 62, 7, row_fill(NUM), row_edge(NUM_EDGE), shadow=DGREY)
    stamp.colored(63, 12, [("this autumn", YELLOW)])
    for x in range(61, 77):
        stamp.put(x, 14, " ", GREY, RED)
    stamp.text(65, 14, "S O O N !", WHITE, RED, blink=True)
    stamp.colored(64, 16, [("if we live", DGREY)])

    # The deadline along the bottom.
    foot = Canvas(H)
    foot.colored(2, 19, [("deadline", LRED)])
    for x in range(2, 10):
        foot.get(x, 19).blink = True
    foot.colored(11, 19, [("for your articles: ", GREY), ("1st october 1995", WHITE),
                          (" ∙ upload them to ", GREY), ("The Bog", YELLOW)])
    foot.colored(56, 21, [("ansi: ", DGREY), ("DynamO", LRED), ("/", DGREY), ("TuRF", RED)])

    full = Canvas(H)
    for layer in (cv, lst, stamp, foot):
        full.blit(layer, 0, 0)

    w = Writer()
    w.wipe()
    w.flow(cv, last_newline=False)
    # The list: each line starts where the last began, one row down.
    w.goto(5, 9)
    for i in range(len(ITEMS)):
        row = lst.cells[8 + i]
        end = max(x for x in range(80) if not row[x].is_empty())
        w.cells(row[4:end + 1], skip_empty=False)
        if i < len(ITEMS) - 1:
            w.left(end + 1 - 4)
            w.down()
    # Up again and right to the stamp, line by line downwards.
    w.up(w.y - 7)
    w.right(60 - w.x)
    for y in range(6, 18):
        row = stamp.cells[y]
        xs = [x for x in range(80) if not row[x].is_empty()]
        w.move_to(xs[0] + 1, y + 1)
        w.cells(row[xs[0]:xs[-1] + 1])
    for y in (19, 21):
        row = foot.cells[y]
        xs = [x for x in range(80) if not row[x].is_empty()]
        w.goto(xs[0] + 1, y + 1)
        w.cells(row[xs[0]:xs[-1] + 1], skip_empty=False)
    w.reset()
    return w.data(), full
