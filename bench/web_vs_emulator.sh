#!/usr/bin/env bash
# The page against js-dos, in the same run and the same chromium (headless,
# software GL): CPU, weight and first frames of the page's intro and reader,
# of js-dos running bench/dos/mode13.asm, of js-dos at its prompt, and
# chromium's floor beside them (bench/web_vs_emulator.js). js-dos comes from
# npm into bench/web_emulator/ (the version its package.json pins) and is
# served from there with everything else by the bench's own server: nothing
# is fetched while it runs. Needs the page (cmake --build --preset web).
# Usage: bench/web_vs_emulator.sh [SECONDS] [ROUNDS]   (default 15 s, 1 round)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh nasm zip >/dev/null
scripts/ensure-node-modules.sh
site="${QUAGMZ_SITE:-build/web/site}"
[ -f "$site/index.html" ] || { echo "no page in $site: cmake --preset web && cmake --build --preset web" >&2; exit 1; }
if [ ! -f bench/web_emulator/node_modules/js-dos/dist/js-dos.js ] ||
   [ bench/web_emulator/package-lock.json -nt bench/web_emulator/node_modules/.package-lock.json ]; then
    (cd bench/web_emulator && npm ci --no-audit --no-fund --loglevel=error)
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The bundles: js-dos's .jsdos is a zip of the C: drive with .jsdos/dosbox.conf.
nasm -f bin -o "$work/MODE13.COM" bench/dos/mode13.asm
bundle() {  # NAME AUTOEXEC-LINES...
    local name="$1" dir="$work/$1"
    shift
    mkdir -p "$dir/.jsdos"
    cp "$work/MODE13.COM" "$dir/"
    {
        printf '[sdl]\nautolock=false\n\n[dosbox]\nmachine=svga_s3\nmemsize=16\n\n'
        printf '[cpu]\ncore=auto\ncputype=auto\ncycles=auto\n\n[mixer]\nnosound=true\n\n'
        printf '[autoexec]\n'
        printf '%s\n' "$@"
    } >"$dir/.jsdos/dosbox.conf"
    (cd "$dir" && zip -qr "../$name.jsdos" .jsdos MODE13.COM)
}
bundle program 'mount c .' 'c:' 'MODE13.COM'
bundle prompt 'mount c .' 'c:'
node bench/web_vs_emulator.js "$work" "${1:-15}" "${2:-1}"
