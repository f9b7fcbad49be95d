#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the given presets (default: the 32-bit release and the 64-bit build that runs under Wine).
# In CI (CI=true) every warning is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
for preset in "${@:-release-x86 win64}"; do
    for p in $preset; do
        cmake --preset "$p" -DWERROR=$werror >/dev/null
        cmake --build --preset "$p"
    done
done
