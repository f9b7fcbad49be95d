// The monitor calls of the core on Linux. The display monitors are those that
// discovery finds (connectors, then the graphics cards' other buses), each with
// one physical monitor: on its DDC bus, where brightness is VCP feature 0x10,
// spoken over DDC/CI through i2c-dev; or a backlight device, for a laptop panel
// and for a monitor whose DDC/CI a kernel driver owns.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include <systemd/sd-bus.h>

#include "backlight.h"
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

// A physical monitor's handle: one of the two.
struct PHYSICAL
{
    DDC_MONITOR* ddc;
    BACKLIGHT* backlight;
};

// The display monitors of the last enumeration; an HMONITOR is an index + 1.
std::vector<DISPLAY_MONITOR> displayMonitors;
// Each one's monitor, opened by the enumeration, until GetPhysicalMonitorsFromHMONITOR hands it out.
std::vector<PHYSICAL*> openedMonitors;
MONITOR_REACH reach;

size_t DisplayIndex(HMONITOR hMonitor)
{
    return reinterpret_cast<uintptr_t>(hMonitor) - 1;
}

void ClosePhysical(PHYSICAL* physical)
{
    if (physical->ddc)
        CloseMonitor(physical->ddc);
    if (physical->backlight)
        CloseBacklight(physical->backlight);
    delete physical;
}

void CloseOpenedMonitors()
{
    for (PHYSICAL* physical : openedMonitors)
        if (physical)
            ClosePhysical(physical);
    openedMonitors.clear();
}

PHYSICAL* NewPhysical(DDC_MONITOR* ddc, BACKLIGHT* backlight)
{
    auto physical = new (std::nothrow) PHYSICAL{ddc, backlight};
    if (!physical && ddc)
        CloseMonitor(ddc);
    if (!physical && backlight)
        CloseBacklight(backlight);
    return physical;
}

// The DDC/CI monitors: their buses opened and locked, every one's brightness
// asked for now, so that the replies come due together, each on its own bus.
void OpenDdcMonitors()
{
    std::vector<std::string> buses;
    for (const DISPLAY_MONITOR& display : displayMonitors)
        buses.push_back(display.backlight.empty() ? display.bus : std::string());
    std::vector<int> errors;
    std::vector<DDC_MONITOR*> monitors = OpenMonitors(buses, errors);
    for (size_t i = 0; i < buses.size(); i++) {
        reach.displays += !buses[i].empty();
        reach.missing += errors[i] == ENOENT;
        reach.denied += errors[i] == EACCES || errors[i] == EPERM;
        reach.owned += errors[i] == EBUSY;
        reach.busy += errors[i] == EWOULDBLOCK;
        if (errors[i] == EBUSY && reach.driver.empty())
            reach.driver = AddressDriver(buses[i], ddcAddress);
        openedMonitors[i] = monitors[i] ? NewPhysical(monitors[i], nullptr) : nullptr;
    }
    for (PHYSICAL* physical : openedMonitors)
        if (physical)
            RequestBrightness(*physical->ddc);
}

// The backlights, while the DDC/CI replies are awaited: one connection to the
// system bus serves them all.
void OpenBacklights()
{
    sd_bus* bus = nullptr;
    for (size_t i = 0; i < displayMonitors.size(); i++) {
        const DISPLAY_MONITOR& display = displayMonitors[i];
        if (display.backlight.empty())
            continue;
        reach.displays++;
        reach.backlights++;
        if (!bus)
            bus = OpenSystemBus();
        if (BACKLIGHT* backlight = OpenBacklight(display.backlight, display.panel, bus))
            openedMonitors[i] = NewPhysical(nullptr, backlight);
    }
    sd_bus_unref(bus);
}

}  // namespace

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC callback, LPARAM data)
{
    CloseOpenedMonitors();
    reach = MONITOR_REACH{};
    try {
        displayMonitors = FindDisplayMonitors();
        openedMonitors.assign(displayMonitors.size(), nullptr);
        OpenDdcMonitors();
        OpenBacklights();
    } catch (const std::bad_alloc&) {
        displayMonitors.clear();
        CloseOpenedMonitors();
        return FALSE;
    }
    // Without i2c-dev no bus shows, where no connector names one either (NVIDIA's driver).
    reach.missing += reach.missing == 0 && I2cDevMissing();
    for (size_t i = 0; i < displayMonitors.size(); i++)
        if (!callback(reinterpret_cast<HMONITOR>(uintptr_t(i + 1)), nullptr, nullptr, data))
            break;
    return TRUE;
}

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD count)
{
    size_t index = DisplayIndex(hMonitor);
    if (index >= displayMonitors.size() ||
        (displayMonitors[index].bus.empty() && displayMonitors[index].backlight.empty()))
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
    auto physical = static_cast<PHYSICAL*>(handle);
    if (physical->backlight) {
        *minimum = physical->backlight->minimum;
        *current = physical->backlight->current;
        *maximum = physical->backlight->maximum;
        return TRUE;
    }
    if (!ReadBrightness(*physical->ddc, current, maximum))
        return FALSE;
    *minimum = 0;  // DDC/CI knows no other minimum
    return TRUE;
}

BOOL WINAPI SetMonitorBrightness(HANDLE handle, DWORD level)
{
    auto physical = static_cast<PHYSICAL*>(handle);
    bool set = physical->backlight ? SetBacklight(*physical->backlight, level) : WriteBrightness(*physical->ddc, level);
    if (!set) {
        reach.refused += physical->backlight != nullptr;
        return FALSE;
    }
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
    ClosePhysical(static_cast<PHYSICAL*>(handle));
    return TRUE;
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    BOOL result = TRUE;
    for (DWORD i = 0; i < count; i++)
        result = DestroyPhysicalMonitor(physicalMonitors[i].hPhysicalMonitor) && result;
    return result;
}
