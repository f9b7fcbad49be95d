#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from the sources (debian/, dpkg-buildpackage), as
# a Debian builder would from the tarball, and writes them to OUTPUT_DIR
# (build/package by default):
#   pallumo_VERSION_ARCH.deb   the command-line setter, its manual page, the udev
#                              rule and the modules-load entry for the display buses
#   dimverta_VERSION_ARCH.deb  the tray application, its manual page, desktop entry,
#                              metainfo and icons; it depends on pallumo for the buses' rights
# Prints their paths. The same sources give the same packages. DEB_BUILD_OPTIONS
# is dpkg-buildpackage's (nocheck: without the unit tests).
# Usage: scripts/package-deb.sh [OUTPUT_DIR]
set -euo pipefail
out=$(realpath -m "${1:-build/package}")
cd "$(dirname "$0")/.."
scripts/install-deps.sh linux deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$(scripts/source-tarball.sh "$work")
tar -xzf "$tarball" -C "$work"
# Whatever else debian/control names for this release, as its builders install it.
if ! (cd "${tarball%.tar.gz}" && dpkg-checkbuilddeps 2>/dev/null); then
    if [ "$(id -u)" != 0 ]; then sudo=sudo; else sudo=; fi
    echo "Installing the build dependencies debian/control names (apt-get build-dep)" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq "${tarball%.tar.gz}" >/dev/null
fi
echo "Building the Debian packages in $work (dpkg-buildpackage)" >&2
(cd "${tarball%.tar.gz}" && dpkg-buildpackage -us -uc -b >&2)
mkdir -p "$out"
for name in pallumo dimverta; do
    package=$(ls "$work"/${name}_*.deb)
    mv "$package" "$out/"
    echo "$out/$(basename "$package")"
done
