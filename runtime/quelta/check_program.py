"""The studio's check of a Python robot program.

Reads one JSON line {"filename", "source"[, "live", "commands"]} and writes
one JSON answer: {"ok", "details": {"message", "line", "hint"}} for the
program check, {"ok": true, "diagnostics": [...]} for the live check of an
editor (each diagnostic: "line", "start", "end", "message", "warning").
"""

import json
import os
import sys

LIMIT = 4 * 1048576


def _runtime_module(root, name):
    """A module of the runtime folder, loaded by its path (sys.path stays as it is)."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("kelvaris_" + name, os.path.join(root, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


tr = _runtime_module(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "interface_text").tr


def syntax_problem(source, filename):
    try:
        compile(source, filename or "<program>", "exec", dont_inherit=True)
    except SyntaxError as e:
        line = e.lineno or 0
        start = max((e.offset or 1) - 1, 0)
        end = max((getattr(e, "end_offset", None) or (start + 2)) - 1, start + 1)
        if getattr(e, "end_lineno", None) not in (None, line):
            end = start + 1
        return {"line": line, "start": start, "end": end, "message": tr("Синтаксическая ошибка: %s") % e.msg}
    except (ValueError, MemoryError, RecursionError) as e:
        return {"line": 0, "start": 0, "end": 1, "message": tr("Программа не разбирается: %s") % e}
    return None


def main():
    raw = sys.stdin.buffer.read(LIMIT + 1)
    if len(raw) > LIMIT:
        print(json.dumps({"ok": False, "details": {"message": tr("Программа слишком большая для проверки.")}}))
        return 0
    try:
        request = json.loads(raw.decode("utf-8"))
    except ValueError:
        print(json.dumps({"ok": False, "details": {"message": tr("Некорректный запрос проверки.")}}))
        return 0
    source = str(request.get("source", ""))
    problem = syntax_problem(source, str(request.get("filename", "")))
    if request.get("live"):
        diagnostics = []
        if problem:
            diagnostics.append(dict(problem, warning=False))
        print(json.dumps({"ok": True, "diagnostics": diagnostics}, ensure_ascii=False))
        return 0
    if problem is None:
        print(json.dumps({"ok": True}))
        return 0
    print(json.dumps({"ok": False, "details": {"message": problem["message"] + ".", "line": problem["line"],
                                               "hint": tr("Проверь скобки, двоеточия и отступы в этой строке.")}},
                     ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
