// Robot outlines at a pose and the gripper's joint limit.

#include "world/World.h"

#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "world/SensorGeometry.h"
#include "world/model/PlatformProfile.h"
#include "world/model/RobotRecord.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace studio {

double World::gripperJointLimit(const QJsonObject &mechanism)
{
    return mechanismJointLimit(mechanism);
}

QList<QPolygonF> mechanismOutlineOf(const RobotRuntime &runtime)
{
    if (runtime.desc)
        return mechanismShapePolygons(runtime.desc->mechanismShape, runtime.mechanismAngle, runtime.liftAngle);
    return mechanismPolygons(runtime.robot, runtime.mechanismAngle, runtime.liftAngle);
}

QList<QPolygonF> World::robotPolygons(const RobotRuntime &runtime, const QPointF &position, double angle) const
{
    return placedPolygons(robotLocalPolygons(runtime), position, angle);
}

// Keeps the number and order of the polygons, so an index into the placed list names the same part
// as in the local one.
QList<QPolygonF> World::placedPolygons(const QList<QPolygonF> &local, const QPointF &position, double angle)
{
    QList<QPolygonF> placed;
    placed.reserve(local.size());
    for (const QPolygonF &poly : local)
        placed.append(placePolygon(poly, position.x(), position.y(), angle));
    return placed;
}

// Lists the body first, then the mechanism, then colliding sensors. No position or heading is
// applied here; robotPolygons leaves that to placedPolygons.
QList<QPolygonF> World::robotLocalPolygons(const RobotRuntime &runtime) const
{
    QList<QPolygonF> local = robotBodyPolygons(runtime.robot, runtime.steering);
    local += mechanismOutlineOf(runtime);
    const RobotSpec &desc = descOf(runtime);
    // Where the profile does not let sensors collide, they stay out of the outline, so contact
    // tests built on it pass through them.
    if (platformProfile(desc.platform).sensorsCollide) {
        for (const SensorDesc &s : desc.sensors) {
            // Each subpath becomes its own polygon, because the contact test walks one closed ring
            // at a time and a merged ring would gain edges between separate parts.
            for (const QPolygonF &poly : mountedSensorShape(s.source).toSubpathPolygons())
                local.append(poly);
        }
    }
    return local;
}

QPainterPath World::robotPath(const RobotRuntime &runtime, const QPointF &position, double angle) const
{
    return polygonsToPath(robotPolygons(runtime, position, angle));
}

} // namespace studio
