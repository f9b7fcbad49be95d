// SPDX-License-Identifier: MIT
#include "ddc.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

namespace {

const int64_t replyDelayMs = 40;  // from a request to reading its reply
const int64_t messageGapMs = 50;  // between two messages to the same monitor
// Between two requests a monitor has not acknowledged: one waking from standby
// or switching its input takes a while to answer at all.
const int64_t wakeGapMs = 100;
// For the buses other programs hold, and for the seat's rights on a node, which
// come back a moment after the process when the machine wakes.
const int64_t busWaitMs = 3000;
const int64_t lockPollMs = 10;
const int64_t rightsPollMs = 100;
// The pace of each try at a reading: a busy, slow or waking monitor gets longer
// waits, up to 3 times the minimum. A monitor that never answers costs about 0.7 s.
const int readPaces[] = {100, 150, 200, 300};
const int writeAttempts = 3;
// A reply is 11 bytes; some monitors send its first byte, 0x6E, twice.
const size_t replyReadLength = 12;

timespec Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// In 64 bits: a long of nanoseconds overflows past 2.1 s on 32-bit systems.
timespec Later(timespec time, int64_t milliseconds)
{
    int64_t nanoseconds = int64_t(time.tv_nsec) + milliseconds * 1000000;
    time.tv_sec += time_t(nanoseconds / 1000000000);
    time.tv_nsec = long(nanoseconds % 1000000000);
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

int64_t Paced(int64_t milliseconds, int pace)
{
    return milliseconds * pace / 100;
}

int OpenUnlocked(const std::string& bus, int address, const timespec& deadline)
{
    std::string node = "/dev/" + bus;
    // The seat's rights may still be coming: asked of the node, which opens nothing.
    while (access(node.c_str(), R_OK | W_OK) != 0 && errno == EACCES && Before(Now(), deadline))
        SleepUntil(Later(Now(), rightsPollMs));
    int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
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
    SleepUntil(Later(monitor.lastMessage, Paced(monitor.heard ? messageGapMs : wakeGapMs, monitor.pace)));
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

timespec BusDeadline()
{
    return Later(Now(), busWaitMs);
}

bool LockBefore(int fd, const timespec& deadline)
{
    while (!TryLock(fd)) {
        if (!Before(Now(), deadline))
            return false;
        SleepUntil(Later(Now(), lockPollMs));
    }
    return true;
}

int OpenBus(const std::string& bus, int address, const timespec& deadline)
{
    int fd = OpenUnlocked(bus, address, deadline);
    if (fd < 0)
        return fd;
    while (!TryLock(fd)) {
        if (!Before(Now(), deadline)) {
            close(fd);
            errno = EWOULDBLOCK;
            return -1;
        }
        SleepUntil(Later(Now(), lockPollMs));
    }
    return fd;
}

unsigned long BusNumber(const std::string& bus)
{
    return strtoul(bus.c_str() + (bus.size() > 4 ? 4 : bus.size()), nullptr, 10);
}

std::vector<DDC_MONITOR*> OpenMonitors(const std::vector<std::string>& buses, std::vector<int>& errors,
                                       const timespec& deadline)
{
    errors.assign(buses.size(), 0);
    std::vector<DDC_MONITOR*> monitors(buses.size());
    // Every run takes the buses in the order of their numbers, each opened only
    // when its turn comes: runs at once then queue at the first bus they share,
    // and none waits for a bus while another waits for one it holds. All the
    // waits together end at the run's deadline; past it a held bus is left out.
    std::vector<size_t> order(buses.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&buses](size_t a, size_t b) { return BusNumber(buses[a]) < BusNumber(buses[b]); });
    for (size_t i : order) {
        if (buses[i].empty())
            continue;
        int fd = OpenUnlocked(buses[i], ddcAddress, deadline);
        if (fd < 0) {
            errors[i] = errno;
            continue;
        }
        bool locked;
        while (!(locked = TryLock(fd)) && Before(Now(), deadline))
            SleepUntil(Later(Now(), lockPollMs));
        if (locked)
            monitors[i] = new (std::nothrow) DDC_MONITOR{fd, timespec{}, false, false, readPaces[0]};
        if (!monitors[i]) {
            close(fd);
            errors[i] = locked ? ENOMEM : EWOULDBLOCK;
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
    monitor.pending = SendBrightnessRequest(monitor);
}

VCP_REPLY ReadBrightness(DDC_MONITOR& monitor, uint32_t* current, uint32_t* maximum)
{
    for (int pace : readPaces) {
        monitor.pace = std::max(monitor.pace, pace);
        // Not acknowledged: the monitor is busy, or waking up; one that never
        // acknowledges has no DDC/CI, or has it switched off.
        if (!monitor.pending && !SendBrightnessRequest(monitor))
            continue;
        monitor.pending = false;
        SleepUntil(Later(monitor.lastMessage, Paced(replyDelayMs, monitor.pace)));
        unsigned char reply[replyReadLength];
        ssize_t length = read(monitor.fd, reply, sizeof reply);
        monitor.lastMessage = Now();
        VCP_REPLY answer = ParseBrightnessReply(reply, length, current, maximum);
        if (answer != VCP_RETRY)
            return answer;
    }
    return VCP_RETRY;
}

bool WriteBrightness(DDC_MONITOR& monitor, uint32_t level)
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

VCP_REPLY ParseBrightnessReply(const unsigned char* reply, ssize_t length, uint32_t* current, uint32_t* maximum)
{
    // The source address sent twice (6E 6E 88 ...): the second one starts the
    // reply. A reply's second byte is its length, never 0x6E.
    if (length >= 12 && reply[0] == 0x6E && reply[1] == 0x6E) {
        reply++;
        length--;
    }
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
    *maximum = uint32_t(reply[6]) << 8 | reply[7];
    *current = uint32_t(reply[8]) << 8 | reply[9];
    return VCP_VALUE;
}
