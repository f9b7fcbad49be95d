# SPDX-License-Identifier: MIT
"""The wheel on dimverta's icon, as each panel's host passes it."""
import contextlib
import fcntl
import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from gi.repository import GLib
from harness import cases, private_bus, sni_watcher, wait_for, x11
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import DIMVERTA, item_and_menu, ended, stays_at


# A panel's host, as the program sees it: a process of that name calling Scroll
# on the item, each call (DELTA:ORIENTATION) on one connection, in turn.
# "pause=S" waits S seconds between the calls after it; "connections=N" makes
# each call after it from N connections of their own, all open until the end.
SCROLLER = """
import sys, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
service = sys.argv[1]
pause, connections, opened = 0, 0, []
for call in sys.argv[2:]:
    if call.startswith("pause="):
        pause = float(call[6:])
        continue
    if call.startswith("connections="):
        connections = int(call[12:])
        continue
    delta, orientation = call.split(":")
    arguments = GLib.Variant("(is)", (int(delta), orientation))
    callers = [bus]
    if connections:
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        callers = [Gio.DBusConnection.new_for_address_sync(address, flags, None, None) for _ in range(connections)]
        opened += callers
    for caller in callers:
        caller.call_sync(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll", arguments,
                         None, Gio.DBusCallFlags.NONE, 10000, None)
    time.sleep(pause)
for caller in opened:
    caller.close_sync(None)
"""


class WheelTest(unittest.TestCase):
    """The wheel over the icon: a notch is a step of the menu (10 %) from the
    level the screens are at, up brightens, whatever the host's convention:
    Plasma passes Qt's angle delta (120 a notch, positive up, less at a time from
    a touchpad), the others 1 a notch with -1 up."""

    SCENARIO = "connector DP-1\nmonitor 0 50 100 Desk\nconnector DP-2\nmonitor 0 30 255 Wide\n"

    def setUp(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.fixture = stack.enter_context(ddc_fixture.Fixture(self.SCENARIO))
        screen, bus = x11.Display(), private_bus.SessionBus()
        stack.callback(screen.close)
        stack.callback(bus.close)
        self.watcher = sni_watcher.Watcher(bus.address)
        stack.callback(self.watcher.close)
        self.hosts = Path(stack.enter_context(tempfile.TemporaryDirectory()))
        Path(self.hosts, "scroller.py").write_text(SCROLLER)
        self.env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
        stderr = stack.enter_context(tempfile.TemporaryFile())
        self.app = self.fixture.start([DIMVERTA, "--hidden"], env=self.env, stderr=stderr)
        stack.callback(ended, self.app)
        self.item, self.menuPath, self.number = item_and_menu(self.watcher)

    def scroll(self, host, *calls):
        """Calls Scroll from a process named host: a link to the interpreter by that name."""
        program = self.hosts / host
        if not program.exists():
            program.symlink_to("/usr/bin/python3")
        subprocess.run(
            [str(program), str(self.hosts / "scroller.py"), self.item[0]] + list(calls),
            check=True,
            env=self.env,
            timeout=30,
        )

    def at(self, percent):
        return {"DP-1": cases.level(percent, 0, 100), "DP-2": cases.level(percent, 0, 255)}

    def ends_at(self, percent, what):
        """The screens at percent, and staying there; the sets before the proof."""
        wait_for(lambda: self.fixture.levels() == self.at(percent), timeout=20, what=what)
        return stays_at(self, self.fixture, self.watcher.address, percent, self.fixture.levels, self.at)

    def test_every_host_scrolls_the_right_way(self):
        # (what, host, the calls, the level the screens end at from 50 %). Where a
        # call should do nothing, a notch the other way comes after it.
        cases_ = [
            ("Plasma, a notch up", "plasmashell", ["120:vertical"], 60),
            ("Plasma, a notch down", "plasmashell", ["-120:vertical"], 40),
            ("Plasma, a touchpad's small deltas", "plasmashell", ["40:vertical", "40:vertical", "40:vertical"], 60),
            ("Plasma, short of a notch", "plasmashell", ["100:vertical", "-1:vertical", "-219:vertical"], 40),
            ("Plasma, two notches at once", "plasmashell", ["240:vertical"], 70),
            ("xfce4-panel, a notch up", "xfce4-panel", ["-1:vertical"], 60),
            ("xfce4-panel, a notch down", "xfce4-panel", ["1:vertical"], 40),
            ("waybar, up, its orientation capitalised", "waybar", ["-1:Vertical"], 60),
            ("swaybar, horizontal ignored", "swaybar", ["-1:horizontal", "1:vertical"], 40),
            ("gnome-shell, down and up", "gnome-shell", ["1:vertical", "1:vertical", "-1:vertical"], 40),
        ]
        for what, host, calls, percent in cases_:
            with self.subTest(what):
                self.watcher.click(self.item, self.menuPath, self.number["50%"])
                self.ends_at(50, "50 % chosen")
                self.scroll(host, *calls)
                self.ends_at(percent, what)

    def match_rules(self):
        """The match rules dimverta's connection holds on the bus: it watches each
        caller that scrolled until that caller leaves."""
        stats = self.watcher.call(
            "org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus.Debug.Stats",
            "GetConnectionStats",
            "(s)",
            (self.item[0],),
        )[0]
        return stats["MatchRules"], stats["PeakMatchRules"]

    def test_any_caller_any_delta(self):
        """Any program on the session bus may call Scroll, with any delta: none
        overflows a sum (the sanitized build stops on one), a delta counts for ten
        notches at most, and the level ends where the notches say."""
        big, least = str(2**31 - 1), str(-(2**31))
        # (what, host, the calls, the level the screens end at from 50 %)
        table = [
            ("the largest delta twice, from Plasma", "plasmashell", [big + ":vertical"] * 2, 100),
            ("the smallest delta, from Plasma", "plasmashell", [least + ":vertical"], 0),
            ("the largest delta, from xfce4-panel: an angle delta", "xfce4-panel", [big + ":vertical"], 100),
            ("the smallest delta, from waybar", "waybar", [least + ":vertical", least + ":vertical"], 0),
            ("119 notches down at once, from swaybar", "swaybar", ["119:vertical"], 0),
            ("the largest delta, then a notch down", "plasmashell", [big + ":vertical", "-120:vertical"], 90),
        ]
        for what, host, calls, percent in table:
            with self.subTest(what):
                self.watcher.click(self.item, self.menuPath, self.number["50%"])
                self.ends_at(50, "50 % chosen")
                self.scroll(host, *calls)
                self.ends_at(percent, what)
                self.assertIsNone(self.app.poll())

    def test_many_callers_before_the_screens_are_read(self):
        """133 callers, each with the largest delta, before dimverta has read the
        screens: the notches wait for the screens' level, bounded, and every
        caller is forgotten as it leaves the bus."""
        before = self.match_rules()[0]
        # The buses held by another program meanwhile: the look that the first
        # notch asks for waits for them, well within its deadline.
        holders = [os.open("/dev/i2c-%d" % n, os.O_RDWR) for n in (1, 2)]
        try:
            for holder in holders:
                fcntl.flock(holder, fcntl.LOCK_EX)
            self.scroll("plasmashell", "connections=133", str(2**31 - 1) + ":vertical")
        finally:
            for holder in holders:
                os.close(holder)
        self.ends_at(100, "ten notches up from 50 %")
        # Each was watched while it was on the bus, and is no longer.
        wait_for(lambda: self.match_rules()[0] == before, what="the callers forgotten")
        self.assertGreaterEqual(self.match_rules()[1], before + 133)
        self.assertIsNone(self.app.poll())

    def test_alternating_notches_cancel(self):
        """Up and down in turn, at a person's pace and faster than the monitors
        are set: the level ends where it started."""
        for pause, count in (("0.005", 200), ("0.05", 40)):
            with self.subTest(pause=pause):
                self.watcher.click(self.item, self.menuPath, self.number["50%"])
                self.ends_at(50, "50 % chosen")
                self.scroll("xfce4-panel", "pause=" + pause, *["-1:vertical", "1:vertical"] * (count // 2))
                self.ends_at(50, "%d alternating notches %s s apart" % (count, pause))

    def test_the_menu_answers_every_call(self):
        """dbusmenu's calls get an answer or an error at once, whatever the id or
        the property asked for: no caller waits out its timeout."""
        # (id, property, the value, or None for an error)
        table = [
            (self.number["70%"], "label", "70%"),
            (0, "children-display", "submenu"),
            (999, "label", None),
            (-1, "label", None),
            (2**31 - 1, "enabled", None),
            (self.number["70%"], "no-such-property", None),
            (0, "label", None),
        ]
        for id, name, value in table:
            with self.subTest(id=id, name=name):
                start = time.monotonic()
                try:
                    answer = self.watcher.call(
                        self.item[0], self.menuPath, "com.canonical.dbusmenu", "GetProperty", "(is)", (id, name)
                    )[0]
                except GLib.Error as error:
                    answer = None
                    self.assertIn("org.freedesktop.DBus.Error.InvalidArgs", error.message)
                self.assertEqual(value, answer)
                self.assertLess(time.monotonic() - start, 2)

    def test_ten_fast_notches(self):
        """Ten notches within a second end at the tenth: from 0 % to 100 %, each
        monitor set no more than once a notch, the newest level winning."""
        self.watcher.click(self.item, self.menuPath, self.number["0%"])
        self.ends_at(0, "0 % chosen")
        self.fixture.clear_log()
        start = time.monotonic()
        self.scroll("xfce4-panel", *["-1:vertical"] * 10)
        took = time.monotonic() - start
        sets = self.ends_at(100, "ten notches up")
        print("\nten notches in %.2f s: %s sets" % (took, {c: len(v) for c, v in sets.items()}))
        self.assertLess(took, 1.0)
        for connector, levels_ in sets.items():
            self.assertLessEqual(len(levels_), 10, connector)
            self.assertEqual(sorted(levels_), levels_, "%s set in the order of the notches" % connector)
        # Past the top, nothing more is set.
        self.fixture.clear_log()
        self.scroll("xfce4-panel", "-1:vertical")
        self.ends_at(100, "a notch past the top")


if __name__ == "__main__":
    unittest.main(verbosity=2)
