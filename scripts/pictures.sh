#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's pictures again, from the screenshots the tests save: the
# tray menu of Dimverta.exe under Wine, and of dimverta on Linux docked in an
# XEmbed tray, the screens' level marked; its window, and the guided match.
# They go to docs/, the menus cut to the menu and its icon, in 16 colours.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh x86-tests win64 linux >&2
source scripts/wine-session.sh
artifacts=build/e2e-artifacts
python3 -m tests.wine.test_dimverta DimvertaTest.test_menu_choices_set_every_monitor_and_trace_it
umockdev-wrapper /usr/bin/python3 -m tests.linux.test_dimverta_tray XEmbedTest.test_a_whole_life_in_the_tray
umockdev-wrapper /usr/bin/python3 -m tests.linux.test_dimverta_window WindowTest.test_the_guided_match
convert $artifacts/tray-menu.png -gravity SouthEast -crop 130x270+0+0 +repage -colors 16 PNG8:docs/tray-menu-windows.png
convert $artifacts/linux-menu-while-about.png -gravity SouthEast -crop 150x320+0+0 +repage -colors 16 \
    PNG8:docs/tray-menu-linux.png
# The window with a row per screen (one left out), and the guided match at its first level.
convert $artifacts/linux-window.png -colors 64 PNG8:docs/window-linux.png
convert $artifacts/linux-match.png -colors 64 PNG8:docs/match-linux.png
ls -l docs/tray-menu-windows.png docs/tray-menu-linux.png docs/window-linux.png docs/match-linux.png
