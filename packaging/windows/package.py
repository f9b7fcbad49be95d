#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the Windows release package from the i686 release build: a zip of the
two executables, README.txt on their use, and SHA256SUMS of those three files,
named Dimverta-Pallumo-VERSION-x86.zip with the build's version. The same files
always give the same zip, byte for byte: fixed time stamps and order.

Usage: package.py RELEASE_BUILD_DIR OUTPUT_DIR   (prints the package's path)"""
import hashlib
import re
import sys
import zipfile
from pathlib import Path

PROGRAMS = ["Dimverta.exe", "Pallumo.exe"]
README = Path(__file__).resolve().with_name("README.txt")
STAMP = (2026, 1, 1, 0, 0, 0)


def build_version(build):
    """The project's version, as the build took it from CMakeLists.txt."""
    cache = (Path(build) / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(\S+)$", cache, re.MULTILINE).group(1)


def package(build, output_dir):
    version = build_version(build)
    files = {name: (Path(build) / "bin" / name).read_bytes() for name in PROGRAMS}
    # Windows line ends, for Notepad; the title names the version as the About box does.
    readme = README.read_text().replace("@VERSION@", ".".join(version.split(".")[:2]))
    files["README.txt"] = readme.replace("\n", "\r\n").encode()
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in sorted(files.items()))
    files["SHA256SUMS"] = sums.encode()
    output = Path(output_dir) / ("Dimverta-Pallumo-%s-x86.zip" % version)
    output.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in sorted(files):
            entry = zipfile.ZipInfo(name, STAMP)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, files[name])
    return output


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    print(package(sys.argv[1], sys.argv[2]))
