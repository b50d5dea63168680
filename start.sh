#!/usr/bin/env bash
# Builds the project, packs the issue's articles and starts the reader in the
# folder that holds the issue's two files. Options after -- go to the reader.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target reader issue_files
cd build/default/issue
[ "${1:-}" = "--" ] && shift
exec ../host/reader "$@"
