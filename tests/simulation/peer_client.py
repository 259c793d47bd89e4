#!/usr/bin/env python3
"""An independent client of the simulator's command line protocol.

Usage: peer_client.py HOST PORT TOKEN ROBOT
       peer_client.py HOST PORT TOKEN VEX_ROBOT platforms QUELTA_ROBOT VALUES
Runs the framing, greeting, decoding and limit checks against a live server
(or, with "platforms", sends the VEX IQ and Quelta lines of the end-to-end
program and checks each reply byte for byte against the JSON list VALUES)
and exits 0 when all pass; each failure is printed on its own line.
"""
import socket
import sys
import time

HOST, PORT, TOKEN, ROBOT = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
failures = []


def check(name, got, want):
    if got != want:
        failures.append(f"{name}: got {got!r}, want {want!r}")


def connect():
    s = socket.create_connection((HOST, PORT), timeout=5)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


class Lines:
    def __init__(self, sock):
        self.sock, self.buf = sock, b""

    def line(self):
        while b"\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line

    def closed(self):
        """True when the peer closes without sending anything more."""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
                self.buf += chunk
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False


def greet(sock, lines, robot=None):
    sock.sendall(f"HELLO\t{TOKEN}\t{ROBOT if robot is None else robot}\r\n".encode())
    check("greeting", lines.line(), b"OK")


def encoded(text):
    out = []
    for b in text.encode():
        c = chr(b)
        out.append(c if c.isascii() and (c.isalnum() or c in "-._~") else "%%%02X" % b)
    return "".join(out).encode()


def framing_and_decoding():
    s = connect()
    r = Lines(s)
    greet(s, r)
    for part in (b"motor_", b"busy\t", b"A\n"):
        s.sendall(part)
        time.sleep(0.02)
    check("split line", r.line(), b"OK\t0")
    s.sendall(b"motor_busy\tA\nwatch\tk\tv\nno_such\n")
    check("batch 1", r.line(), b"OK\t0")
    check("batch 2", r.line(), b"OK\t1")
    check("batch 3", r.line(), b"ERR\t" + encoded("Команда не поддерживается моделью: no_such"))
    # Only one CR is dropped: the second stays in the name.
    s.sendall(b"time\r\r\n")
    check("one CR", r.line(), b"ERR\t" + encoded("Команда не поддерживается моделью: time\r"))
    # The name is never decoded.
    s.sendall(b"mo%74or_busy\tA\n")
    check("name literal", r.line(), b"ERR\t" + encoded("Команда не поддерживается моделью: mo%74or_busy"))
    # Arguments: %XX decodes, %zz and + stay; read back through the mailbox.
    s.sendall(f"mail_connect\t{ROBOT}\n".encode())
    r.line()   # refused: a robot cannot link to itself
    s.sendall(b"motor_speed_percent\tB\t1%30\n")
    check("decoded number", r.line(), b"OK\t1")
    s.sendall(b"motor_power\tB\n")
    check("power read back", r.line(), b"OK\t10")
    s.sendall(b"motor_speed_percent\tB\t%zz\n")
    check("literal %zz", r.line(), b"ERR\t" + encoded("Ожидается конечное число: %zz"))
    s.sendall(b"motor_speed_percent\tB\t1+2\n")
    check("plus stays", r.line(), b"ERR\t" + encoded("Ожидается конечное число: 1+2"))
    s.sendall(b"motor_speed_percent\tB\t%41%2\n")
    check("short escape", r.line(), b"ERR\t" + encoded("Ожидается конечное число: A%2"))
    # A second greeting after authentication is an ordinary command.
    s.sendall(f"HELLO\t{TOKEN}\t{ROBOT}\n".encode())
    check("second HELLO", r.line(), b"ERR\t" + encoded("Команда не поддерживается моделью: HELLO"))
    s.sendall(b"\n")
    check("empty line", r.line(), b"ERR\t" + encoded("Команда не поддерживается моделью: "))
    s.close()


def bad_greetings():
    cases = {
        "lower case": f"hello\t{TOKEN}\t{ROBOT}\n",
        "hyphens": f"HELLO\t{TOKEN[:8]}-{TOKEN[8:12]}-{TOKEN[12:16]}-{TOKEN[16:20]}-{TOKEN[20:]}\t{ROBOT}\n",
        "braces": f"HELLO\t{{{TOKEN}}}\t{ROBOT}\n",
        "four fields": f"HELLO\t{TOKEN}\t{ROBOT}\tx\n",
        "no robot": f"HELLO\t{TOKEN}\t77\n",
        "command first": "motor_busy\tA\n",
        "wrong token": f"HELLO\t{'0' * 32}\t{ROBOT}\n",
    }
    for name, greeting in cases.items():
        s = connect()
        r = Lines(s)
        # The good greeting and command behind the bad one must never run.
        s.sendall(greeting.encode() + f"HELLO\t{TOKEN}\t{ROBOT}\nmotor_busy\tA\n".encode())
        check(name, r.line(), b"ERR\tAuthentication%20failed")
        check(name + " closes", r.closed(), True)
        check(name + " nothing more", r.buf, b"")
        s.close()


def limits():
    s = connect()
    r = Lines(s)
    greet(s, r)
    s.sendall(b"x" * 131071 + b"\n")
    line = r.line()
    check("131072 bytes pass", line is not None and line.startswith(b"ERR\t"), True)
    s.sendall(b"x" * 131072)
    s.settimeout(0.3)
    check("131072 bytes wait", r.closed(), False)
    s.close()
    s = connect()
    r = Lines(s)
    greet(s, r)
    try:
        s.sendall(b"x" * 131073)
    except (ConnectionResetError, BrokenPipeError):
        pass
    check("131073 bytes abort", r.closed(), True)
    s.close()


def platforms(quelta_robot, values):
    vex = connect()
    vex_lines = Lines(vex)
    greet(vex, vex_lines)
    quelta = connect()
    quelta_lines = Lines(quelta)
    greet(quelta, quelta_lines, quelta_robot)
    sent = [
        (vex, vex_lines, ["vex_motor", "1", "50"]),
        (vex, vex_lines, ["vex_camera_snapshot", "3", "1"]),
        (quelta, quelta_lines, ["quelta.motor", "[1,50]"]),
        (quelta, quelta_lines, ["quelta.read", '[2,"line",null]']),
        (quelta, quelta_lines, ["quelta.device", '["controller_info"]']),
    ]
    for (sock, lines, fields), value in zip(sent, values):
        sock.sendall(b"\t".join(encoded(f) for f in fields) + b"\n")
        check(fields[0], lines.line(), b"OK\t" + encoded(value))
    vex.close()
    quelta.close()


if len(sys.argv) > 5 and sys.argv[5] == "platforms":
    import json
    platforms(sys.argv[6], json.loads(sys.argv[7]))
else:
    framing_and_decoding()
    bad_greetings()
    limits()
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
