#!/usr/bin/env bash
# Prints benchmark figures: Pallumo against its floor under Wine, and the core's cost per monitor.
# Usage: scripts/bench.sh [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh release-x86 win64 native-bench >/dev/null
source scripts/wine-session.sh
python3 tools/bench.py "$@"
