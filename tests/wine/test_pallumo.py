"""Pallumo.exe, unmodified, under Wine against three simulated monitors."""
import unittest

import winerun

PALLUMO = winerun.WIN64_DIR / "bin" / "Pallumo.exe"

SCENARIO = winerun.THREE_MONITORS + "monitor 20 20 20 Flat Range\n"
MINIMUM = [0, 10, 0, 0xFFFFFFFF]
MAXIMUM = [100, 90, 255, 0xFFFFFFFF]

# (command line as the program receives it, levels set on monitors 1.1 .. 1.4)
COMMAND_LINES = [
    ("Pallumo.exe", MINIMUM),
    ("Pallumo.exe 50", [50, 50, 127, 0xFFFFFFFF]),
    ("Pallumo.exe 100", MAXIMUM),
    ("Pallumo.exe 37", [37, 39, 94, 0xFFFFFFFF]),
    ("Pallumo.exe 75abc", [75, 70, 191, 0xFFFFFFFF]),
    ("Pallumo.exe abc", MINIMUM),
    ("Pallumo.exe 50 60", MINIMUM),
    ("Pallumo.exe -1", MAXIMUM),
    ("Pallumo.exe 150", MAXIMUM),
    ('Pallumo.exe "50 60"', [50, 50, 127, 0xFFFFFFFF]),
    ('"Pallumo.exe" "  30"', [30, 34, 76, 0xFFFFFFFF]),
    # 255 x 16843010 passes 2^32: the product is formed in 64 bits.
    ("Pallumo.exe 16843010", MAXIMUM),
    # As msvcrt's wcstoul reads them: too large, clamped, then negated; digits of other blocks.
    ("Pallumo.exe -4294967296", [1, 10, 2, 0xFFFFFFFF]),
    ("Pallumo.exe \uFF17\uFF10", [70, 66, 178, 0xFFFFFFFF]),
    ("Pallumo.exe \u3000\u0667\u0665", [75, 70, 191, 0xFFFFFFFF]),
]


def check_run(test, expected, records, exitCode, calls):
    """One run of Pallumo: the levels set on monitors 1.1 .., exit code 0,
    silence, every handle released, and dxva2 from the system directory."""
    test.assertEqual(0, exitCode)
    test.assertEqual([], records, "Pallumo writes nothing to the debugger output")
    test.assertEqual({"1.%d" % (i + 1): [level] for i, level in enumerate(expected)}, winerun.levels_set(calls))
    test.assertEqual([0], winerun.open_handles_at_exit(calls), "every handle released")
    test.assertNotIn(winerun.PLANTED, calls, "dxva2 comes from the system directory")


class PallumoTest(unittest.TestCase):
    def test_command_lines(self):
        stage = winerun.Stage(PALLUMO, SCENARIO)
        try:
            for commandLine, expected in COMMAND_LINES:
                with self.subTest(commandLine=commandLine):
                    stage.log.unlink(missing_ok=True)
                    records, exitCode = stage.capture(raw=commandLine)
                    check_run(self, expected, records, exitCode, stage.calls())
        finally:
            stage.cleanup()

    def test_monitors_that_fail_are_left_out_or_reported_only_in_the_result(self):
        scenario = ("display count=3\n"
                    "monitor 0 70 100 get-fails Unreadable\n"
                    "monitor 0 70 100 set-fails Refusing\n")
        stage = winerun.Stage(PALLUMO, scenario)
        try:
            records, exitCode = stage.capture(["40"])
            calls = stage.calls()
            self.assertEqual(0, exitCode)
            self.assertEqual([], records)
            self.assertEqual({"1.2": [40]}, winerun.levels_set(calls))
            self.assertIn("SetMonitorBrightness monitor=1.2 level=40 -> 0", calls)
            self.assertEqual([0], winerun.open_handles_at_exit(calls))
        finally:
            stage.cleanup()


    def test_without_dxva2_nothing_is_set(self):
        stage = winerun.Stage(PALLUMO, SCENARIO)
        try:
            records, exitCode = stage.capture(["40"], env=winerun.NO_DXVA2)
            self.assertEqual(([], 0), (records, exitCode))
            self.assertEqual([], stage.calls(), "neither the system's nor the planted dxva2 was loaded")
        finally:
            stage.cleanup()


class ConversionTest(unittest.TestCase):
    def test_conversion_is_msvcrt_wcstoul(self):
        """A table of cases, then a million generated arguments, against msvcrt's
        own wcstoul: the Windows build's conversion, and the Linux build's own
        (its white space here msvcrt's, on Linux the user's locale's)."""
        for tool in ("conversion-check.exe", "conversion-check-linux.exe"):
            with self.subTest(tool=tool):
                stage = winerun.Stage(winerun.TEST_BIN / tool, "")
                try:
                    output = winerun.wine([tool, "1000000"], stage.folder).decode()
                    self.assertEqual("cases 0 failed; generated 0 mismatches of 1000000", output.strip())
                finally:
                    stage.cleanup()


class TracedCoreTest(unittest.TestCase):
    """The traced core writes one record per monitor, then a separate "\\r\\n"."""

    def test_trace_records(self):
        scenario = winerun.THREE_MONITORS.replace("10 50 90 Office Screen", "10 50 90 set-fails Office Screen")
        stage = winerun.Stage(winerun.TEST_BIN / "trace-probe.exe", scenario)
        try:
            records, exitCode = stage.capture(["30"])
            self.assertEqual(0, exitCode)
            self.assertEqual([
                "Monitor=Generic PnP Monitor, minBrightness=0, maxBrightness=100, currentBrightness=70, succeeded=1",
                "\r\n",
                "Monitor=Office Screen, minBrightness=10, maxBrightness=90, currentBrightness=50, succeeded=0",
                "\r\n",
                "Monitor=Wide Range Panel, minBrightness=0, maxBrightness=255, currentBrightness=30, succeeded=1",
                "\r\n",
            ], records)
            self.assertEqual({"1.1": [30], "1.2": [34], "1.3": [76]}, winerun.levels_set(stage.calls()))
        finally:
            stage.cleanup()


if __name__ == "__main__":
    unittest.main(verbosity=2)
