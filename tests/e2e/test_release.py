"""The release executables: 32-bit, windowed, importing only system DLLs, and
carrying the resources they must carry (read back from the built files)."""
import re
import subprocess
import unittest

import winerun

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "shell32.dll", "dxva2.dll", "msvcrt.dll"}
PROGRAMS = ["Pallumo.exe"]

ICON_IMAGES = [  # width height colours bits, in file order
    "ICON 32 32 16 4", "ICON 16 16 16 4",
    "ICON 48 48 256 8", "ICON 32 32 256 8", "ICON 16 16 256 8",
    "ICON 48 48 0 32", "ICON 32 32 0 32", "ICON 16 16 0 32",
]


def headers(exe):
    return subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], check=True,
                          stdout=subprocess.PIPE).stdout.decode()


def manifest_text():
    return (winerun.ROOT / "Pallumo" / "pallumo.manifest").read_text()


class ReleaseTest(unittest.TestCase):
    def test_release_is_a_32_bit_windowed_program_importing_only_system_dlls(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                text = headers(winerun.RELEASE_DIR / "bin" / program)
                self.assertIn("file format pei-i386", text)
                self.assertRegex(text, r"Magic\s+010b\s+\(PE32\)")
                self.assertRegex(text, r"Subsystem\s+00000002\s+\(Windows GUI\)")
                imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", text)}
                self.assertLessEqual(imports, SYSTEM_DLLS)

    def test_pallumo_resources(self):
        expected = [
            "STRING 200 \"Pallumo.exe\"",
            "STRING 201 \"Usage: Pallumo brightness (one argument, typically between 10 and 100)\"",
            "ICONGROUP 101 8",
        ] + ICON_IMAGES
        for build in (winerun.RELEASE_DIR, winerun.WIN64_DIR):
            with self.subTest(build=build.name):
                lines = winerun.resources(build / "bin" / "Pallumo.exe")
                described = [line for line in lines if not line.startswith(("RESOURCE", "MANIFEST"))]
                self.assertEqual(expected, described)
                # Icons, one string block, the icon group and the manifest: nothing else.
                kinds = sorted({line.split()[1] for line in lines if line.startswith("RESOURCE")})
                self.assertEqual(["14", "24", "3", "6"], kinds)
                manifests = [line for line in lines if line.startswith("MANIFEST")]
                self.assertEqual(1, len(manifests))
                self.assertEqual(winerun.unescape(manifests[0].split(" ", 2)[2][1:-1]), manifest_text())
                self.assertIn('level="asInvoker" uiAccess="false"', manifest_text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
