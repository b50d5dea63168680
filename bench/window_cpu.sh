#!/usr/bin/env bash
# Host CPU of a program in the window display, measured over SECONDS (default
# 30) under an Xvfb of its own with SDL's dummy audio driver: the reader while
# it waits for a key on its menu screen, or the intro (or the showcase, whose
# band changes more rows a second) while its main loop runs (after its fade and
# in-transition).
# Usage: bench/window_cpu.sh [BUILD_DIR] [SECONDS] [reader|intro|intro_showcase]
set -euo pipefail
build="$(cd "${1:-build/default}" && pwd)"
seconds="${2:-30}"
program="${3:-reader}"
case "$program" in
    reader) settle=2; what="reader waiting for a key" ;;   # start-up and the first picture
    intro) settle=9; what="intro's main loop" ;;           # the fade and the picture coming in
    intro_showcase) settle=9; what="showcase's main loop" ;;
    *) echo "program must be reader, intro or intro_showcase" >&2; exit 2 ;;
esac
for tool in Xvfb; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb)" >&2; exit 1; }
done
source "$(dirname "$0")/xvfb.sh"
work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "${reader:-}" ] && kill "$reader" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
cd "$build/issue"
SDL_AUDIODRIVER=dummy "$build/host/$program" --display window --scale 1 >"$work/program.log" 2>&1 &
reader=$!
sleep "$settle"
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
r0=$(ticks "$reader"); x0=$(ticks "$xvfb"); t0=$(date +%s.%N)
sleep "$seconds"
r1=$(ticks "$reader"); x1=$(ticks "$xvfb"); t1=$(date +%s.%N)
awk -v r="$((r1 - r0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v what="$what" 'BEGIN {
    wall = t1 - t0
    printf "%s in the window: %.2f %% of one core over %.1f s (X server: %.2f %%)\n",
           what, 100 * r / hz / wall, wall, 100 * x / hz / wall
}'
