#!/usr/bin/env python3
"""Runs the Linux pallumo against the sample of three simulated monitors and
prints each monitor's brightness before and after.

demo_linux.py PERCENT"""
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "linux"))
import ddc_fixture  # noqa: E402  (re-executes this script under umockdev's preload)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    scenario = ddc_fixture.scenario_from_sample((ROOT / "samples" / "three-monitors.txt").read_text())
    with ddc_fixture.Fixture(scenario) as fixture:
        before = fixture.levels()
        result = fixture.run([str(ROOT / "build" / "linux" / "bin" / "pallumo"), sys.argv[1]])
        print("pallumo %s  (exit code %d, %d bytes of output)" % (sys.argv[1], result.returncode,
                                                                   len(result.stdout + result.stderr)))
        print("%-10s %-15s %7s %7s %7s %7s" % ("connector", "monitor", "min", "max", "before", "after"))
        for bus in fixture.buses:
            monitor = bus.monitor
            print("%-10s %-15s %7d %7d %7d %7d" % (bus.label, monitor.name, 0, monitor.maximum, before[bus.label],
                                                   monitor.current))


if __name__ == "__main__":
    main()
