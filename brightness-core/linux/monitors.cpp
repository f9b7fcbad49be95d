// The monitor calls of the core on Linux. The display monitors are those that
// discovery finds (connectors, then the graphics cards' other buses), each with
// one physical monitor on its DDC bus; brightness is VCP feature 0x10, spoken
// over DDC/CI through i2c-dev.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include "brightness_core.h"
#include "ddc.h"
#include "discovery.h"
#include "reach.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <new>

// The empty range's level is never sent: the feature holds 16 bits.
static_assert(emptyRangeLevel > 0xFFFF, "the empty range's level must not fit VCP 0x10");

namespace {

// The display monitors of the last enumeration; an HMONITOR is an index + 1.
std::vector<DISPLAY_MONITOR> displayMonitors;
// Each one's monitor, opened by the enumeration, until GetPhysicalMonitorsFromHMONITOR hands it out.
std::vector<DDC_MONITOR*> openedMonitors;
MONITOR_REACH reach;

size_t DisplayIndex(HMONITOR hMonitor)
{
    return reinterpret_cast<uintptr_t>(hMonitor) - 1;
}

void CloseOpenedMonitors()
{
    for (DDC_MONITOR* monitor : openedMonitors)
        if (monitor)
            CloseMonitor(monitor);
    openedMonitors.clear();
}

}  // namespace

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC callback, LPARAM data)
{
    CloseOpenedMonitors();
    reach = MONITOR_REACH{};
    try {
        displayMonitors = FindDisplayMonitors();
        std::vector<std::string> buses;
        for (const DISPLAY_MONITOR& display : displayMonitors)
            buses.push_back(display.bus);
        std::vector<int> errors;
        openedMonitors = OpenMonitors(buses, errors);
        for (size_t i = 0; i < buses.size(); i++) {
            reach.displays += !buses[i].empty();
            reach.missing += errors[i] == ENOENT;
            reach.denied += errors[i] == EACCES || errors[i] == EPERM;
            reach.owned += errors[i] == EBUSY;
            reach.busy += errors[i] == EWOULDBLOCK;
            if (errors[i] == EBUSY && reach.driver.empty())
                reach.driver = AddressDriver(buses[i], ddcAddress);
        }
        // Without i2c-dev no bus shows, where no connector names one either (NVIDIA's driver).
        reach.missing += reach.missing == 0 && I2cDevMissing();
    } catch (const std::bad_alloc&) {
        displayMonitors.clear();
        CloseOpenedMonitors();
        return FALSE;
    }
    // Every monitor's brightness is asked for now: the replies come due together,
    // each on its own bus, rather than one wait after another.
    for (DDC_MONITOR* monitor : openedMonitors)
        if (monitor)
            RequestBrightness(*monitor);
    for (size_t i = 0; i < displayMonitors.size(); i++)
        if (!callback(reinterpret_cast<HMONITOR>(uintptr_t(i + 1)), nullptr, nullptr, data))
            break;
    return TRUE;
}

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD count)
{
    size_t index = DisplayIndex(hMonitor);
    if (index >= displayMonitors.size() || displayMonitors[index].bus.empty())
        return FALSE;
    *count = 1;
    return TRUE;
}

BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    size_t index = DisplayIndex(hMonitor);
    if (index >= openedMonitors.size() || !openedMonitors[index] || count != 1)
        return FALSE;
    physicalMonitors[0].hPhysicalMonitor = openedMonitors[index];
    openedMonitors[index] = nullptr;
    const std::wstring& description = displayMonitors[index].description;
    size_t length = std::min(description.size(), size_t(PHYSICAL_MONITOR_DESCRIPTION_SIZE - 1));
    wmemcpy(physicalMonitors[0].szPhysicalMonitorDescription, description.data(), length);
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
    if (!WriteBrightness(*static_cast<DDC_MONITOR*>(handle), level))
        return FALSE;
    reach.set++;
    return TRUE;
}

MONITOR_REACH LastMonitorReach()
{
    return reach;
}

BOOL WINAPI DestroyPhysicalMonitor(HANDLE handle)
{
    if (!handle)
        return FALSE;
    CloseMonitor(static_cast<DDC_MONITOR*>(handle));
    return TRUE;
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    BOOL result = TRUE;
    for (DWORD i = 0; i < count; i++)
        result = DestroyPhysicalMonitor(physicalMonitors[i].hPhysicalMonitor) && result;
    return result;
}
