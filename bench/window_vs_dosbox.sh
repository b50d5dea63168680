#!/usr/bin/env bash
# Our window beside DOSBox (Debian's dosbox) in the same run, under one Xvfb
# of the bench's own, each with SDL's dummy audio driver: host CPU of
#   - the intro's main loop in our window (720x540, the picture 640x480) and
#     DOSBox running bench/dos/mode13.asm, a frame of the same work (wait for
#     the retrace, rotate nine DAC entries, copy 36 rows x 320 to A000h) in
#     a 640x480 window (scaler normal2x, aspect on);
#   - our reader waiting for a key on its menu (720x540) and DOSBox at a
#     prompt, bench/dos/idle.asm waiting in INT 16h (no scaler: DOSBox's
#     text mode of 640x400, which it corrects to 4:3 only when scaling).
# DOSBox draws through SDL's plain surface (output=surface: no OpenGL on
# Xvfb), cycles=auto (its default: 3000 cycles a millisecond for a real-mode
# program, a PC of about a 286's speed, which does this work in time), no
# frame skipped. Each is measured from /proc/PID/stat over SECONDS (default
# 20) once its window is there (and, for the intro, once its fade and the
# picture's coming in are over: 9 s of its own timeline after its window
# opens); the X server's CPU over the same time beside it.
# Usage: bench/window_vs_dosbox.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build/default}" && pwd)"
seconds="${2:-20}"
"$here/../scripts/ensure-packages.sh" dosbox nasm xvfb xdotool
source "$here/xvfb.sh"
work="$(mktemp -d)"
xvfb=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/c"
nasm -f bin -o "$work/c/MODE13.COM" "$here/dos/mode13.asm"
nasm -f bin -o "$work/c/IDLE.COM" "$here/dos/idle.asm"
start_xvfb "$work"
export SDL_AUDIODRIVER=dummy
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# DOSBox's configuration for one program: scaler, then the program.
dosbox_conf() {
    cat >"$work/dosbox-$2.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[render]
aspect=true
scaler=$1
frameskip=0
[cpu]
core=auto
cycles=auto
[autoexec]
mount c "$work/c"
c:
$2.COM
exit
CONF
}

# measure NAME TITLE SETTLE COMMAND...: starts COMMAND, waits for a window
# whose title matches TITLE, then SETTLE seconds, and sets size (the
# window's), cpu and x_cpu (% of one core) over $seconds; the program is
# ended after.
measure() {
    local name="$1" title="$2" settle="$3"
    shift 3
    "$@" >"$work/$name.log" 2>&1 &
    program=$!
    local window
    if ! window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n1); then
        echo "$name: no window came" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
    sleep "$settle"
    local p0 x0 t0 p1 x1 t1
    p0=$(ticks "$program"); x0=$(ticks "$xvfb"); t0=$(date +%s.%N)
    sleep "$seconds"
    p1=$(ticks "$program"); x1=$(ticks "$xvfb"); t1=$(date +%s.%N)
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=""
    read -r cpu x_cpu < <(awk -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v hz="$hz" \
        -v t0="$t0" -v t1="$t1" 'BEGIN { w = t1 - t0; printf "%.2f %.2f\n", 100 * p / hz / w, 100 * x / hz / w }')
}

dosbox_conf normal2x MODE13
dosbox_conf none IDLE
version=$(dosbox -version 2>/dev/null | grep -o 'version [^,]*' | head -n1)

cd "$build/issue"
measure intro qUaGMiReZ 9 "$build/host/intro" --display window --scale 1
intro=$cpu intro_x=$x_cpu intro_size=$size
measure mode13 "Program: *MODE13" 0 dosbox -conf "$work/dosbox-MODE13.conf"
mode13=$cpu mode13_x=$x_cpu mode13_size=$size
measure reader qUaGMiReZ 0 "$build/host/reader" --display window --scale 1
reader=$cpu reader_x=$x_cpu reader_size=$size
measure idle "Program: *IDLE" 0 dosbox -conf "$work/dosbox-IDLE.conf"
idle=$cpu idle_x=$x_cpu idle_size=$size

awk -v s="$seconds" -v v="$version" \
    -v i="$intro" -v ix="$intro_x" -v is="$intro_size" -v m="$mode13" -v mx="$mode13_x" -v ms="$mode13_size" \
    -v r="$reader" -v rx="$reader_x" -v rs="$reader_size" -v d="$idle" -v dx="$idle_x" -v ds="$idle_size" 'BEGIN {
    printf "host CPU over %d s in %% of one core, the X server beside it; DOSBox %s, cycles=auto\n", s, v
    printf "  intro main loop, our window %-9s        %5.2f %%  (X %5.2f %%)\n", is, i, ix
    printf "  the same work in DOSBox, %-9s         %5.2f %%  (X %5.2f %%)\n", ms, m, mx
    printf "  DOSBox / ours: %.1f\n", (i > 0 ? m / i : 0)
    printf "  the reader waiting for a key, ours %-9s %5.2f %%  (X %5.2f %%)\n", rs, r, rx
    printf "  DOSBox at a prompt (INT 16h), %-9s    %5.2f %%  (X %5.2f %%)\n", ds, d, dx
    if (r > 0) printf "  DOSBox / ours: %.1f\n", d / r
    else printf "  DOSBox / ours: - (ours under a clock tick of %d s)\n", s
}'
