#!/usr/bin/env python3
"""Draws the simple top-view pictures of the Quelta devices, the SPIKE sensors
and the VEX IQ devices that the sensor geometry names.

Run from this folder; writes ql_device_*.png and spike_sensor_*.png here and
the VEX pictures into vex-device/. A Quelta picture holds its device inside
the source rectangle the geometry reads from it.
"""
import importlib.util
import os
import struct
import zlib

# The one writer of the tree's Python scripts (runtime/atomic_file.py), loaded by its path.
_spec = importlib.util.spec_from_file_location("kelvaris_atomic_file", os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))),
    "runtime", "atomic_file.py"))
atomic_file = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(atomic_file)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(w * h * 4)

    def span(self, y, x0, x1, rgba):
        x0, x1 = max(0, int(x0)), min(self.w, int(x1))
        if 0 <= y < self.h and x0 < x1:
            start = (y * self.w + x0) * 4
            self.px[start:start + (x1 - x0) * 4] = bytes(rgba) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            self.span(y, x0, x1, rgba)

    def circle(self, cx, cy, r, rgba):
        for y in range(max(0, int(cy - r)), min(self.h, int(cy + r) + 1)):
            d = r * r - (y + 0.5 - cy) ** 2
            if d >= 0:
                half = d ** 0.5
                self.span(y, round(cx - half), round(cx + half), rgba)

    def rounded(self, x0, y0, x1, y1, r, rgba):
        r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
        self.rect(x0 + r, y0, x1 - r, y1, rgba)
        self.rect(x0, y0 + r, x1, y1 - r, rgba)
        for cx, cy in ((x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)):
            self.circle(cx, cy, r, rgba)

    def png(self, path):
        stride = self.w * 4
        raw = b''.join(b'\x00' + bytes(self.px[y * stride:(y + 1) * stride]) for y in range(self.h))

        def chunk(tag, data):
            body = tag + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

        atomic_file.write_file(path, b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
                               + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


WHITE = (236, 238, 240, 255)
LIGHT = (200, 204, 210, 255)
GREY = (120, 124, 130, 255)
DARK = (40, 42, 46, 255)
BLACK = (20, 20, 22, 255)
RED = (210, 50, 40, 255)
ORANGE = (240, 150, 30, 255)
YELLOW = (245, 205, 40, 255)
BLUE = (50, 110, 210, 255)
TEAL = (40, 160, 170, 255)
GREEN = (60, 170, 90, 255)
PURPLE = (130, 80, 190, 255)


# Quelta devices: name, source rectangle (x, y, w, h) in pixels, and what the
# device shows on its face, in fractions of that rectangle.
def face_eyes(*spots):
    def draw(c, x, y, w, h):
        for fx, fy, fr, colour in spots:
            c.circle(x + fx * w, y + fy * h, fr * min(w, h), colour)
    return draw


def face_row(count, colour):
    def draw(c, x, y, w, h):
        long_side = w >= h
        for i in range(count):
            f = (i + 0.5) / count
            cx, cy = (x + f * w, y + h / 2) if long_side else (x + w / 2, y + f * h)
            c.circle(cx, cy, 0.3 * min(w, h), DARK)
            c.circle(cx, cy, 0.14 * min(w, h), colour)
    return draw


def face_button(c, x, y, w, h):
    c.rounded(x + 0.55 * w, y + 0.2 * h, x + 0.95 * w, y + 0.8 * h, 0.1 * h, RED)


def face_gyro(c, x, y, w, h):
    cx, cy, r = x + w / 2, y + h / 2, 0.3 * min(w, h)
    c.circle(cx, cy, r, GREY)
    c.rect(cx - r * 0.12, cy - r, cx + r * 0.12, cy + r, DARK)
    c.rect(cx - r, cy - r * 0.12, cx + r, cy + r * 0.12, DARK)


QUELTA = [
    ('light', (241, 376, 540, 377), BLUE, face_eyes((0.3, 0.5, 0.18, DARK), (0.3, 0.5, 0.08, RED), (0.7, 0.5, 0.12, WHITE))),
    ('laser', (300, 90, 469, 927), BLUE, face_eyes((0.5, 0.2, 0.2, BLACK), (0.5, 0.2, 0.08, RED))),
    ('sonar', (94, 112, 866, 765), BLUE, face_eyes((0.27, 0.45, 0.22, DARK), (0.73, 0.45, 0.22, DARK),
                                                   (0.27, 0.45, 0.12, GREY), (0.73, 0.45, 0.12, GREY))),
    ('led', (254, 196, 571, 798), BLUE, face_eyes((0.5, 0.35, 0.3, WHITE), (0.5, 0.35, 0.2, YELLOW))),
    ('touch', (563, 329, 856, 408), BLUE, face_button),
    ('ir', (139, 331, 802, 408), BLUE, face_eyes((0.35, 0.5, 0.16, DARK), (0.65, 0.5, 0.16, PURPLE))),
    ('gyro', (261, 46, 511, 1014), BLUE, face_gyro),
    ('line', (74, 550, 1772, 149), BLUE, face_row(7, RED)),
    ('eye', (123, 122, 817, 818), BLUE, face_eyes((0.5, 0.5, 0.36, BLACK), (0.5, 0.5, 0.2, TEAL), (0.5, 0.5, 0.06, WHITE))),
]


def quelta_picture(name, source, colour, face):
    x, y, w, h = source
    # A margin around the device, as in a photo.
    c = Canvas(x + w + 40, y + h + 40)
    c.rounded(x, y, x + w, y + h, 0.12 * min(w, h), colour)
    inset = 0.06 * min(w, h)
    c.rounded(x + inset, y + inset, x + w - inset, y + h - inset, 0.08 * min(w, h), LIGHT)
    face(c, x, y, w, h)
    c.png('ql_device_%s.png' % name)


# SPIKE sensors, 4 pixels per millimetre of their drawn rectangles.
def spike_pictures():
    c = Canvas(96, 96)
    c.rounded(2, 2, 94, 94, 12, WHITE)
    c.circle(48, 48, 30, BLACK)
    c.circle(48, 48, 16, LIGHT)
    c.circle(48, 48, 7, WHITE)
    c.png('spike_sensor_color_down.png')
    c = Canvas(160, 96)
    c.rounded(2, 2, 158, 94, 12, WHITE)
    c.rect(2, 24, 40, 72, LIGHT)
    c.circle(110, 48, 30, BLACK)
    c.circle(110, 48, 16, LIGHT)
    c.png('spike_sensor_color_forward.png')
    c = Canvas(224, 128)
    c.rounded(2, 2, 222, 126, 16, WHITE)
    for cx in (62, 162):
        c.circle(cx, 64, 44, BLACK)
        c.circle(cx, 64, 30, DARK)
        c.circle(cx, 64, 12, GREY)
    c.png('spike_sensor_distance.png')


# VEX IQ devices, named after their device type.
def vex_picture(name, accent, features):
    c = Canvas(64, 64)
    c.rounded(4, 4, 60, 60, 6, DARK)
    c.rect(4, 4, 60, 10, accent)
    for f in features:
        f(c)
    c.png(os.path.join('vex-device', name + '.png'))


def dot(x, y, r, colour):
    return lambda c: c.circle(x, y, r, colour)


def bar(x0, y0, x1, y1, colour):
    return lambda c: c.rect(x0, y0, x1, y1, colour)


VEX = {
    'vision': (PURPLE, [dot(32, 34, 14, BLACK), dot(32, 34, 6, TEAL)]),
    'aivision': (PURPLE, [dot(32, 34, 14, BLACK), dot(32, 34, 6, GREEN), dot(50, 18, 3, RED)]),
    'gyro': (BLUE, [dot(32, 34, 13, GREY), bar(30, 21, 34, 47, DARK), bar(19, 32, 45, 36, DARK)]),
    'color': (BLUE, [dot(32, 34, 10, BLACK), dot(32, 34, 4, WHITE)]),
    'optical': (BLUE, [dot(24, 34, 8, BLACK), dot(42, 34, 6, WHITE)]),
    'distance': (BLUE, [bar(16, 26, 48, 42, BLACK), dot(26, 34, 4, RED), dot(40, 34, 4, GREY)]),
    'sonar': (BLUE, [dot(21, 34, 9, BLACK), dot(43, 34, 9, BLACK)]),
    'bumper': (ORANGE, [bar(10, 12, 54, 24, ORANGE), bar(28, 24, 36, 40, GREY)]),
    'touchled': (GREEN, [dot(32, 34, 18, WHITE), dot(32, 34, 12, GREEN)]),
    'pneumatic': (TEAL, [bar(14, 22, 50, 46, GREY), bar(50, 30, 60, 38, WHITE)]),
    'motor': (GREY, [dot(32, 34, 18, GREY), dot(32, 34, 7, BLACK), bar(30, 27, 34, 41, DARK)]),
}

if __name__ == '__main__':
    for name, source, colour, face in QUELTA:
        quelta_picture(name, source, colour, face)
    spike_pictures()
    os.makedirs('vex-device', exist_ok=True)
    for name, (accent, features) in VEX.items():
        vex_picture(name, accent, features)
