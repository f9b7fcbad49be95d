#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the Linux build into two packages:
#   pallumo_VERSION_ARCH.deb   the command-line setter, its manual page, the udev
#                              rule and the modules-load entry for the display buses
#   dimverta_VERSION_ARCH.deb  the tray application, its manual page, desktop entry
#                              and icons; it depends on pallumo for the buses' rights
# VERSION is the build's, from the project. Prints the packages' paths. The same
# sources give the same packages.
# Usage: package-deb.sh LINUX_BUILD_DIR OUTPUT_DIR
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
cd "$(dirname "$0")"
source ./stage.sh
architecture=$(dpkg --print-architecture)
mkdir -p "$out"

# pack NAME PROGRAM PATH...: the package NAME of the installed PATHs.
pack() {
    local name=$1 program=$2 stage=$work/debian/$1
    shift 2
    for path in "$@"; do
        mkdir -p "$(dirname "$stage/$path")"
        cp -a "$work/install/$path" "$stage/$path"
    done
    local doc=$stage/usr/share/doc/$name
    install -d "$doc"
    install -m 644 copyright "$doc/copyright"
    sed "s/@PACKAGE@/$name/" changelog | gzip -9n >"$doc/changelog.gz"
    chmod 644 "$doc/changelog.gz"

    # Depends: what the program links, as dpkg-shlibdeps finds it.
    printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/debian/control"
    local depends
    depends=$(cd "$work" && dpkg-shlibdeps -O "debian/$name/usr/bin/$program" 2>&1 | sed -n 's/^shlibs:Depends=//p')

    install -d "$stage/DEBIAN"
    for script in postinst postrm; do
        if [ -f "$name.$script" ]; then
            install -m 755 "$name.$script" "$stage/DEBIAN/$script"
        fi
    done
    (cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
    # As dpkg counts it: each file's size in KiB, rounded up, and 1 for anything else.
    local size
    size=$(find "$stage" -mindepth 1 -path "$stage/DEBIAN" -prune -o -printf '%y %s\n' |
        awk '{ size += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print size }')
    sed -e "s/@VERSION@/$version/g" -e "s/@ARCHITECTURE@/$architecture/" -e "s/@INSTALLED_SIZE@/$size/" \
        -e "s/@DEPENDS@/$depends/" "$name.control" >"$stage/DEBIAN/control"
    find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    local package=$out/${name}_${version}_${architecture}.deb
    dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
    echo "$package"
}

pack pallumo pallumo usr/bin/pallumo usr/share/man/man1/pallumo.1.gz usr/lib/udev/rules.d/70-pallumo-i2c.rules \
    usr/lib/modules-load.d/pallumo.conf
pack dimverta dimverta usr/bin/dimverta usr/share/man/man1/dimverta.1.gz usr/share/applications/dimverta.desktop \
    usr/share/metainfo/org.dimverta.dimverta.metainfo.xml usr/share/icons/hicolor
