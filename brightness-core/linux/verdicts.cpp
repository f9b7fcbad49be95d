// SPDX-License-Identifier: MIT
// The reasons in plain words, and the lines of the listing.
#include "verdicts.h"

#include <algorithm>

// sysfs names and the monitors' text are not trusted: no escape sequence reaches a terminal.
std::string Narrow(const std::string& name)
{
    std::string narrow;
    for (char c : name)
        narrow += c == '\t' || c == '\n' || c == '\r' ? ' ' : c >= 0x20 && c < 0x7F ? c : '?';
    return narrow;
}

namespace {

// One row of the table below. VerdictText finds it by its verdict, not by its position, so rows
// may stand in another order than the enum. The pointers refer to string literals, so nothing here
// is owned or freed.
struct VERDICT_TEXT
{
    VERDICT verdict;
    const char* text;               // "{}" stands for the record's detail
    // Null in the rows that give only two values, and VerdictText then uses text whether or not a
    // driver is known.
    const char* unnamed = nullptr;  // where the driver's name cannot be read, and "{}" is its device's name
};

// One text a verdict, each with its fix where there is one.
const VERDICT_TEXT verdictTexts[] = {
    {VERDICT_DDC, "set over DDC/CI"},
    {VERDICT_BACKLIGHT, "set through its backlight{}"},
    {VERDICT_NO_ANSWER, "no DDC/CI answer: turn DDC/CI on in the monitor's own menu (some docks and KVM switches "
                        "do not pass it on)"},
    {VERDICT_UNSUPPORTED, "no brightness control: the monitor does not support VCP feature 0x10"},
    {VERDICT_EMPTY_RANGE, "its brightness range is empty (a maximum of 0)"},
    {VERDICT_OTHER_DEVICES, "an adapter that carries other devices ({}): never spoken to"},
    {VERDICT_NO_EDID, "no valid EDID at 0x50: no monitor there"},
    {VERDICT_SAME_MONITOR, "shows the monitor of {}, set through that connector's bus"},
    {VERDICT_PANEL_BUS, "the bus of the laptop panel {}: never spoken to, as DDC/CI garbles some panels' pictures; "
                        "a panel is set through its backlight"},
    {VERDICT_PANEL_NO_BACKLIGHT, "a laptop panel, and no backlight device in /sys/class/backlight sets it (its "
                                 "DDC/CI is never spoken to)"},
    {VERDICT_DRIVER_BACKLIGHT,
     "the kernel driver {} owns its DDC/CI address 0x37: the backlight it offers is used instead",
     "a kernel driver owns its DDC/CI address 0x37 (its device there is named \"{}\"): the backlight it offers is "
     "used instead"},
    {VERDICT_DRIVER_OWNS,
     "the kernel driver {} owns its DDC/CI address 0x37, and no backlight device of it sets the monitor: load its "
     "backlight part (\"sudo modprobe ddcci_backlight\"), or unload {} to use DDC/CI here (\"sudo modprobe -r {}\")",
     "a kernel driver owns its DDC/CI address 0x37 (its device there is named \"{}\"), and no backlight device of it "
     "sets the monitor: unload that driver to use DDC/CI here (\"lsmod\" lists the loaded ones)"},
    {VERDICT_EDID_OWNED, "the kernel driver {} owns address 0x50, where a monitor's EDID would be: never spoken to",
     "a kernel driver owns address 0x50 (its device there is named \"{}\"), where a monitor's EDID would be: never "
     "spoken to"},
    {VERDICT_HELD, "other programs held the bus for more than 3 seconds: try again in a moment"},
    {VERDICT_NO_RIGHTS, "you may not open /dev/{}: the pallumo package's udev rule gives the display buses to the user "
                        "at the seat; install it, then log out and in again"},
    {VERDICT_NO_I2C_DEV, "no /dev/{}: the i2c-dev module is not loaded; load it with \"sudo modprobe i2c-dev\" (the "
                         "pallumo package loads it at every start)"},
    {VERDICT_OPEN_FAILED, "the bus could not be opened: {}"},
    {VERDICT_DISCONNECTED, "the output is disconnected"},
    {VERDICT_NO_BUS, "no DDC bus leads to it (no ddc link, no DisplayPort aux channel, no adapter with its EDID)"},
    {VERDICT_BACKLIGHT_UNREADABLE, "its backlight's range or level cannot be read"},
    {VERDICT_BACKLIGHT_LOCKED, "other programs held its backlight for more than 3 seconds: try again in a moment"},
    {VERDICT_BACKLIGHT_EMPTY_RANGE, "its backlight device's range is empty (a maximum of 0)"},
    {VERDICT_BACKLIGHT_ON_OFF, "its backlight device has a maximum of 1: it switches the light on and off, and "
                               "dims nothing"},
    {VERDICT_BACKLIGHT_REFUSED, "the backlight could not be set: systemd-logind refused ({}), and the device's "
                                "brightness file in /sys/class/backlight is not yours to write; logind lets only the "
                                "active session at the seat set it: log in at the seat, or give yourself write "
                                "access to that file"},
    {VERDICT_BACKLIGHT_UNUSED, "sets no screen: {}"},
};

std::string Field(const std::string& text)
{
    return text.empty() ? "-" : Narrow(text);
}

// The order in which a reason is told when nothing was set: the one a person can
// do something about first.
const VERDICT causeOrder[] = {
    VERDICT_BACKLIGHT_REFUSED,
    VERDICT_NO_I2C_DEV,
    VERDICT_NO_RIGHTS,
    VERDICT_DRIVER_OWNS,
    VERDICT_HELD,
    VERDICT_BACKLIGHT_LOCKED,
    VERDICT_NO_ANSWER,
    VERDICT_UNSUPPORTED,
    VERDICT_OPEN_FAILED,
    VERDICT_BACKLIGHT_UNREADABLE,
    VERDICT_BACKLIGHT_ON_OFF,
    VERDICT_BACKLIGHT_EMPTY_RANGE,
    VERDICT_EMPTY_RANGE,
};

// Begins with a space because it is appended straight after a sentence's full stop.
const char listingHint[] = " \"pallumo --list\" lists every screen, and why each was left out.";

}  // namespace

std::string VerdictText(const SCREEN& screen)
{
    auto entry = std::find_if(std::begin(verdictTexts), std::end(verdictTexts),
                              [&screen](const VERDICT_TEXT& t) { return t.verdict == screen.verdict; });
    std::string text = entry == std::end(verdictTexts)           ? "left out"
                       : entry->unnamed && screen.driver.empty() ? entry->unnamed
                                                                 : entry->text;
    std::string detail = Narrow(screen.detail);
    for (size_t at; (at = text.find("{}")) != std::string::npos;)
        text.replace(at, 2, detail);
    return text;
}

std::string ListingLine(const SCREEN& screen)
{
    // A laptop panel's bus is part of the panel, which its backlight sets: not a screen left out.
    const char* kind = IsSettable(screen)                    ? "screen\t"
                       : screen.verdict == VERDICT_PANEL_BUS ? "panel-bus\t"
                                                             : "left-out\t";
    std::string line =
        kind + Field(screen.name) + '\t' + Field(screen.connector) + '\t' + Field(ScreenRoute(screen)) + '\t';
    if (IsSettable(screen))
        return line + std::to_string(LevelPercent(screen.current, screen.minimum, screen.maximum)) + "%\t" +
               std::to_string(screen.current) + '\t' + std::to_string(screen.minimum) + '\t' +
               std::to_string(screen.maximum);
    return line + Field(screen.bus.empty() ? std::string() : screen.adapter) + '\t' + Field(VerdictText(screen));
}

namespace {

// The one reason told where no screen could be set, hint after it where the
// listing tells more.
std::string Cause(const SCREENS& screens, const char* hint)
{
    for (VERDICT verdict : causeOrder)
        for (const SCREEN& screen : screens.items)
            if (screen.verdict == verdict && (screen.kind != KIND_NONE || screen.verdict == VERDICT_NO_I2C_DEV ||
                                              screen.verdict == VERDICT_NO_RIGHTS))
                return Narrow(screen.name) + ": " + VerdictText(screen) + '.' + hint;
    // Where nothing at all was found, the listing has nothing more to tell.
    if (IsEmptyDesk(screens))
        return EmptyDeskCause(screens);
    return std::string("No screen was found: no monitor answered on a display bus, and no laptop panel has a "
                       "backlight.") +
           hint;
}

}  // namespace

std::string NothingSetCause(const SCREENS& screens)
{
    const std::vector<SCREEN>& items = screens.items;
    if (std::any_of(items.begin(), items.end(), [](const SCREEN& s) { return s.set; }))
        return std::string();
    return Cause(screens, listingHint);
}

std::string NoScreenCause(const SCREENS& screens)
{
    const std::vector<SCREEN>& items = screens.items;
    if (std::any_of(items.begin(), items.end(), [](const SCREEN& s) { return IsSettable(s); }))
        return std::string();
    return Cause(screens, "");
}

// A monitor is there where a screen was found and could not be read or set. A
// connected output without a bus of its own is no sign: its monitor may be set
// through an adapter that shows its EDID (NVIDIA's driver, DP-MST).
std::string NotSetText(const SCREENS& screens)
{
    const std::vector<SCREEN>& items = screens.items;
    if (std::none_of(items.begin(), items.end(), [](const SCREEN& s) { return s.set; }))
        return std::string();
    std::string text;
    for (const SCREEN& screen : items) {
        if (IsSettable(screen) || screen.kind == KIND_NONE)
            continue;
        text +=
            (text.empty() ? "" : "; ") + Narrow(screen.name) +
            (screen.connector.empty() || screen.connector == screen.name ? "" : " (" + Narrow(screen.connector) + ")") +
            " was not set: " + VerdictText(screen);
    }
    return text.empty() ? text : text + '.';
}

// What the connectors show tells which: none at all, none connected, or
// connected ones whose driver gives them no bus.
std::string EmptyDeskCause(const SCREENS& screens)
{
    const std::vector<SCREEN>& items = screens.items;
    auto connector = [](const SCREEN& s) { return !s.connector.empty(); };
    if (std::none_of(items.begin(), items.end(), connector))
        return "No graphics card with a display output was found (/sys/class/drm lists no connector), and no "
               "backlight device: usual in a virtual machine or a container.";
    if (std::all_of(items.begin(), items.end(),
                    [&connector](const SCREEN& s) { return !connector(s) || s.verdict == VERDICT_DISCONNECTED; }))
        return "No monitor is connected: every output in /sys/class/drm is disconnected, and no backlight device "
               "was found.";
    return "The graphics driver offers no DDC bus for its outputs (as virtual machines' display drivers do), and no "
           "backlight device was found: the monitors cannot be reached.";
}

bool IsEmptyDesk(const SCREENS& screens)
{
    // True for an empty list as well. A connector with neither bus nor backlight does not count as
    // a find, nor does an adapter that carries other devices; a display bus does, even if no
    // monitor answers on it.
    return std::none_of(screens.items.begin(), screens.items.end(), [](const SCREEN& s) {
        return !s.backlight.empty() || (!s.bus.empty() && s.verdict != VERDICT_OTHER_DEVICES);
    });
}
