"""Quelta bridge over the serial port of a paired controller (RFCOMM)."""

import glob

import bridge_core


def candidate_ports():
    return sorted(glob.glob("/dev/rfcomm*"))


def main():
    return bridge_core.run("bluetooth", candidate_ports)
