// SPDX-License-Identifier: MIT
// What the programs do with every screen: set it to a percentage of its own
// range, in one run that finds, reads, sets and gives back.
#pragma once

#include <string>

#include "brightness_map.h"
#include "screens.h"

// Sets every screen that was read to percent of its range, one trace line each,
// and gives what it found and did: every screen set, and every one left out,
// with the reason.
SCREENS ApplyPercent(BrightnessPercent percent);
// The same for every screen but the laptop panel whose change is followed,
// passing over those already at the level.
SCREENS FollowPanel(BrightnessPercent percent, const std::string& panelBacklight);
