#!/usr/bin/python3
"""A caller of the ANSI display, for its end-to-end tests.

Starts PROGRAM with a socketpair's end as its standard input and output (or,
with --door32, names that end in a DOOR32.SYS), answers telnet as a BBS
terminal does (WILL TTYPE with the given type, NAWS with the given size),
feeds what comes back, CP437- or UTF-8-decoded, to a pyte screen, and types
the steps' keys. After each step it waits until the screen shows the
expected text and attributes (headless dumps), at most --deadline seconds,
and says what differs when it does not. Exit status 0 when every step
matched; the last screen is printed otherwise.
"""
import argparse
import codecs
import os
import select
import socket
import subprocess
import sys
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
TTYPE, NAWS = 24, 31

KEYS = {
    "up": b"\x1b[A", "down": b"\x1b[B", "right": b"\x1b[C", "left": b"\x1b[D",
    "home": b"\x1b[H", "end": b"\x1b[F", "pgup": b"\x1b[5~", "pgdn": b"\x1b[6~",
    "enter": b"\r\n", "esc": b"\x1b", "space": b" ", "ctrl-c": b"\x03",
}
# pyte's colour names as the PC's colour numbers (1 blue, 2 green, 4 red).
COLOURS = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5,
           "brown": 6, "white": 7, "default": 7}

# CP437's glyphs for the control codes a BBS terminal draws (all but NUL, BEL
# to CR, and ESC, which act), and for DEL.
_CONTROL_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
GLYPHS = {i: _CONTROL_GLYPHS[i - 1] for i in range(1, 32) if not (7 <= i <= 13 or i == 27)}
GLYPHS[127] = "⌂"


class Telnet:
    """The caller's side of telnet: just enough of a BBS terminal's."""

    def __init__(self, sock, ttype, size):
        self.sock, self.ttype, self.size = sock, ttype, size
        self.state, self.sb, self.verb = "data", bytearray(), 0

    def naws(self):
        w, h = self.size
        body = bytes([NAWS, w >> 8, w & 255, h >> 8, h & 255]).replace(b"\xff", b"\xff\xff")
        self.sock.sendall(bytes([IAC, SB]) + body + bytes([IAC, SE]))

    def feed(self, data):
        out = bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    out.append(b)
            elif self.state == "iac":
                if b == IAC:
                    out.append(b)
                    self.state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self.verb, self.state = b, "opt"
                elif b == SB:
                    self.sb, self.state = bytearray(), "sb"
                else:
                    self.state = "data"
            elif self.state == "opt":
                self.state = "data"
                if self.verb == DO and b == TTYPE and self.ttype:
                    self.sock.sendall(bytes([IAC, WILL, TTYPE]))
                elif self.verb == DO and b == NAWS and self.size:
                    self.sock.sendall(bytes([IAC, WILL, NAWS]))
                    self.naws()
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sbiac"
                else:
                    self.sb.append(b)
            elif self.state == "sbiac":
                self.state = "data" if b == SE else "sb"
                if b == SE and self.sb[:2] == bytes([TTYPE, 1]):
                    self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + self.ttype.encode() +
                                      bytes([IAC, SE]))
                elif b != SE:
                    self.sb.append(b)
        return bytes(out)


def screen_attrs(screen):
    rows = []
    for y in range(screen.lines):
        line = screen.buffer[y]
        cells = []
        for x in range(screen.columns):
            c = line[x]
            fg = COLOURS.get(c.fg, 7) | (8 if c.bold else 0)
            bg = COLOURS.get(c.bg, 0) if c.bg != "default" else 0
            cells.append("%02X" % (fg | bg << 4))
        rows.append("".join(cells))
    return rows


def focus_of(text, attrs):
    """What a caller smaller than the page must see, from the headless dumps:
    the open menu's highlight bar (the last run, in reading order, of at least
    8 cells in its colours, bright white on light grey), else the pager's
    status row (the last row showing "[ESC]"). (row, column0, column1), or None."""
    bar = None
    for y, r in enumerate(attrs):
        x = 0
        while x < 80:
            e = x
            while e < 80 and r[2 * e:2 * e + 2] == "7F":
                e += 1
            if e - x >= 8:
                bar = (y, x, e)
            x = max(e, x + 1)
    if bar:
        return bar
    rows = [y for y, t in enumerate(text) if "[ESC]" in t]
    if rows:
        y = rows[-1]
        x = text[y].index("[ESC]")
        return (y, x, x + 5)
    return None


def judge(screen, want_text, want_attrs):
    """None when the caller's screen shows the dumps' page as the display
    should, else what differs. A caller of 80x25 or more sees the whole page
    at its top left, the rest blank; a smaller one a part of it, cell for cell
    as the page has it at some place, which holds the focus, and the hint on
    its last row."""
    w, h = screen.columns, screen.lines
    got_text = [screen.display[y] for y in range(h)]
    got_attrs = screen_attrs(screen)
    if w >= 80 and h >= 25:
        bad = []
        for y in range(25):
            if got_text[y][:80].rstrip() != want_text[y].rstrip():
                bad.append("row %d text: got  %r\n            want %r" % (y, got_text[y][:80], want_text[y]))
            elif got_attrs[y][:160] != want_attrs[y]:
                bad.append("row %d attrs: got  %s\n             want %s" % (y, got_attrs[y][:160], want_attrs[y]))
        outside = "".join(got_text[y][80:] for y in range(25)) + "".join(got_text[25:])
        if outside.strip():
            bad.append("outside the page: %r" % outside.strip())
        return "\n".join(bad) if bad else None
    cols, rows = min(w, 80), min(h - 1 if h > 1 else h, 25)
    problems = []
    if h > 1 and "nlarge" not in got_text[h - 1]:
        problems.append("no hint on the last row: %r" % got_text[h - 1])
    if "".join(got_text[rows:h - 1]).strip():
        problems.append("below the page's part: %r" % "".join(got_text[rows:h - 1]).strip())
    focus = focus_of(want_text, want_attrs)
    best, best_rows, missed = None, -1, []
    for top in range(25 - rows + 1):
        for left in range(80 - cols + 1):
            same = sum(1 for y in range(rows)
                       if got_text[y][:cols] == want_text[top + y][left:left + cols] and
                       got_attrs[y][:2 * cols] == want_attrs[top + y][2 * left:2 * (left + cols)])
            if same < rows:
                if same > best_rows:
                    best, best_rows = (left, top), same
                continue
            if focus:
                fy, f0, f1 = focus
                if not (top <= fy < top + rows and left <= f0 and
                        min(f1, f0 + cols) <= left + cols):
                    missed.append((left, top))
                    continue
            return "\n".join(problems) if problems else None
    if missed:
        problems.append("the cells are the page's at (column, row) %r, which leave out the "
                        "focus (row, column0, column1) %r" % (missed, focus))
    elif best_rows >= 0:
        left, top = best
        problems.append("no place in the page shows these cells; nearest at column %d row %d:" %
                        (left, top))
        for y in range(rows):
            if got_text[y][:cols] != want_text[top + y][left:left + cols]:
                problems.append("row %d text: got  %r\n            want %r" %
                                (y, got_text[y][:cols], want_text[top + y][left:left + cols]))
            elif got_attrs[y][:2 * cols] != want_attrs[top + y][2 * left:2 * (left + cols)]:
                problems.append("row %d attrs: got  %s\n             want %s" %
                                (y, got_attrs[y][:2 * cols], want_attrs[top + y][2 * left:2 * (left + cols)]))
    return "\n".join(problems)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--ttype", default="ANSI")
    ap.add_argument("--size", default="80x25")
    ap.add_argument("--utf8", action="store_true", help="decode UTF-8, not CP437")
    ap.add_argument("--no-telnet", action="store_true")
    ap.add_argument("--step", nargs=3, action="append", default=[],
                    metavar=("KEYS", "TEXT", "ATTRS"), help="keys, then the expected dumps")
    ap.add_argument("--deadline", type=float, default=30)
    ap.add_argument("--log", help="where the program's standard error goes")
    ap.add_argument("--proc-limits", help="where the program's /proc limits go after the steps")
    ap.add_argument("args", nargs="*")
    a = ap.parse_args()
    w, h = (int(v) for v in a.size.split("x"))
    ours, theirs = socket.socketpair()
    err = open(a.log, "wb") if a.log else subprocess.DEVNULL
    proc = subprocess.Popen([a.program] + a.args, stdin=theirs, stdout=theirs, stderr=err)
    theirs.close()
    screen = pyte.Screen(w, h)
    stream = pyte.Stream(screen)
    telnet = None if a.no_telnet else Telnet(ours, a.ttype, (w, h))
    decoder = codecs.getincrementaldecoder("utf-8" if a.utf8 else "cp437")(errors="replace")

    def pump(timeout):
        r, _, _ = select.select([ours], [], [], timeout)
        if not r:
            return True
        data = ours.recv(65536)
        if not data:
            return False
        if telnet:
            data = telnet.feed(data)
        text = decoder.decode(data)
        if not a.utf8:
            # A BBS terminal draws the control codes the display sends as
            # characters as their CP437 glyphs; the rest (ESC, CR, LF ...) act.
            text = text.translate(GLYPHS)
        stream.feed(text)
        return True

    status = 0
    for keys, text_file, attr_file in a.step:
        for k in keys.split():
            if k.startswith("naws:"):
                # The caller's window changes: NAWS says so, and the screen is that size.
                w, h = (int(v) for v in k[5:].split("x"))
                screen.resize(h, w)
                telnet.size = (w, h)
                telnet.naws()
            else:
                ours.sendall(KEYS.get(k, k.encode()))
        want_text = [r.ljust(80) for r in open(text_file, encoding="utf-8").read().split("\n")[:25]]
        # pyte keeps no blink: bit 7 is left out of both sides.
        want_attrs = ["".join("%02X" % (int(r[i:i + 2], 16) & 0x7F) for i in range(0, 160, 2))
                      for r in open(attr_file).read().split("\n")[:25]]
        end = time.monotonic() + a.deadline
        while True:
            problem = judge(screen, want_text, want_attrs)
            if problem is None:
                break
            if time.monotonic() > end or not pump(0.2):
                status = 1
                print("step %r: the screen differs from %s\n%s" % (keys, text_file, problem))
                break
        if status:
            break
    if a.proc_limits and status == 0:
        with open("/proc/%d/limits" % proc.pid) as f, open(a.proc_limits, "w") as out:
            out.write(f.read())
    ours.close()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        print("the program did not end after the caller hung up")
        status = 1
    sys.exit(status)


if __name__ == "__main__":
    main()
