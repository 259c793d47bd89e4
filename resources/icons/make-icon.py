#!/usr/bin/env python3
"""Draws the Kelvaris window icon (kelvaris.ico): a rounded green tile with a
white K whose arms end in a small wheel. 32-bit BMP entries at 16, 32, 48, 64
and 128 pixels, with 4x supersampling for smooth edges."""
import math
import struct

BG = (0x17, 0x4B, 0x42)
BG2 = (0x2E, 0x7D, 0x62)
FG = (0xFF, 0xFF, 0xFF)
ACCENT = (0xC1, 0xE8, 0x6B)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def sample(x, y):
    """Colour and alpha at a point of the unit square (y down)."""
    r = 0.18
    qx = min(x, 1 - x)
    qy = min(y, 1 - y)
    if qx < r and qy < r and math.hypot(r - qx, r - qy) > r:
        return None
    if x < 0 or y < 0 or x > 1 or y > 1:
        return None
    t = (x + y) / 2
    col = tuple(int(BG[i] + (BG2[i] - BG[i]) * t) for i in range(3))
    w = 0.065
    strokes = [(0.32, 0.22, 0.32, 0.78), (0.34, 0.52, 0.66, 0.22), (0.42, 0.46, 0.64, 0.72)]
    if any(seg_dist(x, y, *s) < w for s in strokes):
        col = FG
    if math.hypot(x - 0.70, y - 0.76) < 0.085:
        col = ACCENT
    return col


def render(size):
    ss = 4
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sj in range(ss):
                for si in range(ss):
                    c = sample((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size)
                    if c:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            a = hits * 255 // (ss * ss)
            if hits:
                row.append((acc[2] // hits, acc[1] // hits, acc[0] // hits, a))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_entry(size):
    px = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = bytearray()
    for row in reversed(px):
        for b, g, r, a in row:
            data += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    data += bytes(mask_row * size)
    return header + bytes(data)


def main():
    sizes = [16, 32, 48, 64, 128]
    images = [bmp_entry(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        out += img
    with open('kelvaris.ico', 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
