# SPDX-License-Identifier: MIT
"""dimverta's choices: what they reach and say, their order, slow monitors and a look again."""
import contextlib
import fcntl
import os
import subprocess
import tempfile
import time
import unittest

from harness import cases, logind, private_bus, samples, sni_watcher, wait_for, x11
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import (
    DIMVERTA,
    THREE,
    ON_THREE_OF_FOUR,
    LABELS,
    item_and_menu,
    ended,
    settled,
    start_hidden,
    stays_at,
    through,
    worker_idle,
)


class NothingReachedTest(unittest.TestCase):
    """A choice that reaches no monitor says so once, naming the likely cause,
    as the icon's message; the tooltip does not claim a change. Once the person
    does what the message says, the next choice sets the monitors."""

    CASES = [
        # (name, fixture arguments, run as another user, words of the message, what the person does,
        # what the tooltip adds once a choice has reached the monitors: the desk's silent one stays unset)
        (
            "i2c-dev not loaded",
            (THREE, False),
            False,
            "sudo modprobe i2c-dev",
            ddc_fixture.Fixture.load_i2c_dev,
            ON_THREE_OF_FOUR,
        ),
        (
            "no access to any bus",
            (samples.with_flag(THREE, "no-rights"), True),
            True,
            "udev rule",
            ddc_fixture.Fixture.give_rights,
            ON_THREE_OF_FOUR,
        ),
        (
            "no monitor speaks DDC/CI",
            (samples.with_flag(THREE, "no-ddc"), True),
            False,
            "DDC/CI on",
            lambda fixture: fixture.change_monitors(ddc=True),
            "",
        ),
        (
            "a kernel driver owns the address",
            (samples.with_flag(THREE, "claimed"), True),
            False,
            "modprobe -r ddcci",
            lambda fixture: fixture.change_monitors(claimed=False),
            ON_THREE_OF_FOUR,
        ),
        (
            "i2c-dev not loaded under NVIDIA's driver, no connectors",
            ("adapter display NVIDIA i2c adapter 1 at 1:00.0\nmonitor 0 50 100 Lone\n", False),
            False,
            "sudo modprobe i2c-dev",
            ddc_fixture.Fixture.load_i2c_dev,
            "",
        ),
    ]

    def test_one_message_naming_the_cause(self):
        # The item is dimverta's own whenever the watcher came: once each is enough.
        for name, arguments, asOther, words, remedy, partly in self.CASES:
            with self.subTest(name):
                self.check_one_message(ddc_fixture.Fixture(*arguments), asOther, words, remedy, partly)

    def test_said_again_after_a_choice_that_reached_a_monitor(self):
        """Once for each time the monitors stop answering, not once in the program's life."""
        with ddc_fixture.Fixture(THREE) as fixture, contextlib.ExitStack() as stack:
            watcher, app, item, menuPath, number = self.start(stack, fixture, ["--hidden"])
            for percent, ddc, messages in (
                (30, True, 0),
                (50, False, 1),
                (60, False, 1),
                (70, True, 1),
                (80, False, 2),
            ):
                with self.subTest(percent=percent):
                    fixture.change_monitors(ddc=ddc)
                    watcher.click(item, menuPath, number["%d%%" % percent])
                    # The same choice again, from pallumo: a barrier that says nothing new itself.
                    through(fixture, watcher.address, str(percent))
                    watcher.settle()
                    self.assertEqual(messages, len(watcher.notifications), watcher.notifications)
            watcher.click(item, menuPath, number["Exit"])
            self.assertEqual(0, app.wait(timeout=30))

    def test_without_a_notification_server(self):
        """Under a bare window manager a tray may run without a notification
        server: the message goes to the tooltip and the window's status bar."""
        with ddc_fixture.Fixture(THREE, False) as fixture, contextlib.ExitStack() as stack:
            watcher, app, item, menuPath, number = self.start(stack, fixture, notifications=False)
            watcher.click(item, menuPath, number["30%"])
            tip = wait_for(
                lambda: watcher.item_property(item, "ToolTip")[2].startswith("No monitor changed: ")
                and watcher.item_property(item, "ToolTip")[2],
                what="the message in the tooltip",
            )
            self.assertIn("sudo modprobe i2c-dev", tip)
            self.assertEqual([], watcher.notifications)
            watcher.click(item, menuPath, number["Exit"])
            self.assertEqual(0, app.wait(timeout=30))

    def test_a_monitors_name_is_no_markup(self):
        """A monitor's name reaches the message as text: escaped where the server
        reads the body as markup, as it is where it does not."""
        scenario = "connector DP-1\nmonitor 0 50 100 no-ddc <u>X&Y</u>\n"
        for markup, shown in ((True, "&lt;u&gt;X&amp;Y&lt;/u&gt;"), (False, "<u>X&Y</u>")):
            with self.subTest(markup=markup), ddc_fixture.Fixture(scenario) as fixture, contextlib.ExitStack() as stack:
                watcher, app, item, menuPath, number = self.start(stack, fixture, markup=markup)
                wait_for(lambda: watcher.capabilitiesAsked, what="the server's capabilities asked")
                watcher.click(item, menuPath, number["30%"])
                wait_for(lambda: watcher.notifications, what="the message")
                self.assertTrue(watcher.notifications[0][1].startswith(shown + ": no DDC/CI answer"))
                watcher.click(item, menuPath, number["Exit"])
                self.assertEqual(0, app.wait(timeout=30))

    def start(self, stack, fixture, arguments=(), asOther=False, notifications=True, markup=False):
        """dimverta with its item registered, as another user where asOther says so;
        gives the watcher, the program, the item, its menu's path and the entries' numbers."""
        runtime = stack.enter_context(tempfile.TemporaryDirectory())
        os.chown(runtime, ddc_fixture.OTHER_USER, ddc_fixture.OTHER_USER)
        screen, bus = x11.Display(), private_bus.SessionBus(anyUser=True)
        stack.callback(screen.close)
        stack.callback(bus.close)
        watcher = sni_watcher.Watcher(bus.address, notifications=notifications, markup=markup)
        stack.callback(watcher.close)
        env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, XDG_RUNTIME_DIR=runtime)
        app = fixture.start([DIMVERTA] + list(arguments), env=env, stderr=subprocess.DEVNULL, asOther=asOther)
        stack.callback(ended, app)
        return (watcher, app) + item_and_menu(watcher)

    def check_one_message(self, fixture, asOther, words, remedy, partly=""):
        with fixture, contextlib.ExitStack() as stack:
            watcher, app, item, menuPath, number = self.start(stack, fixture, asOther=asOther)
            watcher.click(item, menuPath, number["30%"])
            wait_for(lambda: watcher.notifications, what="the message")
            self.assertNotIn("Value changed", watcher.item_property(item, "ToolTip")[2])
            # A second choice, which reaches no monitor either; once dimverta has
            # carried it out, the person follows the message, and a third choice
            # sets the monitors. The third is told after the second, so a second
            # message would be out by then.
            watcher.click(item, menuPath, number["70%"])
            settled(watcher.address, app.pid)
            remedy(fixture)
            watcher.click(item, menuPath, number["50%"])
            wait_for(
                lambda: watcher.item_property(item, "ToolTip")[2] == "Value changed to 50 %" + partly, what="50% set"
            )
            watcher.settle()
            self.assertEqual(1, len(watcher.notifications), watcher.notifications)
            summary, body = watcher.notifications[0]
            self.assertEqual("dimverta", watcher.hints[0].get("desktop-entry"))
            self.assertEqual("No monitor changed", summary)
            self.assertIn(words, body)
            self.assertIn('"pallumo --list" lists every screen', body)
            sets = fixture.sets()
            self.assertTrue(sets)
            for label, levels in sets.items():
                self.assertEqual(cases.level(50, 0, fixture.monitor(label).maximum), levels[-1], label)
            watcher.click(item, menuPath, number["Exit"])
            self.assertEqual(0, app.wait(timeout=30))


class IntentOrderTest(unittest.TestCase):
    """The person's choices and the followed keys are one ordered stream: the
    newest wins on every screen, and the screens end at one level. The monitors
    answer slowly (every transfer takes 200 ms); the panel is set first where it
    is on the first card, last where it shares the card with them."""

    MONITORS = "connector DP-1\nmonitor 0 30 100 sluggish Desk\nconnector DP-2\nmonitor 0 20 255 sluggish Wide\n"
    PANEL = "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nbacklight intel_backlight raw 1000 800 connector\n"
    PANEL_FIRST = PANEL + "card amdgpu\n" + MONITORS
    PANEL_LAST = MONITORS + PANEL

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def start(self, scenario, following=True):
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(scenario))
        # The uevent of each write through logind reaches the program a moment
        # later, as it may where the program is busy: after the person's next choice.
        self.seat = seat = self.stack.enter_context(logind.Logind(self.fixture, eventDelay=0.4))
        settings = "followLaptopScreen=%s\n" % str(following).lower()
        self.watcher, self.app, _ = start_hidden(self.stack, self.fixture, seat, settings)
        self.item, self.menuPath, self.number = item_and_menu(self.watcher)

    def choose(self, percent):
        self.watcher.click(self.item, self.menuPath, self.number["%d%%" % percent])

    def screens_at(self, percent):
        """Every screen at percent of its range: the monitors, and the panel from its floor of 50."""
        return {
            "DP-1": cases.level(percent, 0, 100),
            "DP-2": cases.level(percent, 0, 255),
            "panel": 50 + 950 * percent // 100,
        }

    def screens(self):
        levels = self.fixture.levels()
        return {"DP-1": levels["DP-1"], "DP-2": levels["DP-2"], "panel": self.fixture.backlight("intel_backlight")}

    def ends_at(self, percent, what):
        expected = self.screens_at(percent)
        wait_for(lambda: self.screens() == expected, timeout=20, what=what)
        # And stays there: nothing older comes after, once the uevents of the
        # program's own writes have come. The panel is set through logind.
        self.seat.deliver()
        self.fixture.clear_log()
        calls = len(self.seat.calls)
        stays_at(self, self.fixture, self.watcher.address, percent, self.screens, self.screens_at)
        panel = [value for _, _, value in self.seat.calls[calls:]]
        self.assertEqual([self.screens_at(percent - 10)["panel"], expected["panel"]], panel, what)

    def test_the_newest_wins(self):
        def first_screen_at_30(first):
            if first == "panel":
                wait_for(lambda: self.fixture.backlight("intel_backlight") == 335, what="the panel set to 30%")
            else:
                wait_for(lambda: 30 in self.fixture.sets().get("DP-1", []), what="DP-1 set to 30%")

        def two_choices(first):
            self.choose(30)
            wait_for(lambda: self.fixture.backlight("intel_backlight") == 335, what="the panel set to 30%")
            self.choose(70)  # before that write's uevent, and while the slow monitors take 30% or 70%
            return 70

        def a_key_during_a_choice(first):
            self.choose(30)
            first_screen_at_30(first)
            self.fixture.set_backlight("intel_backlight", 905)  # a key to 90%, while 30% is under way
            return 90  # the panel at 905

        def a_key_whose_uevent_is_late(first):
            # The panel is set last: the key moves it while the monitors take 30%, and its
            # uevent comes only after the choice has reached the panel, which it leaves.
            self.choose(30)
            first_screen_at_30(first)
            self.fixture.set_backlight("intel_backlight", 905, event=False)
            wait_for(lambda: self.fixture.sets().get("DP-2") == [cases.level(30, 0, 255)], what="DP-2 at 30%")
            time.sleep(0.3)
            self.fixture.send_change("intel_backlight")
            return 90  # the panel at 905

        def a_choice_during_a_held_key(first):
            start = time.monotonic()
            for step in range(10):  # at a key's repeat rate, 22 a second
                time.sleep(max(0.0, start + step / 22 - time.monotonic()))
                self.fixture.set_backlight("intel_backlight", 905 - 40 * step)
            self.choose(30)  # as the key is let go, its last levels still under way
            return 30

        for desk, first in ((self.PANEL_FIRST, "panel"), (self.PANEL_LAST, "DP-1")):
            self.start(desk)
            for name, case in (
                ("two choices while the monitors are slow", two_choices),
                ("a key while a choice is applied", a_key_during_a_choice),
                ("a key whose uevent comes late", a_key_whose_uevent_is_late),
                ("a choice during a held key", a_choice_during_a_held_key),
            ):
                if case is a_key_whose_uevent_is_late and first == "panel":
                    continue  # the choice sets the panel before any key
                with self.subTest(case=name, first=first):
                    self.choose(50)
                    self.ends_at(50, "50% to start from")
                    self.fixture.clear_log()
                    self.ends_at(case(first), name)
            self.assertEqual(1, len(self.seat.callers), "one connection to logind for every run")
            self.stack.close()

    def test_a_choice_cut_short_says_nothing(self):
        """A choice that a newer one cuts short, before it set any screen, is no
        choice that reached none: there is no message, and the newer is told."""
        self.start(self.MONITORS, following=False)
        self.choose(30)
        wait_for(lambda: self.fixture.entries_of("opened"), what="the first choice's run under way")
        self.choose(70)
        wait_for(
            lambda: self.watcher.item_property(self.item, "ToolTip")[2] == "Value changed to 70 %", what="70% told"
        )
        self.watcher.settle()
        self.assertEqual([], self.watcher.notifications)
        self.assertEqual({"DP-1": [70], "DP-2": [cases.level(70, 0, 255)]}, self.fixture.sets())

    def test_following_ticked_while_a_choice_runs(self):
        """The choice's own write of the panel, whose uevent comes after the tick,
        is not taken for a key: the person's next choice stays."""
        self.start(self.PANEL_FIRST, following=False)
        self.choose(50)
        self.ends_at(50, "50% to start from")
        self.choose(30)
        wait_for(lambda: self.fixture.backlight("intel_backlight") == 335, what="the panel set to 30%")
        self.watcher.click(self.item, self.menuPath, self.number["Follow the laptop screen"])
        self.choose(70)
        self.ends_at(70, "70% kept")

    def test_a_followed_key_speaks_to_the_monitors_only(self):
        """Once the screens are found, a key costs one Set VCP per monitor that is not
        at its level, with that monitor's bus taken for it alone: no EDID read, no
        Get VCP, no other bus."""
        self.start(self.PANEL_FIRST)
        self.choose(50)
        wait_for(lambda: self.screens() == self.screens_at(50), timeout=20, what="50% set")
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.fixture.clear_log()
        self.fixture.set_backlight("intel_backlight", 715)  # a key to 70%
        wait_for(lambda: self.screens() == dict(self.screens_at(70), panel=715), timeout=20, what="70% followed")
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        opened = sorted((e.bus, e.detail) for e in self.fixture.entries_of("opened"))
        self.assertEqual([("DP-1", 0x37), ("DP-2", 0x37)], opened)
        self.assertEqual([], self.fixture.entries_of("get"))
        self.assertEqual({"DP-1": [70], "DP-2": [cases.level(70, 0, 255)]}, self.fixture.sets())


class LookAgainTest(unittest.TestCase):
    """A screen that could not be read at dimverta's first look at the desk (its
    bus held by another program, its backlight locked, the monitor still
    waking) is looked at again by the next choice, which sets it; meanwhile the
    tooltip says how many screens took the choice, and the window which did not."""

    DESK = "connector DP-1\nmonitor 0 50 100 Desk\nconnector DP-2\nmonitor 0 30 255 Wide\n"
    LAPTOP = "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n"

    def test_the_next_choice_reaches_what_the_first_look_missed(self):
        wide = {"DP-1": cases.level(30, 0, 100), "DP-2": cases.level(50, 0, 255)}
        # (what, scenario, what holds or wakes at the first look, and what then lets go)
        table = [
            ("a bus another program holds", self.DESK, self.hold("/dev/i2c-2")),
            (
                "a panel's backlight another program locks",
                self.LAPTOP + self.DESK,
                self.hold("/sys/class/backlight/intel_backlight/brightness"),
            ),
            ("a monitor still waking", self.DESK, self.waking("DP-2")),
        ]
        for what, scenario, hindrance in table:
            with self.subTest(what), ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
                with contextlib.ExitStack() as stack:
                    watcher, app, _ = start_hidden(stack, fixture, seat, "")
                    item, menuPath, number = item_and_menu(watcher)
                    letGo = hindrance(fixture)
                    watcher.click(item, menuPath, number["30%"])
                    total = 3 if "eDP" in scenario else 2
                    tip = "Value changed to 30 %% on %d of %d screens" % (total - 1, total)
                    wait_for(lambda: watcher.item_property(item, "ToolTip")[2] == tip, timeout=30, what=tip)
                    self.assertEqual(cases.level(30, 0, 100), fixture.levels()["DP-1"])
                    letGo()
                    watcher.click(item, menuPath, number["50%"])
                    wait_for(
                        lambda: watcher.item_property(item, "ToolTip")[2] == "Value changed to 50 %",
                        timeout=30,
                        what="50 % on every screen",
                    )
                    monitors = {c: v for c, v in fixture.levels().items() if c.startswith("DP-")}
                    self.assertEqual(dict(wide, **{"DP-1": cases.level(50, 0, 100)}), monitors)
                    if "eDP" in scenario:
                        self.assertEqual([("backlight", "intel_backlight", 50 + 950 * 50 // 100)], seat.calls)
                    watcher.click(item, menuPath, number["Exit"])
                    self.assertEqual(0, app.wait(timeout=30))

    def test_a_bus_given_back_as_soon_as_its_monitor_is_set(self):
        """A run that looks at the desk gives each bus back once its monitor is
        set, not at the run's end: another program waiting for the quick
        monitor's bus has it while the sluggish one is still being set."""
        desk = "connector DP-1\nmonitor 0 50 100 Quick\nconnector DP-2\nmonitor 0 30 100 sluggish Slow\n"
        with ddc_fixture.Fixture(desk) as fixture, logind.Logind(fixture) as seat, contextlib.ExitStack() as stack:
            watcher, app, _ = start_hidden(stack, fixture, seat, "")
            item, menuPath, number = item_and_menu(watcher)
            watcher.click(item, menuPath, number["70%"])
            holder = os.open("/dev/i2c-1", os.O_RDWR)
            stack.callback(os.close, holder)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                try:
                    fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
                except BlockingIOError:
                    time.sleep(0.002)
                    continue
                sets = fixture.sets()
                fcntl.flock(holder, fcntl.LOCK_UN)
                if "DP-1" in sets:
                    break
                time.sleep(0.002)  # taken before the run opened it: let the run have it
            self.assertEqual({"DP-1": [70]}, sets, "the quick monitor's bus had while the slow one is set")
            wait_for(lambda: fixture.sets() == {"DP-1": [70], "DP-2": [70]}, what="both set")

    @staticmethod
    def hold(path):
        """An flock of another program's on a bus or a backlight, past the program's wait."""

        def start(fixture):
            holder = os.open(path, os.O_RDWR)
            fcntl.flock(holder, fcntl.LOCK_EX)
            return lambda: os.close(holder)

        return start

    @staticmethod
    def waking(label):
        """A monitor deaf to DDC/CI for a while, as one back from standby."""

        def start(fixture):
            fixture.wake(label, fixture.monitor(label).current, 2)
            until = fixture.monitor(label).deafUntil
            return lambda: wait_for(lambda: time.monotonic() > until, what="the monitor awake")

        return start


class SlowChoiceTest(unittest.TestCase):
    """A choice waits on the monitors off the GUI thread: the menu answers while
    it runs, and of the choices made meanwhile the last one wins."""

    def test_choices_while_a_slow_monitor_is_set(self):
        scenario = "connector DP-1\nmonitor 0 50 100 sluggish Slow\nconnector DP-2\nmonitor 0 50 100 Quick\n"
        with ddc_fixture.Fixture(scenario) as fixture:
            screen, bus = x11.Display(), private_bus.SessionBus()
            watcher = sni_watcher.Watcher(bus.address)
            app = None
            try:
                env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
                app = fixture.start([DIMVERTA], env=env, stderr=subprocess.DEVNULL)
                item = wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
                menuPath, entries = watcher.menu(item)
                number = dict((label, number) for number, label in entries)
                # The window lists the screens first, as it shows.
                wait_for(
                    lambda: any(
                        role == "label" and "Quick" in name for role, name, _ in watcher.accessible_tree(app.pid)
                    ),
                    what="the screens listed",
                )
                watcher.click(item, menuPath, number["30%"])
                watcher.click(item, menuPath, number["50%"])
                watcher.click(item, menuPath, number["70%"])
                start = time.monotonic()
                self.assertEqual(LABELS, [label for _, label in watcher.menu(item)[1]])
                answered = time.monotonic() - start
                self.assertEqual({}, fixture.sets(), "the menu answered while the first choice was under way")
                print("\nthe menu answered in %.1f ms, while the slow monitor was set" % (answered * 1000))
                self.assertLess(answered, 0.1, "the menu answers at once during a choice")
                # The newest choice wins on every screen: the first stops before the quick monitor.
                done = {"DP-1": [30, 70], "DP-2": [70]}
                wait_for(lambda: fixture.sets() == done, timeout=60, what="30%, then 70%, set")
                wait_for(
                    lambda: watcher.item_property(item, "ToolTip")[2] == "Value changed to 70 %", what="the tooltip"
                )
                watcher.click(item, menuPath, number["Exit"])
                self.assertEqual(0, app.wait(timeout=30))
                self.assertEqual(done, fixture.sets(), "50% was passed over")
            finally:
                if app and app.poll() is None:
                    app.kill()
                watcher.close()
                bus.close()
                screen.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
