"""The 2D worker of Quelta robots (see worker_core.py)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import worker_core  # noqa: E402

if __name__ == "__main__":
    sys.exit(worker_core.main("quelta"))
