"""Starts one Quelta bridge: usb_bridge.py or bluetooth_bridge.py.

The studio runs this file with -I -B -u and the bridge's name; the bridge
speaks JSON lines on stdin/stdout (requests in, events and results out).
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BRIDGES = {"usb_bridge.py": "usb_bridge", "bluetooth_bridge.py": "bluetooth_bridge"}


def main():
    name = sys.argv[1] if len(sys.argv) > 1 else ""
    if name not in BRIDGES:
        sys.path.insert(0, HERE)
        from bridge_core import tr
        sys.stdout.write(json.dumps({"event": "fatal", "message": tr("Неизвестный мост QUELTA: ") + name}) + "\n")
        return 2
    sys.path.insert(0, HERE)
    module = __import__(BRIDGES[name])
    return module.main()


if __name__ == "__main__":
    sys.exit(main())
