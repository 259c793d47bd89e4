#pragma once
// Field items of the types "curve" and "curvedWall": cubic Bézier centre
// curves and the filled band of a curved wall.

#include <QJsonObject>
#include <QJsonValue>
#include <QPainterPath>
#include <QPointF>

namespace studio {

QPointF pointFromJson(const QJsonValue &value);
QPainterPath curvedWallPath(const QJsonObject &item);
QPainterPath curvedWallStroke(const QJsonObject &item);

} // namespace studio
