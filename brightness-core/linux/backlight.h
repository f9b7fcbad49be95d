// SPDX-License-Identifier: MIT
// Backlight devices (/sys/class/backlight): a laptop panel's, or the one
// ddcci-driver-linux offers for a monitor whose DDC/CI it owns. Set as the
// desktops set them without root, through systemd-logind; where logind does not
// answer, through the device's brightness file, where that may be written.
#pragma once

#include <cstdint>

#include "screens.h"

#include <time.h>

#include <string>

struct sd_bus;

struct BACKLIGHT
{
    std::string name;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t current;
    sd_bus* bus;  // the system bus, shared by the backlights of one enumeration; or null
    int lock;     // its brightness file, locked while a run reads and sets it
};

// The thread's connection to the system bus, opened by its first run while the
// monitors' first replies are awaited and kept for the runs after it; or null.
sd_bus* OpenSystemBus();
// Gives back the thread's connection, as a thread that ran ends.
void CloseSystemBus();
// Reads the device's range and brightness; gives null where they cannot be
// read, or where the device only switches the light on and off, with why.
// A panel's range starts at 5% of its maximum (at least 1), above the 1% that
// systemd-backlight clamps a restored level to: at their lowest levels many
// panels are off or too dark to read, and "pallumo 0" must leave the laptop's
// own screen usable, as it is the one that shows how to undo it. The backlight
// keeps a reference to bus. Its level is read under an exclusive flock of its
// brightness file, held until it is closed, as the buses' are: runs at once (a
// held key's steps) each read what the one before set.
BACKLIGHT* OpenBacklight(const std::string& name, bool panel, sd_bus* bus, const timespec& deadline, VERDICT* why);
void CloseBacklight(BACKLIGHT* backlight);
// Sets the level; how names who set it ("systemd-logind", "its brightness
// file"). Where neither could, refusal holds what logind answered.
bool SetBacklight(const BACKLIGHT& backlight, uint32_t level, const char** how, std::string* refusal);
// The device's maximum, and its level now, read from sysfs alone.
bool ReadBacklightMaximum(const std::string& name, uint32_t* maximum);
bool ReadBacklightLevel(const std::string& name, uint32_t* level);
// The lowest level a panel's backlight is set to.
uint32_t PanelMinimum(uint32_t maximum);
