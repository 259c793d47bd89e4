/*
 * Computes a frame that encloses the items and robots of a scene with a margin around them. Each
 * item is turned into an outline, widened by its stroke, cut by its clip and merged into one
 * running rectangle; robots follow in the same way. Items and robots are never moved, only the
 * origin and size of the field change. When the content cannot be measured or the frame would be
 * too large, the scene comes back as it was.
 */
#include "fields/FieldFit.h"

#include "core/JsonRead.h"

#include "devices/CarGeometry.h"
#include "devices/CurvedWalls.h"
#include "devices/RobotGeometry.h"
#include "world/FloorImage.h"
#include "world/SensorGeometry.h"

#include <QJsonArray>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>

namespace studio {

namespace {

// The rectangle has meaning only while any is true. Once valid turns false nothing sets it back,
// so a single bad item cancels the whole fit.
struct ContentBounds
{
    QRectF rect;
    bool any = false;
    bool valid = true;
};

void addContentRect(ContentBounds &bounds, QRectF rect)
{
    rect = rect.normalized();
    for (const double v : {rect.left(), rect.top(), rect.right(), rect.bottom()}) {
        // NaN, infinity and coordinates beyond one million all count as unusable.
        if (!std::isfinite(v) || std::fabs(v) > 1000000.0) {
            bounds.valid = false;
            return;
        }
    }
    // QRectF::united ignores a rectangle whose width and height are both zero, so a single point
    // would be lost. Widening each thin side to 1e-6 keeps it in the union.
    if (rect.width() < 1e-6)
        rect.adjust(-5e-7, 0, 5e-7, 0);
    if (rect.height() < 1e-6)
        rect.adjust(0, -5e-7, 0, 5e-7);
    bounds.rect = bounds.any ? bounds.rect.united(rect) : rect;
    bounds.any = true;
}

// Anything that is not an array of at least two elements becomes the origin.
QPointF jsonPoint(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() < 2)
        return QPointF(0, 0);
    return QPointF(array.at(0).toDouble(), array.at(1).toDouble());
}

QRectF itemBoxRect(const QJsonObject &item)
{
    const double x = numberOr(item, "x", 0);
    const double y = numberOr(item, "y", 0);
    // With a radius and no width, x and y are the centre: x 100 and radius 50 span 50 to 150.
    // Otherwise they are a corner, and a width takes precedence over a radius.
    if (item.contains(QStringLiteral("radius")) && !item.contains(QStringLiteral("width"))) {
        const double r = numberOr(item, "radius", 50);
        return QRectF(x - r, y - r, 2 * r, 2 * r);
    }
    return QRectF(x, y, numberOr(item, "width", 100), numberOr(item, "height", 100)).normalized();
}

// The order of the checks matters. Curves come first, then any item with points whatever its type,
// and only then the simple shapes.
QPainterPath itemOutline(const QJsonObject &item)
{
    const QString type = item.value(QStringLiteral("type")).toString();
    QPainterPath path;
    if (isCurveType(type))
        return curvedWallPath(item);
    const QJsonArray points = item.value(QStringLiteral("points")).toArray();
    if (!points.isEmpty()) {
        path.moveTo(jsonPoint(points.at(0)));
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(jsonPoint(points.at(i)));
        if (type == QLatin1String("polygon"))
            path.closeSubpath();
        return path;
    }
    // A wall with x2 is a segment. Without it the wall is a box and falls through to the rectangle
    // at the end.
    if (type == QLatin1String("line") || (type == QLatin1String("wall") && item.contains(QStringLiteral("x2")))) {
        path.moveTo(numberOr(item, "x", 0), numberOr(item, "y", 0));
        path.lineTo(numberOr(item, "x2", 0), numberOr(item, "y2", 0));
        return path;
    }
    if (type == QLatin1String("ball") || type == QLatin1String("can")) {
        const double r = numberOr(item, "radius", type == QLatin1String("can") ? 33 : 34);
        path.addEllipse(QPointF(numberOr(item, "x", 0), numberOr(item, "y", 0)), r, r);
        return path;
    }
    if (type == QLatin1String("circle") || type == QLatin1String("ellipse")
        || (type == QLatin1String("zone")
            && item.value(QStringLiteral("kind")).toString() == QLatin1String("ellipse"))) {
        path.addEllipse(itemBoxRect(item));
        return path;
    }
    // Any type not handled above is measured by its box.
    path.addRect(itemBoxRect(item));
    return path;
}

void addItemBounds(ContentBounds &bounds, const QJsonObject &item)
{
    QPainterPath path = itemOutline(item);
    const QString type = item.value(QStringLiteral("type")).toString();
    double stroke = numberOr(item, "strokeWidth", 0);
    // Line-like items without a strokeWidth use their width as thickness, or 20 if that is missing
    // too.
    if (!item.contains(QStringLiteral("strokeWidth"))
        && (type == QLatin1String("line") || isCurveType(type) || type == QLatin1String("wall")))
        stroke = numberOr(item, "width", 20);
    // For a box wall the width is a side of the box, not a thickness, so no stroke is added.
    if (type == QLatin1String("wall") && !item.contains(QStringLiteral("x2"))
        && item.value(QStringLiteral("points")).toArray().isEmpty())
        stroke = 0;
    // A bare line has no area, so its thickness comes from the stroker. Round caps reach half a
    // stroke past the ends: a wall of stroke 10 that starts at x 2495 extends to 2490.
    if (std::isfinite(stroke) && stroke > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(stroke);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        path.addPath(stroker.createStroke(path));
    }
    const QJsonArray clip = item.value(QStringLiteral("clip")).toArray();
    // The clip holds x, y, width and height, and further elements are ignored. An item wholly
    // outside its clip leaves an empty path and adds nothing.
    if (clip.size() > 3) {
        QPainterPath clipPath;
        clipPath.addRect(
            QRectF(clip.at(0).toDouble(), clip.at(1).toDouble(), clip.at(2).toDouble(), clip.at(3).toDouble())
                .normalized());
        path = path.intersected(clipPath);
    }
    if (!path.isEmpty())
        addContentRect(bounds, path.boundingRect());
    const QJsonObject motion = item.value(QStringLiteral("motion")).toObject();
    // A moving ball or can also needs room for its travel. Origin and limits are scaled by ten to
    // field units and the heading is in radians. The path is straight, so its two ends cover it:
    // origin 400, heading 0 and limits -10 and 10 give centres from 3900 to 4100. The clip does
    // not limit this part.
    if ((type == QLatin1String("ball") || type == QLatin1String("can")) && !motion.isEmpty()
        && motion.contains(QStringLiteral("originX")) && motion.contains(QStringLiteral("originY"))) {
        const double r = numberOr(item, "radius", type == QLatin1String("can") ? 33 : 34);
        const QPointF origin(numberOr(motion, "originX", 0) * 10, numberOr(motion, "originY", 0) * 10);
        const double heading = numberOr(motion, "heading", 0);
        for (const double d : {numberOr(motion, "min", 0) * 10, numberOr(motion, "max", 0) * 10}) {
            const QPointF p = origin + d * QPointF(std::cos(heading), std::sin(heading));
            addContentRect(bounds, QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
        }
    }
}

void addRobotBounds(ContentBounds &bounds, const QJsonObject &robot)
{
    const double steering = numberOr(robotDrive(robot), "initialSteeringAngle", 0);
    const double mechanismAngle = numberOr(robot.value(QStringLiteral("mechanism")).toObject(), "initialAngle", 0);
    QPainterPath path = polygonsToPath(robotPolygons(robot, steering, mechanismAngle, 0));
    for (const QJsonValue &sensor : robot.value(QStringLiteral("sensors")).toArray()) {
        if (sensor.isObject())
            path.addPath(mountedSensorShape(sensor.toObject()));
    }
    QTransform transform;
    // QTransform applies the call made last first, so the outline turns about the robot's own
    // origin and then moves to its place. Swapping the calls would swing the robot around the
    // field origin.
    transform.translate(numberOr(robot, "x", 0), numberOr(robot, "y", 0));
    transform.rotate(numberOr(robot, "angle", 0));
    const QPainterPath mapped = transform.map(path);
    if (!mapped.isEmpty())
        addContentRect(bounds, mapped.boundingRect());
}

} // namespace

QJsonObject fitFieldToContent(const QJsonObject &scene, double margin)
{
    // A scene with a background picture or a full background rectangle keeps its frame, as does
    // one without items.
    if (scene.isEmpty() || scene.value(QStringLiteral("items")).toArray().isEmpty()
        || !scene.value(QStringLiteral("backgroundImage")).toString().isEmpty()
        || scene.value(QStringLiteral("backgroundRect")).toArray().size() == 4)
        return scene;
    if (!std::isfinite(margin) || margin < 0 || margin > 10)
        margin = 0.15;
    ContentBounds bounds;
    for (const QJsonValue &item : scene.value(QStringLiteral("items")).toArray()) {
        if (item.isObject())
            addItemBounds(bounds, item.toObject());
    }
    // Robots alone do not define a frame, so at least one item must have been measured before they
    // are added.
    if (!bounds.any || !bounds.valid)
        return scene;
    for (const QJsonValue &robot : scene.value(QStringLiteral("robots")).toArray()) {
        if (robot.isObject())
            addRobotBounds(bounds, robot.toObject());
    }
    if (!bounds.valid)
        return scene;
    // The margin applies on both sides: at 0.15 the size grows by a factor of 1.3. The tennis
    // walls span 3020 by 1020 with their strokes, which gives 3926 by 1326. A tiny scene still
    // gets 100 each way, and a side above 50000 cancels the fit.
    const double w = std::max(100.0, (1 + 2 * margin) * bounds.rect.width());
    const double h = std::max(100.0, (1 + 2 * margin) * bounds.rect.height());
    if (!std::isfinite(w) || !std::isfinite(h) || w > 50000 || h > 50000)
        return scene;
    QJsonObject result = scene;
    // Half the size is taken off the centre, so the margin is equal on opposite sides. For the
    // tennis walls, centred on (4000, 2500), the origin becomes (2037, 1837).
    result.insert(QStringLiteral("fieldOriginX"), bounds.rect.center().x() - w / 2);
    result.insert(QStringLiteral("fieldOriginY"), bounds.rect.center().y() - h / 2);
    result.insert(QStringLiteral("width"), w);
    result.insert(QStringLiteral("height"), h);
    return result;
}

} // namespace studio
