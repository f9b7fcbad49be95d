# SPDX-License-Identifier: MIT
# Sourced: one Wine prefix for the whole run, its server kept up until the run ends.
# The simulated dxva2.dll goes into the prefix's system directories, the only
# place the programs take dxva2 from: system32 for x86_64, syswow64 for i686.
# Always the project's own prefix, whatever WINEPREFIX the caller has: the
# simulated dxva2 goes into it, and its server is stopped at the end.
export WINEPREFIX="$PWD/build/wineprefix"
export WINEDEBUG=-all
# /usr/lib/wine/wine64 starts a 64-bit program directly; the wine command would
# go through the 32-bit loader, which takes a minute to start where it runs emulated.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Preparing the Wine prefix $WINEPREFIX (once, about two minutes)"
    # wineboot once ended with status 53 on a fresh machine, and not again:
    # what it says is kept, and a second try is made from a clean prefix.
    if ! /usr/lib/wine/wine64 wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1; then
        echo "wineboot failed: $(tail -n 5 "$WINEPREFIX.log"); trying once more" >&2
        wineserver -k >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
        /usr/lib/wine/wine64 wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1
    fi
    wineserver -w
fi
for dir in system32:win64 syswow64:x86-tests; do
    if [ -f "build/${dir#*:}/test-bin/dxva2.dll" ]; then
        cp "build/${dir#*:}/test-bin/dxva2.dll" "$WINEPREFIX/drive_c/windows/${dir%:*}/dxva2.dll"
    fi
done
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
