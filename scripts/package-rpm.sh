#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Linux programs and packs them for Fedora and its kin:
# build/package/pallumo-VERSION-1.ARCH.rpm and dimverta-VERSION-1.ARCH.rpm
# (packaging/linux/package-rpm.sh), then checks them with rpmlint as Fedora
# sets it up. Prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh linux >/dev/null
packages=$(packaging/linux/package-rpm.sh build/linux build/package)
if command -v rpmlint >/dev/null; then
    rpmlint -c packaging/linux/rpmlint.toml $packages >&2
fi
echo "$packages"
