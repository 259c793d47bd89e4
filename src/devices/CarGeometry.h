#pragma once
// Drive records and the geometry of car robots (steered front axle).

#include <QJsonObject>
#include <QList>
#include <QPolygonF>

namespace studio {

// The robot's drive record ("drive", else "car"), with a "type" from
// "driveType" where the record has none. Never changes the robot.
QJsonObject robotDrive(const QJsonObject &robot);
bool isCarDrive(const QJsonObject &robot);
double carWheelBase(const QJsonObject &robot);
double carRearAxleX(const QJsonObject &robot);
// Front-wheel angles (degrees) for a steering angle: Quelta robots give the
// right wheel first, other robots the left wheel first.
QList<double> ackermannWheelAngles(const QJsonObject &robot, double steeringAngle);
QList<QPolygonF> carBodyPolygons(const QJsonObject &robot, double steeringAngle);
QList<QPolygonF> defaultCarChassisPolygons();

} // namespace studio
