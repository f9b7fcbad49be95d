// SPDX-License-Identifier: MIT
// What one enumeration of the screens found: every screen it will set, and
// every connector, bus and backlight device it left out, each with the reason.
// The caller owns it; the handles of the Win32-shaped calls point into it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct BACKLIGHT;
struct DDC_MONITOR;
struct SCREENS;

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
    VERDICT_DDC,                   // set over DDC/CI
    VERDICT_BACKLIGHT,             // set through a backlight device; detail: by whom, once set
    VERDICT_NO_ANSWER,             // the monitor does not answer over DDC/CI
    VERDICT_UNSUPPORTED,           // it answers, without VCP feature 0x10
    VERDICT_EMPTY_RANGE,           // it reports a maximum of 0
    VERDICT_OTHER_DEVICES,         // the adapter carries other devices; detail: which kind
    VERDICT_NO_EDID,               // nothing answers at 0x50 with a valid EDID
    VERDICT_SAME_MONITOR,          // the adapter shows a connector's monitor; detail: the connector
    VERDICT_PANEL_BUS,             // a laptop panel's bus; detail: the panel's connector
    VERDICT_PANEL_NO_BACKLIGHT,    // a laptop panel without a backlight device
    VERDICT_DRIVER_BACKLIGHT,      // a kernel driver owns 0x37, and its backlight sets the monitor; detail: driver
    VERDICT_DRIVER_OWNS,           // a kernel driver owns 0x37, with no backlight of it; detail: driver
    VERDICT_EDID_OWNED,            // a kernel driver owns 0x50, where the EDID would be; detail: driver
    VERDICT_HELD,                  // other programs held the bus past the wait
    VERDICT_NO_RIGHTS,             // the user may not open the bus's node
    VERDICT_NO_I2C_DEV,            // the bus has no node: i2c-dev is not loaded
    VERDICT_OPEN_FAILED,           // the node could not be opened otherwise; detail: the error
    VERDICT_DISCONNECTED,          // the connector shows no monitor
    VERDICT_NO_BUS,                // no bus leads to the connector's monitor
    VERDICT_BACKLIGHT_UNREADABLE,  // its range or level cannot be read
    VERDICT_BACKLIGHT_ON_OFF,      // a maximum of 1: it switches the light on and off
    VERDICT_BACKLIGHT_REFUSED,     // logind refused, and the device's file could not be written; detail: logind's error
    VERDICT_BACKLIGHT_UNUSED,      // it stands for no screen; detail: why
};

struct SCREEN
{
    std::string connector;  // "DP-1", or "" for an adapter no connector claims
    std::string bus;        // "i2c-N", or ""
    std::string adapter;    // the bus's adapter, as sysfs names it
    std::string backlight;  // the backlight device that sets it, or the one left out
    SCREEN_KIND kind = KIND_NONE;
    std::wstring name;  // the EDID's display product name, else the connector, else the bus or device
    VERDICT verdict = VERDICT_DDC;
    std::string detail;
    // The kernel driver that owns an address of the bus, as its driver link names
    // it; "" where the device there has none, and detail then holds the device's name.
    std::string driver;
    bool read = false;  // its range and level are known, and it is open to be set
    bool set = false;   // it took a new level
    DWORD minimum = 0;
    DWORD maximum = 0;
    DWORD current = 0;
    // While open: the monitor on its bus, whose lock we hold, or its backlight.
    DDC_MONITOR* ddc = nullptr;
    BACKLIGHT* light = nullptr;
    // Where the Win32-shaped calls hand it out: the enumeration it belongs to,
    // which ends with the last of its handles.
    SCREENS* owner = nullptr;
};

// Screens in the order they are set, with what was left out among them.
// Destroying it gives back whatever it still holds open.
struct SCREENS
{
    std::vector<SCREEN> items;
    size_t handles = 0;  // of the Win32-shaped calls, not yet destroyed

    SCREENS() = default;
    SCREENS(SCREENS&& other) noexcept = default;
    SCREENS& operator=(SCREENS&& other) noexcept;
    SCREENS(const SCREENS&) = delete;
    SCREENS& operator=(const SCREENS&) = delete;
    ~SCREENS();
};

// Whether a record is a screen that a percentage sets: found, read, with a range.
bool IsSettable(const SCREEN& screen);

// Finds every screen, opens it (the buses locked, in turn, as other DDC/CI
// programs lock them) and reads its range and level, the DDC/CI monitors' replies
// awaited together. Nothing is written.
SCREENS FindScreens();

// ApplyBrightnessPercent, keeping what it found and did: every screen set, and
// every one left out, with the reason. The screens are closed again.
SCREENS ApplyBrightnessPercentToScreens(DWORD percent);

// A laptop panel's backlight, as a choice sets it.
struct PANEL
{
    std::string backlight;
    DWORD minimum;
    DWORD maximum;
};

// The panel that FindScreens would set through its backlight, found in sysfs
// alone (no bus is spoken to); false where there is none.
bool FindPanel(PANEL* panel);
// The panel's level now, as its device reports it.
bool ReadPanelLevel(const PANEL& panel, DWORD* level);
// The percentage a level of the panel stands for: the inverse of the mapping a
// choice makes, so that a choice of 30% reads back as 30% (on a range of at
// least 100 levels; a smaller one holds fewer steps than percentages).
DWORD PanelPercent(const PANEL& panel, DWORD level);
// Sets every screen but the panel to percent of its range, as
// ApplyBrightnessPercentToScreens does, passing over those already at the level.
SCREENS FollowPanel(DWORD percent, const std::string& panelBacklight);

// Sets an open screen to a level of its own range; the verdict says how it went.
bool SetScreen(SCREEN& screen, DWORD level);
// Gives back the screen's bus or backlight, no sooner than the monitor may hear
// the next program.
void CloseScreen(SCREEN& screen);
void CloseScreens(SCREENS& screens);

// How a screen is reached: its bus "i2c-N", or "backlight NAME"; "" for neither.
std::string ScreenRoute(const SCREEN& screen);
// The verdict in plain words, its detail filled in.
std::string VerdictText(const SCREEN& screen);
// One line of the listing, without its newline: for a screen
// "screen NAME CONNECTOR ROUTE LEVEL MINIMUM MAXIMUM", for what was left out
// "left-out NAME CONNECTOR ROUTE ADAPTER REASON", the fields separated by tabs,
// "-" where there is nothing to say.
std::string ListingLine(const SCREEN& screen);
// Why no screen took a level, as one sentence with its fix, and where the listing
// tells more; "" where one did.
std::string NothingSetCause(const SCREENS& screens);
// Whether nothing was found that could show a screen: no display bus, no
// backlight device.
bool IsEmptyDesk(const SCREENS& screens);
// What an empty desk comes from, as one sentence.
extern const char emptyDeskText[];
