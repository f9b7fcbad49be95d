// SPDX-License-Identifier: MIT
// Simulated monitors behind the Monitor Configuration calls, for tests.
// A scenario lists display monitors and the physical monitors behind them;
// the simulation hands out handles, keeps the brightness that is set and
// reports every call as one log line.
#pragma once

#include <windows.h>
#include <physicalmonitorenumerationapi.h>

#include <cstddef>
#include <string>
#include <vector>

struct SIM_MONITOR
{
    DWORD minimum = 0;
    DWORD current = 0;
    DWORD maximum = 0;
    bool getFails = false;
    bool setFails = false;
    std::wstring description;
};

struct SIM_DISPLAY
{
    bool countFails = false;
    bool arrayFails = false;
    bool countGiven = false;  // a reported count that differs from the monitors listed
    DWORD count = 0;
    std::vector<SIM_MONITOR> monitors;
};

struct SIM_SCENARIO
{
    bool enumFails = false;
    std::vector<SIM_DISPLAY> displays;
};

// Scenario text, one item a line ('#' starts a comment line):
//   enum-fails
//   display [count-fails] [array-fails] [count=N]
//   monitor MIN CURRENT MAX [get-fails] [set-fails] [description, UTF-8, rest of line]
bool ParseScenario(const std::string& text, SIM_SCENARIO& scenario, std::string& error);

typedef void (*SIM_LOG_WRITER)(const std::string& line);

void SimStart(const SIM_SCENARIO& scenario, SIM_LOG_WRITER logWriter);
const SIM_SCENARIO& SimScenario();
size_t SimOpenHandles();
void SimLog(const std::string& line);

// display is the index into the scenario's displays; out of range fails.
BOOL SimCountPhysical(size_t display, LPDWORD count);
BOOL SimGetPhysical(size_t display, DWORD count, LPPHYSICAL_MONITOR physicalMonitors);
BOOL SimGetBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum);
BOOL SimSetBrightness(HANDLE handle, DWORD level);
BOOL SimDestroy(HANDLE handle);
