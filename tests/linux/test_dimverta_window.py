# SPDX-License-Identifier: MIT
"""dimverta's main window: its menus, the screens, the slider, About."""
import contextlib
import os
import tempfile
import unittest
from pathlib import Path

from harness import cases, private_bus, sni_watcher, wait_for, x11
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import (
    DIMVERTA,
    THREE,
    MAIN_WINDOW,
    NOT_SET,
    window_body,
    SCREENS,
    marked,
    levels,
    LAPTOP,
    FOLLOW_ENTRY,
    MATCH,
)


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
        for key, percent, expected in (("Prior", 40, ["40%"]), ("Right", 41, []), ("Next", 31, [])):
            with self.subTest(key):
                self.screen.keys(key)
                wait_for(
                    lambda: {c: v[-1] for c, v in self.fixture.sets().items()}
                    == {c: v[-1] for c, v in levels(percent).items()},
                    what="every screen at %d %%" % percent,
                )
                wait_for(lambda: self.marks()[0] == expected, what="%r marked" % expected)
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

    def three_at_50(self):
        """The sample's desk at 50 %, chosen in the icon's menu; its entries' numbers."""
        self.start(THREE)
        self.item = wait_for(lambda: self.watcher.items and self.watcher.items[0], what="the item to register")
        self.menuPath, entries = self.watcher.menu(self.item)
        number = dict((label, number) for number, label in entries)
        self.watcher.click(self.item, self.menuPath, number["50%"])
        wait_for(
            lambda: self.watcher.accessible_tree(self.app.pid)
            == MAIN_WINDOW + window_body(50, 50, 50, 50, problem=NOT_SET),
            what="the window at 50 %",
        )
        return number

    def test_a_screens_own_slider_makes_a_point_of_its_curve(self):
        """From the keyboard, as a screen reader reaches it (the slider named after
        its screen): the desk at 50 %, Wide Range down a page to 40 % on its own;
        then the desk at 80 % puts it at 76 % along its curve, and its reset back on
        the desk's level."""
        number = self.three_at_50()
        self.fixture.clear_log()
        self.screen.xdotool("windowfocus", "--sync", self.main["id"])
        wait_for(lambda: self.watcher.active(self.app.pid, "frame", "Dimverta"), what="the window active")
        self.watcher.grab_focus(self.app.pid, "slider", "Wide Range")
        wait_for(lambda: self.watcher.focused(self.app.pid, "slider", "Wide Range"), what="its slider focused")
        self.screen.keys("Next")
        wait_for(lambda: self.fixture.sets() == {"DP-3": [cases.level(40, 0, 255)]}, what="Wide Range alone at 40 %")
        curves = Path(self.fixture.home()["XDG_CONFIG_HOME"], "dimverta", "curves")
        wait_for(lambda: curves.exists() and "50:40  # Wide Range\n" in curves.read_text(), what="the point kept")
        self.watcher.click(self.item, self.menuPath, number["80%"])
        wait_for(lambda: self.fixture.levels()["DP-3"] == cases.level(76, 0, 255), what="76 % along its curve")
        self.assertEqual(
            {"DP-1": 80, "DP-2": cases.level(80, 0, 90)},
            {c: v for c, v in self.fixture.levels().items() if c in ("DP-1", "DP-2")},
        )
        self.watcher.grab_focus(self.app.pid, "push button", "Reset Wide Range")
        wait_for(lambda: self.watcher.focused(self.app.pid, "push button", "Reset Wide Range"), what="reset focused")
        self.screen.keys("space")
        wait_for(lambda: self.fixture.levels()["DP-3"] == cases.level(80, 0, 255), what="back on the desk's level")
        wait_for(lambda: "Wide Range" not in curves.read_text(), what="its curve forgotten")

    def press(self, role, name, *keys, within=None):
        """Keys on the program's object of that role and name (in the window or
        dialog of that name), focused as a screen reader does."""
        self.watcher.grab_focus(self.app.pid, role, name, within)
        wait_for(lambda: self.watcher.focused(self.app.pid, role, name), what="%s %s focused" % (role, name))
        self.screen.keys(*keys)

    def test_the_guided_match(self):
        """Through the three levels of the desk, Studio Screen the reference: each
        answer a point of the other screens' curves, kept once the last is answered,
        and the desk back where it was; a match cancelled keeps nothing."""
        DIALOG = "Match the screens"
        self.three_at_50()
        self.screen.screenshot("linux-window.png", self.main["id"])
        curves = Path(self.fixture.home()["XDG_CONFIG_HOME"], "dimverta", "curves")
        self.screen.xdotool("windowfocus", "--sync", self.main["id"])
        wait_for(lambda: self.watcher.active(self.app.pid, "frame", "Dimverta"), what="the window active")
        # Office Screen (0 .. 90) a page of 5 % up at each level, Wide Range (0 .. 255) two.
        self.press("push button", MATCH, "space")
        wait_for(lambda: ("dialog", DIALOG, 1) in self.watcher.accessible_tree(self.app.pid), what="the match")
        for step, (level, name, button) in enumerate(
            ((20, "low", "Next"), (50, "middle", "Next"), (80, "high", "Finish"))
        ):
            with self.subTest(level=level):
                title = "Level %d of 3: the desk at %d %% (%s)" % (step + 1, level, name)
                wait_for(lambda: ("label", title, 2) in self.watcher.accessible_tree(self.app.pid), what=title)
                wait_for(lambda: self.fixture.levels()["DP-1"] == level, what="the desk at %d %%" % level)
                self.press("slider", "Office Screen", "Prior", within=DIALOG)
                self.press("slider", "Wide Range", "Prior", "Prior", within=DIALOG)
                wait_for(
                    lambda: (self.fixture.levels()["DP-2"], self.fixture.levels()["DP-3"])
                    == (cases.level(level + 5, 0, 90), cases.level(level + 10, 0, 255)),
                    what="both moved",
                )
                self.assertFalse(curves.exists(), "nothing kept before the last answer")
                if step == 0:
                    dialog = self.screen.windows(DIALOG)[0]
                    self.screen.screenshot("linux-match.png", dialog["id"])
                self.press("push button", button, "space", within=DIALOG)
        wait_for(lambda: curves.exists(), what="the points kept")
        text = curves.read_text()
        self.assertIn(" 20:25 50:55 80:85  # Office Screen\n", text)
        self.assertIn(" 20:30 50:60 80:90  # Wide Range\n", text)
        self.assertNotIn("Studio Screen", text)
        matched = {"DP-1": 50, "DP-2": cases.level(55, 0, 90), "DP-3": cases.level(60, 0, 255)}
        wait_for(lambda: {c: self.fixture.levels()[c] for c in matched} == matched, what="the desk back at 50 %")
        # Once more, cancelled at the first level: nothing kept, the desk back.
        self.screen.xdotool("windowfocus", "--sync", self.main["id"])
        wait_for(lambda: self.watcher.active(self.app.pid, "frame", "Dimverta"), what="the window active again")
        self.press("push button", MATCH, "space")
        wait_for(lambda: self.fixture.levels()["DP-1"] == 20, what="the desk at 20 %")
        self.press("slider", "Office Screen", "Prior", "Prior", within=DIALOG)
        wait_for(lambda: self.fixture.levels()["DP-2"] == cases.level(35, 0, 90), what="Office Screen moved")
        self.press("push button", "Cancel", "space", within=DIALOG)
        wait_for(lambda: {c: self.fixture.levels()[c] for c in matched} == matched, what="the desk back again")
        self.assertEqual(text, curves.read_text())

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
                self.start(LAPTOP, config=str(config))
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
                    self.watcher.click(self.item, self.menuPath, number[FOLLOW_ENTRY])
                    wait_for(lambda: (FOLLOW_ENTRY in self.marks()[0]) == ticked, what="ticked: %s" % ticked)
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
        wait_for(lambda: ("label", "40 %", 4) in self.watcher.accessible_tree(self.app.pid), what="the screens listed")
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
