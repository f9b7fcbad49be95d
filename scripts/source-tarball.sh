#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the sources, as git would commit them now (new files it does not ignore
# included), to
# OUTPUT_DIR/dimverta-VERSION.tar.gz (git archive). Prints its path.
# Usage: scripts/source-tarball.sh OUTPUT_DIR
set -euo pipefail
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$out"
# The tree git add -A would make, through an index of its own: the checkout's stays as it is.
index=$(mktemp)
trap 'rm -f "$index"' EXIT
GIT_INDEX_FILE=$index git read-tree HEAD
GIT_INDEX_FILE=$index git add -A
git archive --prefix="dimverta-$version/" -o "$out/dimverta-$version.tar.gz" "$(GIT_INDEX_FILE=$index git write-tree)"
echo "$out/dimverta-$version.tar.gz"
