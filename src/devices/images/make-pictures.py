#!/usr/bin/env python3
"""Draws the simple top-view pictures of the EV3 and NXT sensors.

Run from this folder; writes the PNG files that sensorImagePath names.
"""
import os
import importlib.util
import struct
import zlib

# The one writer of the tree's Python scripts (runtime/atomic_file.py), loaded by its path.
_spec = importlib.util.spec_from_file_location("kelvaris_atomic_file", os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))),
    "runtime", "atomic_file.py"))
atomic_file = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(atomic_file)

W = H = 64


class Canvas:
    def __init__(self):
        self.px = bytearray(W * H * 4)

    def put(self, x, y, rgba):
        if 0 <= x < W and 0 <= y < H:
            self.px[(y * W + x) * 4:(y * W + x) * 4 + 4] = bytes(rgba)

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, rgba)

    def circle(self, cx, cy, r, rgba):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, rgba)

    def png(self, path):
        raw = b''.join(b'\x00' + bytes(self.px[y * W * 4:(y + 1) * W * 4]) for y in range(H))

        def chunk(tag, data):
            body = tag + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

        atomic_file.write_file(path, b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 6, 0, 0, 0))
                               + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


WHITE = (236, 238, 240, 255)
GREY = (120, 124, 130, 255)
DARK = (40, 42, 46, 255)
RED = (210, 50, 40, 255)
ORANGE = (240, 150, 30, 255)
BLUE = (50, 110, 210, 255)
GREEN = (60, 170, 90, 255)


def body(c, accent):
    c.rect(8, 12, 56, 52, WHITE)
    c.rect(8, 12, 56, 16, accent)
    c.rect(26, 48, 38, 58, DARK)   # cable socket at the back


def picture(name, accent, features):
    c = Canvas()
    body(c, accent)
    for f in features:
        f(c)
    c.png(name)


def eye(x, y, r, colour):
    return lambda c: c.circle(x, y, r, colour)


def block(x0, y0, x1, y1, colour):
    return lambda c: c.rect(x0, y0, x1, y1, colour)


SENSORS = {
    'sensor_color_forward.png': (RED, [eye(32, 22, 7, DARK), eye(32, 22, 3, RED)]),
    'sensor_color_down.png': (RED, [eye(32, 32, 9, DARK), eye(32, 32, 4, RED)]),
    'sensor_ultrasonic.png': (RED, [eye(21, 24, 8, DARK), eye(43, 24, 8, DARK)]),
    'sensor_gyro.png': (RED, [eye(32, 32, 10, GREY), block(30, 22, 34, 42, DARK)]),
    'sensor_touch.png': (RED, [block(24, 2, 40, 14, RED), block(28, 14, 36, 20, DARK)]),
    'sensor_ir.png': (RED, [eye(22, 24, 6, DARK), eye(42, 24, 6, RED)]),
    'sensor_irseeker.png': (GREY, [eye(32, 20, 9, DARK), eye(32, 20, 4, GREEN)]),
    'sensor_compass.png': (GREY, [eye(32, 32, 11, GREY), block(31, 22, 33, 32, RED)]),
    'nxt_sensor_color.png': (ORANGE, [eye(32, 24, 7, DARK), eye(32, 24, 3, BLUE)]),
    'nxt_sensor_light.png': (ORANGE, [eye(32, 24, 6, RED), eye(32, 34, 4, DARK)]),
    'nxt_sensor_sound.png': (ORANGE, [eye(32, 30, 10, DARK), eye(32, 30, 6, GREY)]),
    'nxt_sensor_touch.png': (ORANGE, [block(26, 2, 38, 14, ORANGE), block(29, 14, 35, 20, DARK)]),
    'nxt_sensor_ultrasonic.png': (ORANGE, [eye(21, 24, 7, DARK), eye(43, 24, 7, DARK)]),
}

if __name__ == '__main__':
    for name, (accent, features) in SENSORS.items():
        picture(name, accent, features)
