// SPDX-License-Identifier: MIT
#include "fake_win32.h"

#include <highlevelmonitorconfigurationapi.h>
#include <physicalmonitorenumerationapi.h>

#include "monitor_sim.h"

#include <stdexcept>

namespace {

// Filled through RecordCall and emptied by FakeLoadScenario. FakeCalls hands out a reference to
// it, so what a test holds changes with the next call or scenario.
std::vector<std::string> calls;
std::vector<std::wstring> debugWrites;
// A depth and not a flag, so that leaving a nested call doesn't end the outer one. It is zero
// before any constructor runs, so operator new may ask for it during start-up.
int platformDepth;

// Marks the time spent inside a platform call, where tests do not inject failures.
struct PLATFORM_CALL
{
    PLATFORM_CALL() { platformDepth++; }
    ~PLATFORM_CALL() { platformDepth--; }
};

void RecordCall(const std::string& line)
{
    calls.push_back(line);
}

// Display monitor handles are the scenario's display numbers, counted from 1.
HMONITOR MonitorHandle(size_t display)
{
    // Adding 1 keeps the first display's handle from being null.
    return reinterpret_cast<HMONITOR>(display + 1);
}

size_t DisplayIndex(HMONITOR hMonitor)
{
    return reinterpret_cast<size_t>(hMonitor) - 1;
}

}  // namespace

void FakeLoadScenario(const std::string& scenarioText, bool recordCalls)
{
    SIM_SCENARIO scenario;
    std::string error;
    // Parsed before anything is cleared: a bad scenario throws and leaves the previous logs and
    // simulation as they were.
    if (!ParseScenario(scenarioText, scenario, error))
        throw std::invalid_argument(error);
    calls.clear();
    debugWrites.clear();
    // With a null callback the simulation has nowhere to report its calls, so FakeCalls stays
    // empty for this scenario.
    SimStart(scenario, recordCalls ? RecordCall : nullptr);
}

const std::vector<std::string>& FakeCalls()
{
    return calls;
}

const std::vector<std::wstring>& FakeDebugWrites()
{
    return debugWrites;
}

bool FakeInPlatformCall()
{
    return platformDepth > 0;
}

size_t FakeOpenHandles()
{
    return SimOpenHandles();
}

// Reads the simulation itself and not the log, so a monitor that refused a change shows its old
// level.
std::vector<unsigned> FakeCurrentLevels()
{
    std::vector<unsigned> levels;
    for (const SIM_DISPLAY& display : SimScenario().displays)
        for (const SIM_MONITOR& monitor : display.monitors)
            levels.push_back(monitor.current);
    return levels;
}

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC callback, LPARAM data)
{
    const SIM_SCENARIO& scenario = SimScenario();
    // The callback is code under test, so it runs before the guard below and its allocations can
    // be made to fail. It is called even when the scenario makes the enumeration fail, so the
    // caller may have gathered displays by the time it gets FALSE. A callback that returns FALSE
    // stops the loop but doesn't change the result.
    for (size_t display = 0; display < scenario.displays.size(); display++)
        if (!callback(MonitorHandle(display), nullptr, nullptr, data))
            break;
    PLATFORM_CALL platformCall;
    BOOL result = scenario.enumFails ? FALSE : TRUE;
    SimLog("EnumDisplayMonitors -> " + std::to_string(result));
    return result;
}

void WINAPI OutputDebugStringW(LPCWSTR text)
{
    PLATFORM_CALL platformCall;
    debugWrites.push_back(text);
}

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD count)
{
    PLATFORM_CALL platformCall;
    return SimCountPhysical(DisplayIndex(hMonitor), count);
}

BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    PLATFORM_CALL platformCall;
    return SimGetPhysical(DisplayIndex(hMonitor), count, physicalMonitors);
}

BOOL WINAPI GetMonitorBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum)
{
    PLATFORM_CALL platformCall;
    return SimGetBrightness(handle, minimum, current, maximum);
}

BOOL WINAPI SetMonitorBrightness(HANDLE handle, DWORD level)
{
    PLATFORM_CALL platformCall;
    return SimSetBrightness(handle, level);
}

BOOL WINAPI DestroyPhysicalMonitor(HANDLE handle)
{
    PLATFORM_CALL platformCall;
    return SimDestroy(handle);
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    PLATFORM_CALL platformCall;
    BOOL result = TRUE;
    // SimDestroy stands left of &&, so every handle is destroyed even after one has failed. The
    // result is TRUE only if all succeeded, and also for a count of 0.
    for (DWORD i = 0; i < count; i++)
        result = SimDestroy(physicalMonitors[i].hPhysicalMonitor) && result;
    return result;
}
