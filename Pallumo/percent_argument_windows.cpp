// SPDX-License-Identifier: MIT
#include "percent_argument.h"

#include <cwchar>

BrightnessPercent PercentFromArgument(const wchar_t* argument)
{
    // The C library's own conversion, as every Windows program reads a number;
    // unsigned long is 32 bits there.
    return BrightnessPercent(wcstoul(argument, nullptr, 10));
}
