# SPDX-License-Identifier: MIT
"""A bare DDC/CI client of the harness's own: it asks the monitor on
/dev/i2c-BUS for its brightness, reads the reply, and sets the brightness, with
DDC/CI's pauses (40 ms before reading a reply, 50 ms between messages) times
SCALE. With SCALE 0 it keeps none, which the fixture must catch on any bus.
Run under the fixture's preload: python3 harness/ddc_client.py BUS SCALE"""
import fcntl
import os
import sys
import time

I2C_SLAVE = 0x0703
REPLY_DELAY, MESSAGE_GAP = 0.040, 0.050


def frame(payload):
    message = bytes([0x51, 0x80 | len(payload)]) + payload
    check = 0x6E
    for byte in message:
        check ^= byte
    return message + bytes([check])


def main(bus, scale):
    fd = os.open("/dev/i2c-%s" % bus, os.O_RDWR)
    fcntl.ioctl(fd, I2C_SLAVE, 0x37)
    # What the monitor refuses fails with an error, which the fixture's log tells of: go on.
    for step, pause in (
        (lambda: os.write(fd, frame(b"\x01\x10")), REPLY_DELAY),
        (lambda: os.read(fd, 11), MESSAGE_GAP),
    ):
        try:
            step()
        except OSError:
            pass
        time.sleep(pause * scale)
    try:
        os.write(fd, frame(b"\x03\x10\x00\x32"))
    except OSError:
        pass
    os.close(fd)


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]))
