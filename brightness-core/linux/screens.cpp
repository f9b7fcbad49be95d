// SPDX-License-Identifier: MIT
// Opening, reading and setting the screens discovery finds: DDC/CI monitors on
// their buses, and backlight devices, the latter through systemd-logind.
#include "screens.h"

#include <systemd/sd-bus.h>

#include "backlight.h"
#include "ddc.h"
#include "discovery.h"

#include <cerrno>
#include <cstring>

namespace {

// The DDC/CI monitors: their buses opened and locked, every one's brightness
// asked for now, so that the replies come due together, each on its own bus.
void OpenDdcMonitors(std::vector<SCREEN>& screens, const timespec& deadline)
{
    std::vector<std::string> buses;
    for (const SCREEN& screen : screens)
        buses.push_back(screen.kind == KIND_DDC ? screen.bus : std::string());
    std::vector<int> errors;
    std::vector<DDC_MONITOR*> monitors = OpenMonitors(buses, errors, deadline);
    for (size_t i = 0; i < screens.size(); i++) {
        SCREEN& screen = screens[i];
        screen.ddc = monitors[i];
        if (!errors[i])
            continue;
        screen.verdict = OpenVerdict(errors[i]);
        if (errors[i] == EBUSY)
            NameAddressOwner(screen, ddcAddress);
        else if (screen.verdict == VERDICT_OPEN_FAILED)
            screen.detail = strerror(errors[i]);
        else
            screen.detail = screen.bus;
    }
    for (SCREEN& screen : screens)
        if (screen.ddc)
            RequestBrightness(*screen.ddc);
}

// The backlights, while the DDC/CI replies are awaited: one connection to the
// system bus serves them all.
void OpenBacklights(std::vector<SCREEN>& screens)
{
    sd_bus* bus = nullptr;
    for (SCREEN& screen : screens) {
        if (screen.kind != KIND_PANEL_BACKLIGHT && screen.kind != KIND_DDCCI_BACKLIGHT)
            continue;
        if (!bus)
            bus = OpenSystemBus();
        VERDICT why;
        screen.light = OpenBacklight(screen.backlight, screen.kind == KIND_PANEL_BACKLIGHT, bus, &why);
        if (!screen.light) {
            screen.verdict = why;
            continue;
        }
        screen.read = true;
        screen.minimum = screen.light->minimum;
        screen.maximum = screen.light->maximum;
        screen.current = screen.light->current;
    }
    sd_bus_unref(bus);
}

void ReadDdcMonitors(std::vector<SCREEN>& screens)
{
    for (SCREEN& screen : screens) {
        if (!screen.ddc)
            continue;
        DWORD current = 0, maximum = 0;
        switch (ReadBrightness(*screen.ddc, &current, &maximum)) {
        case VCP_VALUE:
            screen.read = true;
            screen.minimum = 0;  // DDC/CI knows no other minimum
            screen.maximum = maximum;
            screen.current = current;
            if (maximum == 0)
                screen.verdict = VERDICT_EMPTY_RANGE;
            continue;
        case VCP_UNSUPPORTED:
            screen.verdict = VERDICT_UNSUPPORTED;
            break;
        case VCP_RETRY:
            screen.verdict = VERDICT_NO_ANSWER;
            break;
        }
        // The bus goes back at once to whoever waits for it.
        CloseScreen(screen);
    }
}

}  // namespace

SCREENS& SCREENS::operator=(SCREENS&& other) noexcept
{
    CloseScreens(*this);
    items = std::move(other.items);
    return *this;
}

SCREENS::~SCREENS()
{
    CloseScreens(*this);
}

SCREENS FindScreens()
{
    SCREENS screens;
    // One deadline for every wait of the run: a held bus costs 3 seconds at most, however many there are.
    timespec deadline = BusDeadline();
    screens.items = FindCandidates(deadline);
    OpenDdcMonitors(screens.items, deadline);
    OpenBacklights(screens.items);
    ReadDdcMonitors(screens.items);
    return screens;
}

bool SetScreen(SCREEN& screen, DWORD level)
{
    const char* how = nullptr;
    std::string refusal;
    bool set = screen.light ? SetBacklight(*screen.light, level, &how, &refusal)
                            : screen.ddc && WriteBrightness(*screen.ddc, level);
    if (!set) {
        if (screen.light) {
            screen.verdict = VERDICT_BACKLIGHT_REFUSED;
            screen.detail = refusal;
        } else if (screen.verdict == VERDICT_DDC) {
            screen.verdict = VERDICT_NO_ANSWER;
        }
        return false;
    }
    if (how)
        screen.detail = std::string(" by ") + how;
    screen.set = true;
    screen.current = level;
    return true;
}

void CloseScreen(SCREEN& screen)
{
    if (screen.ddc)
        CloseMonitor(screen.ddc);
    if (screen.light)
        CloseBacklight(screen.light);
    screen.ddc = nullptr;
    screen.light = nullptr;
}

void CloseScreens(SCREENS& screens)
{
    for (SCREEN& screen : screens.items)
        CloseScreen(screen);
}
