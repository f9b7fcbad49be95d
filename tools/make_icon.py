#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the programs' icons. On Windows a generic application window, a white
client area inside a blue frame and title bar with three small caption buttons,
the rightmost one red: one .ico with eight images (32 and 16 pixels in 16
colours; 48, 32 and 16 in 256 colours; 48, 32 and 16 in 32-bit colour). On
Linux what the icon does: a sun, a half-lit disc amid eight rays.

Usage: make_icon.py OUTPUT.ico [OUTPUT.ico ...]
       make_icon.py --png PREFIX SIZE [SIZE ...]
           the sun as PREFIX-SIZE.png files, for the Linux icon theme
       make_icon.py --svg PREFIX
           the sun, scalable, as PREFIX.svg, and in one colour for panels as
           PREFIX-symbolic.svg
"""
import math
import os
import struct
import sys
import zlib

# The 16 standard colours; the 256-colour images use the same, padded.
PALETTE = [
    (0, 0, 0),
    (128, 0, 0),
    (0, 128, 0),
    (128, 128, 0),
    (0, 0, 128),
    (128, 0, 128),
    (0, 128, 128),
    (192, 192, 192),
    (128, 128, 128),
    (255, 0, 0),
    (0, 255, 0),
    (255, 255, 0),
    (0, 0, 255),
    (255, 0, 255),
    (0, 255, 255),
    (255, 255, 255),
]
BLUE, GREY, RED, WHITE = 4, 7, 9, 15

IMAGES = [(32, 4), (16, 4), (48, 8), (32, 8), (16, 8), (48, 32), (32, 32), (16, 32)]


def draw(size):
    """Rows of palette indexes, top row first."""
    frame = max(1, size // 24)
    title = max(4, size // 4)
    button = title - 2 * frame
    pixels = [[BLUE] * size for _ in range(size)]
    for y in range(title, size - frame):
        for x in range(frame, size - frame):
            pixels[y][x] = WHITE
    right = size - frame - 1
    for n, colour in enumerate((RED, GREY, GREY)):
        x1 = right - n * (button + 1)
        for y in range(frame, frame + button):
            for x in range(x1 - button + 1, x1 + 1):
                pixels[y][x] = colour
    return pixels


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def encode(size, depth):
    pixels = draw(size)
    xor = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        if depth == 4:
            for x in range(0, size, 2):
                line.append(row[x] << 4 | row[x + 1])
        elif depth == 8:
            line.extend(row)
        else:
            for index in row:
                r, g, b = PALETTE[index]
                line.extend((b, g, r, 255))
        line.extend(b"\0" * (row_bytes(size * depth) - len(line)))
        xor += line
    mask = b"\0" * (row_bytes(size) * size)  # every pixel opaque
    colours = {4: 16, 8: 256, 32: 0}[depth]
    palette = bytearray()
    for i in range(colours):
        r, g, b = PALETTE[i] if i < len(PALETTE) else (0, 0, 0)
        palette.extend((b, g, r, 0))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(palette) + bytes(xor) + mask


def icon_file():
    images = [encode(size, depth) for size, depth in IMAGES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, depth), image in zip(IMAGES, images):
        colour_count = 16 if depth == 4 else 0
        data += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, depth, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


# The sun on a 48-unit square: the disc, its lit half, and the rays around it.
CENTRE, DISC, RAY_FROM, RAY_TO, RAY_WIDTH, RAYS = 24, 10, 14.5, 22, 4.2, 8
LIT, DIM, RIM = (255, 196, 0), (255, 240, 176), (204, 122, 0)


def sun_colour(x, y):
    """The colour at a point of the 48-unit square, or None outside the sun."""
    dx, dy = x - CENTRE, y - CENTRE
    distance = math.hypot(dx, dy)
    if distance <= DISC:
        if distance > DISC - 2:
            return RIM
        return LIT if dx <= 0 else DIM
    if RAY_FROM <= distance <= RAY_TO:
        angle = math.atan2(dy, dx) % (2 * math.pi / RAYS)
        across = distance * math.sin(min(angle, 2 * math.pi / RAYS - angle))
        if across <= RAY_WIDTH / 2:
            return RIM
    return None


def png_file(size):
    """The sun as a PNG of size pixels, each the mean of 4 x 4 samples: 8-bit RGBA rows, filter 0."""
    rows = bytearray()
    samples = 4
    for py in range(size):
        rows.append(0)
        for px in range(size):
            hits = [
                sun_colour((px + (i + 0.5) / samples) * 48 / size, (py + (j + 0.5) / samples) * 48 / size)
                for j in range(samples)
                for i in range(samples)
            ]
            inside = [c for c in hits if c]
            if not inside:
                rows.extend((0, 0, 0, 0))
                continue
            rows.extend(sum(c[k] for c in inside) // len(inside) for k in range(3))
            rows.append(255 * len(inside) // len(hits))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
        + chunk(b"IEND", b"")
    )


def svg_file(symbolic):
    """The sun in SVG. The symbolic one is in one colour, which desktops recolour
    for their panels: the disc's ring and its lit half, and the rays."""
    colour = "#%02x%02x%02x"
    rays = "".join(
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" transform="rotate(%d %d %d)"/>'
        % (
            CENTRE + RAY_FROM,
            CENTRE - RAY_WIDTH / 2,
            RAY_TO - RAY_FROM,
            RAY_WIDTH,
            RAY_WIDTH / 2,
            45 * n,
            CENTRE,
            CENTRE,
        )
        for n in range(RAYS)
    )
    lit = "M%d %dA%d %d 0 0 0 %d %dZ" % (CENTRE, CENTRE - DISC, DISC, DISC, CENTRE, CENTRE + DISC)
    if symbolic:
        shapes = [
            '<g fill="#bebebe">%s</g>' % rays,
            '<circle cx="%d" cy="%d" r="%d" fill="none" stroke="#bebebe" stroke-width="2"/>'
            % (CENTRE, CENTRE, DISC - 1),
            '<path fill="#bebebe" d="%s"/>' % lit,
        ]
    else:
        shapes = [
            '<g fill="%s">%s</g>' % (colour % RIM, rays),
            '<circle cx="%d" cy="%d" r="%d" fill="%s"/>' % (CENTRE, CENTRE, DISC, colour % DIM),
            '<path fill="%s" d="%s"/>' % (colour % LIT, lit),
            '<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" stroke-width="2"/>'
            % (CENTRE, CENTRE, DISC - 1, colour % RIM),
        ]
    return '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">\n  %s\n</svg>\n' % (
        "\n  ".join(shapes)
    )


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if sys.argv[1] == "--png":
        prefix = sys.argv[2]
        os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
        for size in map(int, sys.argv[3:]):
            with open("%s-%d.png" % (prefix, size), "wb") as out:
                out.write(png_file(size))
        sys.exit(0)
    if sys.argv[1] == "--svg":
        os.makedirs(os.path.dirname(sys.argv[2]) or ".", exist_ok=True)
        for suffix, symbolic in (("", False), ("-symbolic", True)):
            with open(sys.argv[2] + suffix + ".svg", "w") as out:
                out.write(svg_file(symbolic))
        sys.exit(0)
    ico = icon_file()
    for path in sys.argv[1:]:
        with open(path, "wb") as out:
            out.write(ico)
