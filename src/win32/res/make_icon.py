#!/usr/bin/env python3
"""Draws the program's icon, tamsork.ico: 32 x 32 pixels, 16 colours.

A yellow folder with a green arrow going down into it: files coming into
the game's folder. Run it again after changing the drawing; the .ico is
committed, so the build needs no Python.
"""
import struct
import sys

# The standard 16-colour palette, as (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREEN, DARK_YELLOW, GRAY, GREEN, YELLOW, WHITE = 0, 2, 3, 8, 10, 11, 15
CLEAR = None
SIZE = 32


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, colour):  # inclusive
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    # The folder: its tab, its back, a lighter front flap; dark outline.
    rect(2, 9, 12, 12, DARK_YELLOW)
    rect(3, 10, 11, 12, YELLOW)
    rect(2, 12, 29, 28, DARK_YELLOW)
    rect(3, 13, 28, 27, YELLOW)
    rect(3, 13, 28, 13, WHITE)
    rect(4, 17, 28, 17, DARK_YELLOW)
    rect(3, 18, 28, 27, YELLOW)
    rect(3, 18, 3, 27, WHITE)
    rect(3, 29, 30, 29, GRAY)      # shadow
    rect(30, 13, 30, 29, GRAY)

    # The arrow: a shaft from the top, a head ending inside the folder.
    cx0, cx1 = 14, 17              # shaft columns
    rect(cx0 - 1, 1, cx1 + 1, 13, DARK_GREEN)
    rect(cx0, 2, cx1, 13, GREEN)
    for i, y in enumerate(range(12, 23)):
        half = 8 - i               # head narrows by one pixel per row
        if half < 0:
            break
        left, right = 15 - half, 16 + half
        for x in range(left, right + 1):
            px[y][x] = GREEN
        px[y][left] = DARK_GREEN
        px[y][right] = DARK_GREEN
    rect(15 - 8, 12, cx0 - 1, 12, DARK_GREEN)  # the head's upper edge
    rect(cx1 + 1, 12, 16 + 8, 12, DARK_GREEN)
    return px


def ico(px):
    # BITMAPINFOHEADER: height counts the colour image and the mask.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up
        row = px[y]
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not CLEAR else 0
            lo = row[x + 1] if row[x + 1] is not CLEAR else 0
            xor.append(hi << 4 | lo)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is CLEAR else 0)
        mask += bits.to_bytes(4, "big")
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "tamsork.ico"
    with open(out, "wb") as f:
        f.write(ico(draw()))
