#!/usr/bin/env python3
"""Linux benchmark: figures printed, nothing judged.

pallumo 70 against 1, 3 and 8 simulated monitors (umockdev, /sys and /dev/i2c-N),
against the protocol floor, the waits that DDC/CI requires for the same exchanges
in the same order: each monitor's brightness is read (40 ms from request to
reply), then each is set, the last one 50 ms after its own reply:
N x 40 ms + 50 ms. Then ddcutil setvcp 10 70 --bus N for every monitor, the
usual Linux tool, one call per monitor. Medians of several runs.

bench_linux.py [RUNS]"""
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "linux"))
import ddc_fixture  # noqa: E402  (re-executes this script under umockdev's preload)

PALLUMO = str(ROOT / "build" / "linux" / "bin" / "pallumo")


def timed(fixture, argv, env=None):
    fixture.quiet()
    start = time.perf_counter()
    result = fixture.run(argv, env=env)
    elapsed = time.perf_counter() - start
    if result.returncode:
        sys.exit("%s exited with %d: %s" % (argv[0], result.returncode, result.stderr.decode()))
    return elapsed


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    print("pallumo 70 against the DDC/CI floor and against ddcutil (medians of %d runs, wall ms)" % runs)
    print("  %-9s %9s %9s %9s %12s %12s" % ("monitors", "floor", "pallumo", "ratio", "ddcutil", "ratio"))
    with tempfile.TemporaryDirectory() as cache:
        for count in (1, 3, 8):
            scenario = "".join("connector DP-%d\nmonitor 100 50 Bench %d\n" % (i, i) for i in range(1, count + 1))
            with ddc_fixture.Fixture(scenario) as fixture:
                timed(fixture, [PALLUMO, "70"])  # warm the caches once
                pallumo = statistics.median(timed(fixture, [PALLUMO, "70"]) for _ in range(runs))
                env = {"XDG_CACHE_HOME": cache}
                ddcutil = statistics.median(
                    sum(timed(fixture, ["ddcutil", "setvcp", "10", "70", "--bus", str(bus)], env)
                        for bus in range(1, count + 1)) for _ in range(max(1, runs // 2)))
                violations = fixture.entries_of("violation")
            floor = count * 0.040 + 0.050
            print("  %-9d %9.1f %9.1f %8.2fx %12.1f %11.2fx%s" % (
                count, floor * 1000, pallumo * 1000, pallumo / floor, ddcutil * 1000, pallumo / ddcutil,
                "  (%d timing violations)" % len(violations) if violations else ""))
    print("  aims: pallumo within 1.2x the floor, and at most 0.2x ddcutil's time")


if __name__ == "__main__":
    main()
