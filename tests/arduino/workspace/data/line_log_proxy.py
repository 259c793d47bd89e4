#!/usr/bin/env python3
# Stands between the studio and the AVR helper (KV_REAL_AVR_HELPER, given
# this program's arguments): every line passes unchanged and is written to
# KV_LINE_LOG in the order they passed, "<" before a line to the helper and
# ">" before one from it.
import os
import subprocess
import sys
import threading

helper = subprocess.Popen([os.environ["KV_REAL_AVR_HELPER"]] + sys.argv[1:], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
log = open(os.environ["KV_LINE_LOG"], "wb")
lock = threading.Lock()


def logged(mark, line):
    with lock:
        log.write(mark + line)
        log.flush()


def forward():
    for line in sys.stdin.buffer:
        logged(b"<", line)
        helper.stdin.write(line)
        helper.stdin.flush()
    helper.stdin.close()


threading.Thread(target=forward, daemon=True).start()
for line in helper.stdout:
    # logged before it is passed on: the answer to it comes after
    logged(b">", line)
    sys.stdout.buffer.write(line)
    sys.stdout.buffer.flush()
sys.exit(helper.wait())
