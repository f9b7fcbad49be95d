// SPDX-License-Identifier: MIT
#include "panel_follower.h"

#include <QSocketNotifier>

#include <systemd/sd-device.h>
#include <systemd/sd-event.h>

#include <cstring>

// Watches the backlight class for device events and reports the panel's level when it differs from
// the last one known. The socket notifier wakes the event loop, which calls OnDevice; that passes
// on events of this panel's backlight to Changed. An expected level must be stored before its
// event is handled, or it is reported as a change from elsewhere.
PanelFollower::PanelFollower(const PANEL& panel, QObject* parent) : QObject(parent), panel(panel)
{
    ReadPanelLevel(panel, &lastLevel);
    if (sd_event_new(&event) < 0 || sd_device_monitor_new(&monitor) < 0 ||
        sd_device_monitor_filter_add_match_subsystem_devtype(monitor, "backlight", nullptr) < 0 ||
        sd_device_monitor_attach_event(monitor, event) < 0 || sd_device_monitor_start(monitor, OnDevice, this) < 0)
        return;  // then nothing follows, as on a laptop that sends no events
    notifier = new QSocketNotifier(sd_event_get_fd(event), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // A zero timeout never waits, so Qt's loop is not held up; the loop runs until no event is
        // pending.
        while (sd_event_run(event, 0) > 0) {
        }
    });
}

PanelFollower::~PanelFollower()
{
    // The notifier goes first, as it watches a descriptor the event loop owns. After a failed
    // setup the pointers may be null, which all three calls accept.
    delete notifier;
    sd_device_monitor_unref(monitor);
    sd_event_unref(event);
}

int PanelFollower::OnDevice(sd_device_monitor*, sd_device* device, void* follower)
{
    const char* name = nullptr;
    auto self = static_cast<PanelFollower*>(follower);
    if (sd_device_get_sysname(device, &name) >= 0 && self->panel.backlight == name)
        self->Changed();
    return 0;
}

void PanelFollower::Changed()
{
    uint32_t level;
    if (!ReadPanelLevel(panel, &level) || level == lastLevel)
        return;
    // Stored before the signal, so that a level a slot expects in response is not overwritten.
    lastLevel = level;
    emit PanelChanged(PanelPercent(panel, level));
}
