#!/usr/bin/env python3
"""A stand-in Arduino board with an STK500v1 boot loader on a pty.

  stk500_board.py FLASH_OUT [--flip]

Prints the pty's path on its first line, then answers avrdude's STK500v1
requests for an ATmega328P. Every page written lands in a flash image that
is saved to FLASH_OUT when programming mode ends. --flip turns one bit of
every page read back (avrdude then reports a verification mismatch).
"""
import os
import sys
import tty

INSYNC, OK, EOP = 0x14, 0x10, 0x20
SIGNATURE = bytes([0x1E, 0x95, 0x0F])
FLASH_SIZE = 32768


def main():
    out = sys.argv[1]
    flip = "--flip" in sys.argv
    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    print(os.ttyname(slave), flush=True)
    flash = bytearray(b"\xff" * FLASH_SIZE)
    address = 0
    buf = bytearray()

    def need(n):
        while len(buf) < n:
            chunk = os.read(master, 4096)
            if not chunk:
                raise EOFError
            buf.extend(chunk)

    def take(n):
        need(n)
        data = bytes(buf[:n])
        del buf[:n]
        return data

    def reply(payload=b""):
        os.write(master, bytes([INSYNC]) + payload + bytes([OK]))

    while True:
        try:
            cmd = take(1)[0]
        except (EOFError, OSError):
            return
        if cmd == 0x30:  # get sync
            if take(1)[0] == EOP:
                reply()
        elif cmd == 0x41:  # get parameter
            p = take(2)[0]
            reply(bytes([{0x80: 2, 0x81: 4, 0x82: 4, 0x98: 0}.get(p, 3)]))
        elif cmd == 0x42:  # set device
            take(21)
            reply()
        elif cmd == 0x45:  # set device, extended
            n = take(1)[0]
            take(n)
            reply()
        elif cmd in (0x50, 0x52):  # enter programming mode, chip erase
            take(1)
            reply()
        elif cmd == 0x51:  # leave programming mode
            take(1)
            with open(out + ".tmp", "wb") as f:
                f.write(flash)
            os.replace(out + ".tmp", out)
            reply()
        elif cmd == 0x55:  # load address (words)
            lo, hi, _ = take(3)
            address = (lo | (hi << 8)) * 2
            reply()
        elif cmd == 0x56:  # universal
            a, b, c, d, _ = take(5)
            value = SIGNATURE[c] if a == 0x30 and c < 3 else 0
            reply(bytes([value]))
        elif cmd == 0x64:  # program page
            hi, lo, memtype = take(3)
            n = (hi << 8) | lo
            data = take(n)
            take(1)
            if memtype == ord("F"):
                flash[address:address + n] = data
            reply()
        elif cmd == 0x74:  # read page
            hi, lo, memtype, _ = take(4)
            n = (hi << 8) | lo
            data = bytearray(flash[address:address + n]) if memtype == ord("F") else bytearray(b"\xff" * n)
            if flip and data:
                data[0] ^= 0x01
            reply(bytes(data))
        elif cmd == 0x75:  # read signature
            take(1)
            reply(SIGNATURE)
        # anything else: out of sync, ignored (avrdude syncs again)


if __name__ == "__main__":
    main()
