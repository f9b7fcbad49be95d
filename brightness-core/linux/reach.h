// What the last enumeration of the monitors, and the sets after it, came to: a
// program that sets nothing can then say why.
#pragma once

struct MONITOR_REACH
{
    int displays;  // display monitors with a DDC bus
    int missing;   // buses without a device node: i2c-dev is not loaded
    int denied;    // buses the user may not open
    int busy;      // buses another program held past our wait
    int set;       // monitors that acknowledged a new brightness
};

MONITOR_REACH LastMonitorReach();
