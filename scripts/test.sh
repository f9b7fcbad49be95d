#!/usr/bin/env bash
# Runs every test: the core's unit tests (host build, sanitizers on), the
# shipped Windows programs under Wine against simulated monitors, and the Linux
# programs and their package against monitors simulated at the kernel's interface.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh release-x86 x86-tests win64 linux linux-tests linux-asan fuzz
packages=$(scripts/package-deb.sh | tail -n 2)
packaging/linux/package-rpm.sh build/linux build/package >/dev/null
# In CI the packages are installed, and a test runs the installed pallumo; on a
# developer's machine that test is skipped unless they are there.
if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then dpkg -i $packages >/dev/null; fi
scripts/build.sh test
source scripts/wine-session.sh
ctest --preset test
