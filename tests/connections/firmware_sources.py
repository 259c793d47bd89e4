"""Prints, as JSON, which manifest address, CA bundle and key the firmware
check of the transport folder given as argument would use; nothing is fetched."""

import json
import ssl
import sys

sys.path.insert(0, sys.argv[1])
import firmware  # noqa: E402

seen = {}


def fetch(url, limit):
    seen["url"] = url
    raise firmware.BridgeError("stop")


real_get = firmware._get
firmware._get = fetch
try:
    firmware.manifest_for("T2")
except firmware.BridgeError:
    pass


def context(cafile=None):
    seen["ca"] = cafile
    raise OSError("stop")


ssl.create_default_context = context
try:
    real_get("https://127.0.0.1:9/x", 10)
except firmware.BridgeError:
    pass
try:
    firmware._key()
    seen["key"] = "shipped"
except firmware.BridgeError as e:
    seen["key"] = str(e)
print(json.dumps(seen, ensure_ascii=False))
