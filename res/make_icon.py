#!/usr/bin/env python3
"""Draws the setup program's icon (a box with an arrow into it) and writes
res/setup.ico with 16x16 and 32x32 images in 16 colours: small in the stub
and shown by every Windows version.

Run: python3 res/make_icon.py   (writes res/setup.ico next to this script)
"""
import os
import struct

# The standard 16-colour palette, as (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, OLIVE, SILVER, GREY, YELLOW, BLUE, NAVY, WHITE = 0, 3, 7, 8, 11, 12, 4, 15


def shapes(x, y):
    """Colour index at (x, y) in a 16-unit square, or None for transparent.
    Later shapes lie on top of earlier ones."""
    colour = None
    # The box: a front face with an outline, its open top a lighter band.
    if 1.5 <= x < 14.5 and 7.5 <= y < 14.5:
        edge = x < 2.5 or x >= 13.5 or y >= 13.5 or y < 8.5
        colour = BLACK if edge else OLIVE
        if not edge and y < 10:
            colour = YELLOW
    # The arrow going into the box: shaft and head.
    if 6.5 <= x < 9.5 and 0.5 <= y < 6.5:
        colour = NAVY if x < 7.5 or x >= 8.5 else BLUE
    head = 6 <= y < 11 and abs(x - 8) < (11 - y) * 0.9
    if head:
        colour = BLUE if abs(x - 8) < (11 - y) * 0.9 - 1.1 else NAVY
    return colour


def image(size):
    """BITMAPINFOHEADER, palette, XOR bits and AND mask of one icon image."""
    pixels = []
    for row in range(size):
        line = []
        for col in range(size):
            s = 16.0 / size
            line.append(shapes((col + 0.5) * s, (row + 0.5) * s))
        pixels.append(line)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for line in reversed(pixels):  # bottom-up
        row = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for col, c in enumerate(line):
            index = 0 if c is None else c
            row[col // 2] |= index << (4 if col % 2 == 0 else 0)
            if c is None:
                bits[col // 8] |= 0x80 >> (col % 8)
        xor += row
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def icon(sizes):
    images = [image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s, s, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


if __name__ == '__main__':
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'setup.ico')
    with open(path, 'wb') as f:
        f.write(icon([16, 32]))
