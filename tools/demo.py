#!/usr/bin/env python3
"""Runs Pallumo.exe (the 64-bit build) under Wine against the sample of three
simulated monitors and prints each monitor's brightness before and after.
Usage: demo.py PERCENT"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import winerun  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    scenario = winerun.THREE_MONITORS
    monitors = [line.split(None, 4) for line in scenario.splitlines() if line.startswith("monitor ")]
    stage = winerun.Stage(winerun.WIN64_DIR / "bin" / "Pallumo.exe", scenario)
    try:
        records, exitCode = stage.capture([sys.argv[1]])
        after = winerun.levels_set(stage.calls())
    finally:
        stage.cleanup()
    print("Pallumo.exe %s  (exit code %s)" % (sys.argv[1], exitCode))
    print("%-22s %7s %7s %7s %7s" % ("monitor", "min", "max", "before", "after"))
    for number, (_, minimum, current, maximum, description) in enumerate(monitors, 1):
        levels = after.get("1.%d" % number, [])
        print("%-22s %7s %7s %7s %7s" % (description, minimum, maximum, current,
                                         levels[-1] if levels else "-"))


if __name__ == "__main__":
    main()
