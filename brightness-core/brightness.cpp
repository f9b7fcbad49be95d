// SPDX-License-Identifier: MIT
// The mapping of a percentage to a level, which every build shares; and, where
// the Monitor Configuration calls are (Windows, and the unit tests' simulated
// monitors), setting every physical monitor through them.
#ifdef MONITOR_CONFIGURATION_API
#include "brightness_core.h"

#include <highlevelmonitorconfigurationapi.h>
#else
#include "brightness_map.h"
#endif

uint32_t MapPercentToBrightness(BrightnessPercent percent, uint32_t minimumBrightness, uint32_t maximumBrightness)
{
    if (minimumBrightness >= maximumBrightness)
        return emptyRangeLevel;
    // A 64-bit product cannot wrap, so any percent of 100 or more ends at the maximum.
    uint64_t level = minimumBrightness + uint64_t(maximumBrightness - minimumBrightness) * percent / 100;
    return level > maximumBrightness ? maximumBrightness : uint32_t(level);
}

#ifdef MONITOR_CONFIGURATION_API
static void SetPhysicalMonitors(BrightnessPercent percent,
                                const std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos)
{
    for (const PHYSICAL_MONITOR_INFO& monitorInfo : physicalMonitorInfos) {
        DWORD level = MapPercentToBrightness(percent, monitorInfo.minimumBrightness, monitorInfo.maximumBrightness);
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
    DestroyPhysicalMonitorInfos(physicalMonitorInfos);
}

#ifndef _WIN32
void ApplyBrightnessPercentTo(BrightnessPercent percent, const std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos)
{
    SetPhysicalMonitors(percent, physicalMonitorInfos);
}
#endif
#endif
