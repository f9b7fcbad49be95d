// Any bytes as the reply to "get VCP 0x10": a value is only taken from a whole,
// well-formed reply, and fits the feature's 16 bits.
#include "ddc.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DWORD current = 0x12345678, maximum = 0x12345678;
    VCP_REPLY reply = ParseBrightnessReply(data, ssize_t(size), &current, &maximum);
    if (reply == VCP_VALUE && (size < 11 || current > 0xFFFF || maximum > 0xFFFF))
        abort();
    if (reply != VCP_VALUE && (current != 0x12345678 || maximum != 0x12345678))
        abort();
    return 0;
}
