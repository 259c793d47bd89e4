#!/usr/bin/env python3
"""A stand-in Quelta controller on a pseudo terminal.

It prints the slave path, then answers the bridge's JSON lines
({"seq", "cmd", ...}) as the controller firmware would, keeps its files
in --store and its memory cells in memory, and records every command in
--log. --cell N=V presets a cell, --unconfirmed N leaves a written cell
unconfirmed. --hang makes it stop answering after the hello; --drop-after N
closes the port after N commands.
"""

import argparse
import base64
import json
import os
import select
import sys
import tty


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--model", default="T2")
    p.add_argument("--name", default="QUELTA T2")
    p.add_argument("--mountpoint", action="append", default=[])
    p.add_argument("--store", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--version", default="1.0")
    p.add_argument("--hang", action="store_true")
    p.add_argument("--drop-after", type=int, default=0)
    p.add_argument("--cell", action="append", default=[], help="N=V: a cell's value at start")
    p.add_argument("--unconfirmed", action="append", default=[], help="a cell a write does not confirm")
    a = p.parse_args()
    master, slave = os.openpty()
    tty.setraw(master)
    print(os.ttyname(slave), flush=True)
    log = open(a.log, "a", buffering=1)
    memory = {}
    for item in a.cell:
        key, value = item.split("=", 1)
        memory[key] = int(value)
    count = 0
    buffer = b""

    def send(obj):
        os.write(master, (json.dumps(obj) + "\n").encode())

    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            return 0
        buffer += data
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            if not line.strip():
                continue
            msg = json.loads(line)
            cmd = msg.get("cmd")
            count += 1
            record = {k: v for k, v in msg.items() if k != "data"}
            if "data" in msg:
                record["size"] = len(base64.b64decode(msg["data"]))
            log.write(json.dumps(record) + "\n")
            if a.drop_after and count > a.drop_after:
                os.close(master)
                os.close(slave)
                return 0
            reply = {"seq": msg.get("seq"), "ok": True}
            if cmd == "hello":
                reply.update(name=a.name, controller=a.model, mountpoints=a.mountpoint, running=False)
            elif a.hang:
                continue
            elif cmd == "stop":
                send(reply)
                send({"event": "running", "running": False})
                continue
            elif cmd in ("play", "run"):
                send(reply)
                send({"event": "running", "running": True})
                send({"event": "log", "message": "program started"})
                continue
            elif cmd == "write":
                name = msg.get("name", "")
                if "/" in name or name.startswith("."):
                    reply = {"seq": msg.get("seq"), "ok": False, "error": "bad name"}
                else:
                    with open(os.path.join(a.store, name), "wb") as f:
                        f.write(base64.b64decode(msg.get("data", "")))
            elif cmd == "read_memory":
                reply["cells"] = {str(n): memory.get(str(n), 0) for n in msg.get("addresses", [])}
            elif cmd == "write_memory":
                written = {k: v for k, v in msg.get("cells", {}).items() if k not in a.unconfirmed}
                memory.update(written)
                reply["cells"] = written
                if len(written) < len(msg.get("cells", {})):
                    reply["failed"] = "not confirmed: " + ",".join(sorted(set(msg["cells"]) - set(written)))
            elif cmd == "version":
                reply.update(controller=a.model, version=a.version)
            else:
                reply = {"seq": msg.get("seq"), "ok": False, "error": "unknown command"}
            send(reply)


if __name__ == "__main__":
    sys.exit(main())
