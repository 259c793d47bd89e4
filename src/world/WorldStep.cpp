// One physics sub-step: per robot the line follower, the motors, the
// mechanism, the drive and the item stage; then the free items and their
// contacts.

#include "world/World.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/QueltaPresets.h"
#include "world/MotorModel.h"
#include "world/PhysicsCache.h"
#include "world/WorldHelpers.h"

#include <cmath>

namespace studio {

namespace {

int mechanismPortOf(const QJsonObject &robot, const QJsonObject &mechanism)
{
    if (isQueltaRobot(robot))
        return portIndex(mechanism.value(QStringLiteral("port")));
    return motorPortIndex(mechanism.value(QStringLiteral("port")).toString(QStringLiteral("A")));
}

} // namespace

const RobotProfile &World::robotProfile(const RobotRuntime &runtime) const
{
    PhysicsCache &cache = physicsCache();
    RobotProfile *p = &cache.scratchProfile;
    bool listed = false;
    if (!robots.isEmpty() && &runtime >= robots.constData() && &runtime < robots.constData() + robots.size()) {
        p = &cache.profiles[size_t(&runtime - robots.constData())];
        listed = true;
        if (p->valid)
            return *p;
    }
    const QJsonObject &robot = runtime.robot;
    *p = RobotProfile();
    p->id = robot.value(QStringLiteral("id")).toInt(0);
    p->quelta = isQueltaRobot(robot);
    p->car = isCarDrive(robot);
    p->vex = isVexRobot(robot);
    p->spike = robot.value(QStringLiteral("controller")) == QJsonValue(QStringLiteral("SPIKE"));
    p->uno = isArduinoUnoRobot(robot);
    p->wear = effectiveWear(robot, m_scene);
    p->encoderRatio = p->quelta && hasSportMotors(robot) ? 45.0 / 11.0 : 1.0;
    p->motorCount = std::min(kMotorSlots, motorPortCount(robot));
    for (int m = 0; m < kMotorSlots; ++m) {
        p->connected[m] = m < p->motorCount && isMotorConnected(robot, m);
        p->maxRate[m] = motorMaxRate(robot, m);
    }
    if (p->quelta && !p->car && robot.value(QStringLiteral("controller")).toString().startsWith(QLatin1String("T2"))) {
        for (const char *key : {"leftPort", "rightPort"}) {
            const int port = portIndex(robot.value(QLatin1String(key)));
            if (port >= 0 && port < kMotorSlots)
                p->t2Drive[port] = true;
        }
    }
    p->leftPort = motorPortIndex(robot.value(QStringLiteral("leftPort")).toString());
    p->rightPort = motorPortIndex(robot.value(QStringLiteral("rightPort")).toString());
    p->mmPerDegree = finiteNumber(robot, QStringLiteral("wheelDiameter"), 56) * M_PI / 360;
    p->track = finiteNumber(robot, QStringLiteral("track"), 120);
    p->leftSign = robot.value(QStringLiteral("reverseLeft")).toBool(false) ? -1 : 1;
    p->rightSign = robot.value(QStringLiteral("reverseRight")).toBool(false) ? -1 : 1;
    const QJsonObject mechanism = robot.value(QStringLiteral("mechanism")).toObject();
    const QString type = mechanism.value(QStringLiteral("type")).toString();
    p->mechanismType = type == QLatin1String("gripper") ? 1 : (type == QLatin1String("kicker") ? 2 : 0);
    p->mechanismPort = mechanismPortOf(robot, mechanism);
    p->mechanismRatio = finiteNumber(mechanism, QStringLiteral("ratio"), p->mechanismType == 1 && !p->quelta ? 1.5 : 1.0);
    p->mechanismReversed = mechanism.value(QStringLiteral("reversed")).toBool(false);
    p->mechanismLimit = gripperJointLimit(mechanism);
    p->mechanismMount = QPointF(finiteNumber(mechanism, QStringLiteral("x"), finiteNumber(robot, QStringLiteral("bodyLength"), 124) / 2),
                                finiteNumber(mechanism, QStringLiteral("y"), 0));
    p->grip = gripZoneOf(robot);
    const int sensorPorts = std::min(kSensorSlots, sensorPortCount(robot));
    for (const QJsonValue &value : robot.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject sensor = value.toObject();
        const int port = sensor.value(QStringLiteral("port")).toInt(0) - 1;
        if (port < 0 || port >= sensorPorts || sensor.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("touch")))
            continue;
        RobotProfile::Touch t;
        t.port = port;
        t.debounce = std::max(0, sensor.value(QStringLiteral("settings")).toObject()
                                     .value(QStringLiteral("debounceMs")).toInt(20)) / 1000.0;
        RobotRuntime origin;
        origin.robot = robot;
        t.tip = sensorPosition(origin, sensor);
        p->touches.push_back(t);
    }
    p->valid = listed;
    return *p;
}

void World::stepPhysics(double h)
{
    const bool realistic = m_scene.value(QStringLiteral("realistic")).toBool(false);
    for (RobotRuntime &r : robots) {
        const RobotProfile &profile = robotProfile(r);
        const double wear = profile.wear;
        const bool quelta = profile.quelta;
        const bool car = profile.car;
        const bool vex = profile.vex;
        const bool spike = profile.spike;
        const bool uno = profile.uno;
        const double ratio = profile.encoderRatio;
        updateTouchDebounce(r);

        if (quelta)
            lineFollowStage(r);
        if (r.motorSync.active)
            motorSyncStep(r, simulationTime);

        const QPointF oldPosition = r.position;
        const double oldAngle = r.angle;
        const QPointF oldVelocity = r.velocity;
        MotorTravel travel {};
        const std::array<MotorState, kMotorSlots> before = r.motors;

        MotorStepContext cx;
        cx.time = simulationTime;
        cx.h = h;
        cx.realistic = realistic;
        cx.wear = wear;
        cx.quelta = quelta;
        cx.spike = spike;
        cx.id = profile.id;
        for (int m = 0; m < kMotorSlots; ++m) {
            cx.t2Drive[m] = profile.t2Drive[m];
            cx.connected[m] = profile.connected[m];
            cx.maxRate[m] = profile.maxRate[m];
        }
        motorStep(r, cx, travel);

        if (uno) {
            stepUnoServos(r, h);
        } else {
            const int port = profile.mechanismPort;
            if (profile.mechanismType != 0 && port >= 0 && port < kMotorSlots) {
                const double planned = travel[size_t(port)];
                const double executed = mechanismMove(r, planned / ratio, h) * ratio;
                motorTravelCorrection(r.motors[size_t(port)], before[size_t(port)], travel[size_t(port)], planned, executed);
            }
        }

        const QList<CourseItemState> itemsBefore = items;
        const double carTarget = driveStep(r, travel, before, ratio, h);
        r.velocity = (r.position - oldPosition) / h;
        if (spike)
            r.hubAcceleration = (r.velocity - oldVelocity) / h / 1000;

        if (!items.isEmpty()) {
            if (robotAgainstItems(r, {}, h)) {
                items = itemsBefore;
                r.position = oldPosition;
                r.angle = oldAngle;
                r.angularRate = 0;
                r.velocity = QPointF();
                r.blocked = true;
                if (car) {
                    r.carSpeed = 0;
                    r.carYaw = 0;
                }
            }
        }

        if (r.position != oldPosition || r.angle != oldAngle) {
            const QPointF newPosition = r.position;
            const double newAngle = r.angle;
            r.position = oldPosition;
            r.angle = oldAngle;
            collectWheelDirt(r, newPosition, newAngle);
            r.position = newPosition;
            r.angle = newAngle;
        }

        if (vex)
            r.hubAcceleration = rotatePoint((r.velocity - oldVelocity) / (h * 9810), -r.angle);
        else if (quelta)
            r.hubAcceleration = (r.velocity - oldVelocity) / h / 1000;

        if (car) {
            const QJsonObject &robot = r.robot;
            const double half = finiteNumber(robotDrive(robot), QStringLiteral("rearTrack"), 134.456) / 2;
            const bool differential = robotDrive(robot).value(QStringLiteral("differential")).toBool(true);
            const double i0 = r.carSpeed + r.carYaw * half;
            const double i1 = r.carSpeed - r.carYaw * half;
            if (quelta && differential) {
                r.wheelSpeeds = {i0, i1};
            } else {
                const double e = differential ? r.carYaw * half : 0;
                r.wheelSpeeds = {carTarget + e, carTarget - e};
            }
            r.slip = {r.wheelSpeeds[0] - i0, r.wheelSpeeds[1] - i1};
        }
    }
    moveFreeItems(h);
    itemPairContacts();
    simulationTime += h;
}

} // namespace studio
