"""The floor of the worker benchmark: a plain Python parent that runs the
robot worker and answers each of its calls over pipes at once.
Prints the seconds from the start to the worker's end."""

import json
import subprocess
import sys
import time

worker, source = sys.argv[1], sys.argv[2]
began = time.perf_counter()
child = subprocess.Popen([sys.executable, "-I", "-B", "-u", worker], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
child.stdin.write((json.dumps({"program": {"filename": "bench.py", "source": source}, "robot": {}}) + "\n").encode())
child.stdin.flush()
for line in child.stdout:
    message = json.loads(line)
    if message.get("kind") == "call":
        child.stdin.write(b'{"result":1}\n')
        child.stdin.flush()
child.wait()
print(time.perf_counter() - began)
