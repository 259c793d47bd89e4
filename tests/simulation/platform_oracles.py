#!/usr/bin/env python3
"""Reference answers for the platform command sets, from Python's colorsys
and from the camera's view test written out here on its own.

Reads JSON lines on stdin, one case each, and prints one line: "ok N" when
every case agrees, else the first disagreeing cases.

  {"kind": "colour", "rgb": [r, g, b], "spike": n, "vexClass": c, "quelta": name}
  {"kind": "camera", "camera": [x, y], "direction": d, "object": [x, y],
   "half": h, "seen": bool, "width": w, "centreX": c}
"""
import colorsys
import json
import math
import sys


def nearest(x):
    """The nearest whole number, halves away from zero."""
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


def spike_colour(r, g, b):
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    h *= 360
    if v < 0.18:
        return 0
    if s < 0.18:
        return 10 if v > 0.6 else -1
    if h < 15 or h >= 345:
        return 9
    for limit, number in ((40, 8), (70, 7), (170, 6), (190, 5), (220, 4), (260, 3), (300, 2)):
        if h < limit:
            return number
    return 1


def vex_class(r, g, b):
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    if r == g == b:
        return 4
    hue = nearest(h * 360) % 360
    if hue < 30 or hue >= 330:
        return 1
    if hue < 85:
        return 4
    if hue < 160:
        return 2
    if hue < 275:
        return 3
    return 4


def quelta_colour(r, g, b):
    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    hue = h * 360
    grey = s < 0.2
    if l < 0.22:
        return "black"
    if grey:
        return "white" if l > 0.65 else "unknown"
    if hue < 25 or hue >= 345:
        return "red"
    if hue < 72:
        return "yellow"
    if hue < 165:
        return "green"
    if hue < 285:
        return "blue"
    return "unknown"


def camera_view(case):
    cx, cy = case["camera"]
    ox, oy = case["object"]
    a = -case["direction"] * math.pi / 180
    dx, dy = ox - cx, oy - cy
    f = dx * math.cos(a) - dy * math.sin(a)
    s = dx * math.sin(a) + dy * math.cos(a)
    if f < 28 or f > 2000 or abs(s) > 0.61 * f:
        return False, 0, 0
    width = min(300, max(1, nearest(2 * case["half"] * 260 / f)))
    centre = min(315, max(0, nearest(s * 260 / f + 158)))
    return True, width, centre


def check(case):
    if case["kind"] == "colour":
        r, g, b = case["rgb"]
        want = (spike_colour(r, g, b), vex_class(r, g, b), quelta_colour(r, g, b))
        got = (case["spike"], case["vexClass"], case["quelta"])
    else:
        want = camera_view(case)
        got = (case["seen"], case["width"], case["centreX"]) if case["seen"] else (False, 0, 0)
    return want == got, want, got


def main():
    count = 0
    bad = []
    for line in sys.stdin:
        if not line.strip():
            continue
        case = json.loads(line)
        count += 1
        ok, want, got = check(case)
        if not ok and len(bad) < 10:
            bad.append("%s: want %s got %s" % (line.strip(), want, got))
    if bad:
        print("\n".join(bad))
        return 1
    print("ok %d" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
