// The Quelta controller vocabulary: clock, motors, memory areas, Bluetooth
// values, lamps and light LEDs; readings and device commands go on to their
// own files. Also the robot description handed to the Quelta worker.

#include "simulation/RobotCommands.h"
#include "core/Localization.h"
#include "simulation/QueltaArguments.h"

#include "core/PlatformCatalog.h"
#include "devices/CarGeometry.h"
#include "devices/QueltaPresets.h"
#include "world/SensorGeometry.h"
#include "world/World.h"
#include "world/WorldHelpers.h"
#include "world/model/RobotRecord.h"

#include <cmath>

namespace studio {

namespace {

// Kept untranslated and passed through translate when an error is reported, because this constant
// is built before main runs.
const QString kRange = QStringLiteral("Значение вне допустимого диапазона.");

// Gives three areas one set of operations: "cells" is a numbered store, while "targets" and
// "encoders" are views of the live motors. The presence and value of the entry are worked out
// first, then the operation is chosen by name, and what is left at the end is "set".
QJsonValue memoryCommand(RobotRuntime &r, const QString &name, QueltaArguments &a)
{
    const QString area = a.text(0);
    const bool cells = area == QLatin1String("cells");
    if (!cells && area != QLatin1String("targets") && area != QLatin1String("encoders")) {
        a.error = Localization::tr("Неизвестная память робота.");
        return QJsonValue::Null;
    }
    const int index = a.port(1, cells ? 156 : qlMotorPortCount(r.robot));
    // A failed index comes back as 1, so without this test the command would act on the first
    // entry.
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    const QString key = QString::number(index);
    // Ports count from 1 and the motor array from 0. The pointer stays null for cells, whose
    // branches never use it.
    MotorState *motor = cells ? nullptr : &r.motors[size_t(index - 1)];
    bool present;
    QJsonValue value;
    if (cells) {
        present = r.cells.contains(key);
        value = r.cells.value(key);
    } else if (area == QLatin1String("targets")) {
        // A target exists only while the motor is moving towards it; once the move ends,
        // "contains" answers false and "get" reports an error.
        present = motor->busy;
        value = motor->targetPosition;
    } else {
        present = true;
        value = motor->encoder;
    }
    if (name == QLatin1String("contains"))
        return present;
    if (name == QLatin1String("get")) {
        if (!present)
            a.error = Localization::tr("Ячейка не содержит значения.");
        return present ? value : QJsonValue(QJsonValue::Null);
    }
    // The fallback is returned as it was passed, with no check of type or range; a missing one
    // gives null.
    if (name == QLatin1String("get_default"))
        return present ? value : a.at(2);
    // From here on the operation writes, and only finite numbers within the limits are stored.
    const double stored = a.number(2, -1e12, 1e12);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    if (cells) {
        r.cells.insert(key, stored);
    } else if (area == QLatin1String("targets")) {
        // The motor model runs at the commanded power, so the power points
        // at the target (full power from rest); a target already reached
        // completes at once.
        const double toGo = stored - motor->encoder;
        motor->targetPosition = stored;
        motor->speedControl = false;
        if (toGo == 0) {
            motor->busy = false;
            motor->power = 0;
            motor->commandedSpeed = 0;
        } else {
            // Keeps the size of the present power and takes only the direction from the distance.
            // With encoder 100 and a new target of 40, power 30 becomes -30 and power 0 becomes
            // -100.
            const double magnitude = motor->power == 0 ? 100 : std::abs(motor->power);
            motor->power = std::copysign(magnitude, toGo);
            motor->busy = true;
        }
    } else {
        motor->encoder = stored;
    }
    return QJsonValue::Null;
}

// Sets raw power on one motor and ends its target move.
QJsonValue motorCommand(RobotRuntime &r, QueltaArguments &a)
{
    const int port = a.port(0, qlMotorPortCount(r.robot));
    // The wide range lets any number of ordinary size through, to be clamped below: 250 runs at
    // 100 instead of failing.
    const double speed = a.number(1, -1e300, 1e300);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    MotorState &m = r.motors[size_t(port - 1)];
    if (!World::isMotorConnected(r.robot, port - 1)) {
        // Zero is accepted on a port without a motor, so a program can stop all its ports without
        // an error.
        if (speed != 0) {
            a.error = Localization::tr("Этот порт занят датчиком или мотор отключён.");
            return QJsonValue::Null;
        }
        m.speed = m.commandedSpeed = m.power = 0;
        m.busy = false;
        return QJsonValue::Null;
    }
    m.power = clampValue(speed, -100, 100);
    m.speedControl = false;
    m.busy = false;
    // Driving any connected motor directly, even with zero, removes the stored line following
    // entry.
    r.devices.remove(QStringLiteral("lineFollow"));
    return QJsonValue::Null;
}

// Sends a number to the partner in two ways: as its latest received value, which get_bluetooth
// returns, and as a message in its mailbox. Without a partner the value is only recorded as sent,
// and that is no error.
QJsonValue bluetooth(World &world, RobotRuntime &r, QueltaArguments &a)
{
    const double value = a.number(0, -1e300, 1e300);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    r.bluetoothSent = value;
    const int partnerId = r.bluetoothPeer;
    RobotRuntime *partner = partnerId >= 0 ? world.mutableRobot(partnerId) : nullptr;
    if (partner) {
        partner->bluetoothReceived = value;
        QJsonArray &queue = partner->mailboxes[QStringLiteral("quelta")];
        // Trimming to 255 leaves room for the new message, so the queue ends with at most 256.
        while (queue.size() > 255)
            queue.removeFirst();
        // Mail values are stored as text; 17 significant digits are enough to read the same double
        // back.
        queue.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("number")},
                                 {QStringLiteral("value"), QString::asprintf("%.17g", value)}});
    }
    return QJsonValue::Null;
}

// Handles three commands on a sensor port: set_lamp needs an LED there, the other two a light,
// colour or line sensor. The type is tested here because the sensor is looked up without naming a
// kind.
QJsonValue lampsAndLeds(const World &world, RobotRuntime &r, const QString &name, QueltaArguments &a)
{
    const int port = a.port(0, qlSensorPortCount(r.robot));
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    const SensorDesc *sensor = world.requireSensor(r, port, QString(), &a.error);
    if (!sensor)
        return QJsonValue::Null;
    const QString type = sensor->type;
    const QString key = QString::number(port);
    if (name == QLatin1String("set_lamp")) {
        if (type != QLatin1String("led")) {
            a.error = Localization::tr("На этом порту не установлен светодиод.");
            return QJsonValue::Null;
        }
        const double colour = a.number(1, 0, 7);
        // Replaces the general range message, so a wrong type, a value out of range and a fraction
        // all give the same text.
        if (!a.error.isEmpty() || colour != std::floor(colour)) {
            a.error = Localization::tr("Цвет светодиода должен быть целым 0–7.");
            return QJsonValue::Null;
        }
        setProgramStateEntry(r, QStringLiteral("lamps"), key, int(colour));
        return QJsonValue::Null;
    }
    if (type != QLatin1String("light") && type != QLatin1String("color") && type != QLatin1String("line")) {
        a.error = Localization::tr("На порту нужен датчик света, цвета или линии.");
        return QJsonValue::Null;
    }
    if (name == QLatin1String("set_light_led")) {
        setProgramStateEntry(r, QStringLiteral("lightLeds"), key, variantTruth(a.at(1)));
        return QJsonValue::Null;
    }
    // The threshold is half the scale for the mounting height: 2000 at height 1, 400 at height 5.
    return queltaLightScale(sensor->heightModules) / 2;
}

} // namespace

// Accepts only JSON numbers: a text such as "5" is refused, and so is a missing argument, which
// at() turns into null.
double QueltaArguments::number(int i, double min, double max)
{
    const QJsonValue v = at(i);
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || d < min || d > max) {
        error = Localization::translate(kRange);
        return min;
    }
    return d;
}

// A fraction is an error but still yields a number, 2 for 2.5, so the caller has to test the error
// before using the result.
int QueltaArguments::integer(int i, double min, double max)
{
    const double d = number(i, min, max);
    if (d != std::floor(d))
        error = Localization::tr("Ожидается целое число.");
    return int(std::trunc(d));
}

// Ports count from 1. With a count of 0 no value can pass, and the result is 1 together with an
// error.
int QueltaArguments::port(int i, int count)
{
    const double d = number(i, 1, count);
    if (d != std::floor(d))
        error = Localization::tr("Ожидается целый номер порта.");
    return int(std::trunc(d));
}

// value() hands out a copy of the inner object, so the changed copy must be inserted again to take
// effect. The entries of other ports are kept.
void setProgramStateEntry(RobotRuntime &r, const QString &key, const QString &portKey, const QJsonValue &value)
{
    QJsonObject inner = r.devices.value(key).toObject();
    inner.insert(portKey, value);
    r.devices.insert(key, inner);
}

// Empty text, "0" and "false" in any letter case are false, and other text is true. Null, arrays
// and objects are false.
bool variantTruth(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString t = value.toString();
        return !t.isEmpty() && t != QLatin1String("0") && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    return false;
}

// Returns the full table value, from 4000 at height 1 down to 800 at height 5; the light_threshold
// command does the halving. Heights outside 1..5 take the nearest end.
int queltaLightScale(int heightModules)
{
    static const int scale[5] = {4000, 3200, 2400, 1600, 800};
    return scale[std::clamp(heightModules, 1, 5) - 1];
}

// Runs one command by name for a Quelta robot. The helpers report failure only through the shared
// error text, which decides at the end whether an answer is returned.
QJsonValue RobotCommands::callQueltaCommand(int robotId, const QString &name, const QJsonArray &args, QString *errorOut)
{
    QString localError;
    // Binds to a local text when the caller passes no pointer, so the code below can write and
    // test the error either way.
    QString &error = errorOut ? *errorOut : localError;
    // A text left from an earlier call would otherwise count as a failure of this one.
    error.clear();
    RobotRuntime *found = m_world.mutableRobot(robotId);
    if (!found || !m_world.descOf(*found).is(RobotPlatform::Quelta)) {
        error = Localization::tr("Команда QUELTA требует робота QUELTA.");
        return QJsonValue::Null;
    }
    RobotRuntime &r = *found;
    QueltaArguments a{args, error};
    QJsonValue answer;
    if (name == QLatin1String("system_time")) {
        answer = m_world.simulationTime;
    } else if (name == QLatin1String("motor")) {
        answer = motorCommand(r, a);
    } else if (name == QLatin1String("initial_cells")) {
        answer = r.cells;
    } else if (name == QLatin1String("contains") || name == QLatin1String("get") || name == QLatin1String("get_default")
               || name == QLatin1String("set")) {
        answer = memoryCommand(r, name, a);
    } else if (name == QLatin1String("read")) {
        const int port = a.port(0, m_world.descOf(r).sensorPortTotal);
        if (error.isEmpty())
            answer = m_world.queltaSensorValue(r, port, a.text(1), a.at(2), &error);
    } else if (name == QLatin1String("device")) {
        if (args.isEmpty())
            error = Localization::tr("Не задана команда устройства.");
        else {
            // The device handler gets its arguments without the command name, so they start at
            // index 0 there. The copy leaves the caller's array intact.
            QJsonArray rest = args;
            rest.removeFirst();
            answer = callQueltaSensorCommand(r, a.text(0), rest, &error);
        }
    } else if (name == QLatin1String("set_bluetooth")) {
        answer = bluetooth(m_world, r, a);
    } else if (name == QLatin1String("get_bluetooth")) {
        answer = r.bluetoothReceived;
    } else if (name == QLatin1String("set_lamp") || name == QLatin1String("set_light_led")
               || name == QLatin1String("light_threshold")) {
        answer = lampsAndLeds(m_world, r, name, a);
    } else {
        error = Localization::tr("Неизвестная команда QUELTA: ") + name;
    }
    // On an error the answer is dropped, even if a helper had already produced one.
    return error.isEmpty() ? answer : QJsonValue(QJsonValue::Null);
}

// Describes the robot for the worker, with defaults for missing fields; an unknown robot or one of
// another platform gives an empty object.
QJsonObject RobotCommands::queltaRobotConfig(int robotId) const
{
    const RobotRuntime *r = m_world.findRobot(robotId);
    if (!r || !isQueltaRobot(r->robot))
        return {};
    const QJsonObject &robot = r->robot;
    QJsonObject sensors;
    // Sensors are keyed by port, so of two on the same port the later one stays. Positions are
    // divided by 10: x 45 becomes 4.5.
    for (const QJsonValue &v : robot.value(QLatin1String("sensors")).toArray()) {
        const QJsonObject s = v.toObject();
        const QJsonValue direction = s.value(QLatin1String("direction"));
        sensors.insert(QString::number(s.value(QLatin1String("port")).toInt(0)),
                       QJsonArray{s.value(QLatin1String("type")), s.value(QLatin1String("x")).toDouble(0) / 10,
                                  s.value(QLatin1String("y")).toDouble(0) / 10,
                                  s.value(QLatin1String("angle")).toDouble(0),
                                  s.value(QLatin1String("heightModules")).toInt(1),
                                  direction.isUndefined() ? QStringLiteral("down") : direction.toString()});
    }
    const bool sport = hasSportMotors(robot);
    const bool car = isCarDrive(robot);
    const bool w2Chassis = robot.value(QLatin1String("chassis")) == QJsonValue(QStringLiteral("w2"));
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("T2"));
    // Ports become one-based here. The left mount sign is -1 only for sport motors on a robot that
    // is neither a car nor a W2 chassis. For the model name a car comes before W2, and the
    // controller name is used when neither applies.
    return {{QStringLiteral("count"), qlMotorPortCount(robot)},
            {QStringLiteral("sensor_count"), qlSensorPortCount(robot)},
            {QStringLiteral("left"), portIndex(robot.value(QLatin1String("leftPort"))) + 1},
            {QStringLiteral("right"), portIndex(robot.value(QLatin1String("rightPort"))) + 1},
            {QStringLiteral("sensors"), sensors},
            {QStringLiteral("reversed"), QJsonArray{robot.value(QLatin1String("reverseLeft")).toBool(false),
                                                    robot.value(QLatin1String("reverseRight")).toBool(false)}},
            {QStringLiteral("left_mount_sign"), sport && !car && !w2Chassis ? -1 : 1},
            {QStringLiteral("encoder_ratio"), sport ? 45.0 / 11.0 : 1.0},
            {QStringLiteral("wheel_diameter"), robot.value(QLatin1String("wheelDiameter")).toDouble(56) / 10},
            {QStringLiteral("light_min"), robot.value(QLatin1String("black")).toDouble(100)},
            {QStringLiteral("light_max"), robot.value(QLatin1String("white")).toDouble(1000)},
            {QStringLiteral("controller"), controller},
            {QStringLiteral("model"), car         ? QStringLiteral("Car")
                                      : w2Chassis ? QStringLiteral("W2")
                                                  : controller}};
}

} // namespace studio
