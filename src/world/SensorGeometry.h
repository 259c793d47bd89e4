#pragma once

// Geometry of a mounted sensor, derived from its sensor record alone (the
// record carries its robot's "platform" and "controller"): drawing kind,
// footprint, picture, outlines, mounting height and optics factors.

#include <QJsonObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace studio {

struct SensorFootprint
{
    double width = 0;
    double downLength = 0;
    double length = 0;
};

struct SensorImage
{
    QString imagePath;
    QRectF targetRect;
    double rotation = 0;
    QRectF sourceRect;
};

struct QlDeviceSprite
{
    QString imagePath;
    QRectF sourceRect;
    QRectF bodyRect;
    double rotation = 0;
};

QString sensorDrawKind(const QJsonObject &sensor);
SensorFootprint sensorFootprint(const QJsonObject &sensor);
SensorImage sensorImage(const QJsonObject &sensor);
QPainterPath sensorShape(const QJsonObject &sensor);
QRectF sensorBoundingRect(const QJsonObject &sensor);
QPainterPath mountedSensorShape(const QJsonObject &sensor);
double angleOf(const QJsonObject &object);
QString sensorDirection(const QJsonObject &sensor);
int sensorHeightModules(const QJsonObject &sensor);
double sensorHeightMm(const QJsonObject &sensor);
double sensorFootprintRadius(const QJsonObject &sensor);
double sensorIlluminationFactor(const QJsonObject &sensor);
double sensorBeamHalfAngle(const QJsonObject &sensor);
QPointF touchTipOffset(const QJsonObject &sensor);
QRectF rectFromJson(const QJsonObject &object);
QlDeviceSprite qlDeviceSprite(const QJsonObject &sensor);
QPainterPath qlDeviceShape(const QJsonObject &sensor);
QRectF qlDeviceBounds(const QJsonObject &sensor);

} // namespace studio
