#!/usr/bin/env bash
# Builds the Linux programs and packs them: build/package/pallumo_VERSION_ARCH.deb
# with the program, its manual page, the udev rule and the modules-load entry.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh linux >/dev/null

version=1.0.0
architecture=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH=1797422400  # the changelog's date: the same sources give the same package
out=build/package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/debian/pallumo
DESTDIR="$stage" cmake --install build/linux --strip >/dev/null
strip --remove-section=.comment "$stage/usr/bin/pallumo"
gzip -9n "$stage"/usr/share/man/man1/*.1
doc=$stage/usr/share/doc/pallumo
install -d "$doc"
install -m 644 packaging/linux/copyright "$doc/copyright"
gzip -9n <packaging/linux/changelog >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

# Depends: what the program links, as dpkg-shlibdeps finds it.
printf 'Source: pallumo\n\nPackage: pallumo\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O debian/pallumo/usr/bin/pallumo 2>&1 | sed -n 's/^shlibs:Depends=//p')

install -d "$stage/DEBIAN"
install -m 755 packaging/linux/postinst "$stage/DEBIAN/postinst"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCHITECTURE@/$architecture/" -e "s/@INSTALLED_SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" packaging/linux/control >"$stage/DEBIAN/control"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$out"
package=$out/pallumo_${version}_${architecture}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "$package"
