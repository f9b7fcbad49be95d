// SPDX-License-Identifier: MIT
// Checks Pallumo's argument conversion (the Windows build's, or the Linux
// build's compiled for Windows) against msvcrt's own wcstoul: a table of cases
// with their expected values, then a million generated arguments that mix
// white space, signs, digits of every block msvcrt reads and of others, letters,
// long runs and values around multiples of 2^32. Prints the mismatches and a
// summary line.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "conversion_cases.h"
#include "escape.h"
#include "percent_argument.h"

typedef unsigned long(__cdecl* WCSTOUL)(const wchar_t*, wchar_t**, int);

namespace {

// The zeros of the decimal digit blocks msvcrt reads, every one of them, and of
// blocks of Unicode decimal digits it does not read (Sinhala Lith, Limbu, New
// Tai Lue, Tai Tham Hora, Balinese, Vai, Myanmar Shan, Meetei Mayek), which end a number.
const wchar_t zeros[] = {L'0',   0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0C66,
                         0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};
const wchar_t otherZeros[] = {0x0DE6, 0x1946, 0x19D0, 0x1A80, 0x1B50, 0xA620, 0x1090, 0xABF0};
const wchar_t spaces[] = {L' ', L'\t', L'\n', L'\v', L'\f', L'\r', 0x00A0, 0x2003, 0x3000};
const wchar_t others[] = {L'a', L'Z', L'x', L'.', L',', L'_', L'%', 0x00E9, 0x4E00, L'+', L'-'};

unsigned long long state = 0x2545F4914F6CDD1DULL;

unsigned Next(unsigned bound)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return unsigned(state % bound);
}

template <size_t N>
wchar_t Pick(const wchar_t (&set)[N])
{
    return set[Next(N)];
}

// Mostly a digit msvcrt reads; now and then one it does not.
wchar_t PickZero()
{
    return Next(8) ? Pick(zeros) : Pick(otherZeros);
}

void AppendNumber(std::wstring& argument, unsigned long long value, bool mixedBlocks)
{
    std::wstring digits = std::to_wstring(value);
    wchar_t zero = Pick(zeros);
    for (wchar_t digit : digits)
        argument += wchar_t((mixedBlocks ? PickZero() : zero) + (digit - L'0'));
}

std::wstring Generate()
{
    std::wstring argument;
    for (unsigned n = Next(3) ? Next(3) : 0; n; n--)
        argument += Pick(spaces);
    switch (Next(4)) {
    case 0:
        argument += L'-';
        break;
    case 1:
        argument += L'+';
        break;
    }
    switch (Next(5)) {
    case 0:  // around a multiple of 2^32
        AppendNumber(argument, (1ULL << 32) * Next(4) + Next(5) - 2, Next(4) == 0);
        break;
    case 1:  // a long run
        for (unsigned n = 10 + Next(30); n; n--)
            argument += wchar_t(PickZero() + Next(10));
        break;
    case 2:
        AppendNumber(argument, Next(1000), Next(2) == 0);
        break;
    case 3:
        AppendNumber(argument, state >> Next(64), Next(3) == 0);
        break;
    }
    for (unsigned n = Next(4); n; n--)
        argument += Next(2) ? Pick(others) : Next(2) ? wchar_t(PickZero() + Next(10)) : Pick(spaces);
    return argument;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    unsigned long count = argc > 1 ? wcstoul(argv[1], nullptr, 10) : 1000000;
    auto platform =
        reinterpret_cast<WCSTOUL>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"msvcrt.dll"), "wcstoul")));
    if (!platform) {
        printf("msvcrt.dll has no wcstoul\n");
        return 2;
    }
    unsigned failed = 0;
    for (const CONVERSION_CASE& c : conversionCases) {
        BrightnessPercent converted = PercentFromArgument(c.argument);
        if (converted != c.expected || platform(c.argument, nullptr, 10) != c.expected) {
            printf("case \"%s\": expected %lu, got %lu, msvcrt %lu\n",
                   EscapeText(c.argument, wcslen(c.argument)).c_str(), static_cast<unsigned long>(c.expected),
                   static_cast<unsigned long>(converted), platform(c.argument, nullptr, 10));
            failed++;
        }
    }
    unsigned long mismatches = 0;
    for (unsigned long i = 0; i < count; i++) {
        std::wstring argument = Generate();
        unsigned long expected = platform(argument.c_str(), nullptr, 10);
        BrightnessPercent converted = PercentFromArgument(argument.c_str());
        if (converted != expected && ++mismatches <= 10)
            printf("generated \"%s\": msvcrt %lu, got %lu\n", EscapeText(argument.c_str(), argument.size()).c_str(),
                   expected, static_cast<unsigned long>(converted));
    }
    printf("cases %u failed; generated %lu mismatches of %lu\n", failed, mismatches, count);
    return failed || mismatches ? 1 : 0;
}
