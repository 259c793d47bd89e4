/*
 * Connects the world's sensor interface to the Quelta and SPIKE reading functions, passing
 * arguments and results through unchanged.
 */
#include "simulation/PlatformSensorModels.h"

namespace studio {

QJsonValue PlatformSensorModels::queltaSensorValue(const World &world, const RobotRuntime &runtime, int port,
                                                   const QString &kind, const QJsonValue &mode, QString *error) const
{
    return queltaReading(world, runtime, port, kind, mode, error);
}

QJsonValue PlatformSensorModels::readSpikeSensor(const World &world, const RobotRuntime &runtime, int port,
                                                 const QString &kind, const QString &mode, QString *error) const
{
    return readSpikeSensorValue(world, runtime, port, kind, mode, error);
}

QJsonArray queltaLineReader(const World &world, const RobotRuntime &runtime, int port)
{
    // The null pointer drops the reason for a failure, so a caller sees only an empty array when
    // there is no line module.
    return queltaLineReadings(world, runtime, port, nullptr);
}

} // namespace studio
