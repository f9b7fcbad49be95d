#!/usr/bin/env python3
"""Benchmarks that print figures and judge nothing.

1. Pallumo.exe against its floor (a plain C program making the same platform
   calls), each started by Wine against the three simulated monitors:
   alternating, median of several pairs, wall time and peak memory as ratios.
2. The core's cost per monitor in the host build for 1, 10, 100 and 10,000
   simulated monitors.
Usage: bench.py [PAIRS]"""
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import winerun  # noqa: E402


def run_once(stage, program, args):
    """Wall seconds and peak resident KiB of one Wine start of program."""
    env = stage.env()
    env.pop("MONITOR_SIM_LOG")  # no call log: file writes are not what is measured
    start = time.perf_counter()
    process = subprocess.Popen(["wine", program] + args, cwd=stage.folder, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s exited with %d" % (program, process.returncode))
    return elapsed, usage.ru_maxrss


def compare(title, subject, floor, args, pairs):
    stage = winerun.Stage(subject, winerun.THREE_MONITORS)
    floorName = Path(floor).name
    shutil.copy2(floor, stage.folder / floorName)
    try:
        run_once(stage, stage.program, args)  # warm both before measuring
        run_once(stage, floorName, args)
        times, memory = {"subject": [], "floor": []}, {"subject": [], "floor": []}
        for _ in range(pairs):
            for key, program in (("subject", stage.program), ("floor", floorName)):
                seconds, kib = run_once(stage, program, args)
                times[key].append(seconds)
                memory[key].append(kib)
    finally:
        stage.cleanup()
    t = {k: statistics.median(v) for k, v in times.items()}
    m = {k: statistics.median(v) for k, v in memory.items()}
    print(title)
    print("  %-18s %10s %14s" % ("", "wall ms", "peak RSS KiB"))
    print("  %-18s %10.1f %14d" % (stage.program, t["subject"] * 1000, m["subject"]))
    print("  %-18s %10.1f %14d" % (floorName, t["floor"] * 1000, m["floor"]))
    print("  %-18s %10.3f %14.3f   (goal: at most 1.05)" % ("ratio", t["subject"] / t["floor"],
                                                             m["subject"] / m["floor"]))
    print("  medians of %d alternating pairs under Wine, three simulated monitors" % pairs)


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    compare("Pallumo.exe 70 against the floor", winerun.WIN64_DIR / "bin" / "Pallumo.exe",
            winerun.TEST_BIN / "pallumo-floor.exe", ["70"], pairs)
    print()
    subprocess.run([str(ROOT / "build" / "native-bench" / "tests" / "native" / "core_bench")], check=True)


if __name__ == "__main__":
    main()
