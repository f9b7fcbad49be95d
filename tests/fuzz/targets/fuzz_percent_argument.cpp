// Any argument, as UTF-16 code units like a Windows command line's: pallumo's
// conversion gives what a plain model of msvcrt's wcstoul (32-bit unsigned long,
// base 10) gives.
#include "percent_argument.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

// The decimal digit blocks msvcrt reads, by their zeros.
const unsigned digitZeros[] = {0x0030, 0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0C66,
                               0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};

int Digit(wchar_t c)
{
    for (unsigned zero : digitZeros)
        if (unsigned(c) - zero < 10)
            return int(unsigned(c) - zero);
    return -1;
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
