"""Firmware updates of a Quelta controller, fetched over HTTPS only.

Each controller model has a manifest at <base>/<controller>/manifest.json
with its Ed25519 signature at manifest.json.sig (64 raw bytes), checked with
the key shipped as runtime/quelta/firmware_key.pem. The manifest names the
controller, the version, the image's size and SHA-256 and the image file;
nothing is written before all of these agree. The image goes to the
controller's USB disk, written atomically; the controller installs it at its
next start.

KELVARIS_QUELTA_FIRMWARE_URL, _CA and _KEY replace the base address, the CA
bundle and the key, but only in a build made with KV_TEST_OVERRIDES (the
generated build_options.py says so); release builds leave it off and ignore
them.
"""

import hashlib
import json
import os
import ssl
import urllib.parse
import urllib.request

from bridge_common import FIRMWARE_URL, RUNTIME, BridgeError, tr


def _runtime_module(root, name):
    """A module of the runtime folder, loaded by its path (sys.path stays as it is)."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("kelvaris_" + name, os.path.join(root, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


atomic_file = _runtime_module(os.path.dirname(RUNTIME), "atomic_file")

try:
    from build_options import TEST_OVERRIDES
except ImportError:
    TEST_OVERRIDES = False

MANIFEST_LIMIT = 65536
IMAGE_LIMIT = 8 * 1048576


def _override(name):
    """A test build's replacement of the shipped server, CA or key."""
    if TEST_OVERRIDES is not True:
        return None
    return os.environ.get(name) or None


def _https(url):
    if urllib.parse.urlsplit(url).scheme != "https":
        raise BridgeError(tr("Обновления прошивки загружаются только по HTTPS."))
    return url


def _get(url, limit):
    try:
        context = ssl.create_default_context(cafile=_override("KELVARIS_QUELTA_FIRMWARE_CA"))
        with urllib.request.urlopen(_https(url), timeout=30, context=context) as response:
            data = response.read(limit + 1)
    except (OSError, ValueError) as e:
        raise BridgeError(tr("Не удалось загрузить обновление прошивки: %s") % e)
    if len(data) > limit:
        raise BridgeError(tr("Файл обновления прошивки слишком большой."))
    return data


def _key():
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
    from cryptography.hazmat.primitives.serialization import load_pem_public_key
    path = _override("KELVARIS_QUELTA_FIRMWARE_KEY") or os.path.join(RUNTIME, "firmware_key.pem")
    try:
        with open(path, "rb") as f:
            key = load_pem_public_key(f.read())
    except (OSError, ValueError):
        raise BridgeError(tr("Нет ключа проверки прошивки."))
    if not isinstance(key, Ed25519PublicKey):
        raise BridgeError(tr("Нет ключа проверки прошивки."))
    return key


def manifest_for(controller):
    from cryptography.exceptions import InvalidSignature
    if not controller:
        raise BridgeError(tr("Контроллер не сообщил свою модель."))
    base = _override("KELVARIS_QUELTA_FIRMWARE_URL") or FIRMWARE_URL
    url = _https(base.rstrip("/") + "/" + urllib.parse.quote(controller) + "/manifest.json")
    body = _get(url, MANIFEST_LIMIT)
    signature = _get(url + ".sig", 64)
    try:
        _key().verify(signature, body)
    except InvalidSignature:
        raise BridgeError(tr("Подпись обновления прошивки не прошла проверку."))
    try:
        manifest = json.loads(body.decode("utf-8"))
        fields = (str(manifest["controller"]), str(manifest["version"]), int(manifest["size"]),
                  str(manifest["sha256"]).lower(), str(manifest["image"]))
    except (ValueError, KeyError, TypeError):
        raise BridgeError(tr("Некорректное описание обновления прошивки."))
    if fields[0] != controller:
        raise BridgeError(tr("Обновление прошивки предназначено для другого контроллера."))
    if not 0 < fields[2] <= IMAGE_LIMIT or len(fields[3]) != 64:
        raise BridgeError(tr("Некорректное описание обновления прошивки."))
    manifest["imageUrl"] = _https(urllib.parse.urljoin(url, fields[4]))
    return manifest


def check(controller, current, mountpoint):
    manifest = manifest_for(controller)
    latest = str(manifest["version"])
    result = {"controller": controller, "currentVersion": current, "latestVersion": latest,
              "updateAvailable": latest != current, "size": int(manifest["size"]), "mountpoint": mountpoint,
              "verified": True}
    if not mountpoint:
        result["installError"] = tr("Не найден USB-диск контроллера: подключи его по USB и повтори проверку.")
    return result


def install(controller, mountpoint, status):
    """Downloads, checks and writes the image to the controller's USB disk;
    the controller takes it at its next start."""
    status("server")
    manifest = manifest_for(controller)
    status("disk")
    if not mountpoint or not os.path.isdir(mountpoint) or not os.access(mountpoint, os.W_OK):
        raise BridgeError(tr("USB-диск контроллера недоступен для записи."))
    name = os.path.basename(str(manifest["image"]))
    if name in ("", ".", "..") or name.startswith("."):
        raise BridgeError(tr("Некорректное описание обновления прошивки."))
    status("download")
    image = _get(manifest["imageUrl"], int(manifest["size"]))
    if len(image) != int(manifest["size"]) or hashlib.sha256(image).hexdigest() != str(manifest["sha256"]).lower():
        raise BridgeError(tr("Образ прошивки не совпадает с подписанным описанием."))
    status("verifyDisk")
    target = os.path.join(mountpoint, name)
    if os.path.islink(target):
        raise BridgeError(tr("Файл назначения является ссылкой. Выбери другое имя."))
    status("write")
    try:
        atomic_file.write_file(target, image)
    except OSError as e:
        raise BridgeError(tr("Не удалось записать прошивку на USB-диск: %s") % e)
    status("commit")
    return {"version": str(manifest["version"]), "controller": controller, "mountpoint": mountpoint,
            "file": name, "verified": True}
