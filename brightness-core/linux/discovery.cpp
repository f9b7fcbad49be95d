// SPDX-License-Identifier: MIT
#include "discovery.h"

#include "adapters.h"
#include "ddc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const char drmClass[] = "/sys/class/drm/";
const char backlightClass[] = "/sys/class/backlight/";
const char i2cDevices[] = "/sys/bus/i2c/devices/";
const size_t edidSize = 128;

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

// The EDID base block at 0x50 of a bus, or "" when nothing answers; error holds
// why the bus could not be opened, or 0.
std::string ReadEdid(const std::string& bus, const timespec& deadline, int* error)
{
    std::string edid;
    int fd = OpenBus(bus, edidAddress, deadline);
    *error = fd < 0 ? errno : 0;
    if (fd < 0)
        return edid;
    unsigned char offset = 0;
    char block[edidSize];
    if (write(fd, &offset, 1) == 1 && read(fd, block, sizeof block) == ssize_t(sizeof block))
        edid.assign(block, sizeof block);
    close(fd);
    return edid;
}

std::string AdapterName(const std::string& bus)
{
    std::string name = FirstLine(ReadFile(i2cDevices + bus + "/name"));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// What else than monitors an adapter carries, or "" for a display adapter: a bus
// of a graphics card's own (its parent is the PCI device, class 0x03xxxx, but a
// 3D controller, 0x0302xx, which has no outputs) that may carry monitors, or a
// display adapter known by its name.
std::string OtherDevices(const std::string& bus, const std::string& name)
{
    for (const char* other : otherDisplayAdapters)
        if (name == other)
            return std::string();
    std::string parent = i2cDevices + bus + "/..";
    std::string kind = OtherDevicesAdapter(name, LinkName(parent + "/driver"));
    std::string pciClass = ReadFile(parent + "/class");
    if (kind.empty() && pciClass.compare(0, 6, "0x0302") == 0)
        kind = "a 3D controller's, which has no outputs";
    else if (kind.empty() && pciClass.compare(0, 4, "0x03") != 0)
        kind = "not a graphics card's";
    return kind;
}

// A monitor's bytes are not trusted: what is not printable ASCII, as the name
// must be, shows as '?'.
char NameCharacter(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F ? char(byte) : '?';
}

SCREEN Candidate(const std::string& connector, const std::string& bus, const std::string& edid, VERDICT verdict,
                 const std::string& detail = std::string())
{
    SCREEN screen;
    screen.connector = connector;
    screen.bus = bus;
    if (!bus.empty())
        screen.adapter = AdapterName(bus);
    screen.name = MonitorNameFromEdid(edid);
    if (screen.name.empty())
        screen.name = !connector.empty() ? connector : bus;
    screen.identity = MonitorIdentity(edid);
    if (screen.identity.empty())
        screen.identity = !connector.empty() ? connector : bus;
    screen.verdict = verdict;
    screen.detail = detail;
    return screen;
}

// An EDID already seen, and on which connector.
struct SEEN
{
    std::string edid;
    std::string connector;
    bool panel;
};

}  // namespace

std::vector<SCREEN> FindCandidates(const timespec& deadline)
{
    std::vector<CONNECTOR> connectors = ListConnectors();
    std::vector<BACKLIGHT_DEVICE> backlights = ListBacklights();
    std::vector<std::string> takenBacklights;
    std::vector<SCREEN> screens;
    std::vector<std::string> claimed;                        // every connector's bus
    std::vector<SEEN> seen;                                  // the EDIDs of the panels and of the connectors with a bus
    std::vector<std::pair<std::string, size_t>> withoutBus;  // EDID and place of a connector without bus
    for (const CONNECTOR& connector : connectors) {
        if (!connector.bus.empty())
            claimed.push_back(connector.bus);
        if (!connector.connected) {
            screens.push_back(Candidate(connector.name, connector.bus, std::string(), VERDICT_DISCONNECTED));
            continue;
        }
        bool panel = IsLaptopPanel(connector.name);
        if (panel || !connector.bus.empty())
            seen.push_back(SEEN{connector.edid, connector.name, panel});
        if (panel) {
            // Its backlight, never its bus: DDC/CI probes corrupt some panels' pictures.
            std::string backlight =
                PanelBacklight(backlights, connector.path, CardPath(connector.path), takenBacklights);
            if (backlight.empty()) {
                screens.push_back(Candidate(connector.name, connector.bus, connector.edid, VERDICT_PANEL_NO_BACKLIGHT));
                continue;
            }
            SCREEN screen = Candidate(connector.name, std::string(), connector.edid, VERDICT_BACKLIGHT);
            takenBacklights.push_back(backlight);
            screen.backlight = backlight;
            screen.kind = KIND_PANEL_BACKLIGHT;
            screens.push_back(screen);
            if (!connector.bus.empty())
                screens.push_back(
                    Candidate(connector.name, connector.bus, connector.edid, VERDICT_PANEL_BUS, connector.name));
            continue;
        }
        if (connector.bus.empty())
            withoutBus.emplace_back(connector.edid, screens.size());
        SCREEN screen = Candidate(connector.name, connector.bus, connector.edid, VERDICT_DDC);
        screen.kind = KIND_DDC;
        screens.push_back(screen);
    }
    // Then the other adapters, among them a graphics card's own that answer with
    // an EDID, as under NVIDIA's own driver and behind DisplayPort MST hubs. The
    // bus of a connector that names none is the one with the connector's EDID.
    // Adapters show in /sys/bus/i2c without i2c-dev too, so that its absence is told.
    for (const std::string& bus : ListDirectory(i2cDevices)) {
        if (!IsBusName(bus) || std::count(claimed.begin(), claimed.end(), bus))
            continue;
        SCREEN screen = Candidate(std::string(), bus, std::string(), VERDICT_OTHER_DEVICES);
        screen.detail = OtherDevices(bus, screen.adapter);
        if (!screen.detail.empty()) {
            screens.push_back(screen);
            continue;
        }
        int error;
        std::string edid = ReadEdid(bus, deadline, &error);
        auto same = std::find_if(seen.begin(), seen.end(), [&edid](const SEEN& s) { return s.edid == edid; });
        auto owner = std::find_if(withoutBus.begin(), withoutBus.end(),
                                  [&edid](const std::pair<std::string, size_t>& c) { return c.first == edid; });
        if (error == EBUSY) {
            // A device a kernel driver owns is at 0x50: an EEPROM's, not a monitor's.
            screen.verdict = VERDICT_EDID_OWNED;
            NameAddressOwner(screen, edidAddress);
        } else if (error) {
            screen.verdict = OpenVerdict(error);
            screen.detail = error == ENOENT || error == EACCES || error == EPERM ? bus : strerror(error);
        } else if (!IsValidEdid(edid)) {
            screen.verdict = VERDICT_NO_EDID;
        } else if (same != seen.end()) {
            screen = Candidate(same->connector, bus, edid, same->panel ? VERDICT_PANEL_BUS : VERDICT_SAME_MONITOR,
                               same->connector);
        } else if (owner != withoutBus.end()) {
            screens[owner->second].bus = bus;
            screens[owner->second].adapter = screen.adapter;
            withoutBus.erase(owner);
            continue;
        } else {
            screen = Candidate(std::string(), bus, edid, VERDICT_DDC);
            screen.kind = KIND_DDC;
        }
        screens.push_back(screen);
    }
    for (const auto& connector : withoutBus) {
        screens[connector.second].kind = KIND_NONE;
        screens[connector.second].verdict = VERDICT_NO_BUS;
    }
    // A monitor whose DDC/CI a kernel driver owns is set through the backlight
    // device the driver offers for it, in its place and by its name; its bus is
    // left alone.
    for (const BACKLIGHT_DEVICE& backlight : backlights) {
        std::string bus = DdcciBus(backlight);
        for (size_t i = 0; i < screens.size(); i++) {
            if (bus.empty() || screens[i].bus != bus || screens[i].kind != KIND_DDC)
                continue;
            SCREEN busLine = screens[i];
            busLine.kind = KIND_NONE;
            busLine.verdict = VERDICT_DRIVER_BACKLIGHT;
            NameAddressOwner(busLine, ddcAddress);
            screens[i].kind = KIND_DDCCI_BACKLIGHT;
            screens[i].verdict = VERDICT_BACKLIGHT;
            screens[i].backlight = backlight.name;
            takenBacklights.push_back(backlight.name);
            screens.push_back(busLine);
            break;
        }
    }
    // Two monitors of one model whose EDIDs give no serial are told apart by where they are.
    for (SCREEN& screen : screens)
        if (std::count_if(screens.begin(), screens.end(), [&screen](const SCREEN& s) {
                return s.kind != KIND_NONE && s.identity == screen.identity;
            }) > 1)
            screen.identity += "@" + (!screen.connector.empty() ? screen.connector : screen.bus);
    // And the backlight devices that stand for no screen.
    for (const BACKLIGHT_DEVICE& backlight : backlights) {
        if (std::count(takenBacklights.begin(), takenBacklights.end(), backlight.name))
            continue;
        SCREEN screen;
        screen.backlight = backlight.name;
        screen.name = backlight.name;
        screen.verdict = VERDICT_BACKLIGHT_UNUSED;
        if (!DdcciBus(backlight).empty())
            screen.detail = "its monitor's bus is not among the screens";
        else if (std::any_of(screens.begin(), screens.end(),
                             [](const SCREEN& s) { return s.kind == KIND_PANEL_BACKLIGHT; }))
            screen.detail = "the laptop panel is set through another one, which the desktops prefer";
        else
            screen.detail = "no laptop panel it belongs to";
        screens.push_back(screen);
    }
    return screens;
}

std::string FindPanelBacklight()
{
    std::vector<BACKLIGHT_DEVICE> backlights = ListBacklights();
    for (const CONNECTOR& connector : ListConnectors()) {
        if (!connector.connected || !IsLaptopPanel(connector.name))
            continue;
        std::string backlight = PanelBacklight(backlights, connector.path, CardPath(connector.path), {});
        if (!backlight.empty())
            return backlight;
    }
    return std::string();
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

void NameAddressOwner(SCREEN& screen, int address)
{
    char client[32];
    snprintf(client, sizeof client, "%s-%04x", screen.bus.c_str() + 4, unsigned(address));
    std::string device = i2cDevices + std::string(client);
    screen.driver = LinkName(device + "/driver");
    // A device made for a driver that is not bound (or not loaded) still holds
    // the address; its name is the one it was made with.
    screen.detail = !screen.driver.empty() ? screen.driver : FirstLine(ReadFile(device + "/name"));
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

std::string MonitorNameFromEdid(const std::string& edid)
{
    static const unsigned char header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < edidSize || memcmp(edid.data(), header, sizeof header) != 0)
        return std::string();
    for (size_t offset = 54; offset < 126; offset += 18) {
        auto descriptor = reinterpret_cast<const unsigned char*>(edid.data() + offset);
        if (descriptor[0] || descriptor[1] || descriptor[2] || descriptor[3] != 0xFC)
            continue;
        // ASCII, ended by a line feed (or a zero, by some) unless it fills the field.
        std::string name;
        for (int i = 5; i < 18 && descriptor[i] != 0x0A && descriptor[i] != 0x00; i++)
            name += NameCharacter(descriptor[i]);
        name.erase(name.find_last_not_of(' ') + 1);
        return name;
    }
    return std::string();
}

std::string MonitorIdentity(const std::string& edid)
{
    static const char header[] = {0x00, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0x00};
    if (edid.size() < 16 || edid.compare(0, sizeof header, header, sizeof header) != 0)
        return std::string();
    // Bytes 8 to 15: the manufacturer's ID, the product code and the serial number.
    std::string identity;
    char hex[3];
    for (size_t i = 8; i < 16; i++) {
        snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(edid[i]));
        identity += hex;
    }
    return identity;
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
    return OtherDevicesAdapter(name, driver).empty();
}

std::string OtherDevicesAdapter(const std::string& name, const std::string& driver)
{
    for (const ADAPTER_KIND& other : nonDisplayAdapters)
        if (name.compare(0, strlen(other.prefix), other.prefix) == 0)
            return other.kind;
    // nouveau names its display buses nvkm-*; its others carry other devices.
    if (driver == "nouveau" && name.compare(0, 5, "nvkm-") != 0)
        return "nouveau's other buses";
    return std::string();
}

VERDICT OpenVerdict(int error)
{
    switch (error) {
    case ENOENT:
        return VERDICT_NO_I2C_DEV;
    case EACCES:
    case EPERM:
        return VERDICT_NO_RIGHTS;
    case EBUSY:
        return VERDICT_DRIVER_OWNS;
    case EWOULDBLOCK:
        return VERDICT_HELD;
    default:
        return VERDICT_OPEN_FAILED;
    }
}
