// SPDX-License-Identifier: MIT
// What the programs do with every screen: set it to a percentage of its own
// range, in one run that finds, reads, sets and gives back.
#pragma once

#include <cstdint>
#include <string>

#include "brightness_map.h"
#include "screens.h"

// Sets every screen that was read to percent of its range, one trace line each,
// and gives what it found and did: every screen set, and every one left out,
// with the reason.
SCREENS ApplyPercent(BrightnessPercent percent);
// Moves every screen that was read by step percent of its own range (negative:
// down) from the percentage it is at, clamped to the range, so that screens at
// different levels keep their difference; read and set in one run.
SCREENS ApplyStep(int step);
