#include "simulation/WorldAccess.h"

#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "world/SensorModels.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace studio::worldaccess {

namespace {

int intValue(const QJsonValue &v, int fallback)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        return std::isfinite(d) && std::trunc(d) == d ? int(d) : fallback;
    }
    if (v.isString()) {
        bool ok = false;
        const int n = v.toString().toInt(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

} // namespace

QJsonObject requireSensor(const QJsonObject &robot, int port, const QString &type, QString *error)
{
    const int count = sensorPortCount(robot);
    if (port < 1 || port > count) {
        setError(error, QStringLiteral("Порт датчика должен быть от 1 до %1.").arg(count));
        return {};
    }
    const QJsonArray sensors = robot.value(QStringLiteral("sensors")).toArray();
    for (const QJsonValue &v : sensors) {
        const QJsonObject s = v.toObject();
        const QJsonValue p = s.value(QStringLiteral("port"));
        if (!isWholeNumber(p) || p.toInt() != port)
            continue;
        const QString t = s.value(QStringLiteral("type")).toString();
        bool ok = type.isEmpty() || t == type;
        if (type == QLatin1String("ultrasonic"))
            ok = t == QLatin1String("ultrasonic") || t == QLatin1String("sonar");
        else if (type == QLatin1String("color"))
            ok = t == QLatin1String("color") || t == QLatin1String("light") || t == QLatin1String("nxt_light");
        else if (type == QLatin1String("touch"))
            ok = t == QLatin1String("touch") || t == QLatin1String("nxt_touch");
        if (!ok) {
            setError(error, QStringLiteral("На S%1 настроен датчик %2, команда требует %3.").arg(port).arg(t, type));
            return {};
        }
        return s;
    }
    setError(error, QStringLiteral("К порту S%1 не подключён датчик. Настрой подключение порта.").arg(port));
    return {};
}

bool isMotorConnected(const QJsonObject &robot, int port) { return World::isMotorConnected(robot, port); }

QPointF sensorPosition(const World &world, const RobotRuntime &runtime, const QJsonObject &sensor)
{
    return world.sensorPosition(runtime, sensor);
}

void setButtonState(World &world, int robotId, int mask, bool pressed)
{
    RobotRuntime *r = world.mutableRobot(robotId);
    if (!r)
        return;
    const int old = r->buttons;
    r->buttons = pressed ? (old | mask) : (old & ~mask);
    const int changed = old ^ r->buttons;
    if (r->robot.value(QStringLiteral("controller")).toString() == QLatin1String("SPIKE")) {
        if (changed & 16)
            r->leftButtonSince = (r->buttons & 16) ? world.simulationTime : -1;
        if (changed & 8)
            r->rightButtonSince = (r->buttons & 8) ? world.simulationTime : -1;
    }
    for (int j = 0; j < 6; ++j) {
        if (!(changed & (1 << j)))
            continue;
        if (r->buttons & (1 << j))
            ++r->buttonPressCounts[j];
        else
            ++r->buttonReleaseCounts[j];
    }
    emit world.advanced();
}

bool touchContact(const World &world, const RobotRuntime &runtime, const QJsonObject &sensor)
{
    const SensorModels *models = world.sensorModels();
    return models ? models->collides(runtime, sensor) : world.touchContact(runtime, sensor);
}

void updateTouchDebounce(const World &world, RobotRuntime &r)
{
    const int count = sensorPortCount(r.robot);
    for (const QJsonValue &v : r.robot.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject s = v.toObject();
        const int p = intValue(s.value(QStringLiteral("port")), 0) - 1;
        if (p < 0 || p >= count || p >= kSensorSlots || s.value(QStringLiteral("type")).toString() != QLatin1String("touch"))
            continue;
        const bool raw = touchContact(world, r, s);
        if (raw != r.touchRaw[p]) {
            r.touchRaw[p] = raw;
            r.touchChangedAt[p] = world.simulationTime;
        }
        const double debounce = std::max(0, intValue(s.value(QStringLiteral("settings")).toObject().value(QStringLiteral("debounceMs")), 20)) / 1000.0;
        if (r.touchPressed[p] != raw && debounce <= world.simulationTime - r.touchChangedAt[p] + 1e-9) {
            r.touchPressed[p] = raw;
            if (raw) {
                r.touchHeld[p] = true;
            } else if (r.touchHeld[p]) {
                ++r.touchBumps[p];
                r.touchHeld[p] = false;
            }
        }
    }
}

bool brakeAtStop(const MotorState &motor) { return motor.ramped; }
void setBrakeAtStop(MotorState &motor, bool brake) { motor.ramped = brake; }
void setSpeedControl(MotorState &motor, bool on) { motor.speedControl = on; }

} // namespace studio::worldaccess
