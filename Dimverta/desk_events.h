// SPDX-License-Identifier: MIT
// What the kernel says of the desk: the laptop panel's backlight as others
// change it (a brightness key, the desktop's slider, brightnessctl: a "change"
// uevent of the backlight class for each write and each firmware hotkey), and
// the desk itself changing (a monitor plugged in, unplugged, switched on or off:
// DRM's "change" with HOTPLUG=1; a bus or a backlight device that comes or
// goes). sd-device's monitor receives them; its event loop runs inside Qt's,
// woken only by its socket.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>

class QSocketNotifier;
struct sd_device;
struct sd_device_monitor;
struct sd_event;

class DeskEvents : public QObject
{
    Q_OBJECT

public:
    // panelBacklight: the panel's device whose changes are told, or "".
    DeskEvents(const std::string& panelBacklight, QObject* parent);
    ~DeskEvents() override;

Q_SIGNALS:
    // The panel's device reported a change, and the level it reads now.
    void PanelChanged(uint32_t level);
    void DeskChanged();

private:
    static int OnDevice(sd_device_monitor* monitor, sd_device* device, void* events);
    void Received(sd_device* device);

    std::string panel;
    sd_event* event = nullptr;
    sd_device_monitor* monitor = nullptr;
    QSocketNotifier* notifier = nullptr;
};
