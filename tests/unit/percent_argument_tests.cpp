// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "conversion_cases.h"
#include "percent_argument.h"

#include <clocale>
#include <cwchar>

// pallumo's own conversion on Linux, against the cases of msvcrt's wcstoul.
TEST(PercentFromArgument, ReadsAsWindowsDoes)
{
    // The user's locale decides what white space is; a UTF-8 one knows Unicode's.
    ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8"));
    for (const CONVERSION_CASE& c : conversionCases)
        EXPECT_EQ(c.expected, PercentFromArgument(c.argument)) << "argument of " << wcslen(c.argument) << " characters";
}
