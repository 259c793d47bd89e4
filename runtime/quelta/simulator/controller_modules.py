"""The controller's Python library in the 2D field: the modules dxu, motor,
move, sensor, display, sound, quelta and aicam, built on the studio's Quelta
commands (kelvaris.call) and the field clock (kelvaris.wait); time.sleep
waits on the field clock too.

Ports are counted from 1, as on the controller. A command the studio refuses
raises kelvaris.RobotError with the studio's text.
"""

import sys
import types
from worker_text import tr


def _number(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(tr("%s: ожидается число") % name)
    return value


def install(kelvaris):
    call = kelvaris.call
    wait = kelvaris.wait
    robot = kelvaris.robot if isinstance(kelvaris.robot, dict) else {}
    drive = {"left": int(robot.get("left") or 1), "right": int(robot.get("right") or 2)}
    left_sign = -1 if robot.get("left_mount_sign") == -1 else 1

    def module(name, doc):
        m = types.ModuleType(name)
        m.__doc__ = doc
        sys.modules[name] = m
        return m

    # --- dxu: time, buttons, memory cells, screen and beeper ---------------
    dxu = module("dxu", tr("Контроллер: время, кнопки, память, экран и звук."))

    def SetWaitForTime(seconds):
        seconds = _number(seconds, "SetWaitForTime")
        if seconds > 0:
            wait(seconds)

    def GetData(index):
        return call("get_default", "cells", _number(index, "GetData"), 0)

    def SetData(index, value):
        call("set", "cells", _number(index, "SetData"), _number(value, "SetData"))

    def SetDisplayString(x, y, text):
        column = int(_number(x, "SetDisplayString"))
        row = int(_number(y, "SetDisplayString"))
        kelvaris.display({"op": "text", "x": column * 8, "y": row * 16, "row": row + 1, "text": str(text)})

    def SetInBeep(milliseconds):
        milliseconds = _number(milliseconds, "SetInBeep")
        call("device", "sound", "beep", max(0, milliseconds) / 1000.0)

    dxu.SetWaitForTime = SetWaitForTime
    dxu.GetLeftButton = lambda: call("device", "button", 0)
    dxu.GetRightButton = lambda: call("device", "button", 1)
    dxu.GetData = GetData
    dxu.SetData = SetData
    dxu.SetLCDClear = lambda: kelvaris.display({"op": "clear"})
    dxu.SetDisplayString = SetDisplayString
    dxu.SetInBeep = SetInBeep

    # --- motor ---------------------------------------------------------------
    motor = module("motor", tr("Моторы контроллера."))

    def SetMotor(port, power):
        call("motor", _number(port, "SetMotor"), _number(power, "SetMotor"))

    def SetMotorAngle(port, speed, angle):
        port = _number(port, "SetMotorAngle")
        speed = _number(speed, "SetMotorAngle")
        angle = abs(_number(angle, "SetMotorAngle"))
        start = call("get", "encoders", port)
        call("motor", port, abs(speed))
        call("set", "targets", port, start + (angle if speed >= 0 else -angle))
        # The motor runs to its target; the program goes on when it is there.
        while call("contains", "targets", port):
            wait(0.01)

    motor.SetMotor = SetMotor
    motor.SetMotorConstSpeed = SetMotor
    motor.SetMotorStop = lambda port: call("motor", _number(port, "SetMotorStop"), 0)
    motor.SetMotorAngle = SetMotorAngle
    motor.GetMotorCode = lambda port: call("get", "encoders", _number(port, "GetMotorCode"))
    motor.SetMotorCode = lambda port, value: call("set", "encoders", _number(port, "SetMotorCode"),
                                                  _number(value, "SetMotorCode"))
    motor.set_speed = SetMotor
    motor.stop = motor.SetMotorStop
    motor.encoder = motor.GetMotorCode

    # --- move: the two drive wheels -----------------------------------------
    move = module("move", tr("Движение на двух колёсах."))

    def SetMoveInitialize(left, right):
        drive["left"] = int(_number(left, "SetMoveInitialize"))
        drive["right"] = int(_number(right, "SetMoveInitialize"))

    def SetMoveSpeed(left, right):
        call("motor", drive["left"], left_sign * _number(left, "SetMoveSpeed"))
        call("motor", drive["right"], _number(right, "SetMoveSpeed"))

    def SetMoveStop():
        call("motor", drive["left"], 0)
        call("motor", drive["right"], 0)

    move.SetMoveInitialize = SetMoveInitialize
    move.SetMoveSpeed = SetMoveSpeed
    move.SetMoveStop = SetMoveStop

    # --- sensor ---------------------------------------------------------------
    sensor = module("sensor", tr("Датчики контроллера."))

    def GetLightSensor(port):
        port = _number(port, "GetLightSensor")
        value = call("read", port, "light", None)
        scale = 2 * call("light_threshold", port)
        return int(round(100.0 * value / scale)) if scale else 0

    def read(port):
        port = _number(port, "read")
        mounted = (robot.get("sensors") or {}).get(str(int(port)))
        kind = mounted[0] if isinstance(mounted, list) and mounted else ""
        return call("read", port, str(kind), None)

    sensor.GetLightSensor = GetLightSensor
    sensor.GetColorSensor = lambda port: call("read", _number(port, "GetColorSensor"), "color", 4)
    sensor.GetTouch = lambda port: call("read", _number(port, "GetTouch"), "touch", None)
    sensor.GetUltrasound = lambda port: call("read", _number(port, "GetUltrasound"), "sonar", None)
    sensor.read = read

    # --- display and sound -------------------------------------------------
    display = module("display", tr("Экран контроллера."))
    display.print = lambda line, text: SetDisplayString(0, line, text)
    display.clear = dxu.SetLCDClear

    sound = module("sound", tr("Звук контроллера."))
    sound.beep = lambda frequency, ms: SetInBeep(ms)

    # --- time: the host's, but its sleep is the field clock's --------------
    # (the block and flowchart pages write time.sleep for their waits)
    import time as host_time
    clock = module("time", host_time.__doc__)
    for key in dir(host_time):
        if not key.startswith("__"):
            setattr(clock, key, getattr(host_time, key))

    def sleep(seconds):
        seconds = _number(seconds, "sleep")
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        if seconds > 0:
            wait(seconds)

    clock.sleep = sleep

    # --- quelta: what the block and flowchart pages write ------------------
    quelta = module("quelta", tr("Моторы и звук программ из блоков."))
    quelta.motor = SetMotor
    quelta.stop = lambda port: SetMotor(port, 0)
    quelta.beep = lambda frequency, ms: SetInBeep(ms)

    # --- aicam: the AI camera ----------------------------------------------
    aicam = module("aicam", tr("ИИ-камера."))
    modes = {}

    def SetAICamCmd(port, mode):
        modes[int(_number(port, "SetAICamCmd"))] = _number(mode, "SetAICamCmd")

    def GetAICam(port, index):
        port = _number(port, "GetAICam")
        value = call("read", port, "ai_camera", modes.get(int(port)))
        if isinstance(value, list):
            index = int(_number(index, "GetAICam"))
            return value[index] if 0 <= index < len(value) else 0
        return value

    aicam.SetAICamCmd = SetAICamCmd
    aicam.GetAICam = GetAICam
