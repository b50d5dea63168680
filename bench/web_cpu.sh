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
source bench/xvfb.sh
work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"  # the screen bench/window_cpu.sh gives the window
XVFB_PID="$xvfb" node bench/web_figures.js "${1:-20}" "${2:-3}"
