#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the Linux build into two RPM packages for Fedora and its kin, with the
# contents of the Debian ones (package-deb.sh), from the same installed files:
#   pallumo-VERSION-1.ARCH.rpm   the command-line setter, its manual page, the
#                                udev rule and the modules-load entry
#   dimverta-VERSION-1.ARCH.rpm  the tray application, its manual page, desktop
#                                entry, metainfo and icons; it requires pallumo
# Requires come from rpmbuild's look at what each program links. The programs
# are stripped and the manual pages compressed here, as for Debian, so rpmbuild's
# own post-install steps are left out. Prints the packages' paths.
# Usage: package-rpm.sh LINUX_BUILD_DIR OUTPUT_DIR
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
cd "$(dirname "$0")"
source ./stage.sh
stage=$work/install
for name in pallumo dimverta; do
    install -Dm644 ../../LICENSE \
        "$stage/usr/share/licenses/$name/LICENSE"
done

# The Debian changelog's entry, as RPM writes it.
author=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' changelog | head -1)
date=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%a %b %d %Y')
changes=$(sed -n 's/^  \* /- /p; s/^    /  /p' changelog | sed '/^ -- /q')
sed -e "s/@VERSION@/$version/" rpmbuild-recipe.in >"$work/rpmbuild-recipe"
printf '* %s %s - %s-1\n%s\n' "$date" "$author" "$version" "$changes" >"$work/changelog"
sed -i -e "/@CHANGELOG@/{r $work/changelog" -e 'd}' "$work/rpmbuild-recipe"

mkdir -p "$out"
rpmbuild -bb --quiet \
    --define "_topdir $work/rpm" --define "_rpmdir $out" --define "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm" \
    --define "stage $stage" --define "debug_package %{nil}" --define "_buildhost dimverta.org" \
    --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1" \
    --define "__os_install_post %{nil}" \
    "$work/rpmbuild-recipe" >/dev/null
architecture=$(rpm --eval '%{_arch}')
for name in pallumo dimverta; do
    echo "$out/$name-$version-1.$architecture.rpm"
done
