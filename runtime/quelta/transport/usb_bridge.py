"""Quelta bridge over a USB serial port."""

import glob

import bridge_core


def candidate_ports():
    try:
        from serial.tools import list_ports
    except ImportError:
        return sorted(glob.glob("/dev/ttyACM*"))
    return [p.device for p in list_ports.comports() if p.vid is not None]


def main():
    return bridge_core.run("usb", candidate_ports)
