#include "discovery.h"

#include "ddc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const char drmClass[] = "/sys/class/drm/";
const char i2cDevClass[] = "/sys/class/i2c-dev/";

// Adapters that carry no display, though they may sit on a graphics card.
const char* const nonDisplayAdapters[] = {"SMBus", "Synopsys DesignWare", "AMDGPU SMU"};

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

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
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
    if (!IsDisplayAdapterName(FirstLine(ReadFile(i2cDevClass + bus + "/name"))))
        return false;
    // The adapter's parent is the PCI device; class 0x03xxxx is a display controller.
    return ReadFile(i2cDevClass + bus + "/device/../class").compare(0, 4, "0x03") == 0;
}

void CollectConnectors(std::vector<DISPLAY_MONITOR>& displayMonitors)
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
void CollectDisplayAdapters(std::vector<DISPLAY_MONITOR>& displayMonitors)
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

}  // namespace

std::vector<DISPLAY_MONITOR> FindDisplayMonitors()
{
    std::vector<DISPLAY_MONITOR> displayMonitors;
    CollectConnectors(displayMonitors);
    bool anyBus = std::any_of(displayMonitors.begin(), displayMonitors.end(),
                              [](const DISPLAY_MONITOR& display) { return !display.bus.empty(); });
    if (!anyBus) {
        displayMonitors.clear();
        CollectDisplayAdapters(displayMonitors);
    }
    return displayMonitors;
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

bool IsBusName(const std::string& name)
{
    return name.size() > 4 && name.compare(0, 4, "i2c-") == 0 &&
           name.find_first_not_of("0123456789", 4) == std::string::npos;
}

std::string ConnectorName(const std::string& name)
{
    size_t dash = name.find('-');
    if (name.compare(0, 4, "card") != 0 || dash == std::string::npos || dash == 4 || dash + 1 == name.size() ||
        name.find_first_not_of("0123456789", 4) != dash)
        return std::string();
    return name.substr(dash + 1);
}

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

bool IsDisplayAdapterName(const std::string& name)
{
    for (const char* prefix : nonDisplayAdapters)
        if (name.compare(0, strlen(prefix), prefix) == 0)
            return false;
    return true;
}
