# SPDX-License-Identifier: MIT
"""The digits msvcrt's wcstoul reads, as an oracle independent of pallumo's own
table: every character of Unicode's category Nd (Python's unicodedata), each
read on its own by msvcrt under Wine (wcstoul-probe.exe of the win64 build).

    python3 -m tests.wine.msvcrt_digits     writes tests/data/msvcrt-digits.txt

The Linux fuzz target's model of the conversion reads that file; the Wine suite
checks that msvcrt still reads what it says."""
import sys
import tempfile
import unicodedata

from harness import ROOT, wine

DATA = ROOT / "tests" / "data" / "msvcrt-digits.txt"


def decimal_digits():
    return [c for c in range(sys.maxunicode + 1) if unicodedata.category(chr(c)) == "Nd"]


def read_by_msvcrt(characters):
    """The probe's lines, one for each character."""
    with tempfile.TemporaryDirectory() as folder:
        probe = wine.TEST_BIN / "wcstoul-probe.exe"
        lines = []
        digits = ["%X" % c for c in characters]
        for start in range(0, len(digits), 200):  # in parts, for the command line's length
            output = wine.wine([probe] + digits[start : start + 200], folder).decode()
            lines += output.splitlines()
        return lines


def header():
    return [
        "# msvcrt's wcstoul (Wine's) on each character of Unicode %s's category Nd, read on its"
        % unicodedata.unidata_version,
        "# own: its value where it is read as a digit, - where not. Made by tests/wine/msvcrt_digits.py.",
    ]


def written():
    """The file's lines, by the characters they are of."""
    lines = [line for line in DATA.read_text().splitlines() if not line.startswith("#")]
    return {int(line.split()[0][2:], 16): line for line in lines}


def main():
    DATA.write_text("\n".join(header() + read_by_msvcrt(decimal_digits())) + "\n")


if __name__ == "__main__":
    main()
