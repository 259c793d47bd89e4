#!/usr/bin/env python3
"""Lowers an EV3 Python program for the studio's fast EV3 build.

Reads the program on standard input and writes one JSON object: the program
tree ("main", "functions", "sensors") when the bytecode generator can take
it, C++ text ("cpp" with "native") when it needs the native EV3 runtime or
when --native is given, or {"error": {...}} when it cannot be built at all.
"""

import ast
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

CONSTANTS = {
    "A", "B", "C", "D", "S1", "S2", "S3", "S4", "IN1", "IN2", "IN3", "IN4",
    "Off", "Green", "Red", "Orange", "GreenFlash", "RedFlash", "OrangeFlash", "GreenPulse", "RedPulse", "OrangePulse",
    "Up", "Enter", "Down", "Right", "Left", "Back",
    "NoColor", "Black", "Blue", "GreenColor", "Yellow", "RedColor", "White", "Brown",
}
# Calls whose value is a float, for the types of declarations.
FLOAT_CALLS = {
    "GetBatteryVoltage", "GetBatteryCurrent", "GetMotorEncoder", "Encoder", "GetUltrasonicDistance", "ReadUltrasonic",
    "GetUltrasonicDistanceInches", "GetGyroAngle", "ReadGyro", "GetGyroRate", "ReadGyroRate", "GetSensorValue",
    "DegreesToRadians", "RadiansToDegrees", "SinDegrees", "CosDegrees",
}
BOOL_CALLS = {"ButtonPressed", "GetTouch", "ReadTouch", "GetUltrasonicListen", "IsMotorBusy", "MotorBusy"}
MATH = {"sqrt": "std::sqrt", "sin": "std::sin", "cos": "std::cos", "tan": "std::tan", "asin": "std::asin",
        "acos": "std::acos", "atan": "std::atan", "exp": "std::exp", "log": "std::log", "log10": "std::log10",
        "floor": "std::floor", "ceil": "std::ceil", "fabs": "std::fabs", "pow": "std::pow", "fmod": "std::fmod"}
MAX_SOURCE = 262144


class Refused(Exception):
    """The program cannot be built: message, arguments, line."""

    def __init__(self, message, arguments, line):
        super().__init__(message)
        self.message = message
        self.arguments = arguments
        self.line = line


class NeedsNative(Exception):
    def __init__(self, reason, line):
        super().__init__(reason)
        self.reason = reason
        self.line = line


# The C++ name of each command where it differs from the Python one.
CPP_NAMES = {}


def load_commands():
    try:
        with open(os.path.join(HERE, "commands.json"), encoding="utf-8") as f:
            entries = [entry for entry in json.load(f) if isinstance(entry, dict) and "name" in entry]
    except (OSError, ValueError, TypeError, KeyError):
        return set()
    for entry in entries:
        cpp = entry.get("cpp")
        if isinstance(cpp, str) and cpp and cpp != entry["name"]:
            CPP_NAMES[entry["name"]] = cpp
    return {entry["name"] for entry in entries}


def node(kind, text="", children=None, line=0):
    return {"kind": kind, "text": text, "children": children or [], "line": line}


class Lowering:
    def __init__(self, commands):
        self.commands = commands
        self.functions = {}
        self.sensors = {}
        self.native = None  # (reason, line) of the first construct the bytecode cannot take
        self.signatures = {}
        self.shared = set()  # names bound to ev3.SharedValue at the program's level
        self.try_count = 0

    # -- helpers ---------------------------------------------------------
    def refuse(self, what, n):
        raise Refused("Конструкция Python не поддерживается: %1", [what], getattr(n, "lineno", 0))

    def needs_native(self, reason, n):
        if self.native is None:
            self.native = (reason, getattr(n, "lineno", 0))

    def ev3_name(self, n):
        """ev3.X or a name imported from ev3."""
        if isinstance(n, ast.Attribute) and isinstance(n.value, ast.Name) and n.value.id == "ev3":
            return n.attr
        return None

    # -- types -----------------------------------------------------------
    def type_of(self, e, scope):
        if isinstance(e, ast.Constant):
            if isinstance(e.value, bool):
                return "bool"
            if isinstance(e.value, int):
                return "int"
            if isinstance(e.value, float):
                return "float"
            return "str"
        if isinstance(e, ast.Name):
            return scope.get(e.id, "int")
        if isinstance(e, ast.Attribute):
            name = self.ev3_name(e)
            if name in ("A", "B", "C", "D"):
                return "MotorPort"
            if name in ("S1", "S2", "S3", "S4", "IN1", "IN2", "IN3", "IN4"):
                return "SensorPort"
            return "int"
        if isinstance(e, ast.BinOp):
            if isinstance(e.op, ast.Div):
                return "float"
            left, right = self.type_of(e.left, scope), self.type_of(e.right, scope)
            if isinstance(e.op, ast.Add) and "str" in (left, right):
                return "str"
            if isinstance(e.op, ast.Pow):
                return "float"
            return "float" if "float" in (left, right) else "int"
        if isinstance(e, ast.UnaryOp):
            if isinstance(e.op, ast.Not):
                return "bool"
            t = self.type_of(e.operand, scope)
            return "int" if t == "bool" else t
        if isinstance(e, (ast.Compare, ast.BoolOp)):
            return "bool"
        if isinstance(e, ast.Call):
            shared = self.shared_call(e)
            if shared is not None:
                target, method = shared
                return scope.get(target, "int") if method == "Get" else "int"
            name = self.call_name(e)
            if name == "SharedValue":
                return self.type_of(e.args[0], scope) if e.args else "int"
            if name == "str":
                return "str"
            if name in ("int", "round", "len"):
                return "int"
            if name == "float" or name in MATH.values():
                return "float"
            if name == "bool" or name in BOOL_CALLS:
                return "bool"
            if name in FLOAT_CALLS:
                return "float"
            if name in ("abs", "std::min", "std::max") and e.args:
                return self.type_of(e.args[0], scope)
            if name in self.signatures:
                return self.signatures[name][0]
            return "int"
        return "int"

    def call_name(self, c):
        f = c.func
        name = self.ev3_name(f)
        if name is not None:
            return name
        if isinstance(f, ast.Attribute) and isinstance(f.value, ast.Name) and f.value.id == "math":
            return MATH.get(f.attr, "math." + f.attr)
        if isinstance(f, ast.Name):
            if f.id in ("min", "max"):
                return "std::" + f.id
            return f.id
        if isinstance(f, ast.Attribute) and isinstance(f.value, ast.Name):
            return f.value.id + "." + f.attr
        return None

    def shared_call(self, c):
        """(name, "Get" or "Set") for a method call on a shared value."""
        f = c.func
        if (isinstance(f, ast.Attribute) and isinstance(f.value, ast.Name) and f.value.id in self.shared
                and f.attr in ("Get", "Set")):
            return f.value.id, f.attr
        return None

    # -- expressions -----------------------------------------------------
    def expression(self, e, scope, test=False):
        line = getattr(e, "lineno", 0)
        if isinstance(e, ast.Constant):
            if isinstance(e.value, bool):
                return node("boolean", "true" if e.value else "false", line=line)
            if isinstance(e.value, int):
                if e.value > 2147483647:
                    raise Refused("Число вне диапазона целого EV3: %1", [str(e.value)], line)
                return node("number", str(e.value), line=line)
            if isinstance(e.value, float):
                text = repr(e.value)
                if "inf" in text or "nan" in text:
                    raise Refused("Число вне диапазона целого EV3: %1", [text], line)
                if "." not in text and "e" not in text:
                    text += ".0"
                return node("number", text, line=line)
            if isinstance(e.value, str):
                return node("string", e.value, line=line)
            self.refuse(type(e.value).__name__, e)
        if isinstance(e, ast.Name):
            if e.id in ("True", "False"):
                return node("boolean", e.id.lower(), line=line)
            return node("name", e.id, line=line)
        if isinstance(e, ast.Attribute):
            name = self.ev3_name(e)
            if name in CONSTANTS:
                return node("name", name, line=line)
            self.refuse("attribute", e)
        if isinstance(e, ast.BinOp):
            ops = {ast.Add: "+", ast.Sub: "-", ast.Mult: "*", ast.Div: "py/", ast.FloorDiv: "py//", ast.Mod: "py%",
                   ast.BitAnd: "&", ast.BitOr: "|", ast.BitXor: "^"}
            if isinstance(e.op, ast.Pow):
                return node("call", "std::pow", [self.expression(e.left, scope), self.expression(e.right, scope)], line)
            if isinstance(e.op, (ast.LShift, ast.RShift)):
                self.needs_native("сдвиги битов", e)
                op = "<<" if isinstance(e.op, ast.LShift) else ">>"
                return node("binary", op, [self.expression(e.left, scope), self.expression(e.right, scope)], line)
            op = ops.get(type(e.op))
            if op is None:
                self.refuse(type(e.op).__name__, e)
            return node("binary", op, [self.expression(e.left, scope), self.expression(e.right, scope)], line)
        if isinstance(e, ast.UnaryOp):
            ops = {ast.USub: "-", ast.UAdd: "+", ast.Not: "!", ast.Invert: "~"}
            return node("unary", ops[type(e.op)], [self.expression(e.operand, scope, isinstance(e.op, ast.Not))], line)
        if isinstance(e, ast.BoolOp):
            # As a value, Python's and/or give one of their operands, not a truth value.
            if not test and any(self.type_of(v, scope) != "bool" for v in e.values):
                self.refuse("and/or", e)
            op = "&&" if isinstance(e.op, ast.And) else "||"
            result = self.expression(e.values[0], scope, test)
            for v in e.values[1:]:
                result = node("binary", op, [result, self.expression(v, scope, test)], line)
            return result
        if isinstance(e, ast.Compare):
            ops = {ast.Lt: "<", ast.LtE: "<=", ast.Gt: ">", ast.GtE: ">=", ast.Eq: "==", ast.NotEq: "!="}
            names = []
            for op in e.ops:
                if type(op) not in ops:
                    self.refuse(type(op).__name__, e)
                names.append(ops[type(op)])
            children = [self.expression(e.left, scope)] + [self.expression(c, scope) for c in e.comparators]
            if len(names) == 1:
                return node("binary", names[0], children, line)
            return node("comparison", " ".join(names), children, line)
        if isinstance(e, ast.Call):
            return self.call(e, scope)
        self.refuse(type(e).__name__, e)

    def call(self, c, scope):
        line = getattr(c, "lineno", 0)
        if c.keywords:
            self.refuse("keyword arguments", c)
        shared = self.shared_call(c)
        if shared is not None:
            target, method = shared
            if method != "Get" or c.args:
                self.refuse(target + "." + method, c)
            return node("name", target, line=line)
        name = self.call_name(c)
        args = [self.expression(a, scope) for a in c.args]
        if name == "SharedValue":
            # One program without tasks: a shared value is its plain value.
            if len(args) > 1:
                self.refuse("SharedValue", c)
            return args[0] if args else node("number", "0", line=line)
        if name == "str":
            self.needs_native("функция str", c)
            if len(args) != 1:
                self.refuse("str", c)
            return node("call", "kv_str", args, line)
        if name == "len":
            self.needs_native("функция len", c)
            if len(args) != 1 or self.type_of(c.args[0], scope) != "str":
                self.refuse("len", c)
            return node("call", "kv_len", args, line)
        if name == "int":
            return node("cast", "PythonInt", args[:1], line)
        if name == "float":
            return node("cast", "float", args[:1], line)
        if name == "bool":
            return node("cast", "bool", args[:1], line)
        if name in ("abs", "round"):
            self.needs_native("функция " + name, c)
            return node("call", name, args, line)
        if name in ("std::min", "std::max") or (name or "").startswith("std::"):
            return node("call", name, args, line)
        if name in self.signatures:
            return node("call", name, args, line)
        if name in self.commands:
            return node("call", name, args, line)
        raise Refused("Неизвестная команда: %1", [name or "?"], line)

    # -- statements ------------------------------------------------------
    def collect(self, body, scope, declared, order, globals_):
        """First pass: the variables a body assigns and their types."""
        for s in body:
            targets = []
            value = None
            if isinstance(s, ast.Assign):
                if len(s.targets) != 1 or not isinstance(s.targets[0], ast.Name):
                    self.refuse("assignment", s)
                targets, value = [s.targets[0].id], s.value
            elif isinstance(s, ast.AnnAssign) and isinstance(s.target, ast.Name):
                targets, value = [s.target.id], s.value
                ann = s.annotation.id if isinstance(s.annotation, ast.Name) else None
                if ann in ("int", "float", "bool"):
                    scope[s.target.id] = ann
            elif isinstance(s, ast.AugAssign) and isinstance(s.target, ast.Name):
                targets, value = [s.target.id], s
            elif isinstance(s, ast.For) and isinstance(s.target, ast.Name):
                targets, value = [s.target.id], None
                if s.target.id not in scope:
                    scope[s.target.id] = "int"
            for t in targets:
                if t in globals_:
                    continue
                if value is not None:
                    vt = self.type_of(value.value if isinstance(value, ast.AugAssign) else value, scope)
                    if isinstance(value, ast.AugAssign):
                        vt = "float" if (isinstance(value.op, ast.Div) or vt == "float" or scope.get(t) == "float") else scope.get(t, vt)
                    if vt == "str":
                        # Text values exist only in the native EV3 runtime.
                        self.needs_native("текстовая переменная", s)
                    if vt in ("MotorPort", "SensorPort"):
                        # The bytecode keeps ports as constants only; the native build has port variables.
                        self.needs_native("переменная порта", s)
                    old = scope.get(t)
                    scope[t] = "float" if "float" in (old, vt) else (old or vt)
                if t not in declared:
                    declared.add(t)
                    order.append(t)
            for sub in ("body", "orelse", "finalbody"):
                if hasattr(s, sub) and isinstance(getattr(s, sub), list):
                    self.collect(getattr(s, sub), scope, declared, order, globals_)
            if isinstance(s, ast.Try):
                for h in s.handlers:
                    self.collect(h.body, scope, declared, order, globals_)

    def statements(self, body, scope):
        out = []
        for s in body:
            out.extend(self.statement(s, scope))
        return out

    def statement(self, s, scope):
        line = getattr(s, "lineno", 0)
        if isinstance(s, (ast.Import, ast.ImportFrom)):
            names = [a.name for a in s.names]
            if isinstance(s, ast.Import) and names == ["ev3"] or isinstance(s, ast.Import) and names == ["math"]:
                return []
            self.refuse("import", s)
        if isinstance(s, ast.Pass):
            return []
        if isinstance(s, ast.Global):
            return []
        if isinstance(s, ast.Expr):
            if isinstance(s.value, ast.Constant) and isinstance(s.value.value, str):
                return []
            if isinstance(s.value, ast.Call) and self.call_name(s.value) == "UseSensor":
                self.use_sensor(s.value)
                return []
            shared = self.shared_call(s.value) if isinstance(s.value, ast.Call) else None
            if shared is not None and shared[1] == "Set":
                if len(s.value.args) != 1 or s.value.keywords:
                    self.refuse(shared[0] + ".Set", s)
                return [{"kind": "assign", "name": shared[0], "type": "=",
                         "expression": self.expression(s.value.args[0], scope), "line": line}]
            return [{"kind": "expression", "expression": self.expression(s.value, scope), "line": line}]
        if isinstance(s, (ast.Assign, ast.AnnAssign)):
            target = s.targets[0] if isinstance(s, ast.Assign) else s.target
            if s.value is None:
                return []
            return [{"kind": "assign", "name": target.id, "type": "=",
                     "expression": self.expression(s.value, scope), "line": line}]
        if isinstance(s, ast.AugAssign):
            ops = {ast.Add: "+=", ast.Sub: "-=", ast.Mult: "*=", ast.Div: "py/=", ast.FloorDiv: "py//=",
                   ast.Mod: "py%=", ast.BitAnd: "&=", ast.BitOr: "|=", ast.BitXor: "^="}
            op = ops.get(type(s.op))
            if op is None:
                self.refuse(type(s.op).__name__, s)
            return [{"kind": "assign", "name": s.target.id, "type": op,
                     "expression": self.expression(s.value, scope), "line": line}]
        if isinstance(s, ast.If):
            return [{"kind": "if", "expression": self.expression(s.test, scope, True), "line": line,
                     "body": self.statements(s.body, scope), "otherwise": self.statements(s.orelse, scope)}]
        if isinstance(s, ast.While):
            if s.orelse:
                self.refuse("while-else", s)
            return [{"kind": "while", "expression": self.expression(s.test, scope, True), "line": line,
                     "body": self.statements(s.body, scope)}]
        if isinstance(s, ast.For):
            return self.for_range(s, scope)
        if isinstance(s, ast.Break):
            return [{"kind": "break", "line": line}]
        if isinstance(s, ast.Continue):
            return [{"kind": "continue", "line": line}]
        if isinstance(s, ast.Return):
            value = self.expression(s.value, scope) if s.value is not None else node("none")
            return [{"kind": "return", "expression": value, "line": line}]
        if isinstance(s, ast.FunctionDef):
            self.refuse("nested def", s)
        if isinstance(s, ast.Try):
            return self.try_statement(s, scope)
        self.refuse(type(s).__name__, s)

    # The only exception the runtime raises is ZeroDivisionError; a handler
    # names it, one of its bases, or nothing.
    CATCHES = {"ZeroDivisionError", "ArithmeticError", "Exception", "BaseException"}

    def try_statement(self, s, scope):
        self.needs_native("try/except", s)
        if s.finalbody:
            self.refuse("finally", s)
        handlers = []
        for h in s.handlers:
            if h.name is not None:
                self.refuse("except ... as", h)
            if h.type is not None and not (isinstance(h.type, ast.Name) and h.type.id in self.CATCHES):
                self.refuse("except " + (h.type.id if isinstance(h.type, ast.Name) else type(h.type).__name__), h)
            handlers.append({"kind": "handler", "line": h.lineno, "body": self.statements(h.body, scope)})
        self.try_count += 1
        return [{"kind": "try", "name": "kv_try_%d" % self.try_count, "line": getattr(s, "lineno", 0),
                 "body": self.statements(s.body, scope), "handlers": handlers,
                 "otherwise": self.statements(s.orelse, scope)}]

    def for_range(self, s, scope):
        line = s.lineno
        it = s.iter
        if (s.orelse or not isinstance(s.target, ast.Name) or not isinstance(it, ast.Call)
                or not isinstance(it.func, ast.Name) or it.func.id != "range" or not 1 <= len(it.args) <= 3):
            self.refuse("for", s)
        for inner in ast.walk(ast.Module(body=s.body, type_ignores=[])):
            if isinstance(inner, (ast.Assign, ast.AugAssign)):
                targets = inner.targets if isinstance(inner, ast.Assign) else [inner.target]
                if any(isinstance(t, ast.Name) and t.id == s.target.id for t in targets):
                    self.refuse("for", s)
        args = list(it.args)
        start = args[0] if len(args) > 1 else ast.Constant(0)
        stop = args[1] if len(args) > 1 else args[0]
        step = args[2] if len(args) > 2 else ast.Constant(1)
        step_value = None
        if isinstance(step, ast.Constant) and isinstance(step.value, int) and not isinstance(step.value, bool):
            step_value = step.value
        elif (isinstance(step, ast.UnaryOp) and isinstance(step.op, ast.USub) and isinstance(step.operand, ast.Constant)
              and isinstance(step.operand.value, int)):
            step_value = -step.operand.value
        if not step_value:
            self.refuse("range", s)
        var = s.target.id
        # The limit is evaluated once, as Python does.
        limit = "kv_limit_%d" % line
        scope[limit] = "int"
        self.extra_declarations.append(limit)
        name = node("name", var, line=line)
        condition = node("binary", "<" if step_value > 0 else ">", [name, node("name", limit, line=line)], line)
        step_node = node("number", str(abs(step_value)), line=line)
        return [
            {"kind": "assign", "name": limit, "type": "=", "expression": self.expression(stop, scope), "line": line},
            {"kind": "for", "line": line,
             "setup": [{"kind": "assign", "name": var, "type": "=", "expression": self.expression(start, scope),
                        "line": line}],
             "expression": condition,
             "update": [{"kind": "assign", "name": var, "type": "+=" if step_value > 0 else "-=",
                         "expression": step_node, "line": line}],
             "body": self.statements(s.body, scope)}]

    def use_sensor(self, c):
        if (len(c.args) != 2 or not isinstance(c.args[1], ast.Constant) or not isinstance(c.args[1].value, str)):
            self.refuse("UseSensor", c)
        port = self.ev3_name(c.args[0])
        if port is None or port not in ("S1", "S2", "S3", "S4"):
            self.refuse("UseSensor", c)
        self.sensors.setdefault(port[1], c.args[1].value)

    def body_with_declarations(self, body, scope, parameters=(), globals_=frozenset()):
        declared, order = set(parameters), []
        self.collect(body, scope, declared, order, globals_)
        self.extra_declarations = []
        lowered = self.statements(body, scope)
        decls = [{"kind": "declare", "name": n, "type": scope.get(n, "int"), "line": 0}
                 for n in order + self.extra_declarations]
        return decls + lowered

    def program(self, tree):
        main_body = []
        defs = []
        for s in tree.body:
            (defs if isinstance(s, ast.FunctionDef) else main_body).append(s)
        main_scope = {}
        self.main_scope = main_scope
        for s in main_body:
            if (isinstance(s, ast.Assign) and len(s.targets) == 1 and isinstance(s.targets[0], ast.Name)
                    and isinstance(s.value, ast.Call) and self.call_name(s.value) == "SharedValue"):
                self.shared.add(s.targets[0].id)
        declared, order = set(), []
        self.collect(main_body, main_scope, declared, order, frozenset())
        # Parameter types: annotations, else the types of the arguments at the calls.
        call_types = {}
        for n in ast.walk(tree):
            if isinstance(n, ast.Call) and isinstance(n.func, ast.Name):
                call_types.setdefault(n.func.id, []).append(n.args)
        for d in defs:
            if d.args.args and (d.args.vararg or d.args.kwarg or d.args.defaults or d.args.kwonlyargs):
                self.refuse("def", d)
            params = []
            for i, a in enumerate(d.args.args):
                ann = a.annotation.id if isinstance(a.annotation, ast.Name) else None
                if ann not in ("int", "float", "bool"):
                    kinds = {self.type_of(args[i], main_scope) for args in call_types.get(d.name, []) if i < len(args)}
                    ann = "float" if "float" in kinds else "int"
                params.append((a.arg, ann))
            ret = d.returns.id if isinstance(d.returns, ast.Name) else None
            self.signatures[d.name] = (ret or "void", params)
        for d in defs:
            ret, params = self.signatures[d.name]
            scope = dict(params)
            globals_ = {n for s in ast.walk(d) if isinstance(s, ast.Global) for n in s.names}
            assigned = {t.id for n in ast.walk(d) if isinstance(n, ast.Assign) for t in n.targets if isinstance(t, ast.Name)}
            globals_ |= self.shared - assigned
            for g in globals_:
                scope[g] = main_scope.get(g, "int")
            # The body's own variables first, so that returned values have their types.
            self.collect(d.body, scope, {p for p, _ in params}, [], globals_)
            if ret == "void":
                values = [r.value for r in ast.walk(d) if isinstance(r, ast.Return) and r.value is not None]
                if values:
                    ret = "float" if any(self.type_of(v, scope) == "float" for v in values) else "int"
                    self.signatures[d.name] = (ret, params)
            body = self.body_with_declarations(d.body, scope, [p for p, _ in params], globals_)
            self.functions[d.name] = {
                "name": d.name, "type": ret,
                "parameters": [{"kind": "declare", "name": p, "type": t} for p, t in params],
                "body": body}
        main = self.body_with_declarations(main_body, main_scope)
        return main


# -- C++ for the native route ------------------------------------------------
CPP_PRELUDE = """#include "ev3.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
// Python's errors as the native runtime raises them; an uncaught one ends the
// program with CPython's last traceback line and exit code 1.
struct kv_python_error
{
    const char *text;
};
[[noreturn]] static inline void kv_zero_division(const char *text) { throw kv_python_error{text}; }
template <typename A, typename B> static inline double kv_div(A a, B b)
{
    if (b == 0)
        kv_zero_division(std::is_integral_v<A> && std::is_integral_v<B> ? "ZeroDivisionError: division by zero"
                                                                         : "ZeroDivisionError: float division by zero");
    return double(a) / double(b);
}
template <typename A, typename B> static inline auto kv_floordiv(A a, B b)
{
    if constexpr (std::is_integral_v<A> && std::is_integral_v<B>) {
        if (b == 0)
            kv_zero_division("ZeroDivisionError: integer division or modulo by zero");
        int q = int(a / b);
        if (a % b != 0 && ((a < 0) != (b < 0)))
            --q;
        return q;
    } else {
        if (b == 0)
            kv_zero_division("ZeroDivisionError: float floor division by zero");
        return std::floor(double(a) / double(b));
    }
}
template <typename A, typename B> static inline auto kv_mod(A a, B b)
{
    if constexpr (std::is_integral_v<A> && std::is_integral_v<B>) {
        if (b == 0)
            kv_zero_division("ZeroDivisionError: integer modulo by zero");
        int r = int(a % b);
        if (r != 0 && ((r < 0) != (b < 0)))
            r += b;
        return r;
    } else {
        if (b == 0)
            kv_zero_division("ZeroDivisionError: float modulo");
        return double(a) - double(b) * std::floor(double(a) / double(b));
    }
}
// str() as CPython writes values: floats in their shortest round-trip form.
static inline std::string kv_str(const std::string &text) { return text; }
static inline std::string kv_str(const char *text) { return text; }
static inline std::string kv_str(bool value) { return value ? "True" : "False"; }
static inline std::string kv_str(int value) { return std::to_string(value); }
static inline std::string kv_str(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char digits[40];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(digits, sizeof digits, "%.*e", precision - 1, value);
        if (std::strtod(digits, nullptr) == value)
            break;
    }
    // digits is [-]d[.ddd]e[+-]xx: the significant digits and the exponent.
    std::string text = digits;
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string mantissa = text.substr(0, e);
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string significant;
    for (char c : mantissa)
        if (c != '.')
            significant += c;
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0." + std::string(std::size_t(-exponent - 1), '0') + significant;
        } else if (std::size_t(exponent) + 1 >= significant.size()) {
            out += significant + std::string(std::size_t(exponent) + 1 - significant.size(), '0') + ".0";
        } else {
            out += significant.substr(0, std::size_t(exponent) + 1) + "." + significant.substr(std::size_t(exponent) + 1);
        }
        return out;
    }
    out += significant.substr(0, 1);
    if (significant.size() > 1)
        out += "." + significant.substr(1);
    char tail[8];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + tail;
}
// len() of a text counts its characters, not its UTF-8 bytes.
static inline int kv_len(const std::string &text)
{
    int n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}
"""


def cpp_string(text):
    out = ['std::string("']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 32 or ord(ch) == 127:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    out.append('")')
    return "".join(out)


def cpp_type(t):
    return {"float": "double", "str": "std::string"}.get(t, t)


def cpp_expression(e):
    k, t, ch = e.get("kind"), e.get("text", ""), e.get("children", [])
    if k == "number" or k == "name":
        return t
    if k == "boolean":
        return t
    if k == "string":
        return cpp_string(t)
    if k == "call":
        if t == "round":
            return "(int)std::lround(%s)" % cpp_expression(ch[0])
        if t == "abs":
            return "std::abs(%s)" % cpp_expression(ch[0])
        return "%s(%s)" % (CPP_NAMES.get(t, t), ", ".join(cpp_expression(c) for c in ch))
    if k == "unary":
        return "(%s%s)" % (t, cpp_expression(ch[0]))
    if k == "cast":
        return "((%s)(%s))" % ("int" if t == "PythonInt" else t, cpp_expression(ch[0]))
    if k == "binary":
        a, b = cpp_expression(ch[0]), cpp_expression(ch[1])
        if t == "py/":
            return "kv_div(%s, %s)" % (a, b)
        if t == "py//":
            return "kv_floordiv(%s, %s)" % (a, b)
        if t == "py%":
            return "kv_mod(%s, %s)" % (a, b)
        return "(%s %s %s)" % (a, t, b)
    if k == "comparison":
        ops = t.split(" ")
        parts = ["(%s %s %s)" % (cpp_expression(ch[i]), op, cpp_expression(ch[i + 1])) for i, op in enumerate(ops)]
        return "(" + " && ".join(parts) + ")"
    return "0"


def cpp_assignment(s):
    op = s["type"]
    if op.startswith("py"):
        return "%s = %s" % (s["name"], cpp_expression({"kind": "binary", "text": op[:-1], "children": [
            {"kind": "name", "text": s["name"]}, s["expression"]]}))
    return "%s %s %s" % (s["name"], op, cpp_expression(s["expression"]))


def cpp_statements(body, indent):
    out = []
    pad = "    " * indent
    for s in body:
        k = s.get("kind")
        line = s.get("line", 0)
        if line:
            out.append('#line %d "KELVARIS_PYTHON_SOURCE"' % line)
        if k == "declare":
            out.append("%s%s %s{};" % (pad, cpp_type(s["type"]), s["name"]))
        elif k == "assign":
            out.append("%s%s;" % (pad, cpp_assignment(s)))
        elif k == "expression":
            out.append("%s%s;" % (pad, cpp_expression(s["expression"])))
        elif k == "if":
            out.append("%sif (%s) {" % (pad, cpp_expression(s["expression"])))
            out += cpp_statements(s.get("body", []), indent + 1)
            out.append("%s} else {" % pad)
            out += cpp_statements(s.get("otherwise", []), indent + 1)
            out.append(pad + "}")
        elif k == "while":
            out.append("%swhile (%s) {" % (pad, cpp_expression(s["expression"])))
            out += cpp_statements(s.get("body", []), indent + 1)
            out.append(pad + "}")
        elif k == "for":
            out += cpp_statements(s.get("setup", []), indent)
            update = ", ".join(cpp_assignment(u) for u in s.get("update", []))
            out.append("%sfor (; %s; %s) {" % (pad, cpp_expression(s["expression"]), update))
            out += cpp_statements(s.get("body", []), indent + 1)
            out.append(pad + "}")
        elif k in ("break", "continue"):
            out.append("%s%s;" % (pad, k))
        elif k == "try":
            # The else part runs only when the body raised nothing, outside the handlers.
            flag = s["name"] if s.get("otherwise") else None
            if flag:
                out.append("%sbool %s = true;" % (pad, flag))
            out.append("%stry {" % pad)
            out += cpp_statements(s.get("body", []), indent + 1)
            out.append("%s} catch (const kv_python_error &) {" % pad)
            if flag:
                out.append("%s    %s = false;" % (pad, flag))
            handlers = s.get("handlers", [])
            if handlers:
                out += cpp_statements(handlers[0].get("body", []), indent + 1)
            out.append(pad + "}")
            if flag:
                out.append("%sif (%s) {" % (pad, flag))
                out += cpp_statements(s.get("otherwise", []), indent + 1)
                out.append(pad + "}")
        elif k == "return":
            e = s.get("expression", {})
            out.append("%sreturn%s;" % (pad, "" if e.get("kind") in (None, "none") else " " + cpp_expression(e)))
    return out


def cpp_program(lowering, main):
    lines = [CPP_PRELUDE]
    # The program's own variables are file-level, so functions that declare them global see them.
    declared = [s for s in main if s.get("kind") == "declare"]
    main = [s for s in main if s.get("kind") != "declare"]
    lines += ["static " + line.strip() for line in cpp_statements(declared, 0)]
    for f in lowering.functions.values():
        params = ", ".join("%s %s" % (cpp_type(p["type"]), p["name"]) for p in f["parameters"])
        ret = cpp_type(f["type"])
        lines.append("static %s %s(%s);" % (ret, f["name"], params))
    for f in lowering.functions.values():
        params = ", ".join("%s %s" % (cpp_type(p["type"]), p["name"]) for p in f["parameters"])
        ret = cpp_type(f["type"])
        lines.append("static %s %s(%s) {" % (ret, f["name"], params))
        lines += cpp_statements(f["body"], 1)
        lines.append("}")
    lines.append("int main() {")
    lines.append("    try {")
    lines += cpp_statements(main, 2)
    lines.append("    } catch (const kv_python_error &error) {")
    lines.append("        std::fflush(stdout);")
    lines.append('        std::fprintf(stderr, "%s\\n", error.text);')
    lines.append("        return 1;")
    lines.append("    }")
    lines.append("    return 0;")
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    native = "--native" in sys.argv[1:]
    data = sys.stdin.buffer.read(MAX_SOURCE + 1)
    if len(data) > MAX_SOURCE:
        return {"error": {"message": "Исходник Python для EV3 превышает 256 КиБ.", "arguments": [], "line": 0}}
    try:
        source = data.decode("utf-8")
        tree = ast.parse(source)
    except UnicodeDecodeError:
        return {"error": {"message": "Исходник Python для EV3 не в кодировке UTF-8.", "arguments": [], "line": 0}}
    except (SyntaxError, ValueError) as e:
        return {"error": {"message": "Синтаксическая ошибка Python: %1", "arguments": [str(getattr(e, "msg", e))],
                          "line": getattr(e, "lineno", 0) or 0}}
    except RecursionError:
        return {"error": {"message": "Программа Python слишком сложна.", "arguments": [], "line": 0}}
    lowering = Lowering(load_commands())
    try:
        main_body = lowering.program(tree)
    except Refused as r:
        return {"error": {"message": r.message, "arguments": r.arguments, "line": r.line}}
    except RecursionError:
        return {"error": {"message": "Программа Python слишком сложна.", "arguments": [], "line": 0}}
    if native or lowering.native is not None:
        reason, line = lowering.native if lowering.native else ("сборка для компьютера", 0)
        return {"cpp": cpp_program(lowering, main_body), "native": {"line": line, "reason": reason},
                "sensors": lowering.sensors}
    return {"main": main_body, "functions": lowering.functions, "sensors": lowering.sensors}


if __name__ == "__main__":
    sys.setrecursionlimit(4000)
    reply = main()
    sys.stdout.write(json.dumps(reply, ensure_ascii=False))
    sys.stdout.write("\n")
