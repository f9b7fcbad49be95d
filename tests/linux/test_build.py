# SPDX-License-Identifier: MIT
"""The build as a CMake user meets it: the platform comes from CMake itself, and
BUILD_TESTING=OFF leaves the programs alone, with no test, helper, fuzz target
or benchmark beside them."""
import re
import subprocess
import tempfile
import unittest

from harness import ROOT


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
                {"pallumo", "dimverta", "brightness_core_silent", "brightness_core_traced", "brightness_linux"}, linked
            )
            self.assertIn("Total Tests: 0", run("ctest", "--test-dir", build, "-N"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
