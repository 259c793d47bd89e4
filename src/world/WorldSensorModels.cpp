// The default sensor models: every reading answered by the world's own
// sensing, so the telemetry shows what the command sets read.

#include "world/SensorModels.h"

#include "world/Services.h"
#include "world/World.h"

namespace studio {

// Forwards sensor questions to the world passed in with the call, or to World's static helpers for
// pure colour arithmetic. The methods use no members of their own, so an answer depends just on
// the arguments and the world's present state. The Quelta and SPIKE reads are the exception: they
// answer null whatever the world holds.
QColor WorldSensorModels::sampleColorSensor(const World &world, const RobotRuntime &runtime,
                                            const SensorDesc &sensor) const
{
    return world.sampleColorSensor(runtime, sensor);
}

double WorldSensorModels::lightSensorValue(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                                           Light light) const
{
    // The Light choice becomes a yes/no here: Ambient passes true, and Reflected, like any value
    // other than Ambient, passes false.
    return world.lightSensorValue(runtime, sensor, light == Light::Ambient);
}

int WorldSensorModels::legoColorId(const QColor &seen) const
{
    return World::legoColorId(seen);
}

QJsonArray WorldSensorModels::colorSensorRgb(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                                             bool raw) const
{
    return world.colorSensorRgb(runtime, sensor, raw);
}

int WorldSensorModels::colorSensorMode(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    return world.colorSensorMode(runtime, sensor);
}

QJsonArray WorldSensorModels::rgbToHsv(double red, double green, double blue) const
{
    return World::rgbToHsv(red, green, blue);
}

double WorldSensorModels::measureDistance(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                                          double rangeMm) const
{
    return world.measureDistance(runtime, sensor, rangeMm);
}

bool WorldSensorModels::collides(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    return world.touchContact(runtime, sensor);
}

QJsonObject WorldSensorModels::sensorOptics(const World &world, const RobotRuntime &runtime,
                                            const SensorDesc &sensor) const
{
    return world.sensorView(runtime, sensor);
}

QJsonValue WorldSensorModels::queltaSensorValue(const World &, const RobotRuntime &, int, const QString &,
                                                const QJsonValue &, QString *) const
{
    // A null with the error string left untouched: readQuelta() then stores a null value and adds
    // no error field.
    return QJsonValue(QJsonValue::Null);
}

QJsonValue WorldSensorModels::readSpikeSensor(const World &, const RobotRuntime &, int, const QString &,
                                              const QString &, QString *) const
{
    // As above, null without an error, so a SPIKE colour sensor's fields appear in the telemetry
    // with null in them.
    return QJsonValue(QJsonValue::Null);
}

QJsonObject WorldSensorModels::arduinoInputs(const World &world, int robotId) const
{
    return world.arduinoInputs(robotId);
}

QJsonArray noQueltaLineReadings(const World &, const RobotRuntime &, int)
{
    // The braces build an empty array, not a null value, so a caller can loop over it without a
    // check.
    return {};
}

bool keepUnoPinsAsGiven(const QJsonValue &, QJsonObject *, QString *)
{
    // True accepts the pins; neither the output object nor the error string is written.
    return true;
}

} // namespace studio
