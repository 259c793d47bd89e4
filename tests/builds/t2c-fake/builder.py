"""Stand-in T2 builder: behaves as KV_FAKE_T2C says and reports its arguments."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

mode = os.environ.get("KV_FAKE_T2C", "echo")
args = sys.argv[1:]
data = sys.stdin.buffer.read().decode("utf-8")
if mode == "crash":
    os.kill(os.getpid(), signal.SIGKILL)
elif mode == "fail":
    sys.stderr.write("  msg \n")
    sys.exit(1)
elif mode == "fail-silent":
    sys.exit(3)
elif mode == "stderr-ok":
    sys.stderr.write("warning: ignored\n")
    sys.stdout.write("fine")
elif mode == "sleep":
    time.sleep(30)
elif mode == "compiler-hangs":
    # As the builder does: a temporary folder, and a tool run inside it that hangs.
    work = tempfile.mkdtemp(prefix="kelvaris-t2-")
    tool = subprocess.Popen(["sleep", "60"])
    with open(os.environ["KV_FAKE_T2C_REPORT"], "w") as f:
        json.dump({"folder": work, "tool": tool.pid}, f)
    tool.wait()
elif mode == "crlf":
    sys.stdout.write("# Kelvaris T2 Play\r\nline\rkept\r\n")
elif mode in ("brick-silent", "brick"):
    with open(args[2], "wb") as f:
        f.write(b"\x00\x00\x02\x20\x01\x00\x0e\x08")
    if mode == "brick":
        sys.stdout.write("built\n")
else:
    sys.stdout.write(json.dumps({"args": args, "stdin": data}))
