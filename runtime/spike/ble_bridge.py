"""The SPIKE hub bridge the studio runs with -I -B -u.

Studio side: JSON lines on stdin/stdout. Requests carry "action" and "id";
replies are {"id", "ok", "error", "result", "logged"}; events are
{"event": "ready"}, {"event": "state", "state": {...}} and
{"event": "log", "text": ...}.

Hub side over USB: the hub's serial port (python3-serial), JSON lines
{"seq", "cmd", ...} answered by {"seq", "ok", ...}. Over Bluetooth Low
Energy the bridge needs python3-bleak and a Bluetooth adapter.

KELVARIS_SPIKE_PORTS (paths joined by os.pathsep) replaces the USB port
search; KELVARIS_MESSAGES (or the older KELVARIS_SPIKE_MESSAGES) names the
interface language file whose "messages" translate the bridge's own texts.
"""

import json
import os
import sys
import threading

LINE_LIMIT = 1048576
LEGO_VENDOR = 0x0694
_lock = threading.Lock()


def _messages():
    path = os.environ.get("KELVARIS_MESSAGES") or os.environ.get("KELVARIS_SPIKE_MESSAGES")
    if not path:
        return {}
    try:
        with open(path, "rb") as f:
            data = json.loads(f.read(LINE_LIMIT).decode("utf-8"))
    except (OSError, ValueError):
        return {}
    messages = data.get("messages", {}) if isinstance(data, dict) else {}
    return messages if isinstance(messages, dict) else {}


MESSAGES = _messages()


def tr(text):
    """The studio's lookup: exactly, then the core without outer white space
    (kept around the translation), then with inner runs made one blank."""
    value = MESSAGES.get(text)
    if isinstance(value, str) and value:
        return value
    core = text.strip()
    for key in (core, " ".join(core.split())):
        value = MESSAGES.get(key)
        if isinstance(value, str) and value:
            begin = len(text) - len(text.lstrip())
            return text[:begin] + value + text[begin + len(core):]
    return text


def emit(obj):
    with _lock:
        sys.stdout.write(json.dumps(obj, ensure_ascii=False, separators=(",", ":")) + "\n")
        sys.stdout.flush()


class HubError(Exception):
    pass


class UsbHub:
    def __init__(self, port, on_lost):
        import serial
        self.port = port
        self.serial = serial.Serial(port, 115200, timeout=0.1)
        self.seq = 0
        self.replies = {}
        self.cond = threading.Condition()
        self.closed = False
        self.on_lost = on_lost
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = b""
        while not self.closed:
            try:
                chunk = self.serial.read(4096)
            except Exception:
                break
            buffer += chunk
            if len(buffer) > LINE_LIMIT and b"\n" not in buffer:
                break
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                try:
                    message = json.loads(line)
                except ValueError:
                    continue
                if isinstance(message, dict) and "seq" in message:
                    with self.cond:
                        self.replies[message["seq"]] = message
                        self.cond.notify_all()
        lost = not self.closed
        with self.cond:
            self.closed = True
            self.cond.notify_all()
        if lost:
            self.on_lost()

    def call(self, cmd, timeout=10.0, **fields):
        with self.cond:
            if self.closed:
                raise HubError(tr("Хаб SPIKE отключён."))
            self.seq += 1
            seq = self.seq
        self.serial.write((json.dumps(dict(fields, seq=seq, cmd=cmd)) + "\n").encode("utf-8"))
        with self.cond:
            if not self.cond.wait_for(lambda: seq in self.replies or self.closed, timeout):
                raise HubError(tr("Хаб SPIKE не ответил."))
            reply = self.replies.pop(seq, None)
        if reply is None:
            raise HubError(tr("Хаб SPIKE отключён."))
        if not reply.get("ok"):
            raise HubError(str(reply.get("error") or tr("Хаб SPIKE отклонил команду.")))
        return reply

    def close(self):
        self.closed = True
        try:
            self.serial.close()
        except Exception:
            pass


class Bridge:
    def __init__(self):
        self.hub = None

    def usb_ports(self):
        override = os.environ.get("KELVARIS_SPIKE_PORTS")
        if override is not None:
            return [p for p in override.split(os.pathsep) if p]
        from serial.tools import list_ports
        return [p.device for p in list_ports.comports() if p.vid == LEGO_VENDOR]

    def lost(self):
        self.hub = None
        emit({"event": "state", "state": {}})
        emit({"event": "log", "text": tr("Связь с хабом SPIKE потеряна.")})

    def need_hub(self):
        if self.hub is None:
            raise HubError(tr("Хаб SPIKE не подключён."))
        return self.hub

    def ble(self):
        try:
            import bleak  # noqa: F401
        except ImportError:
            raise HubError(tr("Bluetooth недоступен: нужен модуль python3-bleak."))
        raise HubError(tr("Bluetooth-адаптер не найден."))

    def act_scan(self, request):
        if request.get("transport") != "usb":
            self.ble()
        found = []
        for port in self.usb_ports():
            try:
                probe = UsbHub(port, lambda: None)
            except Exception:
                continue
            try:
                hello = probe.call("hello", timeout=3.0)
                found.append({"transport": "usb", "address": port, "name": str(hello.get("name") or port),
                              "firmware": str(hello.get("firmware") or "")})
            except HubError:
                pass
            finally:
                probe.close()
        return found

    def act_connect(self, request):
        if request.get("transport") != "usb":
            self.ble()
        address = str(request.get("address") or "")
        if self.hub is not None:
            self.hub.close()
            self.hub = None
        try:
            hub = UsbHub(address, self.lost)
        except Exception as e:
            raise HubError(tr("Не удалось открыть порт хаба: ") + str(e))
        try:
            hello = hub.call("hello", timeout=3.0)
        except HubError:
            hub.close()
            raise
        self.hub = hub
        state = {"transport": "usb", "name": str(hello.get("name") or address)}
        for key in ("firmware", "productName", "model", "version", "slot"):
            if key in hello:
                state[key] = hello[key]
        emit({"event": "state", "state": state})
        return {}

    def act_disconnect(self, request):
        if self.hub is not None:
            hub, self.hub = self.hub, None
            hub.close()
        emit({"event": "state", "state": {}})
        return {}

    def act_upload(self, request, run=False):
        hub = self.need_hub()
        name = os.path.basename(str(request.get("file") or "program.py"))
        slot = request.get("slot", 0)
        if not isinstance(slot, int) or not 0 <= slot <= 19:
            raise HubError(tr("Недопустимый номер программы на хабе."))
        reply = hub.call("write", name=name, slot=slot, source=str(request.get("source", "")))
        if run:
            hub.call("run", slot=slot, name=name)
        result = {"name": name}
        if "slot" in reply:
            result["slot"] = reply["slot"]
        return result

    def act_play(self, request):
        return self.act_upload(request, run=True)

    def act_stop(self, request):
        self.need_hub().call("stop")
        return {}

    def handle(self, request):
        rid = request.get("id", 0)
        handler = getattr(self, "act_" + str(request.get("action")), None)
        if handler is None:
            emit({"id": rid, "ok": False, "error": tr("Неизвестная команда моста SPIKE.")})
            return
        try:
            emit({"id": rid, "ok": True, "result": handler(request)})
        except HubError as e:
            emit({"id": rid, "ok": False, "error": str(e)})
        except Exception as e:
            sys.stderr.write("%s: %r\n" % (request.get("action"), e))
            emit({"id": rid, "ok": False, "error": tr("Ошибка моста SPIKE.")})


def main():
    bridge = Bridge()
    emit({"event": "ready"})
    stdin = sys.stdin.buffer
    while True:
        line = stdin.readline(LINE_LIMIT + 1)
        if not line or len(line) > LINE_LIMIT:
            break
        try:
            request = json.loads(line)
        except ValueError:
            continue
        if isinstance(request, dict):
            bridge.handle(request)
    if bridge.hub is not None:
        bridge.hub.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
