// Backlight devices (/sys/class/backlight): a laptop panel's, or the one
// ddcci-driver-linux offers for a monitor whose DDC/CI it owns. Set as the
// desktops set them without root, through systemd-logind; where logind does not
// answer, through the device's brightness file, where that may be written.
#pragma once

#include <windows.h>

#include <string>

struct sd_bus;

struct BACKLIGHT
{
    std::string name;
    DWORD minimum;
    DWORD maximum;
    DWORD current;
    sd_bus* bus;  // the system bus, shared by the backlights of one enumeration; or null
};

// The system bus, opened while the monitors' first replies are awaited; or null.
sd_bus* OpenSystemBus();
// Reads the device's range and brightness; gives null where they cannot be read.
// A panel's range starts at 5% of its maximum (at least 1), as systemd-backlight
// restores it: never black. The backlight keeps a reference to bus.
BACKLIGHT* OpenBacklight(const std::string& name, bool panel, sd_bus* bus);
void CloseBacklight(BACKLIGHT* backlight);
bool SetBacklight(const BACKLIGHT& backlight, DWORD level);
// The lowest level a panel's backlight is set to.
DWORD PanelMinimum(DWORD maximum);
