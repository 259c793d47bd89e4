#pragma once

// Edits of a robot's description made by the robot settings panel.

#include <QJsonObject>
#include <QString>

namespace studio::robotedits {

// The description without its pose (x, y, angle), for comparing settings.
QJsonObject stripSensorPose(QJsonObject sensor);
// Also without the mechanism's and the sensors' poses.
QJsonObject stripRobotPose(QJsonObject robot);
// The robot's sensor on the port (the last one listed), else empty.
QJsonObject sensorOnPort(const QJsonObject &robot, int port);
// The port gets a motor of its type (or `defaultType` where it has none) in
// the given drive role.
void ensureMotorDevice(QJsonObject &robot, const QString &port, const QString &defaultType, const QString &role);
// The robot rebuilt for another controller or Quelta chassis: pose, name and
// mechanism kept, body reset to the platform's own, sensors the new platform
// cannot carry dropped.
QJsonObject robotOnNewPlatform(const QJsonObject &robot, const QString &controller, const QString &chassis, bool quelta,
                               int robotId);
// A SPIKE hub model switch: the old model's ports are saved under its name
// and the new model's restored (or its defaults).
void switchSpikeHubModel(QJsonObject &robot, const QString &model);
// A mechanism of a new kind (or a fixed claw of a new shape): only its pose kept.
QJsonObject rebuiltMechanism(const QJsonObject &mech, const QString &kind, const QString &clawShape);

} // namespace studio::robotedits
