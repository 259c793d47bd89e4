#pragma once

// The sensor models that the telemetry and the command sets ask for
// readings. A sensor is the typed record of the robot's description
// (RobotSpec::sensors, its JSON in `source`). WorldSensorModels answers from the world's own sensing and is
// what the studio installs (Services::sensorModels); the SPIKE and Quelta
// command sets add their readers by deriving from it. Tests may install
// scripted models.

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace studio {

class World;
struct RobotRuntime;
struct SensorDesc;

class SensorModels
{
public:
    enum class Light { Reflected, Ambient };

    virtual ~SensorModels() = default;

    // What one colour or light sensor sees; an invalid colour for nothing.
    virtual QColor sampleColorSensor(const World &world, const RobotRuntime &runtime,
                                     const SensorDesc &sensor) const = 0;
    virtual double lightSensorValue(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                                    Light light) const = 0;
    virtual int legoColorId(const QColor &seen) const = 0;
    virtual QJsonArray colorSensorRgb(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                                      bool raw) const = 0;
    virtual int colorSensorMode(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const = 0;
    // Hue 0..360, saturation and value 0..100 of channels given in 0..1.
    virtual QJsonArray rgbToHsv(double red, double green, double blue) const = 0;
    virtual double measureDistance(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                                   double rangeMm) const = 0;
    virtual bool collides(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const = 0;
    virtual QJsonObject sensorOptics(const World &world, const RobotRuntime &runtime,
                                     const SensorDesc &sensor) const = 0;
    // The Quelta and SPIKE command sets' own readings (ports as they count them).
    virtual QJsonValue queltaSensorValue(const World &world, const RobotRuntime &runtime, int port, const QString &type,
                                         const QJsonValue &mode, QString *error) const = 0;
    virtual QJsonValue readSpikeSensor(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                                       const QString &mode, QString *error) const = 0;
    virtual QJsonObject arduinoInputs(const World &world, int robotId) const = 0;
};

// The world's own sensing: light and colour from the floor, distance beams,
// touch contacts, optics and the Uno inputs. The Quelta and SPIKE readings
// belong to their command sets; until a derived class supplies them they
// read null.
class WorldSensorModels : public SensorModels
{
public:
    QColor sampleColorSensor(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const override;
    double lightSensorValue(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                            Light light) const override;
    int legoColorId(const QColor &seen) const override;
    QJsonArray colorSensorRgb(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                              bool raw) const override;
    int colorSensorMode(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const override;
    QJsonArray rgbToHsv(double red, double green, double blue) const override;
    double measureDistance(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                           double rangeMm) const override;
    bool collides(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const override;
    QJsonObject sensorOptics(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor) const override;
    QJsonValue queltaSensorValue(const World &world, const RobotRuntime &runtime, int port, const QString &type,
                                 const QJsonValue &mode, QString *error) const override;
    QJsonValue readSpikeSensor(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                               const QString &mode, QString *error) const override;
    QJsonObject arduinoInputs(const World &world, int robotId) const override;
};

} // namespace studio
