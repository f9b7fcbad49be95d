// SPDX-License-Identifier: MIT
// Where the desk's settings are kept between runs, for both programs: each
// monitor's curve in $XDG_CONFIG_HOME/dimverta/curves (the person's), the
// desk's level in $XDG_STATE_HOME/dimverta/level (~/.config and ~/.local/state
// where those are not set). Each file is written whole and put in place by a
// rename, under a lock of its folder, so that two programs never write at once
// and none reads half a file. A file that is there and cannot be read (or is
// another user's, or anyone may write it) is named once and left as it is:
// nothing is written over it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "curves.h"

std::string CurvesPath();
std::string DeskLevelPath();

struct DESK_SETTINGS
{
    CURVES curves;
    std::optional<int> level;    // the desk's, where one is kept
    bool curvesWritable = true;  // false: the file could not be read, and is kept as it is
    bool levelWritable = true;
    std::vector<std::string> problems;  // a line each: the file, and why it was not read
};

DESK_SETTINGS ReadDeskSettings();
// Reads the curves again under their folder's lock, changes them, and writes
// them whole; false, with why, where they cannot be read or written.
bool ChangeCurves(const std::function<void(CURVES&)>& change, std::string* problem);
// Keeps the desk's level; false, with why, where it cannot.
bool KeepDeskLevel(int level, std::string* problem);
