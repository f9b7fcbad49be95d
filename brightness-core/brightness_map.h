// SPDX-License-Identifier: MIT
// A percentage as a level of a monitor's own brightness range: the one mapping
// every platform's programs make.
#pragma once

#include <cstdint>

// 0 is a monitor's minimum brightness, 100 its maximum.
typedef uint32_t BrightnessPercent;

// The level an empty range (minimum not below maximum) maps to, whatever the percent.
const uint32_t emptyRangeLevel = 0xFFFFFFFF;

uint32_t MapPercentToBrightness(BrightnessPercent percent, uint32_t minimumBrightness, uint32_t maximumBrightness);
