#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Linux programs and packs them: build/package/pallumo_VERSION_ARCH.deb
# and dimverta_VERSION_ARCH.deb (packaging/linux/package-deb.sh). Prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh linux >/dev/null
packaging/linux/package-deb.sh build/linux build/package
