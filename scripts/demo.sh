#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds, then runs the programs under Wine against three simulated monitors.
# Usage: scripts/demo.sh PERCENT       Pallumo PERCENT; each monitor's brightness before and after
#        scripts/demo.sh --x86 PERCENT the same with the shipped 32-bit Pallumo.exe
#        scripts/demo.sh --linux PERCENT
#                                      the Linux pallumo against the same monitors, simulated
#                                      at the kernel's interface (/sys, /dev/i2c-N)
#        scripts/demo.sh --dimverta    the tray application (headless without DISPLAY: a screenshot
#                                      of its open tray menu goes to build/demo/)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --linux ]; then
    scripts/install-deps.sh linux simulate
    echo "Building the Linux programs (build/linux)" >&2
    scripts/build.sh linux >&2
    exec umockdev-wrapper /usr/bin/python3 -m tools.demo "$@"
fi
if [ "${1:-}" = --dimverta ]; then scripts/install-deps.sh test; else scripts/install-deps.sh windows; fi
echo "Building the Windows programs and the simulated dxva2.dll (build/release-x86, x86-tests, win64)" >&2
scripts/build.sh release-x86 x86-tests win64 >&2
source scripts/wine-session.sh
python3 -m tools.demo "$@"
