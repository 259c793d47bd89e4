// The SPIKE hub vocabulary of the Python workers: entry and argument rules,
// time and device queries, the distance sensor's LEDs, sensor reads and the
// motor commands; the robot description handed to the worker.

#include "simulation/RobotCommands.h"
#include "core/RobotKinds.h"
#include "core/Localization.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/SpikeArguments.h"
#include "simulation/SpikeHub.h"
#include "simulation/WorldAccess.h"

#include "world/World.h"
#include "world/WorldHelpers.h"
#include "world/model/RobotRecord.h"

#include <cmath>

namespace studio {

using namespace worldaccess;

namespace {

// Kept untranslated, since a constant at namespace scope is built before main runs;
// SpikeArguments::number translates it at the moment of the error.
const QString kRange = QStringLiteral("Значение SPIKE вне допустимого диапазона.");

// The robot's record files a SPIKE hub under the Ev3 platform and tells it apart by its
// controller. The world's description has a Spike platform of its own, which callSpikeCommand
// tests as well.
bool isSpikeRobot(const QJsonObject &robot)
{
    return recordPlatform(robot) == RobotPlatform::Ev3 && robotController(robot) == Controller::Spike;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double nearest(double v)
{
    return std::round(v);
}

// Port 0 is the letter A. A port without an entry in motorTypes counts as not medium.
bool isMedium(const QJsonObject &robot, int port)
{
    return robot.value(QLatin1String("motorTypes")).toObject().value(QString(QChar(65 + port)))
           == QJsonValue(QStringLiteral("medium"));
}

// Records number sensor ports from 1, the commands from 0. A sensor with no numeric port reads as
// -1 and matches nothing; an empty object means that no sensor was found.
QJsonObject firstSensorOn(const QJsonObject &robot, int port)
{
    for (const QJsonValue &v : robot.value(QLatin1String("sensors")).toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value(QLatin1String("port")).toDouble(-1) == port + 1)
            return s;
    }
    return {};
}

// The serial goes up with every run and stop command, so a caller can tell whether the motor has
// been given another command since its own.
QJsonObject status(const World &world, const RobotRuntime &r, const MotorState &m)
{
    const double now = world.simulationTime;
    // m.busy covers moves to a position, until covers timed runs; a plain motor.run sets neither
    // and is not busy. The 1e-9 keeps a rounding remainder from holding a finished run busy.
    const bool busy = m.busy || (m.until >= 0 && m.until > now + 1e-9);
    return {
        {QStringLiteral("serial"), double(m.commandState)},
        {QStringLiteral("busy"), busy},
        {QStringLiteral("stalled"), m.busy && std::abs(m.speed) < 0.01 && (r.mechanismBlocked || r.steeringBlocked)},
        {QStringLiteral("running"), std::abs(m.speed) > 0.01},
        {QStringLiteral("relative_position"), m.encoder},
        {QStringLiteral("velocity"), m.speed}};
}

// Actions other than the two coasting ones, "hold" and "continue" included, set the brake. With
// the brake the speed drops to 0 at once; when coasting it is left as it is, and only the
// commanded speed and power are cleared.
void stopMotor(MotorState &m, const QString &action)
{
    m.stopAction = action;
    m.acceleration = m.deceleration = 0;
    setBrakeAtStop(m, action != QLatin1String("coast") && action != QLatin1String("smart_coast"));
    m.commandedSpeed = 0;
    m.power = 0;
    m.busy = false;
    m.until = -1;
    if (brakeAtStop(m))
        m.speed = 0;
    ++m.commandState;
}

// What a run command asks of its motor.
struct RunPlan
{
    // The defaults describe a run without an end: until = -1 means no time limit, and an index of
    // -1 means that the command takes no such argument. planRun fills the plan and startRun
    // applies it, so a bad argument is found before the motor is touched.
    double target = 0;
    double v = 0;
    double until = -1;
    double acceleration = 0, deceleration = 0;
    QString action = QStringLiteral("brake");
    bool positional = false;
    int accelerationIndex = -1, decelerationIndex = -1;
};

// The target of a move to a position, relative or absolute (by the shortest
// way or the direction asked), and its signed speed; false with the error.
bool planPosition(const MotorState &m, SpikeArguments &a, RunPlan &p)
{
    p.positional = true;
    const double position = a.number(1, -2147483647, 2147483647);
    p.v = a.number(2, -5000, 5000);
    // Any mode that is not a string, a missing one included, means "relative"; a missing direction
    // is 0, the shortest way.
    const QString mode = a.at(3).isString() ? a.text(3) : QStringLiteral("relative");
    const int direction = a.integer(4, 0, 3, 0);
    p.action = a.stopAction(5);
    p.accelerationIndex = 6;
    p.decelerationIndex = 7;
    if (mode == QLatin1String("relative")) {
        p.target = m.encoder + position;
    } else if (mode == QLatin1String("relative_position")) {
        p.target = position;
    } else if (mode == QLatin1String("absolute")) {
        // std::fmod keeps the sign of its argument, so -90 stays -90 and needs the extra turn to
        // become 270.
        const auto wrap = [](double x) {
            double w = std::fmod(x, 360.0);
            return w < 0 ? w + 360 : w;
        };
        // relativeZero holds what resets took out of the encoder; adding it back gives an angle
        // that resets do not shift.
        const double current = wrap(m.encoder + m.relativeZero);
        // The remainder lies within -180 to 180: from 350 to 10 the difference of -340 becomes 20,
        // a short step forward over zero.
        double d = std::remainder(wrap(position) - current, 360.0);
        // Direction 1 forces a forward way and 2 a backward one, so the 20 of a step from 350 to
        // 10 becomes -340 under 2. Direction 3 takes the long way round; already at the angle, it
        // makes a full turn, while the others stay put.
        if (direction == 1 && d < 0)
            d += 360;
        else if (direction == 2 && d > 0)
            d -= 360;
        else if (direction == 3)
            d = d > 0 ? d - 360 : d + 360;
        p.target = m.encoder + d;
    } else {
        a.error = Localization::tr("Неизвестный режим позиции SPIKE.");
        return false;
    }
    // At zero speed a move with distance left would never arrive, so it is refused; already at the
    // target, zero is accepted.
    const double toGo = p.target - m.encoder;
    if (std::abs(toGo) > 1e-9 && p.v == 0) {
        a.error = Localization::tr("Для движения SPIKE задай ненулевую скорость.");
        return false;
    }
    // The sign of the given speed is ignored and the way to go decides: -500 with 90 degrees ahead
    // becomes 500.
    p.v = toGo == 0 ? 0 : std::copysign(std::abs(p.v), toGo);
    return true;
}

// The plan of one of the four run commands; false with the error.
bool planRun(const MotorState &m, const QString &name, double now, SpikeArguments &a, RunPlan &p)
{
    // Runs that are not positional keep the present encoder value as their target. The last branch
    // takes any other name as a move to a position; motorCommand lets only motor.target get that
    // far.
    p.target = m.encoder;
    if (name == QLatin1String("motor.run")) {
        p.v = a.number(1, -5000, 5000);
        p.accelerationIndex = 2;
    } else if (name == QLatin1String("motor.duty_cycle_set")) {
        p.v = a.number(1, -100, 100);
    } else if (name == QLatin1String("motor.run_for_time")) {
        const double ms = a.number(1, 0, 2147483647);
        p.v = a.number(2, -5000, 5000);
        p.action = a.stopAction(3);
        p.accelerationIndex = 4;
        p.decelerationIndex = 5;
        p.until = now + ms / 1000;
    } else if (!planPosition(m, a, p)) {
        return false;
    }
    // An absent or null value leaves 0 in the plan, though a given one must be at least 1.
    if (p.accelerationIndex >= 0 && a.present(p.accelerationIndex))
        p.acceleration = a.number(p.accelerationIndex, 1, 10000);
    if (p.decelerationIndex >= 0 && a.present(p.decelerationIndex))
        p.deceleration = a.number(p.decelerationIndex, 1, 10000);
    // The readers go on after a failure, so this one test covers all the arguments read above.
    return a.error.isEmpty();
}

// The motor takes the plan; a move with nothing to go, or a time already
// up, ends at once.
void startRun(MotorState &m, const RunPlan &p, const QString &name, double rate, double now)
{
    ++m.commandState;
    m.acceleration = p.acceleration;
    m.deceleration = p.deceleration;
    m.stopAction = p.action;
    m.until = p.until;
    // Only a move to a position sets busy here; a timed run is shown as busy by status through
    // until.
    m.busy = p.positional && std::abs(p.target - m.encoder) > 1e-9;
    m.targetPosition = p.target;
    setBrakeAtStop(m, p.action != QLatin1String("coast") && p.action != QLatin1String("smart_coast"));
    setSpeedControl(m, name != QLatin1String("motor.duty_cycle_set"));
    m.commandedSpeed = p.v;
    // Under speed control the power is the speed as a share of the motor's top rate: 525 of 1050
    // gives 50. A duty cycle is already a percentage and goes in unchanged.
    m.power = m.speedControl ? clampValue(p.v / rate * 100, -100, 100) : p.v;
    // With "continue" the commanded speed survives: a run of 0 ms loses its end time and the motor
    // keeps turning. Other actions clear speed and power here.
    if ((p.positional && !m.busy) || (p.until >= 0 && p.until <= now)) {
        m.until = -1;
        if (p.action != QLatin1String("continue")) {
            m.commandedSpeed = m.power = 0;
            if (brakeAtStop(m))
                m.speed = 0;
        }
    }
}

// The four run commands. Null with the error when an argument fails.
QJsonValue runMotor(World &world, RobotRuntime &r, int port, const QString &name, SpikeArguments &a)
{
    MotorState &m = r.motors[size_t(port)];
    const double now = world.simulationTime;
    RunPlan plan;
    // Returning before startRun leaves the motor and any synchronised drive as they were.
    if (!planRun(m, name, now, a, plan))
        return QJsonValue::Null;
    startRun(m, plan, name, world.descOf(r).maxRate[size_t(port)], now);
    // A successful run command to a single motor ends the synchronised drive.
    r.motorSync.active = false;
    return status(world, r, m);
}

QJsonValue motorCommand(World &world, RobotRuntime &r, int port, const QString &name, SpikeArguments &a)
{
    const bool connected = world.descOf(r).connected[size_t(port)];
    if (name == QLatin1String("motor.connected"))
        return connected;
    if (!connected) {
        // Stopping a port without a motor gives null and no error; every other command except
        // motor.connected fails there.
        if (name != QLatin1String("motor.stop"))
            a.error = Localization::tr("Порт SPIKE занят датчиком или мотор отключён.");
        return QJsonValue::Null;
    }
    MotorState &m = r.motors[size_t(port)];
    if (name == QLatin1String("motor.status"))
        return status(world, r, m);
    if (name == QLatin1String("motor.busy"))
        return status(world, r, m).value(QLatin1String("busy"));
    if (name == QLatin1String("motor.relative_position"))
        return nearest(m.encoder);
    if (name == QLatin1String("motor.position")) {
        // Rounds first, then folds into -180 to 179: 190 gives 370, then 10, then -170. Exactly
        // 180 comes out as -180.
        double w = std::fmod(nearest(m.encoder + m.relativeZero) + 180, 360.0);
        if (w < 0)
            w += 360;
        return w - 180;
    }
    if (name == QLatin1String("motor.velocity"))
        return nearest(m.speed);
    if (name == QLatin1String("motor.duty_cycle"))
        return nearest(m.power);
    if (name == QLatin1String("motor.reset_relative_position")) {
        const double value = a.number(1, -2147483647, 2147483647, 0);
        if (!a.error.isEmpty())
            return QJsonValue::Null;
        // Moves the zero without moving the motor. Resetting 100 to 0 adds 100 to relativeZero, so
        // motor.position answers as before; a running move to 250 gets the target 150 and still
        // has 150 to go.
        const double d = m.encoder - value;
        m.relativeZero += d;
        m.encoder = value;
        if (m.busy)
            m.targetPosition -= d;
        return QJsonValue::Null;
    }
    if (name == QLatin1String("motor.stop")) {
        const QString action = a.stopAction(1);
        if (!a.error.isEmpty())
            return QJsonValue::Null;
        stopMotor(m, action);
        return status(world, r, m);
    }
    if (name == QLatin1String("motor.run") || name == QLatin1String("motor.run_for_time")
        || name == QLatin1String("motor.target") || name == QLatin1String("motor.duty_cycle_set"))
        return runMotor(world, r, port, name, a);
    a.error = Localization::tr("Неизвестная команда мотора SPIKE: ") + name;
    return QJsonValue::Null;
}

QJsonValue sensorOutput(World &world, RobotRuntime &r, int port, SpikeArguments &a)
{
    QString sensorError;
    // The world counts sensor ports from 1, hence port + 1.
    const SensorDesc *sensor = world.requireSensor(r, port + 1, QString(), &sensorError);
    if (!sensor) {
        a.error = sensorError;
        return QJsonValue::Null;
    }
    const QString type = sensor->type;
    if (a.text(1) != QLatin1String("distance")
        || (type != QLatin1String("ultrasonic") && type != QLatin1String("sonar"))) {
        a.error = Localization::tr("Светодиоды доступны у датчика расстояния SPIKE.");
        return QJsonValue::Null;
    }
    const QJsonArray lights = a.at(2).toArray();
    if (!a.at(2).isArray() || lights.size() != 4) {
        a.error = Localization::tr("Нужны четыре яркости светодиодов SPIKE.");
        return QJsonValue::Null;
    }
    // All four values are checked before any is stored, so a bad one leaves the earlier lights in
    // place. A fraction such as 50.5 is refused too.
    for (const QJsonValue &v : lights) {
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d != std::floor(d) || d < 0 || d > 100) {
            a.error = Localization::tr("Яркость SPIKE: целое число 0–100.");
            return QJsonValue::Null;
        }
    }
    // The key is the port counted from 0, as in the sensors object of spikeRobotConfig.
    r.sensorOutputs.insert(QString::number(port), lights);
    return QJsonValue::Null;
}

// A sensor in the record takes precedence over a motor on the same port. The result 0 stands for a
// sensor of another type as well as for a port with nothing connected.
int deviceId(const RobotRuntime &r, int port)
{
    const QJsonObject sensor = firstSensorOn(r.robot, port);
    if (!sensor.isEmpty()) {
        const QString type = sensor.value(QLatin1String("type")).toString();
        if (type == QLatin1String("color"))
            return 61;
        if (type == QLatin1String("ultrasonic") || type == QLatin1String("sonar"))
            return 62;
        return type == QLatin1String("touch") ? 63 : 0;
    }
    if (!World::isMotorConnected(r.robot, port))
        return 0;
    return isMedium(r.robot, port) ? 48 : 49;
}

} // namespace

double SpikeArguments::number(int i, double min, double max, std::optional<double> fallback)
{
    const QJsonValue v = at(i);
    // The fallback is returned without a range check, so it may lie outside min and max. Without
    // one, a missing argument is an error.
    if ((v.isNull() || v.isUndefined()) && fallback)
        return *fallback;
    // Only JSON numbers pass; a string such as "5" is an error.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d >= min && d <= max)
            return d;
    }
    error = Localization::translate(kRange);
    return min;
}

int SpikeArguments::integer(int i, double min, double max, std::optional<double> fallback)
{
    // An earlier error is set aside so that the whole-number test sees only this argument's own
    // result. It comes back if this argument passes; otherwise the new error replaces it.
    const QString before = error;
    error.clear();
    const double d = number(i, min, max, fallback);
    if (error.isEmpty() && d != std::floor(d))
        error = Localization::tr("Ожидается целое число SPIKE.");
    if (error.isEmpty())
        error = before;
    return int(std::trunc(d));
}

QString SpikeArguments::stopAction(int i)
{
    const QJsonValue v = at(i);
    // A missing or non-string action means "brake". An unknown string sets the error but is still
    // returned, so the caller must test the error before using it.
    const QString action = v.isString() ? v.toString() : QStringLiteral("brake");
    static const QStringList known = {QStringLiteral("coast"),       QStringLiteral("brake"),
                                      QStringLiteral("hold"),        QStringLiteral("continue"),
                                      QStringLiteral("smart_coast"), QStringLiteral("smart_brake")};
    if (!known.contains(action))
        error = Localization::tr("Неизвестный режим остановки SPIKE.");
    return action;
}

QJsonValue RobotCommands::callSpikeCommand(int robotId, const QString &name, const QJsonArray &args, QString *errorOut)
{
    QString localError;
    // Later steps test the error to decide what to return, so a caller that passes no errorOut
    // still needs a string behind the reference.
    QString &error = errorOut ? *errorOut : localError;
    error.clear();
    RobotRuntime *found = m_world.mutableRobot(robotId);
    if (!found || m_world.descOf(*found).platform != RobotPlatform::Spike || !isSpikeRobot(found->robot)) {
        error = Localization::tr("Команда SPIKE требует контроллер SPIKE.");
        return QJsonValue::Null;
    }
    RobotRuntime &r = *found;
    SpikeArguments a{args, error};
    const int ports = m_world.descOf(r).motorCount;
    // A bad port yields 0, which is a real port; each user must therefore test the error before
    // acting on the result.
    const auto hubPort = [&] { return a.integer(0, 0, ports - 1); };

    if (name == QLatin1String("system_time"))
        return m_world.simulationTime;
    if (name == QLatin1String("device.id")) {
        const int port = hubPort();
        return error.isEmpty() ? QJsonValue(deviceId(r, port)) : QJsonValue(QJsonValue::Null);
    }
    if (name == QLatin1String("hub.light"))
        return spikeHubLight(r, a);
    if (name == QLatin1String("sensor.output")) {
        const int port = hubPort();
        return error.isEmpty() ? sensorOutput(m_world, r, port, a) : QJsonValue(QJsonValue::Null);
    }
    if (name.startsWith(QLatin1String("motor."))) {
        const int port = hubPort();
        if (!error.isEmpty())
            return QJsonValue::Null;
        const QJsonValue answer = motorCommand(m_world, r, port, name, a);
        return error.isEmpty() ? answer : QJsonValue(QJsonValue::Null);
    }
    if (name == QLatin1String("sensor.read")) {
        const int port = hubPort();
        if (!error.isEmpty())
            return QJsonValue::Null;
        return m_world.readSpikeSensor(r, port, a.text(1), a.text(2), &error);
    }
    QJsonValue answer;
    if (name == QLatin1String("hub.button") || name == QLatin1String("hub.button_duration"))
        answer = spikeHubButton(m_world, r, name, a);
    else if (name == QLatin1String("hub.motion"))
        answer = spikeHubMotion(r, a);
    else if (name == QLatin1String("hub.display"))
        answer = spikeHubDisplay(r, a);
    else if (name == QLatin1String("hub.sound"))
        answer = spikeHubSound(m_world, robotId, r, a);
    else
        error = Localization::tr("Неизвестная команда SPIKE: ") + name;
    // An error outweighs whatever the hub call returned, so a caller gets either an answer or an
    // error with null.
    return error.isEmpty() ? answer : QJsonValue(QJsonValue::Null);
}

QJsonObject RobotCommands::spikeRobotConfig(int robotId) const
{
    const RobotRuntime *r = m_world.findRobot(robotId);
    if (!r || !isSpikeRobot(r->robot))
        return {};
    const QJsonObject &robot = r->robot;
    const int count = motorPortCount(robot);
    QJsonArray motorPorts, maxVelocity, ports;
    QJsonObject sensors;
    const QJsonArray sensorList = robot.value(QLatin1String("sensors")).toArray();
    for (int i = 0; i < count; ++i) {
        const QString letter = QString(QChar(65 + i));
        // Filled for every port, connected or not, so the index is the port number; motorPorts
        // lists only the connected ones.
        maxVelocity.append(isMedium(robot, i) ? 1110 : 1050);
        const bool connected = World::isMotorConnected(robot, i);
        if (connected)
            motorPorts.append(i);
        QJsonObject port{{QStringLiteral("port"), i},
                         {QStringLiteral("name"), letter},
                         {QStringLiteral("role"), connected ? QStringLiteral("motor") : QStringLiteral("none")}};
        // A sensor's type replaces the motor or none role. If two sensors name the same port the
        // last one wins here, whereas firstSensorOn takes the first.
        for (const QJsonValue &v : sensorList) {
            const QJsonObject s = v.toObject();
            if (s.value(QLatin1String("port")).toDouble(-1) != i + 1)
                continue;
            port.insert(QStringLiteral("role"), s.value(QLatin1String("type")));
            sensors.insert(QString::number(i), s);
        }
        ports.append(port);
    }
    const auto text = [&](const char *key, const QString &fallback) {
        const QJsonValue v = robot.value(QLatin1String(key));
        return v.isString() ? v.toString() : fallback;
    };
    // Reversed sides become a sign of -1. Missing values fall back to the model "Prime", an empty
    // firmware text, no reversal and a wheel diameter of 56.
    return {{QStringLiteral("controller"), QStringLiteral("SPIKE")},
            {QStringLiteral("count"), count},
            {QStringLiteral("model"), text("spikeModel", QStringLiteral("Prime"))},
            {QStringLiteral("firmware"), text("spikeFirmware", QString())},
            {QStringLiteral("sharedPorts"), true},
            {QStringLiteral("motorPorts"), motorPorts},
            {QStringLiteral("motorMaxVelocity"), maxVelocity},
            {QStringLiteral("ports"), ports},
            {QStringLiteral("sensors"), sensors},
            {QStringLiteral("left"), motorPortIndex(robot.value(QLatin1String("leftPort")).toString())},
            {QStringLiteral("right"), motorPortIndex(robot.value(QLatin1String("rightPort")).toString())},
            {QStringLiteral("left_pair_sign"), robot.value(QLatin1String("reverseLeft")).toBool(false) ? -1 : 1},
            {QStringLiteral("right_pair_sign"), robot.value(QLatin1String("reverseRight")).toBool(false) ? -1 : 1},
            {QStringLiteral("wheel_diameter"), robot.value(QLatin1String("wheelDiameter")).toDouble(56)},
            {QStringLiteral("displayWidth"), 5},
            {QStringLiteral("displayHeight"), 5}};
}

} // namespace studio
