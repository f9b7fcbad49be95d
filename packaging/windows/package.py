#!/usr/bin/env python3
"""Makes the release package: a zip of the two i686 executables, a short text
on their use, and SHA256SUMS of those three files. The same files always give
the same zip, byte for byte: fixed time stamps and order.

Usage: package.py RELEASE_BIN_DIR OUTPUT_ZIP"""
import hashlib
import sys
import zipfile
from pathlib import Path

PROGRAMS = ["Dimverta.exe", "Pallumo.exe"]
README = Path(__file__).resolve().with_name("package-readme.txt")
STAMP = (2026, 1, 1, 0, 0, 0)


def package(bin_dir, output):
    files = {name: (Path(bin_dir) / name).read_bytes() for name in PROGRAMS}
    # Windows line ends, for Notepad.
    files["README.txt"] = README.read_text().replace("\n", "\r\n").encode()
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in sorted(files.items()))
    files["SHA256SUMS"] = sums.encode()
    Path(output).parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in sorted(files):
            entry = zipfile.ZipInfo(name, STAMP)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, files[name])
    return sums


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    print(package(sys.argv[1], sys.argv[2]), end="")
    print("Package: %s" % sys.argv[2])
