#!/usr/bin/env python3
"""Runs the programs under Wine against the sample of three simulated monitors.

demo.py PERCENT      Pallumo.exe PERCENT (the 64-bit build); prints each monitor's brightness
                     before and after.
demo.py --x86 PERCENT
                     the same with the shipped 32-bit Pallumo.exe of build/release-x86/bin. Its
                     start takes about a minute where 32-bit Wine runs through qemu's emulation.
demo.py --dimverta   Dimverta.exe: on your display when DISPLAY is set (right-click the icon
                     at the bottom right of the Wine desktop; File > Exit ends it), otherwise
                     headless: opens the tray menu, saves a screenshot of it, chooses 70% and exits.
"""
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import winerun  # noqa: E402

SCREENSHOT = winerun.ROOT / "build" / "demo" / "dimverta-tray-menu.png"


def monitors():
    return [line.split(None, 4) for line in winerun.THREE_MONITORS.splitlines() if line.startswith("monitor ")]


def print_levels(calls):
    after = winerun.levels_set(calls)
    print("%-22s %7s %7s %7s %7s" % ("monitor", "min", "max", "before", "after"))
    for number, (_, minimum, current, maximum, description) in enumerate(monitors(), 1):
        levels = after.get("1.%d" % number, [])
        print("%-22s %7s %7s %7s %7s" % (description, minimum, maximum, current, levels[-1] if levels else "-"))


def pallumo(percent, build=winerun.WIN64_DIR):
    stage = winerun.Stage(build / "bin" / "Pallumo.exe", winerun.THREE_MONITORS)
    try:
        if stage.x86:
            print("Starting the 32-bit Pallumo.exe (about a minute where 32-bit Wine runs emulated) ...",
                  flush=True)
        _, exitCode = stage.capture([percent])
        print("%s Pallumo.exe %s  (exit code %s)" % ("32-bit" if stage.x86 else "64-bit", percent, exitCode))
        print_levels(stage.calls())
    finally:
        stage.cleanup()


def dimverta_on_display():
    stage = winerun.Stage(winerun.WIN64_DIR / "bin" / "Dimverta.exe", winerun.THREE_MONITORS)
    try:
        print("Dimverta runs in a Wine desktop window: right-click its icon at the bottom right;")
        print("trace lines appear here. File > Exit ends it.")
        process = subprocess.Popen([winerun.WINE64, "explorer", "/desktop=Dimverta,1024x768", "debug-capture.exe",
                                    "Dimverta.exe"], cwd=stage.folder, env=stage.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        for line in process.stdout:
            records, exitCode = winerun.parse_capture(line.decode("utf-8"))
            for record in records:
                if record != "\r\n":
                    print("  trace: " + record)
            if exitCode is not None:
                # Services Wine started may hold the pipe open a while longer.
                print("Dimverta.exe ended with exit code %d" % exitCode)
                break
        process.wait()
        print_levels(stage.calls())
    finally:
        stage.cleanup()


def dimverta_headless():
    import desktop as desk
    stage = desk.stage_with_probe(winerun.WIN64_DIR / "bin" / "Dimverta.exe", winerun.THREE_MONITORS)
    screen = desk.Desktop(stage)
    try:
        app = screen.start("demo")
        desk.wait_for(lambda: screen.tray_icons(), what="the tray icon")
        screen.open_tray_menu()
        screen.xdotool("mousemove", 500, 650)
        time.sleep(1)
        SCREENSHOT.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", str(SCREENSHOT)], env=screen.env(), check=True)
        print("Screenshot of the open tray menu: %s" % SCREENSHOT)
        screen.keys(*["Down"] * 8 + ["Return"])  # 70%
        desk.wait_for(lambda: len(app.capture()[0]) == 6, what="the trace lines")
        for record in app.capture()[0]:
            if record != "\r\n":
                print("  trace: " + record)
        print_levels(app.calls())
        screen.open_tray_menu()
        screen.keys(*["Down"] * 13 + ["Return"])  # Exit
        print("Dimverta.exe chose 70%%, then Exit: exit code %d" % app.wait_exit())
    finally:
        screen.stop()
        stage.cleanup()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--x86":
        pallumo(sys.argv[2], winerun.RELEASE_DIR)
    elif len(sys.argv) != 2:
        sys.exit(__doc__)
    elif sys.argv[1] != "--dimverta":
        pallumo(sys.argv[1])
    elif os.environ.get("DISPLAY"):
        dimverta_on_display()
    else:
        dimverta_headless()


if __name__ == "__main__":
    main()
