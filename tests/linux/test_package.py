# SPDX-License-Identifier: MIT
"""The Linux packages, Debian's and Fedora's: what they hold and need, the
linters' verdicts, and the installed pallumo against the simulated monitors."""
import hashlib
import io
import os
import re
import subprocess
import tarfile
import tempfile
import unittest
from pathlib import Path

from harness import BUILD, ROOT, VERSION, cases, ddc_fixture, samples

ARCHITECTURE = subprocess.run(
    ["dpkg", "--print-architecture"], capture_output=True, text=True, check=True
).stdout.strip()
RPM_ARCHITECTURE = {"amd64": "x86_64", "arm64": "aarch64", "i386": "i686"}.get(ARCHITECTURE, ARCHITECTURE)
PACKAGE_DIR = Path(os.environ.get("PACKAGE_DIR", BUILD / "package"))
PACKAGES = {name: PACKAGE_DIR / ("%s_%s_%s.deb" % (name, VERSION, ARCHITECTURE)) for name in ("pallumo", "dimverta")}
RPMS = {name: PACKAGE_DIR / ("%s-%s-1.%s.rpm" % (name, VERSION, RPM_ARCHITECTURE)) for name in ("pallumo", "dimverta")}

# The sizes the build makes the icon at.
ICON_SIZES = (
    re.search(r"^set\(ICON_SIZES ([0-9 ]+)\)", (ROOT / "Dimverta" / "CMakeLists.txt").read_text(), re.M)
    .group(1)
    .split()
)
# Where this release of Debian keeps udev's rules; Fedora keeps them in /usr/lib/udev.
UDEV_DIR = subprocess.run(
    ["pkg-config", "--variable=udevdir", "udev"], capture_output=True, text=True, check=True
).stdout.strip()
CONTENTS = {
    "pallumo": {
        "./usr/bin/pallumo",
        "./usr/share/man/man1/pallumo.1.gz",
        "." + UDEV_DIR + "/rules.d/70-pallumo-i2c.rules",
        "./usr/lib/modules-load.d/pallumo.conf",
        "./usr/share/doc/pallumo/copyright",
        "./usr/share/doc/pallumo/changelog.gz",
        "./usr/share/doc/pallumo/README.md.gz",
        "./usr/share/lintian/overrides/pallumo",
    },
    "dimverta": {
        "./usr/bin/dimverta",
        "./usr/share/man/man1/dimverta.1.gz",
        "./usr/share/applications/dimverta.desktop",
        "./usr/share/metainfo/org.dimverta.dimverta.metainfo.xml",
        "./usr/share/doc/dimverta/copyright",
        "./usr/share/doc/dimverta/changelog.gz",
        "./usr/share/doc/dimverta/README.md.gz",
        "./usr/share/icons/hicolor/scalable/apps/dimverta.svg",
        "./usr/share/icons/hicolor/symbolic/apps/dimverta-symbolic.svg",
    }
    | {"./usr/share/icons/hicolor/%sx%s/apps/dimverta.png" % (s, s) for s in ICON_SIZES}
    # Where lintian validates the metainfo (Debian 13), the package says why it passes without a homepage.
    | (
        {"./usr/share/lintian/overrides/dimverta"}
        if subprocess.run(
            ["lintian-explain-tags", "appstream-metadata-validation-failed"], capture_output=True
        ).returncode
        == 0
        else set()
    ),
}


# What Fedora's packages need beyond the programs' libraries, and what they must not.
RPM_NEEDS = {
    "pallumo": ({"/bin/sh", "libc.so.6()(64bit)", "libstdc++.so.6()(64bit)"}, "libQt6"),
    "dimverta": (
        {
            "pallumo = %s-1" % VERSION,
            "hicolor-icon-theme",
            "libQt6Widgets.so.6()(64bit)",
            "libQt6DBus.so.6()(64bit)",
        },
        None,
    ),
}


def deb_files(package):
    """Each regular file of a Debian package, by path, with its SHA-256."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(package)], check=True, stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        return {
            m.name[1:]: hashlib.sha256(archive.extractfile(m).read()).hexdigest()
            for m in archive.getmembers()
            if m.isfile()
        }


def rpm_query(package, *options):
    return subprocess.run(
        ["rpm", "-qp", *options, str(package)], capture_output=True, text=True, check=True
    ).stdout.splitlines()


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

    def test_rpm_contents_are_the_debian_ones(self):
        """The same files with the same bytes, root's and with the same modes, but
        where each distribution keeps them: udev's rules, the README, the licence
        (in Debian's copyright file), but lintian's overrides; and the programs, which each distribution
        compiles with flags of its own."""
        for name, package in RPMS.items():
            with self.subTest(name):
                files = {}  # each regular file's digest, mode, owner and group
                for line in rpm_query(package, "--dump"):
                    path, size, mtime, digest, mode, owner, group = line.split()[:7]
                    if mode.startswith("0100"):
                        files[path] = (digest, mode[-4:], owner, group)
                deb = deb_files(PACKAGES[name])
                shared = {
                    path.replace(UDEV_DIR + "/", "/usr/lib/udev/"): digest
                    for path, digest in deb.items()
                    if not path.startswith(("/usr/share/doc/", "/usr/share/lintian/"))
                }
                own = {"/usr/share/licenses/%s/LICENSE" % name, "/usr/share/doc/%s/README.md" % name}
                self.assertEqual(set(shared) | own, set(files))
                # pallumo's manual page names where the rule is.
                built = (
                    "/usr/bin/",
                    "/usr/share/man/man1/pallumo.1.gz" if UDEV_DIR != "/usr/lib/udev" else "/usr/bin/",
                )
                for path, digest in shared.items():
                    if not path.startswith(built):
                        self.assertEqual(digest, files[path][0], path)
                    self.assertEqual(("root", "root"), files[path][2:], path)
                    self.assertEqual("0755" if path.startswith("/usr/bin/") else "0644", files[path][1], path)

    def test_rpm_dependencies(self):
        for name, (needed, forbidden) in RPM_NEEDS.items():
            with self.subTest(name):
                requires = set(rpm_query(RPMS[name], "--requires"))
                self.assertLessEqual(needed, requires)
                if forbidden:
                    self.assertEqual([], [r for r in requires if r.startswith(forbidden)])
        self.assertEqual(["qt6-qtsvg", "qt6-qtwayland"], sorted(rpm_query(RPMS["dimverta"], "--recommends")))
        self.assertEqual(["gnome-shell-extension-appindicator"], rpm_query(RPMS["dimverta"], "--suggests"))

    def test_rpmlint_finds_no_error_or_warning(self):
        result = subprocess.run(
            ["rpmlint", "-c", str(ROOT / "packaging" / "linux" / "rpmlint.toml")] + [str(p) for p in RPMS.values()],
            capture_output=True,
            text=True,
        )
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        self.assertIn(" 0 errors, 0 warnings,", result.stdout)

    def test_lintian_finds_no_error_or_warning(self):
        """lintian's whole word, pedantic and informational tags and overrides
        among it, shown; each override says why, in a comment above it."""
        packages = [str(p) for p in PACKAGES.values()]
        # Shown whole first; judged apart, as Debian 12's lintian counts an override it shows as a failure.
        shown = subprocess.run(
            ["lintian", "--pedantic", "--info", "--show-overrides"] + packages, capture_output=True, text=True
        )
        print("\nlintian:\n" + (shown.stdout or "(nothing to say)\n"), end="")
        result = subprocess.run(
            ["lintian", "--pedantic", "--info", "--fail-on", "error,warning"] + packages, capture_output=True, text=True
        )
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        self.assertEqual([], [line for line in shown.stdout.splitlines() if line[:2] in ("E:", "W:")])
        for overrides in sorted((ROOT / "debian").glob("*.lintian-overrides")):
            lines = overrides.read_text().splitlines()
            for number, line in enumerate(lines):
                if line and not line.startswith("#"):
                    self.assertTrue(number and lines[number - 1].startswith("#"), "%s: %s" % (overrides.name, line))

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
        # Every hint, pedantic ones too, is a failure but for two that one release's AppStream
        # gives: 1.0 (Debian 13) asks for a homepage, and the project has no web site to name;
        # 0.16 (Debian 12) knows developer names only by the tag that 1.0 deprecated.
        known = {"url-homepage-missing", "unknown-tag developer"}
        said = re.findall(r"^[EWIP]: [^:]*:[^:]*: (.*)$", result.stdout, re.M)
        self.assertEqual([], [hint for hint in said if hint not in known], result.stdout)
        self.assertEqual(bool(said), result.returncode != 0, result.stdout + result.stderr)

    def test_the_same_sources_give_the_same_packages(self):
        """The sources built again in another folder, under another umask and
        without the unit tests, give the suite's packages byte for byte. CTest
        builds them beside the suite's (REBUILT_PACKAGE_DIR); run alone, the test
        builds them itself."""
        with tempfile.TemporaryDirectory(prefix="packages-") as folder:
            again = Path(os.environ.get("REBUILT_PACKAGE_DIR", folder))
            if again == Path(folder):
                build = (
                    "umask 077 && DEB_BUILD_OPTIONS=nocheck scripts/package-deb.sh %s >/dev/null 2>&1"
                    " && scripts/package-rpm.sh %s --nocheck >/dev/null 2>&1" % (folder, folder)
                )
                subprocess.run(["bash", "-c", build], cwd=ROOT, check=True)
            for package in list(PACKAGES.values()) + list(RPMS.values()):
                same = package.read_bytes() == (again / package.name).read_bytes()
                self.assertTrue(same, package.name)

    def test_one_licence(self):
        """LICENSE, the Debian copyright file and the metainfo name the same licence
        in the same words, and every source file names it."""
        licence = (ROOT / "LICENSE").read_text()
        copyright = (ROOT / "debian" / "copyright").read_text()
        metainfo = (ROOT / "packaging" / "linux" / "org.dimverta.dimverta.metainfo.xml.in").read_text()
        words = copyright.split("License: Expat\n", 1)[1]
        words = "\n".join("" if line == " ." else line[1:] for line in words.splitlines())
        self.assertIn(words.strip(), licence)
        holder = re.search(r"^Copyright: (.*)$", copyright, re.M).group(1)
        self.assertIn("Copyright " + holder + "\n", licence)
        self.assertIn("<project_license>MIT</project_license>", metainfo)
        sources = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True, text=True, check=True).stdout
        for name in sources.split():
            if name.endswith((".c", ".cpp", ".h", ".py", ".sh", ".rc", ".cmake")) or name.endswith("CMakeLists.txt"):
                self.assertIn("SPDX-License-Identifier: MIT", (ROOT / name).read_text(), name)

    def test_the_rule_gives_the_buses_discovery_takes(self):
        """The udev rule leaves out the adapters that discovery refuses, and
        gives the display adapters beside the graphics cards', by the same names."""
        source = (ROOT / "brightness-core" / "linux" / "adapters.h").read_text()
        rule = subprocess.run(
            ["dpkg-deb", "--fsys-tarfile", str(PACKAGES["pallumo"])], check=True, stdout=subprocess.PIPE
        ).stdout
        with tarfile.open(fileobj=io.BytesIO(rule)) as archive:
            rule = archive.extractfile("." + UDEV_DIR + "/rules.d/70-pallumo-i2c.rules").read().decode()
        discovery = (ROOT / "brightness-core" / "linux" / "discovery.cpp").read_text()

        def names(array):
            """The names of an array of strings, or the first of each pair of an array of pairs."""
            body = re.search(r"%s\[\] = \{(.*?)\};" % array, source, re.S).group(1)
            pairs = re.findall(r'\{"([^"]*)", "[^"]*"\}', body)
            return pairs or re.findall(r'"([^"]*)"', body)

        refused = re.search(r'^ATTR\{name\}=="([^"]*)", GOTO=', rule, re.M).group(1).split("|")
        given = re.search(r'^ATTR\{name\}=="([^"]*)", TAG\+="uaccess"$', rule, re.M).group(1).split("|")
        self.assertEqual([name + "*" for name in names("nonDisplayAdapters")], refused)
        self.assertEqual(names("otherDisplayAdapters"), given)
        self.assertIn('driver == "nouveau" && name.compare(0, 5, "nvkm-") != 0', discovery)
        self.assertRegex(rule, r'(?m)^DRIVERS=="nouveau", ATTR\{name\}!="nvkm-\*", GOTO=')

    def test_the_installed_pallumo(self):
        status = subprocess.run(
            ["dpkg-query", "-W", "-f=${Status} ${Version}", "pallumo"], capture_output=True, text=True
        ).stdout
        if os.environ.get("TEST_INSTALLED_PACKAGE") != "1":
            self.skipTest("not asked for: scripts/test.sh installs the package and asks for this test")
        self.assertEqual("install ok installed " + VERSION, status, "the package this tree builds is installed")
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
