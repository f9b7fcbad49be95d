// SPDX-License-Identifier: MIT
#include "brightness_core.h"

#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <new>

// Collects every display monitor; the enumeration never stops early.
BOOL CALLBACK MonitorEnumCallback(HMONITOR hMonitor, HDC, LPRECT, LPARAM data)
{
    auto monitors = reinterpret_cast<std::vector<HMONITOR>*>(data);
    try {
        monitors->push_back(hMonitor);
    } catch (const std::bad_alloc&) {
        // No exception may cross the system's enumeration; this display monitor is just left out.
    }
    return TRUE;
}

static void AppendMonitorInfo(const PHYSICAL_MONITOR& physicalMonitor, DWORD minimumBrightness, DWORD maximumBrightness,
                              DWORD currentBrightness, std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos)
{
    PHYSICAL_MONITOR_INFO monitorInfo;
    monitorInfo.handle = physicalMonitor.hPhysicalMonitor;
    monitorInfo.minimumBrightness = minimumBrightness;
    monitorInfo.maximumBrightness = maximumBrightness;
    monitorInfo.currentBrightness = currentBrightness;
    // The field need not be terminated: never read past it.
    const WCHAR* description = physicalMonitor.szPhysicalMonitorDescription;
    monitorInfo.description.assign(description, wcsnlen(description, PHYSICAL_MONITOR_DESCRIPTION_SIZE));
    physicalMonitorInfos.push_back(std::move(monitorInfo));
}

// Appends the physical monitors of one display monitor whose brightness can be read.
// Every handle obtained here ends up either in the list or released.
static void CollectFromDisplayMonitor(HMONITOR hMonitor, std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos)
{
    DWORD cMonitors = 0;
    if (!GetNumberOfPhysicalMonitorsFromHMONITOR(hMonitor, &cMonitors))
        return;

    // calloc fails, rather than wraps, when the total size does not fit.
    auto physicalMonitors = static_cast<PHYSICAL_MONITOR*>(calloc(cMonitors, sizeof(PHYSICAL_MONITOR)));
    if (!physicalMonitors && cMonitors != 0)
        return;
    if (!GetPhysicalMonitorsFromHMONITOR(hMonitor, cMonitors, physicalMonitors)) {
        free(physicalMonitors);
        return;
    }

    const size_t firstOfDisplay = physicalMonitorInfos.size();
    DWORD i = 0;
    try {
        for (; i < cMonitors; i++) {
            DWORD minimumBrightness = 0, currentBrightness = 0, maximumBrightness = 0;
            if (!GetMonitorBrightness(physicalMonitors[i].hPhysicalMonitor, &minimumBrightness, &currentBrightness,
                                      &maximumBrightness)) {
                DestroyPhysicalMonitor(physicalMonitors[i].hPhysicalMonitor);
                continue;
            }
            AppendMonitorInfo(physicalMonitors[i], minimumBrightness, maximumBrightness, currentBrightness,
                              physicalMonitorInfos);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: this display monitor contributes nothing.
        for (size_t k = firstOfDisplay; k < physicalMonitorInfos.size(); k++)
            DestroyPhysicalMonitor(physicalMonitorInfos[k].handle);
        physicalMonitorInfos.erase(physicalMonitorInfos.begin() + std::ptrdiff_t(firstOfDisplay),
                                   physicalMonitorInfos.end());
        DestroyPhysicalMonitors(cMonitors - i, physicalMonitors + i);
    }
    free(physicalMonitors);
}

std::vector<PHYSICAL_MONITOR_INFO> CollectPhysicalMonitorInfos()
{
    std::vector<PHYSICAL_MONITOR_INFO> physicalMonitorInfos;
    std::vector<HMONITOR> monitors;
    if (!EnumDisplayMonitors(nullptr, nullptr, MonitorEnumCallback, reinterpret_cast<LPARAM>(&monitors)))
        return physicalMonitorInfos;
    for (HMONITOR hMonitor : monitors)
        CollectFromDisplayMonitor(hMonitor, physicalMonitorInfos);
    return physicalMonitorInfos;
}

void DestroyPhysicalMonitorInfos(std::vector<PHYSICAL_MONITOR_INFO>& physicalMonitorInfos)
{
    for (const PHYSICAL_MONITOR_INFO& monitorInfo : physicalMonitorInfos)
        DestroyPhysicalMonitor(monitorInfo.handle);
    physicalMonitorInfos.clear();
}
