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


def _interface_text():
    """runtime/interface_text.py, loaded by its path (sys.path stays as it is)."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("kelvaris_interface_text",
                                                  os.path.join(os.path.dirname(HERE), "interface_text.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# The reasons and the refused constructs; the messages' own texts are keys
# the studio looks up.
tr = _interface_text().tr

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
INT64_MAX = 9223372036854775807
# Text methods the native runtime has: the value's type and the least and most arguments.
STR_METHODS = {
    "upper": ("str", 0, 0), "lower": ("str", 0, 0), "strip": ("str", 0, 1), "lstrip": ("str", 0, 1),
    "rstrip": ("str", 0, 1), "find": ("int", 1, 1), "count": ("int", 1, 1), "replace": ("str", 2, 2),
    "startswith": ("bool", 1, 1), "endswith": ("bool", 1, 1), "split": ("list[str]", 0, 1), "join": ("str", 1, 1),
    "isdigit": ("bool", 0, 0), "isalpha": ("bool", 0, 0),
}
# List methods the native runtime has: the value's type ("item": the list's
# item type), the least and most arguments, and whether the last one is an item.
LIST_METHODS = {
    "append": ("none", 1, 1, True), "insert": ("none", 2, 2, True), "pop": ("item", 0, 1, False),
    "index": ("int", 1, 1, True), "count": ("int", 1, 1, True), "sort": ("none", 0, 0, False),
    "reverse": ("none", 0, 0, False),
}
# "num" is a number whose kind the run decides (an int, a float or a bool);
# "intnum" one that is an int or a bool. The native route keeps them as
# kvpy_num; the bytecode has a float and an int for them.
NUMERIC = ("int", "float", "bool", "num", "intnum")
INTEGRAL = ("int", "bool")
NUMBER_KINDS = {"int": {"i"}, "bool": {"b"}, "float": {"f"}, "intnum": {"i", "b"}, "num": {"i", "b", "f"}}
BYTECODE_TYPES = {"num": "float", "intnum": "int"}


def number_type(types):
    """The one type for values of all the given number types."""
    kinds = set()
    for t in types:
        kinds |= NUMBER_KINDS[t]
    for t in ("int", "bool", "float", "intnum"):
        if kinds == NUMBER_KINDS[t]:
            return t
    return "num"


def arithmetic_type(types):
    """The type of + - * // % over numbers: bools count as ints."""
    if "float" in types:
        return "float"
    if "num" in types or "intnum" in types:
        return "num"
    return "int"


def is_list(t):
    return t.startswith("list[")


def element(t):
    """The item type of a list type; str for a text."""
    if t == "str":
        return "str"
    return t[5:-1] if is_list(t) else "int"


def merge_types(old, new):
    """The type of a variable that holds values of both types; None when they cannot share one."""
    if old is None or old == new:
        return new
    if old in NUMERIC and new in NUMERIC:
        return number_type((old, new))
    if old == "list[]" and is_list(new):
        return new
    if new == "list[]" and is_list(old):
        return old
    if is_list(old) and is_list(new):
        inner = merge_types(element(old), element(new))
        return None if inner is None else "list[%s]" % inner
    return None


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
        self.defined = set()  # the program's function names
        self.main_scope = {}
        self.widened = False
        self.global_assigned = set()  # names the functions assign through global
        self.global_lines = {}  # names the functions declare global, with the line of the first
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
        if isinstance(e, ast.List):
            t = "list[]"
            for item in e.elts:
                inner = self.type_of(item, scope)
                merged = merge_types(element(t) if t != "list[]" else None, inner)
                if merged is None:
                    return "list[?]"
                t = "list[%s]" % merged
            return t
        if isinstance(e, ast.Subscript):
            t = self.type_of(e.value, scope)
            return t if isinstance(e.slice, ast.Slice) else element(t)
        if isinstance(e, ast.BinOp):
            if isinstance(e.op, ast.Div):
                return "float"
            left, right = self.type_of(e.left, scope), self.type_of(e.right, scope)
            if "pending" in (left, right):
                return "pending"
            if isinstance(e.op, ast.Add) and "str" in (left, right):
                return "str"
            if isinstance(e.op, ast.Add) and is_list(left):
                return merge_types(left, right) or left
            if isinstance(e.op, ast.Mult) and (left == "str" or is_list(left)):
                return left
            if isinstance(e.op, ast.Mult) and (right == "str" or is_list(right)):
                return right
            if isinstance(e.op, ast.Pow):
                return self.power_type(e, scope)
            if isinstance(e.op, (ast.BitAnd, ast.BitOr, ast.BitXor)) and left == right == "bool":
                return "bool"
            if left in NUMERIC and right in NUMERIC:
                return arithmetic_type((left, right))
            return "int"
        if isinstance(e, ast.IfExp):
            return merge_types(self.type_of(e.body, scope), self.type_of(e.orelse, scope)) or "?"
        if isinstance(e, ast.UnaryOp):
            if isinstance(e.op, ast.Not):
                return "bool"
            t = self.type_of(e.operand, scope)
            return "int" if t == "bool" else "num" if t == "intnum" else t
        if isinstance(e, (ast.Compare, ast.BoolOp)):
            return "bool"
        if isinstance(e, ast.Call):
            shared = self.shared_call(e)
            if shared is not None:
                target, method = shared
                return scope.get(target, "int") if method == "Get" else "int"
            method = self.method_call(e, scope)
            if method is not None:
                target_type, attr = method
                # An unknown method is refused by name where it is lowered.
                if target_type == "str":
                    return STR_METHODS[attr][0] if attr in STR_METHODS else "int"
                if attr in LIST_METHODS and LIST_METHODS[attr][0] == "item":
                    return element(self.type_of(e.func.value, scope))
                return LIST_METHODS[attr][0] if attr in LIST_METHODS else "int"
            name = self.call_name(e)
            if name == "SharedValue":
                return self.type_of(e.args[0], scope) if e.args else "int"
            if name == "str":
                return "str"
            if name == "print":
                return "none"
            if name == "sorted" and e.args:
                return self.type_of(e.args[0], scope)
            if name == "round" and len(e.args) == 2:
                t = self.type_of(e.args[0], scope)
                return "int" if t in INTEGRAL else "num" if t in ("num", "intnum") else "float"
            if name in ("int", "round", "len"):
                return "int"
            if name in ("std::floor", "std::ceil"):
                return "int"
            if name == "float" or name in MATH.values():
                return "float"
            if name == "bool" or name in BOOL_CALLS:
                return "bool"
            if name in FLOAT_CALLS:
                return "float"
            if name in ("std::min", "std::max") and e.args:
                kinds = [self.type_of(a, scope) for a in e.args]
                if len(kinds) == 1:
                    return element(kinds[0]) if is_list(kinds[0]) else "int"
                if len(set(kinds)) == 1:
                    return kinds[0]
                return number_type(kinds) if all(k in NUMERIC for k in kinds) else "int"
            if name == "abs" and e.args:
                t = self.type_of(e.args[0], scope)
                return "int" if t == "bool" else "num" if t == "intnum" else t
            if name in self.signatures:
                return self.signatures[name][0]
            if name in self.defined:
                # A function whose type is not worked out yet: the later pass gives it.
                return "pending"
            return "int"
        return "int"

    def power_type(self, e, scope):
        """int ** int is an int only for an exponent of 0 or more, which the run may decide."""
        left, right = self.type_of(e.left, scope), self.type_of(e.right, scope)
        if self.integer_power(e, scope):
            return "int"
        if "float" in (left, right) or left not in NUMERIC or right not in NUMERIC:
            return "float"
        return "num"

    def integer_power(self, e, scope):
        """int ** a constant of 0 or more, whose value is an int in Python."""
        exponent = e.right
        return (self.type_of(e.left, scope) in ("int", "bool") and isinstance(exponent, ast.Constant)
                and isinstance(exponent.value, int) and not isinstance(exponent.value, bool) and exponent.value >= 0)

    def method_call(self, c, scope):
        """(type of the object, method name) for a call of a text's or a list's method."""
        f = c.func
        if not isinstance(f, ast.Attribute) or self.ev3_name(f) is not None:
            return None
        if isinstance(f.value, ast.Name) and (f.value.id in ("ev3", "math") or f.value.id in self.shared):
            return None
        t = self.type_of(f.value, scope)
        if t == "str" or is_list(t):
            return ("str" if t == "str" else "list"), f.attr
        return None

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
    def expression(self, e, scope, test=False, want=None):
        line = getattr(e, "lineno", 0)
        if test and not isinstance(e, (ast.BoolOp, ast.UnaryOp)):
            t = self.type_of(e, scope)
            if t == "str" or is_list(t):
                # A text or a list is true when it is not empty.
                self.needs_native(tr("истинность текста") if t == "str" else tr("истинность списка"), e)
                return node("cast", "bool", [self.expression(e, scope)], line)
        if isinstance(e, ast.Constant):
            if isinstance(e.value, bool):
                return node("boolean", "true" if e.value else "false", line=line)
            if isinstance(e.value, int):
                if e.value > INT64_MAX:
                    raise Refused("Число вне диапазона целого EV3: %1", [str(e.value)], line)
                if e.value > 2147483647:
                    # The bytecode's integers have 32 bits, the native ones 64.
                    self.needs_native(tr("целое число больше 32 бит"), e)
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
            if e.id not in scope and e.id not in self.global_lines:
                # A name the program never assigns: Python's NameError, found before the run.
                raise Refused("Неизвестное имя: %1", [e.id], line)
            return node("name", e.id, line=line)
        if isinstance(e, ast.Attribute):
            name = self.ev3_name(e)
            if name in CONSTANTS:
                constant = node("name", name, line=line)
                constant["constant"] = True
                return constant
            self.refuse("attribute", e)
        if isinstance(e, ast.List):
            self.needs_native(tr("список"), e)
            t = want if want and is_list(want) else self.type_of(e, scope)
            if t == "list[?]":
                self.refuse(tr("список из значений разных типов"), e)
            return node("list", element(t) if t != "list[]" else "", [self.expression(v, scope) for v in e.elts], line)
        if isinstance(e, ast.Subscript):
            t = self.type_of(e.value, scope)
            if t != "str" and not is_list(t):
                self.refuse(tr("индекс значения %s") % t, e)
            self.needs_native(tr("индекс") if not isinstance(e.slice, ast.Slice) else tr("срез"), e)
            value = self.expression(e.value, scope)
            if isinstance(e.slice, ast.Slice):
                parts = [value]
                for part in (e.slice.lower, e.slice.upper, e.slice.step):
                    if part is not None and self.type_of(part, scope) not in ("int", "bool"):
                        self.refuse(tr("срез"), e)
                    parts.append(node("none", line=line) if part is None else self.expression(part, scope))
                return node("slice", "", parts, line)
            if self.type_of(e.slice, scope) not in ("int", "bool"):
                self.refuse(tr("индекс"), e)
            return node("index", "", [value, self.expression(e.slice, scope)], line)
        if isinstance(e, ast.BinOp):
            left, right = self.type_of(e.left, scope), self.type_of(e.right, scope)
            if "str" in (left, right) or is_list(left) or is_list(right):
                texts = isinstance(e.op, ast.Add) and (left == right == "str" or merge_types(left, right) is not None)
                repeat = isinstance(e.op, ast.Mult) and {left, right} & {"int", "bool"} and (
                    "str" in (left, right) or is_list(left) or is_list(right))
                if not (texts or repeat):
                    self.refuse("%s %s %s" % (left, type(e.op).__name__, right), e)
                if is_list(left) or is_list(right) or repeat:
                    self.needs_native(tr("список") if is_list(left) or is_list(right) else tr("повтор текста"), e)
            ops = {ast.Add: "+", ast.Sub: "-", ast.Mult: "*", ast.Div: "py/", ast.FloorDiv: "py//", ast.Mod: "py%",
                   ast.BitAnd: "&", ast.BitOr: "|", ast.BitXor: "^"}
            if isinstance(e.op, ast.Pow):
                power = node("call", "std::pow", [self.expression(e.left, scope), self.expression(e.right, scope)], line)
                if self.integer_power(e, scope):
                    power["integer"] = True
                elif self.power_type(e, scope) == "num":
                    power["dynamic"] = True
                return power
            if isinstance(e.op, (ast.LShift, ast.RShift, ast.BitAnd, ast.BitOr, ast.BitXor)) and (
                    left not in INTEGRAL or right not in INTEGRAL):
                self.refuse("%s %s %s" % (left, type(e.op).__name__, right), e)
            if isinstance(e.op, (ast.LShift, ast.RShift)):
                self.needs_native(tr("сдвиги битов"), e)
                op = "<<" if isinstance(e.op, ast.LShift) else ">>"
                return node("binary", op, [self.expression(e.left, scope), self.expression(e.right, scope)], line)
            op = ops.get(type(e.op))
            if op is None:
                self.refuse(type(e.op).__name__, e)
            result = node("binary", op, [self.expression(e.left, scope), self.expression(e.right, scope)], line)
            if op in ("&", "|", "^") and left == right == "bool":
                # Bits of two bools are a bool in Python.
                result = dict(node("cast", "bool", [result], line), native=True)
            return result
        if isinstance(e, ast.IfExp):
            t = self.type_of(e, scope)
            if t == "?" or t in ("none", "void"):
                self.refuse(tr("условное выражение со значениями разных типов"), e)
            self.needs_native(tr("условное выражение"), e)
            return node("choice", want if want and is_list(want) and t == "list[]" else t,
                        [self.expression(e.test, scope, True), self.expression(e.body, scope, want=t),
                         self.expression(e.orelse, scope, want=t)], line)
        if isinstance(e, ast.UnaryOp):
            ops = {ast.USub: "-", ast.UAdd: "+", ast.Not: "!", ast.Invert: "~"}
            if isinstance(e.op, ast.Invert) and self.type_of(e.operand, scope) not in INTEGRAL:
                self.refuse("~ " + self.type_of(e.operand, scope), e)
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
            operands = [e.left] + list(e.comparators)
            for i, op in enumerate(e.ops):
                if type(op) not in ops:
                    self.refuse(type(op).__name__, e)
                names.append(ops[type(op)])
                a, b = self.type_of(operands[i], scope), self.type_of(operands[i + 1], scope)
                if not ((a in NUMERIC and b in NUMERIC) or a == b == "str" or (is_list(a) and merge_types(a, b))
                        or a == b):
                    self.refuse(tr("сравнение %s и %s") % (a, b), e)
            # An empty list literal takes the type of what it is compared with.
            children = [self.expression(v, scope, want=self.type_of(operands[i + 1 if i == 0 else i - 1], scope))
                        for i, v in enumerate(operands)]
            kinds = [self.type_of(v, scope) for v in operands]
            if "float" in kinds and any(k in ("int", "intnum") for k in kinds):
                # An int and a float compare exactly in Python, not through the int's nearest float.
                for i, k in enumerate(kinds):
                    if k in ("int", "float"):
                        children[i] = dict(node("cast", "num", [children[i]], line), native=True)
            if len(names) == 1:
                return node("binary", names[0], children, line)
            return node("comparison", " ".join(names), children, line)
        if isinstance(e, ast.Call):
            return self.call(e, scope)
        self.refuse(type(e).__name__, e)

    def call(self, c, scope):
        line = getattr(c, "lineno", 0)
        if isinstance(c.func, ast.Name) and c.func.id == "print":
            return self.print_call(c, scope)
        if c.keywords:
            self.refuse("keyword arguments", c)
        method = self.method_call(c, scope)
        if method is not None:
            return self.method(c, method, scope)
        shared = self.shared_call(c)
        if shared is not None:
            target, method = shared
            if method != "Get" or c.args:
                self.refuse(target + "." + method, c)
            return node("name", target, line=line)
        name = self.call_name(c)
        if name is None:
            self.refuse(tr("вызов %s") % type(c.func).__name__, c)
        args = [self.expression(a, scope) for a in c.args]
        arg_types = [self.type_of(a, scope) for a in c.args]
        if name == "SharedValue":
            # One program without tasks: a shared value is its plain value.
            if len(args) > 1:
                self.refuse("SharedValue", c)
            return args[0] if args else node("number", "0", line=line)
        if name == "str":
            self.needs_native(tr("функция str"), c)
            if len(args) != 1:
                self.refuse("str", c)
            return node("call", "kvpy_str", args, line)
        if name == "len":
            self.needs_native(tr("функция len"), c)
            if len(args) != 1 or (arg_types[0] != "str" and not is_list(arg_types[0])):
                self.refuse("len", c)
            return node("call", "kvpy_len", args, line)
        if name == "sorted":
            self.needs_native(tr("функция sorted"), c)
            if len(args) != 1 or not is_list(arg_types[0]) or element(arg_types[0]) == "bool":
                self.refuse("sorted", c)
            return node("call", "kvpy_sorted", args, line)
        if name in ("int", "float", "bool"):
            if len(args) > 1:
                self.refuse(name, c)
            if not args:
                return node("number", "0.0" if name == "float" else "0", line=line) if name != "bool" else node(
                    "boolean", "false", line=line)
            if arg_types[0] not in NUMERIC:
                self.needs_native(tr("функция %s от текста") % name, c)
                if arg_types[0] != "str" and not (name == "bool" and is_list(arg_types[0])):
                    self.refuse(name, c)
            return node("cast", "PythonInt" if name == "int" else name, args, line)
        if name in ("abs", "round"):
            self.needs_native(tr("функция %s") % name, c)
            if not 1 <= len(args) <= (2 if name == "round" else 1) or any(t not in NUMERIC for t in arg_types):
                self.refuse(name, c)
            return node("call", name, args, line)
        if name in ("std::min", "std::max"):
            if len(args) == 1 and is_list(arg_types[0]) and element(arg_types[0]) in NUMERIC + ("str",):
                self.needs_native(tr("функция %s от списка") % name[5:], c)
            elif len(args) < 2 or any(t not in NUMERIC for t in arg_types):
                self.refuse(name[5:], c)
            elif len(set(arg_types)) > 1 and self.type_of(c, scope) in BYTECODE_TYPES:
                # The bytecode compares numbers of one type: its float for a mix
                # with floats, else its int. The native route keeps each argument's own kind.
                common = BYTECODE_TYPES[self.type_of(c, scope)]
                args = [a if t == common else dict(node("cast", common, [a], line), bytecode=True)
                        for a, t in zip(args, arg_types)]
            return node("call", name, args, line)
        if name.startswith("std::"):
            if any(t not in NUMERIC for t in arg_types):
                self.refuse(name[5:], c)
            return node("call", name, [self.plain_number(a, t) for a, t in zip(args, arg_types)], line)
        if name in self.signatures:
            params = self.signatures[name][1]
            args = [self.expression(a, scope, want=params[i][1] if i < len(params) else None) for i, a in enumerate(c.args)]
            return node("call", name, args, line)
        if name in self.commands:
            if name == "ScreenText" and len(arg_types) == 3 and arg_types[2] not in ("str", "int", "float", "num", "intnum"):
                # The screen takes a text or a number (shown as the EV3's C++ shows it).
                self.refuse(tr("ScreenText со значением %s") % arg_types[2], c)
            return node("call", name, [self.plain_number(a, t) for a, t in zip(args, arg_types)], line)
        raise Refused("Неизвестная команда: %1", [name], line)

    def plain_number(self, value, t):
        """A number of run-time kind as the float or int of a C++ function's parameter (native route only)."""
        if t not in BYTECODE_TYPES:
            return value
        wrapped = node("cast", "float" if BYTECODE_TYPES[t] == "float" else "PythonInt", [value], value.get("line", 0))
        wrapped["native"] = True
        return wrapped

    def print_call(self, c, scope):
        self.needs_native(tr("функция print"), c)
        line = getattr(c, "lineno", 0)
        options = {"sep": node("string", " ", line=line), "end": node("string", "\n", line=line)}
        for k in c.keywords:
            if k.arg not in options or self.type_of(k.value, scope) != "str":
                self.refuse("print(%s=...)" % k.arg, c)
            options[k.arg] = self.expression(k.value, scope)
        args = []
        for a in c.args:
            if isinstance(a, ast.Starred) or self.type_of(a, scope) == "none":
                self.refuse("print", c)
            if self.type_of(a, scope) == "void":
                self.refuse("print", c)
            args.append(self.expression(a, scope))
        return node("print", "", [options["sep"], options["end"]] + args, line)

    def method(self, c, method, scope):
        kind, attr = method
        line = getattr(c, "lineno", 0)
        target = c.func.value
        args = [self.expression(a, scope) for a in c.args]
        arg_types = [self.type_of(a, scope) for a in c.args]
        if kind == "list":
            if attr not in LIST_METHODS:
                self.refuse("list." + attr, c)
            _, least, most, item = LIST_METHODS[attr]
            items = element(self.type_of(target, scope))
            if not least <= len(args) <= most:
                self.refuse("list." + attr, c)
            if item and merge_types(items, arg_types[-1]) is None:
                self.refuse("list." + attr, c)
            if attr in ("insert", "pop") and args and arg_types[0] not in INTEGRAL:
                self.refuse("list." + attr, c)
            if attr == "sort" and items == "bool":
                self.refuse("list.sort", c)
        else:
            if attr not in STR_METHODS:
                self.refuse("str." + attr, c)
            _, least, most = STR_METHODS[attr]
            wanted = "list[str]" if attr == "join" else "str"
            if not least <= len(args) <= most or any(t != wanted for t in arg_types):
                self.refuse("str." + attr, c)
        self.needs_native(tr("метод %s") % attr, c)
        return node("method", attr, [self.expression(target, scope)] + args, line)

    # -- statements ------------------------------------------------------
    def collect(self, body, scope, declared, order, globals_):
        """The variables a body assigns and their types, gone over until no
        type changes: a later assignment may widen a type read earlier."""
        for _ in range(20):
            before = dict(scope)
            self.collect_once(body, scope, declared, order, globals_)
            if scope == before:
                break

    def collect_once(self, body, scope, declared, order, globals_):
        """One pass over a body: the variables it assigns and their types."""
        for s in body:
            targets = []
            value = None
            if isinstance(s, (ast.Assign, ast.AugAssign)) and isinstance(s.targets[0] if isinstance(s, ast.Assign) else s.target,
                                                                      ast.Subscript):
                # a[i] = 2.5 widens the items of a list of ints to numbers of either kind.
                target = s.targets[0] if isinstance(s, ast.Assign) else s.target
                if (isinstance(target.value, ast.Name) and is_list(scope.get(target.value.id, ""))
                        and not isinstance(target.slice, ast.Slice) and (isinstance(s, ast.AugAssign) or len(s.targets) == 1)):
                    t = scope[target.value.id]
                    vt = self.type_of(ast.BinOp(target, s.op, s.value) if isinstance(s, ast.AugAssign) else s.value, scope)
                    if element(t) in NUMERIC and vt in NUMERIC and "pending" not in vt:
                        scope[target.value.id] = "list[%s]" % number_type((element(t), vt))
            elif isinstance(s, ast.Expr) and isinstance(s.value, ast.Call):
                # list.append and list.insert decide the item type of a list that starts empty.
                f = s.value.func
                count = {"append": 1, "insert": 2}.get(getattr(f, "attr", ""))
                if (isinstance(f, ast.Attribute) and count and isinstance(f.value, ast.Name)
                        and len(s.value.args) == count and is_list(scope.get(f.value.id, ""))):
                    t = scope[f.value.id]
                    merged = merge_types(t, "list[%s]" % self.type_of(s.value.args[-1], scope))
                    if merged is not None:
                        scope[f.value.id] = merged
            elif isinstance(s, ast.Assign):
                if len(s.targets) != 1 or not isinstance(s.targets[0], ast.Name):
                    self.refuse("assignment", s)
                targets, value = [s.targets[0].id], s.value
            elif isinstance(s, ast.AnnAssign) and isinstance(s.target, ast.Name):
                # Annotations are hints: the value alone gives the type, and "x: int" binds nothing.
                if s.value is not None:
                    targets, value = [s.target.id], s.value
            elif isinstance(s, ast.AugAssign) and isinstance(s.target, ast.Name):
                targets, value = [s.target.id], s
            elif isinstance(s, ast.For) and isinstance(s.target, ast.Name):
                targets, value = [s.target.id], None
                over = None
                if not (isinstance(s.iter, ast.Call) and isinstance(s.iter.func, ast.Name) and s.iter.func.id == "range"):
                    over = self.type_of(s.iter, scope)
                if over is not None and (over == "str" or is_list(over)):
                    merged = merge_types(scope.get(s.target.id), element(over))
                    if merged is None:
                        self.refuse(tr("переменная %s меняет тип") % s.target.id, s)
                    scope[s.target.id] = merged
                elif s.target.id not in scope:
                    scope[s.target.id] = "int"
            for t in targets:
                if t in globals_:
                    # A function's global assignment widens the program's variable.
                    if value is not None:
                        if isinstance(value, ast.AugAssign):
                            vt = self.type_of(ast.BinOp(ast.Name(t, ast.Load()), value.op, value.value), scope)
                        else:
                            vt = self.type_of(value, scope)
                        old = self.main_scope.get(t)
                        merged = merge_types(old, vt) if "pending" not in vt and vt not in ("none", "void") else old
                        if merged is None:
                            self.refuse(tr("переменная %s меняет тип") % t, s)
                        if merged != old:
                            self.main_scope[t] = scope[t] = merged
                            self.widened = True
                        self.global_assigned.add(t)
                    continue
                if value is not None:
                    if isinstance(value, ast.AugAssign):
                        vt = self.type_of(ast.BinOp(ast.Name(t, ast.Load()), value.op, value.value), scope)
                    else:
                        vt = self.type_of(value, scope)
                    if "pending" in vt:
                        if t not in declared:
                            declared.add(t)
                            order.append(t)
                        continue
                    if vt == "str":
                        # Text values exist only in the native EV3 runtime.
                        self.needs_native(tr("текстовая переменная"), s)
                    if vt in ("MotorPort", "SensorPort"):
                        # The bytecode keeps ports as constants only; the native build has port variables.
                        self.needs_native(tr("переменная порта"), s)
                    old = scope.get(t)
                    merged = merge_types(old, vt)
                    if vt == "list[?]":
                        self.refuse(tr("список из значений разных типов"), s)
                    if merged is None or vt in ("none", "void"):
                        self.refuse(tr("переменная %s меняет тип") % t if merged is None else tr("значение без типа"), s)
                    scope[t] = merged
                if t not in declared:
                    declared.add(t)
                    order.append(t)
            for sub in ("body", "orelse", "finalbody"):
                if hasattr(s, sub) and isinstance(getattr(s, sub), list):
                    self.collect_once(getattr(s, sub), scope, declared, order, globals_)
            if isinstance(s, ast.Try):
                for h in s.handlers:
                    self.collect_once(h.body, scope, declared, order, globals_)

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
            if isinstance(target, ast.Subscript):
                return [self.store(target, "=", s.value, scope, line)]
            if not isinstance(target, ast.Name):
                self.refuse("assignment", s)
            return [{"kind": "assign", "name": target.id, "type": "=",
                     "expression": self.expression(s.value, scope, want=scope.get(target.id)), "line": line}]
        if isinstance(s, ast.AugAssign):
            ops = {ast.Add: "+=", ast.Sub: "-=", ast.Mult: "*=", ast.Div: "py/=", ast.FloorDiv: "py//=",
                   ast.Mod: "py%=", ast.BitAnd: "&=", ast.BitOr: "|=", ast.BitXor: "^="}
            op = ops.get(type(s.op))
            if op is None:
                self.refuse(type(s.op).__name__, s)
            if isinstance(s.target, ast.Subscript):
                return [self.store(s.target, op, s.value, scope, line)]
            if not isinstance(s.target, ast.Name):
                self.refuse("assignment", s)
            self.expression(ast.copy_location(ast.BinOp(s.target, s.op, s.value), s), scope)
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
            if isinstance(s.iter, ast.Call) and isinstance(s.iter.func, ast.Name) and s.iter.func.id == "range":
                return self.for_range(s, scope)
            return self.for_each(s, scope)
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

    # The exceptions the native runtime raises, with their bases; a handler
    # names one of them or nothing.
    CATCHES = {"ZeroDivisionError", "OverflowError", "IndexError", "ValueError", "ArithmeticError", "LookupError",
               "Exception", "BaseException"}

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
            handlers.append({"kind": "handler", "line": h.lineno, "name": h.type.id if h.type is not None else "BaseException",
                             "body": self.statements(h.body, scope)})
        self.try_count += 1
        return [{"kind": "try", "name": "kv_try_%d" % self.try_count, "line": getattr(s, "lineno", 0),
                 "body": self.statements(s.body, scope), "handlers": handlers,
                 "otherwise": self.statements(s.orelse, scope)}]

    def store(self, target, op, value, scope, line):
        """a[i] = v and a[i] += v."""
        t = self.type_of(target.value, scope)
        if not is_list(t) or isinstance(target.slice, ast.Slice) or self.type_of(target.slice, scope) not in ("int", "bool"):
            self.refuse(tr("присваивание элементу %s") % t, target)
        if merge_types(element(t), self.type_of(value, scope)) != element(t):
            self.refuse(tr("присваивание элементу %s") % t, target)
        if op != "=":
            self.expression(ast.copy_location(ast.BinOp(target, {"+=": ast.Add(), "-=": ast.Sub(), "*=": ast.Mult(),
                                                                  "py/=": ast.Div(), "py//=": ast.FloorDiv(),
                                                                  "py%=": ast.Mod(), "&=": ast.BitAnd(), "|=": ast.BitOr(),
                                                                  "^=": ast.BitXor()}[op], value), target), scope)
        self.needs_native(tr("присваивание элементу списка"), target)
        return {"kind": "store", "type": op, "line": line, "target": self.expression(target, scope),
                "expression": self.expression(value, scope, want=element(t))}

    def for_each(self, s, scope):
        """for x in a list or a text."""
        over = self.type_of(s.iter, scope)
        if s.orelse or not isinstance(s.target, ast.Name) or (over != "str" and not is_list(over)):
            self.refuse("for", s)
        self.needs_native(tr("цикл по тексту") if over == "str" else tr("цикл по списку"), s)
        return [{"kind": "foreach", "name": s.target.id, "line": s.lineno,
                 "expression": self.expression(s.iter, scope), "body": self.statements(s.body, scope)}]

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
        if any(self.type_of(a, scope) not in INTEGRAL for a in args):
            self.refuse("range", s)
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
        # The limit is evaluated once, as Python does. The loop counts in a
        # counter of its own, so that the variable keeps the last value it
        # took (or its old one when the range is empty).
        limit = "kv_limit_%d" % line
        counter = "kv_count_%d" % line
        scope[limit] = scope[counter] = "int"
        self.extra_declarations += [limit, counter]
        name = node("name", counter, line=line)
        condition = node("binary", "<" if step_value > 0 else ">", [name, node("name", limit, line=line)], line)
        step_node = node("number", str(abs(step_value)), line=line)
        return [
            {"kind": "assign", "name": limit, "type": "=", "expression": self.expression(stop, scope), "line": line},
            {"kind": "for", "line": line,
             "setup": [{"kind": "assign", "name": counter, "type": "=", "expression": self.expression(start, scope),
                        "line": line}],
             "expression": condition,
             "update": [{"kind": "assign", "name": counter, "type": "+=" if step_value > 0 else "-=",
                         "expression": step_node, "line": line}],
             "body": [{"kind": "assign", "name": var, "type": "=", "expression": node("name", counter, line=line),
                       "line": line}] + self.statements(s.body, scope)}]

    def use_sensor(self, c):
        if (len(c.args) != 2 or not isinstance(c.args[1], ast.Constant) or not isinstance(c.args[1].value, str)):
            self.refuse("UseSensor", c)
        port = self.ev3_name(c.args[0])
        if port is None or port not in ("S1", "S2", "S3", "S4"):
            self.refuse("UseSensor", c)
        self.sensors.setdefault(port[1], c.args[1].value)

    def body_with_declarations(self, body, scope, parameters=(), globals_=frozenset(), also=()):
        declared, order = set(parameters), []
        self.collect(body, scope, declared, order, globals_)
        order += [n for n in also if n not in declared]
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
        self.defined = {d.name for d in defs}
        for d in defs:
            for g in ast.walk(d):
                if isinstance(g, ast.Global):
                    for n in g.names:
                        self.global_lines.setdefault(n, g.lineno)
        for s in main_body:
            if (isinstance(s, ast.Assign) and len(s.targets) == 1 and isinstance(s.targets[0], ast.Name)
                    and isinstance(s.value, ast.Call) and self.call_name(s.value) == "SharedValue"):
                self.shared.add(s.targets[0].id)
        declared, order = set(), []
        self.collect(main_body, main_scope, declared, order, frozenset())
        # Parameter types: those of the arguments at the calls (annotations are only hints).
        call_types = {}
        for n in ast.walk(tree):
            if isinstance(n, ast.Call) and isinstance(n.func, ast.Name):
                call_types.setdefault(n.func.id, []).append(n.args)
        # Once more when a function's global assignment widened a variable of the program.
        for _ in range(4):
            self.widened = False
            self.functions_of(defs, main_scope, call_types)
            if not self.widened:
                break
        for n, line in self.global_lines.items():
            if n not in main_scope:
                raise Refused("Неизвестное имя: %1", [n], line)
        # Variables that only the functions assign are the program's too.
        main = self.body_with_declarations(main_body, main_scope, also=sorted(self.global_assigned))
        return main

    def functions_of(self, defs, main_scope, call_types):
        """The signatures and bodies of the program's functions."""
        for d in defs:
            if d.args.args and (d.args.vararg or d.args.kwarg or d.args.defaults or d.args.kwonlyargs):
                self.refuse("def", d)
            params = []
            for i, a in enumerate(d.args.args):
                kinds = {self.type_of(args[i], main_scope) for args in call_types.get(d.name, []) if i < len(args)}
                kinds -= {"void", "none"}  # calls of functions whose type is not known yet
                others = kinds - set(NUMERIC)
                if others and len(kinds) > 1:
                    self.refuse(tr("параметр %s функции %s со значениями разных типов") % (a.arg, d.name), d)
                kind = others.pop() if len(others) == 1 and len(kinds) == 1 else number_type(kinds) if kinds else "int"
                if kind == "list[]":
                    kind = "list[int]"
                params.append((a.arg, kind))
            # The returned values give the result's type, whatever "-> T" says.
            self.signatures[d.name] = ("void", params)
        for d in defs:
            ret, params = self.signatures[d.name]
            scope = dict(params)
            globals_ = {n for s in ast.walk(d) if isinstance(s, ast.Global) for n in s.names}
            assigned = {t.id for n in ast.walk(d) if isinstance(n, ast.Assign) for t in n.targets if isinstance(t, ast.Name)}
            globals_ |= self.shared - assigned
            for g in globals_:
                scope[g] = main_scope.get(g, "int")
            # Names the function only reads are the program's, with their types.
            bound = assigned | {n.target.id for n in ast.walk(d) if isinstance(n, (ast.AugAssign, ast.For, ast.AnnAssign))
                                and isinstance(n.target, ast.Name)}
            for n, t in main_scope.items():
                if n not in scope and n not in bound:
                    scope[n] = t
            # The body's own variables first, so that returned values have their types.
            self.collect(d.body, scope, {p for p, _ in params}, [], globals_)
            if ret == "void":
                values = [r.value for r in ast.walk(d) if isinstance(r, ast.Return) and r.value is not None]
                if values:
                    kinds = {self.type_of(v, scope) for v in values}
                    others = kinds - set(NUMERIC)
                    if others and len(kinds) > 1:
                        self.refuse(tr("функция %s возвращает значения разных типов") % d.name, d)
                    ret = others.pop() if len(others) == 1 and len(kinds) == 1 else number_type(kinds)
                    self.signatures[d.name] = (ret, params)
            body = self.body_with_declarations(d.body, scope, [p for p, _ in params], globals_)
            self.functions[d.name] = {
                "name": d.name, "type": ret,
                "parameters": [{"kind": "declare", "name": p, "type": t} for p, t in params],
                "body": body}


# -- C++ for the native route ------------------------------------------------
INT32_MIN, INT32_MAX = -2147483648, 2147483647
# What the range check takes for values it cannot follow: a reading of the
# brick (at most 2^27: 37 hours in milliseconds, 370000 motor turns) and the
# passes of a loop whose count the program does not fix (2^24, far more than
# a brick runs in a lesson).
READING = 2 ** 27
UNBOUNDED_PASSES = 2 ** 24
# Readings of 0 to 100.
PERCENT_READINGS = {"GetColorReflected", "GetColorAmbient", "ReadColorLight", "ReadAmbientLight", "GetIRProximity",
                    "ReadIR"}
# Loop passes followed one by one; any growth left after them is taken as linear.
FOLLOWED_PASSES = 64


INF = float("inf")
FAR = 2 ** 80


class Num:
    """The values a number may hold: from lo to hi, an int or a float."""

    __slots__ = ("lo", "hi", "integral")

    def __init__(self, lo, hi, integral):
        # Far beyond 64 bits a bound is as good as infinite (and keeps the numbers small).
        self.lo = -INF if lo < -FAR else lo
        self.hi = INF if hi > FAR else hi
        self.integral = integral

    def __eq__(self, other):
        return isinstance(other, Num) and (self.lo, self.hi, self.integral) == (other.lo, other.hi, other.integral)

    def join(self, other):
        if other is None:
            return self
        return Num(min(self.lo, other.lo), max(self.hi, other.hi), self.integral and other.integral)


ANY_FLOAT = Num(-INF, INF, False)


def bounded(v):
    return v if v != v else max(-INF, min(INF, v))


def corners(a, b, f, integral):
    values = []
    for x in (a.lo, a.hi):
        for y in (b.lo, b.hi):
            try:
                v = f(x, y)
            except (OverflowError, ZeroDivisionError, ValueError):
                return Num(-INF, INF, integral)
            if v != v:
                return Num(-INF, INF, integral)
            values.append(v)
    return Num(min(values), max(values), integral)


def minmax(values):
    return min(values), max(values)


def join_env(a, b):
    out = dict(a)
    for name, v in b.items():
        out[name] = v.join(out.get(name)) if name in out else v
    return out


class IntegerRanges:
    """Whether an int of a program that the bytecode takes may leave its 32
    bits, where CPython and the native route go on in 64: the first line
    where one may, or 0. Ranges of values are followed through the program;
    readings and loop counts it cannot follow are taken as READING and
    UNBOUNDED_PASSES."""

    def __init__(self, functions):
        self.functions = functions  # name -> ast.FunctionDef
        self.line = 0
        self.calls = []
        self.returns = []
        self.scopes = []  # the functions under way: their program-level state and global names
        self.exits = []  # of each loop under way, the states its branches that leave it had

    def flag(self, value, n):
        if (isinstance(value, Num) and value.integral and (value.lo < INT32_MIN or value.hi > INT32_MAX)
                and not self.line):
            self.line = getattr(n, "lineno", 0) or 1
        return value

    def program(self, body):
        self.block(body, {}, set())
        return self.line

    # -- expressions -------------------------------------------------------
    def value(self, e, env):
        if isinstance(e, ast.Constant):
            if isinstance(e.value, (bool, int)):
                return Num(int(e.value), int(e.value), True)
            if isinstance(e.value, float):
                return Num(e.value, e.value, False)
            return None
        if isinstance(e, ast.Name):
            if e.id in ("True", "False"):
                return Num(0, 1, True)
            return env.get(e.id)
        if isinstance(e, ast.BinOp):
            return self.flag(self.binary(e.op, self.value(e.left, env), self.value(e.right, env), e.right), e)
        if isinstance(e, ast.UnaryOp):
            v = self.value(e.operand, env)
            if isinstance(e.op, ast.Not):
                return Num(0, 1, True)
            if v is None:
                return None
            if isinstance(e.op, ast.USub):
                return self.flag(Num(-v.hi, -v.lo, v.integral), e)
            if isinstance(e.op, ast.Invert):
                return self.flag(Num(-v.hi - 1, -v.lo - 1, True), e)
            return v
        if isinstance(e, (ast.Compare, ast.BoolOp)):
            for part in ([e.left] + list(e.comparators) if isinstance(e, ast.Compare) else e.values):
                self.value(part, env)
            return Num(0, 1, True)
        if isinstance(e, ast.Call):
            return self.call(e, env)
        for child in ast.iter_child_nodes(e):
            if isinstance(child, ast.expr):
                self.value(child, env)
        return None

    def binary(self, op, a, b, right):
        if a is None or b is None:
            return None
        integral = a.integral and b.integral
        if isinstance(op, ast.Add):
            return Num(bounded(a.lo + b.lo), bounded(a.hi + b.hi), integral)
        if isinstance(op, ast.Sub):
            return Num(bounded(a.lo - b.hi), bounded(a.hi - b.lo), integral)
        if isinstance(op, ast.Mult):
            return corners(a, b, lambda x, y: 0 if 0 in (x, y) else x * y, integral)
        if isinstance(op, ast.Div):
            if b.lo <= 0 <= b.hi:
                return ANY_FLOAT
            return corners(a, b, lambda x, y: x / y, False)
        if isinstance(op, ast.FloorDiv):
            if not integral and b.lo < 1 and b.hi > -1:
                # A fraction of a divisor may make the quotient as large as it likes.
                return Num(-INF, INF, False)
            divisors = [y for y in (b.lo, b.hi, -1, 1) if b.lo <= y <= b.hi and y != 0]
            if not divisors:
                return None
            if INF in (abs(a.lo), abs(a.hi)):
                return Num(-INF, INF, integral)
            return Num(*minmax([x // y for x in (a.lo, a.hi) for y in divisors]), integral)
        if isinstance(op, ast.Mod):
            m = max(abs(b.lo), abs(b.hi))
            return Num(0 if b.lo > 0 else -m, m if b.hi > 0 else 0, integral)
        if isinstance(op, ast.Pow):
            if (integral and isinstance(right, ast.Constant) and isinstance(right.value, int)
                    and right.value >= 0):
                k = right.value
                if k > 80 and max(abs(a.lo), abs(a.hi)) > 1:
                    return Num(-INF, INF, True)
                values = [x ** k if abs(x) != INF else x for x in (a.lo, a.hi)]
                if a.lo < 0 < a.hi:
                    values.append(0)
                if k > 1 and a.lo < 0:
                    m = max(abs(a.lo), abs(a.hi))
                    values += [m ** k, -(m ** k) if k % 2 else 0]
                return Num(min(values), max(values), True)
            return corners(a, b, lambda x, y: float(x) ** float(y), False)
        if isinstance(op, (ast.BitAnd, ast.BitOr, ast.BitXor)):
            m = max(abs(a.lo), abs(a.hi), abs(b.lo), abs(b.hi))
            width = 1 << int(m).bit_length() if m != INF else INF
            return Num(-width, width - 1 if width != INF else INF, True)
        return None

    def call(self, c, env):
        args = [self.value(a, env) for a in c.args]
        f = c.func
        if isinstance(f, ast.Name):
            name = f.id
            if name == "int" and args and args[0] is not None:
                v = args[0]
                lo = INF if v.lo == INF else -INF if v.lo == -INF else int(v.lo)
                hi = INF if v.hi == INF else -INF if v.hi == -INF else int(v.hi)
                return self.flag(Num(lo, hi, True), c)
            if name == "float" and args and args[0] is not None:
                return Num(args[0].lo, args[0].hi, False)
            if name == "bool":
                return Num(0, 1, True)
            if name in ("min", "max") and len(args) >= 2 and all(a is not None for a in args):
                pick = min if name == "min" else max
                return Num(pick(a.lo for a in args), pick(a.hi for a in args), all(a.integral for a in args))
            if name in self.functions:
                return self.user_call(name, args, env)
            return None
        if isinstance(f, ast.Attribute) and isinstance(f.value, ast.Name) and f.value.id == "math":
            v = args[0] if args else None
            if f.attr in ("floor", "ceil") and v is not None:
                return self.flag(Num(math_floor(v.lo), math_ceil(v.hi), True), c)
            if f.attr in ("sin", "cos"):
                return Num(-1.0, 1.0, False)
            if f.attr == "sqrt" and v is not None:
                return Num(0.0, max(v.hi, 0.0) ** 0.5, False)
            if f.attr == "fabs" and v is not None:
                return Num(0.0 if v.lo <= 0 <= v.hi else min(abs(v.lo), abs(v.hi)), max(abs(v.lo), abs(v.hi)), False)
            return ANY_FLOAT
        if isinstance(f, ast.Attribute) and isinstance(f.value, ast.Name) and f.value.id == "ev3":
            if f.attr in BOOL_CALLS:
                return Num(0, 1, True)
            if f.attr in PERCENT_READINGS:
                return Num(0, 100, True)
            return Num(-READING, READING, f.attr not in FLOAT_CALLS)
        return None

    def user_call(self, name, args, env):
        if name in self.calls:
            # Recursion: nothing known of its value.
            return None
        d = self.functions[name]
        local = {}
        for i, a in enumerate(d.args.args):
            if i < len(args) and args[i] is not None:
                local[a.arg] = args[i]
        globals_ = set()
        for inner in ast.walk(d):
            if isinstance(inner, ast.Global):
                globals_.update(inner.names)
        # The program's own variables: the caller's state at the program's level, else its caller's.
        main = env if not self.scopes else self.scopes[-1]["main"]
        self.calls.append(name)
        self.returns.append(None)
        self.scopes.append({"main": main, "globals": globals_})
        self.block(d.body, local, globals_, self.scopes[-1])
        self.scopes.pop()
        result = self.returns.pop()
        self.calls.pop()
        return result

    # -- statements ----------------------------------------------------------
    def block(self, body, env, globals_, scope=None):
        for s in body:
            self.statement(s, env, globals_, scope)

    def assign(self, name, value, env, globals_, scope):
        target = scope["main"] if scope and name in globals_ else env
        if value is None:
            target.pop(name, None)
        else:
            target[name] = value

    def lookup_env(self, env, globals_, scope):
        """What a body reads: in a function, its own names over the program's."""
        if not scope:
            return env
        merged = dict(scope["main"])
        merged.update((n, v) for n, v in env.items() if n not in globals_)
        return merged

    def statement(self, s, env, globals_, scope):
        view = self.lookup_env(env, globals_, scope)
        if isinstance(s, ast.Assign):
            v = self.value(s.value, view)
            for t in s.targets:
                if isinstance(t, ast.Name):
                    self.assign(t.id, v, env, globals_, scope)
        elif isinstance(s, ast.AnnAssign):
            if s.value is not None and isinstance(s.target, ast.Name):
                self.assign(s.target.id, self.value(s.value, view), env, globals_, scope)
        elif isinstance(s, ast.AugAssign):
            if isinstance(s.target, ast.Name):
                v = self.flag(self.binary(s.op, view.get(s.target.id), self.value(s.value, view), s.value), s)
                self.assign(s.target.id, v, env, globals_, scope)
        elif isinstance(s, ast.Expr):
            self.value(s.value, view)
        elif isinstance(s, ast.Return):
            if s.value is not None and self.returns:
                v = self.value(s.value, view)
                self.returns[-1] = v if self.returns[-1] is None else (None if v is None else self.returns[-1].join(v))
        elif isinstance(s, ast.If):
            self.value(s.test, view)
            then = self.refine(dict(env), s.test, True, view)
            other = self.refine(dict(env), s.test, False, view)
            self.block(s.body, then, globals_, scope)
            self.block(s.orelse, other, globals_, scope)
            # A branch that leaves (break, return) goes on only as the loop's or the function's exit.
            ways = [state for state, body in ((then, s.body), (other, s.orelse)) if not leaves(body)]
            for state, body in ((then, s.body), (other, s.orelse)):
                if leaves(body) and self.exits:
                    self.exits[-1] = join_env(self.exits[-1], state)
            env.clear()
            if ways:
                env.update(join_env(ways[0], ways[-1]) if len(ways) == 2 else ways[0])
        elif isinstance(s, ast.While):
            self.loop(s, env, globals_, scope, UNBOUNDED_PASSES, None)
        elif isinstance(s, ast.For):
            self.for_loop(s, env, globals_, scope)
        elif isinstance(s, ast.Try):
            before = dict(env)
            self.block(s.body, env, globals_, scope)
            tried = join_env(before, env)
            out = dict(env)
            for h in s.handlers:
                handled = dict(tried)
                self.block(h.body, handled, globals_, scope)
                out = join_env(out, handled)
            self.block(s.orelse, out, globals_, scope)
            env.clear()
            env.update(out)

    def refine(self, env, test, truth, view):
        """The state where test has the given truth: a name compared with a value keeps the values that pass."""
        if isinstance(test, ast.UnaryOp) and isinstance(test.op, ast.Not):
            return self.refine(env, test.operand, not truth, view)
        if isinstance(test, ast.BoolOp) and isinstance(test.op, ast.And if truth else ast.Or):
            for part in test.values:
                env = self.refine(env, part, truth, view)
            return env
        if not (isinstance(test, ast.Compare) and len(test.ops) == 1):
            return env
        op, left, right = test.ops[0], test.left, test.comparators[0]
        flipped = {ast.Lt: ast.Gt, ast.Gt: ast.Lt, ast.LtE: ast.GtE, ast.GtE: ast.LtE, ast.Eq: ast.Eq, ast.NotEq: ast.NotEq}
        if not isinstance(left, ast.Name) and isinstance(right, ast.Name):
            left, right, op = right, left, flipped.get(type(op), type(op))()
        if not isinstance(left, ast.Name) or left.id not in env:
            return env
        if not truth:
            negated = {ast.Lt: ast.GtE, ast.GtE: ast.Lt, ast.Gt: ast.LtE, ast.LtE: ast.Gt, ast.Eq: ast.NotEq,
                       ast.NotEq: ast.Eq}
            if type(op) not in negated:
                return env
            op = negated[type(op)]()
        bound = self.value(right, view)
        v = env[left.id]
        if bound is None:
            return env
        # Whole numbers step by one past a strict bound; a float bound of an int is left as it is.
        step = 1 if v.integral and bound.integral else 0
        lo, hi = v.lo, v.hi
        if isinstance(op, ast.Lt):
            hi = min(hi, bound.hi - step)
        elif isinstance(op, ast.LtE):
            hi = min(hi, bound.hi)
        elif isinstance(op, ast.Gt):
            lo = max(lo, bound.lo + step)
        elif isinstance(op, ast.GtE):
            lo = max(lo, bound.lo)
        elif isinstance(op, ast.Eq):
            lo, hi = max(lo, bound.lo), min(hi, bound.hi)
        if lo <= hi:
            env = dict(env)
            env[left.id] = Num(lo, hi, v.integral)
        return env

    def for_loop(self, s, env, globals_, scope):
        it = s.iter
        view = self.lookup_env(env, globals_, scope)
        if not (isinstance(it, ast.Call) and isinstance(it.func, ast.Name) and it.func.id == "range"
                and isinstance(s.target, ast.Name) and 1 <= len(it.args) <= 3):
            self.value(it, view)
            self.loop(s, env, globals_, scope, UNBOUNDED_PASSES, None)
            return
        args = [self.value(a, view) for a in it.args]
        if any(a is None for a in args):
            self.loop(s, env, globals_, scope, UNBOUNDED_PASSES, None)
            return
        start = args[0] if len(args) > 1 else Num(0, 0, True)
        stop = args[1] if len(args) > 1 else args[0]
        step = args[2] if len(args) > 2 else Num(1, 1, True)
        if step.lo != step.hi or step.lo == 0:
            self.loop(s, env, globals_, scope, UNBOUNDED_PASSES, None)
            return
        k = step.lo
        if k > 0:
            variable = Num(start.lo, max(start.lo, stop.hi - 1), True)
            passes = stop.hi - start.lo
            # The bytecode's counter steps once past the limit.
            self.flag(Num(start.lo, stop.hi + k - 1, True), s)
        else:
            variable = Num(min(start.hi, stop.lo + 1), start.hi, True)
            passes = start.hi - stop.lo
            self.flag(Num(stop.lo + k + 1, start.hi, True), s)
        passes = UNBOUNDED_PASSES if passes == INF else max(0, -(-int(passes) // abs(k)))
        first = start.lo if start.lo == start.hi else None
        self.loop(s, env, globals_, scope, min(passes, UNBOUNDED_PASSES), (s.target.id, variable, first, k))

    def loop(self, s, env, globals_, scope, passes, variable):
        """The body run up to passes times: followed pass by pass, then the growth per pass extrapolated."""
        if passes <= 0:
            return
        current = dict(env)
        previous = None
        done = 0
        self.exits.append({})
        while done < min(passes, FOLLOWED_PASSES):
            previous = dict(current)
            state = dict(current)
            if variable is not None:
                name, values, first, step = variable
                # While the passes are followed one by one, the variable takes its value of each pass.
                each = values if first is None else Num(first + done * step, first + done * step, True)
                self.assign(name, each, state, globals_, scope)
            if isinstance(s, ast.While):
                view = self.lookup_env(state, globals_, scope)
                self.value(s.test, view)
                state = self.refine(state, s.test, True, view)
            self.block(s.body, state, globals_, scope)
            current = join_env(current, state)
            done += 1
            if current == previous:
                break
        if current != previous and passes > done:
            left = passes - done
            grown = {}
            for name, v in current.items():
                old = previous.get(name)
                if old is None or v == old:
                    grown[name] = v
                    continue
                grown[name] = Num(bounded(v.lo - max(0, old.lo - v.lo) * left), bounded(v.hi + max(0, v.hi - old.hi) * left),
                                  v.integral)
            state = dict(grown)
            if variable is not None:
                self.assign(variable[0], variable[1], state, globals_, scope)
            if isinstance(s, ast.While):
                state = self.refine(state, s.test, True, self.lookup_env(state, globals_, scope))
            self.block(s.body, state, globals_, scope)
            current = join_env(grown, state)
        current = join_env(current, self.exits.pop())
        if variable is not None:
            current[variable[0]] = variable[1].join(env.get(variable[0]))
        env.clear()
        env.update(current)


def leaves(body):
    """Whether a block ends by leaving its loop or function: break, return or raise."""
    return bool(body) and isinstance(body[-1], (ast.Break, ast.Return, ast.Raise))


def math_floor(v):
    return v if abs(v) == INF else int(v // 1)


def math_ceil(v):
    return v if abs(v) == INF else -int(-v // 1)


def cpp_prelude():
    """Python's values and errors in C++ (prelude.h beside this script)."""
    with open(os.path.join(HERE, "prelude.h"), encoding="utf-8") as f:
        return f.read()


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


# The program's own names get a prefix in C++, so that no name of the
# program meets one of C++ (new, int) or of its libraries (index, y1, time).
USER_FUNCTIONS = set()


def cpp_name(name):
    return "py_" + name


def cpp_type(t):
    if is_list(t):
        inner = element(t)
        return "kvpy_list<%s>" % cpp_type(inner if inner not in ("", "?") else "int")
    return {"int": "long long", "float": "double", "str": "std::string", "none": "void", "num": "kvpy_num",
            "intnum": "kvpy_num"}.get(t, t)


def cpp_number(text):
    if "." in text or "e" in text or "inf" in text:
        return text
    return text + "LL" if abs(int(text)) > 2147483647 else text


# Checked operators of the native runtime, by the tree's operator names.
CHECKED = {"+": "kvpy_add", "-": "kvpy_sub", "*": "kvpy_mul", "py/": "kvpy_div", "py//": "kvpy_floordiv", "py%": "kvpy_mod"}


def has_effects(e):
    """Whether working the expression out may change what another part sees."""
    if e.get("kind") == "call" and e.get("text") in USER_FUNCTIONS:
        return True
    if e.get("kind") == "method" and e.get("text") in ("append", "insert", "pop", "sort", "reverse"):
        return True
    return any(has_effects(c) for c in e.get("children", []))


def cpp_expression(e):
    k, t, ch = e.get("kind"), e.get("text", ""), e.get("children", [])
    line = e.get("line", 0)
    if k == "raw":
        return t
    if e.get("bytecode"):
        return cpp_expression(ch[0])
    if (k in ("binary", "comparison", "call", "index", "slice", "method") and t not in ("&&", "||")
            and len(ch) >= 2 and any(map(has_effects, ch))):
        # C++ leaves the order of a call's arguments open; Python goes from
        # left to right, and an operand with effects may change what another
        # reads. A tuple made with braces keeps Python's order.
        values = ", ".join(cpp_expression(c) for c in ch)
        inner = dict(e, children=[{"kind": "raw", "text": "std::get<%d>(kvpy_t)" % i} for i in range(len(ch))])
        return "[](const auto &kvpy_t) { return %s; }(std::tuple{%s})" % (cpp_expression(inner), values)
    if k == "number":
        return cpp_number(t)
    if k == "name":
        return t if e.get("constant") else cpp_name(t)
    if k == "boolean":
        return t
    if k == "string":
        return cpp_string(t)
    if k == "list":
        inner = cpp_type(t or "int")
        if not ch:
            return "kvpy_list<%s>{}" % inner
        return "kvpy_list<%s>{%s}" % (inner, ", ".join("static_cast<%s>(%s)" % (inner, cpp_expression(c)) for c in ch))
    if k == "index":
        return "kvpy_index(%s, %s, %d)" % (cpp_expression(ch[0]), cpp_expression(ch[1]), line)
    if k == "slice":
        parts = [cpp_expression(ch[0])]
        for i, c in enumerate(ch[1:]):
            given = c.get("kind") != "none"
            if i < 2:
                parts.append("true" if given else "false")
            parts.append(cpp_expression(c) if given else ("1" if i == 2 else "0"))
        return "kvpy_slice(%s, %d)" % (", ".join(parts), line)
    if k == "print":
        return "kvpy_print(%s, %s, std::tuple<>{})" % (cpp_expression(ch[0]), cpp_expression(ch[1])) if len(ch) == 2 else \
            "kvpy_print(%s, %s, std::tuple{%s})" % (cpp_expression(ch[0]), cpp_expression(ch[1]),
                                                  ", ".join(cpp_expression(c) for c in ch[2:]))
    if k == "method":
        args = [cpp_expression(c) for c in ch]
        if t == "join":
            return "kvpy_join(%s, %s)" % (args[0], args[1])
        if t == "split" and len(args) == 2:
            return "kvpy_split(%s, %s, %d)" % (args[0], args[1], line)
        if t in ("pop", "index"):
            return "kvpy_list_%s(%s, %d)" % (t, ", ".join(args), line)
        if t in ("insert", "sort", "reverse"):
            return "kvpy_list_%s(%s)" % (t, ", ".join(args))
        return "kvpy_%s(%s)" % (t, ", ".join(args))
    if k == "call":
        args = [cpp_expression(c) for c in ch]
        if t == "round":
            return "kvpy_round(%s, %d)" % (", ".join(args), line)
        if t == "abs":
            return "kvpy_abs(%s, %d)" % (args[0], line)
        if t in ("std::min", "std::max"):
            return "kvpy_%s(%d, %s)" % (t[5:], line, ", ".join(args))
        if t in ("std::floor", "std::ceil"):
            return "kvpy_int(%s(double(%s)), %d)" % (t, args[0], line)
        if t == "std::pow":
            if e.get("dynamic"):
                return "kvpy_pow_num(%s, %s, %d)" % (args[0], args[1], line)
            if e.get("integer"):
                return "kvpy_pow(%s, %s, %d)" % (args[0], args[1], line)
            return "kvpy_pow(double(%s), double(%s), %d)" % (args[0], args[1], line)
        if t in USER_FUNCTIONS:
            return "%s(%s)" % (cpp_name(t), ", ".join(args))
        return "%s(%s)" % (CPP_NAMES.get(t, t), ", ".join(args))
    if k == "choice":
        kind = cpp_type(t)
        return "(%s ? static_cast<%s>(%s) : static_cast<%s>(%s))" % (
            cpp_expression(ch[0]), kind, cpp_expression(ch[1]), kind, cpp_expression(ch[2]))
    if k == "unary":
        if t == "-":
            return "kvpy_neg(%s, %d)" % (cpp_expression(ch[0]), line)
        return "(%s%s)" % (t, cpp_expression(ch[0]))
    if k == "cast":
        if t == "PythonInt":
            return "kvpy_int(%s, %d)" % (cpp_expression(ch[0]), line)
        if t == "float":
            return "kvpy_float(%s, %d)" % (cpp_expression(ch[0]), line)
        if t == "bool":
            return "kvpy_bool(%s)" % cpp_expression(ch[0])
        if t == "num":
            return "kvpy_num(%s)" % cpp_expression(ch[0])
        return "((%s)(%s))" % (t, cpp_expression(ch[0]))
    if k == "binary":
        a, b = cpp_expression(ch[0]), cpp_expression(ch[1])
        if t in CHECKED:
            return "%s(%s, %s, %d)" % (CHECKED[t], a, b, line)
        if t in ("<<", ">>"):
            return "kvpy_shift(%s, %s, %s, %d)" % (a, b, "true" if t == "<<" else "false", line)
        return "(%s %s %s)" % (a, t, b)
    if k == "comparison":
        ops = t.split(" ")
        parts = ["(%s %s %s)" % (cpp_expression(ch[i]), op, cpp_expression(ch[i + 1])) for i, op in enumerate(ops)]
        return "(" + " && ".join(parts) + ")"
    return "0"


def cpp_update(target, op, value, line):
    """target = target op value, through the checked operators."""
    if op == "=":
        return "%s = %s" % (target, value)
    name = op[:-1]
    if name in CHECKED:
        return "%s = %s(%s, %s, %d)" % (target, CHECKED[name], target, value, line)
    return "%s %s %s" % (target, op, value)


def cpp_assignment(s):
    return cpp_update(cpp_name(s["name"]), s["type"], cpp_expression(s["expression"]), s.get("line", 0))


def cpp_statements(body, indent):
    out = []
    pad = "    " * indent
    for s in body:
        k = s.get("kind")
        line = s.get("line", 0)
        if line:
            out.append('#line %d "KELVARIS_PYTHON_SOURCE"' % line)
        if k == "declare":
            out.append("%s%s %s{};" % (pad, cpp_type(s["type"]), cpp_name(s["name"])))
        elif k == "assign":
            out.append("%s%s;" % (pad, cpp_assignment(s)))
        elif k == "store":
            target = s["target"]["children"]
            place = "kvpy_at(%s, %s, %d)" % (cpp_expression(target[0]), cpp_expression(target[1]), line)
            if s["type"] == "=":
                out.append("%s%s = %s;" % (pad, place, cpp_expression(s["expression"])))
            else:
                out.append("%s{ auto &kvpy_item = %s; %s; }" % (
                    pad, place, cpp_update("kvpy_item", s["type"], cpp_expression(s["expression"]), line)))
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
        elif k == "foreach":
            item = "kvpy_each_%d_%d" % (line, indent)
            out.append("%sfor (const auto &%s : kvpy_items(%s)) {" % (pad, item, cpp_expression(s["expression"])))
            out.append("%s    %s = %s;" % (pad, cpp_name(s["name"]), item))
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
            out.append("%s} catch (const kvpy_python_error &kvpy_error) {" % pad)
            if flag:
                out.append("%s    %s = false;" % (pad, flag))
            for i, h in enumerate(s.get("handlers", [])):
                out.append('%s    %sif (kvpy_catches(kvpy_error, "%s")) {' % (pad, "} else " if i else "", h.get("name", "")))
                out += cpp_statements(h.get("body", []), indent + 2)
            out.append("%s    } else {" % pad)
            out.append("%s        throw;" % pad)
            out.append("%s    }" % pad)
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
    lines = [cpp_prelude()]
    USER_FUNCTIONS.clear()
    USER_FUNCTIONS.update(f["name"] for f in lowering.functions.values())
    # The program's own variables are file-level, so functions that declare them global see them.
    declared = [s for s in main if s.get("kind") == "declare"]
    main = [s for s in main if s.get("kind") != "declare"]
    lines += ["static " + line.strip() for line in cpp_statements(declared, 0)]
    for f in lowering.functions.values():
        params = ", ".join("%s %s" % (cpp_type(p["type"]), cpp_name(p["name"])) for p in f["parameters"])
        ret = cpp_type(f["type"])
        lines.append("static %s %s(%s);" % (ret, cpp_name(f["name"]), params))
    for f in lowering.functions.values():
        params = ", ".join("%s %s" % (cpp_type(p["type"]), cpp_name(p["name"])) for p in f["parameters"])
        ret = cpp_type(f["type"])
        lines.append("static %s %s(%s) {" % (ret, cpp_name(f["name"]), params))
        lines += cpp_statements(f["body"], 1)
        lines.append("}")
    lines.append("int main() {")
    lines.append("    try {")
    lines += cpp_statements(main, 2)
    lines.append("    } catch (const kvpy_python_error &error) {")
    lines.append("        return kvpy_uncaught(error);")
    lines.append("    }")
    lines.append("    kvpy_flush_output();")
    lines.append("    return 0;")
    lines.append("}")
    return "\n".join(lines) + "\n"


def bytecode_expression(e):
    """The tree for the bytecode: casts that only the native route needs are left out."""
    if e.get("native") and e.get("children"):
        return bytecode_expression(e["children"][0])
    if e.get("children"):
        e = dict(e, children=[bytecode_expression(c) for c in e["children"]])
    return e


def bytecode_statements(body):
    """The bytecode keeps numbers of run-time kind as floats, or as ints when they hold no floats."""
    out = []
    for s in body:
        s = dict(s)
        if s.get("kind") == "declare" and s.get("type") in BYTECODE_TYPES:
            s["type"] = BYTECODE_TYPES[s["type"]]
        if isinstance(s.get("expression"), dict):
            s["expression"] = bytecode_expression(s["expression"])
        for part in ("body", "otherwise", "setup", "update"):
            if isinstance(s.get(part), list):
                s[part] = bytecode_statements(s[part])
        out.append(s)
    return out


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
    if lowering.native is None:
        functions = {d.name: d for d in tree.body if isinstance(d, ast.FunctionDef)}
        body = [s for s in tree.body if not isinstance(s, ast.FunctionDef)]
        try:
            line = IntegerRanges(functions).program(body)
        except RecursionError:
            # Too deep to follow: the native route computes as CPython does.
            line = 1
        if line:
            lowering.native = (tr("целое число больше 32 бит"), line)
    if native or lowering.native is not None:
        reason, line = lowering.native if lowering.native else (tr("сборка для компьютера"), 0)
        return {"cpp": cpp_program(lowering, main_body), "native": {"line": line, "reason": reason},
                "sensors": lowering.sensors}
    return {"main": bytecode_statements(main_body), "sensors": lowering.sensors,
            "functions": {key: dict(f, type=BYTECODE_TYPES.get(f["type"], f["type"]),
                                    parameters=bytecode_statements(f["parameters"]), body=bytecode_statements(f["body"]))
                          for key, f in lowering.functions.items()}}


if __name__ == "__main__":
    sys.setrecursionlimit(4000)
    reply = main()
    sys.stdout.write(json.dumps(reply, ensure_ascii=False))
    sys.stdout.write("\n")
