#!/usr/bin/env python3
"""Draws the controller pictures of the 2D simulation's brick view and
controller console: ev3_brick.png, nxt_brick.png, spike_hub.png,
ql_controller.png (960 x 1280) and ql_robot_w2.png (1080 x 1080). Screens,
buttons and lights sit on the views' hit shapes. Plain Python with a small
2 x 2 supersampling rasteriser. Run from this folder."""
import math
import struct
import zlib

SS = 2


class Canvas:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        r, g, b = colour
        self.px = [bytearray([r, g, b] * w) for _ in range(h)]

    def shape(self, inside, bbox, colour, alpha=1.0):
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        r, g, b = colour
        offs = [(i + 0.5) / SS for i in range(SS)]
        for y in range(y0, y1):
            row = self.px[y]
            for x in range(x0, x1):
                hits = 0
                for oy in offs:
                    for ox in offs:
                        if inside(x + ox, y + oy):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (SS * SS)
                i = 3 * x
                row[i] = int(r * a + row[i] * (1 - a) + 0.5)
                row[i + 1] = int(g * a + row[i + 1] * (1 - a) + 0.5)
                row[i + 2] = int(b * a + row[i + 2] * (1 - a) + 0.5)

    def rect(self, x, y, w, h, colour, radius=0, alpha=1.0):
        def inside(px, py):
            if px < x or py < y or px > x + w or py > y + h:
                return False
            cx = min(max(px, x + radius), x + w - radius)
            cy = min(max(py, y + radius), y + h - radius)
            return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius
        self.shape(inside, (x, y, x + w, y + h), colour, alpha)

    def ellipse(self, x, y, w, h, colour, alpha=1.0, ring=0):
        cx, cy, rx, ry = x + w / 2, y + h / 2, w / 2, h / 2

        def inside(px, py):
            d = ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2
            if d > 1:
                return False
            if ring:
                ix, iy = rx - ring, ry - ring
                return ((px - cx) / ix) ** 2 + ((py - cy) / iy) ** 2 > 1
            return True
        self.shape(inside, (x, y, x + w, y + h), colour, alpha)

    def polygon(self, points, colour, alpha=1.0):
        xs, ys = [p[0] for p in points], [p[1] for p in points]

        def inside(px, py):
            c = False
            n = len(points)
            for i in range(n):
                x1, y1 = points[i]
                x2, y2 = points[(i + 1) % n]
                if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
                    c = not c
            return c
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), colour, alpha)

    def save(self, path):
        raw = b"".join(b"\0" + bytes(row) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def grow(rect, d):
    x, y, w, h = rect
    return (x - d, y - d, w + 2 * d, h + 2 * d)


def lcd(c, rect, radius=14):
    c.rect(*grow(rect, 10), (52, 60, 58), radius + 6)
    c.rect(*rect, (173, 190, 143), radius)


def ev3():
    c = Canvas(960, 1280, (236, 238, 240))
    c.rect(90, 60, 780, 1160, (206, 210, 214), 90)
    c.rect(110, 80, 740, 1120, (244, 245, 246), 80)
    c.rect(200, 150, 560, 370, (60, 66, 70), 36)
    c.rect(282, 193, 447, 285, (146, 164, 128), 19)
    c.polygon([(461, 661), (551, 661), (640, 750), (640, 881), (551, 971), (461, 971), (370, 881), (370, 750)],
              (72, 78, 84))
    grey = (120, 128, 136)
    up = [(428, 758), (405, 735), (463, 670), (548, 670), (606, 735), (581, 759), (581, 805), (562, 805),
          (562, 788), (549, 767), (463, 767), (448, 786), (448, 805), (428, 805)]
    down = [(428, 827), (448, 827), (448, 846), (465, 869), (548, 869), (563, 848), (563, 827), (581, 827),
            (581, 874), (606, 900), (549, 961), (464, 961), (405, 900), (428, 875)]
    c.polygon(up, grey)
    c.polygon(down, grey)
    c.rect(465, 776, 81, 79, (54, 58, 62), 5)
    c.rect(599, 775, 109, 81, grey, 40)
    c.rect(303, 775, 109, 81, grey, 40)
    c.polygon([(228, 619), (379, 619), (379, 655), (344, 691), (241, 691), (229, 681)], grey)
    for i in range(4):
        c.rect(190 + i * 160, 1110, 100, 50, (180, 186, 192), 10)
    c.save("ev3_brick.png")


def nxt():
    c = Canvas(960, 1280, (236, 238, 240))
    c.rect(110, 120, 740, 1040, (232, 234, 236), 110)
    c.rect(130, 140, 700, 1000, (250, 250, 250), 100)
    lcd(c, (269, 317, 417, 267))
    c.rect(274, 719, 128, 124, (130, 136, 142), 40)
    c.rect(550, 719, 128, 124, (130, 136, 142), 40)
    c.rect(419, 720, 119, 121, (232, 126, 40), 50)
    c.rect(419, 861, 119, 91, (70, 76, 82), 20)
    for i in range(3):
        c.rect(230 + i * 180, 1060, 120, 50, (190, 196, 200), 10)
    c.save("nxt_brick.png")


def spike():
    c = Canvas(960, 1280, (236, 238, 240))
    c.rect(180, 300, 600, 820, (245, 215, 60), 80)
    c.rect(200, 320, 560, 780, (252, 246, 228), 70)
    c.rect(320, 470, 340, 340, (40, 44, 48), 30)
    for i in range(5):
        for j in range(5):
            c.rect(340 + j * 60 + 12, 490 + i * 60 + 12, 36, 36, (70, 74, 78), 5)
    c.ellipse(416, 877, 144, 144, (200, 204, 208))
    c.ellipse(436, 897, 104, 104, (248, 248, 248))
    c.rect(300, 897, 95, 92, (130, 136, 142), 30)
    c.rect(580, 897, 95, 92, (130, 136, 142), 30)
    for i in range(3):
        c.rect(240 + i * 180, 1060, 120, 40, (110, 116, 122), 10)
    c.save("spike_hub.png")


def quelta():
    c = Canvas(960, 1280, (236, 238, 240))
    c.rect(170, 110, 620, 1080, (38, 90, 150), 70)
    c.rect(190, 130, 580, 1040, (52, 112, 178), 60)
    lcd(c, (263, 228, 439, 586), 10)
    c.rect(263, 228, 439, 586, (241, 244, 245), 10)
    c.rect(307, 976, 117, 75, (220, 226, 232), 24)
    c.rect(538, 976, 117, 75, (220, 226, 232), 24)
    c.ellipse(421, 952, 120, 117, (240, 176, 40))
    c.save("ql_controller.png")


def w2():
    c = Canvas(1080, 1080, (236, 238, 240))
    c.rect(140, 240, 800, 700, (70, 76, 84), 120)
    c.rect(60, 330, 110, 520, (40, 42, 46), 40)
    c.rect(910, 330, 110, 520, (40, 42, 46), 40)
    c.rect(273, 333, 522, 524, (236, 112, 40), 40)
    c.rect(293, 353, 482, 484, (248, 140, 70), 30)
    lcd(c, (343, 375, 380, 288), 8)
    c.rect(343, 375, 380, 288, (241, 244, 245), 8)
    c.rect(357, 709, 84, 53, (240, 240, 240), 16)
    c.rect(625, 709, 84, 53, (240, 240, 240), 16)
    c.ellipse(484, 684, 96, 80, (60, 64, 70))
    c.save("ql_robot_w2.png")


for draw in (ev3, nxt, spike, quelta, w2):
    draw()
