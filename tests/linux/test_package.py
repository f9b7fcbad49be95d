"""The Linux package: what it holds, lintian's verdict, and the installed
pallumo against the simulated monitors."""
import os
import subprocess
import unittest
from pathlib import Path

import ddc_fixture  # re-executes this script under the preload

ROOT = Path(__file__).resolve().parents[2]
PACKAGE = Path(os.environ.get("PACKAGE_DIR", ROOT / "build" / "package")) / ("pallumo_1.0.0_%s.deb" % subprocess.run(
    ["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip())

CONTENTS = {
    "./usr/bin/pallumo",
    "./usr/share/man/man1/pallumo.1.gz",
    "./usr/lib/udev/rules.d/70-pallumo-i2c.rules",
    "./usr/lib/modules-load.d/pallumo.conf",
    "./usr/share/doc/pallumo/copyright",
    "./usr/share/doc/pallumo/changelog.gz",
}


class PackageTest(unittest.TestCase):
    def test_contents(self):
        listing = subprocess.run(["dpkg-deb", "--contents", str(PACKAGE)], capture_output=True, text=True,
                                 check=True).stdout
        files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
        self.assertEqual(CONTENTS, files)
        self.assertEqual({"root/root"}, {line.split()[1] for line in listing.splitlines()})
        rule = (ROOT / "packaging" / "linux" / "70-pallumo-i2c.rules").read_text()
        self.assertIn('SUBSYSTEM=="i2c-dev"', rule)
        self.assertIn('TAG+="uaccess"', rule)

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", str(PACKAGE)], capture_output=True,
                                text=True)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)

    def test_the_installed_pallumo(self):
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "pallumo"], capture_output=True,
                                text=True).stdout
        if status != "install ok installed 1.0.0":
            self.skipTest("the package is not installed (scripts/test.sh installs it when run as root)")
        verify = subprocess.run(["dpkg", "--verify", "pallumo"], capture_output=True, text=True)
        self.assertEqual("", verify.stdout, "the installed files are the package's")
        with ddc_fixture.Fixture("connector DP-1\nmonitor 100 70 Left\nconnector HDMI-A-1\nmonitor 255 30 Right\n"
                                 "connector DP-2\nmonitor 100 50 no-ddc Laptop\n") as fixture:
            result = fixture.run(["/usr/bin/pallumo", "70"])
            self.assertEqual((0, b"", b""), (result.returncode, result.stdout, result.stderr))
            self.assertEqual({"DP-1": [70], "HDMI-A-1": [178]}, fixture.sets())
            self.assertEqual([], fixture.entries_of("violation"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
