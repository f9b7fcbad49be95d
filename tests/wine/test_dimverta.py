# SPDX-License-Identifier: MIT
"""Dimverta.exe, unmodified, in a Wine virtual desktop under Xvfb, with the
simulated monitors and the debugger-output capture, driven as a person would."""
import unittest

from harness import cases, samples, wait_for, wine
from harness import wine_desktop as desk

DIMVERTA = wine.WIN64_DIR / "bin" / "Dimverta.exe"
TITLE, ABOUT = "Dimverta", "About Dimverta"
MONITORS = samples.monitors()

# Menu entries by the number of Down presses that reach them.
DOWNS = {0: 1, 10: 2, 30: 4, 100: 11, "About": 12, "Exit": 13}

START = [m.current for m in MONITORS]


def expected_levels(percent):
    """The level each sample monitor gets for a percentage."""
    return [cases.level(percent, m.minimum, m.maximum) for m in MONITORS]


def trace(currents, succeeded=(1, 1, 1)):
    """The records of one choice, with the monitors' brightness before it."""
    records = []
    for monitor, current, result in zip(MONITORS, currents, succeeded):
        records += [cases.trace_line(monitor.name, monitor.minimum, monitor.maximum, current, result), "\r\n"]
    return records


class DimvertaTest(unittest.TestCase):
    def setUp(self):
        self.stage = desk.stage_with_probe(DIMVERTA, samples.THREE_MONITORS)
        self.desktop = desk.Desktop(self.stage)

    def tearDown(self):
        self.desktop.stop()
        self.stage.cleanup()

    def start(self, name="first", icons=1, env=None):
        app = self.desktop.start(name, env=env)
        wait_for(lambda: len(self.desktop.tray_icons()) == icons, what="%d tray icon(s)" % icons)
        wait_for(lambda: self.desktop.window(TITLE), what="the main window")
        return app

    def choose(self, entry, icon=0):
        self.desktop.open_tray_menu(icon)
        self.desktop.keys(*(["Down"] * DOWNS[entry] + ["Return"]))

    def focus_main_window(self):
        # Read while a dialog closes, the desktop's list may not hold it yet.
        _, _, left, top, right, bottom = wait_for(lambda: self.desktop.window(TITLE), what="the main window")
        self.desktop.click((left + right) // 2, (top + bottom) // 2)

    def assert_ends_cleanly(self, app, icons_left=0):
        self.assertEqual(0, app.wait_exit())
        wait_for(lambda: len(self.desktop.tray_icons()) == icons_left, what="the icon to go")
        # Once monitors were set, every handle is released; without a monitor
        # call the simulation never started and reports nothing.
        handles = [0] if wine.levels_set(app.calls()) else []
        self.assertEqual(handles, wine.open_handles_at_exit(app.calls()))
        self.assertNotIn(wine.PLANTED, app.calls())

    def test_menu_choices_set_every_monitor_and_trace_it(self):
        app = self.start()
        self.desktop.open_tray_menu()
        self.desktop.xdotool("mousemove", 500, 650)  # off the icon, so that its tooltip hides
        wait_for(lambda: not self.desktop.tooltips(), what="the tooltip to hide")
        self.desktop.save_screenshot("tray-menu.png")
        self.desktop.keys("Escape")
        expected_records, currents, sets = [], START, 0
        for percent in (30, 0, 100):
            with self.subTest(percent=percent):
                self.choose(percent)
                sets += 3
                wait_for(
                    lambda: len(wine.levels_set(app.calls()).get("1.3", [])) == sets // 3,
                    what="the sets for %d%%" % percent,
                )
                levels = wine.levels_set(app.calls())
                self.assertEqual(expected_levels(percent), [levels["1.%d" % n][-1] for n in (1, 2, 3)])
                expected_records += trace(currents)
                wait_for(lambda: len(app.capture()[0]) == len(expected_records), what="the trace")
                self.assertEqual(expected_records, app.capture()[0])
                currents = expected_levels(percent)
        # The icon's tooltip says what was chosen last.
        # The pointer comes onto the icon from elsewhere: the last choice left it
        # there, and Wine 10 shows a tooltip only for a pointer that moved.
        x, y = self.desktop.tray_icons()[0]
        self.desktop.xdotool("mousemove", 500, 650, "sleep", "0.2", "mousemove", x, y)
        wait_for(lambda: "Value changed to 100" in self.desktop.tooltips(), what="the tooltip")
        self.desktop.save_screenshot("tooltip-after-100.png")
        self.choose("Exit")
        self.assert_ends_cleanly(app)

    def test_without_dxva2_a_choice_finds_no_monitors(self):
        app = self.desktop.start("no-dxva2", env=wine.NO_DXVA2)
        wait_for(lambda: len(self.desktop.tray_icons()) == 1, what="the tray icon")
        self.choose(30)
        self.choose("About")  # handled after the choice: the choice is done when About shows
        wait_for(lambda: self.desktop.window(ABOUT), what="About")
        self.desktop.keys("Return")
        wait_for(lambda: not self.desktop.window(ABOUT), what="About closed")
        self.assertEqual([], app.capture()[0], "no monitor, no trace line")
        self.assertEqual([], app.calls())
        self.choose("Exit")
        self.assert_ends_cleanly(app)

    def test_other_mouse_events_on_the_icon_do_nothing(self):
        app = self.start()
        x, y = self.desktop.tray_icons()[0]
        before = sorted(w[:2] for w in self.desktop.windows() if w[0] != "tooltips_class32")
        self.desktop.click(x, y)  # left click
        self.desktop.click(x, y, repeat=2)  # double click
        self.desktop.xdotool("mousemove", x - 3, y - 3, "mousemove", x + 2, y + 2)
        # The icon's events come in order: once a right-click's menu shows, the
        # events before it have been handled.
        self.desktop.open_tray_menu()
        after = sorted(w[:2] for w in self.desktop.windows() if w[0] not in ("tooltips_class32", "#32768"))
        self.assertEqual(before, after, "no menu and no window opened")
        self.desktop.keys("Escape")
        wait_for(lambda: not any(w[0] == "#32768" for w in self.desktop.windows()), what="the menu to close")
        self.assertEqual({}, wine.levels_set(app.calls()))
        self.assertEqual([], app.capture()[0])
        # File > Exit
        self.focus_main_window()
        self.desktop.keys("alt+f", "x")
        self.assert_ends_cleanly(app)

    def test_about_dialog_opens_four_ways_and_closes_three(self):
        app = self.start()

        def box_close():
            _, _, left, top, right, bottom = self.desktop.window(ABOUT)
            self.desktop.click(right - 13, top + 12)

        openers = [
            ("Alt+?", lambda: (self.focus_main_window(), self.desktop.keys("alt+question"))),
            ("Alt+/", lambda: (self.focus_main_window(), self.desktop.keys("alt+slash"))),
            ("Help > About ...", lambda: (self.focus_main_window(), self.desktop.keys("alt+h", "a"))),
            ("tray About", lambda: self.choose("About")),
        ]
        closers = [
            ("OK", lambda: self.desktop.keys("Return")),
            ("Escape", lambda: self.desktop.keys("Escape")),
            ("close box", box_close),
            ("OK", lambda: self.desktop.keys("Return")),
        ]
        for (how_open, opener), (how_close, closer) in zip(openers, closers):
            with self.subTest(opened=how_open, closed=how_close):
                opener()
                wait_for(lambda: self.desktop.window(ABOUT), what="About opened by " + how_open)
                if how_open == "Alt+?":
                    self.desktop.save_screenshot("about.png")
                closer()
                wait_for(lambda: not self.desktop.window(ABOUT), what="About closed by " + how_close)
        # Closing the main window ends the program.
        self.focus_main_window()
        self.desktop.keys("alt+F4")
        self.assert_ends_cleanly(app)

    def test_about_from_the_tray_while_about_is_open(self):
        """The icon's messages reach the window while the modal box disables it:
        About from the tray brings the open box forward, and opens no second one."""
        app = self.start()
        self.focus_main_window()
        self.desktop.keys("alt+question")
        wait_for(lambda: self.desktop.window(ABOUT), what="About")
        self.choose("About")
        # The menu took the keyboard; once the box has it back, the choice has been handled.
        wait_for(lambda: self.desktop.foreground() == ABOUT, what="About brought to the front")
        self.assertEqual(1, [w[1] for w in self.desktop.windows()].count(ABOUT))
        self.desktop.keys("Return")
        wait_for(lambda: not self.desktop.window(ABOUT), what="About closed")
        # The main window is enabled again and answers.
        self.focus_main_window()
        self.desktop.keys("alt+slash")
        wait_for(lambda: self.desktop.window(ABOUT), what="About again")
        self.desktop.keys("Escape")
        wait_for(lambda: not self.desktop.window(ABOUT), what="About closed again")
        self.focus_main_window()
        self.desktop.keys("alt+f", "x")
        self.assert_ends_cleanly(app)

    def test_second_instance_and_a_new_notification_area(self):
        # Wine's ChangeWindowMessageFilterEx only reports its call, as a fixme.
        first = self.start("first", env={"WINEDEBUG": "-all,fixme+msg"})
        reported = (self.stage.folder / "first.stderr").read_text(errors="replace")
        self.assertRegex(
            reported,
            r"ChangeWindowMessageFilterEx \S+ c[0-9a-f]{3} 1 0+\b",
            "TaskbarCreated let through for an elevated Dimverta",
        )
        second = self.start("second", icons=2)
        self.assertEqual(["DELETED"], self.desktop.probe("delete-icon", "DIMVERTA", "108"))
        wait_for(lambda: len(self.desktop.tray_icons()) == 1, what="one icon gone")
        self.desktop.probe("taskbar-created")
        wait_for(lambda: len(self.desktop.tray_icons()) == 2, what="the icon back")
        self.choose("Exit", icon=0)
        wait_for(lambda: first.capture()[1] is not None or second.capture()[1] is not None, what="one instance to end")
        wait_for(lambda: len(self.desktop.tray_icons()) == 1, what="its icon to go")
        self.choose("Exit", icon=0)
        for app in (first, second):
            self.assertEqual(0, app.wait_exit())
        wait_for(lambda: not self.desktop.tray_icons(), what="both icons to go")


if __name__ == "__main__":
    unittest.main(verbosity=2)
