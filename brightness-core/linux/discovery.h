// Finding the display monitors in sysfs and on the buses: the connected DRM
// connectors that lead to a DDC bus, then the display adapters' buses that no
// connector claims and that answer with a valid EDID. Laptop panels, which speak
// no DDC/CI, are left alone.
#pragma once

#include <string>
#include <vector>

struct DISPLAY_MONITOR
{
    std::string bus;  // "i2c-N", or empty where nothing leads to one
    std::wstring description;
};

// Connectors in natural order (DP-2 before DP-10), then the remaining buses in theirs.
std::vector<DISPLAY_MONITOR> FindDisplayMonitors();

// Whether there are i2c buses but no i2c-dev nodes for them: the module is not loaded.
bool I2cDevMissing();
// The kernel driver bound to the device at an address of a bus ("ddcci"), or "".
std::string AddressDriver(const std::string& bus, int address);

// What sysfs names and the monitors hold, read without touching either.
bool IsBusName(const std::string& name);
std::string ConnectorName(const std::string& name);         // "card0-DP-1" gives "DP-1", anything else ""
bool IsLaptopPanel(const std::string& connector);           // eDP, LVDS, DSI
std::wstring MonitorNameFromEdid(const std::string& edid);  // display descriptor 0xFC, or ""
bool IsValidEdid(const std::string& edid);                  // a base block: its header and checksum
// Whether an adapter of a graphics card may carry monitors: not an SMBus, firmware
// or OEM bus, and on nouveau one of its display buses (nvkm-*).
bool IsDisplayAdapterName(const std::string& name, const std::string& driver);
std::string FirstLine(const std::string& text);
