#!/usr/bin/env python3
"""Draws the home page artwork of Kelvaris: the logo, the mode card pictures
(card-layers-2x/*.png), the recent-project icons (project-icons/*.png) and
the side patterns (side-pattern/*.svg). Plain Python: a small supersampling
rasteriser writes the PNG files. Run from this folder."""
import math
import os
import struct
import zlib

SS = 3  # samples per pixel along each axis


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied

    def shape(self, inside, bbox, colour, alpha=1.0):
        """Blends a shape given by inside(x, y) over its bounding box."""
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        r, g, b = colour
        step = 1.0 / SS
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for j in range(SS):
                    for i in range(SS):
                        if inside(x + (i + 0.5) * step, y + (j + 0.5) * step):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (SS * SS)
                p = self.px[y * self.w + x]
                p[0] = r * a + p[0] * (1 - a)
                p[1] = g * a + p[1] * (1 - a)
                p[2] = b * a + p[2] * (1 - a)
                p[3] = a + p[3] * (1 - a)

    def rrect(self, x, y, w, h, r, colour, alpha=1.0):
        def inside(px, py):
            qx = min(px - x, x + w - px)
            qy = min(py - y, y + h - py)
            if qx < 0 or qy < 0:
                return False
            if qx < r and qy < r:
                return math.hypot(r - qx, r - qy) <= r
            return True
        self.shape(inside, (x, y, x + w, y + h), colour, alpha)

    def ellipse(self, cx, cy, rx, ry, colour, alpha=1.0):
        self.shape(lambda px, py: ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1,
                   (cx - rx, cy - ry, cx + rx, cy + ry), colour, alpha)

    def ring(self, cx, cy, r, width, colour, alpha=1.0):
        self.shape(lambda px, py: abs(math.hypot(px - cx, py - cy) - r) <= width / 2,
                   (cx - r - width, cy - r - width, cx + r + width, cy + r + width), colour, alpha)

    def line(self, points, width, colour, alpha=1.0):
        segs = list(zip(points, points[1:]))
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def dist(px, py, a, b):
            dx, dy = b[0] - a[0], b[1] - a[1]
            t = max(0.0, min(1.0, ((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy or 1)))
            return math.hypot(px - a[0] - t * dx, py - a[1] - t * dy)
        self.shape(lambda px, py: any(dist(px, py, a, b) <= width / 2 for a, b in segs),
                   (min(xs) - width, min(ys) - width, max(xs) + width, max(ys) + width), colour, alpha)

    def polygon(self, points, colour, alpha=1.0):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(px, py):
            c = False
            n = len(points)
            for i in range(n):
                (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
                if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
                    c = not c
            return c
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), colour, alpha)

    def save(self, path):
        rows = []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                row += bytes([int(max(0, min(255, v * 255 + 0.5))) for v in (r, g, b, a)])
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


def hexc(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255 for i in (0, 2, 4))


def wheel(c, cx, cy, r, tyre="#2b3338", hub="#c9d3d8"):
    c.ellipse(cx, cy, r, r, hexc(tyre))
    c.ellipse(cx, cy, r * 0.45, r * 0.45, hexc(hub))


# Card pictures: the visible part is right of x = 338.
W, H = 820, 300


def card(name, draw):
    c = Canvas(W, H)
    draw(c)
    c.save("card-layers-2x/%s.png" % name)


def lego(c):
    c.rrect(420, 60, 250, 170, 22, hexc("#e8ecef"))
    c.rrect(450, 82, 130, 80, 10, hexc("#9fb8a6"))
    c.rrect(600, 90, 48, 48, 12, hexc("#4d5a61"))
    c.rrect(612, 102, 24, 24, 6, hexc("#d64b3c"))
    for x in (450, 500, 550):
        c.rrect(x, 180, 40, 22, 6, hexc("#4d5a61"))
    wheel(c, 430, 250, 40)
    wheel(c, 660, 250, 40)
    c.line([(700, 120), (770, 90)], 16, hexc("#d64b3c"))
    c.ellipse(776, 88, 16, 16, hexc("#f2c230"))


def quelta(c):
    c.polygon([(440, 70), (470, 40), (700, 40), (700, 230), (670, 260), (440, 260)], hexc("#2f6f8f"))
    c.rrect(470, 70, 120, 80, 8, hexc("#dfe9ee"))
    for y in (80, 120, 160, 200):
        c.ellipse(650, y, 9, 9, hexc("#f2c230"))
    for cx, cy in ((420, 60), (720, 60), (420, 240), (720, 240)):
        c.rrect(cx - 28, cy - 40, 56, 80, 14, hexc("#2b3338"))
        for k in range(-2, 3):
            c.line([(cx - 20, cy + k * 14 - 8), (cx + 20, cy + k * 14 + 8)], 5, hexc("#8a979e"))


def vex(c):
    c.rrect(430, 90, 300, 110, 16, hexc("#7d8a91"))
    c.rrect(470, 60, 140, 60, 10, hexc("#f5f7f8"))
    c.rrect(490, 72, 60, 36, 6, hexc("#3aa0d8"))
    c.rrect(410, 200, 340, 60, 30, hexc("#2b3338"))
    for x in range(450, 740, 48):
        c.ellipse(x, 230, 18, 18, hexc("#4d5a61"))
    for x in range(450, 730, 28):
        c.rrect(x, 96, 10, 10, 3, hexc("#5c686e"))


def arduino(c):
    c.polygon([(420, 50), (730, 50), (770, 90), (770, 230), (730, 270), (420, 270)], hexc("#0f7f8c"))
    c.rrect(395, 120, 80, 70, 8, hexc("#c8ced2"))
    c.rrect(540, 130, 140, 70, 6, hexc("#23282b"))
    for x in range(470, 750, 26):
        c.rrect(x, 62, 14, 20, 2, hexc("#23282b"))
        c.rrect(x, 238, 14, 20, 2, hexc("#23282b"))
    c.ellipse(720, 160, 10, 10, hexc("#f2c230"))
    c.ellipse(500, 220, 7, 7, hexc("#7ee08a"))


def field(light):
    def draw(c):
        base = "#f4f1e6" if light else "#2f3437"
        grid = "#d9d3bf" if light else "#41484c"
        c.rrect(380, 30, 420, 240, 16, hexc(base))
        for x in range(420, 800, 50):
            c.line([(x, 40), (x, 260)], 2, hexc(grid))
        for y in range(70, 270, 50):
            c.line([(390, y), (790, y)], 2, hexc(grid))
        track = "#20262a" if light else "#e8ecef"
        pts = []
        for k in range(0, 41):
            t = k / 40 * 2 * math.pi
            pts.append((590 + 160 * math.cos(t), 150 + 80 * math.sin(t) * (1 + 0.25 * math.cos(2 * t))))
        c.line(pts, 12, hexc(track))
        c.rrect(700, 120, 56, 44, 10, hexc("#3aa0d8"))
        c.rrect(738, 132, 14, 20, 4, hexc("#f5f7f8"))
    return draw


def model3d(c):
    c.polygon([(590, 30), (790, 130), (590, 230), (390, 130)], hexc("#8fc27b"))
    c.polygon([(390, 130), (590, 230), (590, 280), (390, 180)], hexc("#5f8d52"))
    c.polygon([(590, 230), (790, 130), (790, 180), (590, 280)], hexc("#4c7544"))
    c.polygon([(560, 90), (640, 130), (560, 170), (480, 130)], hexc("#d9dde0"))
    c.polygon([(480, 130), (560, 170), (560, 200), (480, 160)], hexc("#aab2b7"))
    c.polygon([(560, 170), (640, 130), (640, 160), (560, 200)], hexc("#8c959a"))
    c.line([(660, 170), (720, 140), (760, 150)], 8, hexc("#f2c230"))


def aqua(c):
    c.rrect(380, 40, 420, 230, 24, hexc("#bfe6f0"))
    c.rrect(396, 56, 388, 198, 16, hexc("#3aa6c8"))
    for y in (110, 160, 210):
        pts = [(x, y + 10 * math.sin((x - 396) / 30)) for x in range(400, 781, 10)]
        c.line(pts, 5, hexc("#9fdcec"), 0.8)
    c.polygon([(540, 140), (660, 140), (640, 175), (560, 175)], hexc("#f5f7f8"))
    c.rrect(585, 110, 40, 32, 6, hexc("#f2c230"))
    c.line([(700, 70), (700, 120)], 6, hexc("#d64b3c"))
    c.line([(740, 70), (740, 120)], 6, hexc("#d64b3c"))


def logo(path, size):
    c = Canvas(size, size)
    s = size / 96
    c.rrect(4 * s, 4 * s, 88 * s, 88 * s, 20 * s, hexc("#174b42"))
    c.rrect(4 * s, 48 * s, 88 * s, 44 * s, 20 * s, hexc("#2e7d62"), 0.55)
    c.line([(32 * s, 22 * s), (32 * s, 74 * s)], 11 * s, (1, 1, 1))
    c.line([(35 * s, 52 * s), (62 * s, 24 * s)], 11 * s, (1, 1, 1))
    c.line([(44 * s, 44 * s), (62 * s, 68 * s)], 11 * s, (1, 1, 1))
    c.ring(67 * s, 71 * s, 9 * s, 5 * s, hexc("#c1e86b"))
    c.save(path)


PROJECT_ICONS = {
    "ev3": "#d64b3c", "nxt": "#c9822f", "spike": "#e0a82b", "t2": "#2f6f8f", "t3": "#3b5f9a",
    "w2": "#2f8f86", "iq1": "#5c686e", "iq2": "#3aa0d8", "arduino": "#0f7f8c",
    "schematic": "#6b5fa8", "water": "#2f9ac8",
}


def project_icon(key, colour):
    c = Canvas(64, 64)
    c.rrect(2, 2, 60, 60, 14, hexc(colour))
    white = (1, 1, 1)
    if key in ("ev3", "nxt", "spike"):
        c.rrect(16, 14, 32, 36, 6, white)
        c.rrect(22, 20, 20, 12, 3, hexc(colour))
    elif key in ("t2", "t3", "w2"):
        c.polygon([(16, 20), (22, 14), (48, 14), (48, 44), (42, 50), (16, 50)], white)
        c.ellipse(40, 24, 3, 3, hexc(colour))
    elif key in ("iq1", "iq2"):
        c.rrect(14, 18, 36, 28, 8, white)
        c.ellipse(24, 46, 6, 6, white)
        c.ellipse(40, 46, 6, 6, white)
    elif key == "arduino":
        c.rrect(12, 18, 40, 28, 4, white)
        c.rrect(26, 26, 14, 12, 2, hexc(colour))
    elif key == "schematic":
        c.line([(10, 32), (22, 32)], 4, white)
        c.rrect(22, 24, 20, 16, 2, white)
        c.line([(42, 32), (54, 32)], 4, white)
    else:
        for y in (22, 32, 42):
            c.line([(x, y + 4 * math.sin(x / 4)) for x in range(12, 53, 4)], 4, white)
    c.save("project-icons/%s.png" % key)


SIDE = """<svg xmlns="http://www.w3.org/2000/svg" width="180" height="420" viewBox="0 0 180 420">
%s
</svg>
"""


def side_pattern(name, colour, mirror):
    shapes = []
    for row in range(7):
        for col in range(3):
            x = 30 + col * 55 + (27 if row % 2 else 0)
            y = 30 + row * 58
            if mirror:
                x = 180 - x
            r = 5 + ((row + col) % 3) * 3
            shapes.append('<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" stroke-width="2" opacity="%.2f"/>'
                          % (x, y, r, colour, 0.18 + 0.06 * ((row * 3 + col) % 4)))
    shapes.append('<path d="M%d 10 C %d 140, %d 280, %d 410" fill="none" stroke="%s" stroke-width="3" opacity="0.25"/>'
                  % (((170, 40, 150, 20) if not mirror else (10, 140, 30, 160)) + (colour,)))
    os.makedirs("side-pattern", exist_ok=True)
    with open("side-pattern/%s.svg" % name, "w") as f:
        f.write(SIDE % "\n".join(shapes))


if __name__ == "__main__":
    logo("logo.png", 192)
    for key, colour in PROJECT_ICONS.items():
        project_icon(key, colour)
    side_pattern("left-light", "#2e7d62", False)
    side_pattern("right-light", "#2e7d62", True)
    side_pattern("left-dark", "#8fd4b5", False)
    side_pattern("right-dark", "#8fd4b5", True)
    card("lego-ev3", lego)
    card("quelta-mecanum", quelta)
    card("vex-sprint", vex)
    card("arduino-uno", arduino)
    card("model-2d-light", field(True))
    card("model-2d-dark", field(False))
    card("model-3d-big-journey", model3d)
    card("aqua-pool", aqua)
