// What the last enumeration of the monitors, and the sets after it, came to: a
// program that sets nothing can then say why.
#pragma once

#include <string>

struct MONITOR_REACH
{
    int displays;        // display monitors with a DDC bus
    int missing;         // buses without a device node: i2c-dev is not loaded
    int denied;          // buses the user may not open
    int owned;           // buses whose monitor address a kernel driver owns
    int busy;            // buses another program held past our wait
    int backlights;      // monitors set through a backlight device
    int refused;         // backlight devices neither logind nor their file let us set
    int set;             // monitors that acknowledged a new brightness
    std::string driver;  // the kernel driver that owns one, as sysfs names it
};

MONITOR_REACH LastMonitorReach();
