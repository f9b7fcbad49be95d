"""The Linux packages: what they hold, lintian's and desktop-file-validate's
verdicts, and the installed pallumo against the simulated monitors."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import BUILD, ROOT, VERSION, cases, copy_sources, samples
from harness import ddc_fixture  # re-executes this program under umockdev's preload

ARCHITECTURE = subprocess.run(
    ["dpkg", "--print-architecture"], capture_output=True, text=True, check=True
).stdout.strip()
PACKAGES = {
    name: Path(os.environ.get("PACKAGE_DIR", BUILD / "package")) / ("%s_%s_%s.deb" % (name, VERSION, ARCHITECTURE))
    for name in ("pallumo", "dimverta")
}

CONTENTS = {
    "pallumo": {
        "./usr/bin/pallumo",
        "./usr/share/man/man1/pallumo.1.gz",
        "./usr/lib/udev/rules.d/70-pallumo-i2c.rules",
        "./usr/lib/modules-load.d/pallumo.conf",
        "./usr/share/doc/pallumo/copyright",
        "./usr/share/doc/pallumo/changelog.gz",
    },
    "dimverta": {
        "./usr/bin/dimverta",
        "./usr/share/man/man1/dimverta.1.gz",
        "./usr/share/applications/dimverta.desktop",
        "./usr/share/metainfo/org.dimverta.dimverta.metainfo.xml",
        "./usr/share/doc/dimverta/copyright",
        "./usr/share/doc/dimverta/changelog.gz",
        "./usr/share/icons/hicolor/scalable/apps/dimverta.svg",
        "./usr/share/icons/hicolor/symbolic/apps/dimverta-symbolic.svg",
    }
    | {"./usr/share/icons/hicolor/%dx%d/apps/dimverta.png" % (s, s) for s in (16, 22, 24, 32, 48, 64, 128, 256)},
}


class PackageTest(unittest.TestCase):
    def test_contents(self):
        for name, package in PACKAGES.items():
            with self.subTest(name):
                listing = subprocess.run(
                    ["dpkg-deb", "--contents", str(package)], capture_output=True, text=True, check=True
                ).stdout
                files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
                self.assertEqual(CONTENTS[name], files)
                self.assertEqual({"root/root"}, {line.split()[1] for line in listing.splitlines()})
                self.assertEqual(
                    {"drwxr-xr-x", "-rw-r--r--", "-rwxr-xr-x"},
                    {line.split()[0] for line in listing.splitlines()},
                    "modes of their own",
                )

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(
            ["lintian", "--fail-on", "error,warning"] + [str(p) for p in PACKAGES.values()],
            capture_output=True,
            text=True,
        )
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)

    def test_the_desktop_entry_is_valid(self):
        result = subprocess.run(
            ["desktop-file-validate", str(ROOT / "packaging" / "linux" / "dimverta.desktop")],
            capture_output=True,
            text=True,
        )
        self.assertEqual((0, ""), (result.returncode, result.stdout + result.stderr))

    def test_the_metainfo_is_valid(self):
        metainfo = subprocess.run(
            ["dpkg-deb", "--fsys-tarfile", str(PACKAGES["dimverta"])], check=True, stdout=subprocess.PIPE
        ).stdout
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(
                ["tar", "-x", "-C", folder, "./usr/share/metainfo/org.dimverta.dimverta.metainfo.xml"],
                input=metainfo,
                check=True,
            )
            result = subprocess.run(
                [
                    "appstreamcli",
                    "validate",
                    "--no-net",
                    "--pedantic",
                    "--strict",
                    folder + "/usr/share/metainfo/org.dimverta.dimverta.metainfo.xml",
                ],
                capture_output=True,
                text=True,
            )
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        self.assertNotIn("\nP:", "\n" + result.stdout, "no pedantic hint either")

    def test_the_same_sources_give_the_same_packages(self):
        """Clean builds of the sources in two other folders, under two umasks,
        give the suite's packages byte for byte."""
        for umask in ("022", "077"):
            with self.subTest(umask=umask), tempfile.TemporaryDirectory(prefix="sources-") as folder:
                copy_sources(folder)
                build = (
                    "umask %s && cmake --preset linux >/dev/null && cmake --build --preset linux >/dev/null"
                    " && packaging/linux/package-deb.sh build/linux out >/dev/null" % umask
                )
                subprocess.run(["bash", "-c", build], cwd=folder, check=True)
                for name, package in PACKAGES.items():
                    self.assertTrue(package.read_bytes() == (Path(folder) / "out" / package.name).read_bytes(), name)

    def test_the_installed_pallumo(self):
        status = subprocess.run(
            ["dpkg-query", "-W", "-f=${Status} ${Version}", "pallumo"], capture_output=True, text=True
        ).stdout
        if status != "install ok installed " + VERSION:
            self.skipTest("the package is not installed (scripts/test.sh installs it in CI)")
        for name in PACKAGES:
            verify = subprocess.run(["dpkg", "--verify", name], capture_output=True, text=True)
            self.assertEqual("", verify.stdout, "the installed files are the package's")
        with ddc_fixture.Fixture(samples.THREE_MONITORS) as fixture:
            result = fixture.run(["/usr/bin/pallumo", "70"])
            self.assertEqual((0, b"", b""), (result.returncode, result.stdout, result.stderr))
            self.assertEqual(
                {"DP-%d" % n: [cases.level(70, 0, m.maximum)] for n, m in enumerate(samples.monitors(), 1)},
                fixture.sets(),
            )
            self.assertEqual([], fixture.entries_of("violation"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
