// The monitor calls of the core on Linux. The display monitors are the connected
// DRM connectors, each with one physical monitor on the connector's DDC bus;
// brightness is VCP feature 0x10, spoken over DDC/CI through i2c-dev.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include "brightness_core.h"
#include "ddc.h"
#include "discovery.h"

#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <new>

// The empty range's level is never sent: the feature holds 16 bits.
static_assert(emptyRangeLevel > 0xFFFF, "the empty range's level must not fit VCP 0x10");

namespace {

// The display monitors of the last enumeration; an HMONITOR is an index + 1.
std::vector<DISPLAY_MONITOR> displayMonitors;

const DISPLAY_MONITOR* FindDisplayMonitor(HMONITOR hMonitor)
{
    size_t index = reinterpret_cast<uintptr_t>(hMonitor) - 1;
    return index < displayMonitors.size() ? &displayMonitors[index] : nullptr;
}

}  // namespace

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC callback, LPARAM data)
{
    try {
        displayMonitors = FindDisplayMonitors();
    } catch (const std::bad_alloc&) {
        displayMonitors.clear();
        return FALSE;
    }
    for (size_t i = 0; i < displayMonitors.size(); i++)
        if (!callback(reinterpret_cast<HMONITOR>(uintptr_t(i + 1)), nullptr, nullptr, data))
            break;
    return TRUE;
}

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD count)
{
    const DISPLAY_MONITOR* display = FindDisplayMonitor(hMonitor);
    if (!display || display->bus.empty())
        return FALSE;
    *count = 1;
    return TRUE;
}

BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    const DISPLAY_MONITOR* display = FindDisplayMonitor(hMonitor);
    if (!display || display->bus.empty() || count != 1)
        return FALSE;
    int fd = OpenBus(display->bus, ddcAddress);
    if (fd < 0)
        return FALSE;
    auto monitor = new (std::nothrow) DDC_MONITOR{fd, Now()};
    if (!monitor) {
        close(fd);
        return FALSE;
    }
    physicalMonitors[0].hPhysicalMonitor = monitor;
    size_t length = std::min(display->description.size(), size_t(PHYSICAL_MONITOR_DESCRIPTION_SIZE - 1));
    wmemcpy(physicalMonitors[0].szPhysicalMonitorDescription, display->description.data(), length);
    physicalMonitors[0].szPhysicalMonitorDescription[length] = L'\0';
    return TRUE;
}

BOOL WINAPI GetMonitorBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum)
{
    if (!ReadBrightness(*static_cast<DDC_MONITOR*>(handle), current, maximum))
        return FALSE;
    *minimum = 0;  // DDC/CI knows no other minimum
    return TRUE;
}

BOOL WINAPI SetMonitorBrightness(HANDLE handle, DWORD level)
{
    return WriteBrightness(*static_cast<DDC_MONITOR*>(handle), level);
}

BOOL WINAPI DestroyPhysicalMonitor(HANDLE handle)
{
    auto monitor = static_cast<DDC_MONITOR*>(handle);
    if (!monitor)
        return FALSE;
    close(monitor->fd);
    delete monitor;
    return TRUE;
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    BOOL result = TRUE;
    for (DWORD i = 0; i < count; i++)
        result = DestroyPhysicalMonitor(physicalMonitors[i].hPhysicalMonitor) && result;
    return result;
}
