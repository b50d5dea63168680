#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with the sanitizers) and runs each for
# the given number of seconds (default 600), starting from the seed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
scripts/ensure-packages.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
targets=(render_fuzz index_fuzz uncrunch_fuzz ports_fuzz scroll_fuzz resources_fuzz png_fuzz png_encode_fuzz sauce_fuzz
    magtool_index_fuzz menus_fuzz settings_fuzz key_script_fuzz batch_fuzz telnet_fuzz ansi_keys_fuzz door_files_fuzz)
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]}"
work="build/fuzz/corpora"
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    seeds=("fuzz/seeds/$target")
    [ "$target" = render_fuzz ] && [ -d ../shared/corpus/ansi ] && seeds+=(../shared/corpus/ansi ../shared/corpus/text)
    echo "== $target for ${seconds}s"
    log="build/fuzz/$target.log"
    status=0
    max_len=20000
    [ "$target" = ports_fuzz ] && max_len=600  # 200 operations; longer runs only repeat mode sets
    [ "$target" = scroll_fuzz ] && max_len=7152  # the settings header, then at most the 7000-byte text area
    [ "$target" = resources_fuzz ] && max_len=24576  # the issue's five text files (its font is 18 KB)
    [ "$target" = sauce_fuzz ] && max_len=1024  # only the last 128 bytes are read
    [ "$target" = png_encode_fuzz ] && max_len=4096  # the pixels are the bytes cycled
    [ "$target" = settings_fuzz ] && max_len=4096  # a settings file is a few short lines
    [ "$target" = batch_fuzz ] && max_len=4096  # a batch file of a few dozen lines, then keys
    [ "$target" = telnet_fuzz ] && max_len=4096  # the reads' cut, then a read's worth of bytes
    [ "$target" = ansi_keys_fuzz ] && max_len=1024  # the times' step, then keys and sequences
    [ "$target" = door_files_fuzz ] && max_len=16384  # the largest drop file read
    "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -print_final_stats=1 \
        "$work/$target" "${seeds[@]}" >"$log" 2>&1 || status=$?
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|ERROR|SUMMARY' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "$target found a problem (log: $log)" >&2
        exit 1
    fi
done
