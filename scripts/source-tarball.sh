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
tree=$(GIT_INDEX_FILE=$index git write-tree)
# Dated as the last commit, not now, so that the same sources give the same
# tarball (and source package): a commit of that tree, made without a name of
# the caller's.
date=$(git log -1 --format=%cI)
commit=$(GIT_AUTHOR_NAME=dimverta GIT_AUTHOR_EMAIL=maintainers@users.noreply.c-seed-3255688d.example GIT_AUTHOR_DATE=$date \
    GIT_COMMITTER_NAME=dimverta GIT_COMMITTER_EMAIL=maintainers@users.noreply.c-seed-3255688d.example GIT_COMMITTER_DATE=$date \
    git commit-tree -m "dimverta $version" "$tree")
git archive --prefix="dimverta-$version/" -o "$out/dimverta-$version.tar.gz" "$commit"
chmod 644 "$out/dimverta-$version.tar.gz"
echo "$out/dimverta-$version.tar.gz"
