// SPDX-License-Identifier: MIT
// Any argument, as UTF-16 code units like a Windows command line's: pallumo's
// conversion gives what a plain model of msvcrt's wcstoul (32-bit unsigned long,
// base 10) gives. The model's digits are msvcrt's own, read under Wine from every
// Unicode decimal digit (tests/data/msvcrt-digits.txt), not pallumo's table.
#include "percent_argument.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <string>

namespace {

std::map<wchar_t, int> digits;  // what msvcrt reads as a digit, and its value

int Digit(wchar_t c)
{
    auto found = digits.find(c);
    return found == digits.end() ? -1 : found->second;
}

// White space, an optional sign, the digits written out; more than 4294967295 is
// 4294967295; a minus sign negates modulo 2^32.
BrightnessPercent Model(const std::wstring& argument)
{
    size_t i = 0;
    while (i < argument.size() && iswspace(wint_t(argument[i])))
        i++;
    bool negative = i < argument.size() && argument[i] == L'-';
    if (i < argument.size() && (argument[i] == L'-' || argument[i] == L'+'))
        i++;
    std::string digits;
    for (; i < argument.size() && Digit(argument[i]) >= 0; i++)
        if (!digits.empty() || Digit(argument[i]) != 0)
            digits += char('0' + Digit(argument[i]));
    bool tooLarge = digits.size() > 10 || (digits.size() == 10 && digits > "4294967295");
    BrightnessPercent value = tooLarge ? 0xFFFFFFFF : BrightnessPercent(digits.empty() ? 0 : std::stoull(digits));
    return negative ? 0u - value : value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The user's locale decides what white space is: a UTF-8 one knows Unicode's.
    setlocale(LC_CTYPE, "C.UTF-8");
    FILE* file = fopen(MSVCRT_DIGITS, "r");
    if (!file)
        abort();
    char line[256];
    unsigned codePoint;
    int value;
    while (fgets(line, sizeof line, file))
        if (sscanf(line, "U+%x %d", &codePoint, &value) == 2 && codePoint <= 0xFFFF)
            digits[wchar_t(codePoint)] = value;
    fclose(file);
    if (digits.size() < 10)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring argument;
    for (size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = wchar_t(data[i] | data[i + 1] << 8);
        if (c == 0)
            break;
        argument += c;
    }
    if (PercentFromArgument(argument.c_str()) != Model(argument))
        abort();
    return 0;
}
