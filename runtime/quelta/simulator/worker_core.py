"""The 2D robot worker: runs one Python robot program against the studio.

Protocol (JSON lines): the studio sends the start message
{"program": {"filename", "source"}, "robot": {...}} and then one answer line
per "call" ({"result": ...} or {"error": text}). The worker writes
{"kind": "call", "op", "args"} (the op "advance" waits on the simulation
clock), "drive", "log", "variables", "display", "error" and "done".

The program sees the module `kelvaris`: call(op, *args), wait(seconds),
drive(*args), log(text), show_variables(**values), display(command),
report(native) and `robot`, the description from the start message.
print() becomes "log". A program also sees its controller's own modules: Quelta's
(controller_modules.py), the SPIKE hub's App 3 and Pybricks modules
(spike/spike_modules.py, spike/pybricks_modules.py) or VEX IQ's `vex`
(vex/vex_modules.py).
"""

import io
import json
import sys
import traceback
import types

from worker_text import tr  # the interface language's texts, shared with the controllers' modules

LINE_LIMIT = 1048576


class RobotError(Exception):
    """A command the studio refused."""


class Channel:
    def __init__(self):
        self.out = sys.stdout
        self.inp = sys.stdin

    def send(self, message):
        self.out.write(json.dumps(message, ensure_ascii=False, separators=(",", ":")) + "\n")
        self.out.flush()

    def receive(self):
        line = self.inp.readline(LINE_LIMIT + 1)
        if not line:
            raise SystemExit(1)
        message = json.loads(line)
        if not isinstance(message, dict):
            raise SystemExit(1)
        return message


class Logger(io.TextIOBase):
    def __init__(self, channel):
        self.channel = channel
        self.pending = ""

    def write(self, text):
        self.pending += text
        while "\n" in self.pending:
            line, self.pending = self.pending.split("\n", 1)
            self.channel.send({"kind": "log", "text": line})
        return len(text)

    def flush(self):
        if self.pending:
            self.channel.send({"kind": "log", "text": self.pending})
            self.pending = ""


def make_module(channel, robot):
    module = types.ModuleType("kelvaris")

    def call(op, *args):
        channel.send({"kind": "call", "op": str(op), "args": list(args)})
        answer = channel.receive()
        if "error" in answer:
            raise RobotError(str(answer["error"]))
        return answer.get("result")

    def wait(seconds, lights=None):
        message = {"kind": "call", "op": "advance", "args": [seconds]}
        if lights:
            message["lights"] = list(lights)
        channel.send(message)
        answer = channel.receive()
        if "error" in answer:
            raise RobotError(str(answer["error"]))
        return answer.get("lights", {})

    module.call = call
    module.wait = wait
    module.drive = lambda *args: channel.send({"kind": "drive", "args": list(args)})
    module.log = lambda text: channel.send({"kind": "log", "text": str(text)})
    module.show_variables = lambda **values: channel.send({"kind": "variables", "values": values})
    module.display = lambda command: channel.send({"kind": "display", "command": dict(command)})
    # A native program's failure as a build report (phase, path, log, number).
    module.report = lambda native: channel.send({"kind": "error", "native": dict(native)})
    module.robot = robot
    module.RobotError = RobotError
    return module


def line_of(error, filename):
    for frame in reversed(traceback.extract_tb(error.__traceback__)):
        if frame.filename == filename:
            return frame.lineno
    return 0


def main(family):
    channel = Channel()
    logger = Logger(channel)
    start = channel.receive()
    program = start.get("program", {})
    filename = str(program.get("filename") or "program.py")
    source = str(program.get("source", ""))
    sys.modules["kelvaris"] = make_module(channel, start.get("robot", {}))
    sys.modules["kelvaris"].family = family
    if family == "quelta":
        import controller_modules
        controller_modules.install(sys.modules["kelvaris"])
    elif family == "spike":
        import pybricks_modules
        import spike_modules
        field = spike_modules.install(sys.modules["kelvaris"])
        pybricks_modules.install(sys.modules["kelvaris"], field)
    elif family == "vex":
        import vex_modules
        vex_modules.install(sys.modules["kelvaris"])
    sys.stdout = logger
    success = True
    try:
        code = compile(source, filename, "exec", dont_inherit=True)
        exec(code, {"__name__": "__main__", "__file__": filename})
    except SyntaxError as e:
        success = False
        channel.send({"kind": "error", "text": tr("Синтаксическая ошибка: %s") % e.msg,
                      "details": {"message": tr("Строка %d.") % (e.lineno or 0),
                                  "hint": tr("Проверь скобки, двоеточия и отступы.")}})
    except SystemExit as e:
        success = e.code in (None, 0)
    except RobotError as e:
        success = False
        channel.send({"kind": "error", "text": str(e),
                      "details": {"message": tr("Строка %d.") % line_of(e, filename)}})
    except Exception as e:
        success = False
        channel.send({"kind": "error", "text": "%s: %s" % (type(e).__name__, e),
                      "details": {"message": tr("Строка %d.") % line_of(e, filename)}})
    logger.flush()
    sys.stdout = channel.out
    channel.send({"kind": "done", "success": success})
    return 0 if success else 1
