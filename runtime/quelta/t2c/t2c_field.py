"""Runs a C or C++ program of a Quelta native controller in the 2D field.

The builder's launcher form (builder.py launcher) calls main() inside the
Quelta field worker. The program is built with the host's compiler against
support/field_board.c, whose board functions ask this module over two pipes;
each call is answered with the field's commands (kelvaris.call, and
kelvaris.wait for delays), so the program's waits follow the field clock.
What the program prints goes to the output pane. A failure ends the run with
a build report (kelvaris.report): the compiler's errors at the program's
lines, no task1() or a second task beside it, a call made before task1(), a
command the field refused (with the program line of the call), or the
program's crash.
"""

import sys

# The worker's `time` is the field's, whose sleep waits on the field clock
# (controller_modules.py). The compilers and the program run in wall time:
# this module's helpers are imported over the host's own `time`.
_field_time = sys.modules.pop("time", None)
try:
    import os
    import re
    import select
    import shutil
    import signal
    import subprocess
    import tempfile
finally:
    if _field_time is not None:
        sys.modules["time"] = _field_time

HERE = os.path.dirname(os.path.abspath(__file__))
def _runtime_module(root, name):
    """A module of the runtime folder, loaded by its path (sys.path stays as it is)."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("kelvaris_" + name, os.path.join(root, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


atomic_file = _runtime_module(os.path.dirname(os.path.dirname(HERE)), "atomic_file")
tr = _runtime_module(os.path.dirname(os.path.dirname(HERE)), "interface_text").tr

SUPPORT = os.path.join(HERE, "support")
BOARDS = os.path.join(HERE, "boards")
COMPILE_LIMIT = 120
OUTPUT_LINE_LIMIT = 65536
LONGEST_WAIT = 3600.0
NO_TASK = re.compile(r"undefined reference to [`'\u2018]task1['\u2019]")

SIGNALS = {
    signal.SIGSEGV: tr("обращение к недоступной памяти"),
    signal.SIGBUS: tr("обращение к недоступной памяти"),
    signal.SIGFPE: tr("деление на ноль"),
    signal.SIGABRT: tr("аварийное завершение"),
    signal.SIGILL: tr("недопустимая команда"),
}


class Failure(Exception):
    """Ends the run with this build report."""

    def __init__(self, report):
        Exception.__init__(self, report.get("log", ""))
        self.report = report


def compilers(language):
    """The C compiler for the board file and the program's own driver."""
    cc = shutil.which("gcc") or shutil.which("cc")
    driver = cc
    if language == "cpp":
        driver = shutil.which("g++") or shutil.which("c++")
    return cc, driver


def line_directive(path, language):
    """Names the program's own file in the compiler's messages."""
    if not path or any(ord(c) < 32 for c in path):
        return "program.cpp" if language == "cpp" else "program.c"
    return path.replace("\\", "/").replace('"', '\\"')


def compile_step(command, path):
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=COMPILE_LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure({"phase": "compile", "path": path,
                       "log": tr("Компиляция заняла больше %d с.") % COMPILE_LIMIT})
    except OSError as e:
        raise Failure({"phase": "compile", "path": path, "log": "%s: %s" % (command[0], e.strerror or e)})
    return result.returncode, result.stdout.decode("utf-8", "replace")


def build(work, board, language, path, source):
    """The program as a host executable in work; raises Failure."""
    board_dir = os.path.join(BOARDS, board)
    cc, driver = compilers(language)
    if not cc or not driver:
        raise Failure({"phase": "compile", "path": path,
                       "log": tr("Не найден компилятор %s для запуска в 2D.") % ("C (gcc)" if not cc else "C++ (g++)")})
    program = os.path.join(work, "program.cpp" if language == "cpp" else "program.c")
    text = '#line 1 "%s"\n' % line_directive(path, language) + source + ("" if source.endswith("\n") else "\n")
    try:
        atomic_file.write_file(program, text, sync=False)
    except OSError as e:
        raise Failure({"phase": "compile", "path": path,
                       "log": tr("Не удалось записать %s: %s") % (e.filename, e.strerror or e)})
    board_object = os.path.join(work, "field_board.o")
    code, log = compile_step([cc, "-std=gnu11", "-O1", "-I" + board_dir, "-c",
                              os.path.join(SUPPORT, "field_board.c"), "-o", board_object], path)
    if code != 0:
        raise Failure({"phase": "compile", "path": path, "log": log})
    # A misspelt board function is the compiler's error at its line, not the linker's.
    standard = ["-std=gnu++17"] if language == "cpp" else ["-std=gnu11", "-Werror=implicit-function-declaration"]
    program_object = os.path.join(work, "program.o")
    command = [driver] + standard + ["-O1", "-fno-diagnostics-color", "-I" + board_dir, "-c", program,
                                       "-o", program_object]
    # field.h makes each board call note its line; a program it does not
    # build with is built plainly, whose messages are the compiler's own.
    code, log = compile_step(command[:-4] + ["-I" + SUPPORT, "-include", "field.h"] + command[-4:], path)
    if code != 0:
        code, log = compile_step(command, path)
    if code != 0:
        raise Failure({"phase": "compile", "path": path, "log": log})
    executable = os.path.join(work, "program")
    code, log = compile_step([driver, program_object, board_object, "-o", executable, "-lm"], path)
    if code != 0:
        if NO_TASK.search(log):
            raise Failure({"phase": "start", "path": path, "log": log})
        raise Failure({"phase": "compile", "path": path, "log": log})
    return executable


def board_calls(kelvaris):
    """The answers to the board functions, by name: (a, b, data) -> number."""
    call = kelvaris.call
    wait = kelvaris.wait

    def delay(ms, _b, _data):
        seconds = max(0, ms) / 1000.0
        while seconds > 0:
            step = min(seconds, LONGEST_WAIT)
            wait(step)
            seconds -= step
        return 0

    def display_print(line, _b, data):
        row = max(1, line)
        kelvaris.display({"op": "text", "x": 0, "y": (row - 1) * 16, "row": row,
                          "text": data.decode("utf-8", "replace")})
        return 0

    def serial_write(_length, _b, data):
        for byte in data:
            call("set_bluetooth", byte)
        return 0

    def number(value):
        if isinstance(value, bool):
            return int(value)
        if isinstance(value, (int, float)):
            return value
        return 0

    def command(*args):
        call(*args)
        return 0

    return {
        "motorSetSpeed": lambda port, speed, _d: command("motor", port, speed),
        "motorStop": lambda port, _b, _d: command("motor", port, 0),
        "motorGetEncoder": lambda port, _b, _d: int(round(number(call("get", "encoders", port)))),
        "motorResetEncoder": lambda port, _b, _d: command("set", "encoders", port, 0),
        "sensorRead": lambda port, _b, _d: int(round(number(call("read", port, "light", None)))),
        "sensorReadDigital": lambda port, _b, _d: 1 if call("read", port, "touch", None) else 0,
        "delayMs": delay,
        "timeMs": lambda _a, _b, _d: int(round(number(call("system_time")) * 1000)) & 0xFFFFFFFF,
        "displayPrint": display_print,
        "displayClear": lambda _a, _b, _d: kelvaris.display({"op": "clear"}) or 0,
        "soundBeep": lambda _f, ms, _d: command("device", "sound", "beep", max(0, ms) / 1000.0),
        "buttonPressed": lambda button, _b, _d: 1 if call("device", "button", 0 if button == 0 else 1) else 0,
        "serialWrite": serial_write,
    }


class Output:
    """The program's standard output, line by line to the output pane."""

    def __init__(self, kelvaris):
        self.kelvaris = kelvaris
        self.pending = b""

    def add(self, data):
        self.pending += data
        while True:
            cut = self.pending.find(b"\n")
            if cut < 0 and len(self.pending) < OUTPUT_LINE_LIMIT:
                return
            if cut < 0:
                cut = OUTPUT_LINE_LIMIT
                line, self.pending = self.pending[:cut], self.pending[cut:]
            else:
                line, self.pending = self.pending[:cut], self.pending[cut + 1:]
            self.kelvaris.log(line.decode("utf-8", "replace").rstrip("\r"))

    def flush(self):
        if self.pending:
            self.kelvaris.log(self.pending.decode("utf-8", "replace").rstrip("\r"))
            self.pending = b""


def answer(fd, value):
    text = ("ok %d\n" % value) if isinstance(value, int) else ("ok %.17g\n" % value)
    os.write(fd, text.encode("ascii"))


def serve(child, requests, answers, kelvaris, path):
    """Answers the child's calls until it ends; raises Failure."""
    calls = board_calls(kelvaris)
    output = Output(kelvaris)
    out_fd = child.stdout.fileno()
    open_fds = [out_fd, requests]
    pending = b""
    began = False
    while open_fds:
        ready, _, _ = select.select(open_fds, [], [])
        if out_fd in ready:
            # What the program printed comes before its next call.
            data = os.read(out_fd, 65536)
            if data:
                output.add(data)
            else:
                open_fds.remove(out_fd)
            continue
        data = os.read(requests, 65536)
        if not data:
            open_fds.remove(requests)
            continue
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            parts = line.decode("ascii", "replace").split(" ")
            if len(parts) != 5:
                raise Failure({"phase": "runtime", "path": path, "log": tr("Некорректный вызов программы.")})
            name, at, a, b, hexdata = parts
            if name == "begin":
                began = True
                value = 0
            elif not began:
                raise Failure({"phase": "initialization", "path": path, "log": name})
            elif name == "tasks":
                # A second task would run beside task1() on the controller.
                raise Failure({"phase": "start", "path": path, "log": "task%s" % a})
            elif name not in calls:
                raise Failure({"phase": "runtime", "path": path, "log": tr("Неизвестный вызов: %s") % name})
            else:
                try:
                    data = b"" if hexdata == "-" else bytes.fromhex(hexdata)
                    value = calls[name](int(a), int(b), data)
                except ValueError:
                    raise Failure({"phase": "runtime", "path": path, "log": tr("Некорректный вызов %s.") % name})
                except kelvaris.RobotError as e:
                    where = int(at) if at.isdigit() else 0
                    text = str(e)
                    if where > 0:
                        text = tr("Строка %d. %s") % (where, text)
                    raise Failure({"phase": "runtime", "path": path, "log": text})
            try:
                answer(answers, value if isinstance(value, (int, float)) else 0)
            except OSError:
                pass  # the program has ended; its end is read below
    output.flush()


def ended(code, path):
    """The report of a program that ended with this return code, or None."""
    if code == 0:
        return None
    if code < 0:
        try:
            name = signal.Signals(-code).name
        except ValueError:
            name = tr("сигнал %d") % -code
        reason = SIGNALS.get(-code, tr("остановлена системой"))
        return {"phase": "runtime", "path": path, "log": tr("task1() остановилась: %s (%s).") % (reason, name)}
    return {"phase": "runtime", "path": path, "log": tr("Программа завершилась с кодом %d.") % code}


def start(executable, path):
    """The program started as a child with its two call pipes; raises Failure."""
    requests, child_requests = os.pipe()
    child_answers, answers = os.pipe()
    env = dict(os.environ)
    env["KELVARIS_FIELD_PARENT"] = str(os.getpid())
    env["KELVARIS_FIELD_FDS"] = "%d %d" % (child_requests, child_answers)
    try:
        child = subprocess.Popen([executable], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, pass_fds=(child_requests, child_answers), env=env)
    except OSError:
        for fd in (requests, child_requests, child_answers, answers):
            os.close(fd)
        raise Failure({"phase": "load", "path": path, "number": 0})
    os.close(child_requests)
    os.close(child_answers)
    return child, requests, answers


def run(child, requests, answers, kelvaris, path):
    try:
        serve(child, requests, answers, kelvaris, path)
        code = child.wait()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()
        os.close(requests)
        os.close(answers)
    report = ended(code, path)
    if report:
        raise Failure(report)


def main(board, language, path, source):
    kelvaris = sys.modules["kelvaris"]
    try:
        work = tempfile.mkdtemp(prefix="kelvaris-t2c-")
        try:
            child, requests, answers = start(build(work, board, language, path, source), path)
        finally:
            # The running program needs no file: nothing is left behind even
            # when the worker is stopped.
            shutil.rmtree(work, ignore_errors=True)
        run(child, requests, answers, kelvaris, path)
    except Failure as failure:
        kelvaris.report(failure.report)
        raise SystemExit(1)
