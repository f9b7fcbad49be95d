// DDC/CI over i2c-dev: VCP feature 0x10, brightness, read and set with the
// protocol's checksums and timing.
#pragma once

#include <windows.h>

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>

const int ddcAddress = 0x37;
const int edidAddress = 0x50;

// A physical monitor's handle: the open bus, and when it may hear from us again.
struct DDC_MONITOR
{
    int fd;
    timespec readyAt;
};

enum VCP_REPLY { VCP_VALUE, VCP_UNSUPPORTED, VCP_RETRY };

// Opens /dev/BUS for the device at address, or gives -1.
int OpenBus(const std::string& bus, int address);

// Frames a payload as a message to the monitor: destination, length, payload,
// checksum. Gives the message's length; message holds payload length + 3 bytes.
size_t FrameRequest(const unsigned char* payload, size_t length, unsigned char* message);

// Reads the reply to "get VCP 0x10": 6E 88 02 rc 10 type mh ml sh sl checksum.
VCP_REPLY ParseBrightnessReply(const unsigned char* reply, ssize_t length, DWORD* current, DWORD* maximum);

// The brightness, asked again while the monitor is busy or garbles its reply.
bool ReadBrightness(DDC_MONITOR& monitor, DWORD* current, DWORD* maximum);
bool WriteBrightness(DDC_MONITOR& monitor, DWORD level);

timespec Now();
