/*
 * Reads a curve item as one cubic Bézier and widens that centre line into the outline of a wall.
 * Both results are in the item's own coordinates.
 */
#include "devices/CurvedWalls.h"

#include <QJsonArray>
#include <QPainterPathStroker>

using namespace Qt::Literals::StringLiterals;

namespace studio {

// Missing or non-numeric coordinates become 0, so a malformed value gives the origin.
QPointF pointFromJson(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    return QPointF(a.at(0).toDouble(0), a.at(1).toDouble(0));
}

QPainterPath curvedWallPath(const QJsonObject &item)
{
    QPainterPath path;
    const QJsonArray points = item.value("points"_L1).toArray();
    // Only a list of exactly four points is used; any other count falls back to the separate
    // coordinate fields.
    if (points.size() == 4) {
        path.moveTo(pointFromJson(points.at(0)));
        path.cubicTo(pointFromJson(points.at(1)), pointFromJson(points.at(2)), pointFromJson(points.at(3)));
        return path;
    }
    const double x = item.value("x"_L1).toDouble(0);
    const double y = item.value("y"_L1).toDouble(0);
    const double x2 = item.value("x2"_L1).toDouble(0);
    const double y2 = item.value("y2"_L1).toDouble(0);
    // Default controls: right of and above the start, left of and below the end.
    const QPointF c1(item.value("cx1"_L1).toDouble(x + 100), item.value("cy1"_L1).toDouble(y - 100));
    // From (0, 0) to (300, 0) the defaults are (100, -100) and (200, 100), which bends the line
    // into an S.
    const QPointF c2(item.value("cx2"_L1).toDouble(x2 - 100), item.value("cy2"_L1).toDouble(y2 + 100));
    path.moveTo(x, y);
    path.cubicTo(c1, c2, QPointF(x2, y2));
    return path;
}

QPainterPath curvedWallStroke(const QJsonObject &item)
{
    QPainterPathStroker stroker;
    // "strokeWidth" wins over "width"; 20 applies when neither is a number.
    stroker.setWidth(item.value("strokeWidth"_L1).toDouble(item.value("width"_L1).toDouble(20)));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(curvedWallPath(item));
}

} // namespace studio
