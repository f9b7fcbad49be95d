// SPDX-License-Identifier: MIT
/* The floor for Pallumo's benchmark: the same platform calls in plain C with
   fixed arrays (split the command line, enumerate, count, fetch, read, set,
   release) and no C++ runtime. */
#include <windows.h>
#include <shellapi.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

// Sets the attached monitors to the percentage given as the single argument. AddDisplay first
// gathers the display handles into the static array; wWinMain then walks it, taking each display's
// physical monitors into one reused buffer and releasing them before the next display.
#define MAX_DISPLAYS 16
#define MAX_PHYSICAL 16

static HMONITOR displays[MAX_DISPLAYS];
static int displayCount;

static BOOL CALLBACK AddDisplay(HMONITOR hMonitor, HDC hdc, LPRECT clipRect, LPARAM data)
{
    (void)hdc, (void)clipRect, (void)data;
    // Displays past the sixteenth are dropped, while the enumeration still runs to its end.
    if (displayCount < MAX_DISPLAYS)
        displays[displayCount++] = hMonitor;
    return TRUE;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand)
{
    PHYSICAL_MONITOR physical[MAX_PHYSICAL];
    int cArgs = 0, d;
    DWORD percent = 0, i;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &cArgs);
    (void)instance, (void)previousInstance, (void)commandLine, (void)showCommand;
    // Digits are read up to the first other character: "50%" gives 50, "abc" gives 0. Without
    // exactly one argument, percent stays 0, the minimum.
    if (args && cArgs == 2)
        for (i = 0; args[1][i] >= L'0' && args[1][i] <= L'9'; i++)
            percent = percent * 10 + (args[1][i] - L'0');
    LocalFree(args);
    if (!EnumDisplayMonitors(NULL, NULL, AddDisplay, 0))
        return 0;
    for (d = 0; d < displayCount; d++) {
        DWORD count = 0;
        // The count is tested before the fetch, which would otherwise write past the end of
        // physical.
        if (!GetNumberOfPhysicalMonitorsFromHMONITOR(displays[d], &count) || count > MAX_PHYSICAL ||
            !GetPhysicalMonitorsFromHMONITOR(displays[d], count, physical))
            continue;
        for (i = 0; i < count; i++) {
            DWORD minimum = 0, current = 0, maximum = 0;
            // Requiring minimum below maximum keeps the unsigned subtraction from wrapping. A
            // range of 20 to 80 at 50 percent gives 20 + 60 * 50 / 100 = 50.
            if (GetMonitorBrightness(physical[i].hPhysicalMonitor, &minimum, &current, &maximum) && minimum < maximum)
                SetMonitorBrightness(physical[i].hPhysicalMonitor,
                                     minimum + (DWORD)((ULONGLONG)(maximum - minimum) * percent / 100));
        }
        DestroyPhysicalMonitors(count, physical);
    }
    return 0;
}
