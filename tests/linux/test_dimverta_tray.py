# SPDX-License-Identifier: MIT
"""dimverta's icon: docked over XEmbed by trayer and driven with xdotool, registered over
StatusNotifierItem with a watcher of the test's own and driven over com.canonical.dbusmenu, and no
tray at all."""
import contextlib
import os
import socket
import subprocess
import tempfile
import time
import unittest

from harness import VERSION, private_bus, sni_watcher, wait_for, x11
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import (
    DIMVERTA,
    choices,
    THREE,
    MONITORS,
    MAIN_WINDOW,
    NOT_SET,
    ON_THREE_OF_FOUR,
    window_body,
    SCREENS,
    ABOUT,
    LABELS,
    levels,
    trace,
    written,
    exit_through_the_item,
)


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

        self.assertEqual(
            LABELS[:11], wait_for(lambda: choices(on_screen("push button")), what="the choices in the window")
        )
        self.screen.start_trayer()
        # The icon docks, and the choices in the window give way to it.
        wait_for(
            lambda: not choices(on_screen("push button"))
            and [n for n in on_screen("label") if "notification area" in n] == [],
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
        wait_for(lambda: choices(on_screen("push button")), what="the choices back in the window")
        self.screen.start_trayer()
        self.assertEqual(LABELS, self.open_tray_menu())
        self.choose(11)
        wait_for(lambda: self.fixture.sets().get("DP-3") == levels(30, 100)["DP-3"], what="100% set")
        self.assertEqual(levels(30, 100), self.fixture.sets())

        # File > Exit ends the program with 0, and the icon goes with it.
        self.focus(main)
        self.assertEqual(1, len(self.screen.tray_icons()))
        # Where no menu opened, a person presses Alt+F again: side by side with
        # other suites, the accessibility bridge now and then hands the program
        # the Alt release late, which closes the File menu the press had opened.
        for presses in range(1, 4):
            self.screen.keys("alt+f")
            try:
                wait_for(lambda: self.accessibility.item_extents("Exit"), timeout=3, what="the File menu")
                break
            except AssertionError:
                if presses == 3:
                    raise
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
        wait_for(lambda: choices(on_screen("push button")), what="the window's choices")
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
                        self.assertEqual(LABELS[:11], choices(on_screen("push button")))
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
                self.assertEqual(LABELS[:11], choices([name for role, name, _ in objects if role == "push button"]))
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
