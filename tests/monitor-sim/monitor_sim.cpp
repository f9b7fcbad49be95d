// SPDX-License-Identifier: MIT
#include "monitor_sim.h"

#include <cstdint>
#include <map>
#include <sstream>

namespace {

// Identifies a handle's monitor by zero-based indexes into simScenario. The monitor index may lie
// past the end of the display's list when count= reports more monitors than are listed.
struct OPEN_HANDLE
{
    size_t display;
    size_t monitor;
};

SIM_SCENARIO simScenario;
SIM_LOG_WRITER simLogWriter;
// The handles not yet destroyed, keyed by numeric value: SimGetPhysical adds them, SimDestroy
// removes them and SimStart drops them all.
std::map<uintptr_t, OPEN_HANDLE> openHandles;
// Grows with each handle and is not reset by SimStart, so a handle kept from an earlier run reads
// as closed instead of matching a newer monitor.
uintptr_t nextHandle = 0x5000;

std::wstring WideFromUtf8(const std::string& text)
{
    std::wstring wide;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = text[i];
        // The lead byte gives the number of bytes that follow and the bits it contributes itself.
        // For E2 82 AC, extra is 2 and the mask 0x3F >> 2 keeps 0x2; the two following bytes bring
        // it to 0x82 and then 0x20AC.
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t codePoint = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); k++)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra + 1;
        // A 16-bit wchar_t needs a surrogate pair above 0xFFFF: 0x1F600 less 0x10000 is 0xF600,
        // which gives 0xD83D and then 0xDE00.
        if (sizeof(wchar_t) == 2 && codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            wide += wchar_t(0xD800 + (codePoint >> 10));
            wide += wchar_t(0xDC00 + (codePoint & 0x3FF));
        } else {
            wide += wchar_t(codePoint);
        }
    }
    return wide;
}

// Counts from one, in scenario order: the second monitor of the first display is logged as "1.2".
std::string MonitorName(const OPEN_HANDLE& open)
{
    return std::to_string(open.display + 1) + "." + std::to_string(open.monitor + 1);
}

// A handle beyond the listed monitors of its display stands for one without
// brightness control: it is open, but every brightness call on it fails.
SIM_MONITOR* FindOpen(HANDLE handle, std::string& name)
{
    auto found = openHandles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == openHandles.end()) {
        name = "closed";
        return nullptr;
    }
    name = MonitorName(found->second);
    std::vector<SIM_MONITOR>& monitors = simScenario.displays[found->second.display].monitors;
    return found->second.monitor < monitors.size() ? &monitors[found->second.monitor] : nullptr;
}

// A count= option wins over the listed monitors, even when it is 0. With count=3 and one monitor
// listed, three handles are given out and two of them have no brightness control.
DWORD ReportedCount(const SIM_DISPLAY& display)
{
    return display.countGiven ? display.count : DWORD(display.monitors.size());
}

}  // namespace

bool ParseScenario(const std::string& text, SIM_SCENARIO& scenario, std::string& error)
{
    // Starts from an empty scenario, so nothing from an earlier parse remains. After an error it
    // holds the items read before the bad line.
    scenario = SIM_SCENARIO();
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++) {
        // getline splits at the newline only; the carriage return of a CRLF file would otherwise
        // end up in the description.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "enum-fails") {
            scenario.enumFails = true;
        } else if (kind == "display") {
            SIM_DISPLAY display;
            for (std::string word; words >> word;) {
                if (word == "count-fails")
                    display.countFails = true;
                else if (word == "array-fails")
                    display.arrayFails = true;
                else if (word.compare(0, 6, "count=") == 0)
                    display.countGiven = true, display.count = DWORD(std::stoul(word.substr(6)));
                else
                    return error = "line " + std::to_string(number) + ": unknown display option " + word, false;
            }
            scenario.displays.push_back(display);
        } else if (kind == "monitor") {
            // A monitor belongs to the latest display line above it, and back() below needs at
            // least one display to exist.
            if (scenario.displays.empty())
                return error = "line " + std::to_string(number) + ": monitor before any display", false;
            SIM_MONITOR monitor;
            if (!(words >> monitor.minimum >> monitor.current >> monitor.maximum))
                return error = "line " + std::to_string(number) + ": monitor needs MIN CURRENT MAX", false;
            std::string rest;
            std::getline(words >> std::ws, rest);
            // Flags are taken in either order until the text no longer starts with one; what
            // remains is the description, spaces included. "0 50 100 get-fails Left screen" sets
            // getFails and leaves "Left screen". Running out of text also ends the loop, since an
            // empty string matches neither flag.
            for (;;) {
                if (rest.compare(0, 9, "get-fails") == 0)
                    monitor.getFails = true;
                else if (rest.compare(0, 9, "set-fails") == 0)
                    monitor.setFails = true;
                else
                    break;
                size_t next = rest.find_first_not_of(" \t", 9);
                rest = next == std::string::npos ? "" : rest.substr(next);
            }
            monitor.description = WideFromUtf8(rest);
            scenario.displays.back().monitors.push_back(monitor);
        } else {
            return error = "line " + std::to_string(number) + ": unknown item " + kind, false;
        }
    }
    return true;
}

void SimStart(const SIM_SCENARIO& scenario, SIM_LOG_WRITER logWriter)
{
    // The scenario is copied: brightness set during the run changes this copy, which SimScenario()
    // exposes, and not the caller's. A null logWriter turns logging off.
    simScenario = scenario;
    simLogWriter = logWriter;
    openHandles.clear();
}

const SIM_SCENARIO& SimScenario()
{
    return simScenario;
}

// Zero after a run means that each handle given out since SimStart was destroyed.
size_t SimOpenHandles()
{
    return openHandles.size();
}

void SimLog(const std::string& line)
{
    if (simLogWriter)
        simLogWriter(line);
}

// On failure the caller's count is left as it was.
BOOL SimCountPhysical(size_t display, LPDWORD count)
{
    std::string call = "GetNumberOfPhysicalMonitorsFromHMONITOR display=" + std::to_string(display + 1);
    if (display >= simScenario.displays.size() || simScenario.displays[display].countFails) {
        SimLog(call + " -> 0");
        return FALSE;
    }
    *count = ReportedCount(simScenario.displays[display]);
    SimLog(call + " -> 1 count=" + std::to_string(*count));
    return TRUE;
}

BOOL SimGetPhysical(size_t display, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    std::string call =
        "GetPhysicalMonitorsFromHMONITOR display=" + std::to_string(display + 1) + " count=" + std::to_string(count);
    // Everything is checked before the first handle is opened, so a failed call leaves none to
    // destroy. A null array is accepted only with a count of 0.
    if (display >= simScenario.displays.size() || simScenario.displays[display].arrayFails ||
        count != ReportedCount(simScenario.displays[display]) || (count != 0 && !physicalMonitors)) {
        SimLog(call + " -> 0");
        return FALSE;
    }
    const std::vector<SIM_MONITOR>& monitors = simScenario.displays[display].monitors;
    for (DWORD i = 0; i < count; i++) {
        PHYSICAL_MONITOR& physicalMonitor = physicalMonitors[i];
        // Clearing the entry first terminates a description shorter than the field and leaves it
        // empty for a monitor that is not listed.
        physicalMonitor = PHYSICAL_MONITOR();
        uintptr_t handle = nextHandle++;
        physicalMonitor.hPhysicalMonitor = reinterpret_cast<HANDLE>(handle);
        // Recorded before the check for listed monitors, so a surplus handle counts as open too
        // and has to be destroyed like the others.
        openHandles[handle] = OPEN_HANDLE{display, i};
        if (i >= monitors.size())
            continue;
        // Like a device's own text: a full field is left unterminated.
        const std::wstring& description = monitors[i].description;
        for (size_t k = 0; k < description.size() && k < PHYSICAL_MONITOR_DESCRIPTION_SIZE; k++)
            physicalMonitor.szPhysicalMonitorDescription[k] = description[k];
    }
    SimLog(call + " -> 1");
    return TRUE;
}

BOOL SimGetBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum)
{
    std::string name;
    SIM_MONITOR* monitor = FindOpen(handle, name);
    std::string call = "GetMonitorBrightness monitor=" + name;
    if (!monitor || monitor->getFails) {
        SimLog(call + " -> 0");
        return FALSE;
    }
    *minimum = monitor->minimum;
    *current = monitor->current;
    *maximum = monitor->maximum;
    SimLog(call + " -> 1 min=" + std::to_string(*minimum) + " cur=" + std::to_string(*current) +
           " max=" + std::to_string(*maximum));
    return TRUE;
}

// A refused level leaves the brightness unchanged: with a range of 20 to 80, level 10 fails while
// 20 and 80 are both accepted.
BOOL SimSetBrightness(HANDLE handle, DWORD level)
{
    std::string name;
    SIM_MONITOR* monitor = FindOpen(handle, name);
    std::string call = "SetMonitorBrightness monitor=" + name + " level=" + std::to_string(level);
    // A device refuses a level outside the range it reports.
    if (!monitor || monitor->setFails || level < monitor->minimum || level > monitor->maximum) {
        SimLog(call + " -> 0");
        return FALSE;
    }
    // Kept in the running scenario, so the next SimGetBrightness on this monitor reports it, even
    // through another handle.
    monitor->current = level;
    SimLog(call + " -> 1");
    return TRUE;
}

BOOL SimDestroy(HANDLE handle)
{
    auto found = openHandles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == openHandles.end()) {
        SimLog("DestroyPhysicalMonitor monitor=closed -> 0");
        return FALSE;
    }
    // Logged before the erase, which invalidates the iterator that the name is read from.
    // Destroying the same handle again is logged as closed and fails.
    SimLog("DestroyPhysicalMonitor monitor=" + MonitorName(found->second) + " -> 1");
    openHandles.erase(found);
    return TRUE;
}
