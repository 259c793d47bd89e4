#pragma once

// The studio's sensor models: the world's own sensing plus the SPIKE and
// Quelta readings of their command sets, and the Quelta line module reader
// (Services::queltaLineReader). src/main.cpp installs both.

#include "world/SensorModels.h"

#include <QColor>

namespace studio {

class PlatformSensorModels : public WorldSensorModels
{
public:
    QJsonValue queltaSensorValue(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                                 const QJsonValue &mode, QString *error) const override;
    QJsonValue readSpikeSensor(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                               const QString &mode, QString *error) const override;
};

// The seven channels 0..100 of a Quelta line module on a port (channel 1 on
// the robot's left); an empty array, with the reason, when there is none.
QJsonArray queltaLineReadings(const World &world, const RobotRuntime &runtime, int port, QString *error);
// The same in the shape of Services::LineReader.
QJsonArray queltaLineReader(const World &world, const RobotRuntime &runtime, int port);

// The readings themselves (SpikeSensors.cpp, QueltaSensors.cpp).
QJsonValue readSpikeSensorValue(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                                const QString &mode, QString *error);
// Colour number 0..10 of a sampled colour (-1 none), as the hub light counts.
int spikeColourNumber(const QColor &seen);

// The colour name ("black", "white", "red", "yellow", "green", "blue" or
// "unknown") of a Quelta colour sensor's average channels 0..255.
QString queltaColourName(double red, double green, double blue, bool realistic);

QJsonValue queltaReading(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                         const QJsonValue &mode, QString *error);

} // namespace studio
