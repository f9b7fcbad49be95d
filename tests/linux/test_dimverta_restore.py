# SPDX-License-Identifier: MIT
"""dimverta keeping each monitor's level over a sleep, a wake and a replug."""
import contextlib
import time
import unittest

from harness import cases, logind, wait_for
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import (
    PALLUMO,
    item_and_menu,
    marked,
    start_hidden,
    settled,
    written,
    worker_idle,
    worker_planless,
    LAPTOP,
    TWO_MONITORS,
)


class RestoreTest(unittest.TestCase):
    """Many monitors come back from standby, or from being switched off or
    plugged in again, at a level of their own: dimverta sets each back to the
    level it left it at, once it answers, and touches no other."""

    DESK = TWO_MONITORS

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def start(self, settings=""):
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(self.DESK))
        self.seat = self.stack.enter_context(logind.Logind(self.fixture))
        self.watcher, self.app, self.stderr = start_hidden(self.stack, self.fixture, self.seat, settings)
        item, menuPath, number = item_and_menu(self.watcher)
        self.watcher.click(item, menuPath, number["40%"])
        self.chosen = {"DP-1": 40, "DP-2": cases.level(40, 0, 255)}
        wait_for(lambda: self.fixture.levels() == self.chosen, what="40% set")
        self.settle()

    def settle(self):
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.fixture.clear_log()

    def quiet_afterwards(self):
        """Once restored, nothing more is planned: the worker waits for a new event
        with no deadline (no retry, no pause to end), and nothing was sent since."""
        self.settle()
        wait_for(lambda: worker_planless(self.app.pid), what="nothing planned")
        self.assertEqual([], [e for e in self.fixture.log() if e.kind in ("opened", "get", "set")])

    def test_after_a_wake(self):
        self.start()
        for deafFor in (2, 6):
            with self.subTest(deafFor=deafFor):
                self.seat.prepare_for_sleep(True)
                # DP-1 comes back at its own level, deaf for a while; DP-2 where it was.
                self.fixture.wake("DP-1", 100, deafFor)
                self.seat.prepare_for_sleep(False)
                woke = time.monotonic()
                wait_for(lambda: self.fixture.levels() == self.chosen, timeout=deafFor + 15, what="DP-1 restored")
                restored = time.monotonic() - woke
                print("\nback after %d s of deafness: restored %.1f s after the wake" % (deafFor, restored))
                self.assertLess(restored, deafFor + 9)
                self.assertEqual({"DP-1": [40]}, self.fixture.sets(), "one set, of DP-1 alone")
                self.quiet_afterwards()

    def test_the_level_its_own_buttons_left(self):
        """A monitor's own buttons move it without a word on DDC/CI: dimverta reads
        every monitor before a sleep, holding the sleep through logind's delay lock
        only while it reads, and the wake sets each back to the level it was left
        at, not to dimverta's last; the menu marks what the screens are at."""
        self.start()
        wait_for(lambda: self.seat.locksTaken, what="the delay lock taken")
        self.fixture.monitor("DP-1").current = 70  # the monitor's buttons
        held = self.seat.prepare_for_sleep(True)
        self.assertEqual([], self.seat.delayLocks, "given back, not left to logind's limit")
        self.assertLess(held, 2.5)
        self.assertIn("get", [e.kind for e in self.fixture.log() if e.bus == "DP-1"], "read before the sleep")
        self.assertEqual({}, self.fixture.sets())
        item, menuPath, _ = item_and_menu(self.watcher)
        self.assertNotIn("40%", marked(self.watcher.entries(item, menuPath)), "70 % and 40 %: nothing marked")
        self.assertEqual("Dimverta", self.watcher.item_property(item, "ToolTip")[2], "no one level to tell")
        self.fixture.wake("DP-1", 100, 1)
        self.fixture.wake("DP-2", 0, 1)
        self.seat.prepare_for_sleep(False)
        wait_for(lambda: self.fixture.levels() == dict(self.chosen, **{"DP-1": 70}), timeout=15, what="both back")
        self.assertEqual({"DP-1": [70], "DP-2": [self.chosen["DP-2"]]}, self.fixture.sets())
        # The lock is taken again for the next sleep.
        wait_for(lambda: self.seat.locksTaken == 2, what="the delay lock taken again")
        self.quiet_afterwards()

    def test_the_level_pallumo_left(self):
        """pallumo sets the monitors on its own: the read before a sleep finds its
        level, and the wake sets the monitors back to it, not to dimverta's 40 %."""
        self.start()
        wait_for(lambda: self.seat.locksTaken, what="the delay lock taken")
        result = self.fixture.run([PALLUMO, "80"])
        self.assertEqual(0, result.returncode, result.stderr)
        pallumos = {"DP-1": 80, "DP-2": cases.level(80, 0, 255)}
        self.assertEqual(pallumos, self.fixture.levels())
        self.seat.prepare_for_sleep(True)
        item, menuPath, _ = item_and_menu(self.watcher)
        self.assertEqual(["80%"], marked(self.watcher.entries(item, menuPath)))
        self.assertEqual("Value changed to 80 %", self.watcher.item_property(item, "ToolTip")[2])
        self.fixture.clear_log()
        self.fixture.wake("DP-1", 100, 1)
        self.fixture.wake("DP-2", 0, 1)
        self.seat.prepare_for_sleep(False)
        wait_for(lambda: self.fixture.levels() == pallumos, timeout=15, what="both back at pallumo's level")
        self.assertEqual({label: [level] for label, level in pallumos.items()}, self.fixture.sets())
        self.quiet_afterwards()

    def test_a_monitor_that_does_not_answer_before_the_sleep(self):
        """The sleep waits for the read no longer than about two seconds: a monitor
        that has not answered by then keeps the level it was left at."""
        self.start()
        wait_for(lambda: self.seat.locksTaken, what="the delay lock taken")
        self.fixture.wake("DP-1", 70, 8)  # its buttons, then deaf: as one that is switching off
        held = self.seat.prepare_for_sleep(True)
        print("\nthe sleep held %.1f s by a monitor that does not answer" % held)
        self.assertLess(held, 3.0)
        self.fixture.wake("DP-1", 100, 8)
        self.seat.prepare_for_sleep(False)
        wait_for(lambda: self.fixture.levels() == self.chosen, timeout=20, what="DP-1 back at 40")
        self.assertEqual({"DP-1": [40]}, self.fixture.sets())
        self.quiet_afterwards()

    def test_a_monitor_that_never_answers(self):
        """Tried for a minute with growing pauses, then left as it is, with one line
        on standard error in the listing's words."""
        self.start()
        self.fixture.wake("DP-1", 100, 600)
        self.seat.prepare_for_sleep(False)
        woke = time.monotonic()
        line = "dimverta: Desk was not set back to 40: "
        wait_for(lambda: line in written(self.stderr), timeout=90, interval=0.5, what="the line")
        given = time.monotonic() - woke
        print("\na monitor that never answers: given up %.1f s after the wake" % given)
        self.assertGreater(given, 59)
        # The pauses between the tries double, up to 8 s: a dozen tries in the minute, not a hundred.
        tries = len([e for e in self.fixture.log() if e.kind == "opened" and e.bus == "DP-1"])
        print("%d tries" % tries)
        self.assertTrue(9 <= tries <= 15, tries)
        self.assertEqual(1, written(self.stderr).count(line))
        self.assertIn(line + "no DDC/CI answer", written(self.stderr))
        self.assertEqual({}, self.fixture.sets())
        self.quiet_afterwards()

    def test_a_monitor_plugged_in_again(self):
        self.start()
        self.fixture.plug("DP-2", False)
        time.sleep(1.5)
        self.fixture.wake("DP-2", 255, 1)
        self.fixture.plug("DP-2", True)
        wait_for(lambda: self.fixture.levels() == self.chosen, timeout=15, what="DP-2 restored")
        self.assertEqual({"DP-2": [self.chosen["DP-2"]]}, self.fixture.sets(), "one set, of DP-2 alone")
        self.quiet_afterwards()

    def test_the_panel_keeps_its_own_level(self):
        """A wake sets the monitors back, never the laptop panel: the kernel and
        systemd restore it, and a key may have moved it meanwhile."""
        self.DESK = LAPTOP
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(self.DESK))
        self.seat = self.stack.enter_context(logind.Logind(self.fixture))
        self.watcher, self.app, self.stderr = start_hidden(self.stack, self.fixture, self.seat, "")
        item, menuPath, number = item_and_menu(self.watcher)
        self.watcher.click(item, menuPath, number["40%"])
        wait_for(lambda: self.fixture.backlight("intel_backlight") == 430, what="40% set, the panel too")
        wait_for(lambda: self.fixture.levels()["DP-2"] == cases.level(40, 0, 255), what="40% set")
        self.settle()
        self.fixture.set_backlight("intel_backlight", 800)  # a key, not followed
        calls = len(self.seat.calls)
        self.fixture.wake("DP-1", 100, 0)
        self.seat.prepare_for_sleep(False)
        wait_for(lambda: self.fixture.levels()["DP-1"] == 40, timeout=15, what="DP-1 restored")
        self.settle()
        self.assertEqual(800, self.fixture.backlight("intel_backlight"))
        self.assertEqual(calls, len(self.seat.calls), "the panel not set")

    def test_a_monitor_moved_to_another_connector(self):
        """A monitor is known by its EDID's maker, product and serial: moved to
        another connector, it is set back to its own level there, not to the
        level of the monitor that was on that connector, nor left at its own."""
        self.DESK = (
            "connector DP-1\nmonitor 0 70 100 serial=7 Alpha\nconnector DP-2\nmonitor 0 30 100 serial=8 Beta\n"
            "connector DP-3 disconnected\nmonitor 0 100 100 serial=7 Alpha\n"
        )
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(self.DESK))
        self.seat = self.stack.enter_context(logind.Logind(self.fixture))
        self.watcher, self.app, self.stderr = start_hidden(self.stack, self.fixture, self.seat, "")
        item, _, _ = item_and_menu(self.watcher)
        # The window shown: its first look reads each monitor's level, which is kept.
        self.watcher.call(item[0], item[1], "org.kde.StatusNotifierItem", "Activate", "(ii)", (0, 0))
        wait_for(lambda: any(e.kind == "get" and e.bus == "DP-2" for e in self.fixture.log()), what="the first look")
        self.settle()
        self.fixture.plug("DP-1", False)
        self.fixture.plug("DP-3", True)
        wait_for(lambda: self.fixture.sets().get("DP-3") == [70], timeout=15, what="Alpha set back to 70 on DP-3")
        self.settle()
        self.assertEqual({"DP-2": 30, "DP-3": 70}, {c: v for c, v in self.fixture.levels().items() if c != "DP-1"})

    def test_kept_levels_off(self):
        self.start("keepLevels=false\n")
        self.fixture.wake("DP-1", 100, 0)
        self.seat.prepare_for_sleep(False)
        self.fixture.plug("DP-2", False)
        self.fixture.plug("DP-2", True)
        settled(self.watcher.address, self.app.pid)
        self.assertEqual(100, self.fixture.levels()["DP-1"], [tuple(e) for e in self.fixture.log()])
        self.assertEqual({}, self.fixture.sets())


if __name__ == "__main__":
    unittest.main(verbosity=2)
