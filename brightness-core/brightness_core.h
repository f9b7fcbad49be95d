// SPDX-License-Identifier: MIT
// The brightness core: lists the physical monitors and sets all of them to a
// percentage of their own brightness range.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

#include "brightness_map.h"

struct PHYSICAL_MONITOR_INFO
{
    HANDLE handle = nullptr;
    DWORD minimumBrightness = 0;
    DWORD maximumBrightness = 0;
    DWORD currentBrightness = 0;
    std::wstring description;
};

// Queries every physical monitor afresh; those whose brightness cannot be read
// are left out. The caller owns the handles in the list and gives them back with
// DestroyPhysicalMonitorInfos.
std::vector<PHYSICAL_MONITOR_INFO> CollectPhysicalMonitorInfos();
void DestroyPhysicalMonitorInfos(std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos);

void ApplyBrightnessPercent(BrightnessPercent percent);
#ifndef _WIN32
// The same for monitors the caller collected, and destroys, itself.
void ApplyBrightnessPercentTo(BrightnessPercent percent,
                              const std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos);
#endif

// Writes one formatted line and then "\r\n" to the debugger output; the silent
// build of the core keeps the call but writes nothing.
void DebugTrace(const wchar_t* format, ...);
