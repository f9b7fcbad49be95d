// SPDX-License-Identifier: MIT
#include "brightness_core.h"

#include <highlevelmonitorconfigurationapi.h>

// Turns one percentage into a level for each monitor's own range and sets it.
// ApplyBrightnessPercent collects the monitors, passes them to SetPhysicalMonitors and releases
// them; the mapping here does the arithmetic. The division truncates: 33 percent of 10 to 60 is 10
// + 1650 / 100 = 26.
DWORD MapPercentToBrightness(BrightnessPercent percent, DWORD minimumBrightness, DWORD maximumBrightness)
{
    if (minimumBrightness >= maximumBrightness)
        return emptyRangeLevel;
    // A 64-bit product cannot wrap, so any percent of 100 or more ends at the maximum.
    uint64_t level = minimumBrightness + uint64_t(maximumBrightness - minimumBrightness) * percent / 100;
    return level > maximumBrightness ? maximumBrightness : DWORD(level);
}

static void SetPhysicalMonitors(BrightnessPercent percent,
                                const std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos)
{
    for (const PHYSICAL_MONITOR_INFO& monitorInfo : physicalMonitorInfos) {
        DWORD level = MapPercentToBrightness(percent, monitorInfo.minimumBrightness, monitorInfo.maximumBrightness);
        // A failed call is only traced, so one monitor that refuses does not keep the rest from
        // being set.
        BOOL succeeded = SetMonitorBrightness(monitorInfo.handle, level);
        // %d on purpose: the values print as signed 32-bit numbers.
        DebugTrace(L"Monitor=%ls, minBrightness=%d, maxBrightness=%d, currentBrightness=%d, succeeded=%d",
                   monitorInfo.description.c_str(), int(monitorInfo.minimumBrightness),
                   int(monitorInfo.maximumBrightness), int(monitorInfo.currentBrightness), int(succeeded));
    }
}

void ApplyBrightnessPercent(BrightnessPercent percent)
{
    std::vector<PHYSICAL_MONITOR_INFO> physicalMonitorInfos = CollectPhysicalMonitorInfos();
    SetPhysicalMonitors(percent, physicalMonitorInfos);
    // Released last, because the handles must stay valid while the levels are set.
    DestroyPhysicalMonitorInfos(physicalMonitorInfos);
}

#ifndef _WIN32
// Releases nothing, so the caller can apply further percentages to the same list.
void ApplyBrightnessPercentTo(BrightnessPercent percent, const std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos)
{
    SetPhysicalMonitors(percent, physicalMonitorInfos);
}
#endif
