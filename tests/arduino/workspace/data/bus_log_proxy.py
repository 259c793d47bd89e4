#!/usr/bin/env python3
# Stands between the studio and the AVR helper (KV_REAL_AVR_HELPER, given
# this program's arguments): every line passes unchanged, except that the
# first exchange a bus-log reports is said to have been answered from the
# table's next entry, as a helper that took the wrong entry would say.
import json
import os
import subprocess
import sys
import threading

helper = subprocess.Popen([os.environ["KV_REAL_AVR_HELPER"]] + sys.argv[1:], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)


def forward():
    for line in sys.stdin.buffer:
        helper.stdin.write(line)
        helper.stdin.flush()
    helper.stdin.close()


threading.Thread(target=forward, daemon=True).start()
changed = False
for line in helper.stdout:
    if not changed and line.startswith(b'{"event":"bus-log"'):
        event = json.loads(line)
        request = event["requests"][0]
        request["entry"] = (request["entry"] + 1) % 4
        line = (json.dumps(event, separators=(",", ":"), sort_keys=True) + "\n").encode()
        changed = True
    sys.stdout.buffer.write(line)
    sys.stdout.buffer.flush()
sys.exit(helper.wait())
