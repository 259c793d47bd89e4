#!/usr/bin/env python3
"""A stand-in EV3 brick with the stock firmware's command protocol.

It serves the system commands 0x92-0x9B over a real folder (the brick's file
system under --root) and the four direct-command shapes the studio sends,
records every frame as a JSON line in --log and follows the rules of --script
to misbehave on purpose.

Links:
  --pty       opens a pseudo terminal, prints the slave path on stdout and
              speaks a byte stream on the master (the Bluetooth serial port);
  --fd N      speaks over the SOCK_SEQPACKET socket N as hidraw does: every
              message from the studio is one report (0x00, then the frame),
              every answer one 1024-byte report padded with zeros.

Rules (a JSON list); each matches one frame by "frame" (1-based, all frames)
or by "cmd" (first payload byte, hex) with an optional "nth" occurrence:
  delay_ms, silent, stale, type, status, payload_hex, truncate, split,
  ahead_hex (a direct reply for the next counter, sent in the same write; the
  next frame then gets no reply of its own unless answer_next is set),
  bad_length, close, exit (status of a shell line), length_field (the reply's
  length field replaced), length_delta (added to the length field),
  send_bytes (only the first bytes of the reply are sent), half (only its
  first half).
Over --fd a reply longer than a report goes out as several reports.
"""

import argparse
import json
import os
import select
import socket
import struct
import subprocess
import sys
import threading
import time
import tty

REPORT = 1024
BRICK_HOME = "/home/root/lms2012"


class Brick:
    def __init__(self, root, log_path, rules, battery):
        self.root = os.path.abspath(root)
        self.home = os.path.join(self.root, BRICK_HOME.lstrip("/"))
        os.makedirs(os.path.join(self.home, "sys"), exist_ok=True)
        os.makedirs(os.path.join(self.home, "prjs"), exist_ok=True)
        self.log = open(log_path, "a", buffering=1)
        self.rules = rules
        self.battery = battery
        self.frames = 0
        self.per_cmd = {}
        self.handles = {}
        self.skip_counter = None
        self.program = None
        self.bin = os.path.join(self.root, ".bin")
        self._make_bin()

    def _make_bin(self):
        os.makedirs(self.bin, exist_ok=True)
        out = subprocess.run(["/usr/bin/busybox", "--list"], capture_output=True, text=True).stdout
        for name in out.split():
            link = os.path.join(self.bin, name)
            if not os.path.lexists(link):
                os.symlink("/usr/bin/busybox", link)

    # brick paths -------------------------------------------------------
    def local(self, path):
        if path.startswith("/"):
            full = os.path.join(self.root, path.lstrip("/"))
        else:
            full = os.path.join(self.home, "sys", path)
        full = os.path.normpath(full)
        if not (full == self.root or full.startswith(self.root + os.sep)):
            return None
        return full

    def free_handle(self):
        for h in range(0, 255):
            if h not in self.handles:
                return h
        return None

    # rules ---------------------------------------------------------------
    def rule_for(self, cmd):
        self.frames += 1
        self.per_cmd[cmd] = self.per_cmd.get(cmd, 0) + 1
        for rule in self.rules:
            if "frame" in rule and rule["frame"] == self.frames:
                return rule
            if "cmd" in rule and int(rule["cmd"], 16) == cmd and "frame" not in rule:
                if "nth" not in rule or rule["nth"] == self.per_cmd[cmd]:
                    return rule
        return {}

    # commands --------------------------------------------------------------
    def system(self, payload, rule):
        cmd = payload[0]
        body = payload[1:]
        if cmd == 0x92:
            size = struct.unpack_from("<I", body, 0)[0]
            path = self.local(body[4:].split(b"\0")[0].decode("utf-8", "replace"))
            if path is None or not os.path.isdir(os.path.dirname(path)):
                return bytes([cmd, 0x06, 0xFF])
            h = self.free_handle()
            try:
                open(path, "wb").close()
            except OSError:
                return bytes([cmd, 0x06, 0xFF])
            self.handles[h] = {"kind": "down", "path": path, "size": size, "done": 0}
            return bytes([cmd, 0x00, h])
        if cmd == 0x93:
            h = body[0]
            entry = self.handles.get(h)
            if not entry or entry["kind"] != "down":
                return bytes([cmd, 0x01, h])
            with open(entry["path"], "ab") as f:
                f.write(body[1:])
            entry["done"] += len(body) - 1
            if entry["done"] >= entry["size"]:
                del self.handles[h]
                return bytes([cmd, 0x08, h])
            return bytes([cmd, 0x00, h])
        if cmd in (0x94, 0x99):
            wanted = struct.unpack_from("<H", body, 0)[0]
            path = self.local(body[2:].split(b"\0")[0].decode("utf-8", "replace"))
            if cmd == 0x94:
                if path is None or len(os.path.basename(path).encode()) > 255 or not os.path.isfile(path):
                    return bytes([cmd, 0x01]) + struct.pack("<I", 0) + b"\xff"
                data = open(path, "rb").read()
            else:
                if path is None or not os.path.isdir(path):
                    return bytes([cmd, 0x01]) + struct.pack("<I", 0) + b"\xff"
                data = self.listing(path)
            chunk = data[:wanted]
            if len(chunk) >= len(data):
                return bytes([cmd, 0x08]) + struct.pack("<I", len(data)) + b"\x00" + chunk
            h = self.free_handle()
            self.handles[h] = {"kind": "up", "data": data, "pos": len(chunk)}
            return bytes([cmd, 0x00]) + struct.pack("<I", len(data)) + bytes([h]) + chunk
        if cmd == 0x95:
            h = body[0]
            wanted = struct.unpack_from("<H", body, 1)[0]
            entry = self.handles.get(h)
            if not entry or entry["kind"] != "up":
                return bytes([cmd, 0x01, h])
            chunk = entry["data"][entry["pos"]:entry["pos"] + wanted]
            entry["pos"] += len(chunk)
            if entry["pos"] >= len(entry["data"]):
                del self.handles[h]
                return bytes([cmd, 0x08, h]) + chunk
            return bytes([cmd, 0x00, h]) + chunk
        if cmd == 0x98:
            h = body[0]
            if h in self.handles:
                del self.handles[h]
                return bytes([cmd, 0x00])
            return bytes([cmd, 0x01])
        if cmd == 0x9B:
            path = self.local(body.split(b"\0")[0].decode("utf-8", "replace"))
            if path is None or not os.path.isdir(os.path.dirname(path)):
                return bytes([cmd, 0x06])
            if os.path.exists(path):
                return bytes([cmd, 0x07])
            os.mkdir(path)
            return bytes([cmd, 0x00])
        return bytes([cmd, 0x0A])

    def listing(self, path):
        lines = []
        for name in sorted(os.listdir(path)):
            full = os.path.join(path, name)
            if os.path.isdir(full):
                lines.append(name + "/")
            else:
                lines.append("%032X %08X %s" % (0, os.path.getsize(full), name))
        return ("\n".join(lines) + ("\n" if lines else "")).encode("utf-8")

    def shell(self, line, rule):
        if "exit" in rule:
            return rule["exit"]
        line = line.replace(BRICK_HOME, self.home)
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": self.root}
        done = subprocess.run(["/usr/bin/busybox", "sh", "-c", line], env=env, cwd=os.path.join(self.home, "sys"),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return done.returncode & 0xFFFFFFFF

    def direct(self, payload, globals_, rule):
        mem = bytearray(globals_)
        if payload == b"\x81\x01\x60":
            struct.pack_into("<f", mem, 0, rule.get("battery", self.battery))
            return 0x02, bytes(mem)
        if payload.startswith(b"\x60\x84") and payload.endswith(b"\x00\x60"):
            line = payload[2:-2].decode("utf-8", "replace")
            struct.pack_into("<I", mem, 0, self.shell(line, rule))
            return 0x02, bytes(mem)
        if payload.startswith(b"\xC0\x08\x82\x01\x00\x84") and payload.endswith(b"\x00\x60\x64\x03\x01\x60\x64\x00"):
            path = self.local(payload[6:-8].decode("utf-8", "replace"))
            if path and os.path.isfile(path):
                self.start_program(open(path, "rb").read())
            return 0x02, bytes(mem)
        if payload == b"\x02\x01\xA3\x00\x0F\x01":
            self.stop_program()
            return 0x02, bytes(mem)
        return 0x04, bytes(mem)

    # the launcher's byte codes, run in the program slot --------------------
    def start_program(self, image):
        self.stop_program()
        stop = threading.Event()
        thread = threading.Thread(target=self.run_image, args=(image, stop), daemon=True)
        self.program = (thread, stop)
        thread.start()

    def stop_program(self):
        if self.program:
            self.program[1].set()
            self.program[0].join()
            self.program = None

    def run_image(self, image, stop):
        code = image[28:]
        pc = 0
        status = 0
        while pc < len(code) and not stop.is_set():
            op = code[pc]
            if op == 0x60 and code[pc + 1] == 0x84:
                end = code.index(b"\x00", pc + 2)
                status = self.shell(code[pc + 2:end].decode("utf-8", "replace"), {})
                pc = end + 2
            elif op in (0x72, 0x6E):
                distance = struct.unpack_from("<i", code, pc + 4)[0]
                pc += 8
                if (op == 0x72 and status != 0) or (op == 0x6E and status == 0):
                    pc += distance
            elif op == 0x85:
                stop.wait(0.1)
                pc += 5
            elif op == 0x86:
                pc += 2
            else:
                break

    # one frame -------------------------------------------------------------
    def answer(self, frame, report_byte):
        counter = struct.unpack_from("<H", frame, 2)[0]
        kind = frame[4]
        if kind == 0x00:
            sizes = struct.unpack_from("<H", frame, 5)[0]
            globals_, locals_ = sizes & 0x3FF, sizes >> 10
            payload = frame[7:]
        else:
            globals_, locals_ = 0, 0
            payload = frame[5:]
        cmd = payload[0] if payload else 0
        rule = self.rule_for(cmd)
        entry = {"counter": counter, "type": kind, "globals": globals_, "locals": locals_,
                 "payload": payload.hex(), "frame": frame.hex()}
        if report_byte is not None:
            entry["report"] = report_byte
        self.log.write(json.dumps(entry) + "\n")
        if self.skip_counter == counter:
            self.skip_counter = None
            return []
        if kind == 0x01:
            reply_type, body = 0x03, self.system(payload, rule)
            if "status" in rule:
                body = body[:1] + bytes([rule["status"]]) + body[2:]
        else:
            reply_type, body = self.direct(payload, globals_, rule)
        if "payload_hex" in rule:
            body = bytes.fromhex(rule["payload_hex"])
        if "truncate" in rule:
            body = body[:rule["truncate"]]
        if "type" in rule:
            reply_type = rule["type"]
        if rule.get("delay_ms"):
            time.sleep(rule["delay_ms"] / 1000.0)
        if rule.get("silent"):
            return []
        if rule.get("close"):
            return None
        if rule.get("bad_length"):
            return [b"\x02\x00" + struct.pack("<H", counter)], rule
        replies = []
        if rule.get("stale"):
            replies.append(pack(counter - 1 & 0xFFFF, reply_type, body))
        own = pack(counter, reply_type, body)
        if "length_field" in rule:
            own = struct.pack("<H", rule["length_field"]) + own[2:]
        if "length_delta" in rule:
            own = struct.pack("<H", len(own) - 2 + rule["length_delta"]) + own[2:]
        if "send_bytes" in rule:
            own = own[:rule["send_bytes"]]
        if rule.get("half"):
            own = own[:len(own) // 2]
        replies.append(own)
        if "ahead_hex" in rule:
            nxt = (counter + 1) & 0xFFFF
            replies.append(pack(nxt, 0x02, bytes.fromhex(rule["ahead_hex"])))
            if not rule.get("answer_next"):
                self.skip_counter = nxt
        return replies, rule


def pack(counter, reply_type, body):
    inner = struct.pack("<HB", counter, reply_type) + body
    return struct.pack("<H", len(inner)) + inner


def serve_pty(brick):
    master, slave = os.openpty()
    tty.setraw(master)
    name = os.ttyname(slave)
    print(name, flush=True)
    # The brick keeps its own slave descriptor, so the studio may close the
    # port and open it again; the test ends the brick.
    buffer = b""
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            continue
        try:
            data = os.read(master, 4096)
        except OSError:
            return
        if not data:
            return
        buffer += data
        while len(buffer) >= 2:
            total = struct.unpack_from("<H", buffer, 0)[0] + 2
            if len(buffer) < total:
                break
            frame, buffer = buffer[:total], buffer[total:]
            result = brick.answer(frame, None)
            if result is None:
                os.close(master)
                return
            if not result:
                continue
            replies, rule = result
            data = b"".join(replies)
            if rule.get("split") and len(data) > 3:
                os.write(master, data[:3])
                time.sleep(0.03)
                os.write(master, data[3:])
            else:
                os.write(master, data)


def serve_fd(brick, fd):
    sock = socket.socket(fileno=fd)
    while True:
        try:
            message = sock.recv(4096)
        except OSError:
            return
        if not message:
            return
        result = brick.answer(message[1:], message[0])
        if result is None:
            sock.close()
            return
        if not result:
            continue
        for reply in result[0]:
            for at in range(0, max(len(reply), 1), REPORT):
                part = reply[at:at + REPORT]
                sock.send(part + b"\0" * (REPORT - len(part)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script")
    parser.add_argument("--battery", type=float, default=8.0)
    parser.add_argument("--pty", action="store_true")
    parser.add_argument("--fd", type=int)
    args = parser.parse_args()
    rules = json.load(open(args.script)) if args.script else []
    brick = Brick(args.root, args.log, rules, args.battery)
    try:
        if args.pty:
            serve_pty(brick)
        else:
            serve_fd(brick, args.fd)
    finally:
        brick.stop_program()


if __name__ == "__main__":
    sys.exit(main())
