#!/usr/bin/env bash
# Runs every test: the core's unit tests (host build, sanitizers on), the
# shipped Windows programs under Wine against simulated monitors, and the Linux
# programs and their package against monitors simulated at the kernel's interface.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh release-x86 win64 linux
package=$(scripts/package-deb.sh | tail -n 1)
# In CI the package is installed, and its test runs the installed program; on a
# developer's machine that test is skipped unless the package is there.
if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then dpkg -i "$package" >/dev/null; fi
cmake --preset native -DWINDOWS_TESTS=ON -DLINUX_TESTS=ON >/dev/null
cmake --build --preset native
source scripts/wine-session.sh
ctest --test-dir build/native --output-on-failure
