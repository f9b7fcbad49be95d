// SPDX-License-Identifier: MIT
#pragma once

#include "brightness_core.h"

// Converts as wcstoul does in base 10 with Windows' 32-bit unsigned long: leading
// white space skipped, an optional sign, decimal digits (of any Unicode block) up
// to the first other character; no digits give 0, a value too large gives
// 0xFFFFFFFF, and a minus sign then negates modulo 2^32.
BrightnessPercent PercentFromArgument(const wchar_t* argument);
