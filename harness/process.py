# SPDX-License-Identifier: MIT
"""Figures of a running process, from /proc."""
from pathlib import Path


def status_kib(pid, field):
    """A memory figure of /proc/PID/status in KiB: VmHWM (peak resident), VmRSS
    (resident now), RssAnon (of it, anonymous memory: the heap)."""
    for line in Path("/proc/%s/status" % pid).read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def descriptors(pid):
    """How many files the process has open."""
    return len(list(Path("/proc/%s/fd" % pid).iterdir()))


def find_pid(program):
    """The process whose command line starts with program, or ends with \\program
    (a Windows program under Wine), or None."""
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                first = (entry / "cmdline").read_bytes().decode(errors="replace").split("\0")[0]
            except OSError:
                continue
            if first.endswith("\\" + program) or first == program:
                return entry.name
    return None
