#pragma once
// Sensor mode normalisation: a mode id, alias or list position becomes a
// valid mode id of the sensor's kind.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace studio {

QString normalizeSensorMode(const QString &type, const QJsonValue &mode, const QJsonObject &context);
QString normalizeEv3SensorMode(const QString &type, const QJsonValue &mode);

// Copy of the robot whose sensors take the given per-port initial modes
// ("1" → mode id) where they are valid mode ids of their kinds.
QJsonObject applyInitialSensorModes(QJsonObject robot, const QJsonObject &initialModes);
// The robot as a build configures its devices: with the initial modes its
// block program names; no robot stays empty.
QJsonObject robotDeviceConfiguration(const QJsonObject &robot, const QJsonObject &blockDocument);

} // namespace studio
