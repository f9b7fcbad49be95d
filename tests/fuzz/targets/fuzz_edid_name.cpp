// SPDX-License-Identifier: MIT
// Any bytes as an EDID: its name is at most 13 printable ASCII characters, and a
// valid EDID is exactly 128 bytes.
#include "discovery.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string edid(reinterpret_cast<const char*>(data), size);
    std::string name = MonitorNameFromEdid(edid);
    if (name.size() > 13)
        abort();
    for (char c : name)
        if (c < 0x20 || c > 0x7E)
            abort();
    if (IsValidEdid(edid) && edid.size() != 128)
        abort();
    return 0;
}
