#!/usr/bin/env python3
"""Draws the top-view robot, chassis, beam, claw and kicker pictures of the field view.

Run from this folder; writes the PNG files that the canvas looks up under
:/images/. Flat shapes only, so the files stay small. Sizes, anchors and the
cut-out rectangles match the numbers the canvas drawing code uses.
"""
import os
import importlib.util
import math
import struct
import zlib

# The one writer of the tree's Python scripts (runtime/atomic_file.py), loaded by its path.
_spec = importlib.util.spec_from_file_location("kelvaris_atomic_file", os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))),
    "runtime", "atomic_file.py"))
atomic_file = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(atomic_file)


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(w * h * 4)

    def span(self, y, x0, x1, rgba):
        if not 0 <= y < self.h:
            return
        x0, x1 = max(0, int(round(x0))), min(self.w, int(round(x1)))
        if x1 > x0:
            o = (y * self.w + x0) * 4
            self.px[o:o + (x1 - x0) * 4] = bytes(rgba) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            self.span(y, x0, x1, rgba)

    def rounded(self, x0, y0, x1, y1, r, rgba):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            cy = y + 0.5
            d = 0
            if cy < y0 + r:
                d = r - math.sqrt(max(0, r * r - (y0 + r - cy) ** 2))
            elif cy > y1 - r:
                d = r - math.sqrt(max(0, r * r - (cy - (y1 - r)) ** 2))
            self.span(y, x0 + d, x1 - d, rgba)

    def ellipse(self, cx, cy, rx, ry, rgba):
        for y in range(max(0, int(cy - ry)), min(self.h, int(cy + ry) + 1)):
            t = (y + 0.5 - cy) / ry
            if abs(t) <= 1:
                half = rx * math.sqrt(1 - t * t)
                self.span(y, cx - half, cx + half, rgba)

    def polygon(self, points, rgba):
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            cy = y + 0.5
            xs = []
            for i in range(len(points)):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % len(points)]
                if (ya <= cy < yb) or (yb <= cy < ya):
                    xs.append(xa + (cy - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.span(y, xs[i], xs[i + 1], rgba)

    def thick_line(self, a, b, width, rgba):
        dx, dy = b[0] - a[0], b[1] - a[1]
        n = math.hypot(dx, dy) or 1
        ox, oy = -dy / n * width / 2, dx / n * width / 2
        self.polygon([(a[0] + ox, a[1] + oy), (b[0] + ox, b[1] + oy), (b[0] - ox, b[1] - oy), (a[0] - ox, a[1] - oy)], rgba)
        self.ellipse(a[0], a[1], width / 2, width / 2, rgba)
        self.ellipse(b[0], b[1], width / 2, width / 2, rgba)

    def save(self, path):
        stride = self.w * 4
        raw = b''.join(b'\x00' + bytes(self.px[y * stride:(y + 1) * stride]) for y in range(self.h))

        def chunk(tag, data):
            body = tag + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

        atomic_file.write_file(path, b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
                               + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def rgb(hex_colour, a=255):
    h = hex_colour.lstrip('#')
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


TYRE, TREAD, HUB = rgb('#25282c'), rgb('#3b4046'), rgb('#9aa3ab')
WHITE, LIGHT, MID, DARK = rgb('#f1f3f4'), rgb('#d5dadf'), rgb('#8d969e'), rgb('#2f353b')
RED, YELLOW, TEAL, SCREEN = rgb('#c8342c'), rgb('#f2c230'), rgb('#2aa3a6'), rgb('#9fb59a')
BRASS, STEEL, BLUE = rgb('#c99a3a'), rgb('#b8c0c7'), rgb('#2f6fc6')


def tyre(p, x0, y0, x1, y1, along_x=True):
    p.rounded(x0, y0, x1, y1, min(x1 - x0, y1 - y0) * 0.2, TYRE)
    step = (x1 - x0) / 8 if along_x else (y1 - y0) / 8
    for i in range(1, 8, 2):
        if along_x:
            p.rect(x0 + i * step, y0 + 6, x0 + i * step + step * 0.5, y1 - 6, TREAD)
        else:
            p.rect(x0 + 6, y0 + i * step, x1 - 6, y0 + i * step + step * 0.5, TREAD)


def ev3_robot():
    # Body part (146, 33, 821, 1016); x runs along the robot, drawn turned by 180°.
    p = Picture(1113, 1082)
    x0, y0, x1, y1 = 146, 33, 967, 1049
    tyre(p, 330, y0, 760, y0 + 150)
    tyre(p, 330, y1 - 150, 760, y1)
    p.rounded(x0, y0 + 150, x1, y1 - 150, 60, LIGHT)
    p.rounded(x0 + 230, y0 + 190, x1 - 40, y1 - 190, 50, WHITE)
    p.rounded(x0 + 330, y0 + 300, x1 - 170, y1 - 300, 20, DARK)
    p.rect(x0 + 350, y0 + 320, x1 - 190, y1 - 320, SCREEN)
    p.ellipse(x0 + 150, (y0 + y1) / 2, 60, 60, MID)
    p.ellipse(x0 + 150, (y0 + y1) / 2, 26, 26, RED)
    for k in range(4):
        p.rect(x0 + 30, y0 + 230 + k * 150, x0 + 90, y0 + 300 + k * 150, DARK)
    p.save('ev3_robot.png')


def rally_ev3():
    # Body (307, 152, 1338, 794); wheel parts where the canvas cuts them out.
    p = Picture(1920, 1080)
    p.rounded(360, 300, 1590, 800, 90, LIGHT)
    p.rounded(620, 330, 1300, 770, 60, WHITE)
    p.rounded(760, 400, 1160, 700, 24, DARK)
    p.rect(790, 430, 1130, 670, SCREEN)
    p.polygon([(1500, 340), (1640, 420), (1640, 680), (1500, 760)], MID)
    p.rect(1560, 470, 1640, 630, RED)
    p.rect(330, 500, 560, 600, MID)
    for (x, y, w, h) in [(1222, 151, 248, 145), (305, 188, 250, 143), (1222, 800, 248, 147), (305, 767, 250, 143)]:
        tyre(p, x, y, x + w, y + h)
        p.ellipse(x + w / 2, y + h / 2, w * 0.16, h * 0.22, HUB)
    p.save('rally_ev3.png')


def nxt_robot():
    # Anchor (480, 520) on the axle; the front is at the top (turned by 90°).
    p = Picture(968, 1200)
    p.rounded(177, 666, 390, 1082, 30, MID)
    p.rounded(574, 666, 791, 1082, 30, MID)
    p.rounded(247, 999, 744, 1132, 40, LIGHT)
    p.ellipse(482, 1129, 42, 33, DARK)
    tyre(p, 53, 361, 244, 686, along_x=False)
    tyre(p, 724, 361, 914, 686, along_x=False)
    p.rounded(251, 196, 704, 921, 50, LIGHT)
    p.rounded(300, 260, 655, 520, 20, DARK)
    p.rect(320, 280, 635, 500, SCREEN)
    p.ellipse(478, 640, 70, 55, rgb('#e58a2a'))
    p.rect(380, 760, 576, 860, MID)
    p.save('nxt_robot.png')


def spike_robot():
    # Anchor (548, 323) on the axle; the front is at the top (turned by 90°).
    p = Picture(1100, 1000)
    p.rounded(218, 236, 336, 746, 20, WHITE)
    p.rounded(762, 236, 880, 746, 20, WHITE)
    p.rounded(400, 887, 694, 974, 30, LIGHT)
    p.ellipse(547, 975, 52, 17, DARK)
    tyre(p, 81, 128, 224, 519, along_x=False)
    tyre(p, 872, 128, 1014, 519, along_x=False)
    p.rounded(334, 208, 762, 887, 60, YELLOW)
    p.rounded(380, 260, 716, 835, 40, WHITE)
    for i in range(5):
        for j in range(5):
            p.rect(440 + i * 46, 420 + j * 46, 470 + i * 46, 450 + j * 46, rgb('#d9dde0'))
    p.ellipse(548, 740, 34, 34, TEAL)
    p.save('spike_robot.png')


def vex_sprint():
    p = Picture(512, 512)
    for y0 in (40, 392):
        for x0 in (60, 330):
            tyre(p, x0, y0, x0 + 130, y0 + 80)
    p.rounded(70, 110, 450, 402, 24, rgb('#4e5a64'))
    p.rounded(120, 150, 420, 362, 18, rgb('#c9ced3'))
    p.rounded(200, 190, 360, 322, 14, DARK)
    p.rect(215, 205, 345, 260, rgb('#4f86c9'))
    p.ellipse(440, 256, 26, 26, rgb('#2e9c4a'))
    p.save('vex-sprint.png')


def lego_beam(name, anchor, pitch, points):
    # A studless beam of round holes; `points` in millimetres, 8 mm a hole.
    p = Picture(1024, 768)
    k = pitch / 8
    pts = [(anchor[0] + x * k, anchor[1] + y * k) for (x, y) in points]
    width = 7.2 * k
    for a, b in zip(pts, pts[1:]):
        p.thick_line(a, b, width, rgb('#c9ccd0'))
    for a, b in zip(pts, pts[1:]):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        n = int(round(length / pitch))
        for i in range(n + 1):
            t = i / max(n, 1)
            p.ellipse(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, 2.4 * k, 2.4 * k, rgb('#7d838a'))
    p.save(name)


def lego_gripper():
    # Frame plate under the jaws; drawn turned by 90° from (-508.5, -408) at 49 px per 8 mm.
    p = Picture(1024, 768)
    p.rounded(230, 200, 790, 640, 40, rgb('#9ba2a8'))
    for i in range(7):
        p.ellipse(290 + i * 73, 250, 20, 20, rgb('#5c656b'))
        p.ellipse(290 + i * 73, 590, 20, 20, rgb('#5c656b'))
    p.rect(460, 330, 560, 520, DARK)
    p.save('lego_gripper.png')


# The claws' outlines in image pixels, as the World collides them
# (kMechanismArtwork in src/devices/MechanismGeometry.cpp): the first polygon
# is the bar across the mount, the others the prongs.
CLAW_OUTLINES = {
    'small': [[(227, 274), (1384, 274), (1384, 358), (227, 358)],
              [(83, 450), (95, 417), (202, 283), (259, 334), (167, 457), (137, 484), (100, 478)],
              [(1345, 334), (1397, 283), (1507, 418), (1522, 450), (1505, 478), (1468, 485)]],
    'large': [[(250, 332), (1349, 332), (1349, 413), (250, 413)],
              [(45, 528), (222, 343), (279, 400), (140, 546)],
              [(45, 526), (141, 526), (141, 684), (126, 715), (82, 728), (50, 709), (45, 683)],
              [(1319, 400), (1377, 343), (1556, 528), (1455, 547)],
              [(1455, 526), (1556, 526), (1556, 683), (1549, 709), (1518, 728), (1474, 715), (1455, 684)]],
    'narrow': [[(454, 182), (1088, 182), (1088, 294), (454, 294)],
               [(19, 748), (22, 715), (422, 195), (509, 264), (111, 765), (76, 781), (40, 774)],
               [(1039, 264), (1128, 195), (1523, 715), (1527, 748), (1507, 774), (1470, 781), (1436, 765)]],
    'straight': [[(227, 360), (242, 331), (270, 321), (1388, 321), (1417, 332), (1430, 361), (1419, 389), (1390, 405),
                  (268, 405), (240, 390)],
                 [(889, 398), (972, 399), (1213, 699), (1214, 733), (1188, 758), (1153, 750)]],
}


def shrink(points, by):
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    return [(cx + (x - cx) * by, cy + (y - cy) * by) for x, y in points]


def ql_claw(name, shape, anchor, pitch):
    # The claw fills the World's outline: a steel bar across the mount and
    # dark prongs, each with a lighter face, and the mount's screws.
    p = Picture(1600, 900)
    bar, *prongs = CLAW_OUTLINES[shape]
    for prong in prongs:
        p.polygon(prong, rgb('#4c5964'))
        p.polygon(shrink(prong, 0.72), rgb('#64727e'))
    p.polygon(bar, STEEL)
    p.polygon(shrink(bar, 0.8), rgb('#cfd5da'))
    ax, ay = anchor
    k = pitch / 10
    p.ellipse(ax, ay, 2.2 * k, 2.2 * k, RED)
    xs = [x for x, _ in bar]
    ys = [y for _, y in bar]
    for x in (min(xs) + 4 * k, max(xs) - 4 * k):
        p.ellipse(x, (min(ys) + max(ys)) / 2, 1.6 * k, 1.6 * k, DARK)
    p.save(name)


def ql_beam(name, w, h, anchor, pitch, length_mm, bent):
    # A perforated metal strip running from the anchor towards -x (drawn turned by 180°).
    p = Picture(w, h)
    ax, ay = anchor
    k = pitch / 10
    end = (ax - length_mm * k, ay)
    pts = [(ax, ay), end]
    if bent:
        pts.append((end[0] - 2 * k, ay + 25 * k))
    for a, b in zip(pts, pts[1:]):
        p.thick_line(a, b, 9 * k, rgb('#6f7c86'))
    for a, b in zip(pts, pts[1:]):
        n = max(1, int(math.hypot(b[0] - a[0], b[1] - a[1]) / (10 * k)))
        for i in range(n + 1):
            t = i / n
            p.ellipse(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, 2 * k, 2 * k, rgb('#d8dde1'))
    p.save(name)


def ql_chassis(name, size, kind):
    p = Picture(size[0], size[1])
    w, h = size
    if kind == 'car':
        # 1920 x 1080 car body turned by 180°; the two front wheels are cut out.
        p.rounded(360, 160, 1640, 920, 110, rgb('#3d4a55'))
        p.rounded(520, 240, 1480, 840, 80, rgb('#e6e9ec'))
        p.rounded(800, 360, 1200, 720, 30, BLUE)
        p.rect(840, 400, 1160, 680, rgb('#a8c6e6'))
        for (x, y, ww, hh) in [(132, 48, 336, 154), (132, 920, 336, 160)]:
            tyre(p, x, y, x + ww, y + hh)
            p.ellipse(x + ww / 2, y + hh / 2, ww * 0.15, hh * 0.22, HUB)
        for (x, y) in [(1450, 40), (1450, 905)]:
            tyre(p, x, y, x + 336, y + 150)
        p.save(name)
        return
    c = w / 2
    tyre(p, c - 360, 60, c + 360, 200)
    tyre(p, c - 360, h - 200, c + 360, h - 60)
    body = rgb('#3d4a55') if kind != 'w2' else rgb('#4a5560')
    p.rounded(150, 170, w - 150, h - 170, 90, body)
    p.rounded(260, 260, w - 260, h - 260, 50, rgb('#e6e9ec'))
    p.rounded(c - 170, c - 130, c + 170, c + 130, 24, BLUE if kind != 't2-sport' else RED)
    p.rect(c - 140, c - 100, c + 140, c + 60, rgb('#a8c6e6'))
    p.ellipse(c, 230, 40, 40, YELLOW)
    p.save(name)


if __name__ == '__main__':
    ev3_robot()
    rally_ev3()
    nxt_robot()
    spike_robot()
    vex_sprint()
    lego_beam('lego_beam_short.png', (111, 329.5), 109.2, [(0, 0), (48, 0), (57.6, 12.8)])
    lego_beam('lego_beam_medium.png', (138, 237), 96, [(0, 0), (48, 0), (64, 16), (64, 32)])
    lego_beam('lego_beam_long.png', (94, 311), 65.4, [(0, 0), (88, 0), (104, 16), (104, 32)])
    lego_beam('lego_beam_extra_long.png', (84, 333), 48.6, [(0, 0), (120, 0), (136, 16), (136, 32)])
    lego_gripper()
    ql_claw('ql_claw_small.png', 'small', (803, 311), 81)
    ql_claw('ql_claw_large.png', 'large', (800, 371), 78.7)
    ql_claw('ql_claw_narrow.png', 'narrow', (774, 239), 104.5)
    ql_claw('ql_claw_straight.png', 'straight', (1173, 715), 80)
    ql_beam('ql_beam_angle.png', 1600, 900, (1477, 541), 184, 60, True)
    ql_beam('ql_beam_straight.png', 1600, 900, (124, 450), 169, -85, False)
    ql_beam('ql_kicker_medium.png', 1920, 1080, (1565, 785), 150, 90, True)
    ql_beam('ql_kicker_long.png', 1920, 1080, (1680, 390), 115, 130, True)
    ql_beam('ql_kicker_extra_long.png', 1920, 1080, (1775, 470), 100, 160, True)
    ql_chassis('ql_robot_car.png', (1920, 1080), 'car')
    ql_chassis('ql_robot_w2.png', (1080, 1080), 'w2')
    ql_chassis('ql_robot_t2.png', (1080, 1080), 't2-sport')
    ql_chassis('ql_robot_t2_standard.png', (1080, 1080), 't2')
