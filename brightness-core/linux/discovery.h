// SPDX-License-Identifier: MIT
// Finding the screens in sysfs and on the buses: the connected DRM connectors
// that lead to a DDC bus, then the display adapters' buses that no connector
// claims and that answer with a valid EDID. A laptop panel, which speaks no
// DDC/CI, is set through its backlight device; so is a monitor whose DDC/CI a
// kernel driver (ddcci-driver-linux) owns. Whatever is passed over is kept too,
// with the reason.
#pragma once

#include "screens.h"

#include <time.h>

#include <string>
#include <vector>

// A device of /sys/class/backlight: its type (firmware, platform, raw) and where
// it sits, as its class link points into /sys/devices.
struct BACKLIGHT_DEVICE
{
    std::string name;
    std::string type;
    std::string path;
};

// Connectors in natural order (DP-2 before DP-10), then the remaining buses in
// theirs, then the backlight devices that stand for no screen. Only EDIDs are
// read (at 0x50, of the buses no connector claims), their waits for a bus ending
// at deadline; nothing is opened for good.
std::vector<SCREEN> FindCandidates(const timespec& deadline);

// The first connected laptop panel's backlight device, as FindCandidates gives
// it, from sysfs alone; or "".
std::string FindPanelBacklight();

// The backlight of a laptop panel as the desktops choose it: firmware, else
// platform, else a raw one of the panel's connector or of its card; or "".
// connectorPath and cardPath are where the connector and its card sit in
// /sys/devices, as their links point; taken holds the devices already given.
std::string PanelBacklight(const std::vector<BACKLIGHT_DEVICE>& backlights, const std::string& connectorPath,
                           const std::string& cardPath, const std::vector<std::string>& taken);
// The bus "i2c-N" of the DDC/CI monitor a backlight device below the i2c client N-0037 stands for, or "".
std::string DdcciBus(const BACKLIGHT_DEVICE& backlight);

// Names who owns an address of the screen's bus: the kernel driver bound to the
// device there ("ddcci") in driver and detail; where none is bound, detail holds
// the device's own name.
void NameAddressOwner(SCREEN& screen, int address);

// What sysfs names and the monitors hold, read without touching either.
bool IsBusName(const std::string& name);
std::string ConnectorName(const std::string& name);        // "card0-DP-1" gives "DP-1", anything else ""
bool IsLaptopPanel(const std::string& connector);          // eDP, LVDS, DSI
std::string MonitorNameFromEdid(const std::string& edid);  // display descriptor 0xFC, or ""
// The EDID's manufacturer, product code and serial number, in hex; or "".
std::string MonitorIdentity(const std::string& edid);
bool IsValidEdid(const std::string& edid);  // a base block: its header and checksum
// Whether an adapter of a graphics card may carry monitors: not an SMBus, firmware
// or OEM bus, and on nouveau one of its display buses (nvkm-*).
bool IsDisplayAdapterName(const std::string& name, const std::string& driver);
// The kind of devices such an adapter carries instead ("SMBus", "AMDGPU SMU"), or "".
std::string OtherDevicesAdapter(const std::string& name, const std::string& driver);
// The verdict on a bus whose node could not be opened, by the error.
VERDICT OpenVerdict(int error);
std::string FirstLine(const std::string& text);
