#pragma once

#include "brightness_core.h"

// Converts like wcstoul in base 10 with a 32-bit unsigned long, whatever the
// host's long: leading white space skipped, an optional sign, digits up to the
// first other character; no digits give 0, overflow gives 0xFFFFFFFF, and a
// minus sign negates modulo 2^32.
BrightnessPercent PercentFromArgument(const wchar_t* argument);
