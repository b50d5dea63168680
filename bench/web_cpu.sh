#!/usr/bin/env bash
# The web page's figures (bench/web_figures.js): chromium in a window of an
# Xvfb of its own, and the native window (build/default) beside it on the
# same screen, in turn, ROUNDS times (default 3), SECONDS (default 20) each.
# Usage: bench/web_cpu.sh [SECONDS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, xdotool)" >&2; exit 1; }
done
work="$(mktemp -d)"
exec 3>"$work/displayfd"
# The screen bench/window_cpu.sh gives the window.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
DISPLAY=":$(head -n1 "$work/displayfd")" XVFB_PID="$xvfb" node bench/web_figures.js "${1:-20}" "${2:-3}"
