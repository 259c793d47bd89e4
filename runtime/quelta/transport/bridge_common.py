"""What the Quelta bridge and its firmware updates share; imports neither."""

import os

FIRMWARE_URL = "https://firmware.quelta.ru/kelvaris"
RUNTIME = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class BridgeError(Exception):
    pass
