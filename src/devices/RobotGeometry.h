#pragma once
// Robot frame and body outlines. Millimetres and degrees; +X forward, +Y to
// the robot's right; a positive angle turns +X towards +Y.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>

namespace studio {

double finiteNumber(const QJsonObject &object, const QString &key, double fallback);
double degreesToRadians(double degrees);
QPointF rotateDegrees(const QPointF &point, double degrees);
QPolygonF placePolygon(const QPolygonF &polygon, double x, double y, double degrees);
QPolygonF rectangleOutline(double x, double y, double width, double height);
QPolygonF segmentCapsule(const QPointF &start, const QPointF &end, double width);
QPolygonF thickPolyline(const QList<QPointF> &points, double width);
QList<QPolygonF> polygonsFromJson(const QJsonArray &polygons);
// Fills the union of the polygons, whatever their orientation.
QPainterPath polygonsToPath(const QList<QPolygonF> &polygons);
bool usesQueltaGeometry(const QJsonObject &object);

double nxtArtworkScale(const QJsonObject &robot);
double spikeArtworkScale(const QJsonObject &robot);
double nxtArtworkOffsetX(const QJsonObject &robot);
double spikeArtworkOffsetX(const QJsonObject &robot);
QList<QPolygonF> nxtBodyPolygons(const QJsonObject &robot);
QList<QPolygonF> spikeBodyPolygons(const QJsonObject &robot);

QList<QPolygonF> robotBodyPolygons(const QJsonObject &robot, double steeringAngle);
// Body outline followed by the mechanism outline.
QList<QPolygonF> robotPolygons(const QJsonObject &robot, double steeringAngle, double mechanismAngle, double liftAngle);

} // namespace studio
