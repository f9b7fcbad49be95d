#include "discovery.h"

#include "ddc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const char drmClass[] = "/sys/class/drm/";
const char backlightClass[] = "/sys/class/backlight/";
const char i2cDevClass[] = "/sys/class/i2c-dev/";
const char i2cDevices[] = "/sys/bus/i2c/devices/";
const size_t edidSize = 128;

// Adapters that carry other devices, though they may sit on a graphics card, by
// the start of their names. packaging/linux/70-pallumo-i2c.rules keeps the same lists.
const char* const nonDisplayAdapters[] = {"SMBus", "Synopsys DesignWare", "AMDGPU SMU", "AMDGPU DM i2c OEM bus"};
// Display adapters that do not sit on a PCI graphics card, by their whole names:
// DisplayLink's evdi, and the HDMI DDC controllers of the Raspberry Pi 4 (brcmstb)
// and of the earlier ones (bcm2835's BSC2).
const char* const otherDisplayAdapters[] = {"DisplayLink I2C Adapter", "Broadcom STB :", "bcm2835 (i2c@7e805000)"};
const char* const laptopPanels[] = {"eDP", "LVDS", "DSI"};

struct CONNECTOR
{
    std::string name;  // "DP-1"
    std::string bus;   // its ddc link or aux bus, or ""
    std::string edid;  // the base block of what the kernel read
    bool connected;
    std::string path;  // where it sits in /sys/devices, as its link points
};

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

std::string LinkTarget(const std::string& path)
{
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

std::string LinkName(const std::string& path)
{
    std::string target = LinkTarget(path);
    return target.substr(target.find_last_of('/') + 1);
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
    std::string bus = LinkName(connector + "/ddc");
    if (IsBusName(bus))
        return bus;
    for (const std::string& name : ListDirectory(connector))
        if (IsBusName(name))
            return name;
    return std::string();
}

std::vector<CONNECTOR> ListConnectors()
{
    std::vector<CONNECTOR> connectors;
    for (const std::string& entry : ListDirectory(drmClass)) {
        std::string name = ConnectorName(entry);
        if (name.empty())
            continue;
        std::string path = drmClass + entry;
        bool connected = FirstLine(ReadFile(path + "/status")) == "connected";
        // The kernel's copy holds the extension blocks too (CTA-861, DisplayID);
        // a bus gives the base block, by which a monitor is known everywhere.
        std::string edid = connected ? ReadFile(path + "/edid").substr(0, edidSize) : std::string();
        connectors.push_back(CONNECTOR{name, ConnectorBus(path), edid, connected, LinkTarget(path)});
    }
    return connectors;
}

std::vector<BACKLIGHT_DEVICE> ListBacklights()
{
    std::vector<BACKLIGHT_DEVICE> backlights;
    for (const std::string& name : ListDirectory(backlightClass))
        backlights.push_back(BACKLIGHT_DEVICE{name, FirstLine(ReadFile(backlightClass + name + "/type")),
                                              LinkTarget(backlightClass + name)});
    return backlights;
}

// The card a connector belongs to sits where the connector's path leaves /drm/.
std::string CardPath(const std::string& connectorPath)
{
    size_t drm = connectorPath.rfind("/drm/");
    return drm == std::string::npos ? std::string() : connectorPath.substr(0, drm);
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
    char block[edidSize];
    if (write(fd, &offset, 1) == 1 && read(fd, block, sizeof block) == ssize_t(sizeof block))
        edid.assign(block, sizeof block);
    close(fd);
    return edid;
}

// A bus of a graphics card's own (its parent is the PCI device, class 0x03xxxx)
// that may carry monitors, or a display adapter known by its name.
bool IsDisplayAdapter(const std::string& bus)
{
    std::string device = i2cDevClass + bus + "/device/..";
    std::string name = FirstLine(ReadFile(i2cDevClass + bus + "/name"));
    name.erase(name.find_last_not_of(' ') + 1);
    for (const char* other : otherDisplayAdapters)
        if (name == other)
            return true;
    return ReadFile(device + "/class").compare(0, 4, "0x03") == 0 &&
           IsDisplayAdapterName(name, LinkName(device + "/driver"));
}

// A monitor's bytes are not trusted: what is not printable ASCII, as the name
// must be, shows as '?'.
wchar_t NameCharacter(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F ? wchar_t(byte) : L'?';
}

DISPLAY_MONITOR Display(const std::string& bus, const std::string& edid, const std::string& name)
{
    DISPLAY_MONITOR display;
    display.bus = bus;
    display.description = MonitorNameFromEdid(edid);
    if (display.description.empty())
        display.description = Widen(name);
    return display;
}

}  // namespace

std::vector<DISPLAY_MONITOR> FindDisplayMonitors()
{
    std::vector<CONNECTOR> connectors = ListConnectors();
    std::vector<BACKLIGHT_DEVICE> backlights = ListBacklights();
    std::vector<std::string> takenBacklights;
    std::vector<DISPLAY_MONITOR> displayMonitors;
    std::vector<std::string> claimed;                        // every connector's bus
    std::vector<std::string> seen;                           // the EDIDs of the panels and of the connectors with a bus
    std::vector<std::pair<std::string, size_t>> withoutBus;  // EDID and place of a connector without bus
    for (const CONNECTOR& connector : connectors) {
        if (!connector.bus.empty())
            claimed.push_back(connector.bus);
        if (!connector.connected)
            continue;
        if (IsLaptopPanel(connector.name) || !connector.bus.empty())
            seen.push_back(connector.edid);
        if (IsLaptopPanel(connector.name)) {
            // Its backlight, never its bus: DDC/CI probes corrupt some panels' pictures.
            std::string backlight =
                PanelBacklight(backlights, connector.path, CardPath(connector.path), takenBacklights);
            if (!backlight.empty()) {
                takenBacklights.push_back(backlight);
                DISPLAY_MONITOR panel = Display(std::string(), connector.edid, connector.name);
                panel.backlight = backlight;
                panel.panel = true;
                displayMonitors.push_back(panel);
            }
            continue;
        }
        if (connector.bus.empty())
            withoutBus.emplace_back(connector.edid, displayMonitors.size());
        displayMonitors.push_back(Display(connector.bus, connector.edid, connector.name));
    }
    // Then a graphics card's own adapters that answer with an EDID, as under
    // NVIDIA's own driver and behind DisplayPort MST hubs. The bus of a connector
    // that names none is the one with the connector's EDID.
    for (const std::string& bus : ListDirectory(i2cDevClass)) {
        if (!IsBusName(bus) || std::count(claimed.begin(), claimed.end(), bus) || !IsDisplayAdapter(bus))
            continue;
        std::string edid = ReadEdid(bus);
        if (!IsValidEdid(edid) || std::count(seen.begin(), seen.end(), edid))
            continue;
        auto owner = std::find_if(withoutBus.begin(), withoutBus.end(),
                                  [&edid](const std::pair<std::string, size_t>& c) { return c.first == edid; });
        if (owner != withoutBus.end()) {
            displayMonitors[owner->second].bus = bus;
            withoutBus.erase(owner);
        } else {
            displayMonitors.push_back(Display(bus, edid, bus));
        }
    }
    // A monitor whose DDC/CI a kernel driver owns is set through the backlight
    // device the driver offers for it, in its place and by its name.
    for (const BACKLIGHT_DEVICE& backlight : backlights) {
        std::string bus = DdcciBus(backlight);
        for (DISPLAY_MONITOR& display : displayMonitors)
            if (!bus.empty() && display.bus == bus && display.backlight.empty())
                display.backlight = backlight.name;
    }
    return displayMonitors;
}

std::string PanelBacklight(const std::vector<BACKLIGHT_DEVICE>& backlights, const std::string& connectorPath,
                           const std::string& cardPath, const std::vector<std::string>& taken)
{
    for (const char* type : {"firmware", "platform", "raw"}) {
        for (const BACKLIGHT_DEVICE& backlight : backlights) {
            if (backlight.type != type || !DdcciBus(backlight).empty() ||
                std::count(taken.begin(), taken.end(), backlight.name))
                continue;
            // A raw one counts only where it belongs to this panel: below its connector or its card.
            auto below = [&backlight](const std::string& path) {
                return !path.empty() && backlight.path.compare(0, path.size() + 1, path + "/") == 0;
            };
            if (backlight.type != "raw" || below(connectorPath) || below(cardPath))
                return backlight.name;
        }
    }
    return std::string();
}

std::string DdcciBus(const BACKLIGHT_DEVICE& backlight)
{
    // A path component "N-0037": the i2c client at the monitor's DDC/CI address.
    size_t end = 0;
    while ((end = backlight.path.find("-0037", end)) != std::string::npos) {
        size_t start = backlight.path.rfind('/', end) + 1;
        std::string number = backlight.path.substr(start, end - start);
        end += 5;
        bool whole = end == backlight.path.size() || backlight.path[end] == '/';
        if (whole && !number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            return "i2c-" + number;
    }
    return std::string();
}

bool I2cDevMissing()
{
    std::vector<std::string> buses = ListDirectory(i2cDevices);
    return ListDirectory(i2cDevClass).empty() && std::any_of(buses.begin(), buses.end(), IsBusName);
}

std::string AddressDriver(const std::string& bus, int address)
{
    char client[32];
    snprintf(client, sizeof client, "%s-%04x", bus.c_str() + 4, unsigned(address));
    return LinkName(i2cDevices + std::string(client) + "/driver");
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

bool IsLaptopPanel(const std::string& connector)
{
    for (const char* prefix : laptopPanels)
        if (connector.compare(0, strlen(prefix), prefix) == 0 && connector.size() > strlen(prefix) &&
            connector[strlen(prefix)] == '-')
            return true;
    return false;
}

std::wstring MonitorNameFromEdid(const std::string& edid)
{
    static const unsigned char header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < edidSize || memcmp(edid.data(), header, sizeof header) != 0)
        return std::wstring();
    for (size_t offset = 54; offset < 126; offset += 18) {
        auto descriptor = reinterpret_cast<const unsigned char*>(edid.data() + offset);
        if (descriptor[0] || descriptor[1] || descriptor[2] || descriptor[3] != 0xFC)
            continue;
        // ASCII, ended by a line feed (or a zero, by some) unless it fills the field.
        std::wstring name;
        for (int i = 5; i < 18 && descriptor[i] != 0x0A && descriptor[i] != 0x00; i++)
            name += NameCharacter(descriptor[i]);
        name.erase(name.find_last_not_of(L' ') + 1);
        return name;
    }
    return std::wstring();
}

bool IsValidEdid(const std::string& edid)
{
    static const char header[] = {0x00, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0x00};
    if (edid.size() != edidSize || memcmp(edid.data(), header, sizeof header) != 0)
        return false;
    unsigned char sum = 0;
    for (char byte : edid)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(byte));
    return sum == 0;
}

bool IsDisplayAdapterName(const std::string& name, const std::string& driver)
{
    for (const char* prefix : nonDisplayAdapters)
        if (name.compare(0, strlen(prefix), prefix) == 0)
            return false;
    // nouveau names its display buses nvkm-*; its others carry other devices.
    return driver != "nouveau" || name.compare(0, 5, "nvkm-") == 0;
}
