#!/usr/bin/env bash
# Builds the issue and starts it as DOS did: its start-up batch file
# (QUAGMZ.BAT) on one emulated PC, the prompt, the intro, then the reader, in
# one window when there is a desktop and the build has the window display,
# else in this terminal. It installs only what building and running need
# (scripts/ensure-packages.sh --for start) and builds only quagmz and the
# issue's files.
#   ./start.sh [-jN] [--] [QUAGMZ OPTIONS...]
# -jN (or JOBS=N) builds with N jobs, by default one a core. The other options
# go to quagmz (./start.sh --help lists them). Ctrl-C asks "Terminate batch
# job (Y/N)?" as DOS did.
set -euo pipefail
cd "$(dirname "$0")"
jobs="${JOBS:-$(nproc)}"
case "${1:-}" in
    -j) jobs="${2:?-j needs a number of jobs}"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
esac
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "start.sh: the job count must be a whole number from 1, not \"$jobs\"" >&2
    exit 2
fi
scripts/ensure-packages.sh --for start
# build/default is the developers' tree too: one that ./test.sh (or a
# developer) configured with its tests keeps them while their toolchain is
# there; else the tree is configured without tests, benchmarks and the web
# font, which need the test command's packages.
if grep -qx 'QUAGMZ_TESTS:BOOL=ON' build/default/CMakeCache.txt 2>/dev/null &&
    [ -z "$(scripts/ensure-packages.sh --for test --missing)" ]; then
    cmake --preset default >/dev/null
else
    cmake --preset start >/dev/null
fi
cmake --build --preset default -j"$jobs" --target quagmz issue_files
[ "${1:-}" = "--" ] && shift
exec build/default/host/quagmz --issue build/default/issue "$@"
