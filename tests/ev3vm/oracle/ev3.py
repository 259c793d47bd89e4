"""A host stand-in for the EV3 Python module that records what a program asks
of the brick, in the test VM's words, for differential tests."""

import math

A, B, C, D = 0, 1, 2, 3
S1, S2, S3, S4 = 1, 2, 3, 4
Off, Green, Red, Orange, GreenFlash, RedFlash, OrangeFlash, GreenPulse, RedPulse, OrangePulse = range(10)

traffic = []
used = 0
clock = 0


def _power(v):
    v = max(-100.0, min(100.0, float(v)))
    return int(math.copysign(math.floor(abs(v) + 0.5), v))


def _start(what, ports, value):
    global used
    mask = 0
    for p in ports:
        mask |= 1 << p
    used |= mask
    traffic.extend(["POLARITY %d 1" % mask, "%s %d %d" % (what, mask, _power(value)), "START %d" % mask])


def SetMotorPower(*args):
    _start("POWER", args[:-1], args[-1])


def SetMotorSpeed(*args):
    _start("SPEED", args[:-1], args[-1])


def StopMotor(port, brake=True):
    traffic.append("STOP %d %d" % (1 << port, 1 if brake else 0))


def Wait(ms):
    global clock
    ms = int(ms)
    if ms > 0:
        traffic.append("WAIT %d" % ms)
        clock += ms


def Time():
    return clock


def PlayTone(frequency, duration, volume=-1):
    traffic.append("SOUND_BREAK")
    if frequency and duration and volume:
        traffic.append("TONE %d %d %d" % (50 if volume < 0 else volume, frequency, duration))


def SetLED(color):
    traffic.append("LED %d" % color)


def ScreenText(x, y, text):
    traffic.append("TEXT %d %d %s" % (x, y, text))


def finish():
    if used:
        traffic.append("STOP %d 1" % used)
