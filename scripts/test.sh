#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every test: the core's unit tests (host build, sanitizers on), the
# shipped Windows programs under Wine against simulated monitors, and the Linux
# programs and their package against monitors simulated at the kernel's interface.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh release-x86 x86-tests win64 linux linux-tests linux-asan fuzz
packages=$(scripts/package-deb.sh | tail -n 2)
packaging/linux/package-rpm.sh build/linux build/package >/dev/null
# The packages are installed, and a test runs the installed pallumo: asked for
# here, it fails rather than skips when the package is not there.
if [ "$(id -u)" != 0 ]; then sudo=sudo; else sudo=; fi
$sudo dpkg -i $packages >/dev/null
export TEST_INSTALLED_PACKAGE=1
scripts/build.sh test
source scripts/wine-session.sh
ctest --preset test
