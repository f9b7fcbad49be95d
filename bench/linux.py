#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Linux benchmark: figures printed, nothing judged.

pallumo 70, pallumo --list and pallumo +10 against 1, 3 and 8 simulated monitors (umockdev, /sys and /dev/i2c-N),
against the protocol floor, the waits that DDC/CI requires for the same exchanges
in the same order: each monitor's brightness is read (40 ms from request to
reply), then each is set, the last one 50 ms after its own reply:
N x 40 ms + 50 ms. Then ddcutil setvcp 10 70 --bus N for every monitor, the
usual Linux tool, one call per monitor. Medians of several runs. Then the
desks that are not tidy: five runs at once, a laptop panel set through logind
beside three monitors, hybrid graphics, slow monitors, a bus another program
holds for a while. pallumo 70 and +10 with dimverta running, which sets the
screens for it, and a key held on pallumo +5.

dimverta idle in its event loop under Xvfb, its icon docked by trayer: resident
memory against a floor, the same Qt window, menu bar, tray icon and menu
without the core (alternating runs, medians). The time from a menu choice
(70%, over com.canonical.dbusmenu) to the last of three monitors set, against
the floor. A held brightness key followed (20 changes in 0.9 s): sets per
monitor, the time from the last change to the last level, EDID reads and buses
opened per key; a wake, a monitor deaf for 2 s: the time from its first answer to
its level. A soak of CHOICES menu choices over a monitor whose address a kernel
driver owns (each choice walks the whole provider: sysfs, the bus opened, the
address refused, the bus closed): resident memory and open descriptors after a
warm-up and at the end. The goal is no growth.

Usage: python3 -m bench.linux [RUNS [CHOICES]]   (from the top of the tree; scripts/bench.sh --linux)"""
import fcntl
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from harness import BUILD, ddcutil_command, logind, private_bus, samples, sni_watcher, wait_for, x11
from harness import ddc_fixture  # under umockdev-wrapper
from harness.process import descriptors, status_kib

PALLUMO = str(BUILD / "linux" / "bin" / "pallumo")
DIMVERTA = str(BUILD / "linux" / "bin" / "dimverta")
FLOOR = str(BUILD / "linux-tests" / "test-bin" / "dimverta-floor")
THREE = samples.THREE_MONITORS
# A laptop's panel on its integrated card, two monitors on NVIDIA's card under its own driver.
HYBRID = (
    "connector eDP-1\nmonitor 0 50 100 Panel\ncard nvidia\nconnector HDMI-A-1 nvidia\nmonitor 0 30 100 Left\n"
    "connector DP-1 nvidia\nmonitor 0 40 100 Right\n"
)


def timed(fixture, argv, env=None):
    fixture.quiet()
    start = time.perf_counter()
    result = fixture.run(argv, env=env)
    elapsed = time.perf_counter() - start
    if result.returncode:
        sys.exit("%s exited with %d: %s" % (argv[0], result.returncode, result.stderr.decode()))
    return elapsed


def idle_memory(runs):
    peaks = {DIMVERTA: [], FLOOR: []}
    with ddc_fixture.Fixture(THREE) as fixture:
        screen = x11.Display()
        screen.start_trayer()
        try:
            for attempt in range(runs + 1):
                for program in peaks:
                    app = fixture.start([program], env=screen.env, stderr=subprocess.DEVNULL)
                    wait_for(screen.tray_icon, what="the icon of " + program)
                    time.sleep(1.5)  # idle in the event loop
                    if attempt:  # the first round only warms the caches
                        peaks[program].append(status_kib(app.pid, "VmRSS"))
                    app.kill()
                    app.wait()
                    wait_for(lambda: not screen.tray_icon(), what="the icon to go")
        finally:
            screen.close()
    subject, floor = (statistics.median(v) for v in peaks.values())
    print("dimverta idle in its event loop against the same Qt program without the core")
    print("  %-16s %14s" % ("", "resident KiB"))
    print("  %-16s %14d" % ("dimverta", subject))
    print("  %-16s %14d" % ("dimverta-floor", floor))
    print("  %-16s %14.3f   (aim: at most 1.1)" % ("ratio", subject / floor))
    print("  medians of %d alternating runs under Xvfb, docked in trayer" % runs)


class TrayItem:
    """dimverta on a private session bus, its menu driven over com.canonical.dbusmenu."""

    def __init__(self, fixture, arguments=(), env=None):
        self.screen, self.bus = x11.Display(), private_bus.SessionBus()
        self.watcher = sni_watcher.Watcher(self.bus.address)
        self.app = fixture.start(
            [DIMVERTA] + list(arguments),
            env=dict(self.screen.env, DBUS_SESSION_BUS_ADDRESS=self.bus.address, **(env or {})),
            stderr=subprocess.DEVNULL,
        )
        self.item = wait_for(lambda: self.watcher.items and self.watcher.items[0], what="the item")
        self.menuPath, entries = self.watcher.menu(self.item)
        self.entries = {label: number for number, label in entries}

    def choose(self, label):
        self.watcher.click(self.item, self.menuPath, self.entries[label])

    def close(self):
        self.choose("Exit")
        code = self.app.wait(timeout=10)
        self.watcher.close()
        self.bus.close()
        self.screen.close()
        return code


def choice_latency(rounds):
    with ddc_fixture.Fixture(THREE) as fixture:
        tray = TrayItem(fixture)
        latencies = []
        for round in range(rounds):
            fixture.quiet()
            start = time.perf_counter()
            tray.choose("70%")
            while sum(len(levels) for levels in fixture.sets().values()) < 3 * (round + 1):
                time.sleep(0.0005)
            latencies.append(time.perf_counter() - start)
        tray.close()
        sets = sum(len(levels) for levels in fixture.sets().values())
    floor = 3 * 0.040 + 0.050
    print(
        "dimverta, menu choice 70%% to the last of three monitors set: median %.1f ms, min %.1f ms of %d "
        "(%d sets); floor %.1f ms, ratio %.2fx"
        % (
            statistics.median(latencies) * 1000,
            min(latencies) * 1000,
            rounds,
            sets,
            floor * 1000,
            statistics.median(latencies) / floor,
        )
    )


def start_tray(fixture, seat, config, settings):
    """dimverta with its settings, hidden as at login; gives its tray item."""
    os.makedirs(os.path.join(config, "dimverta"), exist_ok=True)
    with open(os.path.join(config, "dimverta", "dimverta.conf"), "w") as file:
        file.write("[General]\n" + settings)
    return TrayItem(fixture, ["--hidden"], dict(seat.env, XDG_CONFIG_HOME=config))


def worker_idle(pid):
    for task in os.listdir("/proc/%d/task" % pid):
        folder = "/proc/%d/task/%s/" % (pid, task)
        with open(folder + "comm") as comm, open(folder + "wchan") as wchan:
            if comm.read().strip() == "screens":
                return "futex" in wchan.read()
    return False


def held_key_and_wake():
    laptop = (
        "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nbacklight intel_backlight raw 1000 800 connector\n"
        "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 20 255 Wide\n"
    )
    with ddc_fixture.Fixture(laptop) as fixture, logind.Logind(
        fixture
    ) as seat, tempfile.TemporaryDirectory() as config:
        tray = start_tray(fixture, seat, config, "followLaptopScreen=true\n")
        fixture.set_backlight("intel_backlight", 900)  # the first key finds the screens
        wait_for(lambda: fixture.levels()["DP-1"] == 90, what="the first key followed")
        time.sleep(0.3)
        wait_for(lambda: worker_idle(tray.app.pid), what="the worker to wait")
        fixture.clear_log()
        start = time.monotonic()
        for step in range(20):  # at a key's repeat rate, 22 a second
            time.sleep(max(0.0, start + step / 22 - time.monotonic()))
            fixture.set_backlight("intel_backlight", 880 - 40 * step)
        released = time.monotonic()
        last = -(-(880 - 40 * 19 - 50) * 100 // 950)  # the panel's percentage: the smallest that maps to it
        wait_for(lambda: fixture.levels()["DP-2"] == last * 255 // 100, interval=0.002, what="the last level")
        settled = time.monotonic() - released
        sets = {label: len(levels) for label, levels in fixture.sets().items()}
        opened = fixture.entries_of("opened")
        edids = sum(e.detail == 0x50 for e in opened)
        tray.close()
    print("dimverta following a held key: 20 changes in %.2f s" % (released - start))
    print("  sets per monitor               %s   (goal: at most 5)" % sets)
    print("  last change to the last level  %8.0f ms   (goal: at most 200)" % (settled * 1000))
    print(
        "  per key: EDID reads %.2f, buses opened %.2f   (goal: no EDID, only the monitors')"
        % (edids / 20, len(opened) / 20)
    )

    desk = "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 20 255 Wide\n"
    with ddc_fixture.Fixture(desk) as fixture, logind.Logind(fixture) as seat, tempfile.TemporaryDirectory() as config:
        tray = start_tray(fixture, seat, config, "")
        tray.choose("40%")
        wait_for(lambda: fixture.levels() == {"DP-1": 40, "DP-2": 102}, what="40% set")
        seat.prepare_for_sleep(True)
        fixture.wake("DP-1", 100, 2)
        seat.prepare_for_sleep(False)
        answers = fixture.monitor("DP-1").deafUntil
        wait_for(lambda: fixture.levels()["DP-1"] == 40, timeout=20, interval=0.002, what="DP-1 restored")
        restored = time.monotonic() - answers
        tray.close()
    print(
        "dimverta after a wake, a monitor deaf for 2 s: restored %.0f ms after its first answer (goal: 1000)"
        % (restored * 1000)
    )


def soak(choices, warmup=500):
    with ddc_fixture.Fixture("connector DP-1\nmonitor 0 50 100 claimed Owned\n") as fixture:
        tray = TrayItem(fixture)
        labels = ["%d%%" % (10 * i) for i in range(11)]

        def run(count):
            """Each choice ends in the address refused, waited for before the next
            choice: one made meanwhile would pass over the one still waiting."""
            for i in range(count):
                done = len(fixture.entries_of("refused")) + 1
                tray.choose(labels[i % 11])
                while len(fixture.entries_of("refused")) < done:
                    time.sleep(0.0005)

        run(warmup)
        pid = tray.app.pid
        warm, warmAnon, warmFds = status_kib(pid, "VmRSS"), status_kib(pid, "RssAnon"), descriptors(pid)
        start = time.perf_counter()
        run(choices)
        seconds = time.perf_counter() - start
        end, endAnon, endFds = status_kib(pid, "VmRSS"), status_kib(pid, "RssAnon"), descriptors(pid)
        code = tray.close()
        refused = len(fixture.entries_of("touched"))
    print(
        "dimverta soak: %d menu choices after %d to warm up, over a monitor whose address a kernel driver owns"
        % (choices, warmup)
    )
    print("  resident memory after warm-up  %8d KiB" % warm)
    print("  resident memory at the end     %8d KiB   (growth %+d KiB; goal: 0)" % (end, end - warm))
    print(
        "  of it anonymous (the heap)     %8d -> %d KiB (growth %+d KiB; shared library and font pages"
        " come and go with the rest)" % (warmAnon, endAnon, endAnon - warmAnon)
    )
    print("  open descriptors               %8d -> %d (goal: no growth)" % (warmFds, endFds))
    print(
        "  time per choice                %8.1f ms  exit code %d%s"
        % (seconds / choices * 1000, code, " (%d stray touches)" % refused if refused else "")
    )


def pallumo_figures(runs):
    print(
        "pallumo 70 beside the sequential DDC/CI floor, pallumo --list and ddcutil (medians of %d runs, wall ms)" % runs
    )
    print(
        "  %-9s %9s %9s %9s %9s %9s %9s %9s %9s %12s %9s"
        % ("monitors", "floor", "pallumo", "/floor", "/one", "--list", "/set", "+10", "/set", "ddcutil", "/ddcutil")
    )
    one = None
    with tempfile.TemporaryDirectory() as cache:
        for count in (1, 3, 8):
            scenario = "".join("connector DP-%d\nmonitor 0 50 100 Bench %d\n" % (i, i) for i in range(1, count + 1))
            with ddc_fixture.Fixture(scenario) as fixture:
                timed(fixture, [PALLUMO, "70"])  # warm the caches once
                pallumo = statistics.median(timed(fixture, [PALLUMO, "70"]) for _ in range(runs))
                listing = statistics.median(timed(fixture, [PALLUMO, "--list"]) for _ in range(runs))
                # Up and down in turn, so that no step ends at the top.
                step = statistics.median(timed(fixture, [PALLUMO, ("+10", "-10")[i % 2]]) for i in range(2 * runs))
                env = {"XDG_CACHE_HOME": cache}
                violations = fixture.entries_of("violation")
                with fixture.tolerating():  # ddcutil probes each address with a byte
                    ddcutil = statistics.median(
                        sum(
                            timed(fixture, ddcutil_command("setvcp", "10", "70", "--bus", str(bus)), env)
                            for bus in range(1, count + 1)
                        )
                        for _ in range(max(1, runs // 2))
                    )
            one = one or pallumo
            floor = count * 0.040 + 0.050
            print(
                "  %-9d %9.1f %9.1f %8.2fx %8.2fx %9.1f %8.2fx %9.1f %8.2fx %12.1f %8.2fx%s"
                % (
                    count,
                    floor * 1000,
                    pallumo * 1000,
                    pallumo / floor,
                    pallumo / one,
                    listing * 1000,
                    listing / pallumo,
                    step * 1000,
                    step / pallumo,
                    ddcutil * 1000,
                    pallumo / ddcutil,
                    "  (%d timing violations)" % len(violations) if violations else "",
                )
            )
    print("  floor: 40 ms per monitor read one after another, then 50 ms to the last set")
    print("  --list reads every monitor as a set does, and sets none: about the time of a set")
    print("  +10 reads every level and sets each from it, in the same run: the time of a set")
    print("  aims: 8 monitors in at most 1.3x the time of one, and at most half the sequential floor")


def apart(fixture, argv, env):
    """A run a quarter of a second after the last: a key press of its own, not a held key's repeat."""
    time.sleep(0.25)
    return timed(fixture, argv, env)


def through_dimverta(runs):
    """pallumo 70 and +10 alone and with dimverta running (which then sets the
    screens from its model); a key held on pallumo +5 (ten runs 50 ms apart)."""
    print("pallumo with dimverta running, which sets the screens for it (medians of %d runs, wall ms)" % runs)
    print("  %-9s %9s %9s %9s %9s %9s %9s" % ("monitors", "70 alone", "with", "/alone", "+10 alone", "with", "/alone"))
    for count in (1, 3, 8):
        scenario = "".join("connector DP-%d\nmonitor 0 50 100 Bench %d\n" % (i, i) for i in range(1, count + 1))
        with ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
            alone = statistics.median(timed(fixture, [PALLUMO, ("70", "60")[i % 2]]) for i in range(runs))
            stepAlone = statistics.median(timed(fixture, [PALLUMO, ("+10", "-10")[i % 2]]) for i in range(runs))
            tray = TrayItem(fixture, ["--hidden"], seat.env)
            env = {"DBUS_SESSION_BUS_ADDRESS": tray.bus.address}
            timed(fixture, [PALLUMO, "50"], env)  # dimverta's first run finds the screens
            withIt = statistics.median(apart(fixture, [PALLUMO, ("70", "60")[i % 2]], env) for i in range(runs))
            stepWith = statistics.median(apart(fixture, [PALLUMO, ("+10", "-10")[i % 2]], env) for i in range(runs))
            if count == 3:
                fixture.quiet()
                timed(fixture, [PALLUMO, "40"], env)
                fixture.clear_log()
                runs10 = []
                for _ in range(10):
                    lastStart = time.monotonic()
                    runs10.append(fixture.start([PALLUMO, "+5"], env=env, quiet=False))
                    time.sleep(0.05)
                wait_for(lambda: set(fixture.levels().values()) == {90}, interval=0.002, what="every step counted")
                held = (time.monotonic() - lastStart, {k: len(v) for k, v in fixture.sets().items()})
                if any(run.wait(timeout=60) for run in runs10):
                    sys.exit("a held key's run failed")
            tray.close()
        print(
            "  %-9d %9.1f %9.1f %8.2fx %9.1f %9.1f %8.2fx"
            % (count, alone * 1000, withIt * 1000, withIt / alone, stepAlone * 1000, stepWith * 1000, stepWith / alone)
        )
    print("  runs with dimverta a quarter of a second apart, each a key press of its own (steps closer")
    print("  together wait its follow pause, and add up); aim: with dimverta running, at most half the time alone")
    print(
        "ten pallumo +5, 50 ms apart, 3 monitors, dimverta running: sets per monitor %s (goal: at most 6);"
        " the last level %.0f ms after the last run started (goal: at most 300)" % (held[1], held[0] * 1000)
    )


def curve_figures(runs):
    """pallumo 70 with every monitor on the straight line, then on a curve of
    three points of its own (each read from the settings and followed)."""
    print("pallumo 70 without and with a curve per monitor (medians of %d runs, wall ms)" % runs)
    print("  %-9s %9s %9s %9s" % ("monitors", "straight", "curves", "/straight"))
    for count in (1, 3, 8):
        scenario = "".join("connector DP-%d\nmonitor 0 50 100 Bench %d\n" % (i, i) for i in range(1, count + 1))
        with ddc_fixture.Fixture(scenario) as fixture:
            timed(fixture, [PALLUMO, "70"])  # warm the caches once
            straight = statistics.median(timed(fixture, [PALLUMO, ("70", "60")[i % 2]]) for i in range(runs))
            for desk, offset in ((20, 5), (50, -10), (80, 5)):
                timed(fixture, [PALLUMO, str(desk)])
                for i in range(1, count + 1):
                    timed(fixture, [PALLUMO, "--screen", "DP-%d" % i, str(desk + offset + i % 3)])
            curved = statistics.median(timed(fixture, [PALLUMO, ("70", "60")[i % 2]]) for i in range(runs))
        print("  %-9d %9.1f %9.1f %8.2fx" % (count, straight * 1000, curved * 1000, curved / straight))
    print("  aim: curves cost no measurable time (within the runs' own spread)")


def desk_figures(runs):
    """Desks that are not tidy: each case's wall time, and what it set."""
    desks = [
        ("hybrid: panel on one card, 2 monitors on NVIDIA's", HYBRID, None),
        (
            "slow: monitors needing 1.5x, 2.5x and 3x the waits, and one prompt",
            "connector DP-1\nmonitor 0 50 100 slow=1.5 A\nconnector DP-2\nmonitor 0 50 100 slow=2.5 B\n"
            "connector DP-3\nmonitor 0 50 100 slow=3 C\nconnector DP-4\nmonitor 0 50 100 D\n",
            None,
        ),
        ("locked: the sample, one bus held 0.5 s by another program", THREE, 0.5),
    ]
    print("pallumo 70 on other desks (medians of %d runs, wall ms)" % runs)
    four = THREE + "connector DP-4\nmonitor 0 20 100 Fourth\n"
    with ddc_fixture.Fixture(four) as fixture:
        times = []
        for _ in range(runs):
            fixture.quiet()
            fixture.clear_log()
            start = time.perf_counter()
            started = [fixture.start([PALLUMO, str(percent)], quiet=False) for percent in (10, 20, 30, 40, 50)]
            if any(run.wait(timeout=60) for run in started):
                sys.exit("a run at once failed")
            times.append(time.perf_counter() - start)
        sets = sum(len(levels) for levels in fixture.sets().values())
    print(
        "  %-62s %7.1f   (%d sets)"
        % ("5 runs at once on 4 monitors, until the last ends", statistics.median(times) * 1000, sets)
    )
    # A laptop's panel, set through logind, beside the sample's three monitors.
    panel = "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n"
    for name, scenario in (
        ("the sample's 3 monitors", THREE),
        ("a panel (through logind) and the same 3", THREE + panel),
    ):
        with ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
            times = [timed(fixture, [PALLUMO, "70"], seat.env) for _ in range(runs)]
            sets = (sum(len(levels) for levels in fixture.sets().values()) + len(seat.calls)) // runs
        print("  %-62s %7.1f   (%d monitors set)" % (name, statistics.median(times) * 1000, sets))
    for name, scenario, hold in desks:
        with ddc_fixture.Fixture(scenario) as fixture:
            times = []
            for _ in range(runs):
                holder = None
                if hold:
                    holder = os.open("/dev/i2c-2", os.O_RDWR)
                    fcntl.flock(holder, fcntl.LOCK_EX)
                    threading.Timer(hold, os.close, (holder,)).start()
                fixture.clear_log()
                times.append(timed(fixture, [PALLUMO, "70"]))
            sets = sum(len(levels) for levels in fixture.sets().values())
        print("  %-62s %7.1f   (%d monitors set)" % (name, statistics.median(times) * 1000, sets))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    choices = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    pallumo_figures(runs)
    print()
    curve_figures(runs)
    print()
    desk_figures(max(1, runs // 2))
    print()
    through_dimverta(runs)
    print()
    idle_memory(max(3, runs // 2))
    print()
    choice_latency(runs)
    print()
    held_key_and_wake()
    print()
    soak(choices)


if __name__ == "__main__":
    main()
