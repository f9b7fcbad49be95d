#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the programs against the sample of three simulated monitors
(samples/three-monitors.txt). From the top of the tree, python3 -m tools.demo ...
(scripts/demo.sh builds first):

demo PERCENT         Pallumo.exe PERCENT (the 64-bit build) under Wine; prints each monitor's
                     brightness before and after.
demo --x86 PERCENT   the same with the shipped 32-bit Pallumo.exe of build/release-x86/bin. Its
                     start takes about a minute where 32-bit Wine runs through qemu's emulation.
demo --linux PERCENT the Linux pallumo --list, then pallumo PERCENT, against the same monitors
                     simulated at the kernel's interface (/sys and /dev/i2c-N under umockdev).
demo --dimverta      Dimverta.exe: on your display when DISPLAY is set (right-click the icon
                     at the bottom right of the Wine desktop; File > Exit ends it), otherwise
                     headless: opens the tray menu, saves a screenshot of it, chooses 70% and exits.
"""
import os
import subprocess
import sys
import time

from harness import BUILD, samples, wait_for, wine

SCREENSHOT = BUILD / "demo" / "dimverta-tray-menu.png"


def print_table(rows):
    """rows: (monitor, level after or None)."""
    print("%-15s %7s %7s %7s %7s" % ("monitor", "min", "max", "before", "after"))
    for monitor, after in rows:
        print(
            "%-15s %7d %7d %7d %7s"
            % (monitor.name, monitor.minimum, monitor.maximum, monitor.current, "-" if after is None else after)
        )


def print_levels(calls):
    after = wine.levels_set(calls)
    print_table(
        (monitor, after.get("1.%d" % number, [None])[-1]) for number, monitor in enumerate(samples.monitors(), 1)
    )


def pallumo_linux(percent):
    from harness import ddc_fixture  # under umockdev-wrapper

    program = str(BUILD / "linux" / "bin" / "pallumo")
    with ddc_fixture.Fixture(samples.THREE_MONITORS) as fixture:
        listing = fixture.run([program, "--list"]).stdout.decode()
        print("pallumo --list")
        print("".join("  " + line.replace("\t", "  ") + "\n" for line in listing.splitlines()))
        result = fixture.run([program, percent])
        print(
            "pallumo %s  (exit code %d, %d bytes of output)"
            % (percent, result.returncode, len(result.stdout + result.stderr))
        )
        print("Each monitor on a DisplayPort connector of its own; DDC/CI knows no minimum but 0.")
        print_table(
            (monitor._replace(minimum=0), bus.monitor.current)
            for monitor, bus in zip(samples.monitors(), fixture.buses)
        )


def pallumo(percent, build=wine.WIN64_DIR):
    stage = wine.Stage(build / "bin" / "Pallumo.exe", samples.THREE_MONITORS)
    try:
        if stage.x86:
            print("Starting the 32-bit Pallumo.exe (about a minute where 32-bit Wine runs emulated) ...", flush=True)
        _, exitCode = stage.capture([percent])
        print("%s Pallumo.exe %s  (exit code %s)" % ("32-bit" if stage.x86 else "64-bit", percent, exitCode))
        print_levels(stage.calls())
    finally:
        stage.cleanup()


def dimverta_on_display():
    stage = wine.Stage(wine.WIN64_DIR / "bin" / "Dimverta.exe", samples.THREE_MONITORS)
    try:
        print("Dimverta runs in a Wine desktop window: right-click its icon at the bottom right;")
        print("trace lines appear here. File > Exit ends it.")
        process = subprocess.Popen(
            [wine.WINE64, "explorer", "/desktop=Dimverta,1024x768", "debug-capture.exe", "Dimverta.exe"],
            cwd=stage.folder,
            env=stage.env(),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        for line in process.stdout:
            records, exitCode = wine.parse_capture(line.decode("utf-8"))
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
    from harness import wine_desktop as desk

    stage = desk.stage_with_probe(wine.WIN64_DIR / "bin" / "Dimverta.exe", samples.THREE_MONITORS)
    screen = desk.Desktop(stage)
    try:
        app = screen.start("demo")
        wait_for(lambda: screen.tray_icons(), what="the tray icon")
        screen.open_tray_menu()
        screen.xdotool("mousemove", 500, 650)
        time.sleep(1)
        SCREENSHOT.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", str(SCREENSHOT)], env=screen.env(), check=True)
        print("Screenshot of the open tray menu: %s" % SCREENSHOT)
        screen.keys(*["Down"] * 8 + ["Return"])  # 70%
        wait_for(lambda: len(app.capture()[0]) == 6, what="the trace lines")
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
        pallumo(sys.argv[2], wine.RELEASE_DIR)
    elif len(sys.argv) == 3 and sys.argv[1] == "--linux":
        pallumo_linux(sys.argv[2])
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
