#!/usr/bin/env python3
"""Draws the simple top-view pictures of the VEX IQ field artwork.

Run from this folder; writes the PNG files named in artwork.json.
Scale: 2 pixels per millimetre of the rectangles given there.
"""
import json
import struct
import zlib

PX_PER_MM = 2


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(w * h * 4)

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            for x in range(max(0, int(x0)), min(self.w, int(x1))):
                self.px[(y * self.w + x) * 4:(y * self.w + x) * 4 + 4] = bytes(rgba)

    def circle(self, cx, cy, r, rgba):
        for y in range(max(0, int(cy - r)), min(self.h, int(cy + r) + 1)):
            for x in range(max(0, int(cx - r)), min(self.w, int(cx + r) + 1)):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.px[(y * self.w + x) * 4:(y * self.w + x) * 4 + 4] = bytes(rgba)

    def png(self, path):
        raw = b''.join(b'\x00' + bytes(self.px[y * self.w * 4:(y + 1) * self.w * 4])
                       for y in range(self.h))

        def chunk(tag, data):
            body = tag + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n')
            f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)))
            f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
            f.write(chunk(b'IEND', b''))


GREY = (70, 74, 80, 255)
LIGHT = (160, 166, 172, 255)
DARK = (30, 32, 36, 255)
BLUE = (40, 110, 200, 255)
GREEN = (60, 170, 90, 255)
ORANGE = (230, 140, 40, 255)


def robot(path, accent):
    # Robot frame: +X forward (picture right), +Y right (picture down).
    w, h = 226 * PX_PER_MM, 198 * PX_PER_MM
    c = Canvas(w, h)
    ox, oy = 94 * PX_PER_MM, 99 * PX_PER_MM   # robot origin in the picture

    def mm(x, y):
        return ox + x * PX_PER_MM, oy + y * PX_PER_MM

    x0, y0 = mm(-80, -70)
    x1, y1 = mm(100, 70)
    c.rect(x0, y0, x1, y1, GREY)
    for side in (-1, 1):                     # wheels
        for wx in (-60, 40):
            a = mm(wx, side * 90 - 8)
            b = mm(wx + 40, side * 90 + 8)
            c.rect(a[0], a[1], b[0], b[1], DARK)
    a, b = mm(-40, -40), mm(40, 40)          # brain
    c.rect(a[0], a[1], b[0], b[1], LIGHT)
    cx, cy = mm(0, 0)
    c.circle(cx, cy, 18 * PX_PER_MM, accent)
    a, b = mm(100, -60), mm(118, 60)          # front sensor plate
    c.rect(a[0], a[1], b[0], b[1], LIGHT)
    c.png(path)


def sensor(path, rect, colour, lens):
    w = max(1, round(rect[2] * PX_PER_MM))
    h = max(1, round(rect[3] * PX_PER_MM))
    c = Canvas(w, h)
    c.rect(2, 2, w - 2, h - 2, GREY)
    if lens == 'one':
        c.circle(w / 2, h / 2, min(w, h) / 4, colour)
    elif lens == 'two':
        c.circle(w * 0.75, h * 0.3, min(w, h) / 6, colour)
        c.circle(w * 0.75, h * 0.7, min(w, h) / 6, colour)
    else:
        c.rect(w * 0.6, h * 0.3, w - 4, h * 0.7, colour)
    c.png(path)


def main():
    art = json.load(open('artwork.json'))
    robot(art['robots']['IQ1']['image'], BLUE)
    robot(art['robots']['IQ2']['image'], GREEN)
    looks = {
        'optical': (ORANGE, 'one'),
        'color': (BLUE, 'one'),
        'distance': (GREEN, 'front'),
        'sonar': (BLUE, 'two'),
    }
    for device, faces in art['sensors'].items():
        for face, entry in faces.items():
            colour, lens = looks[device]
            sensor(entry['image'], entry['rect'], colour, 'front' if face == 'forward' and lens == 'one' else lens)


if __name__ == '__main__':
    main()
