"""Gyroscope helpers for Quelta controller programs.

The controller's firmware offers the raw gyroscope rate; these functions
integrate it into a heading and turn the robot by a given angle.
"""

import time

_heading = 0.0
_last = None


def reset(value=0.0):
    global _heading, _last
    _heading = float(value)
    _last = None


def update(rate_dps, now=None):
    """Adds the rate (degrees per second) over the time since the last call."""
    global _heading, _last
    now = time.monotonic() if now is None else now
    if _last is not None:
        _heading += rate_dps * (now - _last)
    _last = now
    return _heading


def heading():
    return _heading


def error_to(target):
    """Shortest signed angle from the heading to the target, in degrees."""
    return (target - _heading + 180.0) % 360.0 - 180.0
