# SPDX-License-Identifier: MIT
"""The release executables: 32-bit, windowed, importing only system DLLs, and
carrying the resources they must carry (read back from the built files)."""
import hashlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

from harness import ROOT, VERSION, VERSION_FOUR, VERSION_SHORT, copy_sources, wine

PACKAGE = ROOT / "packaging" / "windows" / "package.py"

# dxva2 is loaded from the system directory at run time, never imported.
IMPORTS = {"KERNEL32.dll", "msvcrt.dll", "SHELL32.dll", "USER32.dll"}
# What winpthreads brings, which heuristic virus scanners dislike.
SUSPECT_IMPORTS = ["SuspendThread", "GetThreadContext", "SetThreadContext", "OpenProcess", "IsDebuggerPresent"]
PROGRAMS = ["Pallumo.exe", "Dimverta.exe"]

ICON_IMAGES = [  # width height colours bits, in file order
    "ICON 32 32 16 4",
    "ICON 16 16 16 4",
    "ICON 48 48 256 8",
    "ICON 32 32 256 8",
    "ICON 16 16 256 8",
    "ICON 48 48 0 32",
    "ICON 32 32 0 32",
    "ICON 16 16 0 32",
]


def headers(exe, objdump="i686-w64-mingw32-objdump"):
    return subprocess.run([objdump, "-p", str(exe)], check=True, stdout=subprocess.PIPE).stdout.decode()


def header_field(text, name):
    return re.search(r"^%s\s+(\S+)" % name, text, re.MULTILINE).group(1)


def dll_characteristics(text):
    """The flag names objdump lists under DllCharacteristics."""
    block = re.search(r"^DllCharacteristics\s+\S+\n((?:\t\t+\S+\n)*)", text, re.MULTILINE).group(1)
    return set(block.split())


def manifest_text(program):
    return (ROOT / program / (program.lower() + ".manifest")).read_text()


# Dimverta's resources, by what resource-dump prints.
WS_CHILD_VISIBLE, WS_GROUP, WS_TABSTOP = 0x50000000, 0x20000, 0x10000
SS_ICON, SS_NOPREFIX, BS_DEFPUSHBUTTON = 0x3, 0x80, 0x1
DIALOG_STYLE = (
    0x80000000 | 0xC00000 | 0x80000 | 0x80 | 0x40 | 0x8
)  # popup, caption, sysmenu, modal frame, setfont, fixedsys
DIMVERTA_RESOURCES = [
    "MENU 109 version=0",
    'POPUP 1 0x10 "&File"',
    'ITEM 2 0x80 105 "E&xit"',
    'POPUP 1 0x90 "&Help"',
    'ITEM 2 0x80 104 "&About ..."',
    "DIALOG 103 help=0 exstyle=0x0 style=0x%X items=4 rect=0,0,170,62 menu=none class=none "
    'title="About Dimverta" font=8,0,0,1,"MS Shell Dlg"' % DIALOG_STYLE,
    "CONTROL help=0 exstyle=0x0 style=0x%X rect=14,14,21,20 id=-1 class=#130 text=#128 extra=0"
    % (WS_CHILD_VISIBLE | SS_ICON),
    'CONTROL help=0 exstyle=0x0 style=0x%X rect=42,14,114,8 id=-1 class=#130 text="Dimverta, Version %s" extra=0'
    % (WS_CHILD_VISIBLE | WS_GROUP | SS_NOPREFIX, VERSION_SHORT),
    'CONTROL help=0 exstyle=0x0 style=0x%X rect=42,26,114,8 id=-1 class=#130 text="Copyright (C) 2026" extra=0'
    % (WS_CHILD_VISIBLE | WS_GROUP),
    'CONTROL help=0 exstyle=0x0 style=0x%X rect=113,41,50,14 id=1 class=#128 text="OK" extra=0'
    % (WS_CHILD_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON),
    'STRING 103 "Dimverta"',
    'STRING 109 "DIMVERTA"',
    "ACCEL 109 0x10 63 104",  # Alt with the character "?" (no FVIRTKEY)
    "ACCEL 109 0x10 47 104",  # Alt with the character "/"
    "ICONGROUP 107 8",
]


def version_resource(name, description):
    return [
        # VOS_NT_WINDOWS32, VFT_APP
        "VERSION 1 file=%s product=%s flags=0x0 os=0x40004 type=1" % (VERSION_FOUR, VERSION_FOUR),
        "VERSION-TRANSLATION 0x409 1200",  # English (United States), Unicode
        'VERSION-STRING "FileDescription" "%s"' % description,
        'VERSION-STRING "FileVersion" "%s"' % VERSION_FOUR,
        'VERSION-STRING "InternalName" "%s"' % name,
        'VERSION-STRING "LegalCopyright" "Copyright (C) 2026"',
        'VERSION-STRING "OriginalFilename" "%s.exe"' % name,
        'VERSION-STRING "ProductName" "%s"' % name,
        'VERSION-STRING "ProductVersion" "%s"' % VERSION_FOUR,
    ]


def scratch_folder(prefix):
    wine.SCRATCH.mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix=prefix, dir=wine.SCRATCH))


class ReleaseTest(unittest.TestCase):
    def test_release_is_a_32_bit_windowed_program_importing_only_system_dlls(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                text = headers(wine.RELEASE_DIR / "bin" / program)
                self.assertIn("file format pei-i386", text)
                self.assertRegex(text, r"Magic\s+010b\s+\(PE32\)")
                self.assertRegex(text, r"Subsystem\s+00000002\s+\(Windows GUI\)")
                self.assertEqual(IMPORTS, set(re.findall(r"DLL Name: (\S+)", text)))
                for function in SUSPECT_IMPORTS:
                    self.assertNotRegex(text, r"\s%s\n" % function)

    def test_release_flags_are_explicit(self):
        """ASLR and DEP (and high-entropy ASLR for x86_64), and Windows 7 as the
        OS and subsystem version, in the release files and the x86_64 build."""
        for build, objdump, flags in (
            (wine.RELEASE_DIR, "i686-w64-mingw32-objdump", {"DYNAMIC_BASE", "NX_COMPAT"}),
            (wine.WIN64_DIR, "x86_64-w64-mingw32-objdump", {"DYNAMIC_BASE", "NX_COMPAT", "HIGH_ENTROPY_VA"}),
        ):
            for program in PROGRAMS:
                with self.subTest(program=program, build=build.name):
                    text = headers(build / "bin" / program, objdump)
                    self.assertLessEqual(flags, dll_characteristics(text))
                    for field in ("MajorOSystemVersion", "MajorSubsystemVersion"):
                        self.assertEqual("6", header_field(text, field))
                    for field in ("MinorOSystemVersion", "MinorSubsystemVersion"):
                        self.assertEqual("1", header_field(text, field))
        self.assertIn(
            "ChangeWindowMessageFilterEx",
            headers(wine.RELEASE_DIR / "bin" / "Dimverta.exe"),
            "the icon's announcement let through to an elevated Dimverta",
        )

    def check_resources(self, program, expected, kinds):
        for build in (wine.RELEASE_DIR, wine.WIN64_DIR):
            with self.subTest(program=program, build=build.name):
                lines = wine.resources(build / "bin" / program)
                described = [line for line in lines if not line.startswith(("RESOURCE", "MANIFEST"))]
                self.assertEqual(expected, described)
                self.assertEqual(kinds, sorted({int(line.split()[1]) for line in lines if line.startswith("RESOURCE")}))
                names = {line.split()[2] for line in lines if line.startswith("RESOURCE")}
                self.assertNotIn("128", names, "no resource 128")
                manifests = [line for line in lines if line.startswith("MANIFEST")]
                self.assertEqual(1, len(manifests))
                text = manifest_text(program[:-4])
                self.assertEqual(wine.unescape(manifests[0].split(" ", 2)[2][1:-1]), text)
                self.assertIn('level="asInvoker" uiAccess="false"', text)

    def test_pallumo_resources(self):
        expected = (
            [
                'STRING 200 "Pallumo.exe"',
                'STRING 201 "Usage: Pallumo brightness (one argument, typically between 10 and 100)"',
                "ICONGROUP 101 8",
            ]
            + ICON_IMAGES
            + version_resource("Pallumo", "Pallumo: sets every monitor's brightness to a percentage")
        )
        # icons, strings, icon group, version, manifest
        self.check_resources("Pallumo.exe", expected, [3, 6, 14, 16, 24])

    def test_dimverta_resources(self):
        expected = (
            DIMVERTA_RESOURCES
            + ICON_IMAGES
            + ["ICONGROUP 108 8"]
            + ICON_IMAGES
            + version_resource("Dimverta", "Dimverta: sets every monitor's brightness from the notification area")
        )
        # icons, menu, dialog, strings, accelerators, icon groups, version, manifest
        self.check_resources("Dimverta.exe", expected, [3, 4, 5, 6, 9, 14, 16, 24])

    def test_a_second_build_elsewhere_gives_the_same_bytes(self):
        """The sources copied to another folder and built there: no time stamp
        and no folder name makes the executables differ."""
        folder = scratch_folder("rebuild-")
        try:
            source = folder / "source"
            copy_sources(source)
            quiet = dict(cwd=source, check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--preset", "release-x86"], **quiet)
            subprocess.run(["cmake", "--build", "--preset", "release-x86", "--target", "Pallumo", "Dimverta"], **quiet)
            for program in PROGRAMS:
                with self.subTest(program=program):
                    rebuilt = (source / "build" / "release-x86" / "bin" / program).read_bytes()
                    self.assertTrue(
                        rebuilt == (wine.RELEASE_DIR / "bin" / program).read_bytes(),
                        "%s differs between two builds" % program,
                    )
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_package(self):
        folder = scratch_folder("package-")
        try:
            made = []
            for name in ("first", "second"):
                made.append(
                    subprocess.run(
                        [sys.executable, str(PACKAGE), str(wine.RELEASE_DIR), str(folder / name)],
                        check=True,
                        stdout=subprocess.PIPE,
                        text=True,
                    ).stdout.strip()
                )
            first, second = (Path(path) for path in made)
            self.assertEqual("Dimverta-Pallumo-%s-x86.zip" % VERSION, first.name)
            self.assertEqual(first.read_bytes(), second.read_bytes())
            with zipfile.ZipFile(first) as archive:
                self.assertEqual(["Dimverta.exe", "Pallumo.exe", "README.txt", "SHA256SUMS"], archive.namelist())
                for program in PROGRAMS:
                    self.assertEqual((wine.RELEASE_DIR / "bin" / program).read_bytes(), archive.read(program))
                sums = archive.read("SHA256SUMS").decode().splitlines()
                self.assertEqual(3, len(sums))
                for line in sums:
                    digest, name = line.split("  ")
                    self.assertEqual(hashlib.sha256(archive.read(name)).hexdigest(), digest, name)
                readme = archive.read("README.txt").decode()
                self.assertIn("Pallumo 70", readme)
                self.assertTrue(readme.startswith("Dimverta and Pallumo %s\r\n" % VERSION_SHORT))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
