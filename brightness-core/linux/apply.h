// SPDX-License-Identifier: MIT
// What the programs do with every screen: set it to a percentage of its own
// range, in one run that finds, reads, sets and gives back.
#pragma once

#include <cstdint>
#include <string>

#include <functional>
#include <optional>
#include <vector>

#include "brightness_map.h"
#include "curves.h"
#include "screens.h"

// Sets every screen that was read to percent of its range, one trace line each,
// and gives what it found and did: every screen set, and every one left out,
// with the reason.
SCREENS ApplyPercent(BrightnessPercent percent);
// Moves every screen that was read by step percent of its own range (negative:
// down) from the percentage it is at, clamped to the range, so that screens at
// different levels keep their difference; read and set in one run.
SCREENS ApplyStep(int step);

// Every screen that was read to its curve's level at the desk's level desk;
// without curves, ApplyPercent's.
SCREENS ApplyDeskLevel(const CURVES& curves, int desk);
// Every screen that was read a step of the desk along its own curve, from where
// it is on it (near: the desk's level, where one is kept); without curves,
// ApplyStep's.
SCREENS ApplyDeskStep(const CURVES& curves, int step, std::optional<int> near);
// One run that finds the screens, asks levels() what to set each of them to
// (nothing: left as it is), and sets them.
SCREENS ApplyLevels(const std::function<std::vector<std::optional<uint32_t>>(const SCREENS&)>& levels);
