#!/usr/bin/env bash
# Builds, then runs Pallumo.exe under Wine against three simulated monitors and
# prints each monitor's brightness before and after.
# Usage: scripts/demo.sh PERCENT
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release-x86 win64 >/dev/null
source scripts/wine-session.sh
python3 tools/demo.py "$@"
