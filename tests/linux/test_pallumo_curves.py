# SPDX-License-Identifier: MIT
"""pallumo and each monitor's curve: one screen set on its own records a point
of its curve at the desk's level, and the desk then moves every screen along its
curve. The settings and the desk's level are kept in files between runs, on a
desk of two monitors simulated at the kernel's interface (umockdev)."""
import contextlib
import os
import tempfile
import unittest
from pathlib import Path

from harness import cases
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.test_pallumo import PALLUMO

# Two monitors of their own EDIDs (serials 1 and 2), the second with a range of 255.
DESK = "connector DP-1\nmonitor 0 30 100 serial=1 Desk\nconnector DP-2\nmonitor 0 20 255 serial=2 Wide\n"
# The same monitors, each plugged into the other's connector.
SWAPPED = "connector DP-1\nmonitor 0 20 255 serial=2 Wide\nconnector DP-2\nmonitor 0 30 100 serial=1 Desk\n"


class CurveTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        home = self.stack.enter_context(tempfile.TemporaryDirectory())
        self.env = {"XDG_CONFIG_HOME": home + "/config", "XDG_STATE_HOME": home + "/state"}
        self.curves = Path(home, "config", "dimverta", "curves")
        self.level = Path(home, "state", "dimverta", "level")
        self.desk(DESK)

    def desk(self, scenario):
        """The desk's monitors as the scenario has them, the settings kept."""
        self.stack.close()
        self.fixture = self.stack.enter_context(ddc_fixture.Fixture(scenario))

    def pallumo(self, *arguments, status=0):
        result = self.fixture.run([PALLUMO, *arguments], env=self.env)
        self.assertEqual(status, result.returncode, (arguments, result.stderr))
        return result

    def percents(self):
        """Each monitor's level on DESK, in percent of its range, as pallumo's listing shows them."""
        levels = self.fixture.levels()
        return {"Desk": levels["DP-1"], "Wide": (levels["DP-2"] * 100 + 254) // 255}

    def test_one_screen_on_its_own_makes_a_point_of_its_curve(self):
        """The desk at 50, Wide to 30 on its own; then the desk at 80 puts Wide at
        72, back at 50 at 30; Wide to 20 at 80 replaces the point at 50."""
        self.pallumo("50")
        self.fixture.clear_log()
        self.pallumo("--screen", "DP-2", "30")
        self.assertEqual({"DP-2": [cases.level(30, 0, 255)]}, self.fixture.sets(), "Wide alone")
        self.assertIn(" 50:30  # Wide\n", self.curves.read_text())
        for desk, expected in ((80, {"Desk": 80, "Wide": 72}), (50, {"Desk": 50, "Wide": 30})):
            self.pallumo(str(desk))
            self.assertEqual(expected, self.percents(), desk)
            self.assertEqual("%d\n" % desk, self.level.read_text().splitlines()[-1] + "\n")
        self.pallumo("80")
        self.pallumo("--screen", "Wide", "20")  # by its name, unique here
        self.assertRegex(self.curves.read_text(), r"\n\S+ 80:20  # Wide\n")
        listing = self.pallumo("--list").stdout.decode().splitlines()
        self.assertEqual(["-", "80:20"], [line.split("\t")[-1] for line in listing if line.startswith("screen\t")])

    def test_a_step_goes_along_every_curve(self):
        """Ten +5 from the desk at 0 end ten steps further on every curve: Wide
        on its own curve at the desk's 50."""
        self.pallumo("50")
        self.pallumo("--screen", "DP-2", "30")
        self.pallumo("0")
        for _ in range(10):
            self.pallumo("+5")
        self.assertEqual({"Desk": 50, "Wide": 30}, self.percents())
        self.pallumo("+30")
        self.assertEqual({"Desk": 80, "Wide": 72}, self.percents())

    def test_the_curve_follows_the_monitor_to_another_connector(self):
        self.pallumo("50")
        self.pallumo("--screen", "DP-2", "30")
        self.desk(SWAPPED)
        self.pallumo("80")
        self.assertEqual({"DP-1": [cases.level(72, 0, 255)], "DP-2": [80]}, self.fixture.sets())

    def test_a_reset_forgets_the_curve(self):
        self.pallumo("50")
        self.pallumo("--screen", "DP-2", "30")
        self.pallumo("--screen", "DP-2", "--reset")
        self.assertEqual({"Desk": 50, "Wide": 50}, self.percents(), "back at the desk's level")
        self.assertNotIn("Wide", self.curves.read_text())
        self.pallumo("80")
        self.assertEqual({"Desk": 80, "Wide": 80}, self.percents())

    def test_an_unknown_or_ambiguous_name_sets_nothing(self):
        two = DESK.replace("Wide", "Desk")
        for scenario, name, said in (
            (DESK, "HDMI-A-1", "pallumo: no screen 'HDMI-A-1'; the screens: DP-1 (Desk), DP-2 (Wide)\n"),
            (
                two,
                "Desk",
                "pallumo: 'Desk' names 2 screens: give its connector. The screens: DP-1 (Desk), DP-2 (Desk)\n",
            ),
            (DESK, "\x1b[2J", "pallumo: no screen '?[2J'; the screens: DP-1 (Desk), DP-2 (Wide)\n"),
        ):
            with self.subTest(name=name):
                self.desk(scenario)
                result = self.pallumo("--screen", name, "30", status=2)
                self.assertEqual(said, result.stderr.decode())
                self.assertEqual({}, self.fixture.sets())
                self.assertFalse(self.curves.exists())

    def test_a_file_it_cannot_read_is_named_and_kept(self):
        """A curves file a person broke, or another user's, is named in one line,
        not used, and never written over; the screens follow the desk's level."""
        self.curves.parent.mkdir(parents=True)
        for text, owner, why in (
            ("# mine\nabc 50:30 80:20\n", None, "line 2: the curve falls"),
            ("x 50:10\n", ddc_fixture.OTHER_USER, "another user's file"),
        ):
            with self.subTest(why=why):
                self.curves.write_text(text)
                if owner is not None:
                    os.chown(self.curves, owner, -1)
                result = self.pallumo("70")
                lines = result.stderr.decode().splitlines()
                self.assertEqual(1, len(lines), lines)
                self.assertTrue(lines[0].startswith("pallumo: %s: %s" % (self.curves, why)), lines[0])
                self.assertEqual({"Desk": 70, "Wide": 70}, self.percents())
                self.pallumo("--screen", "DP-2", "30")
                self.assertEqual(text, self.curves.read_text(), "left as it was")
                self.curves.unlink()


if __name__ == "__main__":
    unittest.main(verbosity=2)
