// SPDX-License-Identifier: MIT
// Applies the percentage given as the one argument with the traced core, so that
// the suites see its exact trace lines on standard error.
#include "apply.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    ApplyPercent(argc == 2 ? BrightnessPercent(strtoul(argv[1], nullptr, 10)) : 0);
    return 0;
}
