// SPDX-License-Identifier: MIT
// The monitor calls of the core on Linux, over the screens that one enumeration
// finds (screens.h): each display monitor is one screen with one physical
// monitor, and both handles point to its record. The enumeration lives until
// the last physical monitor it handed out is destroyed.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include "brightness_core.h"
#include "screens.h"

#include <algorithm>
#include <cwchar>
#include <new>

// The empty range's level is never sent: the feature holds 16 bits.
static_assert(emptyRangeLevel > 0xFFFF, "the empty range's level must not fit VCP 0x10");

namespace {

SCREEN& ScreenOf(HANDLE handle)
{
    return *static_cast<SCREEN*>(handle);
}

}  // namespace

// Only the screens that were found, opened and read are display monitors here:
// each of them is the caller's to get and destroy, as physical monitors are.
BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC callback, LPARAM data)
{
    auto enumeration = new (std::nothrow) SCREENS;
    if (!enumeration)
        return FALSE;
    try {
        *enumeration = FindScreens();
    } catch (const std::bad_alloc&) {
        delete enumeration;
        return FALSE;
    }
    for (SCREEN& screen : enumeration->items) {
        if (!screen.read)
            continue;
        screen.owner = enumeration;
        enumeration->handles++;
    }
    if (enumeration->handles == 0) {
        delete enumeration;
        return TRUE;
    }
    for (SCREEN& screen : enumeration->items)
        if (screen.owner && !callback(reinterpret_cast<HMONITOR>(&screen), nullptr, nullptr, data))
            break;
    return TRUE;
}

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR, LPDWORD count)
{
    *count = 1;
    return TRUE;
}

BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    if (count != 1)
        return FALSE;
    const SCREEN& screen = *reinterpret_cast<SCREEN*>(hMonitor);
    physicalMonitors[0].hPhysicalMonitor = reinterpret_cast<HANDLE>(hMonitor);
    size_t length = std::min(screen.name.size(), size_t(PHYSICAL_MONITOR_DESCRIPTION_SIZE - 1));
    wmemcpy(physicalMonitors[0].szPhysicalMonitorDescription, screen.name.data(), length);
    physicalMonitors[0].szPhysicalMonitorDescription[length] = L'\0';
    return TRUE;
}

BOOL WINAPI GetMonitorBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum)
{
    const SCREEN& screen = ScreenOf(handle);
    if (!screen.read)
        return FALSE;
    *minimum = screen.minimum;
    *current = screen.current;
    *maximum = screen.maximum;
    return TRUE;
}

BOOL WINAPI SetMonitorBrightness(HANDLE handle, DWORD level)
{
    return SetScreen(ScreenOf(handle), level) ? TRUE : FALSE;
}

BOOL WINAPI DestroyPhysicalMonitor(HANDLE handle)
{
    if (!handle)
        return FALSE;
    SCREEN& screen = ScreenOf(handle);
    CloseScreen(screen);
    if (SCREENS* enumeration = screen.owner) {
        screen.owner = nullptr;
        if (--enumeration->handles == 0)
            delete enumeration;
    }
    return TRUE;
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    BOOL result = TRUE;
    for (DWORD i = 0; i < count; i++)
        result = DestroyPhysicalMonitor(physicalMonitors[i].hPhysicalMonitor) && result;
    return result;
}

namespace {

// Sets and traces the screens that were read, but those passed over.
template <typename PASS_OVER>
SCREENS ApplyToScreens(BrightnessPercent percent, PASS_OVER passOver)
{
    SCREENS screens = FindScreens();
    std::vector<PHYSICAL_MONITOR_INFO> physicalMonitorInfos;
    for (SCREEN& screen : screens.items) {
        if (!screen.read || passOver(screen))
            continue;
        PHYSICAL_MONITOR_INFO monitorInfo;
        monitorInfo.handle = &screen;
        monitorInfo.minimumBrightness = screen.minimum;
        monitorInfo.maximumBrightness = screen.maximum;
        monitorInfo.currentBrightness = screen.current;
        monitorInfo.description = screen.name.substr(0, PHYSICAL_MONITOR_DESCRIPTION_SIZE - 1);
        physicalMonitorInfos.push_back(std::move(monitorInfo));
    }
    ApplyBrightnessPercentTo(percent, physicalMonitorInfos);
    CloseScreens(screens);
    return screens;
}

}  // namespace

SCREENS ApplyBrightnessPercentToScreens(BrightnessPercent percent)
{
    return ApplyToScreens(percent, [](const SCREEN&) { return false; });
}

SCREENS FollowPanel(BrightnessPercent percent, const std::string& panelBacklight)
{
    // A monitor keeps its settings in NVRAM, which wears: one already at the level is not set again.
    return ApplyToScreens(percent, [percent, &panelBacklight](const SCREEN& screen) {
        return screen.backlight == panelBacklight ||
               MapPercentToBrightness(percent, screen.minimum, screen.maximum) == screen.current;
    });
}
