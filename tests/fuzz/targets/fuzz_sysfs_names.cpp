// Any text as what sysfs names and holds: an entry name, an adapter's name and
// driver, an attribute's text.
#include "discovery.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string connector = ConnectorName(text);
    if (!connector.empty() && (text.compare(0, 4, "card") != 0 || text.size() <= connector.size() ||
                               text.compare(text.size() - connector.size(), connector.size(), connector) != 0))
        abort();
    if (IsBusName(text) && text.compare(0, 4, "i2c-") != 0)
        abort();
    if (IsLaptopPanel(connector) && connector.find('-') == std::string::npos)
        abort();
    std::string line = FirstLine(text);
    if (line.find('\n') != std::string::npos || text.compare(0, line.size(), line) != 0)
        abort();
    size_t split = text.find('\0');
    IsDisplayAdapterName(text.substr(0, split), split == std::string::npos ? "" : text.substr(split + 1));
    return 0;
}
