#!/usr/bin/env bash
# Installs the Debian packages the project needs, when missing:
#   scripts/ensure-packages.sh [--for start|test] [--dry-run|--missing] [PACKAGE...]
# --for start: what building and running the programs needs (./start.sh);
# --for test (the default): that and the test and web toolchain (./test.sh).
# PACKAGE...: more packages to add to the list (the scripts that need a tool
# of their own). Before it installs, it says what and how much (apt's figures
# from a simulated install). --dry-run prints the list a bare Debian 12 would
# need, one package a line (from the lists below, whatever this machine
# holds), and installs nothing; --missing prints those of them this machine
# lacks, and installs nothing.
# As root it runs apt-get; otherwise through sudo when that works without a
# terminal prompt; else it prints the exact command and stops.
set -euo pipefail

purpose=test
dry_run=0
only_missing=0
extra=()
while [ $# -gt 0 ]; do
    case "$1" in
        --for)
            [ $# -ge 2 ] || { echo "ensure-packages.sh: --for needs start or test" >&2; exit 2; }
            purpose="$2"
            shift 2
            ;;
        --for=*) purpose="${1#--for=}"; shift ;;
        --dry-run) dry_run=1; shift ;;
        --missing) only_missing=1; shift ;;
        -*) echo "ensure-packages.sh: unknown option \"$1\" (--for start|test, --dry-run, --missing)" >&2; exit 2 ;;
        *) extra+=("$1"); shift ;;
    esac
done
case "$purpose" in
    start | test) ;;
    *) echo "ensure-packages.sh: --for takes start or test, not \"$purpose\"" >&2; exit 2 ;;
esac

# Building and running: the compiler, CMake, pkg-config, ncursesw (the
# terminal), libpng (screenshots, the build's pictures) and SDL2 (the window,
# and the speaker through its audio), whose -dev packages bring the libraries
# the programs load at run time.
packages=(cmake g++ make pkg-config libncurses-dev libpng-dev libsdl2-dev)
# The terminal's pictures in pixels and symbols (chafa).
packages+=(libchafa-dev)
bare_packages=()
if [ "$purpose" = test ]; then
    # The tests and benchmarks, and the reader driven inside tmux.
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux)
    # sixel2png, which reads the terminal's sixel pictures back in their test.
    packages+=(libsixel-bin)
    # The ANSI display's tests: a VT emulator (pyte) that reads what a
    # caller is sent, and a real telnet client behind systemd's socket
    # activation.
    packages+=(python3-pyte telnet systemd)
    # The window's end-to-end test: an X server of its own, keys typed into
    # it, the window read back (xwd is in x11-apps).
    packages+=(xvfb xdotool x11-apps)
    # Videos (--video): FFmpeg's libraries, with Debian's x264, libvpx and
    # libopus behind them; libswscale converts the pictures the tests read back.
    packages+=(libavformat-dev libavcodec-dev libavutil-dev libswscale-dev)
    # A window manager for the full-screen test (its recommends, a settings
    # GUI in Qt among them, are not needed).
    bare_packages+=(openbox)
    # The browser tests: Debian's chromium, driven through playwright-core (npm).
    packages+=(chromium)
    # The VGA web font (fontTools, brotli for WOFF2) and the HTML checker of the site tests.
    packages+=(python3-fonttools python3-brotli tidy)
    # The web page's build: Debian's emscripten, whose optimiser needs node-acorn.
    packages+=(emscripten node-acorn)
    # The install: the Debian package (cpack finds its dependencies with file
    # and dpkg-shlibdeps) checked with lintian, the desktop entry and the
    # AppStream metadata validated.
    packages+=(dpkg-dev file lintian desktop-file-utils appstream)
    # npm (which brings node) unless the machine has an npm of its own; a
    # bare machine has none.
    if [ "$dry_run" = 1 ] || ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
fi
packages+=("${extra[@]+"${extra[@]}"}")

if [ "$dry_run" = 1 ]; then
    printf '%s\n' "${packages[@]}" "${bare_packages[@]+"${bare_packages[@]}"}"
    exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_bare=()
for p in "${bare_packages[@]+"${bare_packages[@]}"}"; do installed "$p" || missing_bare+=("$p"); done
if [ "$only_missing" = 1 ]; then
    printf '%s\n' "${missing[@]+"${missing[@]}"}" "${missing_bare[@]+"${missing_bare[@]}"}" | grep . || true
    exit 0
fi
[ ${#missing[@]} -eq 0 ] && [ ${#missing_bare[@]} -eq 0 ] && exit 0

# The installs to run, each one apt-get command line (package names hold no
# spaces, so each splits into its words where it is run).
commands=()
[ ${#missing[@]} -gt 0 ] && commands+=("apt-get install -y ${missing[*]}")
[ ${#missing_bare[@]} -gt 0 ] && commands+=("apt-get install -y --no-install-recommends ${missing_bare[*]}")
all=("${missing[@]+"${missing[@]}"}" "${missing_bare[@]+"${missing_bare[@]}"}")

# What the installs bring and weigh, in apt's words, from a simulated install
# of each ("N newly installed", "Need to get", "After this operation"); apt's
# lists must be there for it, so this comes after apt-get update where that runs.
show_size() {
    local c summary
    for c in "${commands[@]}"; do
        # shellcheck disable=SC2086  # each command splits into its words
        summary=$(LC_ALL=C ${c/ -y / --assume-no -o Debug::NoLocking=1 } 2>/dev/null |
            grep -E "newly installed|^Need to get|^After this operation" || true)
        [ -n "$summary" ] && sed 's/^/  /' <<<"$summary"
    done
    return 0
}

# Runs them as root, or through sudo ($1 empty or "sudo").
run_installs() {
    $1 apt-get update -qq
    echo "Installing for ./$purpose.sh: ${all[*]}"
    show_size
    for c in "${commands[@]}"; do $1 env DEBIAN_FRONTEND=noninteractive $c; done
}

if [ "$(id -u)" -eq 0 ]; then
    run_installs ""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    echo "(with sudo)"
    run_installs sudo
else
    echo "These Debian packages are missing for ./$purpose.sh: ${all[*]}" >&2
    show_size >&2
    echo "Install them as root, then run this again:" >&2
    line="sudo apt-get update"
    for c in "${commands[@]}"; do line="$line && sudo $c"; done
    echo "  $line" >&2
    exit 1
fi
