#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints benchmark figures (bench/): the Windows programs against their floors under Wine,
# the core's cost per monitor, and the Linux pallumo against DDC/CI's own floor and ddcutil.
# Usage: scripts/bench.sh [PAIRS [CHOICES]]   everything
#        scripts/bench.sh --linux [RUNS [CHOICES]]  the Linux figures only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
if [ "${1:-}" = --linux ]; then
    scripts/build.sh linux linux-tests >&2
    exec umockdev-wrapper /usr/bin/python3 -m bench.linux "${@:2}"
fi
scripts/build.sh release-x86 x86-tests win64 native-bench linux linux-tests >&2
source scripts/wine-session.sh
python3 -m bench.windows "$@"
echo
umockdev-wrapper /usr/bin/python3 -m bench.linux
