#!/usr/bin/env python3
"""A stand-in SPIKE hub on a pseudo terminal: prints the slave path, answers
the bridge's JSON lines ({"seq", "cmd", ...}), keeps programs in --store as
<slot>-<name> and records every command in --log. --model names the hub
("prime" or "essential", as hubs report it); --hang stops answering after the
hello."""

import argparse
import json
import os
import select
import sys
import tty


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--store", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--firmware", default="lego")
    p.add_argument("--name", default="Мой хаб")
    p.add_argument("--model", default="prime")
    p.add_argument("--hang", action="store_true")
    a = p.parse_args()
    master, slave = os.openpty()
    tty.setraw(master)
    print(os.ttyname(slave), flush=True)
    log = open(a.log, "a", buffering=1)
    buffer = b""
    while True:
        if not select.select([master], [], [], 0.5)[0]:
            continue
        try:
            buffer += os.read(master, 65536)
        except OSError:
            return 0
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            msg = json.loads(line)
            log.write(json.dumps(msg) + "\n")
            cmd = msg.get("cmd")
            reply = {"seq": msg.get("seq"), "ok": True}
            if cmd == "hello":
                reply.update(name=a.name, firmware=a.firmware, productName="SPIKE " + a.model.capitalize(), model=a.model,
                             version="3.4", slot=4)
            elif a.hang:
                continue
            elif cmd == "write":
                with open(os.path.join(a.store, "%d-%s" % (msg["slot"], msg["name"])), "w") as f:
                    f.write(msg.get("source", ""))
                if a.firmware == "lego":
                    reply["slot"] = msg["slot"]
            elif cmd not in ("run", "stop"):
                reply = {"seq": msg.get("seq"), "ok": False, "error": "unknown"}
            os.write(master, (json.dumps(reply) + "\n").encode())


if __name__ == "__main__":
    sys.exit(main())
