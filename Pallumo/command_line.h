// SPDX-License-Identifier: MIT
// pallumo's command line on Linux, read as Linux commands read theirs: what it
// cannot read is refused, never taken for a level.
#pragma once

#include <string>

enum PALLUMO_ACTION {
    ACTION_SET,           // every screen to percent of its range
    ACTION_STEP,          // every screen by step percent of its range, from its own level
    ACTION_LIST,          // -l, --list
    ACTION_HELP,          // -h, --help
    ACTION_VERSION,       // -V, --version
    ACTION_SCREEN_SET,    // --screen NAME PERCENT: that screen alone
    ACTION_SCREEN_STEP,   // --screen NAME +STEP | -STEP
    ACTION_SCREEN_RESET,  // --screen NAME --reset: its curve back to the desk's level
    ACTION_USAGE,         // anything else: the usage line, and status 2
};

struct PALLUMO_COMMAND
{
    PALLUMO_ACTION action;
    unsigned percent;    // for ACTION_SET: 0 to 100
    int step;            // for ACTION_STEP: -100 to -1, or 1 to 100
    std::string screen;  // for ACTION_SCREEN_*: the screen's connector or name, as given
    // For ACTION_USAGE: what was wrong, as GNU's programs say it ("unrecognized
    // option '--lst'"), with the argument's control characters shown as '?'.
    std::string problem;
};

// Exactly one argument: a whole number from 0 to 100 in ASCII digits, "%" after
// it if wished ("70", "70%"); a step, "+" or "-" and a whole number from 1 to
// 100 ("+10", "-5%"); or one of the options. Or one screen alone: "--screen
// NAME" (or "--screen=NAME") and then a level, a step or "--reset".
PALLUMO_COMMAND ParseCommandLine(int argc, const char* const* argv);
