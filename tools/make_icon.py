#!/usr/bin/env python3
"""Draws the programs' icon: a generic application window, a white client area
inside a blue frame and title bar with three small caption buttons, the
rightmost one red. Writes one .ico with eight images (32 and 16 pixels in 16
colours; 48, 32 and 16 in 256 colours; 48, 32 and 16 in 32-bit colour).

Usage: make_icon.py OUTPUT.ico [OUTPUT.ico ...]
       make_icon.py --png PREFIX SIZE [SIZE ...]
           the same picture as PREFIX-SIZE.png files, for the Linux icon theme
       make_icon.py --svg PREFIX
           the same picture, scalable, as PREFIX.svg, and its one-colour outline
           for panels as PREFIX-symbolic.svg
"""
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


def png_file(size):
    """The picture in 32-bit colour as a PNG: 8-bit RGBA rows, filter 0."""
    rows = b"".join(b"\0" + bytes(c for index in row for c in PALETTE[index] + (255,)) for row in draw(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def svg_file(symbolic):
    """The picture as drawn at 48 pixels, in SVG. The symbolic variant is the
    window's outline in one colour, which desktops recolour for their panels."""
    size, frame, title = 48, 2, 12
    button = title - 2 * frame
    buttons = [(size - frame - n * (button + 1) - button, frame) for n in range(3)]
    if symbolic:
        # The frame, less the client area and the rightmost caption button.
        x, y = buttons[0]
        outline = "M0 0H%dV%dH0Z M%d %dV%dH%dV%dZ M%d %dV%dH%dV%dZ" % (
            size,
            size,
            frame,
            title,
            size - frame,
            size - frame,
            title,
            x,
            y,
            y + button,
            x + button,
            y,
        )
        shapes = ['<path fill="#bebebe" fill-rule="evenodd" d="%s"/>' % outline]
    else:
        colour = "#%02x%02x%02x"
        shapes = [
            '<rect width="%d" height="%d" fill="%s"/>' % (size, size, colour % PALETTE[BLUE]),
            '<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
            % (frame, title, size - 2 * frame, size - frame - title, colour % PALETTE[WHITE]),
        ]
        shapes += [
            '<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (x, y, button, button, colour % PALETTE[c])
            for (x, y), c in zip(buttons, (RED, GREY, GREY))
        ]
    return '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n  %s\n</svg>\n' % (
        size,
        size,
        size,
        size,
        "\n  ".join(shapes),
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
