// SPDX-License-Identifier: MIT
// msvcrt's wcstoul rules in plain C++, for platforms whose own C library reads
// numbers differently: the Linux build's conversion. The Wine suite holds it to
// msvcrt itself.
#include "percent_argument.h"

#include <cstdint>
#include <cwctype>

namespace {

// The zeros of the decimal digit blocks that msvcrt's wcstoul reads, so that an
// argument means on Linux what it means on Windows.
const wchar_t digitZeros[] = {0x0030, 0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0C66,
                              0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};

int DigitValue(wchar_t c)
{
    for (wchar_t zero : digitZeros)
        if (c >= zero && c <= zero + 9)
            return int(c - zero);
    return -1;
}

}  // namespace

// Linux's own wcstoul has a 64-bit unsigned long and knows only ASCII digits.
BrightnessPercent PercentFromArgument(const wchar_t* argument)
{
    while (iswspace(wint_t(*argument)))
        argument++;
    bool negative = *argument == L'-';
    if (*argument == L'-' || *argument == L'+')
        argument++;
    uint64_t value = 0;
    for (int digit; (digit = DigitValue(*argument)) >= 0; argument++)
        if (value <= 0xFFFFFFFF)
            value = value * 10 + unsigned(digit);
    BrightnessPercent percent = value > 0xFFFFFFFF ? 0xFFFFFFFF : BrightnessPercent(value);
    return negative ? 0u - percent : percent;
}
