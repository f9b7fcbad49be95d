// SPDX-License-Identifier: MIT
// The laptop panel's backlight as others change it (a brightness key, the
// desktop's slider, brightnessctl): the kernel sends a "change" uevent of the
// backlight class for each write and each firmware hotkey. sd-device's monitor
// receives them; its event loop runs inside Qt's, woken only by its socket.
#pragma once

#include <QObject>

#include <cstdint>

#include "panel.h"

class QSocketNotifier;
struct sd_device;
struct sd_device_monitor;
struct sd_event;

class PanelFollower : public QObject
{
    Q_OBJECT

public:
    PanelFollower(const PANEL& panel, QObject* parent);
    ~PanelFollower() override;
    // The level one of our own choices is about to set: the event its write
    // causes is ours, and not passed on.
    void ExpectLevel(uint32_t level) { lastLevel = level; }

Q_SIGNALS:
    // The panel moved to a level made elsewhere, as a percentage of its range.
    void PanelChanged(uint32_t percent);

private:
    static int OnDevice(sd_device_monitor* monitor, sd_device* device, void* follower);
    void Changed();

    PANEL panel;
    uint32_t lastLevel = 0;
    sd_event* event = nullptr;
    sd_device_monitor* monitor = nullptr;
    QSocketNotifier* notifier = nullptr;
};
