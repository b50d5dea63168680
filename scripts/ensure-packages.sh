#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when missing.
# As root it runs apt-get; otherwise through sudo when that works without a
# terminal prompt failing; else it prints the exact command and stops.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev tmux)
# The window display (SDL2) and its end-to-end test: an X server of its own,
# keys typed into it, the window read back (xwd is in x11-apps).
packages+=(libsdl2-dev xvfb xdotool x11-apps)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive $line
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    echo "Installing with sudo: ${missing[*]}"
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive $line
else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  sudo apt-get update && sudo $line" >&2
    exit 1
fi
