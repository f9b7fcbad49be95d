// SPDX-License-Identifier: MIT
// The Monitor Configuration calls, taken from dxva2.dll in the system directory
// and nowhere else. dxva2 is not one of the known DLLs that Windows always loads
// from there: imported the usual way, a dxva2.dll lying beside the program would
// be loaded in its place. Without the library every call fails, which the core
// treats as having no monitors.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include <cwchar>

namespace {

HMODULE LoadSystemDxva2()
{
    HMODULE dxva2 = LoadLibraryExW(L"dxva2.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without KB2533623 does not know the flag: name the file by its full
    // path, and have its own dependencies looked for beside it, in the system
    // directory, rather than beside the program.
    if (!dxva2 && GetLastError() == ERROR_INVALID_PARAMETER) {
        WCHAR path[MAX_PATH];
        UINT length = GetSystemDirectoryW(path, MAX_PATH);
        if (length && length < MAX_PATH - 11) {
            wcscpy(path + length, L"\\dxva2.dll");
            dxva2 = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    return dxva2;
}

struct DXVA2_FUNCTIONS
{
    decltype(&GetNumberOfPhysicalMonitorsFromHMONITOR) getNumberOfPhysicalMonitorsFromHMONITOR;
    decltype(&GetPhysicalMonitorsFromHMONITOR) getPhysicalMonitorsFromHMONITOR;
    decltype(&GetMonitorBrightness) getMonitorBrightness;
    decltype(&SetMonitorBrightness) setMonitorBrightness;
    decltype(&DestroyPhysicalMonitor) destroyPhysicalMonitor;
    decltype(&DestroyPhysicalMonitors) destroyPhysicalMonitors;
};

template <typename FUNCTION>
void Find(HMODULE dxva2, const char* name, FUNCTION& function)
{
    function = reinterpret_cast<FUNCTION>(reinterpret_cast<void*>(GetProcAddress(dxva2, name)));
}

// Loaded on first use and kept for the life of the process; a missing function stays null.
const DXVA2_FUNCTIONS& Dxva2()
{
    static DXVA2_FUNCTIONS functions;
    static bool loaded;
    if (!loaded) {
        loaded = true;
        if (HMODULE dxva2 = LoadSystemDxva2()) {
            Find(dxva2, "GetNumberOfPhysicalMonitorsFromHMONITOR", functions.getNumberOfPhysicalMonitorsFromHMONITOR);
            Find(dxva2, "GetPhysicalMonitorsFromHMONITOR", functions.getPhysicalMonitorsFromHMONITOR);
            Find(dxva2, "GetMonitorBrightness", functions.getMonitorBrightness);
            Find(dxva2, "SetMonitorBrightness", functions.setMonitorBrightness);
            Find(dxva2, "DestroyPhysicalMonitor", functions.destroyPhysicalMonitor);
            Find(dxva2, "DestroyPhysicalMonitors", functions.destroyPhysicalMonitors);
        }
    }
    return functions;
}

}  // namespace

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD count)
{
    auto function = Dxva2().getNumberOfPhysicalMonitorsFromHMONITOR;
    return function ? function(hMonitor, count) : FALSE;
}

BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    auto function = Dxva2().getPhysicalMonitorsFromHMONITOR;
    return function ? function(hMonitor, count, physicalMonitors) : FALSE;
}

BOOL WINAPI GetMonitorBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum)
{
    auto function = Dxva2().getMonitorBrightness;
    return function ? function(handle, minimum, current, maximum) : FALSE;
}

BOOL WINAPI SetMonitorBrightness(HANDLE handle, DWORD level)
{
    auto function = Dxva2().setMonitorBrightness;
    return function ? function(handle, level) : FALSE;
}

BOOL WINAPI DestroyPhysicalMonitor(HANDLE handle)
{
    auto function = Dxva2().destroyPhysicalMonitor;
    return function ? function(handle) : FALSE;
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    auto function = Dxva2().destroyPhysicalMonitors;
    return function ? function(count, physicalMonitors) : FALSE;
}
