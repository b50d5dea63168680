#!/usr/bin/env bash
# magtool render against Debian's ansilove on the same pieces: the issue's
# seven ANSI pieces and one long piece of the corpus, each to a PNG 720 pixels
# wide (9-dot cells), in the same run: the time of each and the size of its
# PNG per thousand pixels (the two draw a piece to different heights), and the
# CPU time of each, and magtool's time when it replaces the PNG it wrote. Run by hand:
#   bench/render_vs_ansilove.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
scripts/ensure-packages.sh hyperfine ansilove
magtool="$build/tools/magtool"
[ -x "$magtool" ] || { echo "no $magtool: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pieces=(issue/articles/*.ANS)
[ -f ../shared/corpus/ansi/tf_scene_ug12open.ans ] && pieces+=(../shared/corpus/ansi/tf_scene_ug12open.ans)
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
    python3 - "$work/$name.json" "$name" "$work/m.png" "$work/a.png" "$work/$name.replace.json" <<'PY'
import json, os, struct, sys
r = json.load(open(sys.argv[1]))["results"]
m, a = r[0]["mean"] * 1000, r[1]["mean"] * 1000
replacing = json.load(open(sys.argv[5]))["results"][0]["mean"] * 1000
# CPU time (user and system), steadier than the wall clock on a busy machine.
mc, ac = [(x["user"] + x["system"]) * 1000 for x in r]
def per_kpx(png):
    with open(png, "rb") as f:
        w, h = struct.unpack(">II", f.read(24)[16:24])
    return os.path.getsize(png), w, h, os.path.getsize(png) * 1000 / (w * h)
ms, mw, mh, mk = per_kpx(sys.argv[3])
as_, aw, ah, ak = per_kpx(sys.argv[4])
print(f"{sys.argv[2]:22s} magtool {m:6.2f} ms {ms:6d} B {mw}x{mh} {mk:5.2f} B/kpx   "
      f"ansilove {a:6.2f} ms {as_:6d} B {aw}x{ah} {ak:5.2f} B/kpx   "
      f"ansilove/magtool {a / m:5.2f}x (CPU {mc:5.2f} / {ac:5.2f} ms: {ac / mc:5.2f}x)   "
      f"magtool replacing its PNG {replacing:6.2f} ms")
PY
done
