/*
 * Gives command code a thin layer over World: sensor lookup, positions and buttons are passed
 * straight on, while touch debouncing is worked out here when the sensor models are not the
 * world's own. The platform questions read runtime.desc and fall back to the robot's JSON when
 * that pointer is null. Touch state lives in RobotRuntime slots indexed by port minus one.
 * updateTouchDebounce has to run again as simulation time advances, since a nonzero debounce
 * settles on a later call.
 */
#include "simulation/WorldAccess.h"

#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "world/SensorModels.h"
#include "world/World.h"
#include "world/WorldHelpers.h"
#include "world/model/PlatformProfile.h"
#include "world/model/RobotRecord.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace studio::worldaccess {

namespace {

// Takes whole numbers and numeric strings: 3 and "3" give 3, while 2.5, "x" or a missing value
// give the fallback.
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

const SensorDesc *requireSensor(const World &world, const RobotRuntime &runtime, int port, const QString &type,
                                QString *error)
{
    return world.requireSensor(runtime, port, type, error);
}

QPointF sensorPosition(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor)
{
    return world.sensorPosition(runtime, sensor);
}

void setButtonState(World &world, int robotId, int mask, bool pressed)
{
    world.setButtonState(robotId, mask, pressed);
}

bool touchContact(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor)
{
    return world.sensorModels().collides(world, runtime, sensor);
}

void updateTouchDebounce(World &world, RobotRuntime &r)
{
    const SensorModels &models = world.sensorModels();
    // typeid compares the exact class, so models derived from WorldSensorModels take the loop
    // below.
    if (typeid(models) == typeid(WorldSensorModels)) {
        world.updateTouchDebounce(r); // the world's own contacts: its faster path
        return;
    }
    // The same debounce over other models' contact test.
    const int count = sensorPortCount(r.robot);
    for (const SensorDesc &typed : world.descOf(r).sensors) {
        const QJsonObject &s = typed.source;
        const int p = intValue(s.value(QStringLiteral("port")), 0) - 1;
        // A missing port becomes 0 - 1 = -1 and is skipped before it can index the touch arrays.
        if (p < 0 || p >= count || p >= kSensorSlots
            || s.value(QStringLiteral("type")).toString() != QLatin1String("touch"))
            continue;
        const bool raw = touchContact(world, r, typed);
        if (raw != r.touchRaw[p]) {
            r.touchRaw[p] = raw;
            r.touchChangedAt[p] = world.simulationTime;
        }
        const double debounce =
            std::max(0,
                     intValue(s.value(QStringLiteral("settings")).toObject().value(QStringLiteral("debounceMs")), 20))
            / 1000.0;
        // With the default 20 ms, a contact made at 1.000 s is accepted once simulationTime
        // reaches 1.020 s, and a flip in between restarts the wait. The 1e-9 absorbs
        // floating-point rounding at that boundary.
        if (r.touchPressed[p] != raw && debounce <= world.simulationTime - r.touchChangedAt[p] + 1e-9) {
            r.touchPressed[p] = raw;
            if (raw) {
                r.touchHeld[p] = true;
            } else if (r.touchHeld[p]) {
                // A bump counts at the debounced release, not at the press.
                ++r.touchBumps[p];
                r.touchHeld[p] = false;
            }
        }
    }
}

bool isQueltaRuntime(const RobotRuntime &runtime)
{
    return runtime.desc ? runtime.desc->is(RobotPlatform::Quelta) : isQueltaRobot(runtime.robot);
}

int motorPorts(const RobotRuntime &runtime)
{
    // The record caps its count at its slots; no platform has more ports.
    return runtime.desc ? runtime.desc->motorCount : motorPortCount(runtime.robot);
}

bool motorConnected(const RobotRuntime &runtime, int port)
{
    if (!runtime.desc)
        return isMotorConnected(runtime.robot, port);
    // The range test comes first because a negative port cast to size_t would index far outside
    // the array.
    return port >= 0 && port < kModelledPorts && runtime.desc->connected[size_t(port)];
}

bool brakeAtStop(const MotorState &motor)
{
    return motor.ramped;
}
void setBrakeAtStop(MotorState &motor, bool brake)
{
    motor.ramped = brake;
}
void setSpeedControl(MotorState &motor, bool on)
{
    motor.speedControl = on;
}

} // namespace studio::worldaccess
