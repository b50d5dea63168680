#!/usr/bin/env bash
# Builds the project, packs the issue's articles and starts the reader in the
# folder that holds the issue's two files: in a window when there is a desktop
# and the build has the window display, else in this terminal. Options after
# -- go to the reader (a --display there wins).
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target reader issue_files
cd build/default/issue
[ "${1:-}" = "--" ] && shift
display=()
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ../host/reader --help | grep -- '--display terminal|headless|window' >/dev/null; then
    display=(--display window)
fi
exec ../host/reader "${display[@]}" "$@"
