# SPDX-License-Identifier: MIT
"""Pallumo.exe, unmodified, under Wine against the sample's simulated monitors."""
import unittest

from harness import cases, samples, wine
from tests.wine import msvcrt_digits

PALLUMO = wine.WIN64_DIR / "bin" / "Pallumo.exe"

# The sample, and a monitor whose range is empty.
SCENARIO = samples.THREE_MONITORS + "monitor 20 20 20 Flat Range\n"
MONITORS = samples.monitors(SCENARIO)


def expected_levels(percent):
    """The level each monitor of the scenario gets, in order."""
    return [cases.level(percent, m.minimum, m.maximum) for m in MONITORS]


def check_run(test, expected, records, exitCode, calls):
    """One run of Pallumo: the levels set on monitors 1.1 .., exit code 0,
    silence, every handle released, and dxva2 from the system directory."""
    test.assertEqual(0, exitCode)
    test.assertEqual([], records, "Pallumo writes nothing to the debugger output")
    test.assertEqual({"1.%d" % (i + 1): [level] for i, level in enumerate(expected)}, wine.levels_set(calls))
    test.assertEqual([0], wine.open_handles_at_exit(calls), "every handle released")
    test.assertNotIn(wine.PLANTED, calls, "dxva2 comes from the system directory")


class PallumoTest(unittest.TestCase):
    def test_command_lines(self):
        """Every case of the table, half of them with the program's name quoted,
        as Explorer starts programs, half without, as a command prompt does."""
        stage = wine.Stage(PALLUMO, SCENARIO)
        try:
            for row, (arguments, percent) in enumerate(cases.COMMAND_LINES):
                commandLine = cases.windows_command_line("Pallumo.exe", arguments, quoted_program=row % 2 == 1)
                with self.subTest(commandLine=commandLine):
                    stage.log.unlink(missing_ok=True)
                    records, exitCode = stage.capture(raw=commandLine)
                    check_run(self, expected_levels(percent), records, exitCode, stage.calls())
        finally:
            stage.cleanup()

    def test_monitors_that_fail_are_left_out_or_reported_only_in_the_result(self):
        scenario = "display count=3\nmonitor 0 70 100 get-fails Unreadable\nmonitor 0 70 100 set-fails Refusing\n"
        stage = wine.Stage(PALLUMO, scenario)
        try:
            records, exitCode = stage.capture(["40"])
            calls = stage.calls()
            self.assertEqual(0, exitCode)
            self.assertEqual([], records)
            self.assertEqual({"1.2": [40]}, wine.levels_set(calls))
            self.assertIn("SetMonitorBrightness monitor=1.2 level=40 -> 0", calls)
            self.assertEqual([0], wine.open_handles_at_exit(calls))
        finally:
            stage.cleanup()

    def test_without_dxva2_nothing_is_set(self):
        stage = wine.Stage(PALLUMO, SCENARIO)
        try:
            records, exitCode = stage.capture(["40"], env=wine.NO_DXVA2)
            self.assertEqual(([], 0), (records, exitCode))
            self.assertEqual([], stage.calls(), "neither the system's nor the planted dxva2 was loaded")
        finally:
            stage.cleanup()


class ConversionTest(unittest.TestCase):
    def test_conversion_is_msvcrt_wcstoul(self):
        """A table of cases, then a million generated arguments, against msvcrt's
        own wcstoul: the Windows build's conversion, and the portable one the
        Linux build uses (its white space here msvcrt's, on Linux the user's
        locale's)."""
        for tool in ("conversion-check.exe", "conversion-check-portable.exe"):
            with self.subTest(tool=tool):
                stage = wine.Stage(wine.TEST_BIN / tool, "")
                try:
                    output = wine.wine([tool, "1000000"], stage.folder).decode()
                    self.assertEqual("cases 0 failed; generated 0 mismatches of 1000000", output.strip())
                finally:
                    stage.cleanup()


class DigitsTest(unittest.TestCase):
    def test_msvcrt_reads_the_digits_the_data_file_says(self):
        """The Linux fuzz target's model takes msvcrt's digits from a file made
        once: msvcrt still reads every decimal digit of the file's Unicode as the
        file says. (A newer Python's Unicode has digits the file's has not: the
        file's own characters are the ones read.)"""
        lines = msvcrt_digits.written()
        self.assertEqual(list(lines.values()), msvcrt_digits.read_by_msvcrt(lines))
        self.assertLessEqual(
            set(lines), set(msvcrt_digits.decimal_digits()), "Python's Unicode is older than the file's"
        )


class TracedCoreTest(unittest.TestCase):
    """The traced core writes one record per monitor, then a separate "\\r\\n"."""

    def test_trace_records(self):
        scenario = samples.THREE_MONITORS.replace("10 50 90 Office Screen", "10 50 90 set-fails Office Screen")
        stage = wine.Stage(wine.TEST_BIN / "trace-probe.exe", scenario)
        try:
            records, exitCode = stage.capture(["30"])
            self.assertEqual(0, exitCode)
            expected = []
            for monitor, succeeded in zip(samples.monitors(scenario), (1, 0, 1)):
                expected += [
                    cases.trace_line(monitor.name, monitor.minimum, monitor.maximum, monitor.current, succeeded),
                    "\r\n",
                ]
            self.assertEqual(expected, records)
            self.assertEqual({"1.1": [30], "1.2": [34], "1.3": [76]}, wine.levels_set(stage.calls()))
        finally:
            stage.cleanup()


if __name__ == "__main__":
    unittest.main(verbosity=2)
