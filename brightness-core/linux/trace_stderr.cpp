// SPDX-License-Identifier: MIT
#include "trace.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The longest description Windows gives a physical monitor, and so a trace line.
const size_t descriptionLength = 127;

// A name's bytes as the characters they stand for (sysfs names are bytes; what
// is not ASCII is taken as Latin-1), in UTF-8. A control character, C0 or C1,
// shows as '?': the line may reach a terminal.
std::string Utf8(const std::string& name)
{
    std::string text;
    for (size_t i = 0; i < name.size() && i < descriptionLength; i++) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            text += '?';
        } else if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xC0 | c >> 6);
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace

void TraceSet(const SCREEN& screen, uint32_t current, bool succeeded)
{
    // %d on purpose: the values print as signed 32-bit numbers, as on Windows.
    char numbers[128];
    snprintf(numbers, sizeof numbers, ", minBrightness=%d, maxBrightness=%d, currentBrightness=%d, succeeded=%d\n",
             int(screen.minimum), int(screen.maximum), int(current), int(succeeded));
    std::string line = "Monitor=" + Utf8(screen.name) + numbers;
    // One write, so that lines of runs side by side do not mix.
    const char* next = line.data();
    size_t left = line.size();
    while (left) {
        ssize_t written = write(STDERR_FILENO, next, left);
        if (written <= 0)
            break;
        next += written;
        left -= size_t(written);
    }
}
