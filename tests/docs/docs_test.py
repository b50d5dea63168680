#!/usr/bin/env python3
"""The documents a newcomer reads: every link of README.md and docs/ leads to
a file of the tree (and to a heading of it, for a link with #), and the
options reference is what make_manual makes from the programs' own tables.

    docs_test.py SOURCE_DIR MAKE_MANUAL
"""
import os
import re
import subprocess
import sys
import tempfile

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~)")


def slug(heading):
    """A heading's anchor, as GitHub makes it."""
    text = re.sub(r"`|\*|_(?=\W)|(?<=\W)_", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    """The lines of a Markdown file outside its fenced code blocks."""
    inside = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, line


def anchors(path):
    found = set()
    for _, line in prose_lines(path):
        m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            base = slug(m.group(1))
            name, n = base, 1
            while name in found:  # a repeated heading gets -1, -2, ...
                name, n = f"{base}-{n}", n + 1
            found.add(name)
    return found


def documents(source):
    yield os.path.join(source, "README.md")
    for root, dirs, files in os.walk(os.path.join(source, "docs")):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(root, name)


def broken_links(source):
    problems = []
    for doc in documents(source):
        for number, line in prose_lines(doc):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):  # https:, mailto: leave the tree
                    continue
                file, _, anchor = target.partition("#")
                path = os.path.normpath(os.path.join(os.path.dirname(doc), file)) if file else doc
                where = f"{os.path.relpath(doc, source)}:{number}"
                if not os.path.exists(path):
                    problems.append(f"{where}: {target}: no such file")
                elif anchor and path.endswith(".md") and anchor not in anchors(path):
                    problems.append(f"{where}: {target}: no such heading in {os.path.relpath(path, source)}")
    return problems


def stale_reference(source, make_manual):
    committed = os.path.join(source, "docs", "reference", "options.md")
    with tempfile.TemporaryDirectory() as tmp:
        made = os.path.join(tmp, "options.md")
        subprocess.run([make_manual, "--markdown", made], check=True)
        with open(made, encoding="utf-8") as f:
            want = f.read()
    try:
        with open(committed, encoding="utf-8") as f:
            have = f.read()
    except FileNotFoundError:
        have = None
    if have == want:
        return []
    return ["docs/reference/options.md differs from the options table: "
            "cmake --build --preset default --target options_reference writes it anew"]


def main():
    source, make_manual = sys.argv[1], sys.argv[2]
    failed = 0
    for name, problems in (("links resolve", broken_links(source)),
                           ("the options reference is the table's", stale_reference(source, make_manual))):
        for p in problems:
            print(p)
        print(f"{'ok' if not problems else 'FAILED'}: {name}")
        failed += bool(problems)
    print(f"{2 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
