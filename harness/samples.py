# SPDX-License-Identifier: MIT
"""The sample of simulated monitors (samples/three-monitors.txt), which both
simulations read: the Windows one (the test dxva2.dll, the unit tests) and the
Linux one (harness.ddc_fixture). Its monitor lines read

    monitor MIN CURRENT MAX [FLAG...] [DESCRIPTION]"""
import re
from collections import namedtuple

from harness import ROOT

SAMPLE = ROOT / "samples" / "three-monitors.txt"
THREE_MONITORS = SAMPLE.read_text()

MONITOR = namedtuple("MONITOR", "minimum current maximum flags name")


def parse_monitor(words, known_flags):
    """A monitor line's words after "monitor": the flags are the words among
    known_flags that follow the three numbers ("busy=N" stands for busy=2, ...)."""
    minimum, current, maximum = (int(w) for w in words[:3])
    flags = []
    for word in words[3:]:
        if word not in known_flags and word.split("=")[0] + "=N" not in known_flags:
            break
        flags.append(word)
    return MONITOR(minimum, current, maximum, flags, " ".join(words[3 + len(flags) :]))


def monitors(text=THREE_MONITORS):
    """The monitors of a scenario, in order."""
    return [
        parse_monitor(line.split()[1:], ("get-fails", "set-fails"))
        for line in text.splitlines()
        if line.startswith("monitor ")
    ]


def with_flag(scenario, flag):
    """The scenario with flag on every monitor."""
    return re.sub(r"^(monitor \d+ \d+ \d+) ", r"\1 %s " % flag, scenario, flags=re.M)
