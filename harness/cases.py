# SPDX-License-Identifier: MIT
"""What the programs must do, as every suite that runs them checks it: the
command lines and the percentage each means, the mapping of a percentage into
a monitor's range, and the trace line."""

# (arguments, the percentage they mean): msvcrt's wcstoul with a 32-bit
# unsigned long; without exactly one argument, 0.
COMMAND_LINES = [
    ([], 0),
    (["50"], 50),
    (["100"], 100),
    (["37"], 37),
    (["75abc"], 75),
    (["abc"], 0),
    (["50", "60"], 0),
    (["50 60"], 50),
    (["  30"], 30),
    (["-1"], 0xFFFFFFFF),
    (["150"], 150),
    (["16843010"], 16843010),  # 255 x 16843010 passes 2^32
    (["-4294967296"], 1),  # too large: clamped to 0xFFFFFFFF, then negated
    (["\uFF17\uFF10"], 70),  # fullwidth digits
    (["\u3000\u0667\u0665"], 75),  # ideographic space, Arabic-Indic digits
]

EMPTY_RANGE_LEVEL = 0xFFFFFFFF


def level(percent, minimum, maximum):
    """The level a percentage sets on a monitor: linear in its range, never past
    its maximum; an empty range gets 0xFFFFFFFF."""
    if minimum >= maximum:
        return EMPTY_RANGE_LEVEL
    return min(minimum + (maximum - minimum) * percent // 100, maximum)


def windows_command_line(program, arguments, quoted_program=False):
    """The command line Windows hands a program started with these arguments;
    an argument is quoted where Windows would split it (at a blank or a tab)."""
    words = ['"%s"' % program if quoted_program else program]
    words += ['"%s"' % a if not a or " " in a or "\t" in a else a for a in arguments]
    return " ".join(words)


def trace_line(name, minimum, maximum, current, succeeded=1):
    """One monitor's trace line, without the "\\r\\n" written after it. The
    numbers print as signed 32-bit values."""
    signed = [v - (1 << 32) if v >= 1 << 31 else v for v in (minimum, maximum, current)]
    return "Monitor=%s, minBrightness=%d, maxBrightness=%d, currentBrightness=%d, succeeded=%d" % (
        name,
        *signed,
        succeeded,
    )
