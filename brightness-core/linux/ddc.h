// SPDX-License-Identifier: MIT
// DDC/CI over i2c-dev: VCP feature 0x10, brightness, read and set with the
// protocol's checksums and timing, on buses shared with other programs.
#pragma once

#include <cstdint>

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>
#include <vector>

const int ddcAddress = 0x37;
const int edidAddress = 0x50;

// A monitor on an open bus whose lock we hold, and how its waits go.
struct DDC_MONITOR
{
    int fd;
    timespec lastMessage;  // our last message to it, or read from it
    bool heard;            // it has acknowledged a message of ours
    bool pending;          // a request is out whose reply is not read yet
    int pace;              // its waits, in percent of the protocol's minimum
};

enum VCP_REPLY { VCP_VALUE, VCP_UNSUPPORTED, VCP_RETRY };

// When a run stops waiting for buses: 3 seconds from now, for all its waits
// together, EDID reads and DDC/CI alike.
timespec BusDeadline();

// Takes an exclusive flock on fd, waiting for it until the deadline.
bool LockBefore(int fd, const timespec& deadline);
// Opens /dev/BUS for the device at address, with the bus's lock; or gives -1,
// with errno (EWOULDBLOCK where the lock stayed held until the deadline). A node
// the user may not open yet is tried again until then: after a resume the
// seat's rights come back a moment after the process wakes.
int OpenBus(const std::string& bus, int address, const timespec& deadline);

// Opens the monitor on each bus, taking the buses' locks as other DDC/CI programs
// do, with the same waits as OpenBus; a bus that stays held or cannot be opened
// gives null, and its error (EWOULDBLOCK for the lock, EBUSY for an address a
// kernel driver owns) in errors.
std::vector<DDC_MONITOR*> OpenMonitors(const std::vector<std::string>& buses, std::vector<int>& errors,
                                       const timespec& deadline);

// Gives the bus back, no sooner than the monitor may hear the next program.
void CloseMonitor(DDC_MONITOR* monitor);

// Sends "get VCP 0x10"; its reply is read by ReadBrightness, when it is due.
void RequestBrightness(DDC_MONITOR& monitor);

// The brightness, asked again, with longer waits each time, while the monitor is
// busy or garbles its reply: VCP_VALUE, VCP_UNSUPPORTED, or VCP_RETRY where it
// never answered.
VCP_REPLY ReadBrightness(DDC_MONITOR& monitor, uint32_t* current, uint32_t* maximum);

// Sets the brightness, sent again while the monitor does not acknowledge it.
bool WriteBrightness(DDC_MONITOR& monitor, uint32_t level);

// Frames a payload as a message to the monitor: destination, length, payload,
// checksum. Gives the message's length; message holds payload length + 3 bytes.
size_t FrameRequest(const unsigned char* payload, size_t length, unsigned char* message);

// Reads the reply to "get VCP 0x10": 6E 88 02 rc 10 type mh ml sh sl checksum,
// also after a doubled 6E.
VCP_REPLY ParseBrightnessReply(const unsigned char* reply, ssize_t length, uint32_t* current, uint32_t* maximum);
