/*
 * Turns leading blanks, one sign and digits into a number, stopping at the first other character;
 * without digits it is 0.
 */
#include "percent_argument.h"

#include <cwctype>

BrightnessPercent PercentFromArgument(const wchar_t* argument)
{
    const wchar_t* p = argument;
    while (iswspace(*p))
        p++;
    bool negative = *p == L'-';
    if (*p == L'-' || *p == L'+')
        p++;
    uint64_t value = 0;
    for (; *p >= L'0' && *p <= L'9'; p++) {
        value = value * 10 + (*p - L'0');
        if (value > 0xFFFFFFFF)
            return 0xFFFFFFFF;
    }
    // A minus wraps modulo 2^32: "-10" becomes 0xFFFFFFF6.
    return negative ? BrightnessPercent(0u - uint32_t(value)) : BrightnessPercent(value);
}
