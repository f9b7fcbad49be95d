// SPDX-License-Identifier: MIT
// Opening, reading and setting the screens discovery finds: DDC/CI monitors on
// their buses, and backlight devices, the latter through systemd-logind.
#include "session.h"

#include <systemd/sd-bus.h>

#include "backlight.h"
#include "ddc.h"
#include "discovery.h"
#include "trace.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The DDC/CI monitors: their buses opened and locked and, where asked,
// every one's brightness asked for now, so that the replies come due together,
// each on its own bus.
void OpenDdcMonitors(std::vector<SCREEN>& screens, std::vector<DDC_MONITOR*>& monitors, const timespec& deadline,
                     bool request)
{
    std::vector<std::string> buses;
    // A screen of another kind gets an empty name instead of being skipped, so that errors and
    // monitors share the screens' indices.
    for (const SCREEN& screen : screens)
        buses.push_back(screen.kind == KIND_DDC ? screen.bus : std::string());
    std::vector<int> errors;
    monitors = OpenMonitors(buses, errors, deadline);
    for (size_t i = 0; i < screens.size(); i++) {
        SCREEN& screen = screens[i];
        if (!errors[i])
            continue;
        screen.verdict = OpenVerdict(errors[i]);
        // EBUSY is tested on the error itself, before the verdict: whatever verdict it maps to,
        // driver and detail come from the device at the monitor's DDC/CI address.
        if (errors[i] == EBUSY)
            NameAddressOwner(screen, ddcAddress);
        else if (screen.verdict == VERDICT_OPEN_FAILED)
            screen.detail = strerror(errors[i]);
        else
            screen.detail = screen.bus;
    }
    // A loop of its own, after all the buses were tried: the wait for a held bus then does not
    // come between two requests.
    for (DDC_MONITOR* monitor : monitors)
        if (monitor && request)
            RequestBrightness(*monitor);
}

// The backlights, while the DDC/CI replies are awaited: one connection to the
// system bus serves them all.
void OpenBacklights(std::vector<SCREEN>& screens, std::vector<BACKLIGHT*>& lights, const timespec& deadline)
{
    sd_bus* bus = nullptr;
    lights.assign(screens.size(), nullptr);
    for (size_t i = 0; i < screens.size(); i++) {
        SCREEN& screen = screens[i];
        if (screen.kind != KIND_PANEL_BACKLIGHT && screen.kind != KIND_DDCCI_BACKLIGHT)
            continue;
        if (!bus)
            bus = OpenSystemBus();
        VERDICT why;
        lights[i] = OpenBacklight(screen.backlight, screen.kind == KIND_PANEL_BACKLIGHT, bus, deadline, &why);
        if (!lights[i]) {
            screen.verdict = why;
            continue;
        }
        screen.read = true;
        screen.verdict = VERDICT_BACKLIGHT;  // where an earlier look found it locked
        screen.minimum = lights[i]->minimum;
        screen.maximum = lights[i]->maximum;
        screen.current = lights[i]->current;
    }
    sd_bus_unref(bus);
}

}  // namespace

SESSION::SESSION(SESSION&& other) noexcept : monitors(std::move(other.monitors)), lights(std::move(other.lights))
{
    // Emptied explicitly, so that the other session's destructor finds no slots and does not close
    // what now belongs to this one.
    other.monitors.clear();
    other.lights.clear();
}

SESSION& SESSION::operator=(SESSION&& other) noexcept
{
    // Without this test, assigning a session to itself would close what it holds. CloseAll comes
    // before the move because the vectors hold plain pointers, and overwriting them closes
    // nothing.
    if (this != &other) {
        CloseAll();
        monitors = std::move(other.monitors);
        lights = std::move(other.lights);
        other.monitors.clear();
        other.lights.clear();
    }
    return *this;
}

SESSION::~SESSION()
{
    CloseAll();
}

bool SESSION::IsOpen(size_t index) const
{
    return (index < monitors.size() && monitors[index]) || (index < lights.size() && lights[index]);
}

void SESSION::Close(size_t index)
{
    if (index < monitors.size() && monitors[index]) {
        CloseMonitor(monitors[index]);
        // The emptied slot is what makes a second Close, or the destructor's CloseAll, pass over
        // it.
        monitors[index] = nullptr;
    }
    if (index < lights.size() && lights[index]) {
        CloseBacklight(lights[index]);
        lights[index] = nullptr;
    }
}

void SESSION::CloseAll()
{
    for (size_t i = 0; i < monitors.size() || i < lights.size(); i++)
        Close(i);
}

SCREENS FindScreens(SESSION& session)
{
    // The two open functions overwrite the session's vectors, so the buses and backlights of an
    // earlier run must be given back first.
    session.CloseAll();
    SCREENS screens;
    // One deadline for every wait of the run: a held bus costs 3 seconds at most, however many there are.
    timespec deadline = BusDeadline();
    screens.items = FindCandidates(deadline);
    OpenDdcMonitors(screens.items, session.monitors, deadline, true);
    OpenBacklights(screens.items, session.lights, deadline);
    std::vector<size_t> all(screens.items.size());
    for (size_t i = 0; i < all.size(); i++)
        all[i] = i;
    // Every index may be passed: ReadLevels skips those without an open monitor, so the backlights
    // keep what OpenBacklights read.
    ReadLevels(session, screens, all);
    return screens;
}

SCREENS FindScreens()
{
    SESSION session;
    // The result is a plain value that needs nothing open; the session's destructor then closes
    // all that the run opened.
    return FindScreens(session);
}

void ReadLevels(SESSION& session, SCREENS& screens, const std::vector<size_t>& which)
{
    for (size_t i : which) {
        SCREEN& screen = screens.items[i];
        if (i >= session.monitors.size() || !session.monitors[i])
            continue;
        uint32_t current = 0, maximum = 0;
        switch (ReadBrightness(*session.monitors[i], &current, &maximum)) {
        case VCP_VALUE:
            screen.read = true;
            screen.verdict = VERDICT_DDC;
            screen.minimum = 0;  // DDC/CI knows no other minimum
            screen.maximum = maximum;
            screen.current = current;
            // Such a monitor stays read and open, but IsSettable turns it down, as this verdict is
            // neither of the two it accepts.
            if (maximum == 0)
                screen.verdict = VERDICT_EMPTY_RANGE;
            // Goes on to the next index and so keeps the monitor open for SetScreen; the breaks
            // below leave only the switch and reach the closing.
            continue;
        case VCP_UNSUPPORTED:
            screen.verdict = VERDICT_UNSUPPORTED;
            break;
        case VCP_RETRY:
            screen.verdict = VERDICT_NO_ANSWER;
            break;
        }
        screen.read = false;
        // The bus goes back at once to whoever waits for it.
        session.Close(i);
    }
}

SESSION OpenScreens(SCREENS& model, const std::vector<size_t>& which, bool ask)
{
    SESSION session;
    std::vector<size_t> indices;
    std::vector<SCREEN> chosen;
    for (size_t index : which)
        if (index < model.items.size()) {
            // chosen is packed, and indices leads back to the model: for which = {4, 1} in a model
            // of five, chosen[0] is screen 4, so monitors[0] ends in slot 4.
            indices.push_back(index);
            chosen.push_back(model.items[index]);
        }
    std::vector<DDC_MONITOR*> monitors;
    std::vector<BACKLIGHT*> lights;
    timespec deadline = BusDeadline();
    OpenDdcMonitors(chosen, monitors, deadline, ask);
    OpenBacklights(chosen, lights, deadline);
    // Slots for the whole model, not just for the chosen screens, so that one index serves both
    // the session and the model.
    session.monitors.assign(model.items.size(), nullptr);
    session.lights.assign(model.items.size(), nullptr);
    for (size_t i = 0; i < chosen.size(); i++) {
        size_t index = indices[i];
        session.monitors[index] = monitors[i];
        session.lights[index] = lights[i];
        model.items[index] = chosen[i];
    }
    return session;
}

bool SetScreen(SESSION& session, SCREENS& screens, size_t index, uint32_t level)
{
    // The choice further down rests on IsOpen: where light is null, monitor is not.
    if (index >= screens.items.size() || !session.IsOpen(index))
        return false;
    SCREEN& screen = screens.items[index];
    BACKLIGHT* light = index < session.lights.size() ? session.lights[index] : nullptr;
    DDC_MONITOR* monitor = index < session.monitors.size() ? session.monitors[index] : nullptr;
    uint32_t before = screen.current;
    const char* how = nullptr;
    std::string refusal;
    bool set = light ? SetBacklight(*light, level, &how, &refusal) : WriteBrightness(*monitor, level);
    if (set) {
        if (how)
            screen.detail = std::string(" by ") + how;
        screen.set = true;
        screen.current = level;
    } else if (light) {
        screen.verdict = VERDICT_BACKLIGHT_REFUSED;
        screen.detail = refusal;
    } else if (screen.verdict == VERDICT_DDC) {
        // Only VERDICT_DDC gives way: an empty range, whose monitor ReadLevels leaves open, keeps
        // its own reason.
        screen.verdict = VERDICT_NO_ANSWER;
    }
    TraceSet(screen, before, set);
    return set;
}

void SetScreens(SESSION& session, SCREENS& screens, const std::vector<std::optional<uint32_t>>& levels)
{
    for (size_t i = 0; i < screens.items.size() && i < levels.size(); i++)
        if (levels[i])
            SetScreen(session, screens, i, *levels[i]);
    // Closed after the last set, not one by one: Close may have to wait until a monitor can hear
    // the next program, and that wait would hold up the screens still to be set.
    session.CloseAll();
}

void EndRuns()
{
    CloseSystemBus();
}
