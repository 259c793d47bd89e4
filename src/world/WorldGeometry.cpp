// Robot outlines at a pose and the gripper's joint limit.

#include "world/World.h"

#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "world/SensorGeometry.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace studio {

double World::gripperJointLimit(const QJsonObject &mechanism)
{
    if (mechanism.value(QStringLiteral("platform")) == QJsonValue(QStringLiteral("arduino")))
        return 27.502;
    if (mechanism.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("gripper")))
        return std::numeric_limits<double>::infinity();
    if (mechanism.value(QStringLiteral("platform")) == QJsonValue(QStringLiteral("quelta")))
        return (mechanism.value(QStringLiteral("maxOpening")).toDouble(50) / 2 + 35) * 1.5;
    return std::max(0.0, mechanism.value(QStringLiteral("maxOpening")).toDouble(120) / 2
                             - gripperJawSpan(mechanism) / 2);
}

QList<QPolygonF> World::robotPolygons(const RobotRuntime &runtime, const QPointF &position, double angle) const
{
    QList<QPolygonF> local = robotBodyPolygons(runtime.robot, runtime.steering);
    local += mechanismPolygons(runtime.robot, runtime.mechanismAngle, runtime.liftAngle);
    if (!isQueltaRobot(runtime.robot)) {
        for (const QJsonValue &s : runtime.robot.value(QStringLiteral("sensors")).toArray()) {
            for (const QPolygonF &poly : mountedSensorShape(s.toObject()).toSubpathPolygons())
                local.append(poly);
        }
    }
    QList<QPolygonF> placed;
    placed.reserve(local.size());
    for (const QPolygonF &poly : std::as_const(local))
        placed.append(placePolygon(poly, position.x(), position.y(), angle));
    return placed;
}

QPainterPath World::robotPath(const RobotRuntime &runtime, const QPointF &position, double angle) const
{
    return polygonsToPath(robotPolygons(runtime, position, angle));
}

} // namespace studio
