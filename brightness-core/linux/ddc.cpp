#include "ddc.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

const long replyDelayMs = 40;  // from a request to reading its reply
const long messageGapMs = 50;  // between two messages to the same monitor
const long lockWaitMs = 3000;  // for a bus another program holds
const long lockPollMs = 10;
// The pace of each try at a reading: a busy or slow monitor gets longer waits,
// up to 2.5 times the minimum. A monitor that never answers costs about 0.55 s.
const int readPaces[] = {100, 125, 175, 250};
const int writeAttempts = 3;

timespec Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec Later(timespec time, long milliseconds)
{
    time.tv_nsec += milliseconds * 1000000;
    time.tv_sec += time.tv_nsec / 1000000000;
    time.tv_nsec %= 1000000000;
    return time;
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void SleepUntil(const timespec& time)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &time, nullptr) == EINTR) {
    }
}

long Paced(long milliseconds, int pace)
{
    return milliseconds * pace / 100;
}

int OpenUnlocked(const std::string& bus, int address)
{
    int fd = open(("/dev/" + bus).c_str(), O_RDWR | O_CLOEXEC);
    // Never forced: a busy address belongs to a kernel driver.
    if (fd >= 0 && ioctl(fd, I2C_SLAVE, address) < 0) {
        int error = errno;
        close(fd);
        errno = error;
        fd = -1;
    }
    return fd;
}

// Other DDC/CI programs hold an exclusive flock on the node for their exchange.
bool TryLock(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Sends one DDC/CI message, no sooner than the monitor may hear it.
bool SendMessage(DDC_MONITOR& monitor, const unsigned char* payload, size_t length)
{
    unsigned char message[8];
    size_t messageLength = FrameRequest(payload, length, message);
    SleepUntil(Later(monitor.lastMessage, Paced(messageGapMs, monitor.pace)));
    bool sent = write(monitor.fd, message, messageLength) == ssize_t(messageLength);
    monitor.lastMessage = Now();
    monitor.heard = monitor.heard || sent;
    return sent;
}

bool SendBrightnessRequest(DDC_MONITOR& monitor)
{
    static const unsigned char request[] = {0x01, 0x10};
    return SendMessage(monitor, request, sizeof request);
}

}  // namespace

int OpenBus(const std::string& bus, int address)
{
    int fd = OpenUnlocked(bus, address);
    if (fd < 0)
        return fd;
    timespec deadline = Later(Now(), lockWaitMs);
    while (!TryLock(fd)) {
        if (!Before(Now(), deadline)) {
            close(fd);
            return -1;
        }
        SleepUntil(Later(Now(), lockPollMs));
    }
    return fd;
}

std::vector<DDC_MONITOR*> OpenMonitors(const std::vector<std::string>& buses, std::vector<int>& errors)
{
    std::vector<int> fds;
    errors.assign(buses.size(), 0);
    for (size_t i = 0; i < buses.size(); i++) {
        fds.push_back(buses[i].empty() ? -1 : OpenUnlocked(buses[i], ddcAddress));
        if (fds[i] < 0 && !buses[i].empty())
            errors[i] = errno;
    }
    // The locks another program holds are waited for together.
    std::vector<bool> locked(fds.size());
    timespec deadline = Later(Now(), lockWaitMs);
    for (;;) {
        bool waiting = false;
        for (size_t i = 0; i < fds.size(); i++) {
            if (fds[i] >= 0 && !locked[i])
                locked[i] = TryLock(fds[i]);
            waiting = waiting || (fds[i] >= 0 && !locked[i]);
        }
        if (!waiting || !Before(Now(), deadline))
            break;
        SleepUntil(Later(Now(), lockPollMs));
    }
    std::vector<DDC_MONITOR*> monitors(fds.size());
    for (size_t i = 0; i < fds.size(); i++) {
        if (fds[i] >= 0 && locked[i])
            monitors[i] = new (std::nothrow) DDC_MONITOR{fds[i], timespec{}, false, false, false, readPaces[0]};
        if (!monitors[i] && fds[i] >= 0) {
            close(fds[i]);
            errors[i] = locked[i] ? ENOMEM : EWOULDBLOCK;
        }
    }
    return monitors;
}

void CloseMonitor(DDC_MONITOR* monitor)
{
    // The next program's first message must also come the gap after our last.
    if (monitor->heard)
        SleepUntil(Later(monitor->lastMessage, Paced(messageGapMs, monitor->pace)));
    close(monitor->fd);
    delete monitor;
}

void RequestBrightness(DDC_MONITOR& monitor)
{
    // Nothing acknowledges at 0x37: the monitor has no DDC/CI, or has it switched off.
    monitor.pending = SendBrightnessRequest(monitor);
    monitor.silent = !monitor.pending;
}

bool ReadBrightness(DDC_MONITOR& monitor, DWORD* current, DWORD* maximum)
{
    if (monitor.silent)
        return false;
    for (int pace : readPaces) {
        monitor.pace = std::max(monitor.pace, pace);
        // Not acknowledged by a monitor that answered the first request: it is busy.
        if (!monitor.pending && !SendBrightnessRequest(monitor))
            continue;
        monitor.pending = false;
        SleepUntil(Later(monitor.lastMessage, Paced(replyDelayMs, monitor.pace)));
        unsigned char reply[11];
        ssize_t length = read(monitor.fd, reply, sizeof reply);
        monitor.lastMessage = Now();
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
    for (int attempt = 0; attempt < writeAttempts; attempt++) {
        if (SendMessage(monitor, request, sizeof request))
            return true;
        // Not acknowledged: the monitor is busy or slower than it seemed.
        for (int pace : readPaces)
            if (pace > monitor.pace) {
                monitor.pace = pace;
                break;
            }
    }
    return false;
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
