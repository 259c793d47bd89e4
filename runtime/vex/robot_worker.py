"""The 2D worker of VEX IQ robots (see quelta/simulator/worker_core.py)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "quelta", "simulator"))
import worker_core  # noqa: E402

if __name__ == "__main__":
    sys.exit(worker_core.main("vex"))
