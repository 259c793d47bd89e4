#!/usr/bin/env python3
"""Writes the EV3 picture fixtures of tst_ev3image into the folder given:
BMP files at 1, 8, 24 and 32 bits per pixel (bottom-up and top-down), PBM
files in both forms, and an .ev3img file, all of one 13 x 5 test pattern."""
import os
import struct
import sys

W, H = 13, 5


def grey(x, y):
    # a ramp that crosses the dark/light line of 77/150/29 at 127/128
    return [0, 60, 127, 128, 200, 255][(x + 2 * y) % 6]


def colour(x, y):
    g = grey(x, y)
    return (g, (g * 3) % 256, 255 - g)  # blue, green, red


def dark(bgr):
    b, g, r = bgr
    return 77 * r + 150 * g + 29 * b < 32768


def bmp(path, bpp, top_down=False):
    palette = b""
    if bpp == 1:
        palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    elif bpp == 8:
        palette = b"".join(bytes([*colour(i % W, i // W), 0]) for i in range(W * H))
        palette += bytes(4 * (256 - W * H))
    stride = ((W * bpp + 31) // 32) * 4
    rows = []
    for y in range(H):
        row = bytearray(stride)
        for x in range(W):
            if bpp == 1:
                if not dark(colour(x, y)):
                    row[x // 8] |= 0x80 >> (x % 8)
            elif bpp == 8:
                row[x] = y * W + x
            else:
                b, g, r = colour(x, y)
                row[x * (bpp // 8):x * (bpp // 8) + 3] = bytes([b, g, r])
        rows.append(bytes(row))
    data = b"".join(rows if top_down else reversed(rows))
    offset = 54 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, -H if top_down else H, 1, bpp, 0, len(data), 2835, 2835,
                       len(palette) // 4, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)


def pbm(path, binary):
    bits = [[1 if dark(colour(x, y)) else 0 for x in range(W)] for y in range(H)]
    with open(path, "wb") as f:
        if binary:
            f.write(b"P4\n# test pattern\n%d %d\n" % (W, H))
            for row in bits:
                packed = bytearray((W + 7) // 8)
                for x, b in enumerate(row):
                    if b:
                        packed[x // 8] |= 0x80 >> (x % 8)
                f.write(bytes(packed))
        else:
            f.write(b"P1\n# test pattern\n%d %d\n" % (W, H))
            for row in bits:
                f.write(b" ".join(b"1" if b else b"0" for b in row) + b"\n")


def ev3img(path):
    stride = (W + 7) // 8
    out = bytearray(b"EV3I" + struct.pack("<HH", W, H))
    for y in range(H):
        row = bytearray(stride)
        for x in range(W):
            if dark(colour(x, y)):
                row[x // 8] |= 1 << (x % 8)
        out += row
    with open(path, "wb") as f:
        f.write(out)


out = sys.argv[1]
for bpp in (1, 8, 24, 32):
    bmp(os.path.join(out, f"pattern{bpp}.bmp"), bpp)
bmp(os.path.join(out, "pattern24-topdown.bmp"), 24, True)
pbm(os.path.join(out, "pattern-p1.pbm"), False)
pbm(os.path.join(out, "pattern-p4.pbm"), True)
ev3img(os.path.join(out, "pattern.ev3img"))
