#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the 32-bit release and packs it: build/package/Dimverta-Pallumo-VERSION-x86.zip
# holds Dimverta.exe, Pallumo.exe, README.txt and SHA256SUMS. Prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
scripts/build.sh release-x86 >&2
python3 packaging/windows/package.py build/release-x86 build/package
