"""The VEX IQ Python module `vex` in the 2D field: Brain (screen, timer,
buttons, notes), Motor, MotorGroup, DriveTrain, SmartDrive, the Smart Port
sensors, the Inertial sensor of the brain, Controller and wait, built on
the studio's VEX IQ commands (kelvaris.call) and the field clock
(kelvaris.wait).

Smart Ports are counted from 1 (Ports.PORT1 is 1); velocities are percent
of the motor's top speed, as on the brain. A right drivetrain motor is
mounted mirrored: declared reversed, it drives forward.
"""

import math
import sys
import types
from worker_text import tr

POLL = 0.01


class _Constant:
    def __init__(self, kind, name):
        self.kind = kind
        self.name = name

    def __repr__(self):
        return self.name


def _enum(kind, names):
    cls = type(kind, (), {})
    for name in names:
        setattr(cls, name, _Constant(kind, name))
    return cls


DirectionType = _enum("DirectionType", ("FORWARD", "REVERSE", "UNDEFINED"))
TurnType = _enum("TurnType", ("LEFT", "RIGHT", "UNDEFINED"))
RotationUnits = _enum("RotationUnits", ("DEG", "REV", "RAW"))
VelocityUnits = _enum("VelocityUnits", ("PERCENT", "RPM", "DPS"))
DistanceUnits = _enum("DistanceUnits", ("MM", "IN", "CM"))
TimeUnits = _enum("TimeUnits", ("SEC", "MSEC"))
BrakeType = _enum("BrakeType", ("COAST", "BRAKE", "HOLD"))
PercentUnits = _enum("PercentUnits", ("PERCENT",))
LedStateType = _enum("LedStateType", ("ON", "OFF"))
AxisType = _enum("AxisType", ("XAXIS", "YAXIS", "ZAXIS"))
OrientationType = _enum("OrientationType", ("ROLL", "PITCH", "YAW"))
ObjectSizeType = _enum("ObjectSizeType", ("NONE", "SMALL", "MEDIUM", "LARGE"))


class Color:
    """A colour of the brain's screen and sensors."""

    def __init__(self, value=0, name=None):
        self.value = int(value)
        self.name = name

    def __repr__(self):
        return "Color.%s" % self.name if self.name else "Color(0x%06X)" % self.value

    def __eq__(self, other):
        return isinstance(other, Color) and other.value == self.value

    def __hash__(self):
        return hash(self.value)


for _name, _value in (("BLACK", 0x000000), ("WHITE", 0xFFFFFF), ("RED", 0xFF0000), ("GREEN", 0x00FF00),
                      ("BLUE", 0x0000FF), ("YELLOW", 0xFFFF00), ("ORANGE", 0xFF8000), ("PURPLE", 0xFF00FF),
                      ("CYAN", 0x00FFFF), ("TRANSPARENT", 0x000001)):
    setattr(Color, _name, Color(_value, _name))

Ports = type("Ports", (), {"PORT%d" % n: n for n in range(1, 13)})

FORWARD, REVERSE = DirectionType.FORWARD, DirectionType.REVERSE
LEFT, RIGHT = TurnType.LEFT, TurnType.RIGHT
DEGREES, TURNS = RotationUnits.DEG, RotationUnits.REV
PERCENT, RPM, DPS = VelocityUnits.PERCENT, VelocityUnits.RPM, VelocityUnits.DPS
MM, INCHES, CM = DistanceUnits.MM, DistanceUnits.IN, DistanceUnits.CM
SECONDS, MSEC = TimeUnits.SEC, TimeUnits.MSEC
COAST, BRAKE, HOLD = BrakeType.COAST, BrakeType.BRAKE, BrakeType.HOLD
XAXIS, YAXIS, ZAXIS = AxisType.XAXIS, AxisType.YAXIS, AxisType.ZAXIS
ROLL, PITCH, YAW = OrientationType.ROLL, OrientationType.PITCH, OrientationType.YAW
CYLINDER1, CYLINDER2, CYLINDERALL = 1, 2, 3


def _number(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(tr("%s: ожидается число") % name)
    return value


def _unit(value, kind, name):
    if not isinstance(value, _Constant) or value.kind != kind:
        raise TypeError(tr("%s: ожидается единица %s") % (name, kind))
    return value


def _degrees(value, units, name):
    value = _number(value, name)
    units = _unit(units, "RotationUnits", name)
    return value * 360 if units is TURNS else value


def _from_degrees(value, units, name):
    units = _unit(units, "RotationUnits", name)
    return value / 360.0 if units is TURNS else value


def _percent(value, units, name):
    value = _number(value, name)
    if isinstance(units, _Constant) and units.kind == "PercentUnits":
        return value
    units = _unit(units, "VelocityUnits", name)
    # 100 % is 120 rpm for the IQ smart motor.
    return value / 1.2 if units is RPM else value / 7.2 if units is DPS else value


def _millimetres(value, units, name):
    value = _number(value, name)
    units = _unit(units, "DistanceUnits", name)
    return value * 25.4 if units is INCHES else value * 10 if units is CM else value


def _from_millimetres(value, units, name):
    units = _unit(units, "DistanceUnits", name)
    return value / 25.4 if units is INCHES else value / 10.0 if units is CM else value


def _stopping(mode, name):
    mode = _unit(mode, "BrakeType", name)
    return mode.name.lower()


def _sign(direction, name):
    if isinstance(direction, _Constant) and direction.kind in ("DirectionType", "TurnType"):
        return -1 if direction.name in ("REVERSE", "LEFT") else 1
    raise TypeError(tr("%s: ожидается FORWARD или REVERSE") % name)


def install(kelvaris):
    call = kelvaris.call
    field_wait = kelvaris.wait

    def now_ms():
        return float(call("vex_time"))

    def sleep_ms(ms):
        if ms > 0:
            field_wait(ms / 1000.0)

    def wait(time, units=MSEC):
        time = _number(time, "wait")
        units = _unit(units, "TimeUnits", "wait")
        sleep_ms(time * 1000 if units is SECONDS else time)

    def port_of(value, name):
        if isinstance(value, bool) or not isinstance(value, int) or not 1 <= value <= 12:
            raise ValueError(tr("%s: укажи порт Ports.PORT1 … Ports.PORT12") % name)
        return value

    # --- brain ----------------------------------------------------------------
    class _Timer:
        def __init__(self):
            self._start = now_ms()

        def time(self, units=MSEC):
            ms = now_ms() - self._start
            return ms / 1000.0 if _unit(units, "TimeUnits", "time") is SECONDS else ms

        def value(self):
            return self.time(SECONDS)

        def clear(self):
            self._start = now_ms()

        reset = clear

    class _Screen:
        def print(self, *values, sep=" ", precision=2):
            parts = []
            for value in values:
                if isinstance(value, float):
                    parts.append("%.*f" % (int(precision), value))
                else:
                    parts.append(str(value))
            call("vex_screen_print", str(sep).join(parts))

        def set_cursor(self, row, column):
            call("vex_screen_cursor", int(_number(row, "set_cursor")), int(_number(column, "set_cursor")))

        def next_row(self):
            call("vex_screen_next")

        new_line = next_row

        def clear_screen(self, color=None):
            call("vex_screen_clear")

        def clear_row(self, row=None, color=None):
            call("vex_screen_clear_row", int(_number(row, "clear_row")) if row is not None else 1)

        def draw_line(self, x1, y1, x2, y2):
            call("vex_screen_line", *(int(_number(v, "draw_line")) for v in (x1, y1, x2, y2)), 1)

        def set_font(self, font):
            return None

        def set_pen_color(self, color):
            return None

        def set_pen_width(self, width):
            return None

        def set_fill_color(self, color):
            return None

    class _BrainButton:
        def pressing(self):
            return False

    class _Battery:
        def capacity(self, units=PERCENT):
            return 100

        def voltage(self, units=None):
            return 8.0

        def current(self, units=None):
            return 0.2

    class Brain:
        def __init__(self):
            self.screen = _Screen()
            self.timer = _Timer()
            self.battery = _Battery()
            self.buttonLeft = _BrainButton()
            self.buttonRight = _BrainButton()
            self.buttonCheck = _BrainButton()

        def play_note(self, octave, note, duration=500):
            call("vex_play_note", int(_number(octave, "play_note")), int(_number(note, "play_note")),
                 int(_number(duration, "play_note")))

        def program_stop(self):
            sys.exit(0)

    # --- motors -----------------------------------------------------------------
    class Motor:
        def __init__(self, port, *args):
            self._port = port_of(port, "Motor")
            reverse = False
            for arg in args:
                if isinstance(arg, bool):
                    reverse = arg
            self._reverse = reverse
            self._velocity = 50.0
            self._mode = "brake"
            self._offset = 0.0
            self._mounted = None
            self._timeout = None

        def _direction(self):
            if self._mounted is None:
                self._mounted = bool(call("vex_motor_mount_reverse", self._port))
            return -1 if self._reverse != self._mounted else 1

        def _raw(self):
            return float(call("vex_encoder", self._port))

        def installed(self):
            return bool(call("vex_motor_installed", self._port))

        def set_velocity(self, velocity, units=PERCENT):
            self._velocity = _percent(velocity, units, "set_velocity")

        def set_stopping(self, mode):
            self._mode = _stopping(mode, "set_stopping")

        def set_max_torque(self, value, units=PERCENT):
            call("vex_motor_limit", self._port, _number(value, "set_max_torque"))

        def set_timeout(self, value, units=MSEC):
            self._timeout = value

        def set_position(self, value, units=DEGREES):
            self._offset = self._raw() - self._direction() * _degrees(value, units, "set_position")

        def reset_position(self):
            self.set_position(0, DEGREES)

        def position(self, units=DEGREES):
            return _from_degrees(self._direction() * (self._raw() - self._offset), units, "position")

        def velocity(self, units=PERCENT):
            value = self._direction() * float(call("vex_motor_velocity", self._port))
            if isinstance(units, _Constant) and units is RPM:
                return value * 1.2
            if isinstance(units, _Constant) and units is DPS:
                return value * 7.2
            return value

        def _spin_at(self, signed_percent):
            call("vex_motor", self._port, self._direction() * signed_percent)

        def _spin_degrees(self, percent, signed_degrees):
            call("vex_motor_for", self._port, abs(percent), self._direction() * signed_degrees, self._mode)

        def _busy(self):
            return bool(call("vex_motor_busy", self._port))

        def spin(self, direction, velocity=None, units=PERCENT):
            speed = self._velocity if velocity is None else _percent(velocity, units, "spin")
            self._spin_at(_sign(direction, "spin") * speed)

        def spin_for(self, direction, angle, units=DEGREES, velocity=None, units_v=PERCENT, wait=True):
            speed = self._velocity if velocity is None else _percent(velocity, units_v, "spin_for")
            self._spin_degrees(speed, _sign(direction, "spin_for") * _degrees(angle, units, "spin_for"))
            return _finish((self,), wait)

        def spin_to_position(self, rotation, units=DEGREES, velocity=None, units_v=PERCENT, wait=True):
            speed = self._velocity if velocity is None else _percent(velocity, units_v, "spin_to_position")
            self._spin_degrees(speed, _degrees(rotation, units, "spin_to_position") - self.position(DEGREES))
            return _finish((self,), wait)

        def stop(self, mode=None):
            call("vex_motor_stop", self._port, self._mode if mode is None else _stopping(mode, "stop"))

        def is_spinning(self):
            return self._busy() or abs(float(call("vex_motor_velocity", self._port))) > 0.01

        def is_done(self):
            return not self._busy()

        def _measure(self, quantity):
            return float(call("vex_motor_measurement", self._port, quantity))

        def current(self, units=None):
            return self._measure("current")

        def power(self, units=None):
            return self._measure("power")

        def torque(self, units=None):
            return self._measure("torque")

        def temperature(self, units=None):
            return self._measure("temperature")

        def efficiency(self, units=None):
            return self._measure("efficiency")

    def _finish(motors, wait):
        if not wait:
            return True
        while any(m._busy() for m in motors):
            field_wait(POLL)
        return True

    class MotorGroup:
        def __init__(self, *motors):
            if not motors or not all(isinstance(m, Motor) for m in motors):
                raise TypeError(tr("MotorGroup: ожидаются моторы Motor"))
            self._motors = motors
            self._velocity = 50.0

        def set_velocity(self, velocity, units=PERCENT):
            self._velocity = _percent(velocity, units, "set_velocity")

        def set_stopping(self, mode):
            for m in self._motors:
                m.set_stopping(mode)

        def set_position(self, value, units=DEGREES):
            for m in self._motors:
                m.set_position(value, units)

        def position(self, units=DEGREES):
            return self._motors[0].position(units)

        def velocity(self, units=PERCENT):
            return self._motors[0].velocity(units)

        def count(self):
            return len(self._motors)

        def _spin_at(self, signed_percent):
            for m in self._motors:
                m._spin_at(signed_percent)

        def _spin_degrees(self, percent, signed_degrees):
            for m in self._motors:
                m._spin_degrees(percent, signed_degrees)

        def _busy(self):
            return any(m._busy() for m in self._motors)

        def spin(self, direction, velocity=None, units=PERCENT):
            speed = self._velocity if velocity is None else _percent(velocity, units, "spin")
            self._spin_at(_sign(direction, "spin") * speed)

        def spin_for(self, direction, angle, units=DEGREES, velocity=None, units_v=PERCENT, wait=True):
            speed = self._velocity if velocity is None else _percent(velocity, units_v, "spin_for")
            self._spin_degrees(speed, _sign(direction, "spin_for") * _degrees(angle, units, "spin_for"))
            return _finish(self._motors, wait)

        def stop(self, mode=None):
            for m in self._motors:
                m.stop(mode)

        def is_spinning(self):
            return any(m.is_spinning() for m in self._motors)

        def is_done(self):
            return not self._busy()

    class DriveTrain:
        def __init__(self, left, right, wheel_travel=200, track_width=176, wheel_base=130, units=MM,
                     external_gear_ratio=1.0):
            for side in (left, right):
                if not isinstance(side, (Motor, MotorGroup)):
                    raise TypeError(tr("DriveTrain: стороны — моторы Motor или группы MotorGroup"))
            self._left = left
            self._right = right
            self._travel = _millimetres(wheel_travel, units, "DriveTrain")
            self._track = _millimetres(track_width, units, "DriveTrain")
            ratio = _number(external_gear_ratio, "DriveTrain")
            self._ratio = ratio if ratio > 0 else 1.0
            if self._travel <= 0:
                raise ValueError(tr("DriveTrain: путь колеса за оборот должен быть больше нуля"))
            self._drive_speed = 50.0
            self._turn_speed = 50.0

        def set_drive_velocity(self, velocity, units=PERCENT):
            self._drive_speed = _percent(velocity, units, "set_drive_velocity")

        def set_turn_velocity(self, velocity, units=PERCENT):
            self._turn_speed = _percent(velocity, units, "set_turn_velocity")

        def set_stopping(self, mode):
            self._left.set_stopping(mode)
            self._right.set_stopping(mode)

        def set_timeout(self, value, units=MSEC):
            return None

        def drive(self, direction, velocity=None, units=PERCENT):
            speed = self._drive_speed if velocity is None else _percent(velocity, units, "drive")
            v = _sign(direction, "drive") * speed
            self._left._spin_at(v)
            self._right._spin_at(v)

        def drive_for(self, direction, distance, units=MM, velocity=None, units_v=PERCENT, wait=True):
            speed = self._drive_speed if velocity is None else _percent(velocity, units_v, "drive_for")
            wheel = _millimetres(distance, units, "drive_for") / self._travel * 360 * self._ratio
            turn = _sign(direction, "drive_for") * wheel
            self._left._spin_degrees(speed, turn)
            self._right._spin_degrees(speed, turn)
            return self._finish(wait)

        def turn(self, direction, velocity=None, units=PERCENT):
            speed = self._turn_speed if velocity is None else _percent(velocity, units, "turn")
            sign = _sign(direction, "turn")
            self._left._spin_at(sign * speed)
            self._right._spin_at(-sign * speed)

        def turn_for(self, direction, angle, units=DEGREES, velocity=None, units_v=PERCENT, wait=True):
            speed = self._turn_speed if velocity is None else _percent(velocity, units_v, "turn_for")
            arc = math.pi * self._track * _degrees(angle, units, "turn_for") / 360
            wheel = arc / self._travel * 360 * self._ratio
            sign = _sign(direction, "turn_for")
            self._left._spin_degrees(speed, sign * wheel)
            self._right._spin_degrees(speed, -sign * wheel)
            return self._finish(wait)

        def stop(self, mode=None):
            self._left.stop(mode)
            self._right.stop(mode)

        def is_done(self):
            return not (self._left._busy() or self._right._busy())

        def is_moving(self):
            return self._left.is_spinning() or self._right.is_spinning()

        def velocity(self, units=PERCENT):
            return (self._left.velocity(units) + self._right.velocity(units)) / 2

        def _finish(self, wait):
            if not wait:
                return True
            while self._left._busy() or self._right._busy():
                field_wait(POLL)
            return True

    # --- sensors --------------------------------------------------------------------
    class _SmartPort:
        def __init__(self, port):
            self._port = port_of(port, type(self).__name__)

        def _read(self, mode):
            return call("vex_sensor", self._port, mode)

        def installed(self):
            return bool(call("vex_sensor_installed", self._port))

    class Bumper(_SmartPort):
        def pressing(self):
            return bool(self._read("touch"))

    class Touchled(_SmartPort):
        def pressing(self):
            return bool(self._read("touch"))

        def set_color(self, color):
            call("vex_device_output", self._port, "color", color.value if isinstance(color, Color) else 0)

        def set_brightness(self, brightness):
            call("vex_device_output", self._port, "brightness", _number(brightness, "set_brightness"))

        def on(self, color=None, brightness=100):
            if color is not None:
                self.set_color(color)

        def off(self):
            call("vex_device_output", self._port, "color", 0)

        def set_fade(self, fade):
            return None

    class Distance(_SmartPort):
        def object_distance(self, units=MM):
            return _from_millimetres(float(self._read("distance")), units, "object_distance")

        def is_object_detected(self):
            return bool(self._read("detected"))

        def object_size(self):
            return (ObjectSizeType.NONE, ObjectSizeType.SMALL, ObjectSizeType.MEDIUM,
                    ObjectSizeType.LARGE)[int(self._read("objectSize"))]

        def object_velocity(self):
            return float(self._read("distanceVelocity"))

    class Sonar(_SmartPort):
        def distance(self, units=MM):
            return _from_millimetres(float(self._read("distance")), units, "distance")

        def found_object(self):
            return bool(self._read("detected"))

        def set_maximum(self, value, units=MM):
            call("vex_device_output", self._port, "maximum", _millimetres(value, units, "set_maximum"))

    def _colour_of(brightness, hue):
        if brightness < 5:
            return Color.BLACK
        if hue < 20 or hue >= 330:
            return Color.RED
        if hue < 45:
            return Color.ORANGE
        if hue < 70:
            return Color.YELLOW
        if hue < 170:
            return Color.GREEN
        if hue < 260:
            return Color.BLUE
        return Color.PURPLE

    class Optical(_SmartPort):
        def brightness(self):
            return float(self._read("brightness"))

        def hue(self):
            return float(self._read("hue"))

        def color(self):
            return _colour_of(self.brightness(), self.hue())

        def is_near_object(self):
            return bool(self._read("detected"))

        def set_light(self, state):
            on = isinstance(state, _Constant) and state.name == "ON"
            call("vex_device_output", self._port, "light", 100 if on else 0)

        def set_light_power(self, value, units=PERCENT):
            call("vex_device_output", self._port, "light", max(0, min(100, _number(value, "set_light_power"))))

        def rgb(self):
            value = int(self._read("rgb"))
            return ((value >> 16) & 255, (value >> 8) & 255, value & 255)

    class ColorSensor(Optical):
        pass

    class Gyro(_SmartPort):
        def __init__(self, port):
            super().__init__(port)
            self._zero = 0.0

        def calibrate(self, *args):
            return None

        def is_calibrating(self):
            return False

        def rotation(self, units=DEGREES):
            return _from_degrees(float(self._read("gyro")) - self._zero, units, "rotation")

        def heading(self, units=DEGREES):
            turned = math.fmod(self.rotation(DEGREES), 360.0)
            return _from_degrees(turned + 360 if turned < 0 else turned, units, "heading")

        def set_rotation(self, value, units=DEGREES):
            self._zero = float(self._read("gyro")) - _degrees(value, units, "set_rotation")

        set_heading = set_rotation

        def reset_heading(self):
            self.set_rotation(0, DEGREES)

        reset_rotation = reset_heading

        def rate(self, units=DPS):
            return float(self._read("gyroRate"))

    class Inertial:
        def __init__(self, *args):
            self._zero = 0.0

        def installed(self):
            return True

        def calibrate(self):
            return None

        def is_calibrating(self):
            return False

        def rotation(self, units=DEGREES):
            return _from_degrees(float(call("vex_heading")) - self._zero, units, "rotation")

        def heading(self, units=DEGREES):
            turned = math.fmod(self.rotation(DEGREES), 360.0)
            return _from_degrees(turned + 360 if turned < 0 else turned, units, "heading")

        def set_rotation(self, value, units=DEGREES):
            self._zero = float(call("vex_heading")) - _degrees(value, units, "set_rotation")

        set_heading = set_rotation

        def reset_heading(self):
            self.set_rotation(0, DEGREES)

        reset_rotation = reset_heading

        def acceleration(self, axis):
            index = {"XAXIS": 0, "YAXIS": 1, "ZAXIS": 2}[_unit(axis, "AxisType", "acceleration").name]
            return float(call("vex_imu_acceleration", index))

        def gyro_rate(self, axis, units=DPS):
            index = {"XAXIS": 0, "YAXIS": 1, "ZAXIS": 2}[_unit(axis, "AxisType", "gyro_rate").name]
            return float(call("vex_imu_rate", index))

        def orientation(self, axis, units=DEGREES):
            index = {"ROLL": 0, "PITCH": 1, "YAW": 2}[_unit(axis, "OrientationType", "orientation").name]
            return float(call("vex_imu_orientation", index))

    class SmartDrive(DriveTrain):
        def __init__(self, left, right, gyro, wheel_travel=200, track_width=176, wheel_base=130, units=MM,
                     external_gear_ratio=1.0):
            super().__init__(left, right, wheel_travel, track_width, wheel_base, units, external_gear_ratio)
            if not isinstance(gyro, (Inertial, Gyro)):
                raise TypeError(tr("SmartDrive: ожидается датчик Inertial или Gyro"))
            self._gyro = gyro

        def heading(self, units=DEGREES):
            return self._gyro.heading(units)

        def rotation(self, units=DEGREES):
            return self._gyro.rotation(units)

        def set_heading(self, value, units=DEGREES):
            self._gyro.set_heading(value, units)

        def set_rotation(self, value, units=DEGREES):
            self._gyro.set_rotation(value, units)

        def turn_to_heading(self, angle, units=DEGREES, velocity=None, units_v=PERCENT, wait=True):
            delta = math.fmod(_degrees(angle, units, "turn_to_heading") - self._gyro.heading(DEGREES), 360.0)
            if delta > 180:
                delta -= 360
            if delta < -180:
                delta += 360
            return self.turn_for(RIGHT if delta >= 0 else LEFT, abs(delta), DEGREES, velocity, units_v, wait)

        def turn_to_rotation(self, angle, units=DEGREES, velocity=None, units_v=PERCENT, wait=True):
            delta = _degrees(angle, units, "turn_to_rotation") - self._gyro.rotation(DEGREES)
            return self.turn_for(RIGHT if delta >= 0 else LEFT, abs(delta), DEGREES, velocity, units_v, wait)

    # --- cameras ------------------------------------------------------------------
    class _VisionObject:
        def __init__(self, record):
            self.exists = bool(record.get("exists"))
            self.id = record.get("id", 0)
            self.centerX = record.get("centerX", 0)
            self.centerY = record.get("centerY", 0)
            self.originX = record.get("originX", 0)
            self.originY = record.get("originY", 0)
            self.width = record.get("width", 0)
            self.height = record.get("height", 0)
            self.angle = record.get("angle", 0)

    class Vision(_SmartPort):
        ALL_TAGS = "tags"
        ALL_AIOBJS = "ai"

        def __init__(self, port, *signatures):
            super().__init__(port)
            self.objects = []
            self.object_count = 0
            self.largest_object = _VisionObject({})

        def take_snapshot(self, signature=None, count=8):
            if isinstance(signature, (int, str)) and not isinstance(signature, bool):
                selection = signature
            else:
                selection = getattr(signature, "id", getattr(signature, "index", -1))
            records = call("vex_camera_snapshot", self._port, selection, False)
            self.objects = [_VisionObject(r) for r in (records or [])][:max(0, int(count))]
            self.object_count = len(self.objects)
            self.largest_object = self.objects[0] if self.objects else _VisionObject({})
            return self.objects

    class AiVision(Vision):
        pass

    class Pneumatic(_SmartPort):
        def extend(self, cylinder=CYLINDERALL):
            self._set(cylinder, True)

        def retract(self, cylinder=CYLINDERALL):
            self._set(cylinder, False)

        def _set(self, cylinder, out):
            for n in (1, 2):
                if cylinder in (n, CYLINDERALL):
                    call("vex_device_output", self._port, "cylinder%d" % n, out)

        def pump_on(self):
            call("vex_device_output", self._port, "pump", True)

        def pump_off(self):
            call("vex_device_output", self._port, "pump", False)

        def pump(self, state):
            call("vex_device_output", self._port, "pump", bool(state))

    # --- controller -------------------------------------------------------------------
    class _Axis:
        def __init__(self, name):
            self._name = name

        def position(self):
            return call("vex_controller", self._name)

    class _Button:
        def __init__(self, name):
            self._name = name

        def pressing(self):
            return bool(call("vex_controller", self._name))

    class Controller:
        def __init__(self, *args):
            for name in ("axisA", "axisB", "axisC", "axisD"):
                setattr(self, name, _Axis(name))
            for name in ("buttonEUp", "buttonEDown", "buttonFUp", "buttonFDown", "buttonLUp", "buttonLDown",
                         "buttonRUp", "buttonRDown"):
                setattr(self, name, _Button(name))

        def installed(self):
            return True

    # --- the module -------------------------------------------------------------------
    vex = types.ModuleType("vex")
    vex.__doc__ = tr("VEX IQ в 2D-поле.")
    names = dict(globals())
    for key, value in names.items():
        if not key.startswith("_") and key not in ("math", "sys", "types", "install", "POLL"):
            setattr(vex, key, value)
    for value in (Brain, Motor, MotorGroup, DriveTrain, SmartDrive, Bumper, Touchled, Distance, Sonar, Optical,
                  ColorSensor, Gyro, Inertial, Vision, AiVision, Pneumatic, Controller):
        setattr(vex, value.__name__, value)
    vex.Drivetrain = DriveTrain
    vex.wait = wait
    vex.sleep = lambda ms: sleep_ms(_number(ms, "sleep"))
    vex.__all__ = [k for k in vars(vex) if not k.startswith("_")]
    sys.modules["vex"] = vex
