#!/usr/bin/env bash
# magtool render against Debian's ansilove and the best PNG optimisers, on the
# issue's seven ANSI pieces, its text articles and one long piece of the
# corpus, each to a PNG 720 pixels wide (9-dot cells), in the same run. For
# each piece: the wall time of each program (whole process, a new file each
# run) and their ratio, with the CPU times; magtool's PNG bytes beside those
# of `optipng -o7` and `zopflipng -m` run on a copy of it (the same pixels),
# and the ratios; and magtool's time when it replaces the PNG it wrote. A
# piece is marked where magtool is less than 5x ansilove's speed or larger
# than optipng's file. Run by hand:
#   bench/render_vs_ansilove.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
scripts/ensure-packages.sh hyperfine ansilove optipng zopfli
magtool="$build/tools/magtool"
[ -x "$magtool" ] || { echo "no $magtool: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pieces=(issue/articles/*.ANS issue/articles/*.TXT)
[ -f ../shared/corpus/ansi/tf_scene_ug12open.ans ] && pieces+=(../shared/corpus/ansi/tf_scene_ug12open.ans)
printf '%-22s %8s %8s %6s %8s %8s %8s %6s %6s %9s\n' piece "ours ms" "ansi ms" speed \
    "ours B" "optipng" "zopfli" /opt /zop "replace"
for piece in "${pieces[@]}"; do
    name=$(basename "$piece")
    # Each run writes a new file, as a site's build does. Over a PNG that
    # stood there magtool syncs the new one to the disk before the rename, so
    # a crash keeps the old picture or the new (ansilove writes in place):
    # that time is measured apart.
    hyperfine -N --warmup 3 --runs 30 --export-json "$work/$name.json" --style basic \
        --prepare "rm -f $work/m.png $work/a.png" \
        "$magtool render $piece -o $work/m.png" \
        "ansilove -q -c 80 -b 9 -o $work/a.png $piece" >/dev/null
    hyperfine -N --warmup 3 --runs 30 --export-json "$work/$name.replace.json" --style basic \
        "$magtool render $piece -o $work/m.png" >/dev/null
    cp "$work/m.png" "$work/o.png"
    optipng -quiet -force -o7 "$work/o.png"
    zopflipng -m -y "$work/m.png" "$work/z.png" >/dev/null
    python3 - "$work/$name.json" "$name" "$work/m.png" "$work/o.png" "$work/z.png" \
        "$work/$name.replace.json" <<'PY'
import json, os, sys
r = json.load(open(sys.argv[1]))["results"]
m, a = r[0]["mean"] * 1000, r[1]["mean"] * 1000
# CPU time (user and system), steadier than the wall clock on a busy machine.
mc, ac = [(x["user"] + x["system"]) * 1000 for x in r]
replacing = json.load(open(sys.argv[6]))["results"][0]["mean"] * 1000
ours, opt, zop = (os.path.getsize(p) for p in sys.argv[3:6])
marks = ("" if a / m >= 5 else " slower than 5x") + ("" if ours <= opt else " larger than optipng")
print(f"{sys.argv[2]:22s} {m:8.2f} {a:8.2f} {a / m:5.2f}x {ours:8d} {opt:8d} {zop:8d} "
      f"{ours / opt:6.3f} {ours / zop:6.3f} {replacing:8.2f}   (CPU {mc:.2f} / {ac:.2f} ms: "
      f"{ac / mc:.2f}x){marks}")
PY
done
