# SPDX-License-Identifier: MIT
"""dimverta, unmodified, in a real notification area under Xvfb, against
monitors simulated at the kernel's interface (umockdev): docked over XEmbed by
trayer and driven with xdotool, and registered over StatusNotifierItem with a
watcher of the test's own and driven over com.canonical.dbusmenu."""
import contextlib
import fcntl
import os
import socket
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from gi.repository import GLib

from harness import BUILD, VERSION, activation, cases, logind, plasma_stand_in, private_bus, samples, sni_watcher
from harness import wait_for, wayland, x11
from harness import ddc_fixture  # under umockdev-wrapper

LINUX_DIR = Path(os.environ.get("LINUX_DIR", BUILD / "linux"))
DIMVERTA = str(LINUX_DIR / "bin" / "dimverta")
PALLUMO = str(LINUX_DIR / "bin" / "pallumo")

# The sample's monitors on DP-1 .. DP-3, and one without DDC/CI.
THREE = samples.THREE_MONITORS + "connector HDMI-A-1\nmonitor 0 20 50 no-ddc Laptop Panel\n"
MONITORS = dict(zip(["DP-1", "DP-2", "DP-3"], samples.monitors()))
# (role, name, depth) of the program's accessible objects.
ITEM = "org.kde.StatusNotifierItem"
WINDOW = ("dimverta", "Dimverta")  # its app id and title, as sway tells them
MAIN_WINDOW = [
    ("application", "dimverta", 0),
    ("frame", "Dimverta", 1),
    ("menu bar", "", 2),
    ("menu item", "File", 3),
    ("popup menu", "", 4),
    ("menu item", "Exit", 5),
    ("menu item", "Help", 3),
    ("popup menu", "", 4),
    ("menu item", "About ...", 5),
]


def screens_label(*percents):
    """The window's list of the screens a choice sets, the sample's three at these percentages."""
    lines = ["Screens:"]
    for (connector, monitor), percent in zip(MONITORS.items(), percents):
        lines.append("%s (%s, i2c-%s): %d %%" % (monitor.name, connector, connector[-1], percent))
    return "\n".join(lines)


# What a choice says of the desk's monitor that does not answer, in the window and the tooltip.
NOT_SET = (
    "Laptop Panel (HDMI-A-1) was not set: no DDC/CI answer: turn DDC/CI on in the monitor's own menu (some docks and "
    "KVM switches do not pass it on)."
)
ON_THREE_OF_FOUR = " on 3 of 4 screens"


def window_body(slider, *percents, problem=""):
    """The window's slider for every screen, at slider %, its line for what a choice
    did not reach (empty before one), the list of the screens, and the status bar."""
    return [
        ("filler", "", 2),
        ("label", "Brightness:", 3),
        ("slider", "Brightness", 3),
        ("label", "%d %%" % slider, 3),
        ("label", problem, 3),
        ("label", screens_label(*percents), 3),
        ("status bar", "", 2),
        ("grip", "", 3),
        ("label", "", 3),
    ]


# The sample's monitors as found: 70 of 100, 50 of 90, 30 of 255; the slider at their mean.
SCREENS = window_body(46, 70, 56, 12)
ABOUT = [
    ("dialog", "About Dimverta", 1),
    ("graphic", "", 2),
    ("label", "Dimverta, Version " + VERSION, 2),
    ("label", "Copyright (C) 2026", 2),
    ("push button", "OK", 2),
]
LABELS = ["0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%", "", "About", "Exit"]


def item_and_menu(watcher):
    """The item once it registers, its menu's path, and its entries' numbers by label."""
    item = wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
    menuPath, entries = watcher.menu(item)
    return item, menuPath, dict((label, number) for number, label in entries)


def marked(entries):
    """The labels of the menu's entries that are checked."""
    return [e["label"] for e in entries.values() if e.get("toggle-state") == 1]


def ended(app):
    if app.poll() is None:
        app.kill()
        app.wait()


def start_hidden(stack, fixture, seat, settings, before=None):
    """dimverta started hidden on an X display and a session bus of its own, with
    a watcher, logind's seat and these lines of its settings; before(address) is
    called first, as the session's services start before it. Gives the watcher,
    the program and its standard error."""
    screen, bus = x11.Display(), private_bus.SessionBus()
    stack.callback(screen.close)
    stack.callback(bus.close)
    if before:
        before(bus.address)
    watcher = sni_watcher.Watcher(bus.address)
    stack.callback(watcher.close)
    config = stack.enter_context(tempfile.TemporaryDirectory())
    Path(config, "dimverta").mkdir()
    Path(config, "dimverta", "dimverta.conf").write_text("[General]\n" + settings)
    stderr = stack.enter_context(tempfile.TemporaryFile())
    env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, XDG_CONFIG_HOME=config, **seat.env)
    app = fixture.start([DIMVERTA, "--hidden"], env=env, stderr=stderr)
    stack.callback(ended, app)
    return watcher, app, stderr


def levels(*percents):
    """The levels set on each monitor that speaks DDC/CI by these choices."""
    return {c: [cases.level(p, 0, m.maximum) for p in percents] for c, m in MONITORS.items()}


def trace(currents):
    """The lines of one choice, with each monitor's brightness before it."""
    return "".join(
        cases.trace_line(m.name, 0, m.maximum, current) + "\n" for m, current in zip(MONITORS.values(), currents)
    )


def written(stderr, errors="strict"):
    """What the program has written to its standard error so far, read at the
    file's start without moving its offset: the program shares that offset, and
    a line it wrote after a seek back would land over an earlier one."""
    return os.pread(stderr.fileno(), os.fstat(stderr.fileno()).st_size, 0).decode(errors=errors)


def worker_idle(pid):
    """Whether dimverta's thread that speaks to the screens waits for the next
    intent (a futex), not on a monitor or a bus (a sleep, an ioctl)."""
    for task in os.listdir("/proc/%d/task" % pid):
        folder = "/proc/%d/task/%s/" % (pid, task)
        if Path(folder + "comm").read_text().strip() == "screens":
            return "futex" in Path(folder + "wchan").read_text()
    return False


def exit_through_the_item(test, client, item, menuPath, app, stderr, grouped=False):
    """Chooses Exit in the item's menu: the program ends with 0, or the test shows what it said."""
    number = dict((label, number) for number, label in client.menu(item)[1])
    client.click(item, menuPath, number["Exit"], grouped)
    code = app.wait(timeout=30)
    test.assertEqual(0, code, written(stderr, errors="replace")[-3000:])


class XEmbedTest(unittest.TestCase):
    """The icon docked in trayer over XEmbed, as on Xfce, MATE or i3; the session
    bus carries the accessibility bus only, through which the test reads the
    tray menu's labels as a screen reader does."""

    def setUp(self):
        self.app = None
        self.fixture = ddc_fixture.Fixture(THREE)
        self.screen = x11.Display()
        self.bus = private_bus.SessionBus()
        self.accessibility = sni_watcher.Watcher(self.bus.address, statusNotifier=False)
        self.env = dict(
            self.screen.env, DBUS_SESSION_BUS_ADDRESS=self.bus.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"
        )
        self.stderr = tempfile.TemporaryFile()

    def tearDown(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        self.accessibility.close()
        self.bus.close()
        self.screen.close()
        self.stderr.close()
        self.fixture.close()

    def errors(self):
        return written(self.stderr)

    def main_window(self):
        """The program's main window, once it shows; or what the program said if it does not."""
        try:
            return wait_for(lambda: self.screen.windows("Dimverta"), what="the main window")[0]
        except AssertionError as error:
            raise AssertionError(
                "%s; the program's status %s, its standard error:\n%s" % (error, self.app.poll(), self.errors())
            ) from None

    def open_tray_menu(self):
        """Right-clicks the icon; gives the menu's labels once it shows."""
        icon = wait_for(self.screen.tray_icon, what="the icon docked in trayer")
        self.windowsBeforeMenu = set(self.screen.search())
        self.screen.xdotool("mousemove", icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2, "click", "3")
        menu = wait_for(self.accessibility.shown_menus, what="the tray menu")[0]
        return self.accessibility.labels(menu)

    def choose(self, steps):
        """Picks the entry steps rows down the open tray menu, as a person would with the keyboard."""
        self.screen.keys(*["Down"] * steps, "Return")
        self.wait_for_the_menu_to_close()

    def wait_for_the_menu_to_close(self):
        wait_for(lambda: not self.accessibility.shown_menus(), what="the menu to close")
        # Qt tells the accessibility bus before the X server has unmapped the menu
        # and ended its keyboard grab: a key sooner goes to the closing menu.
        wait_for(lambda: set(self.screen.search()) <= self.windowsBeforeMenu, what="the menu's window to go")

    def focus(self, window, role="frame"):
        """Gives a window the keyboard, and waits until the program takes it for
        the active one: keys sent sooner may go where its shortcuts do not look."""
        self.screen.xdotool("windowfocus", "--sync", window["id"])
        wait_for(lambda: self.accessibility.active(self.app.pid, role, window["name"]), what=window["name"] + " active")

    def click_exit(self):
        """Clicks Exit in the menu that shows, and gives the program's exit status.
        With the mouse: Qt's accessibility bridge holds each key event until the
        registry has answered for it, and leaks one still held when the program
        ends (LeakSanitizer reports it), which a key that ends it may be."""
        x, y, width, height = wait_for(lambda: self.accessibility.item_extents("Exit"), what="Exit in the menu")
        self.screen.xdotool("mousemove", x + width // 2, y + height // 2)

        # Qt tells the accessibility bus that the menu shows before the X server
        # has mapped it: a click sooner goes to the window beneath.
        def over_the_menu():
            window = self.screen.pointer_window()
            return window in self.screen.search() and window not in [w["id"] for w in self.screen.windows("Dimverta")]

        wait_for(over_the_menu, what="the menu under the pointer")
        self.screen.xdotool("click", "1")
        return self.app.wait(timeout=30)

    def test_a_whole_life_in_the_tray(self):
        # No notification area at start: the icon appears once one does.
        self.app = self.fixture.start([DIMVERTA], env=self.env, stderr=self.stderr)
        main = self.main_window()
        # No icon window of its own left showing beside the main window.
        self.assertEqual(["Dimverta"], [window["name"] for window in self.screen.windows()])

        def on_screen(role):
            return self.accessibility.on_screen(self.app.pid, role)

        self.assertEqual(LABELS[:11], wait_for(lambda: on_screen("push button"), what="the choices in the window"))
        self.screen.start_trayer()
        # The icon docks, and the choices in the window give way to it.
        wait_for(
            lambda: not on_screen("push button") and [n for n in on_screen("label") if "notification area" in n] == [],
            what="the choices to go",
        )

        # Right-click, 30%: every monitor that speaks DDC/CI is set, one trace line each.
        self.assertEqual(LABELS, self.open_tray_menu())
        self.screen.screenshot("linux-tray-menu.png")
        self.choose(4)
        wait_for(lambda: len(self.fixture.sets()) == 3, what="the three monitors set")
        self.assertEqual(levels(30), self.fixture.sets())
        wait_for(lambda: self.errors().count("\n") == 3, what="the trace lines")
        self.assertEqual(trace([m.current for m in MONITORS.values()]), self.errors())

        # Alt+? and Alt+/ open About; Return (OK is the default) and Escape close it.
        for keys, closing in (("alt+question", "Return"), ("alt+slash", "Escape")):
            with self.subTest(keys=keys):
                self.focus(main)
                self.screen.keys(keys)
                about = wait_for(lambda: self.screen.windows("About Dimverta"), what="About")[0]
                if closing == "Return":
                    self.screen.screenshot("linux-about.png")
                    # The icon's menu works while About is open.
                    self.assertEqual(LABELS, self.open_tray_menu())
                    self.screen.screenshot("linux-menu-while-about.png")
                    self.screen.keys("Escape")
                    self.wait_for_the_menu_to_close()
                    self.focus(about, "dialog")
                self.screen.keys(closing)
                wait_for(lambda: not self.screen.windows("About Dimverta"), what="About to close")

        # The notification area restarts: the icon comes back and its menu still works.
        self.screen.stop_trayer()
        wait_for(lambda: not self.screen.tray_icon(), what="the icon to go with trayer")
        wait_for(lambda: on_screen("push button"), what="the choices back in the window")
        self.screen.start_trayer()
        self.assertEqual(LABELS, self.open_tray_menu())
        self.choose(11)
        wait_for(lambda: self.fixture.sets().get("DP-3") == levels(30, 100)["DP-3"], what="100% set")
        self.assertEqual(levels(30, 100), self.fixture.sets())

        # File > Exit ends the program with 0, and the icon goes with it.
        self.focus(main)
        self.assertEqual(1, len(self.screen.tray_icons()))
        self.screen.keys("alt+f")
        self.assertEqual(0, self.click_exit(), self.errors()[-3000:])
        self.assertEqual(6, self.errors().count("\n"))

    def test_hidden_start(self):
        """--hidden starts with the icon only where a tray runs, and with the
        window where none does."""
        for trayFirst in (True, False):
            with self.subTest(tray=trayFirst):
                if trayFirst:
                    self.screen.start_trayer()
                self.app = self.fixture.start([DIMVERTA, "--hidden"], env=self.env, stderr=self.stderr)
                if trayFirst:
                    # The menu answers once the program runs its event loop, by when a
                    # window it showed would be mapped: no window manager holds it up.
                    self.open_tray_menu()
                    self.assertEqual([], self.screen.windows("Dimverta"))
                    self.assertEqual(0, self.click_exit(), self.errors()[-3000:])
                else:
                    main = self.main_window()
                    self.screen.close_window(main["id"])
                    self.assertEqual(0, self.app.wait(timeout=30))
                self.screen.stop_trayer()

    def test_a_second_start_shows_the_first(self):
        """One instance per session, over the session bus, or a socket in the
        runtime folder where there is none: a second start asks the first to show
        its window and ends with 0; there stays one icon."""
        self.screen.start_trayer()
        for overBus in (True, False):
            with self.subTest(overBus=overBus):
                env = self.env if overBus else self.screen.env
                self.app = self.fixture.start([DIMVERTA, "--hidden"], env=env, stderr=self.stderr)
                wait_for(self.screen.tray_icon, what="the icon")
                self.assertEqual([], self.screen.windows("Dimverta"))
                second = self.fixture.run([DIMVERTA], env=env, timeout=30)
                self.assertEqual((0, b""), (second.returncode, second.stdout))
                main = wait_for(lambda: self.screen.windows("Dimverta"), what="the first's window")[0]
                # The second has ended, so any icon of its own is gone with it: the first's stays.
                self.assertEqual(1, len(self.screen.tray_icons()))
                self.screen.close_window(main["id"])
                wait_for(lambda: not self.screen.windows("Dimverta"), what="the window hidden to the icon")
                if overBus:
                    self.open_tray_menu()
                    self.assertEqual(0, self.click_exit())
                else:  # no accessibility bus to find Exit by: the window comes back without its icon
                    self.screen.stop_trayer()
                    main = wait_for(lambda: self.screen.windows("Dimverta"), what="the window back")[0]
                    self.screen.close_window(main["id"])
                    self.assertEqual(0, self.app.wait(timeout=30))
                    self.screen.start_trayer()
                wait_for(lambda: not self.screen.tray_icon(), what="the icon to go")

    def test_the_icon_stands_aside_for_a_watcher(self):
        """A watcher that comes up beside an XEmbed tray takes the icon as an
        item, and the XEmbed icon goes; when the watcher goes, it docks again."""
        self.screen.start_trayer()
        self.app = self.fixture.start([DIMVERTA, "--hidden"], env=self.env, stderr=self.stderr)
        wait_for(self.screen.tray_icon, what="the icon docked in trayer")
        watcher = sni_watcher.Watcher(self.bus.address, accessibility=False)
        try:
            wait_for(lambda: watcher.items, what="the item to register")
            wait_for(lambda: not self.screen.tray_icon(), what="the XEmbed icon to go")
        finally:
            watcher.close()
        self.assertEqual(LABELS, self.open_tray_menu())
        self.assertEqual(0, self.click_exit(), self.errors()[-3000:])

    def test_a_watcher_that_refuses_the_item(self):
        """A watcher that answers the item's registration with an error has not
        taken it: the choices stay in the window where no tray runs, and the
        XEmbed icon stays docked where one does, its menu working."""
        self.app = self.fixture.start([DIMVERTA], env=self.env, stderr=self.stderr)
        main = self.main_window()

        def on_screen(role):
            return self.accessibility.on_screen(self.app.pid, role)

        # The watcher comes once dimverta has found none: it then offers its own choices.
        wait_for(lambda: on_screen("push button"), what="the window's choices")
        for trayRuns in (False, True):
            with self.subTest(trayRuns=trayRuns):
                if trayRuns:
                    self.screen.start_trayer()
                    wait_for(self.screen.tray_icon, what="the icon docked in trayer")
                watcher = sni_watcher.Watcher(self.bus.address, accessibility=False, refuse=True)
                try:
                    service = wait_for(lambda: watcher.refused, what="the item's registration")[0]
                    # Answered after the refusal, which the program has handled by then.
                    self.assertEqual(LABELS, [label for _, label in watcher.menu((service, "/StatusNotifierItem"))[1]])
                    if trayRuns:
                        self.assertIsNotNone(
                            self.screen.tray_icon(), "the XEmbed icon was removed for a watcher that refused the item"
                        )
                        self.assertEqual(LABELS, self.open_tray_menu())
                        self.choose(4)  # 30%
                        wait_for(lambda: len(self.fixture.sets()) == 3, what="the three monitors set")
                    else:
                        self.assertEqual(LABELS[:11], on_screen("push button"))
                finally:
                    watcher.close()
        self.assertEqual(levels(30), self.fixture.sets())
        self.screen.close_window(main["id"])
        wait_for(lambda: not self.screen.windows("Dimverta"), what="the window hidden to the icon")
        time.sleep(0.5)  # a person's pause: a right click a moment after the menu's last use opens none
        self.open_tray_menu()
        self.assertEqual(0, self.click_exit())

    def test_ten_starts_at_once(self):
        """Ten starts at the same moment leave one dimverta, over the session
        bus and over the socket alike, here with the socket of one that did not
        end cleanly left behind: the other nine end with 0."""
        for overBus in (True, False):
            with self.subTest(overBus=overBus):
                env = self.env if overBus else self.screen.env
                if not overBus:
                    with socket.socket(socket.AF_UNIX) as stale:
                        stale.bind(os.path.join(env["XDG_RUNTIME_DIR"], "dimverta.socket"))
                starts = [
                    self.fixture.start([DIMVERTA], env=env, stderr=subprocess.DEVNULL, quiet=False) for _ in range(10)
                ]
                try:
                    wait_for(lambda: sum(p.poll() is not None for p in starts) >= 9, timeout=60, what="nine to end")
                    first = [p for p in starts if p.poll() is None]
                    self.assertEqual([0] * 9, [p.returncode for p in starts if p not in first])
                    self.assertEqual(1, len(first))
                    main = self.main_window()
                    self.assertEqual(1, len(self.screen.windows("Dimverta")))
                    self.screen.close_window(main["id"])
                    self.assertEqual(0, first[0].wait(timeout=30))
                finally:
                    for start in starts:
                        if start.poll() is None:
                            start.kill()
                            start.wait()

    def test_a_second_start_passes_its_activation_token(self):
        """A second start hands the first the token its launcher gave it, so that
        a compositor lets the first's window come to the front."""
        first = sni_watcher.FirstInstance(self.bus.address)
        try:
            for extra, platformData in (
                ({}, {}),
                ({"XDG_ACTIVATION_TOKEN": "wayland-token"}, {"activation-token": "wayland-token"}),
                ({"DESKTOP_STARTUP_ID": "launcher_TIME42"}, {"desktop-startup-id": "launcher_TIME42"}),
            ):
                with self.subTest(extra):
                    second = self.fixture.run([DIMVERTA], env=dict(self.env, **extra), timeout=30)
                    self.assertEqual(0, second.returncode, second.stderr)
                    self.assertEqual(platformData, first.activations[-1])
        finally:
            first.close()

    def test_the_wheel_over_the_icon(self):
        """Qt's XEmbed icon passes the wheel on: a notch up is 10 % up on every screen."""
        self.screen.start_trayer()
        self.app = self.fixture.start([DIMVERTA, "--hidden"], env=self.env, stderr=self.stderr)
        icon = wait_for(self.screen.tray_icon, what="the icon")
        self.open_tray_menu()
        self.choose(6)  # 50%
        wait_for(lambda: self.fixture.sets() == levels(50), what="50% set")
        x, y = icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2
        for button, percent in (("4", 60), ("5", 50), ("5", 40)):
            with self.subTest(button=button):
                self.screen.xdotool("mousemove", x, y, "click", button)
                wait_for(
                    lambda: {c: v[-1] for c, v in self.fixture.sets().items()}
                    == {c: v[-1] for c, v in levels(percent).items()},
                    what="every screen at %d %%" % percent,
                )

    def test_closing_the_window_hides_it_to_the_icon(self):
        """While the icon shows, closing the window hides it, a left click on the
        icon shows it and another hides it; the icon's Exit ends the program. When
        the notification area goes, the hidden window comes back as the way in,
        and closing it then ends the program."""
        self.screen.start_trayer()
        self.app = self.fixture.start([DIMVERTA], env=self.env, stderr=self.stderr)
        icon = wait_for(self.screen.tray_icon, what="the icon")
        main = self.main_window()
        self.assertEqual(1, len(self.screen.tray_icons()))

        def left_click():
            time.sleep(0.6)  # apart, as clicks a person makes: two within Qt's interval are a double click
            self.screen.xdotool(
                "mousemove", icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2, "click", "1"
            )

        for ending in ("the icon's Exit", "the icon gone"):
            with self.subTest(ending):
                self.screen.close_window(main["id"])
                wait_for(lambda: not self.screen.windows("Dimverta"), what="the window hidden to the icon")
                self.assertIsNone(self.app.poll(), "closed to its icon, it runs on")
                left_click()
                main = wait_for(lambda: self.screen.windows("Dimverta"), what="the window shown by a left click")[0]
                left_click()
                wait_for(lambda: not self.screen.windows("Dimverta"), what="the window hidden by a left click")
                left_click()
                main = wait_for(lambda: self.screen.windows("Dimverta"), what="the window shown again")[0]
                if ending == "the icon's Exit":
                    time.sleep(0.5)  # a person's pause: a right click a moment after the last click opens no menu
                    self.open_tray_menu()
                    self.assertEqual(0, self.click_exit())
                    self.app = self.fixture.start([DIMVERTA, "--hidden"], env=self.env, stderr=self.stderr)
                    icon = wait_for(self.screen.tray_icon, what="the icon")
                    left_click()
                    main = wait_for(lambda: self.screen.windows("Dimverta"), what="the window")[0]
                else:
                    self.screen.close_window(main["id"])
                    wait_for(lambda: not self.screen.windows("Dimverta"), what="the window hidden to the icon")
                    self.screen.stop_trayer()
                    main = wait_for(lambda: self.screen.windows("Dimverta"), what="the window back")[0]
                    self.screen.close_window(main["id"])
                    self.assertEqual(0, self.app.wait(timeout=30))
        self.assertEqual("", self.errors())


class OptionsTest(unittest.TestCase):
    def test_help_and_version_need_no_display(self):
        for option, output in (("--help", "Usage: dimverta [--hidden]"), ("--version", "dimverta %s\n" % VERSION)):
            with self.subTest(option):
                result = subprocess.run(
                    [DIMVERTA, option], env={"PATH": "/usr/bin:/bin"}, capture_output=True, text=True, timeout=10
                )
                self.assertEqual((0, ""), (result.returncode, result.stderr))
                self.assertTrue(result.stdout.startswith(output), result.stdout)


class StatusNotifierTest(unittest.TestCase):
    """The path KDE Plasma and GNOME take: the icon as a StatusNotifierItem, its
    menu over com.canonical.dbusmenu; whether the panel's watcher runs before
    dimverta, or comes up after it (the login race), and when it restarts."""

    def test_the_item_and_its_menu(self):
        for watcherFirst in (True, False):
            with self.subTest(watcherFirst=watcherFirst):
                self.check_the_item_and_its_menu(watcherFirst)

    def test_a_left_click_shows_the_window(self):
        """Started hidden, at login: a left click on the item (its Activate) shows the window."""
        with ddc_fixture.Fixture(THREE) as fixture, contextlib.ExitStack() as stack:
            screen, bus = x11.Display(), private_bus.SessionBus()
            stack.callback(screen.close)
            stack.callback(bus.close)
            watcher = sni_watcher.Watcher(bus.address)
            stack.callback(watcher.close)
            stderr = stack.enter_context(tempfile.TemporaryFile())
            env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
            app = fixture.start([DIMVERTA, "--hidden"], env=env, stderr=stderr)
            stack.callback(lambda: app.poll() is None and (app.kill(), app.wait()))
            item = wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
            menuPath = watcher.item_property(item, "Menu")
            watcher.settle()
            self.assertEqual([], screen.windows("Dimverta"))
            watcher.call(item[0], item[1], "org.kde.StatusNotifierItem", "Activate", "(ii)", (10, 10))
            wait_for(lambda: screen.windows("Dimverta"), what="the window")
            exit_through_the_item(self, watcher, item, menuPath, app, stderr)

    def check_the_item_and_its_menu(self, watcherFirst):
        with ddc_fixture.Fixture(THREE) as fixture:
            screen, bus = x11.Display(), private_bus.SessionBus()
            # An XEmbed tray too, as on a desktop that offers both: the icon shows once, as the item.
            screen.start_trayer()
            # The accessibility bus from the start: the watcher may come later.
            watcher = sni_watcher.Watcher(bus.address, statusNotifier=watcherFirst)
            app = None
            stderr = tempfile.TemporaryFile()
            try:
                # The accessibility bridge lets the test read the widgets' texts.
                env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
                app = fixture.start([DIMVERTA], env=env, stderr=stderr)
                if not watcherFirst:
                    # The watcher comes once dimverta has found none and docked its XEmbed icon.
                    wait_for(screen.tray_icon, what="the XEmbed icon")
                    wait_for(lambda: screen.windows("Dimverta"), what="the window")
                    accessibility, watcher = watcher, sni_watcher.Watcher(bus.address, accessibility=False)
                    accessibility.close()
                item = wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
                if watcherFirst:
                    self.assertIsNone(screen.tray_icon(), "no XEmbed icon beside the item")
                else:
                    wait_for(lambda: not screen.tray_icon(), what="the XEmbed icon to give way to the item")
                self.assertEqual("Dimverta", watcher.item_property(item, "ToolTip")[2])
                menuPath, entries = watcher.menu(item)
                self.assertEqual(LABELS, [label for _, label in entries])
                number = dict((label, number) for number, label in entries)

                # The main window and its menus, and About, as a screen reader reads them.
                if watcherFirst:
                    wait_for(
                        lambda: watcher.accessible_tree(app.pid) == MAIN_WINDOW + SCREENS, what="the screens listed"
                    )
                watcher.click(item, menuPath, number["About"])
                wait_for(lambda: screen.windows("About Dimverta"), what="About")
                watcher.click(item, menuPath, number["About"])  # while it is open: no second box
                if watcherFirst:
                    self.assertEqual(MAIN_WINDOW + SCREENS + ABOUT, watcher.accessible_tree(app.pid))
                self.assertEqual(1, len(screen.windows("About Dimverta")))
                about = screen.windows("About Dimverta")[0]
                screen.xdotool("windowfocus", "--sync", about["id"])
                screen.keys("Escape")
                wait_for(lambda: not screen.windows("About Dimverta"), what="About to close")

                watcher.click(item, menuPath, number["70%"])
                wait_for(lambda: len(fixture.sets()) == 3, what="the monitors set")
                self.assertEqual(levels(70), fixture.sets())
                wait_for(
                    lambda: watcher.item_property(item, "ToolTip")[2] == "Value changed to 70 %" + ON_THREE_OF_FOUR,
                    what="the tooltip",
                )
                if watcherFirst:  # the window lists the screens at their new levels, and the one not set
                    wait_for(
                        lambda: watcher.accessible_tree(app.pid)
                        == MAIN_WINDOW + window_body(70, 70, 70, 70, problem=NOT_SET),
                        what="the window at 70 %",
                    )

                # The panel restarts: the item registers with the new watcher, and its menu works.
                watcher.close()
                watcher = sni_watcher.Watcher(bus.address, accessibility=False)
                # dimverta's own item, by its name: Qt's icon, made in the moment between the old
                # watcher and the new one, may have taken the new one first, until the item registers again.
                item = wait_for(
                    lambda: [i for i in watcher.items if i[0].startswith("org.kde.StatusNotifierItem-")][-1:],
                    what="the item to register again",
                )[0]
                wait_for(lambda: not screen.tray_icon(), what="the XEmbed icon to give way again")

                # Ten choices in one life, then Exit: with the sanitized build, a leak would fail the exit code.
                # dimverta's own item takes them grouped as well, as hosts send them; it knows no id 0 or past Exit.
                grouped = not watcherFirst
                for unknown in (0, len(entries) + 1) if grouped else ():
                    self.assertEqual([unknown], watcher.click(item, menuPath, unknown, grouped))
                for choice, percent in enumerate((0, 10, 20, 30, 40, 50, 60, 80, 90), 2):
                    watcher.click(item, menuPath, number["%d%%" % percent], grouped)
                    wait_for(lambda: sum(map(len, fixture.sets().values())) == 3 * choice, what="%d%% set" % percent)
                wait_for(
                    lambda: watcher.item_property(item, "ToolTip")[2] == "Value changed to 90 %" + ON_THREE_OF_FOUR,
                    what="the tooltip",
                )
                watcher.settle()
                self.assertEqual([], watcher.notifications)
                exit_through_the_item(self, watcher, item, menuPath, app, stderr, grouped)
            finally:
                stderr.close()
                if app and app.poll() is None:
                    app.kill()
                watcher.close()
                bus.close()
                screen.close()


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
                    time.sleep(0.5)
                    wait_for(lambda: worker_idle(app.pid), timeout=60, what="the choice's end")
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
            # A second choice, which reaches no monitor either. The menu triggers it
            # after answering the click, before it answers the next call, and the
            # worker takes it; once it waits again, the person follows the message,
            # and a third choice sets the monitors. The third is answered after the
            # second, so a second message would be out by then.
            watcher.click(item, menuPath, number["70%"])
            watcher.item_property(item, "ToolTip")
            time.sleep(0.5)  # the worker wakes for it in well under that
            wait_for(lambda: worker_idle(app.pid), what="the second choice's end")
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

    LAPTOP = (
        "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nbacklight intel_backlight raw 1000 800 connector\n"
        "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 20 255 Wide\n"
    )
    ENTRY = "Follow the laptop screen"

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
        self.fixture.set_backlight("intel_backlight", 900)  # Plasma's to follow now
        time.sleep(0.5)
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.assertEqual({}, self.fixture.sets())
        plasma.close_sync(None)  # Plasma ends
        wait_for(lambda: [label for _, label in self.watcher.menu(self.item)[1]] == with_entry, what="the entry back")
        self.assertTrue(self.following())
        self.fixture.set_backlight("intel_backlight", 525)
        wait_for(lambda: self.fixture.levels() == dict(self.levels(50), **{"eDP-1": 50}), what="50% followed")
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
        time.sleep(0.5)
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.assertEqual({}, self.fixture.sets(), "another backlight's change followed")
        self.fixture.set_backlight("intel_backlight", 900)  # a key to 90%
        wait_for(
            lambda: {k: v for k, v in self.fixture.levels().items() if k in ("DP-1", "DP-2")} == self.levels(90)
            and self.fixture.backlight("ddcci3") == 90,
            what="90% followed, the monitor of ddcci3 through it",
        )
        self.watcher.settle()
        self.assertEqual([], self.watcher.notifications, "no message for a followed key")
        self.assertEqual(tooltip, self.watcher.item_property(self.item, "ToolTip"))
        self.toggle(False)
        self.fixture.clear_log()
        self.fixture.set_backlight("intel_backlight", 335)
        time.sleep(0.5)
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.assertEqual(({}, 90), (self.fixture.sets(), self.fixture.backlight("ddcci3")), "followed, unticked")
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
        time.sleep(0.5)
        wait_for(lambda: worker_idle(self.app.pid), what="334 followed")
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

    def ends_at(self, expected, what):
        wait_for(lambda: self.screens() == expected, timeout=20, what=what)
        # And stays there: nothing older comes after.
        time.sleep(1)
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.assertEqual(expected, self.screens(), what)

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
            return self.screens_at(70)

        def a_key_during_a_choice(first):
            self.choose(30)
            first_screen_at_30(first)
            self.fixture.set_backlight("intel_backlight", 905)  # a key to 90%, while 30% is under way
            return dict(self.screens_at(90), panel=905)

        def a_key_whose_uevent_is_late(first):
            # The panel is set last: the key moves it while the monitors take 30%, and its
            # uevent comes only after the choice has reached the panel, which it leaves.
            self.choose(30)
            first_screen_at_30(first)
            self.fixture.set_backlight("intel_backlight", 905, event=False)
            wait_for(lambda: self.fixture.sets().get("DP-2") == [cases.level(30, 0, 255)], what="DP-2 at 30%")
            time.sleep(0.3)
            self.fixture.send_change("intel_backlight")
            return dict(self.screens_at(90), panel=905)

        def a_choice_during_a_held_key(first):
            start = time.monotonic()
            for step in range(10):  # at a key's repeat rate, 22 a second
                time.sleep(max(0.0, start + step / 22 - time.monotonic()))
                self.fixture.set_backlight("intel_backlight", 905 - 40 * step)
            self.choose(30)  # as the key is let go, its last levels still under way
            return self.screens_at(30)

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
                    self.ends_at(self.screens_at(50), "50% to start from")
                    self.fixture.clear_log()
                    self.ends_at(case(first), name)
            self.assertEqual(1, len(self.seat.callers), "one connection to logind for every run")
            self.stack.close()

    def test_following_ticked_while_a_choice_runs(self):
        """The choice's own write of the panel, whose uevent comes after the tick,
        is not taken for a key: the person's next choice stays."""
        self.start(self.PANEL_FIRST, following=False)
        self.choose(50)
        self.ends_at(self.screens_at(50), "50% to start from")
        self.choose(30)
        wait_for(lambda: self.fixture.backlight("intel_backlight") == 335, what="the panel set to 30%")
        self.watcher.click(self.item, self.menuPath, self.number["Follow the laptop screen"])
        self.choose(70)
        self.ends_at(self.screens_at(70), "70% kept")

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


class RestoreTest(unittest.TestCase):
    """Many monitors come back from standby, or from being switched off or
    plugged in again, at a level of their own: dimverta sets each back to the
    level it left it at, once it answers, and touches no other."""

    DESK = "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 20 255 Wide\n"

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
        """Once restored, nothing more is sent to any monitor."""
        self.settle()
        time.sleep(2)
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
        self.DESK = FollowTest.LAPTOP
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
        time.sleep(2)
        self.settle()
        self.assertEqual(100, self.fixture.levels()["DP-1"])
        self.assertEqual({}, self.fixture.sets())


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


class ThroughDimvertaTest(unittest.TestCase):
    """While dimverta runs, pallumo's sets and steps go through it: one program
    owns the screens, the level kept is pallumo's, and a key held on pallumo
    coalesces as a followed one does. pallumo says and returns what it would
    have alone."""

    DESK = RestoreTest.DESK

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(self.DESK))
        self.seat = self.stack.enter_context(logind.Logind(self.fixture))
        self.watcher, self.app, self.stderr = start_hidden(self.stack, self.fixture, self.seat, "")
        self.item, self.menuPath, number = item_and_menu(self.watcher)
        self.watcher.click(self.item, self.menuPath, number["40%"])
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

    def test_what_no_pallumo_sends_is_refused(self):
        """Any program of the session may call: a percentage past 100, a step of 0
        or past the whole range is refused, and nothing is set; the next call is answered."""
        bus = private_bus.connect(self.watcher.address)
        self.addCleanup(bus.close_sync, None)

        def call(method, signature, value):
            try:
                bus.call_sync(
                    "org.dimverta.dimverta",
                    "/org/dimverta/dimverta/screens",
                    "org.dimverta.Screens1",
                    method,
                    GLib.Variant(signature, (value,)),
                    None,
                    0,
                    10000,
                    None,
                )
                return "answered"
            except GLib.Error as error:
                return error.message.split(":")[0] if "InvalidArgs" not in error.message else "InvalidArgs"

        for method, signature, value in (
            ("SetPercent", "(u)", 101),
            ("SetPercent", "(u)", 4294967295),
            ("Step", "(i)", 0),
            ("Step", "(i)", 101),
            ("Step", "(i)", -2147483648),
        ):
            self.assertEqual("InvalidArgs", call(method, signature, value), (method, value))
        self.assertEqual("answered", call("SetPercent", "(u)", 60))  # the barrier: nothing set before it
        self.assertEqual({k: [v] for k, v in self.at(60).items()}, self.fixture.sets())


class PlasmaTest(unittest.TestCase):
    """Where KDE Plasma's brightness service runs, it owns the screens: dimverta's
    choices, the wheel and pallumo's sets through dimverta go through its
    displays' SetBrightness, on each display's own scale, and dimverta speaks no
    DDC/CI of its own; Plasma's BrightnessChanged moves dimverta's mark."""

    DISPLAYS = [("display0", "Desk", 10000, 6000), ("display1", "Wide", 100, 60)]

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(RestoreTest.DESK))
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
        wait_for(lambda: self.fixture.levels() == self.at(percent), timeout=20, what=what)
        time.sleep(0.5)
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.assertEqual(self.at(percent), self.fixture.levels(), what)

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
        self.ends_at(100, "ten notches up")
        sets = self.fixture.sets()
        print("\nten notches in %.2f s: %s sets" % (took, {c: len(v) for c, v in sets.items()}))
        self.assertLess(took, 1.0)
        for connector, levels_ in sets.items():
            self.assertLessEqual(len(levels_), 10, connector)
            self.assertEqual(sorted(levels_), levels_, "%s set in the order of the notches" % connector)
        # Past the top, nothing more is set.
        self.fixture.clear_log()
        self.scroll("xfce4-panel", "-1:vertical")
        time.sleep(1)
        wait_for(lambda: worker_idle(self.app.pid), what="the worker to wait")
        self.assertEqual(self.at(100), self.fixture.levels())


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


class NoTrayTest(unittest.TestCase):
    """GNOME as it comes: no notification area of any kind. The window says so
    and offers the choices itself, read and pressed as a screen reader does."""

    def test_the_window_offers_the_choices(self):
        with ddc_fixture.Fixture(THREE) as fixture:
            screen, bus = x11.Display(), private_bus.SessionBus()
            accessibility = sni_watcher.Watcher(bus.address, statusNotifier=False)
            app = None
            stderr = tempfile.TemporaryFile()
            try:
                env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
                app = fixture.start([DIMVERTA, "--hidden"], env=env, stderr=stderr)
                main = wait_for(lambda: screen.windows("Dimverta"), what="the window, --hidden or not")[0]
                objects = wait_for(lambda: accessibility.accessible_tree(app.pid), what="the accessible objects")
                labels = [name for role, name, _ in objects if role == "label" and "notification area" in name]
                self.assertEqual(1, len(labels))
                self.assertIn("gnome-shell-extension-appindicator", labels[0])
                self.assertEqual(LABELS[:11], [name for role, name, _ in objects if role == "push button"])
                screen.screenshot("linux-no-tray.png")
                accessibility.press(app.pid, "push button", "30%")
                wait_for(lambda: len(fixture.sets()) == 3, what="the monitors set")
                self.assertEqual(levels(30), fixture.sets())
                screen.close_window(main["id"])
                code = app.wait(timeout=30)
                self.assertEqual((0, trace([m.current for m in MONITORS.values()])), (code, written(stderr)))
            finally:
                stderr.close()
                if app and app.poll() is None:
                    app.kill()
                accessibility.close()
                bus.close()
                screen.close()


class WindowTest(unittest.TestCase):
    """The window as a person uses it: one slider for every screen, the level the
    screens are at marked in the icon's menu, and a choice that reached no
    screen said in the status bar where nothing else can say it."""

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def start(self, scenario, statusNotifier=True, config=None):
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(scenario, bool(scenario)))
        self.screen, bus = x11.Display(), private_bus.SessionBus()
        self.stack.callback(self.screen.close)
        self.stack.callback(bus.close)
        self.watcher = sni_watcher.Watcher(bus.address, statusNotifier=statusNotifier, notifications=False)
        self.stack.callback(self.watcher.close)
        env = dict(self.screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if config:
            env["XDG_CONFIG_HOME"] = config
        self.stderr = self.stack.enter_context(tempfile.TemporaryFile())
        self.app = self.fixture.start([DIMVERTA], env=env, stderr=self.stderr)
        self.stack.callback(lambda: self.app.poll() is None and (self.app.kill(), self.app.wait()))
        self.main = wait_for(lambda: self.screen.windows("Dimverta"), what="the window")[0]

    def entries(self):
        return self.watcher.entries(self.item, self.menuPath)

    def marks(self, entries=None):
        """The entries of the icon's menu that are checked, and the kinds of toggle it has."""
        entries = entries or self.entries()
        return marked(entries), {e["toggle-type"] for e in entries.values() if "toggle-type" in e}

    def followed(self, entries, updates):
        """The menu as a host sees it that read it once, then followed its ItemsPropertiesUpdated."""
        entries = {number: dict(properties) for number, properties in entries.items()}
        for updated, removed in updates:
            for number, properties in updated.items():
                entries[number].update(properties)
            for number, names in removed.items():
                for name in names:
                    entries[number].pop(name)
        return entries

    def test_the_slider_and_the_marked_level(self):
        self.start(THREE)
        self.item = wait_for(lambda: self.watcher.items and self.watcher.items[0], what="the item to register")
        self.menuPath, entries = self.watcher.menu(self.item)
        number = dict((label, number) for number, label in entries)
        wait_for(lambda: self.watcher.accessible_tree(self.app.pid) == MAIN_WINDOW + SCREENS, what="the screens")
        self.assertEqual(([], {"radio"}), self.marks(), "the screens at different levels: nothing marked")
        # A host that read the menu once follows its marks through ItemsPropertiesUpdated, each
        # entry keeping its id; the layout itself does not change.
        self.watcher.settle()
        first, layouts, updates = self.entries(), len(self.watcher.layoutUpdates), len(self.watcher.propertyUpdates)
        self.watcher.click(self.item, self.menuPath, number["30%"])
        wait_for(
            lambda: self.watcher.accessible_tree(self.app.pid)
            == MAIN_WINDOW + window_body(30, 30, 30, 30, problem=NOT_SET),
            what="the window at 30 %",
        )
        self.assertEqual((["30%"], {"radio"}), self.marks())
        wait_for(
            lambda: self.marks(self.followed(first, self.watcher.propertyUpdates[updates:]))[0] == ["30%"],
            what="the host told of the mark",
        )

        # The slider, from the keyboard: Page Up and Down move it by 10, the arrows by 1.
        self.screen.xdotool("windowfocus", "--sync", self.main["id"])
        wait_for(lambda: self.watcher.active(self.app.pid, "frame", "Dimverta"), what="the window active")
        self.watcher.grab_focus(self.app.pid, "slider", "Brightness")
        wait_for(lambda: self.watcher.focused(self.app.pid, "slider", "Brightness"), what="the slider focused")
        for key, percent, marked in (("Prior", 40, ["40%"]), ("Right", 41, []), ("Next", 31, [])):
            with self.subTest(key):
                self.screen.keys(key)
                wait_for(
                    lambda: {c: v[-1] for c, v in self.fixture.sets().items()}
                    == {c: v[-1] for c, v in levels(percent).items()},
                    what="every screen at %d %%" % percent,
                )
                wait_for(lambda: self.marks()[0] == marked, what="%r marked" % marked)
                wait_for(
                    lambda: self.followed(first, self.watcher.propertyUpdates[updates:]) == self.entries(),
                    what="the host told of every change",
                )
        self.watcher.settle()
        self.assertEqual(self.entries(), self.followed(first, self.watcher.propertyUpdates[updates:]))
        self.assertEqual(layouts, len(self.watcher.layoutUpdates), "no entry came or went")
        # The mark moving from 30 % to 40 % is one signal, telling of both entries.
        moves = [u for u, _ in self.watcher.propertyUpdates[updates:] if len(u) == 2]
        self.assertIn({number["30%"]: {"toggle-state": 0}, number["40%"]: {"toggle-state": 1}}, moves)
        self.screen.close_window(self.main["id"])
        wait_for(lambda: not self.screen.windows("Dimverta"), what="the window hidden to the icon")
        self.assertIsNone(self.app.poll())

    def said(self):
        self.stderr.seek(0)
        return [line for line in self.stderr.read().decode().splitlines() if "settings" in line]

    def test_settings_that_cannot_be_kept(self):
        """Settings that cannot be read or kept are said once, on standard error
        and in the status bar; a FIFO or a folder in the file's place is not
        opened, so nothing waits on it: the window comes, and works."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        base = Path(folder.name)
        notFile = "cannot be kept: it is not a regular file."
        # (what, how the settings' place is made, what is said at start, at the first toggle)
        table = [
            ("a FIFO", lambda d: os.mkfifo(d / "dimverta" / "dimverta.conf"), notFile, None),
            ("a folder", lambda d: (d / "dimverta" / "dimverta.conf").mkdir(), notFile, None),
            (
                "a folder that cannot be made",
                lambda d: (d / "dimverta").rmdir() or (d / "dimverta").write_text(""),
                None,
                "cannot be kept: it cannot be written.",
            ),
        ]
        for what, make, atStart, atToggle in table:
            with self.subTest(what), self.stack:
                config = Path(tempfile.mkdtemp(dir=base))
                (config / "dimverta").mkdir()
                make(config)
                self.start(FollowTest.LAPTOP, config=str(config))
                self.item = wait_for(lambda: self.watcher.items and self.watcher.items[0], what="the item to register")
                self.menuPath, entries = self.watcher.menu(self.item)
                number = dict((label, number) for number, label in entries)
                place = str(config / "dimverta" / "dimverta.conf")
                expected = atStart or atToggle
                if atToggle:
                    self.assertEqual([], self.said(), "nothing to say until a setting is kept")
                # Ticked and unticked: the choice a person made works for this run, and
                # once the host reads the second one, all that it made to say is said.
                for ticked in (True, False):
                    self.watcher.click(self.item, self.menuPath, number[FollowTest.ENTRY])
                    wait_for(lambda: (FollowTest.ENTRY in self.marks()[0]) == ticked, what="ticked: %s" % ticked)
                line = "The settings in %s %s" % (place, expected)
                self.assertEqual(["dimverta: " + line[0].lower() + line[1:]], self.said())
                wait_for(
                    lambda: ("label", line, 3) in self.watcher.accessible_tree(self.app.pid), what="the status bar"
                )
                self.assertIsNone(self.app.poll())

    def test_nothing_marked_where_the_screens_differ(self):
        """Screens at 20 % and 40 %: their mean is a choice of the menu's, 30 %,
        but no choice is the level they are at."""
        self.start("connector DP-1\nmonitor 0 20 100 Left\nconnector DP-2\nmonitor 0 40 100 Right\n")
        self.item = wait_for(lambda: self.watcher.items and self.watcher.items[0], what="the item to register")
        self.menuPath, _ = self.watcher.menu(self.item)
        wait_for(
            lambda: any(
                "Right (DP-2, i2c-2): 40 %" in name for _, name, _ in self.watcher.accessible_tree(self.app.pid)
            ),
            what="the screens listed",
        )
        self.assertEqual([], self.marks()[0])

    def test_no_monitor_changed_in_the_status_bar(self):
        """GNOME as it ships: no tray and no notification server. A choice that
        reaches no screen is said in the status bar, in a line that fits, and the
        window's body says why."""
        self.start("", statusNotifier=False)
        self.watcher.press(self.app.pid, "push button", "30%")
        tree = wait_for(
            lambda: ("label", "No monitor changed", 3) in self.watcher.accessible_tree(self.app.pid)
            and self.watcher.accessible_tree(self.app.pid),
            what="the status bar's line",
        )
        self.assertEqual(
            [("status bar", "", 2), ("grip", "", 3)], tree[tree.index(("label", "No monitor changed", 3)) - 2 :][:2]
        )
        said = [
            name
            for role, name, _ in tree
            if role == "label" and name.startswith("No graphics card with a display output was found")
        ]
        self.assertEqual(1, len(said), tree)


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


def registered_items(client):
    """The items swaybar's watcher has taken, as (bus name, path); None while it is not on the bus."""
    try:
        entries = client.call(
            "org.kde.StatusNotifierWatcher",
            "/StatusNotifierWatcher",
            "org.freedesktop.DBus.Properties",
            "Get",
            "(ss)",
            ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"),
        )[0]
    except sni_watcher.GLib.Error:
        return None
    return [(e[: e.index("/")], e[e.index("/") :]) if "/" in e else (e, "/StatusNotifierItem") for e in entries]


class WaylandTest(unittest.TestCase):
    """dimverta as a native Wayland client of a real compositor, sway, whose
    swaybar hosts StatusNotifierItems: with the panel up at start, and with the
    panel coming after dimverta. On a laptop: the brightness keys followed."""

    def setUp(self):
        why = wayland.unavailable()
        if why:
            self.skipTest("no Wayland session: " + why)

    PANEL = "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n"

    def test_in_sway(self):
        for barFirst in (True, False):
            with self.subTest(barFirst=barFirst), ddc_fixture.Fixture(THREE + self.PANEL) as fixture:
                self.check_in_sway(fixture, barFirst)

    def check_in_sway(self, fixture, barFirst):
        with contextlib.ExitStack() as stack:
            seat = stack.enter_context(logind.Logind(fixture))
            bus = private_bus.SessionBus(anyUser=True)
            stack.callback(bus.close)
            sway = wayland.Sway(bus.address, bar=barFirst)
            stack.callback(sway.close)
            client = sni_watcher.Watcher(bus.address, statusNotifier=False, accessibility=False)
            stack.callback(client.close)
            stderr = stack.enter_context(tempfile.TemporaryFile())
            if barFirst:
                wait_for(lambda: registered_items(client) is not None, what="swaybar's watcher")
            config = stack.enter_context(tempfile.TemporaryDirectory())
            os.chown(config, sway.user.pw_uid, sway.user.pw_gid)
            env = dict(sway.env, QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=config, **seat.env)
            app = fixture.start([DIMVERTA], env=env, stderr=stderr, asOther=sway.user.pw_uid)
            stack.callback(lambda: app.poll() is None and (app.kill(), app.wait()))
            self.assertEqual(["Dimverta"], wait_for(lambda: sway.windows("dimverta"), what="the window"))
            if not barFirst:
                sway.add_bar()
            item = wait_for(lambda: registered_items(client), what="the item to register with swaybar")[0]
            menuPath, entries = client.menu(item)
            self.assertEqual(LABELS[:12] + [FollowTest.ENTRY, ""] + LABELS[12:], [label for _, label in entries])
            number = dict((label, number) for number, label in entries)
            client.click(item, menuPath, number["70%"])
            wait_for(lambda: len(fixture.sets()) == 3, what="the monitors set")
            self.assertEqual(levels(70), fixture.sets())
            # The panel is set last, through logind: a key pressed while that write is
            # on its way is overwritten by it, and its uevent then reads the choice's
            # level. The person presses the key once the choice is done.
            wait_for(lambda: seat.calls, what="the panel set")
            wait_for(lambda: worker_idle(app.pid), what="the choice's end")
            # A brightness key, once following is on.
            client.click(item, menuPath, number[FollowTest.ENTRY])
            settings = Path(config, "dimverta", "dimverta.conf")
            wait_for(lambda: settings.exists() and "followLaptopScreen=true" in settings.read_text(), what="it ticked")
            fixture.set_backlight("intel_backlight", 900)
            wait_for(lambda: fixture.sets() == levels(70, 90), what="the key followed")
            sway.screenshot("linux-wayland-%s.png" % ("panel-first" if barFirst else "panel-later"))
            exit_through_the_item(self, client, item, menuPath, app, stderr)

    def start_elsewhere(self, stack, fixture, withWatcher):
        """dimverta in sway, its window focused at first, then the person gone to
        another workspace; gives sway, the program, its standard error, the item
        (with a watcher) and where activation tokens come from: sway's exec, as a
        launcher bound to a key starts a program (sway 1.10 raises a window only
        for a token from a focused surface or its own exec), or, from a sway that
        gives none, a client's."""
        bus = private_bus.SessionBus(anyUser=True)
        stack.callback(bus.close)
        sway = wayland.Sway(bus.address, bar=False)
        stack.callback(sway.close)
        watcher = None
        if withWatcher:
            watcher = sni_watcher.Watcher(bus.address, accessibility=False)
            stack.callback(watcher.close)
        config = stack.enter_context(tempfile.TemporaryDirectory())
        os.chown(config, sway.user.pw_uid, sway.user.pw_gid)
        env = dict(sway.env, QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=config)
        stderr = stack.enter_context(tempfile.TemporaryFile())
        app = fixture.start([DIMVERTA], env=env, stderr=stderr, asOther=sway.user.pw_uid)
        stack.callback(lambda: app.poll() is None and (app.kill(), app.wait()))
        item = watcher and wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
        self.assertEqual(WINDOW, wait_for(sway.focused, what="the window to take the focus"))
        sway.run(["swaymsg", "workspace", "2"])
        self.assertEqual([], sway.windows("dimverta"))
        launcher = stack.enter_context(activation.Launcher(sway.socket))
        return sway, app, env, stderr, watcher, item, lambda: sway.exec_token() or launcher.token()

    def test_a_click_on_the_icon_raises_the_window(self):
        """A host's left click: ProvideXdgActivationToken with the token the host
        got, then Activate. The window takes the focus back from the workspace the
        person had gone to; a click while it has the focus hides it."""
        with ddc_fixture.Fixture(THREE) as fixture, contextlib.ExitStack() as stack:
            sway, app, env, stderr, watcher, item, token = self.start_elsewhere(stack, fixture, True)

            def left_click(token):
                if token:
                    watcher.call(item[0], item[1], ITEM, "ProvideXdgActivationToken", "(s)", (token,))
                watcher.call(item[0], item[1], ITEM, "Activate", "(ii)", (0, 0))

            left_click(token())
            self.assertEqual(WINDOW, wait_for(sway.focused, what="the window to take the focus again"))
            self.assertEqual(["Dimverta"], sway.windows("dimverta"))
            left_click(None)
            wait_for(lambda: not sway.windows("dimverta"), what="the window hidden by a click while it has the focus")
            self.assertEqual("", written(stderr))

    def test_a_second_start_brings_the_window_forward(self):
        """Started again from a launcher, with the activation token the launcher
        got for it: the running dimverta takes the token, and its window takes
        the focus back from the workspace the person had gone to."""
        with ddc_fixture.Fixture(THREE) as fixture, contextlib.ExitStack() as stack:
            sway, app, env, stderr, _, _, token = self.start_elsewhere(stack, fixture, False)
            second = fixture.run([DIMVERTA], env=dict(env, XDG_ACTIVATION_TOKEN=token()), asOther=sway.user.pw_uid)
            self.assertEqual(0, second.returncode, second.stderr.decode(errors="replace"))
            self.assertEqual(WINDOW, wait_for(sway.focused, what="the window to take the focus again"))
            self.assertEqual(["Dimverta"], sway.windows("dimverta"))
            # Nothing said: no XEmbed icon is tried where Wayland has none.
            self.assertEqual("", written(stderr))


if __name__ == "__main__":
    unittest.main(verbosity=2)
