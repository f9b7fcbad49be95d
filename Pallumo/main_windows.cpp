// SPDX-License-Identifier: MIT
// Pallumo: sets every monitor to the percentage given as the one argument.
// Windowed subsystem, so it opens no console; it shows and writes nothing.
#include <windows.h>
#include <shellapi.h>

#include "brightness_core.h"
#include "percent_argument.h"

int WinEntry(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int cArgs = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &cArgs);
    BrightnessPercent percent = args && cArgs == 2 ? PercentFromArgument(args[1]) : 0;
    LocalFree(args);
    ApplyBrightnessPercent(percent);
    return 0;
}

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand)
{
    return WinEntry(instance, previousInstance, commandLine, showCommand);
}
