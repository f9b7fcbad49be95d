// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

// The simulated provider writes the three outputs only when it returns TRUE.
BOOL WINAPI GetMonitorBrightness(HANDLE hMonitor, LPDWORD pdwMinimumBrightness, LPDWORD pdwCurrentBrightness,
                                 LPDWORD pdwMaximumBrightness);
BOOL WINAPI SetMonitorBrightness(HANDLE hMonitor, DWORD dwNewBrightness);
