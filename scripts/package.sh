#!/usr/bin/env bash
# Builds the 32-bit release and packs it: build/package/Dimverta-Pallumo-1.0.0-x86.zip
# holds Dimverta.exe, Pallumo.exe, README.txt and SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release-x86 >/dev/null
python3 tools/package.py build/release-x86/bin build/package/Dimverta-Pallumo-1.0.0-x86.zip
