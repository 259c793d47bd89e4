"""The 2D worker of VEX IQ robots (see quelta/simulator/worker_core.py)."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "quelta", "simulator"))
sys.path.insert(0, HERE)
import worker_core  # noqa: E402

if __name__ == "__main__":
    sys.exit(worker_core.main("vex"))
