// The monitor calls of the core on Linux. The display monitors are the connected
// DRM connectors, each with one physical monitor on the connector's DDC bus;
// brightness is VCP feature 0x10, spoken over DDC/CI through i2c-dev.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char drmClass[] = "/sys/class/drm/";
const char i2cDevClass[] = "/sys/class/i2c-dev/";
const int ddcAddress = 0x37;
const int edidAddress = 0x50;
const long replyDelayMs = 40;   // from a request to reading its reply
const long messageGapMs = 50;   // between two messages to the same monitor
const int getAttempts = 4;      // a busy monitor answers with a null message

// Adapters that carry no display, though they may sit on a graphics card.
const char* const nonDisplayAdapters[] = {"SMBus", "Synopsys DesignWare", "AMDGPU SMU"};

struct DISPLAY_MONITOR
{
    std::string bus;  // "i2c-N", or empty where nothing leads to one
    std::wstring description;
};

// A physical monitor's handle: the open bus, and when it may hear from us again.
struct DDC_MONITOR
{
    int fd;
    timespec readyAt;
};

// The display monitors of the last enumeration; an HMONITOR is an index + 1.
std::vector<DISPLAY_MONITOR> displayMonitors;

timespec Later(timespec time, long milliseconds)
{
    time.tv_nsec += milliseconds * 1000000;
    time.tv_sec += time.tv_nsec / 1000000000;
    time.tv_nsec %= 1000000000;
    return time;
}

timespec Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

void SleepUntil(const timespec& time)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &time, nullptr) == EINTR) {
    }
}

std::string ReadFile(const std::string& path)
{
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[512];
    ssize_t count;
    while (text.size() < 65536 && (count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    close(fd);
    return text;
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Entry names in natural order: card0-DP-2 before card0-DP-10, i2c-2 before i2c-10.
std::vector<std::string> ListDirectory(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

bool IsBusName(const std::string& name)
{
    return name.size() > 4 && name.compare(0, 4, "i2c-") == 0 &&
           name.find_first_not_of("0123456789", 4) == std::string::npos;
}

// "card0-DP-1" gives "DP-1"; a name that is no connector gives "".
std::string ConnectorName(const std::string& name)
{
    size_t dash = name.find('-');
    if (name.compare(0, 4, "card") != 0 || dash == std::string::npos || dash == 4 || dash + 1 == name.size() ||
        name.find_first_not_of("0123456789", 4) != dash)
        return std::string();
    return name.substr(dash + 1);
}

// The connector's DDC bus: its ddc link, else the bus of its DisplayPort aux channel.
std::string ConnectorBus(const std::string& connector)
{
    char target[PATH_MAX];
    ssize_t length = readlink((connector + "/ddc").c_str(), target, sizeof target - 1);
    if (length > 0) {
        target[length] = '\0';
        const char* slash = strrchr(target, '/');
        std::string bus = slash ? slash + 1 : target;
        if (IsBusName(bus))
            return bus;
    }
    for (const std::string& name : ListDirectory(connector))
        if (IsBusName(name))
            return name;
    return std::string();
}

// The monitor name of an EDID base block (display descriptor 0xFC), or "".
std::wstring MonitorNameFromEdid(const std::string& edid)
{
    static const unsigned char header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < 128 || memcmp(edid.data(), header, sizeof header) != 0)
        return std::wstring();
    for (size_t offset = 54; offset < 126; offset += 18) {
        auto descriptor = reinterpret_cast<const unsigned char*>(edid.data() + offset);
        if (descriptor[0] || descriptor[1] || descriptor[2] || descriptor[3] != 0xFC)
            continue;
        std::wstring name;
        for (int i = 5; i < 18 && descriptor[i] != 0x0A; i++)
            name += wchar_t(descriptor[i]);
        name.erase(name.find_last_not_of(L' ') + 1);
        return name;
    }
    return std::wstring();
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

int OpenBus(const std::string& bus, int address)
{
    int fd = open(("/dev/" + bus).c_str(), O_RDWR | O_CLOEXEC);
    // Never forced: a busy address belongs to a kernel driver.
    if (fd >= 0 && ioctl(fd, I2C_SLAVE, address) < 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// The EDID base block at 0x50 of a bus, or "" when nothing answers.
std::string ReadEdid(const std::string& bus)
{
    std::string edid;
    int fd = OpenBus(bus, edidAddress);
    if (fd < 0)
        return edid;
    unsigned char offset = 0;
    char block[128];
    if (write(fd, &offset, 1) == 1 && read(fd, block, sizeof block) == ssize_t(sizeof block))
        edid.assign(block, sizeof block);
    close(fd);
    return edid;
}

bool IsDisplayAdapter(const std::string& bus)
{
    std::string name = FirstLine(ReadFile(i2cDevClass + bus + "/name"));
    for (const char* prefix : nonDisplayAdapters)
        if (name.compare(0, strlen(prefix), prefix) == 0)
            return false;
    // The adapter's parent is the PCI device; class 0x03xxxx is a display controller.
    return ReadFile(i2cDevClass + bus + "/device/../class").compare(0, 4, "0x03") == 0;
}

void CollectConnectors()
{
    for (const std::string& entry : ListDirectory(drmClass)) {
        std::string name = ConnectorName(entry);
        std::string connector = drmClass + entry;
        if (name.empty() || FirstLine(ReadFile(connector + "/status")) != "connected")
            continue;
        DISPLAY_MONITOR display;
        display.bus = ConnectorBus(connector);
        display.description = MonitorNameFromEdid(ReadFile(connector + "/edid"));
        if (display.description.empty())
            display.description = Widen(name);
        displayMonitors.push_back(std::move(display));
    }
}

// Where no connector leads to a bus (NVIDIA's own driver, for one), every bus of
// a display adapter that answers with an EDID is a display monitor.
void CollectDisplayAdapters()
{
    for (const std::string& bus : ListDirectory(i2cDevClass)) {
        if (!IsBusName(bus) || !IsDisplayAdapter(bus))
            continue;
        std::string edid = ReadEdid(bus);
        if (edid.empty())
            continue;
        DISPLAY_MONITOR display;
        display.bus = bus;
        display.description = MonitorNameFromEdid(edid);
        if (display.description.empty())
            display.description = Widen(bus);
        displayMonitors.push_back(std::move(display));
    }
}

const DISPLAY_MONITOR* FindDisplayMonitor(HMONITOR hMonitor)
{
    size_t index = reinterpret_cast<uintptr_t>(hMonitor) - 1;
    return index < displayMonitors.size() ? &displayMonitors[index] : nullptr;
}

// Sends one DDC/CI message: destination, source, length, payload, checksum.
bool SendMessage(DDC_MONITOR& monitor, const unsigned char* payload, size_t length)
{
    unsigned char message[8] = {0x51, static_cast<unsigned char>(0x80 | length)};
    memcpy(message + 2, payload, length);
    unsigned char checksum = 0x6E;  // the monitor's write address, 0x37 << 1
    for (size_t i = 0; i < length + 2; i++)
        checksum ^= message[i];
    message[length + 2] = checksum;
    SleepUntil(monitor.readyAt);
    bool sent = write(monitor.fd, message, length + 3) == ssize_t(length + 3);
    monitor.readyAt = Later(Now(), messageGapMs);
    return sent;
}

enum VCP_REPLY { VCP_VALUE, VCP_UNSUPPORTED, VCP_RETRY };

// Reads the reply to "get VCP 0x10": 6E 88 02 rc 10 type mh ml sh sl checksum.
VCP_REPLY ParseBrightnessReply(const unsigned char* reply, ssize_t length, DWORD* current, DWORD* maximum)
{
    // A null message (6E 80 BE), a short read or a bad checksum is worth another try.
    if (length < 11 || reply[0] != 0x6E || reply[1] != 0x88)
        return VCP_RETRY;
    unsigned char checksum = 0x50;
    for (int i = 0; i < 10; i++)
        checksum ^= reply[i];
    if (checksum != reply[10] || reply[2] != 0x02 || reply[4] != 0x10)
        return VCP_RETRY;
    if (reply[3] != 0x00)
        return VCP_UNSUPPORTED;
    *maximum = DWORD(reply[6]) << 8 | reply[7];
    *current = DWORD(reply[8]) << 8 | reply[9];
    return VCP_VALUE;
}

} // namespace

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC callback, LPARAM data)
{
    try {
        displayMonitors.clear();
        CollectConnectors();
        bool anyBus = std::any_of(displayMonitors.begin(), displayMonitors.end(),
                                  [](const DISPLAY_MONITOR& display) { return !display.bus.empty(); });
        if (!anyBus) {
            displayMonitors.clear();
            CollectDisplayAdapters();
        }
    } catch (const std::bad_alloc&) {
        displayMonitors.clear();
        return FALSE;
    }
    for (size_t i = 0; i < displayMonitors.size(); i++)
        if (!callback(reinterpret_cast<HMONITOR>(uintptr_t(i + 1)), nullptr, nullptr, data))
            break;
    return TRUE;
}

BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, LPDWORD count)
{
    const DISPLAY_MONITOR* display = FindDisplayMonitor(hMonitor);
    if (!display || display->bus.empty())
        return FALSE;
    *count = 1;
    return TRUE;
}

BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR hMonitor, DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    const DISPLAY_MONITOR* display = FindDisplayMonitor(hMonitor);
    if (!display || display->bus.empty() || count != 1)
        return FALSE;
    int fd = OpenBus(display->bus, ddcAddress);
    if (fd < 0)
        return FALSE;
    auto monitor = new (std::nothrow) DDC_MONITOR{fd, Now()};
    if (!monitor) {
        close(fd);
        return FALSE;
    }
    physicalMonitors[0].hPhysicalMonitor = monitor;
    size_t length = std::min(display->description.size(), size_t(PHYSICAL_MONITOR_DESCRIPTION_SIZE - 1));
    wmemcpy(physicalMonitors[0].szPhysicalMonitorDescription, display->description.data(), length);
    physicalMonitors[0].szPhysicalMonitorDescription[length] = L'\0';
    return TRUE;
}

BOOL WINAPI GetMonitorBrightness(HANDLE handle, LPDWORD minimum, LPDWORD current, LPDWORD maximum)
{
    auto monitor = static_cast<DDC_MONITOR*>(handle);
    static const unsigned char request[] = {0x01, 0x10};
    for (int attempt = 0; attempt < getAttempts; attempt++) {
        // Nothing acknowledges at 0x37: the monitor has no DDC/CI, or has it switched off.
        if (!SendMessage(*monitor, request, sizeof request))
            return FALSE;
        SleepUntil(Later(Now(), replyDelayMs));
        unsigned char reply[11];
        ssize_t length = read(monitor->fd, reply, sizeof reply);
        monitor->readyAt = Later(Now(), messageGapMs);
        switch (ParseBrightnessReply(reply, length, current, maximum)) {
        case VCP_VALUE:
            *minimum = 0;  // DDC/CI knows no other minimum
            return TRUE;
        case VCP_UNSUPPORTED:
            return FALSE;
        case VCP_RETRY:
            break;
        }
    }
    return FALSE;
}

BOOL WINAPI SetMonitorBrightness(HANDLE handle, DWORD level)
{
    // The feature holds 16 bits; a larger level (an empty range gives 0xFFFFFFFF) is not sent.
    if (level > 0xFFFF)
        return FALSE;
    const unsigned char request[] = {0x03, 0x10, static_cast<unsigned char>(level >> 8),
                                     static_cast<unsigned char>(level)};
    return SendMessage(*static_cast<DDC_MONITOR*>(handle), request, sizeof request);
}

BOOL WINAPI DestroyPhysicalMonitor(HANDLE handle)
{
    auto monitor = static_cast<DDC_MONITOR*>(handle);
    if (!monitor)
        return FALSE;
    close(monitor->fd);
    delete monitor;
    return TRUE;
}

BOOL WINAPI DestroyPhysicalMonitors(DWORD count, LPPHYSICAL_MONITOR physicalMonitors)
{
    BOOL result = TRUE;
    for (DWORD i = 0; i < count; i++)
        result = DestroyPhysicalMonitor(physicalMonitors[i].hPhysicalMonitor) && result;
    return result;
}
