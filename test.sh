#!/usr/bin/env bash
# Installs what the tests need (scripts/ensure-packages.sh --for test), builds
# the project and its web page and runs every test.
#   ./test.sh [-jN] [asan]
# -jN (or JOBS=N) builds and tests with N jobs, by default one a core; "asan"
# does it all in the AddressSanitizer and UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")"
jobs="${JOBS:-$(nproc)}"
preset=default
while [ $# -gt 0 ]; do
    case "$1" in
        -j) jobs="${2:?-j needs a number of jobs}"; shift 2 ;;
        -j*) jobs="${1#-j}"; shift ;;
        --jobs=*) jobs="${1#--jobs=}"; shift ;;
        default | asan) preset="$1"; shift ;;
        *) echo "test.sh: unknown argument \"$1\" (-jN, asan)" >&2; exit 2 ;;
    esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "test.sh: the job count must be a whole number from 1, not \"$jobs\"" >&2
    exit 2
fi
scripts/ensure-packages.sh --for test
scripts/ensure-node-modules.sh
# The web page first: its tests in the suite below load it.
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$jobs"
ctest --preset "$preset" -j"$jobs"
