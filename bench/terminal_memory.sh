#!/usr/bin/env bash
# Memory of a program in the terminal display over a long run: the showcase
# (its tune plays the whole time) in a tmux pane of its own for MINUTES of
# emulated time (default 10), its resident size sampled every 30 s and its
# peak at the end. Flat means nothing grows with the run (no list of sound
# changes nobody drains, no frames kept).
# Usage: bench/terminal_memory.sh [BUILD_DIR] [MINUTES] [PROGRAM]
set -euo pipefail
build="$(cd "${1:-build/default}" && pwd)"
minutes="${2:-10}"
program="${3:-intro_showcase}"
command -v tmux >/dev/null || { echo "needs tmux" >&2; exit 1; }
socket="quagmz-memory-$$"
work="$(mktemp -d)"
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$build/issue"
tmux -L "$socket" -f /dev/null new-session -d -s main -x 100 -y 60 \
    "'$build/host/$program' --display terminal --until $((minutes * 60000)); echo \$? > '$work/status'; sleep 600"
pid=""
for _ in $(seq 100); do
    pid="$(pgrep -n -f "$build/host/$program --display terminal" || true)"
    [ -n "$pid" ] && break
    sleep 0.1
done
[ -n "$pid" ] || { echo "the program did not start" >&2; exit 1; }
kib() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$pid/status" 2>/dev/null || true; }
start=$(date +%s)
peak=0
while kill -0 "$pid" 2>/dev/null; do
    rss=$(kib VmRSS)
    hwm=$(kib VmHWM)
    [ -n "$hwm" ] && peak=$hwm
    [ -n "$rss" ] && echo "$(( $(date +%s) - start )) s: resident ${rss} KiB, peak ${hwm} KiB"
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
done
for _ in $(seq 50); do [ -s "$work/status" ] && break; sleep 0.1; done
echo "$program, ${minutes} min of emulated time in the terminal: peak resident ${peak} KiB, exit status $(cat "$work/status" 2>/dev/null || echo '?')"
