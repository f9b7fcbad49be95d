// SPDX-License-Identifier: MIT
// The screens as one look at the desk found them: every screen a percentage
// sets, and every connector, bus and backlight device left out, each with the
// reason. A plain value: it holds nothing open (session.h does that), and
// copies of it may be kept, compared and handed between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a screen's brightness is set.
enum SCREEN_KIND {
    KIND_NONE,             // not at all: left out
    KIND_DDC,              // VCP feature 0x10 over DDC/CI, on its bus
    KIND_PANEL_BACKLIGHT,  // a laptop panel, through its backlight device
    KIND_DDCCI_BACKLIGHT,  // a monitor ddcci-driver-linux owns, through the backlight it offers
};

// Why a screen is set, or a connector, bus or backlight device left out. Each
// has one text (VerdictText); the record's detail fills its "{}".
enum VERDICT {
    VERDICT_DDC,                    // set over DDC/CI
    VERDICT_BACKLIGHT,              // set through a backlight device; detail: by whom, once set
    VERDICT_NO_ANSWER,              // the monitor does not answer over DDC/CI
    VERDICT_UNSUPPORTED,            // it answers, without VCP feature 0x10
    VERDICT_EMPTY_RANGE,            // it reports a maximum of 0
    VERDICT_OTHER_DEVICES,          // the adapter carries other devices; detail: which kind
    VERDICT_NO_EDID,                // nothing answers at 0x50 with a valid EDID
    VERDICT_SAME_MONITOR,           // the adapter shows a connector's monitor; detail: the connector
    VERDICT_PANEL_BUS,              // a laptop panel's bus; detail: the panel's connector
    VERDICT_PANEL_NO_BACKLIGHT,     // a laptop panel without a backlight device
    VERDICT_DRIVER_BACKLIGHT,       // a kernel driver owns 0x37, and its backlight sets the monitor; detail: driver
    VERDICT_DRIVER_OWNS,            // a kernel driver owns 0x37, with no backlight of it; detail: driver
    VERDICT_EDID_OWNED,             // a kernel driver owns 0x50, where the EDID would be; detail: driver
    VERDICT_HELD,                   // other programs held the bus past the wait
    VERDICT_NO_RIGHTS,              // the user may not open the bus's node
    VERDICT_NO_I2C_DEV,             // the bus has no node: i2c-dev is not loaded
    VERDICT_OPEN_FAILED,            // the node could not be opened otherwise; detail: the error
    VERDICT_DISCONNECTED,           // the connector shows no monitor
    VERDICT_NO_BUS,                 // no bus leads to the connector's monitor
    VERDICT_BACKLIGHT_UNREADABLE,   // its range or level cannot be read
    VERDICT_BACKLIGHT_LOCKED,       // other programs held its brightness file past the wait
    VERDICT_BACKLIGHT_EMPTY_RANGE,  // a maximum of 0
    VERDICT_BACKLIGHT_ON_OFF,       // a maximum of 1: it switches the light on and off
    VERDICT_BACKLIGHT_REFUSED,  // logind refused, and the device's file could not be written; detail: logind's error
    VERDICT_BACKLIGHT_UNUSED,   // it stands for no screen; detail: why
};

struct SCREEN
{
    std::string connector;  // "DP-1", or "" for an adapter no connector claims
    std::string bus;        // "i2c-N", or ""
    std::string adapter;    // the bus's adapter, as sysfs names it
    std::string backlight;  // the backlight device that sets it, or the one left out
    SCREEN_KIND kind = KIND_NONE;
    // The EDID's display product name, else the connector, else the bus or
    // device: bytes, ASCII but for what sysfs names hold.
    std::string name;
    // Which monitor it is across runs: its EDID's manufacturer, product and
    // serial, with its connector or bus where two give the same; else those.
    std::string identity;
    VERDICT verdict = VERDICT_DDC;
    std::string detail;
    // The kernel driver that owns an address of the bus, as its driver link names
    // it; "" where the device there has none, and detail then holds the device's name.
    std::string driver;
    bool read = false;  // its range and level were read
    bool set = false;   // it took a new level
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t current = 0;
};

// Screens in the order they are set, with what was left out among them.
struct SCREENS
{
    std::vector<SCREEN> items;
};

// Whether a record is a screen that a percentage sets: found, read, with a range.
bool IsSettable(const SCREEN& screen);
// The percentage a level of a range stands for: the inverse of the mapping a
// choice makes, so that a choice of 30% reads back as 30% (on a range of at
// least 100 levels; a smaller one holds fewer steps than percentages).
uint32_t LevelPercent(uint32_t level, uint32_t minimum, uint32_t maximum);
// The level a step moves a screen to: the level of a whole percentage, step
// from the one the screen's level stands for, or one level on where the range
// is too small for the step to reach the next level.
uint32_t StepLevel(uint32_t current, uint32_t minimum, uint32_t maximum, int step);
// Whether a record is a screen that is there, set or not: a monitor's own, not
// a bus or device that stands for one found elsewhere.
bool IsScreenThere(const SCREEN& screen);
// The screens a name given by the person stands for, as the listing shows them:
// the one on that connector, else every one of that name (set or left out).
std::vector<size_t> NamedScreens(const SCREENS& screens, const std::string& name);
// How a screen is reached: its bus "i2c-N", or "backlight NAME"; "" for neither.
std::string ScreenRoute(const SCREEN& screen);
