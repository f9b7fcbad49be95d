#include "ddc.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const long replyDelayMs = 40;  // from a request to reading its reply
const long messageGapMs = 50;  // between two messages to the same monitor
const int getAttempts = 4;     // a busy monitor answers with a null message

timespec Later(timespec time, long milliseconds)
{
    time.tv_nsec += milliseconds * 1000000;
    time.tv_sec += time.tv_nsec / 1000000000;
    time.tv_nsec %= 1000000000;
    return time;
}

void SleepUntil(const timespec& time)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &time, nullptr) == EINTR) {
    }
}

// Sends one DDC/CI message, no sooner than the monitor may hear it.
bool SendMessage(DDC_MONITOR& monitor, const unsigned char* payload, size_t length)
{
    unsigned char message[8];
    size_t messageLength = FrameRequest(payload, length, message);
    SleepUntil(monitor.readyAt);
    bool sent = write(monitor.fd, message, messageLength) == ssize_t(messageLength);
    monitor.readyAt = Later(Now(), messageGapMs);
    return sent;
}

}  // namespace

timespec Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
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

size_t FrameRequest(const unsigned char* payload, size_t length, unsigned char* message)
{
    message[0] = 0x51;
    message[1] = static_cast<unsigned char>(0x80 | length);
    memcpy(message + 2, payload, length);
    unsigned char checksum = 0x6E;  // the monitor's write address, 0x37 << 1
    for (size_t i = 0; i < length + 2; i++)
        checksum ^= message[i];
    message[length + 2] = checksum;
    return length + 3;
}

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

bool ReadBrightness(DDC_MONITOR& monitor, DWORD* current, DWORD* maximum)
{
    static const unsigned char request[] = {0x01, 0x10};
    for (int attempt = 0; attempt < getAttempts; attempt++) {
        // Nothing acknowledges at 0x37: the monitor has no DDC/CI, or has it switched off.
        if (!SendMessage(monitor, request, sizeof request))
            return false;
        SleepUntil(Later(Now(), replyDelayMs));
        unsigned char reply[11];
        ssize_t length = read(monitor.fd, reply, sizeof reply);
        monitor.readyAt = Later(Now(), messageGapMs);
        switch (ParseBrightnessReply(reply, length, current, maximum)) {
        case VCP_VALUE:
            return true;
        case VCP_UNSUPPORTED:
            return false;
        case VCP_RETRY:
            break;
        }
    }
    return false;
}

bool WriteBrightness(DDC_MONITOR& monitor, DWORD level)
{
    // The feature holds 16 bits: a larger level is not sent.
    if (level > 0xFFFF)
        return false;
    const unsigned char request[] = {0x03, 0x10, static_cast<unsigned char>(level >> 8),
                                     static_cast<unsigned char>(level)};
    return SendMessage(monitor, request, sizeof request);
}
