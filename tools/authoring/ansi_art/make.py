#!/usr/bin/env python3
"""Draws the issue's generated ANSI pieces and writes them as issue/articles/*.ANS.

    make.py [--preview DIR] [PIECE ...]

Each piece is drawn as a canvas, written as bytes, then run through our model
of the reader's renderer and compared cell for cell with the canvas. With
--preview, each piece is also written as an .BIN of all its captured lines
(open it with ansilove -t bin -c 80) and, when ansilove is installed, a PNG.
"""

import importlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

import ansi  # noqa: E402

PIECES = ["staff", "release"]
MAX_BYTES = 18000


def main(argv):
    preview = None
    names = []
    i = 0
    while i < len(argv):
        if argv[i] == "--preview":
            preview = argv[i + 1]
            i += 2
        else:
            names.append(argv[i])
            i += 1
    names = names or PIECES
    out_dir = os.path.join(HERE, "..", "..", "..", "issue", "articles")
    os.makedirs(out_dir, exist_ok=True)
    for name in names:
        mod = importlib.import_module(name)
        data, canvas = mod.build()
        lines = ansi.check(data, canvas, name)
        assert len(data) <= MAX_BYTES, (name, len(data))
        # Only CR and LF of the control bytes: no tabs, no EOF marker, no SAUCE.
        assert all(b >= 27 or b in (10, 13) for b in data), name
        path = os.path.join(out_dir, name.upper() + ".ANS")
        with open(path, "wb") as f:
            f.write(data)
        used = sorted(features(data))
        print(f"{name.upper()}.ANS: {len(data)} bytes, {len(lines)} lines captured, "
              f"{canvas.h} drawn; uses {' '.join(used)}")
        if preview:
            os.makedirs(preview, exist_ok=True)
            binp = os.path.join(preview, name + ".bin")
            with open(binp, "wb") as f:
                f.write(ansi.lines_to_bin(lines[:max(canvas.h, 1)]))
            if shutil.which("ansilove"):
                subprocess.run(["ansilove", "-q", "-c", "80", "-t", "bin", "-o",
                                os.path.join(preview, name + ".png"), binp],
                               check=False, stdout=subprocess.DEVNULL)


def features(data):
    """The escape sequences and attributes a piece uses."""
    found = set()
    i = 0
    while i < len(data):
        if data[i] == 27 and i + 1 < len(data) and data[i + 1] == ord("["):
            j = i + 2
            while j < len(data) and not chr(data[j]).isalpha():
                j += 1
            letter = chr(data[j])
            if letter == "m":
                for p in data[i + 2:j].decode().split(";"):
                    if p == "1":
                        found.add("bright")
                    elif p == "5":
                        found.add("blink")
                    elif p == "0" or p == "":
                        found.add("reset")
                    elif p.startswith("4"):
                        found.add("bg")
                    elif p.startswith("3"):
                        found.add("fg")
            else:
                found.add(letter)
            i = j + 1
        else:
            i += 1
    return found


if __name__ == "__main__":
    main(sys.argv[1:])
