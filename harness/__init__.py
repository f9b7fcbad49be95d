# SPDX-License-Identifier: MIT
"""What the test suites, the demos and the benchmarks share: where the builds
are, the project's version, the monitor sample, the command-line cases, the
trace line, waiting, and (in the modules beside this one) the Wine runner, the
Wine and X11 desktops, the simulated DDC/CI monitors and process figures.

Every program that imports it runs from the top of the tree as a module:
python3 -m tests.linux.test_pallumo, python3 -m bench.linux, ..."""
import re
import shutil
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BUILD = ROOT / "build"
ARTIFACTS = BUILD / "e2e-artifacts"


def _project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"^project\(\S+ VERSION (\d+\.\d+\.\d+)", text, re.MULTILINE).group(1)


# The project's version (CMakeLists.txt), as the packages carry it, and as the
# version resources (four numbers) and the About box (two) show it.
VERSION = _project_version()
VERSION_FOUR = VERSION + ".0"
VERSION_SHORT = ".".join(VERSION.split(".")[:2])


def ddcutil_command(*arguments):
    """ddcutil's command line with DDC/CI's own waits: ddcutil 2 (Debian 13's)
    shortens them as it learns a monitor (its dynamic sleep), below the waits
    the simulated monitors hold to, as a real monitor may too."""
    version = subprocess.run(["ddcutil", "--version"], capture_output=True, text=True).stdout
    major = re.match(r"ddcutil (\d+)", version)
    return ["ddcutil"] + (["--disable-dynamic-sleep"] if major and int(major.group(1)) >= 2 else []) + list(arguments)


def wait_for(condition, timeout=30, interval=0.1, what="a condition"):
    """Polls condition until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def copy_sources(folder):
    """Copies the tree's sources (what git tracks, and new files it does not
    ignore) into folder, as a clean checkout elsewhere would hold them."""
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=ROOT,
        check=True,
        stdout=subprocess.PIPE,
    ).stdout.decode()
    for name in filter(None, listed.split("\0")):
        if (ROOT / name).is_file():
            (Path(folder) / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, Path(folder) / name)
