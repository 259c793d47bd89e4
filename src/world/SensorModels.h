#pragma once

// The sensor models that the telemetry asks for readings. The physics and
// sensor-model code of the world and the command sets of the simulation
// runtime implement it and install it with World::setSensorModels. Without an
// installed model the telemetry leaves these readings out (null values).

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace studio {

struct RobotRuntime;

class SensorModels
{
public:
    enum class Light { Reflected, Ambient };

    virtual ~SensorModels() = default;

    // What one colour or light sensor sees; an invalid colour for nothing.
    virtual QColor sampleColorSensor(const RobotRuntime &runtime, const QJsonObject &sensor) const = 0;
    virtual double lightSensorValue(const RobotRuntime &runtime, const QJsonObject &sensor, Light light) const = 0;
    virtual int legoColorId(const QColor &seen) const = 0;
    virtual QJsonArray colorSensorRgb(const RobotRuntime &runtime, const QJsonObject &sensor, bool raw) const = 0;
    virtual int colorSensorMode(const RobotRuntime &runtime, const QJsonObject &sensor) const = 0;
    // Hue 0..360, saturation and value 0..100 of channels given in 0..1.
    virtual QJsonArray rgbToHsv(double red, double green, double blue) const = 0;
    virtual double measureDistance(const RobotRuntime &runtime, const QJsonObject &sensor, double rangeMm) const = 0;
    virtual bool collides(const RobotRuntime &runtime, const QJsonObject &sensor) const = 0;
    virtual QJsonObject sensorOptics(const RobotRuntime &runtime, const QJsonObject &sensor) const = 0;
    // The Quelta and SPIKE command sets' own readings (ports as they count them).
    virtual QJsonValue queltaSensorValue(const RobotRuntime &runtime, int port, const QString &type,
                                         const QJsonValue &mode, QString *error) const = 0;
    virtual QJsonValue readSpikeSensor(const RobotRuntime &runtime, int port, const QString &kind,
                                       const QString &mode, QString *error) const = 0;
    virtual QJsonObject arduinoInputs(int robotId) const = 0;
};

} // namespace studio
