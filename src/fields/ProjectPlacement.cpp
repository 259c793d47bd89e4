// Placing robots on a shared field: clearance circles, blocking outlines and
// the grid search for the first free position.

#include "fields/ProjectImport.h"

#include "core/JsonRead.h"

#include "core/Localization.h"
#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "projects/ProgramKinds.h"
#include "world/CollisionGeometry.h"
#include "world/FloorImage.h"
#include "world/SensorGeometry.h"
#include "world/World.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace studio {
namespace ProjectImport {

namespace {

// Gives an empty rectangle when the scene carries no size. No disc with a positive radius fits in
// that, so isPlacementFree refuses every point.
QRectF fieldRect(const QJsonObject &scene)
{
    return QRectF(numberOr(scene, "fieldOriginX", 0), numberOr(scene, "fieldOriginY", 0), numberOr(scene, "width", 0),
                  numberOr(scene, "height", 0));
}

// True when the disc of radius r about p and the obstacle's area share more
// than a touching point, or the area holds p.
bool overlaps(const Obstacle &obstacle, const QPointF &p, double r)
{
    // Cheap rejection before the edge walk: a disc that cannot reach the bounding box cannot reach
    // the outline. With a box from x = 100 to 200 and r = 50, a point at x = 40 stops here.
    if (p.x() < obstacle.bounds.left() - r || p.x() > obstacle.bounds.right() + r || p.y() < obstacle.bounds.top() - r
        || p.y() > obstacle.bounds.bottom() + r)
        return false;
    // Relies on the polygons being closed by prepareFreeTest, since only neighbouring points are
    // paired and the edge from last to first would otherwise go untested. The strict comparison
    // lets a disc touch an edge.
    for (const QPolygonF &polygon : obstacle.edges) {
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            if (pointSegmentDistance(p, polygon.at(i), polygon.at(i + 1)) < r)
                return true;
        }
    }
    // Catches a disc lying wholly inside a large outline, farther than r from each edge: at the
    // centre of a 1000 wide square the nearest edge is 500 away, so r = 200 passes the loop above.
    // The box test spares the costlier path test.
    return obstacle.bounds.contains(p) && obstacle.path.contains(p);
}

// Counts from 2 upwards, so a second "Robot" becomes "Robot (2)" and a third "Robot (3)". The set
// is not changed here; the caller must insert the returned name before asking for the next one.
QString uniqueName(const QString &base, const QSet<QString> &used)
{
    if (!used.contains(base))
        return base;
    for (int n = 2;; ++n) {
        const QString name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!used.contains(name))
            return name;
    }
}

} // namespace

// Measures the farthest point of body, mechanism and sensors from the robot's own origin, so the
// circle covers the robot at any heading and the heading need not be read. The result is at least
// 40: a floor of 30 plus a margin of 10. A farthest point at (120, 90) is 150 away and gives 160.
double robotClearanceRadius(const QJsonObject &robot)
{
    const double mechanismAngle = numberOr(robot.value(QStringLiteral("mechanism")).toObject(), "initialAngle", 0);
    const double steering = numberOr(robotDrive(robot), "initialSteeringAngle", 0);
    QList<QPolygonF> polygons = robotBodyPolygons(robot, steering);
    polygons.append(mechanismPolygons(robot, mechanismAngle, 0));
    if (!isQueltaRobot(robot)) {
        for (const QJsonValue &sensor : robot.value(QStringLiteral("sensors")).toArray())
            polygons.append(mountedSensorShape(sensor.toObject()).toFillPolygons());
    }
    double radius = 30;
    for (const QPolygonF &polygon : std::as_const(polygons)) {
        for (const QPointF &point : polygon)
            radius = std::max(radius, std::hypot(point.x(), point.y()));
    }
    return radius + 10;
}

// Wall, curvedWall, can and ball items block by their type; another item blocks only when its
// solid flag is true. Entries that are not objects are skipped.
QList<QPainterPath> fieldObstaclePaths(const QJsonObject &scene)
{
    QList<QPainterPath> paths;
    for (const QJsonValue &value : scene.value(QStringLiteral("items")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        const bool blocks = type == QLatin1String("wall") || type == QLatin1String("curvedWall")
                            || type == QLatin1String("can") || type == QLatin1String("ball")
                            || item.value(QStringLiteral("solid")).toBool(false);
        if (!blocks)
            continue;
        paths.append(obstacleOutline(item, type));
    }
    return paths;
}

// Needs field, radius, robots and obstacles filled in first, and derives the rest from them. Call
// it again after changing one of these, because isPlacementFree compares only list sizes to decide
// whether the prepared data can be used.
void prepareFreeTest(FreeTestContext &context)
{
    context.prepared.clear();
    context.robotRadii.clear();
    context.robotPoints.clear();
    for (const QPainterPath &path : std::as_const(context.obstacles)) {
        Obstacle obstacle;
        obstacle.path = path;
        obstacle.bounds = path.boundingRect();
        obstacle.edges = path.toSubpathPolygons();
        // Closes each outline by repeating its first point, as overlaps tests only edges between
        // neighbouring points.
        for (QPolygonF &polygon : obstacle.edges) {
            if (!polygon.isEmpty() && polygon.first() != polygon.last())
                polygon.append(polygon.first());
        }
        context.prepared.append(obstacle);
    }
    for (const QJsonValue &value : std::as_const(context.robots)) {
        const QJsonObject robot = value.toObject();
        context.robotRadii.append(robotClearanceRadius(robot));
        context.robotPoints.append(QPointF(numberOr(robot, "x", 0), numberOr(robot, "y", 0)));
    }

    // A uniform grid over the field: each cell lists the obstacles that come
    // within the radius of some point of it.
    context.cells.clear();
    context.columns = context.rows = 0;
    const QRectF field = context.field;
    // Written as a negated comparison so that NaN sizes leave here too. The cells then stay empty,
    // which sends isPlacementFree to its direct test of the outlines.
    if (!(field.width() > 0) || !(field.height() > 0) || !std::isfinite(field.width())
        || !std::isfinite(field.height()))
        return;
    // The last term keeps the grid to at most 257 cells a side, however large the field. For a
    // field of 8000 × 5000 and a radius of 150 the size is 600, giving 15 columns and 10 rows.
    context.cellSize = std::max({250.0, 4 * context.radius, std::max(field.width(), field.height()) / 256});
    context.columns = int(std::ceil(field.width() / context.cellSize)) + 1;
    context.rows = int(std::ceil(field.height() / context.cellSize)) + 1;
    context.cells.resize(qsizetype(context.columns) * context.rows);
    for (int i = 0; i < context.prepared.size(); ++i) {
        // Growing the box by the radius means a point has to look only in its own cell. With a
        // radius of 150 and cells of 600, an outline from x = 1000 to 1100 grows to 850 to 1250
        // and is listed in columns 1 and 2.
        const QRectF box =
            context.prepared.at(i).bounds.adjusted(-context.radius, -context.radius, context.radius, context.radius);
        // The clamps keep the indices inside the grid. A box wholly outside it ends with its first
        // index above its last, so the loops list it nowhere.
        const int c0 = std::max(0, int(std::floor((box.left() - field.left()) / context.cellSize)));
        const int c1 = std::min(context.columns - 1, int(std::floor((box.right() - field.left()) / context.cellSize)));
        const int r0 = std::max(0, int(std::floor((box.top() - field.top()) / context.cellSize)));
        const int r1 = std::min(context.rows - 1, int(std::floor((box.bottom() - field.top()) / context.cellSize)));
        for (int row = r0; row <= r1; ++row) {
            for (int column = c0; column <= c1; ++column)
                context.cells[qsizetype(row) * context.columns + column].append(i);
        }
    }
}

// Tests from cheap to costly: the field's edges, the other robots, then the outlines. It gives an
// answer with or without prepareFreeTest, only more slowly without.
bool isPlacementFree(const FreeTestContext &context, const QPointF &point)
{
    const double r = context.radius;
    const QRectF &field = context.field;
    if (point.x() - r < field.left() || point.x() + r > field.right() || point.y() - r < field.top()
        || point.y() + r > field.bottom())
        return false;
    const bool robotsPrepared = context.robotPoints.size() == context.robots.size();
    for (qsizetype i = 0; i < context.robots.size(); ++i) {
        double other = 0;
        QPointF centre;
        if (robotsPrepared) {
            other = context.robotRadii.at(i);
            centre = context.robotPoints.at(i);
        } else {
            const QJsonObject robot = context.robots.at(i).toObject();
            other = robotClearanceRadius(robot);
            centre = QPointF(numberOr(robot, "x", 0), numberOr(robot, "y", 0));
        }
        // Circles may touch: with radii 160 and 100 a distance of 260 is free and 259 is not.
        if (r + other > std::hypot(point.x() - centre.x(), point.y() - centre.y()))
            return false;
    }
    if (context.prepared.size() != context.obstacles.size() || context.cells.isEmpty()) {
        // Not prepared: test every outline directly.
        QPainterPath disc;
        disc.addEllipse(point, r, r);
        for (const QPainterPath &obstacle : context.obstacles) {
            if (obstacle.intersects(disc) || obstacle.contains(point))
                return false;
        }
        return true;
    }
    // The field test above has already ruled out points left of or above the field, so truncation
    // equals rounding down. The extra column and row added in prepareFreeTest take points on the
    // far edges.
    const int column = int((point.x() - field.left()) / context.cellSize);
    const int row = int((point.y() - field.top()) / context.cellSize);
    if (column < 0 || row < 0 || column >= context.columns || row >= context.rows)
        return true;
    for (const int index : context.cells.at(qsizetype(row) * context.columns + column)) {
        if (overlaps(context.prepared.at(index), point, r))
            return false;
    }
    return true;
}

// Keeps the robot's own position if it is free, otherwise takes the first free grid point, row by
// row from the top left. The robot is changed only when a grid point is found. It must not be in
// robots itself, or it would collide with its own circle.
bool findFreeRobotPosition(QJsonObject &robot, const QJsonObject &scene, const QJsonArray &robots,
                           const QList<QPainterPath> &obstacles)
{
    FreeTestContext context;
    context.field = fieldRect(scene);
    context.radius = robotClearanceRadius(robot);
    context.robots = robots;
    context.obstacles = obstacles;
    prepareFreeTest(context);
    const double r = context.radius;
    const QPointF own(numberOr(robot, "x", 0), numberOr(robot, "y", 0));
    if (isPlacementFree(context, own))
        return true;
    // The step follows the robot's size but is never below 80: a radius of 160 gives 128, a radius
    // of 50 gives 80 instead of 40. False therefore means that no tested point was free.
    const double step = std::max(80.0, 0.8 * r);
    const QRectF &field = context.field;
    for (double y = field.top() + r; y <= field.bottom() - r; y += step) {
        for (double x = field.left() + r; x <= field.right() - r; x += step) {
            if (isPlacementFree(context, QPointF(x, y))) {
                robot.insert(QStringLiteral("x"), x);
                robot.insert(QStringLiteral("y"), y);
                return true;
            }
        }
    }
    return false;
}

// Adds only the robots of programScene; its items and settings do not reach the result. The
// placement is written at the very end, so a refusal leaves the caller's value as it was.
bool placeOnField(const Services &services, const QJsonObject &fieldScene, const QJsonObject &programScene,
                  const QMap<int, int> &knownIds, Placement *placement, QString *error)
{
    using Localization::tr;
    if (error)
        error->clear();
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!placement)
        return refuse(tr("Не задан результат открытия программы."));
    // A scratch world loads the program scene first, so the robots are read as the world gives
    // them back after loading, and a scene it rejects is refused before anything is placed.
    World scratch(services);
    QString worldError;
    if (!scratch.loadScene(programScene, &worldError))
        return refuse(worldError);
    const QJsonArray programRobots = scratch.scene().value(QStringLiteral("robots")).toArray();
    QJsonArray fieldRobots = fieldScene.value(QStringLiteral("robots")).toArray();
    QSet<int> usedIds;
    QSet<QString> usedNames;
    for (const QJsonValue &value : std::as_const(fieldRobots)) {
        usedIds.insert(value.toObject().value(QStringLiteral("id")).toInt(0));
        usedNames.insert(value.toObject().value(QStringLiteral("name")).toString());
    }
    const QList<QPainterPath> obstacles = fieldObstaclePaths(fieldScene);
    Placement result;
    for (const QJsonValue &value : programRobots) {
        QJsonObject robot = value.toObject();
        const int oldId = robot.value(QStringLiteral("id")).toInt(0);
        // A robot already on the field is only mapped, not added again: with knownIds 0 → 2 and a
        // field robot 2, the program's robot 0 becomes 2. If robot 2 has gone from the field,
        // robot 0 is added as a new one.
        if (knownIds.contains(oldId) && usedIds.contains(knownIds.value(oldId))) {
            result.robotIdMap.insert(oldId, knownIds.value(oldId));
            continue;
        }
        // The list includes robots added earlier in this loop, so the limit holds for the total.
        // One robot too many refuses the whole program.
        if (fieldRobots.size() >= 8)
            return refuse(
                tr("На поле допускается до восьми роботов. Удали ненужного робота перед открытием новой программы."));
        // Takes the lowest free id, so gaps are filled: with 0, 1 and 3 in use the new robot gets
        // 2.
        int newId = 0;
        while (usedIds.contains(newId))
            ++newId;
        robot.insert(QStringLiteral("id"), newId);
        usedIds.insert(newId);
        result.robotIdMap.insert(oldId, newId);
        QString base = robot.value(QStringLiteral("name")).toString();
        if (base.isEmpty())
            base = robotControllerTitle(robot);
        const QString name = uniqueName(base, usedNames);
        robot.insert(QStringLiteral("name"), name);
        usedNames.insert(name);
        // Searches against the field's robots and those placed before this one. The robot joins
        // the list only afterwards, so it does not block itself.
        if (!findFreeRobotPosition(robot, fieldScene, fieldRobots, obstacles))
            return refuse(
                tr("На текущем поле не хватает свободного места для робота. Измени поле или расположение роботов."));
        fieldRobots.append(robot);
        result.addedRobotIds.append(newId);
    }
    QJsonObject scene = fieldScene;
    scene.insert(QStringLiteral("robots"), fieldRobots);
    // Loads the merged scene as a final check; the placement then holds the scene as the world
    // returns it, not the JSON assembled here.
    if (!scratch.loadScene(scene, &worldError))
        return refuse(worldError);
    result.scene = scratch.scene();
    *placement = result;
    return true;
}

} // namespace ProjectImport
} // namespace studio
