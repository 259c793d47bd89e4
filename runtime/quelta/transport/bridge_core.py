"""The common part of the Quelta bridges.

Studio side (stdin/stdout): one JSON object per line. Requests carry
"action" and "id"; the bridge answers {"id", "ok", "result"|"error"} and
sends events ({"event": ...}) of its own.

Controller side (a serial port opened with pyserial): JSON lines as well.
The bridge sends {"seq", "cmd", ...} and the controller answers
{"seq", "ok", ...}; lines without "seq" are the controller's events
("running", "log", "error").

KELVARIS_QUELTA_PORTS (paths joined by os.pathsep) replaces the port search.
"""

import base64
import hashlib
import json
import os
import ssl
import sys
import threading
import urllib.parse
import urllib.request

from bridge_common import BridgeError, tr

LINE_LIMIT = 1048576
REPLY_SECONDS = 10.0
HELLO_SECONDS = 3.0


_out_lock = threading.Lock()


def emit(obj):
    line = json.dumps(obj, ensure_ascii=False, separators=(",", ":"))
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def log(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


class Device:
    """One open controller port."""

    def __init__(self, port, on_event, on_lost):
        import serial  # python3-serial

        self.port = port
        self.serial = serial.Serial(port, 115200, timeout=0.1)
        self.seq = 0
        self.replies = {}
        self.cond = threading.Condition()
        self.closed = False
        self.on_event = on_event
        self.on_lost = on_lost
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        buffer = b""
        while not self.closed:
            try:
                chunk = self.serial.read(4096)
            except Exception:
                chunk = None
            if chunk is None:
                break
            if not chunk:
                continue
            buffer += chunk
            if len(buffer) > LINE_LIMIT and b"\n" not in buffer:
                break
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                line = line.strip()
                if not line:
                    continue
                try:
                    message = json.loads(line.decode("utf-8"))
                except ValueError:
                    continue
                if not isinstance(message, dict):
                    continue
                if "seq" in message:
                    with self.cond:
                        self.replies[message["seq"]] = message
                        self.cond.notify_all()
                else:
                    self.on_event(message)
        was_open = not self.closed
        with self.cond:
            self.closed = True
            self.cond.notify_all()
        if was_open:
            self.on_lost()

    def call(self, cmd, timeout=REPLY_SECONDS, **fields):
        with self.cond:
            if self.closed:
                raise BridgeError(tr("Контроллер отключён."))
            self.seq += 1
            seq = self.seq
        message = dict(fields, seq=seq, cmd=cmd)
        self.serial.write((json.dumps(message, separators=(",", ":")) + "\n").encode("utf-8"))
        self.serial.flush()
        with self.cond:
            if not self.cond.wait_for(lambda: seq in self.replies or self.closed, timeout):
                raise BridgeError(tr("Контроллер не ответил."))
            reply = self.replies.pop(seq, None)
        if reply is None:
            raise BridgeError(tr("Контроллер отключён."))
        if not reply.get("ok", False):
            raise BridgeError(str(reply.get("error") or tr("Контроллер отклонил команду.")))
        return reply

    def close(self):
        with self.cond:
            self.closed = True
            self.cond.notify_all()
        try:
            self.serial.close()
        except Exception:
            pass


class Bridge:
    def __init__(self, kind, find_ports):
        self.kind = kind
        self.find_ports = find_ports
        self.device = None
        self.state = {}

    # ports ----------------------------------------------------------------
    def ports(self):
        override = os.environ.get("KELVARIS_QUELTA_PORTS")
        if override is not None:
            return [p for p in override.split(os.pathsep) if p]
        return self.find_ports()

    def describe(self, port, hello):
        return {
            "address": port,
            "port": port,
            "name": str(hello.get("name") or port),
            "controller": str(hello.get("controller") or ""),
            "mountpoints": [str(m) for m in hello.get("mountpoints", []) if isinstance(m, str)],
            "running": bool(hello.get("running", False)),
        }

    # controller events -------------------------------------------------------
    def on_event(self, message):
        event = message.get("event")
        if event == "running":
            self.state = dict(self.state, running=bool(message.get("running")))
            emit(dict(self.state, event="state"))
        elif event == "log":
            emit({"event": "log", "message": str(message.get("message", ""))})
        elif event == "error":
            emit({"event": "runtimeError", "message": str(message.get("message", ""))})
        elif event == "progress":
            emit({"event": "progress", "percent": int(message.get("percent", 0))})

    def on_lost(self):
        self.device = None
        self.state = {}
        emit({"event": "disconnected", "message": tr("Связь с контроллером QUELTA потеряна."),
              "recoverable": self.kind == "bluetooth"})

    def need_device(self):
        if self.device is None:
            raise BridgeError(tr("Контроллер QUELTA не подключён."))
        return self.device

    # actions ---------------------------------------------------------------
    def act_scan(self, request):
        found = []
        for port in self.ports():
            if self.device is not None and port == self.device.port:
                found.append(dict(self.state))
                continue
            try:
                probe = Device(port, lambda m: None, lambda: None)
            except Exception as e:
                log("scan %s: %s" % (port, e))
                continue
            try:
                found.append(self.describe(port, probe.call("hello", timeout=HELLO_SECONDS)))
            except BridgeError as e:
                log("scan %s: %s" % (port, e))
            finally:
                probe.close()
        return found

    def act_connect(self, request):
        address = str(request.get("address") or "")
        if not address:
            raise BridgeError(tr("Не выбран контроллер."))
        if self.device is not None:
            self.device.close()
            self.device = None
        try:
            device = Device(address, self.on_event, self.on_lost)
        except Exception as e:
            raise BridgeError(tr("Не удалось открыть порт %s: %s") % (address, e))
        try:
            hello = device.call("hello", timeout=HELLO_SECONDS)
        except BridgeError:
            device.close()
            raise
        self.device = device
        self.state = self.describe(address, hello)
        return self.state

    act_reconnect = None  # set in __init__ below for Bluetooth

    def act_disconnect(self, request):
        if self.device is not None:
            device, self.device = self.device, None
            device.close()
        self.state = {}
        return {}

    def act_stop(self, request):
        self.need_device().call("stop")
        return {}

    def act_play(self, request):
        self.need_device().call("play", source=str(request.get("source", "")))
        return {}

    def write(self, name, data):
        self.need_device().call("write", name=name, data=base64.b64encode(data).decode("ascii"))

    def act_upload(self, request):
        name = str(request.get("name", ""))
        if "gyroSource" in request:
            self.write("gyro_lib.py", str(request["gyroSource"]).encode("utf-8"))
        self.write(name, str(request.get("source", "")).encode("utf-8"))
        return {"fileName": name, "translated": False}

    act_upload_gyro_program = act_upload

    def act_play_gyro_program(self, request):
        result = self.act_upload(request)
        self.need_device().call("run", name=result["fileName"])
        return result

    def act_uploadBinary(self, request):
        name = str(request.get("name", ""))
        try:
            data = base64.b64decode(str(request.get("base64", "")), validate=True)
        except ValueError:
            raise BridgeError(tr("Повреждённый образ программы."))
        self.write(name, data)
        return {"fileName": name, "translated": False}

    def act_read_memory(self, request):
        addresses = [int(a) for a in request.get("addresses", []) if isinstance(a, int) and 1 <= a <= 156]
        reply = self.need_device().call("read_memory", addresses=addresses)
        return {"cells": reply.get("cells", {}), "failed": str(reply.get("failed", ""))}

    def act_write_memory(self, request):
        cells = {k: v for k, v in dict(request.get("cells", {})).items()
                 if k.isdigit() and 1 <= int(k) <= 156 and isinstance(v, (int, float))}
        reply = self.need_device().call("write_memory", cells=cells)
        return {"cells": reply.get("cells", cells), "failed": str(reply.get("failed", ""))}

    def mountpoint(self):
        mounts = self.state.get("mountpoints") or []
        return str(mounts[0]) if mounts else ""

    def act_check_firmware(self, request):
        import firmware
        version = self.need_device().call("version")
        return firmware.check(str(version.get("controller", "")), str(version.get("version", "")), self.mountpoint())

    def act_install_firmware(self, request):
        import firmware
        version = self.need_device().call("version")
        return firmware.install(str(version.get("controller", "")), self.mountpoint(),
                                lambda stage: emit({"event": "firmwareStatus", "stage": stage}))

    def handle(self, request):
        action = request.get("action")
        rid = request.get("id", 0)
        handler = getattr(self, "act_" + action, None) if isinstance(action, str) else None
        if handler is None:
            emit({"id": rid, "ok": False, "error": tr("Неизвестная команда моста QUELTA.")})
            return
        try:
            result = handler(request)
        except BridgeError as e:
            emit({"id": rid, "ok": False, "error": str(e)})
            return
        except Exception as e:  # a fault of the bridge, not of the request
            log("%s: %r" % (action, e))
            emit({"id": rid, "ok": False, "error": tr("Ошибка моста QUELTA: %s") % e})
            return
        emit({"id": rid, "ok": True, "result": result})


def run(kind, find_ports):
    bridge = Bridge(kind, find_ports)
    if kind == "bluetooth":
        last = {}

        def reconnect(request):
            if not last.get("address"):
                raise BridgeError(tr("Нет контроллера для переподключения."))
            return bridge.act_connect({"address": last["address"]})

        original = bridge.act_connect

        def connect(request):
            state = original(request)
            last["address"] = state.get("address")
            return state

        bridge.act_connect = connect
        bridge.act_reconnect = reconnect
    emit({"event": "ready"})
    stdin = sys.stdin.buffer
    while True:
        line = stdin.readline(LINE_LIMIT + 1)
        if not line:
            break
        if len(line) > LINE_LIMIT:
            emit({"event": "fatal", "message": tr("Слишком длинный запрос к мосту QUELTA.")})
            return 1
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line.decode("utf-8"))
        except ValueError:
            continue
        if isinstance(request, dict):
            bridge.handle(request)
    if bridge.device is not None:
        bridge.device.close()
    return 0
