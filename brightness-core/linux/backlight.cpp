// SPDX-License-Identifier: MIT
#include "backlight.h"

#include "ddc.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char backlightClass[] = "/sys/class/backlight/";
// logind answers at once; one that does not is not waited for long.
const uint64_t logindTimeoutUs = 2000000;
// The level the device was last set to. actual_brightness is what the hardware
// reports, and not always on the same scale (amdgpu gives 16 bits, or a level
// its adaptive backlight management lowered): systemd and brightnessctl read
// brightness too.
const char levelFile[] = "/brightness";
// The runs of a thread share one connection to logind.
thread_local sd_bus* systemBus = nullptr;

// A whole decimal number of the device's, as the kernel writes it.
bool ReadNumber(const std::string& path, uint32_t* number)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[24];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    char* end;
    errno = 0;
    unsigned long value = strtoul(text, &end, 10);
    if (end == text || (*end != '\n' && *end != '\0') || errno || value > 0xFFFFFFFF)
        return false;
    *number = uint32_t(value);
    return true;
}

// As GNOME and KDE do: logind checks that the caller is in the seat's active
// session, and writes the device for it. A refusal is kept as logind gave it.
bool SetThroughLogind(sd_bus* bus, const std::string& name, uint32_t level, std::string* refusal)
{
    if (!bus) {
        *refusal = "the system bus cannot be reached";
        return false;
    }
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, which is C
    int result = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                    "org.freedesktop.login1.Session", "SetBrightness", &error, nullptr, "ssu",
                                    "backlight", name.c_str(), uint32_t(level));
    if (result < 0) {
        *refusal = error.name ? error.name : strerror(-result);
        if (error.message && *error.message)
            *refusal += std::string(": ") + error.message;
    }
    sd_bus_error_free(&error);
    return result >= 0;
}

// As root, or where a rule the user made lets them write the device.
bool SetThroughSysfs(const std::string& name, uint32_t level)
{
    int fd = open((backlightClass + name + "/brightness").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[16];
    int length = snprintf(text, sizeof text, "%lu\n", static_cast<unsigned long>(level));
    bool written = write(fd, text, size_t(length)) == length;
    return close(fd) == 0 && written;
}

}  // namespace

sd_bus* OpenSystemBus()
{
    if (systemBus && sd_bus_is_open(systemBus) <= 0)
        systemBus = sd_bus_flush_close_unref(systemBus);  // gone since the last run: the bus restarted
    if (!systemBus && sd_bus_open_system(&systemBus) < 0)
        systemBus = nullptr;
    if (!systemBus)
        return nullptr;
    sd_bus_set_method_call_timeout(systemBus, logindTimeoutUs);
    return sd_bus_ref(systemBus);
}

void CloseSystemBus()
{
    systemBus = sd_bus_flush_close_unref(systemBus);
}

uint32_t PanelMinimum(uint32_t maximum)
{
    uint32_t minimum = uint32_t((uint64_t(maximum) * 5 + 99) / 100);
    return minimum < 1 ? 1 : minimum;
}

BACKLIGHT* OpenBacklight(const std::string& name, bool panel, sd_bus* bus, const timespec& deadline, VERDICT* why)
{
    uint32_t maximum, current;
    std::string device = backlightClass + name;
    *why = VERDICT_BACKLIGHT_UNREADABLE;
    int lock = open((device + levelFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (lock < 0)
        return nullptr;
    if (!LockBefore(lock, deadline)) {
        close(lock);
        *why = VERDICT_BACKLIGHT_LOCKED;
        return nullptr;
    }
    if (!ReadNumber(device + "/max_brightness", &maximum) || !ReadNumber(device + levelFile, &current)) {
        close(lock);
        return nullptr;
    }
    if (maximum == 0) {
        close(lock);
        *why = VERDICT_BACKLIGHT_EMPTY_RANGE;
        return nullptr;
    }
    // A device of two levels switches the light on and off; it dims nothing.
    if (maximum == 1) {
        close(lock);
        *why = VERDICT_BACKLIGHT_ON_OFF;
        return nullptr;
    }
    uint32_t minimum = panel ? PanelMinimum(maximum) : 0;
    auto backlight = new (std::nothrow) BACKLIGHT{name, minimum, maximum, current, sd_bus_ref(bus), lock};
    if (!backlight) {
        sd_bus_unref(bus);
        close(lock);
    }
    return backlight;
}

void CloseBacklight(BACKLIGHT* backlight)
{
    sd_bus_unref(backlight->bus);
    close(backlight->lock);
    delete backlight;
}

bool SetBacklight(const BACKLIGHT& backlight, uint32_t level, const char** how, std::string* refusal)
{
    if (level > backlight.maximum) {
        *refusal = "the level is above the device's maximum";
        return false;
    }
    if (SetThroughLogind(backlight.bus, backlight.name, level, refusal)) {
        *how = "systemd-logind";
        return true;
    }
    if (SetThroughSysfs(backlight.name, level)) {
        *how = "its brightness file";
        return true;
    }
    return false;
}

bool ReadBacklightMaximum(const std::string& name, uint32_t* maximum)
{
    return ReadNumber(backlightClass + name + "/max_brightness", maximum);
}

bool ReadBacklightLevel(const std::string& name, uint32_t* level)
{
    return ReadNumber(backlightClass + name + levelFile, level);
}
