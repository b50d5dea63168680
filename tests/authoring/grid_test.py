#!/usr/bin/env python3
"""The ANSI editor grid: every piece's archive copy is its grid's save, a grid
keeps what the reader shows through open and save, its SAUCE record holds the
header's fields, and a broken grid is refused with its line."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.getcwd()
TOOL = os.path.join(ROOT, "tools", "authoring", "ansi_art", "grid.py")
sys.path.insert(0, os.path.dirname(TOOL))
sys.dont_write_bytecode = True
import ansi  # noqa: E402
import grid  # noqa: E402


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


class Grid(unittest.TestCase):
    def test_every_piece_is_the_save_of_its_grid(self):
        pieces = sorted(n[:-4] for n in os.listdir(grid.ARTICLES_DIR) if n.endswith(".ANS"))
        grids = sorted(n[:-5] for n in os.listdir(grid.ART_DIR) if n.endswith(".grid"))
        self.assertEqual(pieces, grids)
        r = run("check")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for name in grids:
            g = grid.read_grid(os.path.join(grid.ART_DIR, name + ".grid"))
            self.assertEqual(set(g.fields), set(grid.SAUCE_FIELDS), name + ": its SAUCE fields")

    def test_open_then_save_shows_the_same_cells(self):
        # Colours on blanks at a row's end, blink, a row scrolled in, cursor moves.
        data = (b"\x1b[1;33;44mAB\x1b[5;31m\xdb\x1b[0m\r\n\x1b[42m   \x1b[K\x1b[0m\r\n"
                b"\x1b[10C\x1b[36m\xb1\xb2\x1b[2A\x1b[1m!\r\n")
        with tempfile.TemporaryDirectory() as d:
            src, g, out = (os.path.join(d, n) for n in ("a.ans", "a.grid", "b.ans"))
            with open(src, "wb") as f:
                f.write(data)
            self.assertEqual(run("open", src, "-o", g).returncode, 0)
            r = run("save", g, "-o", out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                saved = f.read()
        norm = lambda lines: [[ansi._look(c or 32, a) for c, a in row] for row in lines]
        self.assertEqual(norm(ansi.emulate(saved))[:3], norm(ansi.emulate(data))[:3])

    def test_sauce_record_holds_the_header(self):
        g = grid.parse("title = Dusk\nauthor = Grainy\ngroup = Paragon\ndate = 19950812\n"
                       "key a = lred on blue\n|\u2588x\n:aa\n|y\n")
        plain = grid.save(g)
        whole = grid.save(g, with_sauce=True)
        self.assertEqual(whole[: len(plain)], plain)
        self.assertEqual(len(whole), len(plain) + 129)
        rec = whole[-128:]
        self.assertEqual(whole[len(plain)], 26)
        self.assertEqual(rec[:7], b"SAUCE00")
        self.assertEqual(rec[7:42].rstrip(), b"Dusk")
        self.assertEqual(rec[62:82].rstrip(), b"Paragon")
        self.assertEqual(rec[82:90], b"19950812")
        size, dtype, ftype, width, lines = struct.unpack("<IBBHH", rec[90:100])
        self.assertEqual((size, dtype, ftype, width, lines), (len(plain), 1, 1, 80, 2))

    def test_broken_grids_are_refused_with_their_line(self):
        cases = [
            ("|ab\n:aZ\n", "2: key 'a' at column 1 is not defined"),
            ("key a = 3 on 9\n|x\n", "1: colour '9' is not 0-7"),
            ("key a = red\n", "1: write a key as"),
            (":aa\n", "1: a key line must follow its glyph line"),
            ("|" + "x" * 81 + "\n", "1: row wider than 80 columns"),
            ("date = 1995812\n|x\n", "1: the date is CCYYMMDD"),
            ("colour = red\n|x\n", "1: unknown field"),
            ("|\u263a\n", "no CP437 glyph"),
            ("# nothing\n", "no rows"),
            ("key a = red on blue\nkey b = yellow on green\n"
             + ("|" + "\u2591" * 80 + "\n:" + "ab" * 40 + "\n") * 60, "the reader reads only the first 18000"),
        ]
        for text, want in cases:
            with self.subTest(want=want), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "bad.grid")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                r = run("save", path, "-o", os.path.join(d, "out.ans"))
                self.assertEqual(r.returncode, 1)
                self.assertIn(want, r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertFalse(os.path.exists(os.path.join(d, "out.ans")))


if __name__ == "__main__":
    unittest.main()
