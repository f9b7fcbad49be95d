// SPDX-License-Identifier: MIT
// dxva2.dll for tests: the Monitor Configuration calls over simulated monitors.
// MONITOR_SIM_SCENARIO names the scenario file, MONITOR_SIM_LOG the file that
// every call is appended to, one line each. Built with PLANTED, it also logs
// its own loading. Display monitors are matched to the
// scenario's displays in the system's enumeration order.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include "monitor_sim.h"

#include <string>

namespace {

bool simStarted;
wchar_t logPath[MAX_PATH];

void AppendToLog(const std::string& line)
{
    if (!logPath[0])
        return;
    HANDLE file = CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadWholeFile(const wchar_t* path)
{
    std::string text;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read)
        text.append(chunk, read);
    CloseHandle(file);
    return text;
}

void StartOnce()
{
    if (simStarted)
        return;
    simStarted = true;
    GetEnvironmentVariableW(L"MONITOR_SIM_LOG", logPath, MAX_PATH);
    wchar_t scenarioPath[MAX_PATH] = {};
    GetEnvironmentVariableW(L"MONITOR_SIM_SCENARIO", scenarioPath, MAX_PATH);
    SIM_SCENARIO scenario;
    std::string error;
    if (!ParseScenario(ReadWholeFile(scenarioPath), scenario, error))
        AppendToLog("scenario error: " + error);
    SimStart(scenario, AppendToLog);
}

BOOL CALLBACK AddDisplay(HMONITOR hMonitor, HDC, LPRECT, LPARAM data)
{
    auto search = reinterpret_cast<std::pair<HMONITOR, size_t>*>(data);
    if (search->first == hMonitor)
        return FALSE;
    search->second++;
    return TRUE;
}

size_t DisplayIndex(HMONITOR hMonitor)
{
    std::pair<HMONITOR, size_t> search(hMonitor, 0);
    EnumDisplayMonitors(nullptr, nullptr, AddDisplay, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

}  // namespace

extern "C" {

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD count)
{
    StartOnce();
    return SimCountPhysical(DisplayIndex(hMonitor), count);
}

BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    StartOnce();
    return SimGetPhysical(DisplayIndex(hMonitor), count, physicalMonitors);
}

BOOL WINAPI GetMonitorBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum)
{
    StartOnce();
    return SimGetBrightness(handle, minimum, current, maximum);
}

BOOL WINAPI SetMonitorBrightness(HANDLE handle, DWORD level)
{
    StartOnce();
    return SimSetBrightness(handle, level);
}

BOOL WINAPI DestroyPhysicalMonitor(HANDLE handle)
{
    StartOnce();
    return SimDestroy(handle);
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    StartOnce();
    BOOL result = TRUE;
    for (DWORD i = 0; i < count; i++)
        result = SimDestroy(physicalMonitors[i].hPhysicalMonitor) && result;
    return result;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
#ifdef PLANTED
    // The copy laid beside a program: a program that loads it names it in the log.
    if (reason == DLL_PROCESS_ATTACH) {
        GetEnvironmentVariableW(L"MONITOR_SIM_LOG", logPath, MAX_PATH);
        AppendToLog("PLANTED dxva2.dll loaded");
    }
#endif
    // The last line of a process: how many physical-monitor handles it never released.
    if (reason == DLL_PROCESS_DETACH && simStarted)
        AppendToLog("ProcessExit open-handles=" + std::to_string(SimOpenHandles()));
    return TRUE;
}

}  // extern "C"
