// Finding the display monitors in sysfs: the connected DRM connectors and the
// DDC bus each leads to, or where none does, the display adapters' buses that
// answer with an EDID.
#pragma once

#include <string>
#include <vector>

struct DISPLAY_MONITOR
{
    std::string bus;  // "i2c-N", or empty where nothing leads to one
    std::wstring description;
};

// The display monitors in natural order (DP-2 before DP-10).
std::vector<DISPLAY_MONITOR> FindDisplayMonitors();

// What sysfs names and holds, read without touching it.
bool IsBusName(const std::string& name);
std::string ConnectorName(const std::string& name);         // "card0-DP-1" gives "DP-1", anything else ""
std::wstring MonitorNameFromEdid(const std::string& edid);  // display descriptor 0xFC, or ""
bool IsDisplayAdapterName(const std::string& name);         // not an SMBus or firmware adapter
std::string FirstLine(const std::string& text);
