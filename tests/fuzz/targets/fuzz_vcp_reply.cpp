// SPDX-License-Identifier: MIT
// Any bytes as the reply to "get VCP 0x10", against a model of the reply as
// DDC/CI defines it: source 6E (sent twice by some monitors), length 88, opcode
// 02, result code, feature 10, type, maximum and current (high byte first), and
// a checksum that makes the XOR of 50 and all eleven bytes zero. A whole,
// well-formed reply gives its values or, with a result code other than 00, says
// the feature is unsupported; anything else is worth another try and leaves the
// values alone.
#include "ddc.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct EXPECTED
{
    VCP_REPLY reply;
    uint32_t maximum;
    uint32_t current;
};

EXPECTED Model(const uint8_t* data, size_t size)
{
    const EXPECTED retry = {VCP_RETRY, 0x12345678, 0x12345678};
    // Twelve bytes are read: a doubled source address leaves the reply whole.
    const uint8_t* frame = size >= 12 && data[0] == 0x6E && data[1] == 0x6E ? data + 1 : data;
    if (size - size_t(frame - data) < 11)
        return retry;
    uint8_t sum = 0x50;
    for (int i = 0; i < 11; i++)
        sum ^= frame[i];
    if (frame[0] != 0x6E || frame[1] != 0x88 || frame[2] != 0x02 || frame[4] != 0x10 || sum != 0)
        return retry;
    if (frame[3] != 0x00)
        return {VCP_UNSUPPORTED, 0x12345678, 0x12345678};
    return {VCP_VALUE, uint32_t(frame[6] * 256 + frame[7]), uint32_t(frame[8] * 256 + frame[9])};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t current = 0x12345678, maximum = 0x12345678;
    VCP_REPLY reply = ParseBrightnessReply(data, ssize_t(size), &current, &maximum);
    EXPECTED expected = Model(data, size);
    if (reply != expected.reply || maximum != expected.maximum || current != expected.current)
        abort();
    return 0;
}
