// Applies the percentage given as the one argument with the traced core.
#include "brightness_core.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    ApplyBrightnessPercent(argc == 2 ? BrightnessPercent(wcstoul(argv[1], nullptr, 10)) : 0);
    return 0;
}
