#!/usr/bin/env bash
# Runs every test: the core's unit tests (host build, sanitizers on) and the
# shipped programs under Wine against simulated monitors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh release-x86 win64
cmake --preset native -DWINDOWS_TESTS=ON >/dev/null
cmake --build --preset native
source scripts/wine-session.sh
ctest --test-dir build/native --output-on-failure
