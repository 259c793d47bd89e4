"""A scripted stand-in for the Quelta and SPIKE bridges, for the clients' protocol tests.

KELVARIS_TEST_BRIDGE_SCENARIO names a JSON file:
  {"start": [lines], "ready_delay_ms": n, "ready": true|false,
   "on": {"<action>": [lines]}, "exit": {"<action>": code}, "stderr": text}
A line is a JSON value written as it is ("$id" becomes the request's id) or
{"raw": text} written without a line feed, {"repeat": text, "count": n}
written n times, {"sleep_ms": n}. Every request and the start are recorded
in KELVARIS_TEST_BRIDGE_LOG.
"""

import json
import os
import sys
import time

scenario = json.load(open(os.environ["KELVARIS_TEST_BRIDGE_SCENARIO"]))
log = open(os.environ["KELVARIS_TEST_BRIDGE_LOG"], "a", buffering=1)
log.write(json.dumps({"argv": sys.argv[1:], "lang": os.environ.get("KELVARIS_UI_LANGUAGE"), "messages": os.environ.get("KELVARIS_SPIKE_MESSAGES"),
                      "flags": [sys.flags.isolated, sys.flags.dont_write_bytecode]}) + "\n")
out = sys.stdout.buffer


def play(lines, rid=0):
    for line in lines:
        if isinstance(line, dict) and "sleep_ms" in line:
            out.flush()
            time.sleep(line["sleep_ms"] / 1000.0)
        elif isinstance(line, dict) and "raw" in line:
            out.write(line["raw"].encode("utf-8"))
        elif isinstance(line, dict) and "repeat" in line:
            out.write(line["repeat"].encode("utf-8") * line["count"])
        else:
            text = json.dumps(line, ensure_ascii=False).replace('"$id"', str(rid))
            out.write(text.encode("utf-8") + b"\n")
    out.flush()


if "stderr" in scenario:
    sys.stderr.write(scenario["stderr"])
    sys.stderr.flush()
play(scenario.get("start", []))
ready = scenario.get("ready", True)
if ready:
    time.sleep(scenario.get("ready_delay_ms", 0) / 1000.0)
    play([{"event": "ready"}])
for raw in sys.stdin.buffer:
    if not ready:   # never ready: only record what arrives
        log.write(json.dumps({"request": json.loads(raw)}) + "\n")
        continue
    request = json.loads(raw)
    log.write(json.dumps({"request": request}) + "\n")
    action = request.get("action")
    play(scenario.get("on", {}).get(action, []), request.get("id", 0))
    if action in scenario.get("exit", {}):
        sys.exit(scenario["exit"][action])
