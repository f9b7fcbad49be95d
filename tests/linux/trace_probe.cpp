// Applies the percentage given as the one argument with the traced core, so that
// tests see the exact trace lines of the Linux monitors on standard error.
#include "brightness_core.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    ApplyBrightnessPercent(argc == 2 ? BrightnessPercent(strtoul(argv[1], nullptr, 10)) : 0);
    return 0;
}
