"""What the Quelta bridge and its firmware updates share; imports neither."""

import os

FIRMWARE_URL = "https://firmware.quelta.ru/kelvaris"
RUNTIME = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class BridgeError(Exception):
    pass


def _interface_text():
    """runtime/interface_text.py, loaded by its path (sys.path stays as it is)."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("kelvaris_interface_text",
                                                  os.path.join(os.path.dirname(RUNTIME), "interface_text.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


tr = _interface_text().tr
