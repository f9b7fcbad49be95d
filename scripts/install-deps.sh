#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, what a job needs and is missing, then checks
# that every program it calls is there. Safe to run again: it only adds what is missing.
# Nothing on the machine changes (no architecture added, no emulator registered)
# before apt has said, in a dry run, that it can install all of it.
# Usage: scripts/install-deps.sh [SET...]
#   linux     build the Linux programs (CMake, GCC, Qt 6, libsystemd)
#   deb, rpm  pack them: debhelper; rpm
#   simulate  run them against simulated monitors (umockdev)
#   windows   build the Windows programs (MinGW-w64) and run them under Wine,
#             32-bit Wine included (about 2 GB)
#   style     check the code's style (clang-format, black, flake8)
#   distribution  build and install the packages on another Debian release (mmdebstrap)
#   test      all of these, and what the tests check with (the default: linux windows)
set -euo pipefail

sets=("${@:-linux windows}")
sets=(${sets[*]})
if [[ " ${sets[*]} " == *" test "* ]]; then sets=(linux deb rpm simulate windows style test); fi
packages=()
programs=()
for set in "${sets[@]}"; do
    case $set in
    linux)
        # udev's and systemd's pkg-config files (where the rule and the modules list go):
        # in systemd-dev from Debian 13 on, in udev and systemd before.
        packages+=(cmake ninja-build g++ python3 pkgconf libsystemd-dev qt6-base-dev qt6-base-dev-tools udev systemd
                   "systemd-dev|udev")
        programs+=(cmake ninja g++ python3 pkg-config)
        ;;
    deb)
        packages+=(build-essential debhelper dpkg-dev libgtest-dev)
        programs+=(dpkg-buildpackage dh)
        ;;
    rpm)
        # The RPM build recipe's %check validates the desktop entry and the metainfo.
        packages+=(rpm libgtest-dev desktop-file-utils appstream-util)
        programs+=(rpmbuild desktop-file-validate appstream-util)
        ;;
    simulate)
        # umockdev's Python bindings simulate the Linux monitors at the kernel's interface.
        packages+=(umockdev gir1.2-umockdev-1.0 python3-gi)
        programs+=(umockdev-wrapper)
        ;;
    windows)
        packages+=(cmake ninja-build python3 g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine wine64
                   qemu-user-static wine32:i386)
        programs+=(i686-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-win32 i686-w64-mingw32-windres
                   x86_64-w64-mingw32-windres i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump wine wineboot
                   wineserver /usr/lib/wine/wine64 /usr/lib/wine/wine qemu-i386-static)
        ;;
    distribution)
        packages+=(mmdebstrap)
        programs+=(mmdebstrap)
        ;;
    style)
        packages+=(clang-format black flake8)
        programs+=(clang-format black flake8)
        ;;
    test)
        # ddcutil checks the simulation; trayer hosts the tray icon over XEmbed; dbus-daemon gives
        # the StatusNotifierItem test a bus, at-spi2-core its accessibility registry. Clang with its
        # sanitizer and libFuzzer runtimes builds the sanitized Linux programs and the fuzz targets;
        # llvm's llvm-symbolizer names the functions of a leak's stack, which the suppressions match.
        # lintian and rpmlint check the packages.
        # sway (headless, with swaybar's tray), grim and Qt's Wayland plugin run dimverta as a
        # Wayland client; brightnessctl checks the simulated backlights, edid-decode the names
        # read from the simulated EDIDs.
        packages+=(xvfb xdotool imagemagick ddcutil lintian rpmlint desktop-file-utils appstream trayer
                   dbus-daemon at-spi2-core clang libclang-rt-dev llvm sway grim qt6-wayland
                   brightnessctl edid-decode)
        programs+=(Xvfb xdotool import ddcutil lintian rpmlint setpriv desktop-file-validate appstreamcli trayer
                   dbus-daemon /usr/libexec/at-spi2-registryd clang clang++ llvm-symbolizer sway swaybar swaymsg
                   grim useradd brightnessctl edid-decode)
        ;;
    *)
        echo "install-deps: no set $set (linux, deb, rpm, simulate, windows, style, test)" >&2
        exit 2
        ;;
    esac
done
windows=false
if [[ " ${sets[*]} " == *" windows "* ]]; then windows=true; fi

if [ "$(id -u)" != 0 ]; then sudo=sudo; else sudo=; fi

# The 32-bit Windows programs run in 32-bit Wine, whose Linux side is i386. A
# kernel built without 32-bit support (as here) runs none; then qemu's user-mode
# emulation runs them, registered through binfmt_misc (Debian registers qemu for
# i386 only on hosts that are not x86). binfmt_misc handlers come before the
# kernel's own loader, so on a kernel that runs 32-bit programs itself (an
# ordinary x86-64 desktop) nothing is registered: every 32-bit program there
# would run emulated until the next boot.
binfmt=/proc/sys/fs/binfmt_misc
# A static 32-bit x86 program of 93 bytes that only exits with 0.
tiny_i386='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80'
runs_i386() {
    local program status
    program=$(mktemp)
    printf "$tiny_i386" >"$program"
    chmod +x "$program"
    "$program" 2>/dev/null && status=0 || status=1
    rm -f "$program"
    return $status
}
register_i386() {
    runs_i386 && return 0
    [ -e $binfmt/register ] || $sudo mount -t binfmt_misc binfmt_misc $binfmt
    [ -e $binfmt/qemu-i386 ] && return 0
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
        | $sudo tee $binfmt/register >/dev/null
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}
# "A|B": whichever is installed, else the first the archive has.
missing=()
for package in "${packages[@]}"; do
    choice=
    for alternative in ${package//|/ }; do
        if installed "$alternative"; then choice=installed; break; fi
    done
    [ "$choice" = installed ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    resolved=()
    for package in "${missing[@]}"; do
        for alternative in ${package//|/ }; do
            if [ -n "$(apt-cache policy "$alternative" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -v '(none)')" ] ||
                [[ $alternative == *:i386 ]]; then
                resolved+=("$alternative")
                continue 2
            fi
        done
        resolved+=("${package%%|*}")  # none: the dry run names it
    done
    native=()
    for package in "${resolved[@]}"; do [[ $package == *:i386 ]] || native+=("$package"); done
    if ! dry=$(apt-get install -s --no-install-recommends "${native[@]}" 2>&1); then
        echo "install-deps: apt cannot install what this job needs; nothing was changed:" >&2
        printf '%s\n' "$dry" | grep -E '^(E:| )' >&2
        exit 1
    fi
    if $windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
        # The i386 half of Wine comes from the i386 archive: tried before it is added for good.
        $sudo dpkg --add-architecture i386
        $sudo apt-get update -qq
        if ! dry=$(apt-get install -s --no-install-recommends "${resolved[@]}" 2>&1); then
            $sudo dpkg --remove-architecture i386
            $sudo apt-get update -qq
            echo "install-deps: apt cannot install 32-bit Wine; the i386 architecture was taken back:" >&2
            printf '%s\n' "$dry" | grep -E '^(E:| )' >&2
            exit 1
        fi
    fi
    echo "Installing: ${resolved[*]}" >&2
    if $windows; then
        # qemu first: the i386 packages' own scripts may run i386 programs.
        $sudo apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
        register_i386
    fi
    $sudo apt-get install -y -qq --no-install-recommends "${resolved[@]}" >/dev/null
fi
if $windows; then register_i386; fi

absent=()
for program in "${programs[@]}"; do
    command -v "$program" >/dev/null || absent+=("$program")
done
if [[ " ${packages[*]} " == *" libgtest-dev "* ]] && [ ! -e /usr/include/gtest/gtest.h ]; then
    absent+=("/usr/include/gtest/gtest.h (libgtest-dev)")
fi
if [[ " ${sets[*]} " == *" simulate "* ]] &&
    ! /usr/bin/python3 -c 'import gi; gi.require_version("UMockdev", "1.0")' 2>/dev/null; then
    absent+=("umockdev's Python bindings (gir1.2-umockdev-1.0, python3-gi)")
fi
if $windows && ! runs_i386; then
    absent+=("a way to run 32-bit x86 programs (qemu-i386 through binfmt_misc)")
fi
if [ ${#absent[@]} -gt 0 ]; then
    echo "install-deps: still missing after installation: ${absent[*]}" >&2
    exit 1
fi
