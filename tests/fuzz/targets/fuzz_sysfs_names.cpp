// SPDX-License-Identifier: MIT
// Any text as what sysfs names and holds: an entry name, an adapter's name and
// driver, an attribute's text. Each verdict against a model: the kernel's naming
// as patterns, and the display adapters as the package's udev rule gives them
// (its globs, matched by fnmatch as udev does).
#include "discovery.h"

#include <fnmatch.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::string> refusedNames;  // the rule's globs of adapters that carry other devices
std::string nouveauDisplayNames;        // and of nouveau's display buses

std::vector<std::string> Quoted(const std::string& line, const std::string& key)
{
    size_t start = line.find(key);
    if (start == std::string::npos)
        return {};
    start += key.size();
    std::string value = line.substr(start, line.find('"', start) - start);
    std::vector<std::string> alternatives;
    for (size_t from = 0, bar;; from = bar + 1) {
        bar = value.find('|', from);
        alternatives.push_back(value.substr(from, bar - from));
        if (bar == std::string::npos)
            return alternatives;
    }
}

bool Matches(const std::vector<std::string>& globs, const std::string& name)
{
    for (const std::string& glob : globs)
        if (fnmatch(glob.c_str(), name.c_str(), 0) == 0)
            return true;
    return false;
}

bool IsDisplayAdapterModel(const std::string& name, const std::string& driver)
{
    if (Matches(refusedNames, name))
        return false;
    return driver != "nouveau" || fnmatch(nouveauDisplayNames.c_str(), name.c_str(), 0) == 0;
}

const std::regex connectorEntry("card[0-9]+-([\\s\\S]+)");  // card0-DP-1
const std::regex busName("i2c-[0-9]+");
const std::regex laptopPanel("(eDP|LVDS|DSI)-[\\s\\S]*");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::ifstream rules(PALLUMO_RULES);
    for (std::string line; std::getline(rules, line);) {
        if (line.compare(0, 13, "ATTR{name}==\"") == 0 && line.find("GOTO=") != std::string::npos)
            refusedNames = Quoted(line, "ATTR{name}==\"");
        if (line.compare(0, 19, "DRIVERS==\"nouveau\",") == 0)
            nouveauDisplayNames = Quoted(line, "ATTR{name}!=\"").at(0);
    }
    if (refusedNames.empty() || nouveauDisplayNames.empty())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::smatch connector;
    bool isConnector = std::regex_match(text, connector, connectorEntry);
    if (ConnectorName(text) != (isConnector ? connector.str(1) : std::string()))
        abort();
    if (IsBusName(text) != std::regex_match(text, busName) ||
        IsLaptopPanel(text) != std::regex_match(text, laptopPanel))
        abort();
    std::string line = FirstLine(text);
    if (line.find('\n') != std::string::npos || text.compare(0, line.size(), line) != 0 ||
        (line.size() < text.size() && text[line.size()] != '\n'))
        abort();
    size_t split = text.find('\0');
    std::string name = text.substr(0, split), driver = split == std::string::npos ? "" : text.substr(split + 1);
    if (IsDisplayAdapterName(name, driver) != IsDisplayAdapterModel(name, driver))
        abort();
    return 0;
}
