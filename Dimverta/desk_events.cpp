// SPDX-License-Identifier: MIT
#include "desk_events.h"

#include <QSocketNotifier>

#include <systemd/sd-device.h>
#include <systemd/sd-event.h>

#include <cstring>

#include "panel.h"

DeskEvents::DeskEvents(const std::string& panelBacklight, QObject* parent) : QObject(parent), panel(panelBacklight)
{
    // A failure here or below leaves notifier null, and the destructor copes with whatever was
    // made by then.
    if (sd_event_new(&event) < 0 || sd_device_monitor_new(&monitor) < 0)
        return;
    // Filters add up: a device of any one of the four passes, whatever its devtype.
    for (const char* subsystem : {"backlight", "drm", "i2c", "i2c-dev"})
        if (sd_device_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, nullptr) < 0)
            return;
    if (sd_device_monitor_attach_event(monitor, event) < 0 || sd_device_monitor_start(monitor, OnDevice, this) < 0)
        return;  // then nothing is told, as on a laptop that sends no events
    notifier = new QSocketNotifier(sd_event_get_fd(event), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Each call dispatches at most one event and, with a timeout of 0, never blocks: the loop
        // ends once none is left.
        while (sd_event_run(event, 0) > 0) {
        }
    });
}

DeskEvents::~DeskEvents()
{
    // Goes before the event loop, whose descriptor it watches and which closes with the last
    // reference.
    delete notifier;
    sd_device_monitor_unref(monitor);
    sd_event_unref(event);
}

int DeskEvents::OnDevice(sd_device_monitor*, sd_device* device, void* events)
{
    static_cast<DeskEvents*>(events)->Received(device);
    return 0;
}

void DeskEvents::Received(sd_device* device)
{
    const char *subsystem = nullptr, *name = nullptr, *hotplug = nullptr;
    sd_device_action_t action;
    if (sd_device_get_subsystem(device, &subsystem) < 0 || sd_device_get_sysname(device, &name) < 0 ||
        sd_device_get_action(device, &action) < 0)
        return;
    // Whatever the subsystem: a backlight that appears is told as a change of the desk, not as a
    // level.
    if (action == SD_DEVICE_ADD || action == SD_DEVICE_REMOVE) {
        emit DeskChanged();
        return;
    }
    if (action != SD_DEVICE_CHANGE)
        return;
    uint32_t level;
    // The level is read now, not carried by the event: two quick writes, 40 then 60, may both be
    // told as 60.
    if (strcmp(subsystem, "backlight") == 0 && !panel.empty() && panel == name &&
        ReadPanelLevel(PANEL{panel, 0, 0}, &level))
        emit PanelChanged(level);
    else if (strcmp(subsystem, "drm") == 0 && sd_device_get_property_value(device, "HOTPLUG", &hotplug) >= 0 &&
             strcmp(hotplug, "1") == 0)
        emit DeskChanged();
}
