// One physics sub-step: per robot the line follower, the motors, the
// mechanism, the drive and the item stage; then the free items and their
// contacts.

#include "world/World.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/QueltaPresets.h"
#include "world/MotorModel.h"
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

void World::stepPhysics(double h)
{
    const bool realistic = m_scene.value(QStringLiteral("realistic")).toBool(false);
    for (RobotRuntime &r : robots) {
        const QJsonObject &robot = r.robot;
        const double wear = effectiveWear(robot, m_scene);
        const bool quelta = isQueltaRobot(robot);
        const bool car = isCarDrive(robot);
        const bool vex = isVexRobot(robot);
        const bool spike = robot.value(QStringLiteral("controller")) == QJsonValue(QStringLiteral("SPIKE"));
        const bool uno = isArduinoUnoRobot(robot);
        const double ratio = quelta && hasSportMotors(robot) ? 45.0 / 11.0 : 1.0;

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
        if (quelta && !car && robot.value(QStringLiteral("controller")).toString().startsWith(QLatin1String("T2"))) {
            for (const char *key : {"leftPort", "rightPort"}) {
                const int p = portIndex(robot.value(QLatin1String(key)));
                if (p >= 0 && p < kMotorSlots)
                    cx.t2Drive[p] = true;
            }
        }
        motorStep(r, cx, travel);

        if (!uno) {
            const QJsonObject mechanism = robot.value(QStringLiteral("mechanism")).toObject();
            const QString type = mechanism.value(QStringLiteral("type")).toString();
            const int port = mechanismPortOf(robot, mechanism);
            if ((type == QLatin1String("gripper") || type == QLatin1String("kicker")) && port >= 0 && port < kMotorSlots) {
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
