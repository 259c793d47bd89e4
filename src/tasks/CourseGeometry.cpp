/*
 * Turns scene and rule JSON into the shapes and distances that the course checks compare.
 * Positions and sizes of scene objects are divided by ten on reading, while pairs, circles and
 * rectangles held as arrays in the rules are taken as they stand. A robot's outline is built once
 * around its own origin, and FootprintMemo keeps it and moves it to the robot's pose on demand.
 * Zone checks build a shape for the zone and measure which share of the robot's outline lies in
 * it.
 */
#include "tasks/CourseReferee.h"

#include "devices/CarGeometry.h"
#include "devices/RobotGeometry.h"
#include "tasks/TaskEngineContext.h"
#include "world/CollisionGeometry.h"
#include "world/SensorGeometry.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace studio::course::detail {

QJsonValue arrayValueAt(const QJsonArray &array, qsizetype index)
{
    if (index < 0 || index >= array.size())
        return QJsonValue(QJsonValue::Null);
    return array.at(index);
}

QPointF pointFromPair(const QJsonArray &pair)
{
    return QPointF(arrayValueAt(pair, 0).toDouble(), arrayValueAt(pair, 1).toDouble());
}

QPointF coursePoint(const QJsonObject &object)
{
    // Unlike pointFromPair this scales: x = 1250 becomes 125.
    return QPointF(object.value(QStringLiteral("x")).toDouble() / 10,
                   object.value(QStringLiteral("y")).toDouble() / 10);
}

double vectorLength(double x, double y)
{
    return std::hypot(x, y);
}

double crossProduct(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - b.x() * a.y();
}

double angleRadians(const QJsonObject &object)
{
    return object.value(QStringLiteral("angle")).toDouble() * M_PI / 180;
}

QString robotKey(const QJsonObject &robot)
{
    // The key is text because the state's JSON objects are indexed by it.
    return QString::number(taskengine::clampToInt(robot.value(QStringLiteral("id")).toDouble()));
}

QRectF rectFromArray(const QJsonArray &array)
{
    return QRectF(arrayValueAt(array, 0).toDouble(), arrayValueAt(array, 1).toDouble(),
                  arrayValueAt(array, 2).toDouble(), arrayValueAt(array, 3).toDouble());
}

QRectF zoneRect(const QJsonObject &zone)
{
    return QRectF(zone.value(QStringLiteral("x")).toDouble() / 10, zone.value(QStringLiteral("y")).toDouble() / 10,
                  zone.value(QStringLiteral("width")).toDouble() / 10,
                  zone.value(QStringLiteral("height")).toDouble() / 10);
}

QJsonArray rectToArray(const QRectF &rect)
{
    return QJsonArray{rect.left(), rect.top(), rect.width(), rect.height()};
}

QJsonArray poseArray(const QJsonObject &robot)
{
    const QPointF p = coursePoint(robot);
    return QJsonArray{p.x(), p.y(), angleRadians(robot)};
}

QPainterPath robotFootprint(const QJsonObject &robot)
{
    // The live steering angle wins over the drive's initial one. isDouble() separates a missing
    // value from a real 0, which must not fall back.
    double steering = 0;
    const QJsonValue carSteering = objectAt(robot, QStringLiteral("car")).value(QStringLiteral("steering"));
    const QJsonValue initialSteering = robotDrive(robot).value(QStringLiteral("initialSteeringAngle"));
    if (carSteering.isDouble())
        steering = carSteering.toDouble();
    else if (initialSteering.isDouble())
        steering = initialSteering.toDouble();

    double mechanismAngle = 0;
    const QJsonValue direct = robot.value(QStringLiteral("mechanismAngle"));
    const QJsonValue stateAngle = objectAt(robot, QStringLiteral("mechanismState")).value(QStringLiteral("angle"));
    // Same idea for the mechanism: the robot's own field first, then the saved state, then the
    // configured start angle.
    if (direct.isDouble())
        mechanismAngle = direct.toDouble();
    else if (stateAngle.isDouble())
        mechanismAngle = stateAngle.toDouble();
    else
        mechanismAngle = objectAt(robot, QStringLiteral("mechanism")).value(QStringLiteral("initialAngle")).toDouble();

    QPainterPath path = polygonsToPath(robotPolygons(robot, steering, mechanismAngle, 0));
    for (const QJsonValue &sensor : robot.value(QStringLiteral("sensors")).toArray())
        path = path.united(mountedSensorShape(sensor.toObject()));
    // United parts leave inner edges behind; simplifying them first gives one outline before it is
    // scaled down by ten.
    path = path.simplified();
    return QTransform::fromScale(0.1, 0.1).map(path);
}

QPainterPath placedFootprint(const QJsonObject &robot)
{
    // QTransform applies the later call first: the outline turns about the robot's own origin and
    // is then moved. In the other order it would swing around the scene's origin.
    QTransform transform;
    transform.translate(robot.value(QStringLiteral("x")).toDouble() / 10,
                        robot.value(QStringLiteral("y")).toDouble() / 10);
    transform.rotate(robot.value(QStringLiteral("angle")).toDouble());
    return transform.map(robotFootprint(robot));
}

std::shared_ptr<const LocalFootprint> makeLocalFootprint(const QJsonObject &robot)
{
    auto footprint = std::make_shared<LocalFootprint>();
    footprint->path = robotFootprint(robot);
    // Measured from the robot's origin to its farthest outline point, so the circle holds the
    // outline at any heading.
    for (const QPointF &point : pathPoints(footprint->path))
        footprint->radius = std::max(footprint->radius, vectorLength(point.x(), point.y()));
    return footprint;
}

RobotPose robotPose(const QJsonObject &robot)
{
    RobotPose pose;
    pose.key = robotKey(robot);
    pose.point = coursePoint(robot);
    pose.degrees = robot.value(QStringLiteral("angle")).toDouble();
    pose.radians = pose.degrees * M_PI / 180;
    return pose;
}

FootprintMemo::Entry &FootprintMemo::entry(const RefereeRobot &robot) const
{
    // Entries are matched with sameAs, not by key, so an outline is reused only for a robot that
    // compares equal.
    for (Entry &e : m_entries)
        if (e.robot.sameAs(robot))
            return e;
    m_entries.push_back(Entry{robot, nullptr, std::nullopt});
    return m_entries.back();
}

const LocalFootprint &FootprintMemo::localOf(Entry &e) const
{
    // The outline comes from the shared caches when there are some and is built here otherwise.
    // Either way the entry keeps it, so later calls cost nothing.
    if (!e.local)
        e.local = m_caches ? m_caches->footprint(e.robot) : makeLocalFootprint(e.robot.record());
    return *e.local;
}

const QPainterPath &FootprintMemo::local(const RefereeRobot &robot) const
{
    return localOf(entry(robot)).path;
}

const QPainterPath &FootprintMemo::placed(const RefereeRobot &robot) const
{
    Entry &e = entry(robot);
    // The moved outline is made on the first request and kept beside the local one.
    if (!e.placed) {
        const RobotPose &pose = e.robot.pose();
        QTransform transform;
        transform.translate(pose.point.x(), pose.point.y());
        transform.rotate(pose.degrees);
        e.placed = transform.map(localOf(e).path);
    }
    return *e.placed;
}

double FootprintMemo::radius(const RefereeRobot &robot) const
{
    return localOf(entry(robot)).radius;
}

const RobotPose &FootprintMemo::pose(const RefereeRobot &robot) const
{
    return entry(robot).robot.pose();
}

QJsonArray FootprintMemo::poseArray(const RefereeRobot &robot) const
{
    const RobotPose &p = pose(robot);
    return QJsonArray{p.point.x(), p.point.y(), p.radians};
}

QList<QPointF> pathPoints(const QPainterPath &path)
{
    QList<QPointF> points;
    // Curves are flattened here, so callers work with the corners of polygons.
    for (const QPolygonF &polygon : path.toFillPolygons())
        for (const QPointF &point : polygon)
            points.append(point);
    return points;
}

double pathArea(const QPainterPath &path)
{
    return taskengine::pathArea(path);
}

double polylineDistance(const QJsonArray &points, const QPointF &p)
{
    // With fewer than two points the loop never runs and 1e9 remains, which callers read as far
    // from the line.
    double best = 1e9;
    for (qsizetype i = 1; i < points.size(); ++i)
        best = std::min(best, pointSegmentDistance(p, pointFromPair(arrayValueAt(points, i - 1).toArray()),
                                                   pointFromPair(arrayValueAt(points, i).toArray())));
    return best;
}

double footprintRadius(const QJsonObject &robot)
{
    double radius = 0;
    for (const QPointF &point : pathPoints(robotFootprint(robot)))
        radius = std::max(radius, vectorLength(point.x(), point.y()));
    return radius;
}

bool insideCircle(const QJsonObject &object, const QJsonArray &circle)
{
    return insideCircle(coursePoint(object), circle);
}

bool insideCircle(const QPointF &p, const QJsonArray &circle)
{
    // A circle without all three numbers holds no point. The empty array that zoneCircle returns
    // for an unknown zone therefore never matches.
    if (circle.size() < 3)
        return false;
    const QPointF centre(arrayValueAt(circle, 0).toDouble(), arrayValueAt(circle, 1).toDouble());
    return vectorLength(p.x() - centre.x(), p.y() - centre.y()) <= arrayValueAt(circle, 2).toDouble();
}

bool inDetour(const CourseContext &context, const RefereeRobot &robot)
{
    const QPointF p = context.footprints.point(robot);
    for (const QJsonValue &value : context.rules.value(QStringLiteral("detours")).toArray()) {
        const QRectF r = rectFromArray(value.toArray());
        // Borders count as inside.
        if (p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom())
            return true;
    }
    return false;
}

QJsonArray zoneCircle(const CourseContext &context, const QString &zoneKey)
{
    const auto zone = context.zones.constFind(zoneKey);
    if (zone == context.zones.constEnd())
        return {};
    const QRectF r = zoneRect(*zone);
    // The largest circle that fits around the centre: a zone of 60 by 40 gives radius 20.
    return QJsonArray{r.center().x(), r.center().y(), std::min(r.width(), r.height()) / 2};
}

ZoneShape zoneShape(const QJsonObject &zone)
{
    ZoneShape shape;
    shape.rect = zoneRect(zone);
    const QRectF &rect = shape.rect;
    if (zone.value(QStringLiteral("kind")).toString() == QLatin1String("ellipse")) {
        // The curve itself, as a fine polygon: Qt flattens its Bézier
        // ellipse too coarsely at centimetre scale for area shares.
        constexpr int kSides = 256;
        QPolygonF ellipse;
        ellipse.reserve(kSides);
        for (int k = 0; k < kSides; ++k) {
            const double a = 2 * M_PI * k / kSides;
            ellipse.append(QPointF(rect.center().x() + rect.width() / 2 * std::cos(a),
                                   rect.center().y() + rect.height() / 2 * std::sin(a)));
        }
        shape.path.addPolygon(ellipse);
        shape.path.closeSubpath();
    } else {
        shape.path.addRect(rect);
    }
    return shape;
}

// The share is of the robot's area, not the zone's: a robot of area 400 with 100 of it in the zone
// gives 0.25. Cheap tests come first, and the costly path intersection runs only for a partial
// overlap.
double shapeCoverage(const ZoneShape &shape, const QPainterPath &robotPath, const QRectF &box)
{
    // Boxes apart: the paths share no area, so the share is 0.
    if (!shape.rect.intersects(box))
        return 0;
    // The box encloses the robot, so a box fully inside means exactly 1, without rounding from the
    // area sums. In an ellipse a box corner may stick out while the robot is inside; that case
    // goes on to the areas.
    if (shape.path.contains(box))
        return 1;
    if (!shape.path.intersects(robotPath))
        return 0;
    // The lower bound keeps an outline without area from dividing by zero; its share is then 0.
    return pathArea(robotPath.intersected(shape.path)) / std::max(1e-9, pathArea(robotPath));
}

double zoneCoverage(const CourseContext &context, const QString &zoneKey, const RefereeRobot &robot)
{
    const auto zone = context.zones.constFind(zoneKey);
    if (zone == context.zones.constEnd())
        return 0;
    // A shape prepared in the context is reused. Otherwise one is made in the local optional,
    // which must live until shapeCoverage returns because that takes it by reference.
    const auto known = context.zoneShapes.constFind(zoneKey);
    std::optional<ZoneShape> made;
    if (known == context.zoneShapes.constEnd())
        made = zoneShape(*zone);
    const QPainterPath &robotPath = context.footprints.placed(robot);
    return shapeCoverage(made ? *made : *known, robotPath, robotPath.boundingRect());
}

} // namespace studio::course::detail
