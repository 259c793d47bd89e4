#pragma once

// Small helpers shared by the loader, the reset, the telemetry, the physics
// step and the command sets. Angles are in degrees unless a name says radians.

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>

#include "devices/RobotGeometry.h"       // degreesToRadians, finiteNumber, polygon helpers
#include "core/JsonRead.h"               // idOf, numberOr
#include "world/model/PlatformProfile.h" // port counts, motor rates

namespace studio {

struct RobotRuntime;

// The robot's mechanism outline at its joint angles, in the robot frame, from
// the shape its typed description keeps (a record without one builds one for the call).
QList<QPolygonF> mechanismOutlineOf(const RobotRuntime &runtime);

double radiansToDegrees(double a);
// max(low, min(high, v)); a NaN v gives high.
double clampValue(double v, double low, double high);
QPointF rotatePoint(const QPointF &p, double angle);
double pointLength(const QPointF &p);
double dotProduct(const QPointF &p, const QPointF &q);
QPointF pointFromArray(const QJsonArray &a);
QColor colorValue(const QJsonObject &object, const QString &key, const QColor &fallback);

double effectiveWear(const QJsonObject &robot, const QJsonObject &scene);
// What a distance sensor with something inside its blind zone reads: a
// value 0..range that jumps every 0.05 s of model time, the same on every
// build (no Qt hashing).
double blindZoneReading(std::int64_t robotId, std::int64_t port, double time, double range);
int motorPortIndex(const QString &port);

struct PolygonContact
{
    bool hit = false;
    QPointF normal;
    QPointF closest;
    double depth = 0;
};
PolygonContact circlePolygonContact(const QList<QPointF> &polygon, const QPointF &centre, double radius);

QJsonValue argumentAt(const QJsonArray &arguments, int index);
// Stores the message when a destination is given; always false.
bool setError(QString *error, const QString &message);

// Screen-drawing helpers: a 5-6-5 colour and a bounded, rounded coordinate.
QColor screenColor(const QJsonValue &value, int fallback);
int screenCoordinate(const QJsonObject &object, const QString &key);

// Checks shared by the field and robot readers.
bool isNumberInRangeIfPresent(const QJsonObject &object, const QString &key, double low, double high);
bool isUsableMotorPort(const QJsonObject &robot, int index, const QJsonValue &port);
// True when the value is a number equal to its integer reading.
bool isWholeNumber(const QJsonValue &value);

} // namespace studio
