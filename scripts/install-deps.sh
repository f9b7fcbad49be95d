#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing need and is missing.
# Usage: scripts/install-deps.sh [--test]
set -euo pipefail

packages=(cmake ninja-build g++ python3 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64)
if [ "${1:-}" = --test ]; then
    packages+=(libgtest-dev xvfb xdotool imagemagick)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
