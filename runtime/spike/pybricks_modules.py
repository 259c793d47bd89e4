"""The Pybricks modules of a SPIKE hub in the 2D field: pybricks.hubs,
pybricks.pupdevices, pybricks.parameters, pybricks.tools and
pybricks.robotics, with umath and urandom, built on the studio's SPIKE
commands through spike_modules.Field.

Outside run_task a motion with wait=True blocks on the field clock; inside
run_task (or multitask) it answers an awaitable instead, as on the hub.
"""

import math
import random
import sys

import spike_modules
from spike_modules import Awaitable, integer, motion_steps, number, serial_of, sleep_steps
from worker_text import tr


class _Constant:
    def __init__(self, owner, name, value):
        self._owner = owner
        self._name = name
        self.value = value

    def __repr__(self):
        return "%s.%s" % (self._owner, self._name)

    def __eq__(self, other):
        return isinstance(other, _Constant) and (self._owner, self._name) == (other._owner, other._name)

    def __hash__(self):
        return hash((self._owner, self._name))


def _constants(owner, names):
    cls = type(owner, (), {})
    for name, value in names:
        setattr(cls, name, _Constant(owner, name, value))
    return cls


Port = type("Port", (), {letter: index for index, letter in enumerate("ABCDEF")})
Direction = _constants("Direction", (("CLOCKWISE", 1), ("COUNTERCLOCKWISE", -1)))
Stop = _constants("Stop", (("COAST", "coast"), ("BRAKE", "brake"), ("HOLD", "hold"), ("NONE", "continue"),
                           ("COAST_SMART", "smart_coast"), ("BRAKE_SMART", "smart_brake")))
Button = _constants("Button", (("LEFT", 0), ("RIGHT", 1), ("CENTER", 2), ("BLUETOOTH", 3), ("LEFT_PLUS", 4),
                               ("LEFT_MINUS", 5), ("RIGHT_PLUS", 6), ("RIGHT_MINUS", 7)))
Side = _constants("Side", (("TOP", 0), ("RIGHT", 1), ("BOTTOM", 2), ("LEFT", 3), ("FRONT", 4), ("BACK", 5)))
Axis = _constants("Axis", (("X", 0), ("Y", 1), ("Z", 2)))


class Color:
    """A colour by hue (0..359), saturation and value (0..100)."""

    def __init__(self, h, s=100, v=100):
        self.h = number(h, "Color") % 360
        self.s = number(s, "Color")
        self.v = number(v, "Color")
        self.name = None

    def __repr__(self):
        return "Color.%s" % self.name if self.name else "Color(h=%g, s=%g, v=%g)" % (self.h, self.s, self.v)

    def __eq__(self, other):
        return isinstance(other, Color) and (self.h, self.s, self.v) == (other.h, other.s, other.v)

    def __hash__(self):
        return hash((self.h, self.s, self.v))

    def rgb(self):
        h, s, v = self.h / 60.0, self.s / 100.0, self.v / 100.0
        c = v * s
        x = c * (1 - abs(h % 2 - 1))
        r, g, b = [(c, x, 0), (x, c, 0), (0, c, x), (0, x, c), (x, 0, c), (c, 0, x)][int(h) % 6]
        m = v - c
        return (int(round((r + m) * 255)) << 16) | (int(round((g + m) * 255)) << 8) | int(round((b + m) * 255))


for _name, _hsv in (("RED", (0, 100, 100)), ("ORANGE", (30, 100, 100)), ("YELLOW", (60, 100, 100)),
                    ("GREEN", (120, 100, 100)), ("CYAN", (180, 100, 100)), ("BLUE", (240, 100, 100)),
                    ("VIOLET", (270, 100, 100)), ("MAGENTA", (300, 100, 100)), ("WHITE", (0, 0, 100)),
                    ("GRAY", (0, 0, 50)), ("BLACK", (0, 0, 10)), ("NONE", (0, 0, 0))):
    _colour = Color(*_hsv)
    _colour.name = _name
    setattr(Color, _name, _colour)

# The hub's colour numbers (as "sensor.read" answers them) in Pybricks colours.
_SEEN = {0: "BLACK", 1: "MAGENTA", 2: "VIOLET", 3: "BLUE", 4: "CYAN", 5: "CYAN", 6: "GREEN", 7: "YELLOW",
         8: "ORANGE", 9: "RED", 10: "WHITE"}


def _icon(rows):
    return [[100 if c == "9" else 0 for c in row] for row in rows.split()]


Icon = type("Icon", (), {
    "HEART": _icon("09090 99999 99999 09990 00900"),
    "HAPPY": _icon("00000 09090 00000 90009 09990"),
    "SAD": _icon("00000 09090 00000 09990 90009"),
    "UP": _icon("00900 09990 90909 00900 00900"),
    "DOWN": _icon("00900 00900 90909 09990 00900"),
    "LEFT": _icon("00900 09000 99999 09000 00900"),
    "RIGHT": _icon("00900 00090 99999 00090 00900"),
    "TRUE": _icon("00000 00009 00090 90900 09000"),
    "FALSE": _icon("90009 09090 00900 09090 90009"),
    "SQUARE": _icon("99999 90009 90009 90009 99999"),
    "CIRCLE": _icon("09990 90009 90009 90009 09990"),
    "EMPTY": _icon("00000 00000 00000 00000 00000"),
    "FULL": _icon("99999 99999 99999 99999 99999"),
})


def _stop(then, name):
    if not isinstance(then, _Constant) or then._owner != "Stop":
        raise TypeError(tr("%s: ожидается Stop.COAST, Stop.BRAKE, Stop.HOLD или Stop.NONE") % name)
    return then.value


def install(kelvaris, field):
    call = field.call

    module = spike_modules.new_module

    def finish(awaitable, wait):
        """A motion's end: an awaitable in a task, else waited here."""
        if field.tasks:
            return awaitable if wait else Awaitable(None)
        if wait:
            field.block(awaitable.__await__())
        return None

    def pause(ms):
        return finish(Awaitable(sleep_steps(field, max(0, number(ms, "wait")) / 1000.0)), True)

    pybricks = module("pybricks", "Pybricks.", package=True)
    pybricks.version = ("kelvaris", "field", "3")

    # --- parameters -------------------------------------------------------------
    parameters = module("pybricks.parameters", tr("Параметры Pybricks."))
    for name, value in (("Port", Port), ("Direction", Direction), ("Stop", Stop), ("Color", Color),
                        ("Button", Button), ("Side", Side), ("Axis", Axis), ("Icon", Icon)):
        setattr(parameters, name, value)
    pybricks.parameters = parameters

    # --- tools ------------------------------------------------------------------
    tools = module("pybricks.tools", tr("Время и задачи Pybricks."))

    class StopWatch:
        def __init__(self):
            self._start = field.now()
            self._paused = None

        def time(self):
            end = self._paused if self._paused is not None else field.now()
            return int(round((end - self._start) * 1000))

        def pause(self):
            if self._paused is None:
                self._paused = field.now()

        def resume(self):
            if self._paused is not None:
                self._start += field.now() - self._paused
                self._paused = None

        def reset(self):
            self._start = field.now()
            if self._paused is not None:
                self._paused = self._start

    def multitask(*coroutines, race=False):
        return Awaitable(lambda: field.drive(list(coroutines), race))

    def run_task(coroutine):
        if not hasattr(coroutine, "send"):
            raise TypeError(tr("run_task: передай вызов async-функции, например run_task(main())"))
        return field.block(field.drive([coroutine]))[0]

    tools.wait = pause
    tools.StopWatch = StopWatch
    tools.multitask = multitask
    tools.run_task = run_task
    pybricks.tools = tools

    # --- pupdevices ---------------------------------------------------------------
    pupdevices = module("pybricks.pupdevices", tr("Моторы и датчики Pybricks."))

    def port_of(value, name):
        return integer(value, name)

    class Motor:
        def __init__(self, port, positive_direction=Direction.CLOCKWISE, gears=None, reset_angle=True,
                     profile=None):
            self._port = port_of(port, "Motor")
            if not call("motor.connected", self._port):
                raise OSError(tr("На порту %s нет мотора.") % "ABCDEF"[self._port])
            if not isinstance(positive_direction, _Constant) or positive_direction._owner != "Direction":
                raise TypeError(tr("Motor: ожидается Direction.CLOCKWISE или Direction.COUNTERCLOCKWISE"))
            self._sign = positive_direction.value
            if reset_angle:
                call("motor.reset_relative_position", self._port, call("motor.position", self._port))

        def _motion(self, status):
            return Awaitable(motion_steps(field, ((self._port, serial_of(status)),)))

        def angle(self):
            return self._sign * call("motor.relative_position", self._port)

        def reset_angle(self, angle=None):
            value = call("motor.position", self._port) if angle is None else self._sign * number(angle, "reset_angle")
            call("motor.reset_relative_position", self._port, value)

        def speed(self, window=100):
            return self._sign * call("motor.velocity", self._port)

        def load(self):
            return 0

        def stalled(self):
            return bool(call("motor.status", self._port).get("stalled"))

        def done(self):
            return not call("motor.busy", self._port)

        def run(self, speed):
            call("motor.run", self._port, self._sign * number(speed, "run"))

        def dc(self, duty):
            call("motor.duty_cycle_set", self._port, self._sign * max(-100, min(100, number(duty, "dc"))))

        def stop(self):
            call("motor.stop", self._port, "coast")

        def brake(self):
            call("motor.stop", self._port, "brake")

        def hold(self):
            call("motor.stop", self._port, "hold")

        def run_time(self, speed, time, then=Stop.HOLD, wait=True):
            status = call("motor.run_for_time", self._port, max(0, number(time, "run_time")),
                          self._sign * number(speed, "run_time"), _stop(then, "run_time"))
            return finish(self._motion(status), wait)

        def run_angle(self, speed, rotation_angle, then=Stop.HOLD, wait=True):
            speed = number(speed, "run_angle")
            turn = number(rotation_angle, "run_angle") * (-1 if speed < 0 else 1) * self._sign
            status = call("motor.target", self._port, turn, abs(speed) or 1, "relative", 0, _stop(then, "run_angle"))
            return finish(self._motion(status), wait)

        def run_target(self, speed, target_angle, then=Stop.HOLD, wait=True):
            status = call("motor.target", self._port, self._sign * number(target_angle, "run_target"),
                          abs(number(speed, "run_target")) or 1, "relative_position", 0, _stop(then, "run_target"))
            return finish(self._motion(status), wait)

        def track_target(self, target_angle):
            self.run_target(500, target_angle, Stop.HOLD, False)

        def run_until_stalled(self, speed, then=Stop.COAST, duty_limit=None):
            action = _stop(then, "run_until_stalled")
            self.run(speed)

            def steps():
                start = field.now()
                while not self.stalled() and field.now() - start < 60:
                    yield field.now() + spike_modules.POLL
                call("motor.stop", self._port, action)
                return self.angle()
            return Awaitable(steps) if field.tasks else field.block(steps())

    class ColorSensor:
        def __init__(self, port):
            self._port = port_of(port, "ColorSensor")
            self.lights = _Lights(self._port, None)

        def color(self, surface=True):
            seen = call("sensor.read", self._port, "color", "color")
            return getattr(Color, _SEEN[seen]) if seen in _SEEN else Color.NONE

        def reflection(self):
            return call("sensor.read", self._port, "color", "reflection")

        def ambient(self):
            raise RuntimeError(tr("ColorSensor.ambient: фоновый свет в 2D-поле не измеряется"))

        def hsv(self, surface=True):
            r, g, b, _ = call("sensor.read", self._port, "color", "rgbi")
            r, g, b = r / 1023.0, g / 1023.0, b / 1023.0
            top, low = max(r, g, b), min(r, g, b)
            h = 0.0
            if top > low:
                if top == r:
                    h = 60 * (((g - b) / (top - low)) % 6)
                elif top == g:
                    h = 60 * ((b - r) / (top - low) + 2)
                else:
                    h = 60 * ((r - g) / (top - low) + 4)
            return Color(int(round(h)), int(round(100 * (top - low) / top)) if top else 0, int(round(100 * top)))

        def detectable_colors(self, colors=None):
            return tuple(colors) if colors is not None else tuple(getattr(Color, n) for n in sorted(set(_SEEN.values())))

    class _Lights:
        def __init__(self, port, kind):
            self._port = port
            self._kind = kind

        def on(self, brightness=100):
            if self._kind is None:
                return
            if isinstance(brightness, (list, tuple)):
                values = [int(number(v, "lights.on")) for v in brightness]
            else:
                values = [int(number(brightness, "lights.on"))] * 4
            call("sensor.output", self._port, self._kind, values)

        def off(self):
            if self._kind is not None:
                call("sensor.output", self._port, self._kind, [0, 0, 0, 0])

    class UltrasonicSensor:
        def __init__(self, port):
            self._port = port_of(port, "UltrasonicSensor")
            self.lights = _Lights(self._port, "distance")

        def distance(self):
            value = call("sensor.read", self._port, "distance", "")
            return 2000 if value is None or value < 0 else int(value)

        def presence(self):
            return False

    class ForceSensor:
        def __init__(self, port):
            self._port = port_of(port, "ForceSensor")

        def force(self):
            return call("sensor.read", self._port, "force", "force") / 10.0

        def distance(self):
            return 8.0 if self.touched() else 0.0

        def pressed(self, force=3):
            return self.force() >= number(force, "pressed")

        def touched(self):
            return bool(call("sensor.read", self._port, "force", "pressed"))

    pupdevices.Motor = Motor
    pupdevices.ColorSensor = ColorSensor
    pupdevices.UltrasonicSensor = UltrasonicSensor
    pupdevices.ForceSensor = ForceSensor
    pybricks.pupdevices = pupdevices

    # --- robotics -------------------------------------------------------------------
    robotics = module("pybricks.robotics", tr("Движение Pybricks."))

    class DriveBase:
        def __init__(self, left_motor, right_motor, wheel_diameter, axle_track):
            if not isinstance(left_motor, Motor) or not isinstance(right_motor, Motor):
                raise TypeError(tr("DriveBase: ожидаются два мотора Motor"))
            self._left = left_motor
            self._right = right_motor
            self._wheel = number(wheel_diameter, "DriveBase")
            self._track = number(axle_track, "DriveBase")
            if self._wheel <= 0 or self._track <= 0:
                raise ValueError(tr("DriveBase: диаметр колеса и колея должны быть больше нуля"))
            self._straight_speed = self._wheel * math.pi * 500 / 360   # mm/s
            self._turn_rate = self._straight_speed * 360 / (math.pi * self._track)   # deg/s
            self._straight_acceleration = None
            self._turn_acceleration = None
            self._gyro = False
            self.reset()

        def _degrees(self, millimetres):
            return millimetres * 360 / (math.pi * self._wheel)

        def _both(self, left_turn, right_turn, left_speed, right_speed, then, wait):
            runs = []
            action = _stop(then, "DriveBase")
            for motor, turn, speed in ((self._left, left_turn, left_speed), (self._right, right_turn, right_speed)):
                status = call("motor.target", motor._port, motor._sign * turn, abs(speed) or 1, "relative", 0, action)
                runs.append((motor._port, serial_of(status)))
            return finish(Awaitable(motion_steps(field, runs)), wait)

        def straight(self, distance, then=Stop.BRAKE, wait=True):
            turn = self._degrees(number(distance, "straight"))
            speed = self._degrees(self._straight_speed)
            return self._both(turn, turn, speed, speed, then, wait)

        def turn(self, angle, then=Stop.BRAKE, wait=True):
            turn = number(angle, "turn") * self._track / self._wheel
            speed = self._turn_rate * self._track / self._wheel
            return self._both(turn, -turn, speed, speed, then, wait)

        def curve(self, radius, angle, then=Stop.BRAKE, wait=True):
            radius = number(radius, "curve")
            angle = number(angle, "curve")
            left = self._degrees(math.radians(angle) * (radius + self._track / 2))
            right = self._degrees(math.radians(angle) * (radius - self._track / 2))
            fastest = max(abs(left), abs(right)) or 1
            speed = self._degrees(self._straight_speed)
            return self._both(left, right, speed * abs(left) / fastest, speed * abs(right) / fastest, then, wait)

        def drive(self, speed, turn_rate):
            speed = number(speed, "drive")
            turn = math.radians(number(turn_rate, "drive")) * self._track / 2
            for motor, millimetres in ((self._left, speed + turn), (self._right, speed - turn)):
                call("motor.run", motor._port, motor._sign * self._degrees(millimetres))

        def stop(self):
            self._left.stop()
            self._right.stop()

        def brake(self):
            self._left.brake()
            self._right.brake()

        def _travel(self):
            return (self._left.angle() - self._zero[0], self._right.angle() - self._zero[1])

        def distance(self):
            left, right = self._travel()
            return int(round((left + right) / 2 * math.pi * self._wheel / 360))

        def angle(self):
            left, right = self._travel()
            return int(round((left - right) / 2 * self._wheel / self._track))

        def state(self):
            speed = (self._left.speed() + self._right.speed()) / 2 * math.pi * self._wheel / 360
            rate = (self._left.speed() - self._right.speed()) / 2 * self._wheel / self._track
            return (self.distance(), int(round(speed)), self.angle(), int(round(rate)))

        def reset(self, distance=0, angle=0):
            self._zero = (self._left.angle(), self._right.angle())

        def done(self):
            return self._left.done() and self._right.done()

        def stalled(self):
            return self._left.stalled() or self._right.stalled()

        def use_gyro(self, use_gyro):
            self._gyro = bool(use_gyro)

        def settings(self, straight_speed=None, straight_acceleration=None, turn_rate=None, turn_acceleration=None):
            if straight_speed is None and straight_acceleration is None and turn_rate is None \
                    and turn_acceleration is None:
                return (self._straight_speed, self._straight_acceleration or 0, self._turn_rate,
                        self._turn_acceleration or 0)
            if straight_speed is not None:
                self._straight_speed = abs(number(straight_speed, "settings"))
            if straight_acceleration is not None:
                self._straight_acceleration = number(straight_acceleration, "settings")
            if turn_rate is not None:
                self._turn_rate = abs(number(turn_rate, "settings"))
            if turn_acceleration is not None:
                self._turn_acceleration = number(turn_acceleration, "settings")
            return None

    robotics.DriveBase = DriveBase
    robotics.GyroDriveBase = DriveBase
    pybricks.robotics = robotics

    # --- hubs -------------------------------------------------------------------------
    hubs = module("pybricks.hubs", tr("Хабы Pybricks."))

    class _Display:
        def __init__(self):
            self._up = 0

        def orientation(self, up):
            self._up = {"TOP": 0, "RIGHT": 1, "BOTTOM": 2, "LEFT": 3}.get(getattr(up, "_name", ""), 0)
            call("hub.display", "orientation", self._up)

        def off(self):
            call("hub.display", "clear")

        def pixel(self, row, column, brightness=100):
            call("hub.display", "pixel", integer(column, "pixel"), integer(row, "pixel"),
                 int(max(0, min(100, number(brightness, "pixel")))))

        def icon(self, icon):
            rows = [list(row) for row in icon]
            if len(rows) != 5 or any(len(row) != 5 for row in rows):
                raise ValueError(tr("icon: нужна матрица 5 x 5"))
            call("hub.display", "matrix", [int(max(0, min(100, number(v, "icon")))) for row in rows for v in row])

        def char(self, char):
            call("hub.display", "text", str(char)[:1], 100)

        def number(self, number_):
            call("hub.display", "text", str(number_), 100)

        def text(self, text, on=500, off=50):
            text = str(text)
            on = max(0, number(on, "text"))
            off = max(0, number(off, "text"))
            for char in text:
                call("hub.display", "text", char, 100)
                field.sleep(on / 1000.0)
                call("hub.display", "clear")
                field.sleep(off / 1000.0)

        def animate(self, matrices, interval):
            for matrix in matrices:
                self.icon(matrix)
                field.sleep(max(0, number(interval, "animate")) / 1000.0)

    class _Light:
        def on(self, color):
            if not isinstance(color, Color):
                raise TypeError(tr("light.on: ожидается цвет Color"))
            call("hub.display", "status", color.rgb(), 100)

        def off(self):
            call("hub.display", "status", 0, 0)

        def blink(self, color, durations):
            self.on(color)

        def animate(self, colors, interval):
            colors = list(colors)
            if colors:
                self.on(colors[0])

    class _Speaker:
        def volume(self, volume=None):
            if volume is not None:
                call("hub.sound", "volume", int(max(0, min(100, number(volume, "volume")))))

        def beep(self, frequency=500, duration=100):
            duration = int(number(duration, "beep"))
            call("hub.sound", "beep", int(max(0, min(12000, number(frequency, "beep")))), max(0, duration))
            if duration > 0:
                return pause(duration)
            return None

        def play_notes(self, notes, tempo=120):
            for _ in notes:
                field.sleep(60.0 / max(1, number(tempo, "play_notes")) / 4)

    class _Buttons:
        def pressed(self):
            down = set()
            if call("hub.button", 0):
                down.add(Button.LEFT)
            if call("hub.button", 1):
                down.add(Button.RIGHT)
            return down

    class _IMU:
        def ready(self):
            return True

        def stationary(self):
            return bool(call("hub.motion", "stable"))

        def up(self, calibrated=True):
            return Side.TOP

        def tilt(self, calibrated=True):
            return (0, 0)

        def heading(self):
            return call("hub.motion", "heading")

        def reset_heading(self, angle=0):
            call("hub.motion", "reset_yaw", number(angle, "reset_heading") * 10)

        def acceleration(self, axis=None, calibrated=True):
            values = tuple(v * 9.81 for v in call("hub.motion", "acceleration"))
            return values if axis is None else values[axis.value]

        def angular_velocity(self, axis=None, calibrated=True):
            values = tuple(v / 10.0 for v in call("hub.motion", "angular_velocity"))
            return values if axis is None else values[axis.value]

        def settings(self, *args, **kwargs):
            return None

    class _Battery:
        def voltage(self):
            return 8000

        def current(self):
            return 100

    class _System:
        def name(self):
            return "Pybricks Hub"

        def set_stop_button(self, button):
            return None

        def shutdown(self):
            sys.exit(0)

        def storage(self, offset, write=None, read=None):
            return bytes(read or 0) if write is None else None

    class PrimeHub:
        def __init__(self, top_side=Side.TOP, front_side=Side.FRONT, broadcast_channel=None, observe_channels=()):
            self.display = _Display()
            self.light = _Light()
            self.speaker = _Speaker()
            self.buttons = _Buttons()
            self.imu = _IMU()
            self.battery = _Battery()
            self.system = _System()

    class EssentialHub(PrimeHub):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            del self.display
            del self.speaker

    hubs.PrimeHub = PrimeHub
    hubs.InventorHub = PrimeHub
    hubs.EssentialHub = EssentialHub
    pybricks.hubs = hubs

    # --- the hub's MicroPython modules ----------------------------------------------------
    umath = module("umath", tr("Математика хаба."))
    for key in dir(math):
        if not key.startswith("__"):
            setattr(umath, key, getattr(math, key))
    urandom = module("urandom", tr("Случайные числа хаба."))
    for key in ("random", "randint", "randrange", "choice", "uniform", "seed", "getrandbits"):
        setattr(urandom, key, getattr(random, key))
