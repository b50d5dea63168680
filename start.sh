#!/usr/bin/env bash
# Builds the project and starts the issue as DOS did: its start-up batch file
# (QUAGMZ.BAT) on one emulated PC, the prompt, the intro, then the reader, in
# one window when there is a desktop and the build has the window display,
# else in this terminal. Options go to quagmz (see build/default/host/quagmz
# --help); "--" before them is allowed. Ctrl-C asks "Terminate batch job
# (Y/N)?" as DOS did.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target quagmz issue_files
[ "${1:-}" = "--" ] && shift
exec build/default/host/quagmz --issue build/default/issue "$@"
