#!/bin/sh
# The terminal host's two response times in a real terminal (a tmux pane),
# taken from strace's timestamps of the reader's own system calls:
#   start-up to the drawn menu: from the reader's execve to the end of its
#     first full-screen write;
#   a key to its redrawn screen: from the wake-up of the host's ppoll on the
#     key's bytes to the end of the write that shows the result.
# strace slows every system call, so both are upper bounds. Esc is left out:
# it is held back 50 ms on purpose, to tell it from the start of a key's
# escape sequence.
#
# usage: bench/terminal_latency.sh [BUILD_DIR]   (default build/release)
set -eu
build=${1:-build/release}
reader=$(cd "$build" && pwd)/host/reader
pack=$(cd "$build" && pwd)/tools/pack_issue
command -v tmux >/dev/null || { echo "needs tmux" >&2; exit 1; }
command -v strace >/dev/null || { echo "needs strace" >&2; exit 1; }

work=$(mktemp -d)
sock=quagmz-latency-$$
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/articles" "$work/issue"
i=1
while [ $i -le 200 ]; do
    printf 'Line %d of a long editorial\r\n' $i >>"$work/articles/EDITOR.TXT"
    i=$((i + 1))
done
"$pack" "$work/articles" "$work/issue"

tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 30 \
    "cd '$work/issue' && COLORTERM=truecolor strace -f --seccomp-bpf -ttt -T -e trace=execve,ppoll,write -o '$work/trace' '$reader'; touch '$work/done'; sleep 60"

key() {
    sleep 0.15
    tmux -L "$sock" send-keys "$@"
}
sleep 0.5
for _ in 1 2 3 4 5; do key Down; key Up; done
key Enter
key Enter
for _ in 1 2 3 4 5; do key NPage; key PPage; done
key Escape
key Escape
key Escape
n=0
while [ ! -e "$work/done" ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done

# Keys in the order typed; the measurement after each is printed beside it.
awk -v keys="Down Up Down Up Down Up Down Up Down Up Enter Enter PgDn PgUp PgDn PgUp PgDn PgUp PgDn PgUp PgDn PgUp" '
function dur(line) { match(line, /<[0-9.]+>$/); return substr(line, RSTART + 1, RLENGTH - 2) + 0 }
function written(line) { match(line, /= [0-9]+ </); return substr(line, RSTART + 2, RLENGTH - 4) + 0 }
BEGIN { split(keys, name, " "); k = 0 }
/execve\(/ && t0 == 0 { t0 = $2 }
/ppoll\(/ && /= 1 \(\[\{fd=0/ { wake = $2 + dur($0) }
/write\(1,/ {
    end = $2 + dur($0)
    if (menu == 0) {
        if (written($0) < 2000) next  # the set-up before the first screen
        menu = end
        printf "start-up to the drawn menu: %.2f ms\n", (menu - t0) * 1000
    } else if (wake != 0 && k < length(name)) {
        k++
        us = (end - wake) * 1e6
        printf "%-6s to its redrawn screen: %7.0f us\n", name[k], us
        sum += us; if (us > worst) worst = us
        wake = 0
    }
}
END { if (k > 0) printf "keys: %d, mean %.0f us, worst %.0f us\n", k, sum / k, worst }
' "$work/trace"
