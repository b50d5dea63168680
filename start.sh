#!/usr/bin/env bash
# Builds the project and starts the issue as its start-up batch file did on
# DOS: first the intro, then the reader, in the folder that holds the issue's
# two files. Both open a window when there is a desktop and the build has the
# window display, else they run in this terminal. Options after -- go to the
# reader (a --display there wins). Closing the intro's window (or Ctrl-C)
# stops there, as answering "terminate batch job" did.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target reader intro issue_files
cd build/default/issue
[ "${1:-}" = "--" ] && shift
display=()
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ../host/reader --help | grep -- '--display terminal|headless|window' >/dev/null; then
    display=(--display window)
fi
status=0
../host/intro "${display[@]}" || status=$?
if [ "$status" -eq 130 ]; then
    exit 130
fi
exec ../host/reader "${display[@]}" "$@"
