// SPDX-License-Identifier: MIT
// Pallumo's argument conversion, case by case: what msvcrt's wcstoul gives with
// a 32-bit unsigned long. The Windows build is checked against msvcrt itself
// with these, and the Linux build's own conversion against them too.
#pragma once

#include "brightness_core.h"

struct CONVERSION_CASE
{
    const wchar_t* argument;
    BrightnessPercent expected;
};

const CONVERSION_CASE conversionCases[] = {
    {L"70", 70},
    {L"0", 0},
    {L"100", 100},
    {L"150", 150},
    {L"75abc", 75},
    {L"abc", 0},
    {L"", 0},
    {L"  \t42", 42},
    {L"+30", 30},
    {L"-1", 0xFFFFFFFF},
    {L"-100", 0xFFFFFF9C},
    {L"- 5", 0},
    {L"+-5", 0},
    {L"4294967295", 0xFFFFFFFF},
    {L"4294967296", 0xFFFFFFFF},
    {L"99999999999999999999999", 0xFFFFFFFF},
    {L"18446744073709551617", 0xFFFFFFFF},  // past 64 bits too
    {L"-4294967295", 1},
    {L"-4294967296", 1},  // clamped to 0xFFFFFFFF, then negated
    {L"0x20", 0},
    {L"007", 7},
    {L"5 0", 5},
    {L"\uFF17\uFF10", 70},         // fullwidth digits
    {L"\u0667\u0665", 75},         // Arabic-Indic digits
    {L"\u0967\u0966\u0966", 100},  // Devanagari digits
    {L"1\u0E55", 15},              // Thai, after an ASCII digit
    {L"\u3000\u2003 9", 9},        // ideographic and em space
    {L"\u00B2", 0},                // superscript two is no decimal digit
    {L"\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669", 0xFFFFFFFF},
};
