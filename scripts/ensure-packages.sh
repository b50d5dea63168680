#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when missing.
# As root it runs apt-get; otherwise through sudo when that works without a
# terminal prompt failing; else it prints the exact command and stops.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev tmux)
# The terminal's pictures in pixels and symbols (chafa), and sixel2png for their test.
packages+=(libchafa-dev libsixel-bin)
# The window display (SDL2) and its end-to-end test: an X server of its own,
# keys typed into it, the window read back (xwd is in x11-apps).
packages+=(libsdl2-dev xvfb xdotool x11-apps)
# Videos (--video): FFmpeg's libraries, with Debian's x264, libvpx and libopus
# behind them; libswscale converts the pictures the tests read back.
packages+=(libavformat-dev libavcodec-dev libavutil-dev libswscale-dev)
# A window manager for the full-screen test (its recommends, a settings GUI in
# Qt among them, are not needed).
bare_packages=(openbox)
# The browser tests: Debian's chromium, driven through playwright-core (npm).
packages+=(chromium)
# The VGA web font (fontTools, brotli for WOFF2) and the HTML checker of the site tests.
packages+=(python3-fonttools python3-brotli tidy)
# The web page's build: Debian's emscripten, whose optimiser needs node-acorn.
packages+=(emscripten node-acorn)
# The install: the Debian package (cpack finds its dependencies with file and
# dpkg-shlibdeps) checked with lintian, the desktop entry and
# the AppStream metadata validated.
packages+=(dpkg-dev file lintian desktop-file-utils appstream)
command -v npm >/dev/null 2>&1 || packages+=(npm)
packages+=("$@")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_bare=()
for p in "${bare_packages[@]}"; do installed "$p" || missing_bare+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_bare[@]} -eq 0 ] && exit 0

# The installs to run, each one apt-get command line (package names hold no
# spaces, so each splits into its words where it is run).
commands=()
[ ${#missing[@]} -gt 0 ] && commands+=("apt-get install -y ${missing[*]}")
[ ${#missing_bare[@]} -gt 0 ] && commands+=("apt-get install -y --no-install-recommends ${missing_bare[*]}")
# Runs them as root, or through sudo ($1 empty or "sudo").
run_installs() {
    $1 apt-get update -qq
    for c in "${commands[@]}"; do $1 env DEBIAN_FRONTEND=noninteractive $c; done
}

all=("${missing[@]}" "${missing_bare[@]}")
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${all[*]}"
    run_installs ""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    echo "Installing with sudo: ${all[*]}"
    run_installs sudo
else
    echo "These Debian packages are missing: ${all[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    line="sudo apt-get update"
    for c in "${commands[@]}"; do line="$line && sudo $c"; done
    echo "  $line" >&2
    exit 1
fi
