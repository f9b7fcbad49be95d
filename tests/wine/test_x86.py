# SPDX-License-Identifier: MIT
"""The shipped i686 files, build/release-x86/bin unmodified, under 32-bit Wine
against the i686 simulated dxva2 in the prefix's syswow64.

Where the kernel cannot run 32-bit programs, qemu emulates 32-bit Wine, whose
start-up then costs about a minute of CPU: it probes the whole 32-bit address
space (where the kernel runs them, a start takes about a second). So every
behaviour gets one start, and the Pallumo starts run in two lanes side by side,
one per core, each in a copy of the test prefix: a prefix has one DBWIN channel,
which carries a 32-bit program's debugger output, and so one listener at a
time. Dimverta's life, meanwhile, has the test prefix to itself."""
import concurrent.futures
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import BUILD, cases, samples, wait_for, wine
from harness import wine_desktop as desk
from tests.wine import test_dimverta as dim
from tests.wine import test_pallumo as pal

PALLUMO = wine.RELEASE_DIR / "bin" / "Pallumo.exe"
DIMVERTA = wine.RELEASE_DIR / "bin" / "Dimverta.exe"

# The table's cases that tell most about a 32-bit build: a plain percentage, none,
# -1, one whose product needs 64 bits, one too large to convert.
COMMAND_LINES = [
    (arguments, percent)
    for arguments, percent in cases.COMMAND_LINES
    if arguments in (["37"], [], ["-1"], ["16843010"], ["-4294967296"])
]

START_TIMEOUT = 600


def copy_prefix():
    """A copy of the test prefix, kept up by a Wine server of its own. Files
    are linked, not copied, but for the registry, which the server rewrites."""
    source = Path(os.environ.get("WINEPREFIX", BUILD / "wineprefix"))
    wine.SCRATCH.mkdir(parents=True, exist_ok=True)
    copy = Path(tempfile.mkdtemp(prefix="prefix-", dir=wine.SCRATCH)) / "prefix"
    subprocess.run(["cp", "-al", str(source), str(copy)], check=True)
    for hive in copy.glob("*.reg"):
        hive.unlink()
        shutil.copy2(source / hive.name, hive)
    wineserver(copy, "-p")
    return copy


def wineserver(prefix, option):
    subprocess.run(
        ["wineserver", option],
        env=dict(os.environ, WINEPREFIX=str(prefix)),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )


def run_lane(prefix, runs):
    """Runs Pallumo for each (command line, environment), one after another, in
    one prefix; returns (records, exit code, calls) of each."""
    results = []
    for commandLine, env in runs:
        stage = wine.Stage(PALLUMO, pal.SCENARIO, prefix=prefix)
        try:
            assert stage.x86
            records, exitCode = stage.capture(raw=commandLine, env=env)
            results.append((records, exitCode, stage.calls()))
        finally:
            stage.cleanup()
    return results


class PallumoX86Test(unittest.TestCase):
    def test_command_lines(self):
        runs = [(cases.windows_command_line("Pallumo.exe", arguments), None) for arguments, _ in COMMAND_LINES]
        runs.append(("Pallumo.exe 40", wine.NO_DXVA2))
        copies = []
        try:
            copies = [copy_prefix(), copy_prefix()]
            with concurrent.futures.ThreadPoolExecutor(2) as pool:
                lanes = [pool.submit(run_lane, copy, runs[lane::2]) for lane, copy in enumerate(copies)]
                results = [None] * len(runs)
                results[0::2], results[1::2] = lanes[0].result(), lanes[1].result()
        finally:
            for copy in copies:
                wineserver(copy, "-k")
                shutil.rmtree(copy.parent, ignore_errors=True)
        for (commandLine, _), (_, percent), result in zip(runs, COMMAND_LINES, results):
            with self.subTest(commandLine=commandLine):
                pal.check_run(self, pal.expected_levels(percent), *result)
        with self.subTest(commandLine="Pallumo.exe 40, no dxva2 to load"):
            self.assertEqual(([], 0, []), results[-1])


class DimvertaX86Test(unittest.TestCase):
    """One start of the 32-bit Dimverta, driven through its whole life. The
    second monitor refuses every set: its trace line says succeeded=0 and its
    brightness stays."""

    def test_tray_application(self):
        scenario = samples.THREE_MONITORS.replace("10 50 90 Office Screen", "10 50 90 set-fails Office Screen")
        stage = desk.stage_with_probe(DIMVERTA, scenario)
        screen = desk.Desktop(stage)
        try:
            self.assertTrue(stage.x86)
            app = screen.start("x86")
            wait_for(
                lambda: len(screen.tray_icons()) == 1,
                timeout=START_TIMEOUT,
                interval=2,
                what="the 32-bit program's icon",
            )
            wait_for(lambda: screen.window(dim.TITLE), what="the main window")

            screen.open_tray_menu()
            screen.xdotool("mousemove", 500, 650)
            wait_for(lambda: not screen.tooltips(), what="the tooltip to hide")  # off the icon
            screen.save_screenshot("x86-tray-menu.png")
            screen.keys("Escape")

            expected, currents = [], dim.START
            for choice, percent in enumerate((30, 100), 1):
                with self.subTest(percent=percent):
                    screen.open_tray_menu()
                    screen.keys(*(["Down"] * dim.DOWNS[percent] + ["Return"]))
                    wait_for(
                        lambda: len(wine.levels_set(app.calls()).get("1.3", [])) == choice,
                        what="the sets for %d%%" % percent,
                    )
                    levels = wine.levels_set(app.calls())
                    self.assertEqual(dim.expected_levels(percent), [levels["1.%d" % n][-1] for n in (1, 2, 3)])
                    expected += dim.trace(currents, succeeded=(1, 0, 1))
                    wait_for(lambda: len(app.capture()[0]) == len(expected), what="the trace")
                    self.assertEqual(expected, app.capture()[0])
                    currents = [dim.expected_levels(percent)[0], currents[1], dim.expected_levels(percent)[2]]

            _, _, left, top, right, bottom = screen.window(dim.TITLE)
            screen.click((left + right) // 2, (top + bottom) // 2)
            screen.keys("alt+question")
            wait_for(lambda: screen.window(dim.ABOUT), what="About opened by Alt+?")
            screen.save_screenshot("x86-about.png")
            screen.keys("Return")
            wait_for(lambda: not screen.window(dim.ABOUT), what="About closed")

            self.assertEqual(["DELETED"], screen.probe("delete-icon", "DIMVERTA", "108"))
            wait_for(lambda: not screen.tray_icons(), what="the icon gone")
            screen.probe("taskbar-created")
            wait_for(lambda: len(screen.tray_icons()) == 1, what="the icon back")

            screen.open_tray_menu()
            screen.keys(*(["Down"] * dim.DOWNS["Exit"] + ["Return"]))
            self.assertEqual(0, app.wait_exit(timeout=120))
            wait_for(lambda: not screen.tray_icons(), what="the icon to go")
            self.assertEqual([0], wine.open_handles_at_exit(app.calls()))
            self.assertNotIn(wine.PLANTED, app.calls())
        finally:
            screen.stop()
            stage.cleanup()


if __name__ == "__main__":
    unittest.main(verbosity=2)
