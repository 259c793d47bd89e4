// Robot telemetry, sensor values and the scene snapshot.

#include "world/World.h"

#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorModes.h"
#include "core/PlatformCatalog.h"
#include "world/I2cResponse.h"
#include "world/SensorModels.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

QJsonArray rotatedDisplay(const QJsonArray &stored, int turns)
{
    QJsonArray m = stored;
    if (m.size() != 25) {
        m = QJsonArray();
        for (int i = 0; i < 25; ++i)
            m.append(0);
    }
    for (int t = 0; t < turns; ++t) {
        QJsonArray next;
        for (int i = 0; i < 25; ++i)
            next.append(0);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                next[c * 5 + (4 - r)] = m.at(r * 5 + c);
        m = next;
    }
    return m;
}

int indexOf(const QStringList &list, const QString &value)
{
    return int(list.indexOf(value));
}

} // namespace

QJsonObject World::sensorValues(const RobotRuntime &runtime) const
{
    const QJsonObject &robot = runtime.robot;
    const SensorModels *models = m_sensorModels.get();
    const bool quelta = isQueltaRobot(robot);
    const bool spike = robot.value(QStringLiteral("controller")) == QJsonValue(QStringLiteral("SPIKE"));
    QJsonObject out;
    for (const QJsonValue &value : robot.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject sensor = value.toObject();
        const QString type = sensor.value(QStringLiteral("type")).toString();
        const int port = sensor.value(QStringLiteral("port")).toInt(0);
        const QJsonObject settings = sensor.value(QStringLiteral("settings")).toObject();
        QJsonObject e{{QStringLiteral("type"), type}};
        if (sensor.contains(QStringLiteral("port")))
            e.insert(QStringLiteral("port"), sensor.value(QStringLiteral("port")));
        QString error;
        if (quelta) {
            const QJsonValue storedMode = sensor.value(QStringLiteral("mode"));
            bool parsed = false;
            const int number = storedMode.toString().toInt(&parsed, 10);
            QJsonValue mode = QJsonValue::Null;
            if (parsed && (type == QLatin1String("color") || type == QLatin1String("laser")))
                mode = number;
            else if (storedMode.isDouble())
                mode = storedMode;
            auto q = [&](const QJsonValue &m) {
                return models ? models->queltaSensorValue(runtime, port, type, m, &error) : QJsonValue(QJsonValue::Null);
            };
            if (type == QLatin1String("color") && storedMode == QJsonValue(QStringLiteral("rgb")))
                e.insert(QStringLiteral("value"), QJsonArray{q(2), q(1), q(3)});
            else
                e.insert(QStringLiteral("value"), q(mode));
            if (!error.isEmpty())
                e.insert(QStringLiteral("error"), error);
        } else if (spike) {
            const int p = port - 1;
            QString m = sensor.value(QStringLiteral("mode")).toString();
            auto S = [&](const QString &kind, const QString &mode) {
                return models ? models->readSpikeSensor(runtime, p, kind, mode, &error) : QJsonValue(QJsonValue::Null);
            };
            if (type == QLatin1String("color")) {
                e.insert(QStringLiteral("reflected"), S(QStringLiteral("color"), QStringLiteral("reflection")));
                e.insert(QStringLiteral("color"), S(QStringLiteral("color"), QStringLiteral("color")));
                const QJsonValue rgbi = S(QStringLiteral("color"), QStringLiteral("rgbi"));
                e.insert(QStringLiteral("rgbRaw"), rgbi);
                e.insert(QStringLiteral("rgbi"), rgbi);
                if (m == QLatin1String("rgbRaw") || m == QLatin1String("rgb"))
                    m = QStringLiteral("rgbi");
                if (m != QLatin1String("color") && m != QLatin1String("rgbi"))
                    m = QStringLiteral("reflection");
                e.insert(QStringLiteral("value"), m == QLatin1String("color") ? e.value(QStringLiteral("color"))
                                                  : m == QLatin1String("rgbi") ? rgbi
                                                                               : e.value(QStringLiteral("reflected")));
            } else if (type == QLatin1String("ultrasonic") || type == QLatin1String("sonar")) {
                e.insert(QStringLiteral("value"), S(QStringLiteral("distance"), QString()));
                m = QStringLiteral("distanceMm");
                e.insert(QStringLiteral("unit"), QStringLiteral("мм"));
            } else if (type == QLatin1String("touch") || type == QLatin1String("nxt_touch")) {
                e.insert(QStringLiteral("force"), S(QStringLiteral("force"), QString()));
                e.insert(QStringLiteral("pressed"), S(QStringLiteral("force"), QStringLiteral("pressed")));
                if (m == QLatin1String("touch"))
                    m = QStringLiteral("pressed");
                if (m != QLatin1String("pressed"))
                    m = QStringLiteral("force");
                e.insert(QStringLiteral("value"), e.value(m == QLatin1String("pressed") ? QStringLiteral("pressed")
                                                                                        : QStringLiteral("force")));
            } else {
                error = QStringLiteral("Этот датчик не поддерживается контроллером SPIKE.");
            }
            e.insert(QStringLiteral("mode"), m);
            if (!error.isEmpty())
                e.insert(QStringLiteral("error"), error);
        } else {
            const bool vexDistance = isVexRobot(robot)
                && (type == QLatin1String("ultrasonic") || type == QLatin1String("sonar") || type == QLatin1String("laser"));
            const bool light = type == QLatin1String("light") || type == QLatin1String("nxt_light");
            // 1. First reading.
            if (type == QLatin1String("color") || light) {
                if (models) {
                    const double reflected = models->lightSensorValue(runtime, sensor, SensorModels::Light::Reflected);
                    const double ambient = models->lightSensorValue(runtime, sensor, SensorModels::Light::Ambient);
                    const QColor seen = models->sampleColorSensor(runtime, sensor);
                    const QJsonArray reflectedRaw = models->colorSensorRgb(runtime, sensor, false);
                    const QJsonArray rgbRaw = models->colorSensorRgb(runtime, sensor, true);
                    e.insert(QStringLiteral("reflected"), reflected);
                    e.insert(QStringLiteral("ambient"), ambient);
                    e.insert(QStringLiteral("color"), models->legoColorId(seen));
                    e.insert(QStringLiteral("rgb"), QJsonArray{4 * seen.red(), 4 * seen.green(), 4 * seen.blue()});
                    e.insert(QStringLiteral("reflectedRaw"), reflectedRaw);
                    e.insert(QStringLiteral("rgbRaw"), rgbRaw);
                    e.insert(QStringLiteral("hsv"), models->rgbToHsv(seen.redF(), seen.greenF(), seen.blueF()));
                    static const QStringList modes = {QStringLiteral("reflected"), QStringLiteral("ambient"),
                                                      QStringLiteral("color"), QStringLiteral("reflectedRaw"),
                                                      QStringLiteral("rgbRaw")};
                    const int i = std::clamp(models->colorSensorMode(runtime, sensor), 0, 4);
                    e.insert(QStringLiteral("mode"), modes.at(i));
                    QJsonValue v;
                    switch (i) {
                    case 0: v = reflected; break;
                    case 1: v = ambient; break;
                    case 2: v = e.value(QStringLiteral("color")); break;
                    case 3: v = reflectedRaw.at(0); break;
                    default:
                        v = (rgbRaw.at(0).toDouble() + rgbRaw.at(1).toDouble() + rgbRaw.at(2).toDouble()) / 3;
                    }
                    e.insert(QStringLiteral("value"), v);
                } else {
                    e.insert(QStringLiteral("value"), QJsonValue::Null);
                }
            } else if ((type == QLatin1String("ultrasonic") || type == QLatin1String("sonar")) && !vexDistance) {
                // Set with the mode below.
            } else if (type == QLatin1String("ir")) {
                e.insert(QStringLiteral("value"), models ? QJsonValue(clampValue(models->measureDistance(runtime, sensor, 700) / 7, 0, 100))
                                                         : QJsonValue(QJsonValue::Null));
            } else if (type == QLatin1String("gyro")) {
                e.insert(QStringLiteral("rate"), runtime.angularRate);
            } else if (type == QLatin1String("touch") || type == QLatin1String("nxt_touch")) {
                e.insert(QStringLiteral("value"), models ? QJsonValue(models->collides(runtime, sensor) ? 1 : 0)
                                                         : QJsonValue(QJsonValue::Null));
            } else {
                e.insert(QStringLiteral("value"), sensor.value(QStringLiteral("value")).toDouble(0));
            }
            // 2. Mode.
            if (type != QLatin1String("color")) {
                const QString mode = runtime.sensorModes.contains(port)
                    ? runtime.sensorModes.value(port)
                    : normalizeSensorMode(type, sensor.value(QStringLiteral("mode")), robot);
                e.insert(QStringLiteral("mode"), mode);
            }
            const QString m = e.value(QStringLiteral("mode")).toString();
            const int slot = port - 1;
            const bool inSlots = slot >= 0 && slot < kSensorSlots;
            if (type == QLatin1String("touch")) {
                const int bumps = inSlots ? runtime.touchBumps[slot] : 0;
                e.insert(QStringLiteral("bumps"), bumps);
                if (m == QLatin1String("bump"))
                    e.insert(QStringLiteral("value"), bumps);
            }
            const double gyro = runtime.angle - (inSlots ? runtime.gyroZero[slot] : 0.0);
            if (type == QLatin1String("gyro"))
                e.insert(QStringLiteral("value"), m == QLatin1String("rate") ? runtime.angularRate : gyro);
            if (type == QLatin1String("energy") || type == QLatin1String("i2c") || type == QLatin1String("nxt_i2c"))
                e.insert(QStringLiteral("configuredValues"), settings.value(QStringLiteral("simulationValues")));
            if (type == QLatin1String("energy")) {
                const QJsonArray list = settings.value(QStringLiteral("simulationValues")).toArray();
                if (m == QLatin1String("all")) {
                    e.insert(QStringLiteral("value"), list);
                } else {
                    const int i = indexOf({QStringLiteral("voltageIn"), QStringLiteral("currentIn"),
                                           QStringLiteral("voltageOut"), QStringLiteral("currentOut"),
                                           QStringLiteral("joule"), QStringLiteral("wattsIn"), QStringLiteral("wattsOut")}, m);
                    e.insert(QStringLiteral("value"), i >= 0 && i < list.size() ? list.at(i) : QJsonValue(QJsonValue::Null));
                }
            }
            if (type == QLatin1String("i2c") || type == QLatin1String("nxt_i2c")) {
                QString i2cError;
                e.insert(QStringLiteral("value"), i2cTestResponse(settings, &i2cError));
                if (!i2cError.isEmpty())
                    e.insert(QStringLiteral("error"), i2cError);
            }
            if (type == QLatin1String("nxt_sound"))
                e.insert(QStringLiteral("value"), clampValue(settings.value(QStringLiteral("simulationValue")).toDouble(0), 0, 100));
            if (type == QLatin1String("nxt_servo")) {
                const QMap<int, int> registers = runtime.i2cRegisters.value(port);
                const QJsonArray configured = settings.value(QStringLiteral("simulationValues")).toArray();
                QJsonArray channels;
                for (int n = 0; n < 8; ++n) {
                    if (registers.contains(66 + 2 * n))
                        channels.append(registers.value(66 + 2 * n) + 256 * registers.value(67 + 2 * n, 0));
                    else
                        channels.append(configured.size() > n ? configured.at(n).toInt(1500) : 1500);
                }
                e.insert(QStringLiteral("value"), channels);
            }
            if ((type == QLatin1String("nxt_ultrasonic") || type == QLatin1String("ultrasonic")
                 || type == QLatin1String("sonar")) && !vexDistance) {
                if (m == QLatin1String("listen")) {
                    e.insert(QStringLiteral("value"), settings.value(QStringLiteral("simulationListen")).toBool(false));
                } else if (models) {
                    const double range = clampValue(settings.value(QStringLiteral("maxDistance")).toDouble(255), 1, 255);
                    const double d = models->measureDistance(runtime, sensor, range * 10);
                    e.insert(QStringLiteral("value"), m.contains(QLatin1String("Inches")) ? d / 25.4 : d / 10);
                } else {
                    e.insert(QStringLiteral("value"), QJsonValue::Null);
                }
            }
            if (type == QLatin1String("gyro") && m == QLatin1String("angleAndRate"))
                e.insert(QStringLiteral("value"), QJsonArray{gyro, runtime.angularRate});
            if (type == QLatin1String("nxt_color")) {
                const QColor seen = models ? models->sampleColorSensor(runtime, sensor) : QColor();
                const QJsonArray list{4095.0 * seen.red() / 255, 4095.0 * seen.green() / 255,
                                      4095.0 * seen.blue() / 255, 0};
                if (m == QLatin1String("rgb")) {
                    e.insert(QStringLiteral("value"), list);
                } else {
                    const int i = indexOf({QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
                                           QStringLiteral("ambient")}, m);
                    e.insert(QStringLiteral("value"), i < 0 ? QJsonValue(0) : list.at(i));
                }
            }
            if (light) {
                const double black = settings.value(QStringLiteral("blackLevel")).toDouble(0);
                const double white = settings.value(QStringLiteral("whiteLevel")).toDouble(100);
                if (models) {
                    double v = models->lightSensorValue(runtime, sensor, m == QLatin1String("ambient")
                                                                             ? SensorModels::Light::Ambient
                                                                             : SensorModels::Light::Reflected);
                    if (white > black)
                        v = 100 * (v - black) / (white - black);
                    e.insert(QStringLiteral("value"), clampValue(v, 0, 100));
                }
            }
            if (type == QLatin1String("ir")) {
                if (m == QLatin1String("remote")) {
                    e.insert(QStringLiteral("value"), settings.value(QStringLiteral("simulationRemote")).toInt(0));
                } else if (m == QLatin1String("seeker")) {
                    e.insert(QStringLiteral("value"), QJsonArray{settings.value(QStringLiteral("simulationHeading")).toInt(0),
                                                                 settings.value(QStringLiteral("simulationDistance")).toInt(128)});
                } else if (m == QLatin1String("remoteAdvanced")) {
                    QJsonArray a = settings.value(QStringLiteral("simulationRemoteAdvanced")).toArray();
                    e.insert(QStringLiteral("value"), a.isEmpty() ? QJsonArray{384} : a);
                }
            }
            if (type == QLatin1String("compass")) {
                const double h = settings.contains(QStringLiteral("simulationHeading"))
                    ? settings.value(QStringLiteral("simulationHeading")).toDouble(0)
                    : runtime.angle + sensor.value(QStringLiteral("angle")).toDouble(0);
                e.insert(QStringLiteral("value"), std::fmod(std::fmod(h, 360) + 360, 360));
                e.insert(QStringLiteral("simulationOnly"), true);
            }
            if (type == QLatin1String("irseeker")) {
                const int direction = std::clamp(settings.value(QStringLiteral("simulationDirection")).toInt(0), 0, 9);
                const QJsonArray strengths = settings.value(QStringLiteral("simulationStrengths")).toArray();
                QJsonArray v{direction};
                for (int k = 0; k < 5; ++k)
                    v.append(clampValue(strengths.at(k).toDouble(0), 0, 255));
                e.insert(QStringLiteral("value"), v);
                e.insert(QStringLiteral("direction"), direction);
                e.insert(QStringLiteral("simulationOnly"), true);
            }
            const QJsonObject optics = models ? models->sensorOptics(runtime, sensor) : QJsonObject();
            if (!optics.isEmpty())
                e.insert(QStringLiteral("optical"), optics);
            if (vexDistance) {
                e.insert(QStringLiteral("value"), optics.contains(QStringLiteral("distance"))
                                                      ? optics.value(QStringLiteral("distance")) : QJsonValue(QJsonValue::Null));
                e.insert(QStringLiteral("mode"), QStringLiteral("distanceMm"));
                e.insert(QStringLiteral("unit"), QStringLiteral("мм"));
            }
            if (!sensor.value(QStringLiteral("name")).toString().isEmpty())
                e.insert(QStringLiteral("name"), sensor.value(QStringLiteral("name")));
        }
        out.insert(QString::number(port), e);
    }
    return out;
}

QJsonObject World::telemetry(const RobotRuntime &r) const
{
    QJsonObject t = r.robot;
    const QJsonObject &robot = r.robot;
    t.insert(QStringLiteral("x"), r.position.x());
    t.insert(QStringLiteral("y"), r.position.y());
    t.insert(QStringLiteral("angle"), r.angle);
    const int n = std::min(motorPortCount(robot), kMotorSlots);
    QJsonArray motors, encoders, busy, speeds;
    for (int i = 0; i < n; ++i) {
        motors.append(r.motors[i].power);
        encoders.append(r.motors[i].encoder);
        busy.append(r.motors[i].busy);
        speeds.append(r.motors[i].speed);
    }
    t.insert(QStringLiteral("motors"), motors);
    t.insert(QStringLiteral("encoders"), encoders);
    t.insert(QStringLiteral("motorBusy"), busy);
    t.insert(QStringLiteral("motorSpeeds"), speeds);
    t.insert(QStringLiteral("screenFrame"), r.screenFrame);
    const QJsonValue controller = robot.value(QStringLiteral("controller"));
    const bool nxt = controller == QJsonValue(QStringLiteral("NXT"));
    const bool spike = controller == QJsonValue(QStringLiteral("SPIKE"));
    t.insert(QStringLiteral("screenWidth"), nxt ? 100 : spike ? 5 : 178);
    t.insert(QStringLiteral("screenHeight"), nxt ? 64 : spike ? 5 : 128);
    t.insert(QStringLiteral("screenEncoding"), nxt ? QStringLiteral("nxt-pages")
                                               : spike ? QStringLiteral("spike-led") : QStringLiteral("ev3-rows"));
    if (spike) {
        t.insert(QStringLiteral("spike"), QJsonObject{
            {QStringLiteral("display"), rotatedDisplay(r.display, std::max(0, r.displayOrientation))},
            {QStringLiteral("displayText"), r.displayText},
            {QStringLiteral("displayOrientation"), r.displayOrientation},
            {QStringLiteral("statusLight"), QJsonObject{{QStringLiteral("color"), r.statusLightColor},
                                                        {QStringLiteral("brightness"), r.statusLightBrightness}}},
            {QStringLiteral("sensorOutputs"), r.sensorOutputs},
            {QStringLiteral("yaw"), r.angle - r.yawZero},
        });
    }
    t.insert(QStringLiteral("soundVolume"), r.soundVolume);
    const QJsonObject values = sensorValues(r);
    if (isQueltaRobot(robot)) {
        QJsonObject devices = r.devices;
        const QJsonObject channels = devices.value(QStringLiteral("soundChannels")).toObject();
        QJsonArray active;
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            const bool lasts = it.value().isNull() || it.value().toDouble(0) > simulationTime;
            if (!lasts)
                continue;
            if (it.key() == QLatin1String("mp3") && devices.value(QStringLiteral("volume")).toInt(20) <= 0)
                continue;
            active.append(it.key());
        }
        devices.insert(QStringLiteral("sound"), QJsonObject{{QStringLiteral("active"), !active.isEmpty()},
                                                            {QStringLiteral("channels"), active}});
        devices.insert(QStringLiteral("angularRate"), r.angularRate);
        t.insert(QStringLiteral("devices"), devices);
        t.insert(QStringLiteral("cells"), r.cells);
        if (r.devices.contains(QStringLiteral("lamps")))
            t.insert(QStringLiteral("lamps"), r.devices.value(QStringLiteral("lamps")));
        if (r.devices.contains(QStringLiteral("lightLeds")))
            t.insert(QStringLiteral("light_leds"), r.devices.value(QStringLiteral("lightLeds")));
        t.insert(QStringLiteral("bluetooth"), QJsonObject{{QStringLiteral("connected"), r.bluetoothPeer >= 0},
                                                          {QStringLiteral("peer"), r.bluetoothPeer},
                                                          {QStringLiteral("sent"), r.bluetoothSent},
                                                          {QStringLiteral("received"), r.bluetoothReceived}});
    }
    t.insert(QStringLiteral("sensorValues"), values);
    t.insert(QStringLiteral("watch"), r.variables);
    t.insert(QStringLiteral("variables"), r.variables);
    t.insert(QStringLiteral("screen"), r.screen);
    t.insert(QStringLiteral("buttons"), r.buttons);
    if (nxt)
        t.insert(QStringLiteral("powerOn"), r.powerOn);
    t.insert(QStringLiteral("led"), r.led);
    t.insert(QStringLiteral("blocked"), r.blocked);
    t.insert(QStringLiteral("peer"), r.bluetoothPeer);
    t.insert(QStringLiteral("time"), simulationTime * 1000);
    if (!dirtImage.isNull() || r.wheelDirt[0] > 0 || r.wheelDirt[1] > 0)
        t.insert(QStringLiteral("wheelDirt"), QJsonArray{r.wheelDirt[0], r.wheelDirt[1]});
    t.insert(QStringLiteral("mechanismAngle"), r.mechanismAngle);
    if (isArduinoUnoRobot(robot)) {
        t.insert(QStringLiteral("unoLiftAngle"), r.liftAngle);
        const SensorModels *models = m_sensorModels.get();
        t.insert(QStringLiteral("unoSensors"), models ? models->arduinoInputs(robot.value(QStringLiteral("id")).toInt(0))
                                                      : QJsonObject());
    }
    const QJsonObject mechanism = robot.value(QStringLiteral("mechanism")).toObject();
    if (!mechanism.isEmpty()) {
        const int id = robot.value(QStringLiteral("id")).toInt(0);
        int held = -1;
        for (const CourseItemState &item : items) {
            if (item.heldBy == id) {
                held = item.index;
                break;
            }
        }
        QJsonObject state{{QStringLiteral("angle"), r.mechanismAngle}, {QStringLiteral("held"), held},
                          {QStringLiteral("blocked"), r.mechanismBlocked}};
        if (mechanism.contains(QStringLiteral("type")))
            state.insert(QStringLiteral("type"), mechanism.value(QStringLiteral("type")));
        if (mechanism.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("gripper"))) {
            state.insert(QStringLiteral("actualOpening"), 2 * gripperJawOffset(mechanism, r.mechanismAngle));
            state.insert(QStringLiteral("minimumOpening"), gripperJawSpan(mechanism));
            state.insert(QStringLiteral("jointLimit"), gripperJointLimit(mechanism));
        }
        t.insert(QStringLiteral("mechanismState"), state);
    }
    if (isCarDrive(robot)) {
        const QList<double> angles = ackermannWheelAngles(robot, r.steering);
        const QJsonValue differential = robotDrive(robot).value(QStringLiteral("differential"));
        t.insert(QStringLiteral("car"), QJsonObject{
            {QStringLiteral("steering"), r.steering},
            {QStringLiteral("speed"), r.carSpeed},
            {QStringLiteral("yaw"), radiansToDegrees(r.carYaw)},
            {QStringLiteral("steeringBlocked"), r.steeringBlocked},
            {QStringLiteral("differential"), differential.isBool() ? differential.toBool() : true},
            {QStringLiteral("wheelAngles"), QJsonArray{angles.value(0), angles.value(1)}},
            {QStringLiteral("wheelSpeeds"), QJsonArray{r.wheelSpeeds[0], r.wheelSpeeds[1]}},
            {QStringLiteral("slip"), QJsonArray{r.slip[0], r.slip[1]}},
        });
    }
    t.insert(QStringLiteral("tone"), QJsonObject{
        {QStringLiteral("active"), r.toneUntil > simulationTime},
        {QStringLiteral("frequency"), r.toneFrequency},
        {QStringLiteral("volume"), r.toneVolume},
        {QStringLiteral("until"), r.toneUntil * 1000},
        {QStringLiteral("path"), r.soundPath},
        {QStringLiteral("serial"), r.soundSerial},
    });
    return t;
}

QJsonObject World::robotTelemetry(int robotId) const
{
    const RobotRuntime *r = findRobot(robotId);
    return r ? telemetry(*r) : QJsonObject();
}

QJsonObject World::snapshot() const
{
    QJsonObject s = m_scene;
    QJsonArray robotArray;
    for (const RobotRuntime &r : robots)
        robotArray.append(telemetry(r));
    s.insert(QStringLiteral("robots"), robotArray);
    QJsonArray sceneItems = m_scene.value(QStringLiteral("items")).toArray();
    for (const CourseItemState &item : items) {
        if (item.index < 0 || item.index >= sceneItems.size())
            continue;
        QJsonObject o = sceneItems.at(item.index).toObject();
        o.insert(QStringLiteral("x"), item.position.x());
        o.insert(QStringLiteral("y"), item.position.y());
        if (item.travelObstacle) {
            o.insert(QStringLiteral("radius"), item.radius);
            o.insert(QStringLiteral("appearance"), QStringLiteral("smooth-cylinder"));
        }
        o.insert(QStringLiteral("heldBy"), item.heldBy);
        o.insert(QStringLiteral("vx"), item.velocity.x());
        o.insert(QStringLiteral("vy"), item.velocity.y());
        o.insert(QStringLiteral("inactive"), item.inactive);
        sceneItems[item.index] = o;
    }
    s.insert(QStringLiteral("items"), sceneItems);
    s.insert(QStringLiteral("time"), simulationTime * 1000);
    s.insert(QStringLiteral("taskResult"), taskResult);
    return s;
}

} // namespace studio
