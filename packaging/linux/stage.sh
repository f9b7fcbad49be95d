# SPDX-License-Identifier: MIT
# Sourced by package-deb.sh and package-rpm.sh, in this folder, with the Linux
# build's folder in $build: checks that the changelog's newest entry is the
# build's version, then installs the build into $work/install, the programs
# stripped and the manual pages compressed. Sets version, work (removed on exit)
# and SOURCE_DATE_EPOCH, so that the same sources give the same packages.
# The packages' modes are their own, not the builder's.
umask 022
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
newest=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' changelog)
if [ "$newest" != "$version" ]; then
    echo "$(basename "$0"): the changelog's newest entry is $newest, the project's version $version" >&2
    exit 1
fi
export SOURCE_DATE_EPOCH=1797422400  # the changelog's date
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/install" cmake --install "$build" --strip >/dev/null
strip --remove-section=.comment "$work"/install/usr/bin/*
gzip -9n "$work"/install/usr/share/man/man1/*.1
