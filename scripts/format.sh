#!/usr/bin/env bash
# Formats every C++ file of the project with the committed .clang-format and
# Debian's clang-format; "scripts/format.sh --check" changes nothing and fails,
# naming the files, when any would change.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    unformatted=()
    for f in "${files[@]}"; do
        clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
    done
    if [ ${#unformatted[@]} -gt 0 ]; then
        echo "not formatted (run scripts/format.sh): ${unformatted[*]}" >&2
        exit 1
    fi
    echo "format: ${#files[@]} files as .clang-format has them"
else
    clang-format -i "${files[@]}"
fi
