"""The SPIKE hub's own Python modules in the 2D field (LEGO SPIKE App 3):
hub (port, button, light, light_matrix, motion_sensor, sound), motor,
motor_pair, runloop, color, color_sensor, distance_sensor, force_sensor,
device and the hub's time functions, built on the studio's SPIKE commands
(kelvaris.call) and the field clock (kelvaris.wait).

Ports are the hub's letters A..F, numbered 0..5. A motion that the hub
answers with an awaitable starts at once; awaiting it waits on the field
clock until the motor is done. runloop.run drives coroutines by the field
clock; a plain program may also call the functions without awaiting them.
"""

import sys
import types
from worker_text import tr

EPSILON = 1e-9
POLL = 0.01

STOP_ACTIONS = ("coast", "brake", "hold", "continue", "smart_coast", "smart_brake")


def number(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(tr("%s: ожидается число") % name)
    return value


def integer(value, name):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(tr("%s: ожидается целое число") % name)
    return value


class Field:
    """The studio's commands and the field clock, shared by the modules."""

    def __init__(self, kelvaris):
        self.call = kelvaris.call
        self.wait = kelvaris.wait
        robot = kelvaris.robot if isinstance(kelvaris.robot, dict) else {}
        self.robot = robot
        self.tasks = 0   # coroutines driven just now

    def now(self):
        return float(self.call("system_time"))

    def sleep(self, seconds):
        if seconds > 0:
            self.wait(seconds)

    def block(self, steps):
        """Runs an awaitable's steps here: each step names the field time to
        go on at."""
        while True:
            try:
                until = steps.send(None)
            except StopIteration as done:
                return done.value
            if isinstance(until, (int, float)) and not isinstance(until, bool):
                self.sleep(until - self.now())
            else:
                self.wait(0)

    def drive(self, coroutines, race=False):
        """Steps the coroutines by the field clock until all (or, with race,
        the first) are done; yields the time of the next step."""
        tasks = [[c if hasattr(c, "send") else c.__await__(), 0.0, False, None] for c in coroutines]
        self.tasks += 1
        try:
            while True:
                now = self.now()
                for task in tasks:
                    if task[2] or task[1] > now + EPSILON:
                        continue
                    try:
                        until = task[0].send(None)
                    except StopIteration as done:
                        task[2] = True
                        task[3] = done.value
                        if race:
                            for other in tasks:
                                if not other[2]:
                                    other[0].close()
                            return [t[3] for t in tasks]
                        continue
                    task[1] = until if isinstance(until, (int, float)) and not isinstance(until, bool) else now
                waiting = [t[1] for t in tasks if not t[2]]
                if not waiting:
                    return [t[3] for t in tasks]
                yield max(min(waiting), now)
        finally:
            self.tasks -= 1


class Awaitable:
    """A hub call's answer: the command ran; awaiting it waits for its end."""

    def __init__(self, steps, value=None):
        self._steps = steps
        self._value = value

    def __await__(self):
        if self._steps is None:
            return self._value
        return (yield from self._steps())


def sleep_steps(field, seconds):
    def steps():
        until = field.now() + max(0.0, seconds)
        while field.now() < until - EPSILON:
            yield until
    return steps


def until_steps(field, condition, timeout_ms=0):
    def steps():
        start = field.now()
        while not condition():
            if timeout_ms and (field.now() - start) * 1000 >= timeout_ms:
                return False
            yield field.now() + POLL
        return True
    return steps


# --- the hub's motor states ------------------------------------------------
READY, RUNNING, STALLED, CANCELLED, ERROR, DISCONNECTED = 0, 1, 2, 3, 4, 5


def motion_steps(field, ports_and_serials):
    """Waits until the motors of one motion are done: READY, or CANCELLED when
    another command took a motor over, STALLED when one is held fast."""
    def steps():
        while True:
            busy = False
            for port, serial in ports_and_serials:
                status = field.call("motor.status", port)
                if not isinstance(status, dict):
                    return READY
                if serial is not None and status.get("serial") != serial:
                    return CANCELLED
                if status.get("stalled"):
                    return STALLED
                busy = busy or bool(status.get("busy"))
            if not busy:
                return READY
            yield field.now() + POLL
    return steps


def serial_of(status):
    return status.get("serial") if isinstance(status, dict) else None


def new_module(name, doc, package=False):
    """A module made here and put where `import` finds it."""
    m = types.ModuleType(name)
    m.__doc__ = doc
    if package:
        m.__path__ = []
    sys.modules[name] = m
    return m


def install(kelvaris):
    field = Field(kelvaris)
    call = field.call

    module = new_module

    def port_of(value, name):
        value = integer(value, name)
        return value

    def stop_action(value, name):
        value = integer(value, name)
        if not 0 <= value < len(STOP_ACTIONS):
            raise ValueError(tr("%s: неизвестный способ остановки") % name)
        return STOP_ACTIONS[value]

    def optional(value, name):
        return None if value is None else number(value, name)

    # --- time: the hub's clock is the field's -------------------------------
    import time as host_time
    clock = module("time", tr("Время хаба: часы поля."))
    for key in dir(host_time):
        if not key.startswith("__"):
            setattr(clock, key, getattr(host_time, key))
    clock.sleep = lambda seconds: field.sleep(number(seconds, "sleep"))
    clock.sleep_ms = lambda ms: field.sleep(number(ms, "sleep_ms") / 1000.0)
    clock.sleep_us = lambda us: field.sleep(number(us, "sleep_us") / 1000000.0)
    # Whole ticks of the field clock; the small bias keeps 0.65 s at 650 ms.
    clock.ticks_ms = lambda: int(field.now() * 1000 + 1e-6)
    clock.ticks_us = lambda: int(field.now() * 1000000 + 1e-3)
    clock.ticks_add = lambda ticks, delta: ticks + delta
    clock.ticks_diff = lambda later, earlier: later - earlier
    sys.modules["utime"] = clock

    # --- runloop ------------------------------------------------------------
    runloop = module("runloop", tr("Запуск асинхронной программы хаба."))

    def run(*coroutines):
        for c in coroutines:
            if not hasattr(c, "send"):
                raise TypeError(tr("runloop.run: передай вызов async-функции, например runloop.run(main())"))
        field.block(field.drive(list(coroutines)))

    runloop.run = run
    runloop.sleep_ms = lambda ms: Awaitable(sleep_steps(field, number(ms, "sleep_ms") / 1000.0))
    runloop.until = lambda function, timeout=0: Awaitable(until_steps(field, function, number(timeout, "until")))

    # --- hub ----------------------------------------------------------------
    hub = module("hub", tr("Хаб SPIKE."), package=True)

    port = module("hub.port", tr("Разъёмы хаба."))
    for index, letter in enumerate("ABCDEF"):
        setattr(port, letter, index)
    hub.port = port

    button = module("hub.button", tr("Кнопки хаба."))
    button.LEFT, button.RIGHT = 1, 2

    def pressed(which):
        which = integer(which, "button.pressed")
        if which not in (1, 2):
            return 0
        return int(call("hub.button_duration", which - 1))

    button.pressed = pressed
    hub.button = button

    light = module("hub.light", tr("Подсветка кнопки хаба."))
    light.POWER, light.CONNECT = 0, 1
    light.color = lambda which, colour: call("hub.light", integer(which, "light.color"), integer(colour, "light.color"))
    hub.light = light

    matrix = module("hub.light_matrix", tr("Световая матрица 5 x 5."))
    orientation = {"up": 0}

    def write(text, intensity=100, time_per_character=500):
        text = str(text)
        call("hub.display", "text", text, integer(intensity, "light_matrix.write"))
        return Awaitable(sleep_steps(field, len(text) * number(time_per_character, "light_matrix.write") / 1000.0))

    def show(pixels):
        pixels = [integer(p, "light_matrix.show") for p in pixels]
        call("hub.display", "matrix", pixels)

    def show_image(image):
        show(IMAGES.get(integer(image, "light_matrix.show_image"), [0] * 25))

    def set_orientation(top):
        orientation["up"] = integer(top, "light_matrix.set_orientation")
        call("hub.display", "orientation", orientation["up"])
        return orientation["up"]

    matrix.write = write
    matrix.show = show
    matrix.show_image = show_image
    matrix.clear = lambda: call("hub.display", "clear")
    matrix.set_pixel = lambda x, y, intensity: call("hub.display", "pixel", integer(x, "set_pixel"),
                                                    integer(y, "set_pixel"), integer(intensity, "set_pixel"))
    matrix.get_pixel = lambda x, y: call("hub.display", "get_pixel", integer(x, "get_pixel"), integer(y, "get_pixel"))
    matrix.set_orientation = set_orientation
    matrix.get_orientation = lambda: orientation["up"]
    for index, name in enumerate(IMAGE_NAMES, start=1):
        setattr(matrix, "IMAGE_" + name, index)
    hub.light_matrix = matrix

    motion = module("hub.motion_sensor", tr("Гироскоп и акселерометр хаба."))
    motion.TOP, motion.FRONT, motion.RIGHT, motion.BOTTOM, motion.BACK, motion.LEFT = range(6)
    motion.TAPPED, motion.DOUBLE_TAPPED, motion.SHAKEN, motion.FALLING, motion.UNKNOWN = 0, 1, 2, 3, -1
    motion.tilt_angles = lambda: tuple(call("hub.motion", "tilt_angles"))
    motion.acceleration = lambda raw_unfiltered=False: tuple(call("hub.motion", "acceleration"))
    motion.angular_velocity = lambda raw_unfiltered=False: tuple(call("hub.motion", "angular_velocity"))
    motion.reset_yaw = lambda angle=0: call("hub.motion", "reset_yaw", number(angle, "reset_yaw"))
    motion.set_yaw_face = lambda up: call("hub.motion", "set_yaw_face", integer(up, "set_yaw_face")) or True
    motion.get_yaw_face = lambda: call("hub.motion", "yaw_face")
    motion.up_face = lambda: call("hub.motion", "up_face")
    motion.gesture = lambda: call("hub.motion", "gesture")
    motion.stable = lambda: call("hub.motion", "stable")
    hub.motion_sensor = motion

    sound = module("hub.sound", tr("Звук хаба."))
    sound.ANY, sound.DEFAULT = -2, -1
    sound.WAVEFORM_SINE, sound.WAVEFORM_SAWTOOTH, sound.WAVEFORM_SQUARE, sound.WAVEFORM_TRIANGLE = 1, 3, 2, 4

    def beep(freq=440, duration=500, volume=100, **_):
        duration = integer(duration, "sound.beep")
        call("hub.sound", "beep", integer(freq, "sound.beep"), duration, integer(volume, "sound.beep"))
        return Awaitable(sleep_steps(field, duration / 1000.0))

    sound.beep = beep
    sound.stop = lambda: call("hub.sound", "stop")
    sound.volume = lambda volume: call("hub.sound", "volume", integer(volume, "sound.volume"))
    hub.sound = sound

    hub.device_uuid = lambda: "00000000-0000-0000-0000-000000000000"
    hub.hardware_id = lambda: "kelvaris-field"
    hub.temperature = lambda: 250
    hub.power_off = lambda: sys.exit(0)

    # --- color, color_sensor, distance_sensor, force_sensor, device ----------
    color = module("color", tr("Цвета SPIKE."))
    for index, name in enumerate(("BLACK", "MAGENTA", "PURPLE", "BLUE", "AZURE", "TURQUOISE", "GREEN",
                                  "YELLOW", "ORANGE", "RED", "WHITE")):
        setattr(color, name, index)
    color.UNKNOWN = -1

    color_sensor = module("color_sensor", tr("Датчик цвета."))
    color_sensor.color = lambda p: call("sensor.read", port_of(p, "color_sensor.color"), "color", "color")
    color_sensor.reflection = lambda p: call("sensor.read", port_of(p, "color_sensor.reflection"), "color",
                                             "reflection")
    color_sensor.rgbi = lambda p: tuple(call("sensor.read", port_of(p, "color_sensor.rgbi"), "color", "rgbi"))

    distance_sensor = module("distance_sensor", tr("Датчик расстояния."))
    eyes = {}

    def eye_lights(p):
        return eyes.setdefault(p, [0, 0, 0, 0])

    def show_eyes(p, pixels):
        p = port_of(p, "distance_sensor.show")
        values = [integer(v, "distance_sensor.show") for v in pixels]
        call("sensor.output", p, "distance", values)
        eyes[p] = values

    def set_eye(p, x, y, intensity):
        p = port_of(p, "distance_sensor.set_pixel")
        values = list(eye_lights(p))
        values[integer(y, "set_pixel") * 2 + integer(x, "set_pixel")] = integer(intensity, "set_pixel")
        show_eyes(p, values)

    distance_sensor.distance = lambda p: call("sensor.read", port_of(p, "distance_sensor.distance"), "distance", "")
    distance_sensor.show = show_eyes
    distance_sensor.set_pixel = set_eye
    distance_sensor.get_pixel = lambda p, x, y: eye_lights(p)[integer(y, "get_pixel") * 2 + integer(x, "get_pixel")]
    distance_sensor.clear = lambda p: show_eyes(p, [0, 0, 0, 0])

    force_sensor = module("force_sensor", tr("Датчик силы."))
    force_sensor.force = lambda p: call("sensor.read", port_of(p, "force_sensor.force"), "force", "force")
    force_sensor.raw = force_sensor.force
    force_sensor.pressed = lambda p: bool(call("sensor.read", port_of(p, "force_sensor.pressed"), "force", "pressed"))

    device = module("device", tr("Устройства на разъёмах."))
    device.id = lambda p: call("device.id", port_of(p, "device.id"))
    device.ready = lambda p: True
    device.get_duty_cycle = lambda p: call("motor.duty_cycle", port_of(p, "device.get_duty_cycle")) * 100
    device.set_duty_cycle = lambda p, duty: call("motor.duty_cycle_set", port_of(p, "device.set_duty_cycle"),
                                                 number(duty, "device.set_duty_cycle") / 100.0)
    device.data = lambda p: ()

    # --- motor ----------------------------------------------------------------
    motor = module("motor", tr("Моторы хаба."))
    motor.READY, motor.RUNNING, motor.STALLED, motor.CANCELLED, motor.ERROR, motor.DISCONNECTED = range(6)
    motor.CANCELED = motor.CANCELLED
    motor.COAST, motor.BRAKE, motor.HOLD, motor.CONTINUE, motor.SMART_COAST, motor.SMART_BRAKE = range(6)
    motor.CLOCKWISE, motor.COUNTERCLOCKWISE, motor.SHORTEST_PATH, motor.LONGEST_PATH = range(4)
    # The field's own numbering of the ways to an absolute position.
    ways = {0: 1, 1: 2, 2: 0, 3: 3}

    def motion(*ports_and_serials):
        return Awaitable(motion_steps(field, ports_and_serials))

    def run(p, velocity, *, acceleration=None):
        p = port_of(p, "motor.run")
        call("motor.run", p, number(velocity, "motor.run"), optional(acceleration, "motor.run"))

    def run_for_degrees(p, degrees, velocity, *, stop=1, acceleration=None, deceleration=None):
        p = port_of(p, "motor.run_for_degrees")
        degrees = number(degrees, "motor.run_for_degrees")
        velocity = number(velocity, "motor.run_for_degrees")
        turn = -degrees if velocity < 0 else degrees
        status = call("motor.target", p, turn, abs(velocity), "relative", 0,
                      stop_action(stop, "motor.run_for_degrees"), optional(acceleration, "motor.run_for_degrees"),
                      optional(deceleration, "motor.run_for_degrees"))
        return motion((p, serial_of(status)))

    def run_for_time(p, duration, velocity, *, stop=1, acceleration=None, deceleration=None):
        p = port_of(p, "motor.run_for_time")
        status = call("motor.run_for_time", p, number(duration, "motor.run_for_time"),
                      number(velocity, "motor.run_for_time"), stop_action(stop, "motor.run_for_time"),
                      optional(acceleration, "motor.run_for_time"), optional(deceleration, "motor.run_for_time"))
        return motion((p, serial_of(status)))

    def run_to_absolute_position(p, position, velocity, *, direction=2, stop=1, acceleration=None,
                                 deceleration=None):
        name = "motor.run_to_absolute_position"
        p = port_of(p, name)
        way = integer(direction, name)
        if way not in ways:
            raise ValueError(tr("%s: неизвестное направление") % name)
        status = call("motor.target", p, number(position, name), abs(number(velocity, name)), "absolute",
                      ways[way], stop_action(stop, name), optional(acceleration, name), optional(deceleration, name))
        return motion((p, serial_of(status)))

    def run_to_relative_position(p, position, velocity, *, stop=1, acceleration=None, deceleration=None):
        name = "motor.run_to_relative_position"
        p = port_of(p, name)
        status = call("motor.target", p, number(position, name), abs(number(velocity, name)), "relative_position",
                      0, stop_action(stop, name), optional(acceleration, name), optional(deceleration, name))
        return motion((p, serial_of(status)))

    motor.run = run
    motor.run_for_degrees = run_for_degrees
    motor.run_for_time = run_for_time
    motor.run_to_absolute_position = run_to_absolute_position
    motor.run_to_relative_position = run_to_relative_position
    motor.stop = lambda p, *, stop=1: call("motor.stop", port_of(p, "motor.stop"), stop_action(stop, "motor.stop"))
    motor.absolute_position = lambda p: call("motor.position", port_of(p, "motor.absolute_position"))
    motor.relative_position = lambda p: call("motor.relative_position", port_of(p, "motor.relative_position"))
    motor.reset_relative_position = lambda p, position=0: call(
        "motor.reset_relative_position", port_of(p, "motor.reset_relative_position"),
        number(position, "motor.reset_relative_position"))
    motor.velocity = lambda p: call("motor.velocity", port_of(p, "motor.velocity"))
    motor.get_duty_cycle = lambda p: call("motor.duty_cycle", port_of(p, "motor.get_duty_cycle")) * 100
    motor.set_duty_cycle = lambda p, pwm: call("motor.duty_cycle_set", port_of(p, "motor.set_duty_cycle"),
                                               max(-100.0, min(100.0, number(pwm, "motor.set_duty_cycle") / 100.0)))

    # --- motor_pair -------------------------------------------------------------
    motor_pair = module("motor_pair", tr("Пара моторов для езды."))
    motor_pair.PAIR_1, motor_pair.PAIR_2, motor_pair.PAIR_3 = 0, 1, 2
    pairs = {}
    signs = (-1 if field.robot.get("left_pair_sign") == -1 else 1,
             -1 if field.robot.get("right_pair_sign") == -1 else 1)

    def pair(which, left, right):
        which = integer(which, "motor_pair.pair")
        pairs[which] = (port_of(left, "motor_pair.pair"), port_of(right, "motor_pair.pair"))

    def unpair(which):
        pairs.pop(integer(which, "motor_pair.unpair"), None)

    def paired(which, name):
        ports = pairs.get(integer(which, name))
        if ports is None:
            raise RuntimeError(tr("%s: сначала задай пару моторов вызовом motor_pair.pair") % name)
        return ports

    def steer(steering, velocity, name):
        steering = max(-100.0, min(100.0, number(steering, name)))
        velocity = number(velocity, name)
        left = velocity if steering >= 0 else velocity * (1 + steering / 50.0)
        right = velocity if steering <= 0 else velocity * (1 - steering / 50.0)
        return left, right

    def tank(which, left_velocity, right_velocity, acceleration, name):
        ports = paired(which, name)
        for p, velocity, sign in zip(ports, (number(left_velocity, name), number(right_velocity, name)), signs):
            call("motor.run", p, sign * velocity, optional(acceleration, name))

    def move_tank(which, left_velocity, right_velocity, *, acceleration=None):
        tank(which, left_velocity, right_velocity, acceleration, "motor_pair.move_tank")

    def move(which, steering, *, velocity=360, acceleration=None):
        left, right = steer(steering, velocity, "motor_pair.move")
        tank(which, left, right, acceleration, "motor_pair.move")

    def tank_for_degrees(which, degrees, left_velocity, right_velocity, stop, acceleration, deceleration, name):
        ports = paired(which, name)
        degrees = number(degrees, name)
        velocities = (number(left_velocity, name), number(right_velocity, name))
        fastest = max(abs(v) for v in velocities)
        action = stop_action(stop, name)
        runs = []
        for p, velocity, sign in zip(ports, velocities, signs):
            turn = degrees * (velocity / fastest if fastest else 0) * sign
            status = call("motor.target", p, turn, abs(velocity) or 1, "relative", 0, action,
                          optional(acceleration, name), optional(deceleration, name))
            runs.append((p, serial_of(status)))
        return motion(*runs)

    def tank_for_time(which, duration, left_velocity, right_velocity, stop, acceleration, deceleration, name):
        ports = paired(which, name)
        duration = number(duration, name)
        action = stop_action(stop, name)
        runs = []
        for p, velocity, sign in zip(ports, (number(left_velocity, name), number(right_velocity, name)), signs):
            status = call("motor.run_for_time", p, duration, sign * velocity, action, optional(acceleration, name),
                          optional(deceleration, name))
            runs.append((p, serial_of(status)))
        return motion(*runs)

    def move_for_degrees(which, degrees, steering, *, velocity=360, stop=1, acceleration=None, deceleration=None):
        left, right = steer(steering, velocity, "motor_pair.move_for_degrees")
        return tank_for_degrees(which, degrees, left, right, stop, acceleration, deceleration,
                                "motor_pair.move_for_degrees")

    def move_for_time(which, duration, steering, *, velocity=360, stop=1, acceleration=None, deceleration=None):
        left, right = steer(steering, velocity, "motor_pair.move_for_time")
        return tank_for_time(which, duration, left, right, stop, acceleration, deceleration, "motor_pair.move_for_time")

    def move_tank_for_degrees(which, degrees, left_velocity, right_velocity, *, stop=1, acceleration=None,
                              deceleration=None):
        return tank_for_degrees(which, degrees, left_velocity, right_velocity, stop, acceleration, deceleration,
                                "motor_pair.move_tank_for_degrees")

    def move_tank_for_time(which, duration, left_velocity, right_velocity, *, stop=1, acceleration=None,
                           deceleration=None):
        return tank_for_time(which, duration, left_velocity, right_velocity, stop, acceleration, deceleration,
                             "motor_pair.move_tank_for_time")

    def stop_pair(which, *, stop=1):
        action = stop_action(stop, "motor_pair.stop")
        for p in paired(which, "motor_pair.stop"):
            call("motor.stop", p, action)

    motor_pair.pair = pair
    motor_pair.unpair = unpair
    motor_pair.move = move
    motor_pair.move_tank = move_tank
    motor_pair.move_for_degrees = move_for_degrees
    motor_pair.move_for_time = move_for_time
    motor_pair.move_tank_for_degrees = move_tank_for_degrees
    motor_pair.move_tank_for_time = move_tank_for_time
    motor_pair.stop = stop_pair
    return field


IMAGE_NAMES = ("ROBOT", "HEART", "HEART_SMALL", "HAPPY", "SMILE", "SAD", "CONFUSED", "ANGRY", "ASLEEP",
               "SURPRISED", "SILLY", "FABULOUS", "MEH", "YES", "NO")


def _image(rows):
    return [100 if c == "9" else 0 for c in rows.replace(" ", "")]


IMAGES = {
    1: _image("99999 90909 99999 09090 99999"),
    2: _image("09090 99999 99999 09990 00900"),
    3: _image("00000 09090 09990 00900 00000"),
    4: _image("00000 09090 00000 90009 09990"),
    5: _image("00000 09090 00000 90009 09990"),
    6: _image("00000 09090 00000 09990 90009"),
    7: _image("00000 09090 00000 09090 90909"),
    8: _image("90009 09090 00000 99999 90909"),
    9: _image("00000 99099 00000 09990 00000"),
    10: _image("09090 00000 00900 09090 00900"),
    11: _image("90009 00000 99999 00909 00999"),
    12: _image("99999 99099 00000 09090 00900"),
    13: _image("09090 00000 00099 09900 00000"),
    14: _image("00000 00009 00090 90900 09000"),
    15: _image("90009 09090 00900 09090 90009"),
}
