/*
 * Feeds PercentFromArgument a table of wide-string arguments and compares each result with a fixed
 * 32-bit value, covering leading white space, signs, trailing text and numbers past the range. A
 * mismatch prints the argument, and the remaining cases still run.
 */
#include <gtest/gtest.h>

#include "percent_argument.h"

TEST(PercentFromArgument, ConvertsLikeA32BitWcstoul)
{
    struct CASE
    {
        const wchar_t* argument;
        BrightnessPercent expected;
    } cases[] = {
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
        {L"4294967295", 0xFFFFFFFF},
        {L"4294967296", 0xFFFFFFFF},
        {L"99999999999999999999999", 0xFFFFFFFF},
        {L"-4294967296", 0xFFFFFFFF},
        {L"0x20", 0},
        {L"007", 7},
        {L"5 0", 5},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.expected, PercentFromArgument(c.argument)) << "argument \"" << testing::PrintToString(std::wstring(c.argument)) << "\"";
}
