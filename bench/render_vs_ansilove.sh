#!/usr/bin/env bash
# magtool render against Debian's ansilove on the same pieces: the issue's
# seven ANSI pieces and one long piece of the corpus, each to a PNG of the
# same size (720 pixels wide, 9-dot cells). Run by hand:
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
    hyperfine -N --warmup 3 --runs 30 --export-json "$work/$name.json" --style basic \
        "$magtool render $piece -o $work/m.png" \
        "ansilove -q -c 80 -b 9 -o $work/a.png $piece" >/dev/null
    python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
m, a = r[0]["mean"] * 1000, r[1]["mean"] * 1000
print(f"{sys.argv[2]:28s} magtool {m:7.2f} ms   ansilove {a:7.2f} ms   ansilove/magtool {a / m:5.2f}x")
PY
done
