# SPDX-License-Identifier: MIT
"""dimverta on a laptop: the panel's backlight, and following its keys."""
import contextlib
import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import cases, logind, private_bus, sni_watcher, wait_for, x11
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import (
    DIMVERTA,
    THREE,
    LABELS,
    settled,
    through,
    written,
    worker_idle,
    exit_through_the_item,
    LAPTOP,
    FOLLOW_ENTRY,
)


class BacklightTest(unittest.TestCase):
    """On a laptop a choice sets the panel's backlight too, through logind, and
    its trace line names the panel; where neither logind nor the device's file
    lets the user set it, the message says how to."""

    PANEL = "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nbacklight intel_backlight raw 1000 800 connector\n"

    def test_a_choice_sets_the_panel(self):
        for mode, others, asOther in (
            ("serve", "connector DP-1\nmonitor 0 30 100 Desk\n", False),
            ("refuse", "", True),
        ):
            with self.subTest(mode), ddc_fixture.Fixture(self.PANEL + others) as fixture:
                with logind.Logind(fixture, mode) as seat, contextlib.ExitStack() as stack:
                    screen, bus = x11.Display(), private_bus.SessionBus(anyUser=True)
                    stack.callback(screen.close)
                    stack.callback(bus.close)
                    watcher = sni_watcher.Watcher(bus.address)
                    stack.callback(watcher.close)
                    stderr = stack.enter_context(tempfile.TemporaryFile())
                    runtime = stack.enter_context(tempfile.TemporaryDirectory())
                    if asOther:
                        os.chown(runtime, ddc_fixture.OTHER_USER, ddc_fixture.OTHER_USER)
                    env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, XDG_RUNTIME_DIR=runtime, **seat.env)
                    app = fixture.start([DIMVERTA], env=env, stderr=stderr, asOther=asOther)
                    stack.callback(lambda: app.poll() is None and (app.kill(), app.wait()))
                    item = wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
                    menuPath, entries = watcher.menu(item)
                    watcher.click(item, menuPath, dict((label, number) for number, label in entries)["30%"])
                    wait_for(lambda: seat.calls, what="logind asked")
                    self.assertEqual([("backlight", "intel_backlight", 335)], seat.calls)
                    if mode == "serve":
                        wait_for(lambda: fixture.sets(), what="the monitor set")
                        self.assertEqual({"DP-1": [30]}, fixture.sets())
                        self.assertEqual(335, fixture.backlight("intel_backlight"))
                        lines = [cases.trace_line("Desk", 0, 100, 30), cases.trace_line("Laptop Panel", 50, 1000, 800)]
                        wait_for(lambda: written(stderr).count("\n") == 2, what="the trace")
                        self.assertEqual("".join(line + "\n" for line in lines), written(stderr))
                    else:
                        summary, body = wait_for(lambda: watcher.notifications, what="the message")[0]
                        self.assertEqual("No monitor changed", summary)
                        self.assertIn("active session at the seat", body)
                        self.assertEqual(800, fixture.backlight("intel_backlight"))
                    self.assertEqual([], fixture.entries_of("touched"), "nothing sent to the panel's 0x37")
                    exit_through_the_item(self, watcher, item, menuPath, app, stderr)


def context_switches(pid):
    """How often a process's threads have slept or been put aside, all told: every wake-up counts."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as status:
            total += sum(int(line.split()[1]) for line in status if "ctxt_switches:" in line)
    return total


def panel_percent(level, minimum=50, maximum=1000):
    """The percentage a level of the laptop's panel stands for: the smallest whose level is at least it."""
    return next(p for p in range(101) if cases.level(p, minimum, maximum) >= level)


class FollowTest(unittest.TestCase):
    """On a laptop, "Follow the laptop screen" makes the brightness keys move
    every screen: a change of the panel's backlight made elsewhere (the kernel's
    uevent, which the fixture sends for each write, as logind's and a hotkey's)
    sets every other screen to the panel's percentage."""

    LAPTOP = LAPTOP
    ENTRY = FOLLOW_ENTRY

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.app = None

    def tearDown(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        self.stack.close()

    def start(self, scenario, kde=False):
        """dimverta on a desk with a StatusNotifierItem watcher and logind; gives its item and its menu."""
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(scenario))
        self.seat = self.stack.enter_context(logind.Logind(self.fixture))
        screen, bus = x11.Display(), private_bus.SessionBus()
        self.bus = bus
        self.stack.callback(screen.close)
        self.stack.callback(bus.close)
        if kde:  # Plasma's own service, which moves every screen itself
            plasma = private_bus.connect(bus.address)
            self.stack.callback(plasma.close)
            private_bus.request_name(plasma, "org.kde.ScreenBrightness")
        self.watcher = sni_watcher.Watcher(bus.address)
        self.stack.callback(self.watcher.close)
        self.config = self.stack.enter_context(tempfile.TemporaryDirectory())
        self.stderr = self.stack.enter_context(tempfile.TemporaryFile())
        self.env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, XDG_CONFIG_HOME=self.config, **self.seat.env)
        return self.restart()

    def restart(self):
        """Starts dimverta, after ending the one that runs; gives the labels of its item's menu."""
        registered = len(self.watcher.items)
        if self.app:
            exit_through_the_item(self, self.watcher, self.item, self.menuPath, self.app, self.stderr)
        # Hidden, as at login: the window would list the screens, which reads every monitor once.
        self.app = self.fixture.start([DIMVERTA, "--hidden"], env=self.env, stderr=self.stderr)
        wait_for(lambda: len(self.watcher.items) > registered, what="the item to register")
        self.item = self.watcher.items[-1]
        self.menuPath, entries = self.watcher.menu(self.item)
        self.number = dict((label, number) for number, label in entries)
        return [label for _, label in entries]

    def following(self):
        """Whether the entry is ticked, as the host reads it."""
        layout = self.watcher.call(
            self.item[0], self.menuPath, "com.canonical.dbusmenu", "GetLayout", "(iias)", (0, -1, [])
        )[1]
        return next(c[1].get("toggle-state") for c in layout[2] if c[1].get("label") == self.ENTRY) == 1

    def toggle(self, on):
        self.watcher.click(self.item, self.menuPath, self.number[self.ENTRY])
        self.kept(on)

    def kept(self, on):
        """Waits until the setting is kept: the follower is made before it is written."""
        settings = Path(self.config, "dimverta", "dimverta.conf")
        expected = "followLaptopScreen=%s" % ("true" if on else "false")
        wait_for(lambda: settings.exists() and expected in settings.read_text(), what="the setting kept")

    def followed_to_90(self):
        """A key to 900 of 1000: 90% of the panel's range from 50, on every monitor."""
        self.fixture.set_backlight("intel_backlight", 900)
        wait_for(lambda: self.fixture.levels() == dict(self.levels(90), **{"eDP-1": 50}), what="90% followed")

    def start_without_watcher(self, arguments, trayer):
        """dimverta on the laptop where no StatusNotifierItem watcher runs, with an
        XEmbed tray or none, its widgets read over AT-SPI; gives the display and
        the accessibility client."""
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(self.LAPTOP))
        seat = self.stack.enter_context(logind.Logind(self.fixture))
        screen, bus = x11.Display(), private_bus.SessionBus()
        self.stack.callback(screen.close)
        self.stack.callback(bus.close)
        if trayer:
            screen.start_trayer()
        accessibility = sni_watcher.Watcher(bus.address, statusNotifier=False)
        self.stack.callback(accessibility.close)
        self.config = self.stack.enter_context(tempfile.TemporaryDirectory())
        env = dict(
            screen.env,
            DBUS_SESSION_BUS_ADDRESS=bus.address,
            XDG_CONFIG_HOME=self.config,
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            **seat.env,
        )
        self.app = self.fixture.start([DIMVERTA] + arguments, env=env, stderr=subprocess.DEVNULL)
        return screen, accessibility

    def levels(self, percent):
        return {"DP-1": cases.level(percent, 0, 100), "DP-2": cases.level(percent, 0, 255)}

    def gets(self):
        counts = {}
        for entry in self.fixture.entries_of("get"):
            counts[entry[0]] = counts.get(entry[0], 0) + 1
        return counts

    def test_where_the_entry_shows(self):
        """After the percentages, before About, off at first; only where a panel
        has a backlight the core sets, and Plasma does not follow it itself."""
        for name, scenario, kde, shown in (
            ("a laptop", self.LAPTOP, False, True),
            ("a desk without a panel", THREE, False, False),
            ("a laptop panel without a backlight", THREE + "connector eDP-1\nmonitor 0 50 100 Panel\n", False, False),
            ("Plasma", self.LAPTOP, True, False),
        ):
            with self.subTest(name):
                self.setUp()
                try:
                    labels = self.start(scenario, kde)
                    expected = LABELS[:11] + ["", self.ENTRY, ""] if shown else LABELS[:11] + [""]
                    self.assertEqual(expected + ["About", "Exit"], labels)
                    if shown:
                        self.assertFalse(self.following())
                    exit_through_the_item(self, self.watcher, self.item, self.menuPath, self.app, self.stderr)
                finally:
                    self.tearDown()

    def test_plasma_coming_and_going(self):
        """Plasma's own service appearing while dimverta runs (its autostart won the
        race at login): following stops and the entry goes; when it leaves, the
        entry comes back as the person left it, and keys are followed again."""
        self.start(self.LAPTOP)
        self.toggle(True)
        with_entry = [label for _, label in self.watcher.menu(self.item)[1]]
        plasma = private_bus.connect(self.bus.address)
        private_bus.request_name(plasma, "org.kde.ScreenBrightness")
        wait_for(
            lambda: self.ENTRY not in [label for _, label in self.watcher.menu(self.item)[1]], what="the entry to go"
        )
        self.assertEqual(LABELS[:11] + [""] + LABELS[12:], [label for _, label in self.watcher.menu(self.item)[1]])
        self.fixture.clear_log()
        self.fixture.set_backlight("intel_backlight", 900)  # Plasma's to follow now
        plasma.close_sync(None)  # Plasma ends
        wait_for(lambda: [label for _, label in self.watcher.menu(self.item)[1]] == with_entry, what="the entry back")
        self.assertTrue(self.following())
        self.fixture.set_backlight("intel_backlight", 525)
        wait_for(lambda: self.fixture.levels() == dict(self.levels(50), **{"eDP-1": 50}), what="50% followed")
        # The later key's sets alone: none of 90 %.
        self.assertEqual({c: [self.levels(50)[c]] for c in ("DP-1", "DP-2")}, self.fixture.sets())
        exit_through_the_item(self, self.watcher, self.item, self.menuPath, self.app, self.stderr)

    def test_under_xembed(self):
        """In an XEmbed tray (trayer), chosen with the keyboard from the icon's menu as a person would."""
        screen, accessibility = self.start_without_watcher(["--hidden"], trayer=True)

        def open_menu():
            icon = wait_for(screen.tray_icon, what="the icon docked in trayer")
            screen.xdotool("mousemove", icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2, "click", "3")
            return accessibility.labels(wait_for(accessibility.shown_menus, what="the tray menu")[0])

        self.assertEqual(LABELS[:12] + [self.ENTRY, ""] + LABELS[12:], open_menu())
        screen.keys(*["Down"] * 12, "Return")  # the keyboard passes over the separator
        self.kept(True)
        self.followed_to_90()
        open_menu()
        x, y, width, height = wait_for(lambda: accessibility.item_extents("Exit"), what="Exit in the menu")
        screen.xdotool("mousemove", x + width // 2, y + height // 2, "click", "1")
        self.assertEqual(0, self.app.wait(timeout=30))

    def test_without_a_tray_the_window_offers_it(self):
        """No notification area: the entry is a checkbox beside the window's own choices."""
        screen, accessibility = self.start_without_watcher([], trayer=False)

        def boxes():
            return [name for role, name, _ in accessibility.accessible_tree(self.app.pid) if role == "check box"]

        self.assertEqual([self.ENTRY], wait_for(boxes, what="the checkbox"))
        accessibility.press(self.app.pid, "check box", self.ENTRY)
        self.kept(True)
        self.followed_to_90()
        screen.close_window(screen.windows("Dimverta")[0]["id"])
        self.assertEqual(0, self.app.wait(timeout=30))

    def test_an_amdgpu_panel(self):
        """amdgpu's actual_brightness is on a scale of its own (16 bits): a key
        to 230 of 255 is 90% of the panel's range, as its brightness says."""
        amdgpu = "backlight amdgpu_bl0 raw 255 128 connector actual=257"
        self.start(self.LAPTOP.replace("backlight intel_backlight raw 1000 800 connector", amdgpu))
        self.toggle(True)
        self.fixture.set_backlight("amdgpu_bl0", 230)
        wait_for(lambda: self.fixture.levels() == dict(self.levels(90), **{"eDP-1": 50}), what="90% followed")
        self.assertEqual({label: [level] for label, level in self.levels(90).items()}, self.fixture.sets())
        exit_through_the_item(self, self.watcher, self.item, self.menuPath, self.app, self.stderr)

    def test_only_the_panels_keys_are_followed(self):
        """A change of another backlight (the one ddcci-driver-linux offers for a
        monitor) is no key; a key moves that monitor too, through its backlight;
        following sends no message and leaves the tooltip; unticked, keys move
        the panel alone."""
        owned = "connector DP-3\nmonitor 0 40 100 claimed Owned\nbacklight ddcci3 raw 100 40 ddcci\n"
        self.start(self.LAPTOP + owned)
        self.toggle(True)
        tooltip = self.watcher.item_property(self.item, "ToolTip")
        self.fixture.set_backlight("ddcci3", 70)  # its own menu, or another program
        self.fixture.set_backlight("intel_backlight", 900)  # then a key to 90%
        wait_for(
            lambda: {k: v for k, v in self.fixture.levels().items() if k in ("DP-1", "DP-2")} == self.levels(90)
            and self.fixture.backlight("ddcci3") == 90,
            what="90% followed, the monitor of ddcci3 through it",
        )
        self.assertEqual({c: [self.levels(90)[c]] for c in ("DP-1", "DP-2")}, self.fixture.sets(), "70 followed")
        self.watcher.settle()
        self.assertEqual([], self.watcher.notifications, "no message for a followed key")
        self.assertEqual(tooltip, self.watcher.item_property(self.item, "ToolTip"))
        self.toggle(False)
        self.fixture.clear_log()
        self.fixture.set_backlight("intel_backlight", 335)
        # A later event: a step through pallumo, which would move a key's level
        # still waiting, and comes after one under way. Its sets alone.
        through(self.fixture, self.watcher.address, "-10")
        self.assertEqual({c: [self.levels(80)[c]] for c in ("DP-1", "DP-2")}, self.fixture.sets(), "followed, unticked")
        exit_through_the_item(self, self.watcher, self.item, self.menuPath, self.app, self.stderr)

    def test_our_write_is_forgotten_once_its_event_came(self):
        """Our own write of the panel is told from a key by its event, once: a
        key to that very level later is the person's, and followed."""
        self.start(self.LAPTOP)
        self.toggle(True)
        self.watcher.click(self.item, self.menuPath, self.number["30%"])
        wait_for(
            lambda: self.fixture.backlight("intel_backlight") == 335
            and self.fixture.levels() == dict(self.levels(30), **{"eDP-1": 50}),
            what="30% set, the panel too",
        )
        for key, percent in ((525, 50), (335, 30)):  # the second, exactly our write's level
            self.fixture.set_backlight("intel_backlight", key)
            wait_for(
                lambda: self.fixture.levels() == dict(self.levels(percent), **{"eDP-1": 50}),
                what="the key to %d followed" % key,
            )

    def test_a_refused_panel_write_hides_no_key(self):
        """Where logind refuses and the device's file is not the user's, a choice's
        write of the panel is refused: a key to exactly that level later is followed."""
        with ddc_fixture.Fixture(self.LAPTOP) as fixture, logind.Logind(fixture, "refuse") as seat:
            with tempfile.TemporaryDirectory() as runtime, tempfile.TemporaryDirectory() as config:
                for folder in (runtime, config):
                    os.chown(folder, ddc_fixture.OTHER_USER, ddc_fixture.OTHER_USER)
                Path(config, "dimverta").mkdir()
                Path(config, "dimverta", "dimverta.conf").write_text("[General]\nfollowLaptopScreen=true\n")
                os.chown(Path(config, "dimverta"), ddc_fixture.OTHER_USER, ddc_fixture.OTHER_USER)
                os.chown(Path(config, "dimverta", "dimverta.conf"), ddc_fixture.OTHER_USER, ddc_fixture.OTHER_USER)
                screen, bus = x11.Display(), private_bus.SessionBus(anyUser=True)
                watcher = sni_watcher.Watcher(bus.address)
                app = None
                try:
                    env = dict(
                        screen.env,
                        DBUS_SESSION_BUS_ADDRESS=bus.address,
                        XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=config,
                        **seat.env,
                    )
                    app = fixture.start([DIMVERTA, "--hidden"], env=env, stderr=subprocess.DEVNULL, asOther=True)
                    item = wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
                    menuPath, entries = watcher.menu(item)
                    number = dict((label, n) for n, label in entries)
                    watcher.click(item, menuPath, number["30%"])
                    wait_for(lambda: fixture.levels() == dict(self.levels(30), **{"eDP-1": 50}), what="30% set")
                    wait_for(lambda: seat.calls, what="the panel's write refused")
                    self.assertEqual(800, fixture.backlight("intel_backlight"))
                    for key, percent in ((525, 50), (335, 30)):  # the second, exactly the refused level
                        fixture.set_backlight("intel_backlight", key)
                        wait_for(
                            lambda: fixture.levels() == dict(self.levels(percent), **{"eDP-1": 50}),
                            what="the key to %d followed" % key,
                        )
                    watcher.click(item, menuPath, number["Exit"])
                    self.assertEqual(0, app.wait(timeout=30))
                finally:
                    if app and app.poll() is None:
                        app.kill()
                        app.wait()
                    watcher.close()
                    bus.close()
                    screen.close()

    def test_keys_move_every_screen(self):
        self.start(self.LAPTOP)
        # Off: a key moves the panel alone.
        self.fixture.set_backlight("intel_backlight", 700)
        self.toggle(True)
        self.assertTrue(self.following())
        # On: a key to 900 of 1000.
        self.followed_to_90()
        self.assertEqual({label: [level] for label, level in self.levels(90).items()}, self.fixture.sets())
        # A held key: twenty changes in under a second end at the last level, with few sets.
        wait_for(lambda: worker_idle(self.app.pid), what="the set to end")
        self.fixture.clear_log()
        start = time.monotonic()
        for step in range(20):  # at a key's repeat rate, 22 a second
            time.sleep(max(0.0, start + step / 22 - time.monotonic()))
            self.fixture.set_backlight("intel_backlight", 880 - 40 * step)
        released = time.monotonic()
        self.assertLess(released - start, 1.0)
        last = panel_percent(880 - 40 * 19)
        wait_for(lambda: self.fixture.levels() == dict(self.levels(last), **{"eDP-1": 50}), what="the last level")
        sets = self.fixture.sets()
        print(
            "\na held key: 20 changes in %.2f s; %s sets; every monitor at the last level %.2f s after the last change"
            % (released - start, {label: len(levels) for label, levels in sets.items()}, time.monotonic() - released)
        )
        for label in ("DP-1", "DP-2"):
            self.assertLessEqual(len(sets[label]), 10, sets)
            self.assertEqual(self.levels(last)[label], sets[label][-1])
        # Our own choice sets the panel through logind; its uevent is no key.
        wait_for(lambda: worker_idle(self.app.pid), what="the held key's last set to end")
        self.fixture.clear_log()
        self.watcher.click(self.item, self.menuPath, self.number["30%"])
        wait_for(lambda: self.watcher.item_property(self.item, "ToolTip")[2] == "Value changed to 30 %", what="30%")
        self.fixture.set_backlight("intel_backlight", 525)  # then a key, to 50%
        wait_for(
            lambda: self.fixture.levels() == dict(self.levels(50), **{"eDP-1": 50}),
            what="the key after the choice followed",
        )
        self.assertEqual(
            {label: [self.levels(30)[label], self.levels(50)[label]] for label in ("DP-1", "DP-2")}, self.fixture.sets()
        )
        self.assertEqual({}, self.gets(), "no monitor read again: the screens are kept between events")
        # Remembered across starts.
        self.restart()
        self.assertTrue(self.following())
        self.fixture.clear_log()
        self.fixture.set_backlight("intel_backlight", 335)
        wait_for(
            lambda: self.fixture.levels() == dict(self.levels(30), **{"eDP-1": 50}),
            what="30% followed after a restart",
        )
        # A key to another level of the same percentage: not set again (monitors keep it in NVRAM),
        # and not read either: the first key after the start found the screens, the others keep them.
        self.fixture.set_backlight("intel_backlight", 334)
        settled(self.watcher.address, self.app.pid)
        self.assertEqual({"DP-1": 1, "DP-2": 1}, self.gets())
        self.assertEqual({"DP-1": [30], "DP-2": [self.levels(30)["DP-2"]]}, self.fixture.sets())
        # Idle with following on, it wakes never.
        wait_for(lambda: worker_idle(self.app.pid), what="the set to end")
        before = context_switches(self.app.pid)
        time.sleep(10)
        woken = context_switches(self.app.pid) - before
        print("\nidle 10 s, following: %d wake-ups" % woken)
        self.assertLessEqual(woken, 2)
        self.toggle(False)
        self.assertFalse(self.following())
        exit_through_the_item(self, self.watcher, self.item, self.menuPath, self.app, self.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
