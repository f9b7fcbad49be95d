# SPDX-License-Identifier: MIT
"""The build as a CMake user meets it: the platform comes from CMake itself, and
BUILD_TESTING=OFF leaves the programs alone, with no test, helper, fuzz target
or benchmark beside them."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from datetime import date
from pathlib import Path

from harness import BUILD, ROOT

LINUX_DIR = Path(os.environ.get("LINUX_DIR", BUILD / "linux"))


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise AssertionError("%s failed: %s" % (" ".join(command), result.stderr))
    return result.stdout


class BuildTest(unittest.TestCase):
    def test_the_programs_alone(self):
        with tempfile.TemporaryDirectory() as build:
            run(
                "cmake",
                "-S",
                str(ROOT),
                "-B",
                build,
                "-G",
                "Ninja",
                "-DBUILD_TESTING=OFF",
                "-DCMAKE_BUILD_TYPE=Release",
            )
            # Everything the build would link, by the linker rules Ninja has for it.
            linked = set(re.findall(r"_LINKER__(\S+)_Release$", run("ninja", "-C", build, "-t", "rules"), re.M))
            self.assertEqual(
                {
                    "pallumo",
                    "dimverta",
                    "desk_policy",
                    "dimverta_tray",
                    "brightness_core_silent",
                    "brightness_core_traced",
                    "brightness_linux",
                },
                linked,
            )
            self.assertIn("Total Tests: 0", run("ctest", "--test-dir", build, "-N"))

    def test_a_tree_without_debian(self):
        """A packager who replaces debian/, or builds from another tarball, builds as well."""
        with tempfile.TemporaryDirectory() as folder:
            tree, build = Path(folder, "tree"), Path(folder, "build")
            files = run("git", "-C", str(ROOT), "ls-files", "-z").split("\0")
            for name in (f for f in files if f and not f.startswith(("debian/", "tests/", "bench/"))):
                if (ROOT / name).is_file():
                    (tree / name).parent.mkdir(parents=True, exist_ok=True)
                    shutil.copy2(ROOT / name, tree / name)
            run("cmake", "-S", str(tree), "-B", str(build), "-G", "Ninja", "-DBUILD_TESTING=OFF")
            run("ninja", "-C", str(build), "pallumo", "packaging/linux/all")
            self.assertIn("December 2026", (build / "packaging/linux/pallumo.1").read_text())

    def test_the_manual_pages_render_cleanly(self):
        """At 80 columns, as man shows them on a terminal: groff warns of nothing
        (no unknown macro, no line it cannot break), no line is wider, and no
        stray macro puts a section inside the one before."""
        pages = sorted((LINUX_DIR / "packaging" / "linux").glob("*.1"))
        self.assertEqual(["dimverta.1", "pallumo.1"], [page.name for page in pages])
        for page in pages:
            with self.subTest(page.name):
                result = subprocess.run(
                    ["man", "--warnings=all", "-l", str(page)],
                    capture_output=True,
                    text=True,
                    env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8"),
                    stdin=subprocess.DEVNULL,
                )
                self.assertEqual((0, ""), (result.returncode, result.stderr))
                self.assertEqual([], [line for line in result.stdout.splitlines() if len(line) > 80])
                # Every section its own heading, none caught in the list before it.
                self.assertEqual([], re.findall(r"^ +(?:SEE ALSO|EXAMPLES|FILES|NOTES)$", result.stdout, re.M))
                self.assertIn("\nSEE ALSO\n", result.stdout)
        # What is meant to be copied stays one line, neither filled nor hyphenated.
        shown = subprocess.run(
            ["man", "-l", str(LINUX_DIR / "packaging" / "linux" / "pallumo.1")],
            capture_output=True,
            text=True,
            env=dict(os.environ, MANWIDTH="80"),
        ).stdout
        self.assertIn("options nvidia NVreg_RegistryDwords=RMUseSwI2c=0x01;RMI2cSpeed=100\n", shown)

    def test_one_release_date(self):
        """The date written once beside the version; the changelogs' own formats name it too."""
        written = re.search(r"^set\(RELEASE_DATE (\d+-\d+-\d+)\)$", (ROOT / "CMakeLists.txt").read_text(), re.M)
        released = date.fromisoformat(written.group(1))
        debian = re.search(r"^ -- .*>  \w+, (\d+ \w+ \d+) ", (ROOT / "debian/changelog").read_text(), re.M)
        rpm = re.search(
            r"^%changelog\n\* \w+ (\w+ \d+ \d+) ", (ROOT / "packaging/linux/dimverta.spec").read_text(), re.M
        )
        self.assertEqual(released.strftime("%-d %b %Y"), debian.group(1))
        self.assertEqual(released.strftime("%b %d %Y"), rpm.group(1))


if __name__ == "__main__":
    unittest.main(verbosity=2)
