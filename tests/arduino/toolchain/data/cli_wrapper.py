#!/usr/bin/env python3
"""Test wrapper in front of the kit's arduino-cli, with fault knobs.

KV_CLI_REAL    the real stand-in to run (else the knobs below answer alone)
KV_CLI_LOG     every call appends {"argv", "env"} (ARDUINO_* variables)
KV_CLI_SLEEP_MS, KV_CLI_TOUCH (a file appended to before the sleep ends),
KV_CLI_STDOUT, KV_CLI_STDERR, KV_CLI_EXIT, KV_CLI_EMPTY_HEX (after a
successful compile the HEX file is emptied), KV_CLI_TRICKLE (stderr one byte at a time)
The names stay outside ARDUINO_ so that they never enter the compile context.
"""
import json
import os
import subprocess
import sys
import time

args = sys.argv[1:]
env = os.environ
if env.get("KV_CLI_LOG"):
    with open(env["KV_CLI_LOG"], "a", encoding="utf-8") as f:
        f.write(json.dumps({"argv": args, "env": {k: v for k, v in env.items() if k.startswith("ARDUINO_")}}) + "\n")
if env.get("KV_CLI_TOUCH"):
    time.sleep(0.05)
    with open(env["KV_CLI_TOUCH"], "a", encoding="utf-8") as f:
        f.write("\n// edited\n")
if env.get("KV_CLI_SLEEP_MS"):
    time.sleep(int(env["KV_CLI_SLEEP_MS"]) / 1000.0)
code = 0
if env.get("KV_CLI_REAL") and "KV_CLI_STDOUT" not in env and "KV_CLI_EXIT" not in env:
    code = subprocess.call([env["KV_CLI_REAL"]] + args)
    if code == 0 and env.get("KV_CLI_EMPTY_HEX") and "--build-path" in args:
        build = args[args.index("--build-path") + 1]
        name = os.path.basename(os.path.normpath(args[-1]))
        open(os.path.join(build, name + ".ino.hex"), "w").close()
else:
    sys.stdout.write(env.get("KV_CLI_STDOUT", ""))
    code = int(env.get("KV_CLI_EXIT", "0"))
if env.get("KV_CLI_STDERR"):
    if env.get("KV_CLI_TRICKLE"):
        for b in env["KV_CLI_STDERR"].encode("utf-8"):
            sys.stderr.buffer.write(bytes([b]))
            sys.stderr.buffer.flush()
            time.sleep(0.01)
    else:
        sys.stderr.write(env["KV_CLI_STDERR"])
sys.stdout.flush()
sys.exit(code)
