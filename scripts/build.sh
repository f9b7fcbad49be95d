#!/usr/bin/env bash
# Builds the given presets (default: the 32-bit release and the 64-bit build that runs under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in "${@:-release-x86 win64}"; do
    for p in $preset; do
        cmake --preset "$p" >/dev/null
        cmake --build --preset "$p"
    done
done
