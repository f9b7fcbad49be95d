#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every test: the core's unit tests (host build, sanitizers on), the
# shipped Windows programs under Wine against simulated monitors, the Linux
# programs against monitors simulated at the kernel's interface, and their
# packages, built by dpkg-buildpackage and rpmbuild and installed.
# --distributions: also builds and installs the Debian packages on Debian 13,
# in a system made for it from the package archive (mmdebstrap; CI runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
distributions=OFF
if [ "${1:-}" = --distributions ]; then
    distributions=ON
    scripts/install-deps.sh distribution
fi
scripts/install-deps.sh test
echo "Building the Windows programs, the Linux programs, the sanitized ones and the fuzz targets (build/)"
scripts/build.sh release-x86 x86-tests win64 linux linux-asan fuzz
# The packages are built and installed among the tests, and a test runs the
# installed pallumo: asked for here, it fails rather than skips when the package is not there.
cmake --preset test -DINSTALL_PACKAGES=ON -DDISTRIBUTION_TESTS=$distributions >/dev/null
scripts/build.sh test
source scripts/wine-session.sh
ctest --preset test
