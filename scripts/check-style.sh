#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the sources keep the project's style: clang-format (.clang-format)
# on the C and C++ sources, black (pyproject.toml) and flake8 (.flake8) on the Python.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh style
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
black --check --quiet .
flake8
echo "style: clang-format, black and flake8 find nothing to change"
