#!/usr/bin/env bash
# Encoding speed of each video format: the showcase's first SECONDS (default
# 30) of emulated time written headless at 1600x1200 (the GIF at its 640x480),
# timed with hyperfine; the run itself without a video for comparison. Then
# the .mp4 against the encoder's limit, in the same run: ffmpeg's own program
# (Debian's ffmpeg) giving libx264 the same pictures (the .mkv's, which are
# the .mp4's before their 4:2:0 step, converted once beforehand to raw 4:2:0
# in memory, in RAW_DIR, default /dev/shm: 2.9 MB a frame, 6 GB for 30 s)
# with the identical settings. It prints each format's speed against real
# time, the .mp4's share of the encoder's limit, and whether every run of a
# format wrote the same bytes.
# The targets: the .mp4 at 90 % of the limit or more, .mkv and .webm at twice
# real time or more.
# Usage: bench/video_speed.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
build="$(cd "${1:-build/default}" && pwd)"
seconds="${2:-30}"
runs="${3:-3}"
raw_dir="${RAW_DIR:-/dev/shm}"
"$(dirname "$0")/../scripts/ensure-packages.sh" hyperfine ffmpeg
showcase="$build/host/intro_showcase"
work="$(mktemp -d)"
raw="$(mktemp -p "$raw_dir" video_speed.XXXXXX.yuv)"
trap 'rm -rf "$work" "$raw"' EXIT
run="$showcase --display headless --until $((seconds * 1000))"

# Before every timed run, the digest of each video written so far: every run
# of a format must leave the same bytes.
cat >"$work/digests.sh" <<EOF
#!/bin/sh
for f in "$work"/v.*; do [ -f "\$f" ] && md5sum "\$f"; done >>"$work/digests"
exit 0
EOF
chmod +x "$work/digests.sh"

# --until ends the run with status 124, which is its normal end here.
hyperfine --runs "$runs" -i --prepare "$work/digests.sh" \
    --export-markdown "$work/formats.md" --export-json "$work/formats.json" \
    -n "no video" "$run" \
    -n ".mkv (FFV1, FLAC)" "$run --video $work/v.mkv" \
    -n ".webm (VP9, Opus)" "$run --video $work/v.webm" \
    -n ".gif" "$run --video $work/v.gif"

# The .mkv's pictures as the raw 4:2:0 frames x264 takes (BT.709, limited range).
ffmpeg -v error -y -i "$work/v.mkv" -an -fps_mode passthrough \
    -vf scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int \
    -pix_fmt yuv420p -f rawvideo "$raw"
# host/record/encoder.cpp's settings: 70.086 Hz (1796/125875 s a frame), a key
# frame every two seconds, ultrafast tuned for PSNR with 8x8 transforms,
# High profile level 5.0, CRF 18, 8 threads, bit-exact.
x264="ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 1600x1200 -framerate 125875/1796 \
-i $raw -c:v libx264 -preset ultrafast -tune psnr -x264-params 8x8dct=1 -profile:v high \
-level 5.0 -crf 18 -g 140 -threads 8 -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
-color_range tv -flags +bitexact -fflags +bitexact -f mp4 $work/limit.mp4"
hyperfine --runs "$runs" -i --prepare "$work/digests.sh" \
    --export-markdown "$work/mp4.md" --export-json "$work/mp4.json" \
    -n ".mp4 (H.264, AAC)" "$run --video $work/v.mp4" \
    -n "x264 alone, from raw frames in memory" "$x264"
"$work/digests.sh"

cat "$work/formats.md"
tail -n +3 "$work/mp4.md"
echo
for f in "$work"/v.*; do echo "$(basename "$f"): $(stat -c %s "$f") bytes"; done
python3 - "$work" "$seconds" <<'EOF'
import json, re, sys
work, seconds = sys.argv[1], float(sys.argv[2])
means = {}
for name in ("formats", "mp4"):
    for r in json.load(open(f"{work}/{name}.json"))["results"]:
        means[r["command"]] = r["mean"]
def mean(prefix):
    return next(v for k, v in means.items() if k.startswith(prefix))
def settings(path):
    # x264 writes its settings into the stream: the two must be the same.
    data = open(path, "rb").read()
    m = re.search(rb"x264 - core [^\0]*", data)
    return m.group(0) if m else None
same = settings(f"{work}/v.mp4") == settings(f"{work}/limit.mp4") is not None
limit = mean("x264 alone")
print(f".mp4: {limit / mean('.mp4') * 100:.0f} % of the encoder's limit "
      f"({mean('.mp4'):.2f} s against {limit:.2f} s; x264's settings the same: "
      f"{'yes' if same else 'NO'})")
for ext in (".mkv", ".webm", ".gif"):
    print(f"{ext}: {seconds / mean(ext):.1f} x real time")
digests = {}
for line in open(f"{work}/digests"):
    digest, path = line.split()
    digests.setdefault(path.rsplit("/", 1)[1], set()).add(digest)
for name, d in sorted(digests.items()):
    print(f"{name}: {'the same bytes every run' if len(d) == 1 else 'DIFFERENT BYTES'}")
EOF
uptime
