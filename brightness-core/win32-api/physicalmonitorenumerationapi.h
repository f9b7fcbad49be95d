// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#define PHYSICAL_MONITOR_DESCRIPTION_SIZE 128

#pragma pack(push, 1)
typedef struct _PHYSICAL_MONITOR
{
    HANDLE hPhysicalMonitor;
    // May lack a terminator: a description that fills all 128 characters leaves no room for one,
    // so readers must stop at the array size.
    WCHAR szPhysicalMonitorDescription[PHYSICAL_MONITOR_DESCRIPTION_SIZE];
} PHYSICAL_MONITOR, *LPPHYSICAL_MONITOR;
#pragma pack(pop)

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD pdwNumberOfPhysicalMonitors);
// The simulation refuses an array size that differs from the count reported for that display.
BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD dwPhysicalMonitorArraySize,
                                            LPPHYSICAL_MONITOR pPhysicalMonitorArray);
BOOL WINAPI DestroyPhysicalMonitor(HANDLE hMonitor);
BOOL WINAPI DestroyPhysicalMonitors(DWORD dwPhysicalMonitorArraySize, LPPHYSICAL_MONITOR pPhysicalMonitorArray);
