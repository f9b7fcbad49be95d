# SPDX-License-Identifier: MIT
"""dimverta sharing the desk: pallumo's sets and steps through it, and KDE Plasma owning the screens."""
import contextlib
import subprocess
import threading
import time
import unittest
from pathlib import Path

from gi.repository import Gio, GLib
from harness import cases, logind, plasma_stand_in, private_bus, wait_for
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import (
    PALLUMO,
    item_and_menu,
    listing,
    marked,
    start_hidden,
    written,
    worker_idle,
    TWO_MONITORS,
)


class DimvertaRunning(unittest.TestCase):
    """A desk of DESK's monitors, a seat, and dimverta started hidden with its item registered."""

    DESK = TWO_MONITORS

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(self.DESK))
        self.seat = self.stack.enter_context(logind.Logind(self.fixture))
        self.watcher, self.app, self.stderr = start_hidden(self.stack, self.fixture, self.seat, "")
        self.item, self.menuPath, self.number = item_and_menu(self.watcher)


class ThroughDimvertaTest(DimvertaRunning):
    """While dimverta runs, pallumo's sets and steps go through it: one program
    owns the screens, the level kept is pallumo's, and a key held on pallumo
    coalesces as a followed one does. pallumo says and returns what it would
    have alone."""

    def setUp(self):
        super().setUp()
        self.watcher.click(self.item, self.menuPath, self.number["40%"])
        wait_for(lambda: self.fixture.levels() == self.at(40), what="40% set")
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.fixture.clear_log()

    @staticmethod
    def at(percent):
        return {"DP-1": percent, "DP-2": cases.level(percent, 0, 255)}

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.watcher.address}

    def marked(self):
        return marked(self.watcher.entries(self.item, self.menuPath))

    def test_a_set_and_a_step_then_a_wake(self):
        """pallumo 80, then pallumo +10, after a choice of 40 %: dimverta sets the
        monitors (its trace lines, no look of pallumo's at the desk), marks each
        level, and a wake brings them back to pallumo's last."""
        for argv, percent in ((["80"], 80), (["+10"], 90)):
            before = len(written(self.stderr))
            result = self.fixture.run([PALLUMO, *argv], env=self.env())
            self.assertEqual((0, b"", b""), (result.returncode, result.stdout, result.stderr), argv)
            self.assertEqual(self.at(percent), self.fixture.levels())
            self.assertEqual({k: [v] for k, v in self.at(percent).items()}, self.fixture.sets())
            lines = written(self.stderr)[before:]
            self.assertEqual(2, lines.count("succeeded=1"), "dimverta's trace: a line a monitor")
            kinds = [e.kind for e in self.fixture.log()]
            self.assertEqual(["opened", "set"] * 2, kinds, "dimverta's model: no look, no read")
            wait_for(lambda: self.marked() == ["%d%%" % percent], what="%d%% marked" % percent)
            self.fixture.clear_log()
        self.seat.prepare_for_sleep(True)
        self.fixture.wake("DP-1", 100, 1)
        self.fixture.wake("DP-2", 0, 1)
        self.seat.prepare_for_sleep(False)
        wait_for(lambda: self.fixture.levels() == self.at(90), timeout=15, what="back at pallumo's 90 %")
        self.assertEqual(["90%"], self.marked())

    def test_a_key_held_on_pallumo(self):
        """Ten pallumo +5, 50 ms apart, as a key bound to it repeats: every step
        counts, each monitor is set a few times, the last level soon after the last run."""
        runs = []
        for _ in range(10):
            runs.append(self.fixture.start([PALLUMO, "+5"], env=self.env(), stderr=subprocess.PIPE, quiet=False))
            time.sleep(0.05)
        last = time.monotonic()
        for run in runs:
            _, stderr = run.communicate(timeout=60)
            self.assertEqual((0, b""), (run.returncode, stderr))
        wait_for(lambda: self.fixture.levels() == self.at(90), what="every step counted")
        settled = time.monotonic() - last
        sets = {k: len(v) for k, v in self.fixture.sets().items()}
        print(
            "\nten pallumo +5, 50 ms apart: sets per monitor %s; the last run ended %.2f s after the last start"
            % (sets, settled)
        )
        for monitor, count in sets.items():
            self.assertLessEqual(count, 6, monitor)

    def call(self, bus, method, signature, value):
        """dimverta's answer to one call: "answered", or the error's name."""
        try:
            bus.call_sync(
                "org.dimverta.dimverta",
                "/org/dimverta/dimverta/screens",
                "org.dimverta.Screens1",
                method,
                GLib.Variant(signature, (value,)),
                None,
                0,
                30000,
                None,
            )
            return "answered"
        except GLib.Error as error:
            return Gio.DBusError.get_remote_error(error) or error.message

    def test_what_no_pallumo_sends_is_refused(self):
        """Any program of the session may call: a percentage past 100, a step of 0
        or past the whole range is refused, and nothing is set; the next call is answered."""
        bus = private_bus.connect(self.watcher.address)
        self.addCleanup(bus.close_sync, None)

        def call(method, signature, value):
            return self.call(bus, method, signature, value)

        for method, signature, value in (
            ("SetPercent", "(u)", 101),
            ("SetPercent", "(u)", 4294967295),
            ("Step", "(i)", 0),
            ("Step", "(i)", 101),
            ("Step", "(i)", -2147483648),
        ):
            self.assertEqual("org.freedesktop.DBus.Error.InvalidArgs", call(method, signature, value), (method, value))
        self.assertEqual("answered", call("SetPercent", "(u)", 60))  # the barrier: nothing set before it
        self.assertEqual({k: [v] for k, v in self.at(60).items()}, self.fixture.sets())

    def test_a_flood_of_steps(self):
        """A hundred steps at once, from one program: as many as dimverta keeps
        waiting are carried out, each counted once, and the rest refused as busy,
        for their callers to set the screens themselves; dimverta goes on."""
        bus = private_bus.connect(self.watcher.address)
        self.addCleanup(bus.close_sync, None)
        self.assertEqual("answered", self.call(bus, "SetPercent", "(u)", 0))
        answers = []
        threads = [
            threading.Thread(target=lambda: answers.append(self.call(bus, "Step", "(i)", 1))) for _ in range(100)
        ]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        counted = answers.count("answered")
        print(
            "\na hundred steps at once: %d carried out, %d refused as busy"
            % (counted, answers.count("org.dimverta.Error.Busy"))
        )
        self.assertEqual(100, counted + answers.count("org.dimverta.Error.Busy"), set(answers))
        self.assertGreaterEqual(counted, 64)
        wait_for(lambda: self.fixture.levels() == self.at(counted), what="every step carried out counted once")
        self.assertEqual("answered", self.call(bus, "SetPercent", "(u)", 50))
        self.assertEqual(self.at(50), self.fixture.levels())


class CurvesTest(DimvertaRunning):
    """dimverta moves every screen along the curves pallumo records, keeps the
    desk's level for pallumo, and reads a curves file a person mended."""

    DESK = "connector DP-1\nmonitor 0 30 100 serial=1 Desk\nconnector DP-2\nmonitor 0 20 255 serial=2 Wide\n"

    def at(self, desk, wide):
        return {"DP-1": desk, "DP-2": cases.level(wide, 0, 255)}

    def listed(self):
        """The screens' percentages as dimverta last found them."""
        return {line.split("\t")[2]: line.split("\t")[4] for line in listing(self.watcher.address)}

    def test_the_curves_pallumo_recorded(self):
        self.watcher.click(self.item, self.menuPath, self.number["50%"])
        wait_for(lambda: self.fixture.levels() == self.at(50, 50), what="50% chosen")
        result = self.fixture.run([PALLUMO, "--screen", "DP-2", "30"])  # on its own: at the desk's 50
        self.assertEqual((0, b""), (result.returncode, result.stderr))
        wait_for(lambda: self.listed() == {"DP-1": "50%", "DP-2": "30%"}, what="DP-2 looked at again")
        self.watcher.click(self.item, self.menuPath, self.number["80%"])
        wait_for(lambda: self.fixture.levels() == self.at(80, 72), what="80% along the curves")
        wait_for(lambda: marked(self.watcher.entries(self.item, self.menuPath)) == ["80%"], what="80% marked")
        for argv, desk, wide in ((["50"], 50, 30), (["+10"], 60, 44)):
            result = self.fixture.run([PALLUMO, *argv], env={"DBUS_SESSION_BUS_ADDRESS": self.watcher.address})
            self.assertEqual((0, b""), (result.returncode, result.stderr), argv)
            self.assertEqual(self.at(desk, wide), self.fixture.levels(), argv)
            wait_for(lambda: marked(self.watcher.entries(self.item, self.menuPath)) == ["%d%%" % desk], what=argv)
        # The desk's level kept for pallumo's own next step, once dimverta has gone.
        self.watcher.click(self.item, self.menuPath, self.number["Exit"])
        self.assertEqual(0, self.app.wait(timeout=30))
        self.assertEqual(0, self.fixture.run([PALLUMO, "+10"]).returncode)
        self.assertEqual(self.at(70, 58), self.fixture.levels())

    def test_a_curves_file_that_cannot_be_read(self):
        """Named once on standard error and in the window's status bar, left as it
        is; the screens follow the desk's level."""
        curves = Path(self.fixture.home()["XDG_CONFIG_HOME"], "dimverta", "curves")
        curves.write_text("# mended by hand\nx 50:30 80:20\n")
        wait_for(lambda: "curves: line 2: the curve falls" in written(self.stderr), what="the file named")
        self.watcher.click(self.item, self.menuPath, self.number["70%"])
        wait_for(lambda: self.fixture.levels() == self.at(70, 70), what="70% on the straight line")
        self.assertEqual(1, written(self.stderr).count("curves: line 2"), written(self.stderr))
        self.assertEqual("# mended by hand\nx 50:30 80:20\n", curves.read_text())


class PlasmaTest(unittest.TestCase):
    """Where KDE Plasma's brightness service runs, it owns the screens: dimverta's
    choices, the wheel and pallumo's sets through dimverta go through its
    displays' SetBrightness, on each display's own scale, and dimverta speaks no
    DDC/CI of its own; Plasma's BrightnessChanged moves dimverta's mark."""

    DISPLAYS = [("display0", "Desk", 10000, 6000), ("display1", "Wide", 100, 60)]

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(TWO_MONITORS))
        self.seat = self.stack.enter_context(logind.Logind(self.fixture))

        def plasma(address):
            self.plasma = self.stack.enter_context(plasma_stand_in.Plasma(address, self.DISPLAYS))

        self.watcher, self.app, self.stderr = start_hidden(self.stack, self.fixture, self.seat, "", plasma)
        self.item, self.menuPath, self.number = item_and_menu(self.watcher)
        # Plasma's displays read: the menu marks the level it tells.
        wait_for(lambda: self.marked() == ["60%"], what="Plasma's 60% marked")

    def marked(self):
        return marked(self.watcher.entries(self.item, self.menuPath))

    def set_through_plasma(self, percent, what):
        wanted = sorted([("display0", percent * 100, 1), ("display1", percent, 1)])
        wait_for(lambda: sorted(self.plasma.calls()) == wanted, what=what)
        self.plasma.clear()

    def test_every_way_goes_through_plasma(self):
        self.watcher.click(self.item, self.menuPath, self.number["40%"])
        self.set_through_plasma(40, "the choice through Plasma")
        wait_for(lambda: self.marked() == ["40%"], what="40% marked")
        self.watcher.call(
            self.item[0], "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll", "(is)", (120, "vertical")
        )
        self.set_through_plasma(50, "a notch up through Plasma")
        result = self.fixture.run([PALLUMO, "30"], env={"DBUS_SESSION_BUS_ADDRESS": self.watcher.address})
        self.assertEqual((0, b""), (result.returncode, result.stderr))
        self.set_through_plasma(30, "pallumo's through Plasma")
        # Plasma's own slider.
        self.plasma.slide("display0", 7000)
        self.plasma.slide("display1", 70)
        wait_for(lambda: self.marked() == ["70%"], what="Plasma's 70% marked")
        self.assertEqual([], [e for e in self.fixture.log() if e.kind in ("opened", "get", "set")], "no DDC/CI")

    def test_a_sleep_is_left_to_plasma(self):
        """Plasma keeps its own levels over a sleep: dimverta gives its delay lock
        back at once and reads no monitor."""
        wait_for(lambda: self.seat.locksTaken, what="the delay lock taken")
        held = self.seat.prepare_for_sleep(True)
        self.assertEqual([], self.seat.delayLocks)
        self.assertLess(held, 1.0)
        self.assertEqual([], [e for e in self.fixture.log() if e.kind in ("opened", "get", "set")], "no DDC/CI")

    def test_plasma_going_gives_the_screens_back(self):
        """Plasma ends: a choice then sets the monitors over DDC/CI."""
        self.plasma.close()
        self.watcher.click(self.item, self.menuPath, self.number["40%"])
        wait_for(lambda: self.fixture.levels() == {"DP-1": 40, "DP-2": cases.level(40, 0, 255)}, what="40% set")
        self.assertEqual([], self.plasma.calls())


if __name__ == "__main__":
    unittest.main(verbosity=2)
