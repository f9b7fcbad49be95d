#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Benchmarks that print figures and judge nothing.

1. Pallumo.exe against its floor (a plain C program making the same platform
   calls), each started by Wine against the three simulated monitors:
   alternating, median of several pairs, wall time and peak memory as ratios.
2. Dimverta.exe idle in its message loop in a Wine virtual desktop under Xvfb,
   peak memory against its floor (the same window class, menu, icon and loop in
   plain C); and the time from a menu choice to the last monitor set.
3. Dimverta.exe under a long run of menu choices (10,000 by default), sent
   to the running program as the menu's command messages: resident memory
   after a warm-up and at the end, the simulated monitor handles still open
   when it exits, and the time per choice. The goal is no growth.
4. The size of each release executable.
5. The core's cost per monitor in the host build for 1, 10, 100 and 10,000
   simulated monitors.
Usage: python3 -m bench.windows [PAIRS [CHOICES]]   (from the top of the tree; scripts/bench.sh)"""
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

from harness import BUILD, samples, wait_for, wine
from harness import wine_desktop as desk
from harness.process import find_pid, status_kib


def run_once(stage, program, args):
    """Wall seconds and peak resident KiB of one Wine start of program."""
    env = stage.env()
    env.pop("MONITOR_SIM_LOG")  # no call log: file writes are not what is measured
    start = time.perf_counter()
    process = subprocess.Popen(
        [wine.WINE64, program] + args,
        cwd=stage.folder,
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s exited with %d" % (program, process.returncode))
    return elapsed, usage.ru_maxrss


def compare(title, subject, floor, args, pairs):
    stage = wine.Stage(subject, samples.THREE_MONITORS)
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
    print(
        "  %-18s %10.3f %14.3f   (goal: at most 1.05)" % ("ratio", t["subject"] / t["floor"], m["subject"] / m["floor"])
    )
    print("  medians of %d alternating pairs under Wine, three simulated monitors" % pairs)


def idle_memory(pairs):
    stage = desk.stage_with_probe(wine.WIN64_DIR / "bin" / "Dimverta.exe", samples.THREE_MONITORS)
    shutil.copy2(wine.TEST_BIN / "dimverta-floor.exe", stage.folder / "dimverta-floor.exe")
    desktop = desk.Desktop(stage)
    peaks = {"Dimverta.exe": [], "dimverta-floor.exe": []}
    try:
        for attempt in range(pairs + 1):
            for program in peaks:
                app = desktop.start(program, program, captured=False)
                wait_for(lambda: len(desktop.tray_icons()) == 1, what="the icon of " + program)
                pid = wait_for(lambda: find_pid(program), what="the process of " + program)
                time.sleep(2)  # idle in the message loop
                if attempt:  # the first round only warms up
                    peaks[program].append(status_kib(pid, "VmHWM"))
                app.kill()
                wait_for(lambda: not desktop.tray_icons(), what="the icon of %s to go" % program)
        latencies = menu_latency(desktop)
    finally:
        desktop.stop()
        stage.cleanup()
    subject, floor = (statistics.median(v) for v in peaks.values())
    print("Dimverta.exe idle in its message loop against the floor")
    print("  %-18s %14s" % ("", "peak RSS KiB"))
    print("  %-18s %14d" % ("Dimverta.exe", subject))
    print("  %-18s %14d" % ("dimverta-floor.exe", floor))
    print("  %-18s %14.3f   (goal: at most 1.1)" % ("ratio", subject / floor))
    print("  medians of %d alternating pairs under Wine in a virtual desktop" % pairs)
    print()
    print(
        "Dimverta.exe, menu choice (Return on 70%%) to the last of three monitors set: "
        "median %.1f ms, min %.1f ms of %d"
        % (statistics.median(latencies) * 1000, min(latencies) * 1000, len(latencies))
    )


def menu_latency(desktop, rounds=7):
    app = desktop.start("latency", "Dimverta.exe", captured=False)
    wait_for(lambda: len(desktop.tray_icons()) == 1, what="the icon")
    latencies = []
    for attempt in range(rounds):
        desktop.open_tray_menu()
        desktop.keys(*["Down"] * 8)  # 70%
        done = 3 * (attempt + 1)
        start = time.perf_counter()
        desktop.xdotool("key", "Return")  # includes starting xdotool, a few milliseconds
        while len(wine.levels_set(app.calls()).get("1.3", [])) * 3 < done:
            time.sleep(0.0005)
        latencies.append(time.perf_counter() - start)
    app.kill()
    return latencies


def soak(choices, warmup=500):
    stage = desk.stage_with_probe(wine.WIN64_DIR / "bin" / "Dimverta.exe", samples.THREE_MONITORS)
    desktop = desk.Desktop(stage)
    first, last = 1000, 1010  # 0% .. 100%

    def send(count):
        line = desktop.probe("send-commands", "DIMVERTA", first, last, count, timeout=60 + count / 10)
        assert line and line[0].startswith("SENT "), line
        return int(line[0].split()[2]) / 1e6

    try:
        app = desktop.start("soak", captured=False)
        wait_for(lambda: len(desktop.tray_icons()) == 1, what="the icon")
        pid = wait_for(lambda: find_pid("Dimverta.exe"), what="the process")
        send(warmup)
        warm = status_kib(pid, "VmRSS")
        seconds = send(choices)
        end = status_kib(pid, "VmRSS")
        desktop.probe("send-commands", "DIMVERTA", 105, 105, 1)  # Exit
        opened = wait_for(lambda: wine.open_handles_at_exit(app.calls()), what="the program to end")
        sets = sum(len(levels) for levels in wine.levels_set(app.calls()).values())
    finally:
        desktop.stop()
        stage.cleanup()
    print("Dimverta.exe soak: %d menu choices after %d to warm up, three simulated monitors" % (choices, warmup))
    print("  resident memory after warm-up  %8d KiB" % warm)
    print("  resident memory at the end     %8d KiB   (growth %+d KiB; goal: 0)" % (end, end - warm))
    print("  monitor handles open at exit   %8d       (%d sets made)" % (opened[0], sets))
    print(
        "  time per choice                %8.1f us  (sent from another process, waiting for each)"
        % (seconds / choices * 1e6)
    )


def sizes():
    print("Release executables (32-bit):")
    for program in ("Pallumo.exe", "Dimverta.exe"):
        path = wine.RELEASE_DIR / "bin" / program
        print("  %-14s %8d bytes" % (program, path.stat().st_size))


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    choices = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    compare(
        "Pallumo.exe 70 against the floor",
        wine.WIN64_DIR / "bin" / "Pallumo.exe",
        wine.TEST_BIN / "pallumo-floor.exe",
        ["70"],
        pairs,
    )
    print()
    idle_memory(max(3, pairs // 3))
    print()
    soak(choices)
    print()
    sizes()
    print()
    subprocess.run([str(BUILD / "native-bench" / "test-bin" / "core_bench")], check=True)


if __name__ == "__main__":
    main()
