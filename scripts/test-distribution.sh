#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and installs both Debian packages on another release of Debian, as its
# builders and users would: a fresh system of that release (mmdebstrap, from the
# same package archive as this machine's), the build dependencies that
# debian/control names (apt-get build-dep), dpkg-buildpackage, lintian of that
# release, apt install of the packages, and the installed programs run. The
# build takes every warning for an error, against that release's compiler and Qt.
# Usage: scripts/test-distribution.sh [SUITE [JOBS]]   (default: trixie, Debian 13; all processors)
set -euo pipefail
suite=${1:-trixie}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
scripts/install-deps.sh distribution
work=$(mktemp -d)
# --one-file-system: whatever mmdebstrap still had mounted in the new system (/proc, /sys, /dev)
# after a kill stays untouched.
trap 'rm -rf --one-file-system "$work"' EXIT
tarball=$(scripts/source-tarball.sh "$work")
# The archive this machine installs from: its first deb.debian.org-like URI.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | grep -v security | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
source=$(basename "${tarball%.tar.gz}")
cp "$tarball" "$work/source.tar.gz"
cat >"$work/inside.sh" <<EOF
set -eux
cd /build
tar -xzf source.tar.gz
apt-get build-dep -y ./$source
# Every warning an error: the release's GCC and Qt build it as cleanly as this machine's.
(cd $source && DIMVERTA_WERROR=1 DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b)
# lintian's whole word, overrides shown (debian/*.lintian-overrides say why each is
# there); then judged, without them, as Debian 12's lintian fails on an override it shows.
lintian --pedantic --info --show-overrides pallumo_*.deb dimverta_*.deb
lintian --pedantic --info --fail-on error,warning pallumo_*.deb dimverta_*.deb
dpkg-deb -x dimverta_*.deb /tmp/dimverta
# The metainfo's one warning there: AppStream 1.0 asks for a homepage, and the
# project has no web site to name (the package's lintian override says so).
appstreamcli validate --no-net --pedantic /tmp/dimverta/usr/share/metainfo/*.metainfo.xml \
    | grep '^[EW]:' | grep -v '^W: [^ ]* url-homepage-missing\$' && exit 1
apt-get install -y ./pallumo_*.deb ./dimverta_*.deb
pallumo --version
dimverta --version
set +e; pallumo 70; status=\$?; set -e
test \$status = 1
test -f /usr/share/man/man1/pallumo.1.gz
ls /usr/lib/udev/rules.d/70-pallumo-i2c.rules /usr/lib/modules-load.d/pallumo.conf
EOF
echo "Building and installing the packages on Debian $suite in $work/root" >&2
mmdebstrap --mode=root --variant=apt --include=build-essential,dpkg-dev,lintian,ca-certificates \
    --customize-hook='mkdir -p "$1/build"' \
    --customize-hook="copy-in $work/source.tar.gz $work/inside.sh /build" \
    --customize-hook='chroot "$1" sh /build/inside.sh' \
    "$suite" "$work/root" "$mirror" >&2
echo "Debian $suite: built, lintian clean, installed and run"
