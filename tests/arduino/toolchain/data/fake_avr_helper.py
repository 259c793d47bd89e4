#!/usr/bin/env python3
"""Scripted stand-in for the AVR helper, for faults the real one cannot make.

FAKE_AVR_SCENARIO names a JSON file:
  {"log": path,                 every argv and received line goes here
   "start": [item...],          sent once at start
   "replies": [[item...], ...]} sent after the 1st, 2nd ... received line
An item is a text (written with "\n"), {"raw": text} (no "\n"),
{"stderr": text}, {"sleep": ms}, {"flood": n} (n bytes without "\n"),
{"exit": code}. After the replies run out the helper waits silently.
"""
import json
import os
import sys
import time


def emit(items):
    for item in items:
        if isinstance(item, str):
            sys.stdout.write(item + "\n")
        elif "raw" in item:
            sys.stdout.write(item["raw"])
        elif "stderr" in item:
            sys.stderr.write(item["stderr"])
            sys.stderr.flush()
        elif "sleep" in item:
            sys.stdout.flush()
            time.sleep(item["sleep"] / 1000.0)
        elif "flood" in item:
            sys.stdout.write("x" * item["flood"])
        elif "exit" in item:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(item["exit"])
        sys.stdout.flush()


def main():
    with open(os.environ["FAKE_AVR_SCENARIO"], encoding="utf-8") as f:
        scenario = json.load(f)
    log = open(scenario["log"], "a", encoding="utf-8") if scenario.get("log") else None
    if log:
        log.write(json.dumps({"argv": sys.argv[1:]}) + "\n")
        log.flush()
    emit(scenario.get("start", []))
    replies = scenario.get("replies", [])
    n = 0
    while True:
        line = sys.stdin.readline()
        if not line:
            break
        if log:
            log.write(line)
            log.flush()
        if n < len(replies):
            emit(replies[n])
        n += 1


if __name__ == "__main__":
    main()
