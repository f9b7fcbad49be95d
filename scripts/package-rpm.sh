#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the RPM packages for Fedora and its kin from the tarball git archive
# makes (packaging/linux/dimverta.spec, rpmbuild -ba), here on Debian with the
# macros Fedora's build packages would give (packaging/linux/fedora-macros),
# and writes them to OUTPUT_DIR (build/package by default):
#   pallumo-VERSION-1.ARCH.rpm   the command-line setter, its manual page, the
#                                udev rule and the modules-load entry
#   dimverta-VERSION-1.ARCH.rpm  the tray application, its manual page, desktop
#                                entry, metainfo and icons; it requires pallumo
# and the source package beside them. Checks them with rpmlint where it is
# installed, and prints their paths. The same sources give the same packages.
# On Fedora: dnf builddep packaging/linux/dimverta.spec, then rpmbuild -ba.
# Usage: scripts/package-rpm.sh [OUTPUT_DIR [RPMBUILD_OPTION...]]   (--nocheck: without the unit tests)
set -euo pipefail
out=$(realpath -m "${1:-build/package}")
shift || true
cd "$(dirname "$0")/.."
scripts/install-deps.sh linux rpm
# The source package holds the recipe as it was expanded, with the build's folders
# in it, and the binary packages its digest: as Fedora's builders do, every build
# has the same folders, one build at a time.
work=/var/tmp/dimverta-rpmbuild
exec 9>"$work.lock"
flock 9
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
tarball=$(scripts/source-tarball.sh "$work")
# As Fedora's build system dates what it builds: by the changelog's newest entry.
date=$(sed -n '/^%changelog/{n;s/^\* \([A-Za-z]* [A-Za-z]* [0-9]* [0-9]*\).*/\1/p}' packaging/linux/dimverta.spec)
export SOURCE_DATE_EPOCH=$(date -u -d "$date 12:00:00" +%s)
echo "Building the RPM packages in $work (rpmbuild -ba)" >&2
mkdir -p "$out"
# --nodeps: Debian's packages are not in rpm's database; install-deps.sh gave the BuildRequires.
rpmbuild -ba --nodeps --load packaging/linux/fedora-macros \
    --define "_topdir $work/rpm" --define "_sourcedir $work" --define "_rpmdir $out" --define "_srcrpmdir $out" \
    --define "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm" \
    --define "_buildhost localhost" --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" --define "debug_package %{nil}" \
    "$@" packaging/linux/dimverta.spec >&2
packages=$(for name in pallumo dimverta; do ls "$out"/$name-[0-9]*.$(rpm --eval '%{_arch}').rpm; done)
if command -v rpmlint >/dev/null; then
    rpmlint -c packaging/linux/rpmlint.toml $packages >&2
fi
echo "$packages"
