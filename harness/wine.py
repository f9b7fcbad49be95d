# SPDX-License-Identifier: MIT
"""Runs the shipped Windows programs under Wine against the simulated monitor
library, and reads back what they did: the debugger output records, the exit
code and the calls the simulated monitors received.

Where the builds are: WIN64_DIR (the x86_64 build, with its test helpers),
RELEASE_DIR (the i686 release) and X86_TESTS_DIR (the i686 test helpers); each
defaults to build/<preset> of this tree. The simulated dxva2.dll
sits in the prefix's system directories (scripts/wine-session.sh); each program
gets a planted dxva2.dll beside it that logs it if it is ever loaded.
"""
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from harness import BUILD

WIN64_DIR = Path(os.environ.get("WIN64_DIR", BUILD / "win64"))
RELEASE_DIR = Path(os.environ.get("RELEASE_DIR", BUILD / "release-x86"))
X86_TESTS_DIR = Path(os.environ.get("X86_TESTS_DIR", BUILD / "x86-tests"))
TEST_BIN = WIN64_DIR / "test-bin"
# The 64-bit loader, called directly: the wine command goes through the 32-bit
# loader, which takes about a minute to start any program where it runs emulated.
WINE64 = "/usr/lib/wine/wine64"
PLANTED = "PLANTED dxva2.dll loaded"
# Wine then refuses to load dxva2 at all, as a system without the library would.
NO_DXVA2 = {"WINEDLLOVERRIDES": "dxva2=d"}
SCRATCH = Path(os.environ.get("E2E_SCRATCH", BUILD / "e2e"))


def wine_env(extra=None):
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(BUILD / "wineprefix"))
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "dxva2=n"
    # A UTF-8 locale: non-ASCII arguments reach the program as typed.
    env["LC_ALL"] = "C.UTF-8"
    env.update(extra or {})
    return env


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine(args, cwd, env=None, timeout=120):
    """Runs a Wine command to its end; returns its standard output. Wine waits
    on a terminal it inherits, and services it starts on demand keep inherited
    pipes open long after the command ends: so no standard input, and files,
    not pipes, for the output."""
    with tempfile.TemporaryFile() as stdout, open(Path(cwd) / "wine-stderr.txt", "ab") as stderr:
        subprocess.run(
            [WINE64] + [str(a) for a in args],
            cwd=cwd,
            env=env or wine_env(),
            stdin=subprocess.DEVNULL,
            stdout=stdout,
            stderr=stderr,
            timeout=timeout,
        )
        stdout.seek(0)
        return stdout.read()


class Stage:
    """A scratch folder holding one program, the planted dxva2.dll of its build
    beside it, and the capture tool. A 32-bit program's debugger output is read
    from the DBWIN channel (debug-capture --dbwin): Wine hands a 64-bit debugger
    no debug-string event from a 32-bit program."""

    def __init__(self, program, scenario, prefix=None):
        SCRATCH.mkdir(parents=True, exist_ok=True)
        self.prefix = {"WINEPREFIX": str(prefix)} if prefix else {}
        program = Path(program)
        self.folder = Path(tempfile.mkdtemp(prefix=program.stem + "-", dir=SCRATCH))
        self.program = program.name
        self.x86 = is_32_bit(program)
        shutil.copy2(program, self.folder / self.program)
        helpers = (X86_TESTS_DIR if self.x86 else WIN64_DIR) / "test-bin"
        shutil.copy2(helpers / "planted" / "dxva2.dll", self.folder / "dxva2.dll")
        shutil.copy2(TEST_BIN / "debug-capture.exe", self.folder / "debug-capture.exe")
        self.capture_tool = ["debug-capture.exe"] + (["--dbwin"] if self.x86 else [])
        self.scenario = self.folder / "scenario.txt"
        self.scenario.write_text(scenario)
        self.log = self.folder / "calls.log"

    def env(self, extra=None):
        sim = dict(
            self.prefix, MONITOR_SIM_SCENARIO=windows_path(self.scenario), MONITOR_SIM_LOG=windows_path(self.log)
        )
        sim.update(extra or {})
        return wine_env(sim)

    def capture(self, args=(), raw=None, env=None):
        """Runs the program under the capture tool: (records, exit code)."""
        if raw is None:
            command = self.capture_tool + [self.program] + list(args)
        else:
            command = self.capture_tool + ["--raw", self.program, raw]
        return parse_capture(wine(command, self.folder, self.env(env), timeout=600).decode("utf-8"))

    def calls(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def cleanup(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def is_32_bit(exe):
    """True for an i686 PE file (machine 0x14c)."""
    data = Path(exe).read_bytes()[:4096]
    pe = int.from_bytes(data[0x3C:0x40], "little")
    return data[pe + 4 : pe + 6] == b"\x4c\x01"


def parse_capture(text):
    records, exit_code = [], None
    for line in text.splitlines():
        if line.startswith("ODS "):
            records.append(unescape(line[6:].rstrip()[1:-1]))
        elif line.startswith("EXIT "):
            exit_code = int(line[5:])
        elif line.strip():
            raise AssertionError("unexpected capture line: " + line)
    return records, exit_code


def unescape(text):
    return re.sub(
        r'\\(u[0-9A-F]{4}|[rnt"\\])',
        lambda m: {"r": "\r", "n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(m.group(1))
        or chr(int(m.group(1)[1:], 16)),
        text,
    )


def levels_set(calls):
    """monitor name -> list of levels passed to SetMonitorBrightness, in order."""
    sets = {}
    for call in calls:
        m = re.match(r"SetMonitorBrightness monitor=(\S+) level=(\d+) -> (\d)", call)
        if m:
            sets.setdefault(m.group(1), []).append(int(m.group(2)))
    return sets


def open_handles_at_exit(calls):
    return [int(m.group(1)) for m in (re.match(r"ProcessExit open-handles=(\d+)", c) for c in calls) if m]


def resources(exe):
    """The lines resource-dump prints for an executable."""
    SCRATCH.mkdir(parents=True, exist_ok=True)
    folder = Path(tempfile.mkdtemp(prefix="resources-", dir=SCRATCH))
    try:
        shutil.copy2(exe, folder / "target.exe")
        shutil.copy2(TEST_BIN / "resource-dump.exe", folder / "resource-dump.exe")
        return wine(["resource-dump.exe", "target.exe"], folder).decode("utf-8").splitlines()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
