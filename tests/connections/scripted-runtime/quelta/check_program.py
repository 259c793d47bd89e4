"""A scripted stand-in for the check scripts (check_program.py, lower.py).

KELVARIS_TEST_CHECK names a JSON file {"stdout", "stderr", "exit",
"sleep_ms"}; the arguments and the raw standard input are written to the
file KELVARIS_TEST_CHECK_LOG names.
"""

import json
import os
import sys
import time

scenario = json.load(open(os.environ["KELVARIS_TEST_CHECK"]))
data = sys.stdin.buffer.read()
with open(os.environ["KELVARIS_TEST_CHECK_LOG"], "wb") as log:
    log.write(json.dumps(sys.argv[1:]).encode() + b"\n" + data)
time.sleep(scenario.get("sleep_ms", 0) / 1000.0)
sys.stdout.write(scenario.get("stdout", ""))
sys.stderr.write(scenario.get("stderr", ""))
sys.exit(scenario.get("exit", 0))
