// Robot telemetry, sensor values and the scene snapshot.

#include "world/World.h"
#include "core/RobotKinds.h"
#include "core/StepTimes.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "core/Localization.h"
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorModes.h"
#include "core/PlatformCatalog.h"
#include "world/SnapshotParts.h"
#include "world/I2cResponse.h"
#include "world/SensorModels.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

// Turns the world's run-time state into JSON: sensor values, telemetry per robot and the whole
// scene snapshot. snapshot() checks the shared readings once, then telemetryFields() builds each
// robot and takes its sensor values through sharedSensorValues(), and the movable items are laid
// over the scene at the end. SensorReading does the work for a single sensor, writing fields in an
// order where later steps replace the value set by earlier ones. Const methods here still write
// kept readings, kept JSON and the item cache, and those are reused just while their keys match
// the state.
QJsonArray rotatedDisplay(const QJsonArray &stored, int turns)
{
    QJsonArray m = stored;
    // A display that does not hold exactly 25 cells is shown as a blank 5 by 5 one, which also
    // keeps the fixed indices below in range.
    if (m.size() != 25) {
        m = QJsonArray();
        for (int i = 0; i < 25; ++i)
            m.append(0);
    }
    // One quarter turn per pass, with no reduction modulo 4: 5 turns give the same picture as 1,
    // and zero or a negative count leaves it unturned.
    for (int t = 0; t < turns; ++t) {
        QJsonArray next;
        for (int i = 0; i < 25; ++i)
            next.append(0);
        // Clockwise: row r, column c moves to row c, column 4 - r. The cell at index 1 (row 0,
        // column 1) lands at 1 * 5 + 4 = 9, so the top row becomes the right column.
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                next[c * 5 + (4 - r)] = m.at(r * 5 + c);
        m = next;
    }
    return m;
}

// Gives -1 for an absent value; callers test for that before using the result as an array
// position.
int indexOf(const QStringList &list, const QString &value)
{
    return int(list.indexOf(value));
}

} // namespace

// Passing null for the kept telemetry builds the whole result afresh and leaves the shared
// readings alone, which suits a record that is not in the robots list.
QJsonObject World::sensorValues(const RobotRuntime &runtime) const
{
    return keptSensorValues(runtime, nullptr);
}

namespace {

// One sensor's reading, into its telemetry fields `e`.
class SensorReading
{
public:
    // Keeps references to the world, the robot record, the sensor description and the output
    // fields, so the object must not outlive the loop pass that creates it.
    SensorReading(const World &world, const RobotRuntime &runtime, const SensorDesc &typed, JsonFields &e)
        : world(world)
        , models(world.sensorModels())
        , runtime(runtime)
        , typed(typed)
        , sensor(typed.source)
        , type(typed.type)
        , port(typed.port)
        , settings(typed.source.value(QLatin1String("settings")).toObject())
        , e(e)
    {}
    void readQuelta();
    void readSpike();
    void readFirst(bool light, bool vexDistance);
    void readModes(bool light, bool vexDistance);

private:
    void readColour();
    // Ports count from 1 and the per-slot arrays from 0: port 1 is slot 0. Port 0, or one past
    // kSensorSlots, has no slot, and the readers then use zero instead of indexing.
    bool inSlots() const { return port - 1 >= 0 && port - 1 < kSensorSlots; }
    void readTouch(const QString &m);
    void readGyro(const QString &m);
    void readConfigured(const QString &m);
    void readUltrasonic(const QString &m, bool vexDistance);
    void readNxtColour(const QString &m);
    void readLight(const QString &m);
    void readIr(const QString &m);
    void readSimulatedOnly();

    const World &world;
    const SensorModels &models;
    const RobotRuntime &runtime;
    const SensorDesc &typed;
    const QJsonObject &sensor;
    const QString &type;
    const int port;
    // A copy rather than a reference, because toObject() returns a temporary.
    const QJsonObject settings;
    JsonFields &e;
};

// A Quelta sensor in its stored mode, numbered for colour and laser; a colour
// sensor's "rgb" as its three channels.
void SensorReading::readQuelta()
{
    QString error;
    const QJsonValue storedMode = sensor.value(QLatin1String("mode"));
    bool parsed = false;
    // A mode stored as text, such as "3", parses to 3, while "rgb" does not parse. A mode stored
    // as a JSON number gives an empty string here, fails to parse and is picked up by the
    // isDouble() branch below.
    const int number = storedMode.toString().toInt(&parsed, 10);
    // Stays null when the stored mode is neither a number nor, for colour and laser, text holding
    // one; the model is then asked with a null mode.
    QJsonValue mode = QJsonValue::Null;
    if (parsed && (type == QLatin1String("color") || type == QLatin1String("laser")))
        mode = number;
    else if (storedMode.isDouble())
        mode = storedMode;
    auto q = [&](const QJsonValue &m) { return models.queltaSensorValue(world, runtime, port, type, m, &error); };
    // The channels are asked as modes 2, 1 and 3, in that order. The braces evaluate from left to
    // right, so both the array positions and the order of the calls follow the way they are
    // written.
    if (type == QLatin1String("color") && storedMode == QJsonValue(QStringLiteral("rgb")))
        e.insert(QLatin1String("value"), QJsonArray{q(2), q(1), q(3)});
    else
        e.insert(QLatin1String("value"), q(mode));
    // The same string is shared by the calls above, so a three-channel read yields at most one
    // error field.
    if (!error.isEmpty())
        e.insert(QLatin1String("error"), error);
}

// A SPIKE sensor's values and the one its mode shows.
void SensorReading::readSpike()
{
    QString error;
    // The SPIKE model is asked by zero-based port: port 1 goes in as 0.
    const int p = port - 1;
    QString m = sensor.value(QLatin1String("mode")).toString();
    auto S = [&](const QString &kind, const QString &mode) {
        return models.readSpikeSensor(world, runtime, p, kind, mode, &error);
    };
    if (type == QLatin1String("color")) {
        e.insert(QLatin1String("reflected"), S(QStringLiteral("color"), QStringLiteral("reflection")));
        e.insert(QLatin1String("color"), S(QStringLiteral("color"), QStringLiteral("color")));
        // Read once and stored under two names, so that rgbRaw and rgbi agree within one reading.
        const QJsonValue rgbi = S(QStringLiteral("color"), QStringLiteral("rgbi"));
        e.insert(QLatin1String("rgbRaw"), rgbi);
        e.insert(QLatin1String("rgbi"), rgbi);
        // Older or shorter names are folded into "rgbi" first; after the next test the mode is one
        // of color, rgbi or reflection, with anything unknown, empty text included, becoming
        // reflection.
        if (m == QLatin1String("rgbRaw") || m == QLatin1String("rgb"))
            m = QStringLiteral("rgbi");
        if (m != QLatin1String("color") && m != QLatin1String("rgbi"))
            m = QStringLiteral("reflection");
        e.insert(QLatin1String("value"), m == QLatin1String("color")  ? e.value(QLatin1String("color"))
                                         : m == QLatin1String("rgbi") ? rgbi
                                                                      : e.value(QLatin1String("reflected")));
    } else if (type == QLatin1String("ultrasonic") || type == QLatin1String("sonar")) {
        e.insert(QLatin1String("value"), S(QStringLiteral("distance"), QString()));
        // Distance has a single form here, so the stored mode is replaced whatever it was.
        m = QStringLiteral("distanceMm");
        e.insert(QLatin1String("unit"), Localization::tr("мм"));
    } else if (type == QLatin1String("touch") || type == QLatin1String("nxt_touch")) {
        e.insert(QLatin1String("force"), S(QStringLiteral("force"), QString()));
        e.insert(QLatin1String("pressed"), S(QStringLiteral("force"), QStringLiteral("pressed")));
        // "touch" is taken as another name for "pressed"; any other mode falls back to force. Both
        // readings are published either way, and the mode merely picks which of them becomes the
        // value.
        if (m == QLatin1String("touch"))
            m = QStringLiteral("pressed");
        if (m != QLatin1String("pressed"))
            m = QStringLiteral("force");
        e.insert(QLatin1String("value"),
                 e.value(m == QLatin1String("pressed") ? QStringLiteral("pressed") : QStringLiteral("force")));
    } else {
        // An unsupported type gets an error and no value field; its stored mode is still published
        // unchanged.
        error = Localization::tr("Этот датчик не поддерживается контроллером SPIKE.");
    }
    // Written after the branches so that it carries the normalised mode, the one that matches the
    // value shown.
    e.insert(QLatin1String("mode"), m);
    if (!error.isEmpty())
        e.insert(QLatin1String("error"), error);
}

// The first reading of a LEGO or VEX sensor, before its mode.
void SensorReading::readFirst(bool light, bool vexDistance)
{
    // Light sensors share the colour path for their extra fields. Their mode and value are
    // provisional at this point: readModes() replaces both.
    if (type == QLatin1String("color") || light) {
        readColour();
        return;
    }
    if ((type == QLatin1String("ultrasonic") || type == QLatin1String("sonar")) && !vexDistance) {
        // Set with the mode below.
    } else if (type == QLatin1String("ir")) {
        // Distance up to 700 mm becomes 0 to 100: 350 mm reads 50.
        e.insert(QLatin1String("value"), clampValue(models.measureDistance(world, runtime, typed, 700) / 7, 0, 100));
    } else if (type == QLatin1String("gyro")) {
        // Just the rate for now; the value depends on the mode and is set in readGyro().
        e.insert(QLatin1String("rate"), runtime.angularRate);
    } else if (type == QLatin1String("touch") || type == QLatin1String("nxt_touch")) {
        e.insert(QLatin1String("value"), models.collides(world, runtime, typed) ? 1 : 0);
    } else {
        // The stored value stands in for types without a reading above. A VEX distance sensor
        // passes here too, and insertOpticsFields() replaces its value later.
        e.insert(QLatin1String("value"), sensor.value(QLatin1String("value")).toDouble(0));
    }
}

// A colour or light sensor's values; a colour sensor's mode picks its value.
void SensorReading::readColour()
{
    const double reflected = models.lightSensorValue(world, runtime, typed, SensorModels::Light::Reflected);
    const double ambient = models.lightSensorValue(world, runtime, typed, SensorModels::Light::Ambient);
    const QColor seen = models.sampleColorSensor(world, runtime, typed);
    const QJsonArray reflectedRaw = models.colorSensorRgb(world, runtime, typed, false);
    const QJsonArray rgbRaw = models.colorSensorRgb(world, runtime, typed, true);
    e.insert(QLatin1String("reflected"), reflected);
    e.insert(QLatin1String("ambient"), ambient);
    e.insert(QLatin1String("color"), models.legoColorId(seen));
    // Eight-bit channels times 4, so a full channel of 255 is published as 1020.
    e.insert(QLatin1String("rgb"), QJsonArray{4 * seen.red(), 4 * seen.green(), 4 * seen.blue()});
    e.insert(QLatin1String("reflectedRaw"), reflectedRaw);
    e.insert(QLatin1String("rgbRaw"), rgbRaw);
    e.insert(QLatin1String("hsv"), models.rgbToHsv(seen.redF(), seen.greenF(), seen.blueF()));
    // The order is tied to the switch below and to the number colorSensorMode() returns; moving a
    // name means moving its case.
    static const QStringList modes = {QStringLiteral("reflected"), QStringLiteral("ambient"), QStringLiteral("color"),
                                      QStringLiteral("reflectedRaw"), QStringLiteral("rgbRaw")};
    // Clamped so that a mode number outside 0 to 4 cannot index past the list: 7 is treated as
    // rgbRaw, -1 as reflected.
    const int i = std::clamp(models.colorSensorMode(world, runtime, typed), 0, 4);
    e.insert(QLatin1String("mode"), modes.at(i));
    QJsonValue v;
    switch (i) {
    case 0: v = reflected; break;
    case 1: v = ambient; break;
    case 2: v = e.value(QLatin1String("color")); break;
    // The single value is the first of the reflectedRaw numbers; the whole array stays available
    // in its own field.
    case 3: v = reflectedRaw.at(0); break;
    // The mean of the three raw channels: 300, 600 and 900 give 600.
    default: v = (rgbRaw.at(0).toDouble() + rgbRaw.at(1).toDouble() + rgbRaw.at(2).toDouble()) / 3;
    }
    e.insert(QLatin1String("value"), v);
}

// The sensor's mode (the runtime's where a program set one), and the values
// it selects.
void SensorReading::readModes(bool light, bool vexDistance)
{
    // A colour sensor already has its mode from readColour(). For the others a mode set at run
    // time for this port wins over the one in the description.
    if (type != QLatin1String("color")) {
        const QString mode = runtime.sensorModes.contains(port) ? runtime.sensorModes.value(port) : typed.mode;
        e.insert(QLatin1String("mode"), mode);
    }
    // Read back from the fields so that both cases continue with one name. The readers that follow
    // check the sensor type themselves, so calling them in a row is harmless for types they do not
    // handle.
    const QString m = e.value(QLatin1String("mode")).toString();
    readTouch(m);
    readGyro(m);
    readConfigured(m);
    readUltrasonic(m, vexDistance);
    readNxtColour(m);
    // readLight() makes no type check of its own, so this guard is what keeps it from overwriting
    // another sensor's value.
    if (light)
        readLight(m);
    readIr(m);
    readSimulatedOnly();
}

void SensorReading::readTouch(const QString &m)
{
    if (type == QLatin1String("touch")) {
        const int bumps = inSlots() ? runtime.touchBumps[port - 1] : 0;
        e.insert(QLatin1String("bumps"), bumps);
        // In other modes the value stays the 1 or 0 that readFirst() took from the contact.
        if (m == QLatin1String("bump"))
            e.insert(QLatin1String("value"), bumps);
    }
}

void SensorReading::readGyro(const QString &m)
{
    // Relative to the zero kept for the port: heading 90 with zero 30 reads 60. The difference is
    // not wrapped, so it can pass 360 or go negative.
    const double gyro = runtime.angle - (inSlots() ? runtime.gyroZero[port - 1] : 0.0);
    if (type == QLatin1String("gyro"))
        e.insert(QLatin1String("value"), m == QLatin1String("rate") ? runtime.angularRate : gyro);
    // Comes after the plain value and replaces it with the pair, angle first and rate second.
    if (type == QLatin1String("gyro") && m == QLatin1String("angleAndRate"))
        e.insert(QLatin1String("value"), QJsonArray{gyro, runtime.angularRate});
}

// The values configured for the simulation: energy meters, I²C devices,
// sound and servo channels.
void SensorReading::readConfigured(const QString &m)
{
    if (type == QLatin1String("energy") || type == QLatin1String("i2c") || type == QLatin1String("nxt_i2c"))
        e.insert(QLatin1String("configuredValues"), settings.value(QLatin1String("simulationValues")));
    if (type == QLatin1String("energy")) {
        const QJsonArray list = settings.value(QLatin1String("simulationValues")).toArray();
        if (m == QLatin1String("all")) {
            e.insert(QLatin1String("value"), list);
        } else {
            // A name's position here is its index in simulationValues: "joule" takes element 4. An
            // unknown mode gives -1, and that or a list too short gives null.
            const int i = indexOf({QStringLiteral("voltageIn"), QStringLiteral("currentIn"),
                                   QStringLiteral("voltageOut"), QStringLiteral("currentOut"), QStringLiteral("joule"),
                                   QStringLiteral("wattsIn"), QStringLiteral("wattsOut")},
                                  m);
            e.insert(QLatin1String("value"), i >= 0 && i < list.size() ? list.at(i) : QJsonValue(QJsonValue::Null));
        }
    }
    if (type == QLatin1String("i2c") || type == QLatin1String("nxt_i2c")) {
        QString i2cError;
        e.insert(QLatin1String("value"), i2cTestResponse(settings, &i2cError));
        if (!i2cError.isEmpty())
            e.insert(QLatin1String("error"), i2cError);
    }
    // Sound comes from the settings alone, limited to 0 to 100, with 0 when nothing is configured.
    if (type == QLatin1String("nxt_sound"))
        e.insert(QLatin1String("value"),
                 clampValue(settings.value(QLatin1String("simulationValue")).toDouble(0), 0, 100));
    if (type == QLatin1String("nxt_servo")) {
        const QMap<int, int> registers = runtime.i2cRegisters.value(port);
        const QJsonArray configured = settings.value(QLatin1String("simulationValues")).toArray();
        QJsonArray channels;
        // Channel n uses two registers, the low byte at 66 + 2n and the high byte at 67 + 2n. For
        // n = 1 these are 68 and 69; holding 220 and 5 they give 220 + 256 * 5 = 1500.
        for (int n = 0; n < 8; ++n) {
            // The low register decides whether the channel counts as written; a high register
            // never set adds 0. Otherwise the configured value is used, and 1500 where that is
            // absent or not a whole number.
            if (registers.contains(66 + 2 * n))
                channels.append(registers.value(66 + 2 * n) + 256 * registers.value(67 + 2 * n, 0));
            else
                channels.append(configured.size() > n ? configured.at(n).toInt(1500) : 1500);
        }
        e.insert(QLatin1String("value"), channels);
    }
}

void SensorReading::readUltrasonic(const QString &m, bool vexDistance)
{
    // VEX distance sensors are left out because their value comes from the optics after the modes.
    if ((type == QLatin1String("nxt_ultrasonic") || type == QLatin1String("ultrasonic")
         || type == QLatin1String("sonar"))
        && !vexDistance) {
        // Listening answers yes or no from the settings and measures no distance.
        if (m == QLatin1String("listen")) {
            e.insert(QLatin1String("value"), settings.value(QLatin1String("simulationListen")).toBool(false));
        } else {
            // The limit is in centimetres, held to 1 to 255, and passed on in millimetres. A
            // result of 508 mm is published as 20 in a mode whose name contains "Inches", with
            // that capital, and as 50.8 cm in other modes.
            const double range = clampValue(settings.value(QLatin1String("maxDistance")).toDouble(255), 1, 255);
            const double d = models.measureDistance(world, runtime, typed, range * 10);
            e.insert(QLatin1String("value"), m.contains(QLatin1String("Inches")) ? d / 25.4 : d / 10);
        }
    }
}

void SensorReading::readNxtColour(const QString &m)
{
    if (type == QLatin1String("nxt_color")) {
        const QColor seen = models.sampleColorSensor(world, runtime, typed);
        // Channels stretch from 0-255 to 0-4095: 51 becomes 819. The fourth entry, picked by the
        // mode "ambient", is a constant 0.
        const QJsonArray list{4095.0 * seen.red() / 255, 4095.0 * seen.green() / 255, 4095.0 * seen.blue() / 255, 0};
        if (m == QLatin1String("rgb")) {
            e.insert(QLatin1String("value"), list);
        } else {
            const int i = indexOf(
                {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"), QStringLiteral("ambient")}, m);
            // Unlike the energy meter, an unknown mode gives 0 here, not null.
            e.insert(QLatin1String("value"), i < 0 ? QJsonValue(0) : list.at(i));
        }
    }
}

// A light sensor scaled between its calibrated black and white levels.
void SensorReading::readLight(const QString &m)
{
    // The defaults 0 and 100 leave the reading unchanged. With black 20 and white 70, a reading of
    // 45 becomes 100 * 25 / 50 = 50.
    const double black = settings.value(QLatin1String("blackLevel")).toDouble(0);
    const double white = settings.value(QLatin1String("whiteLevel")).toDouble(100);
    double v = models.lightSensorValue(world, runtime, typed,
                                       m == QLatin1String("ambient") ? SensorModels::Light::Ambient
                                                                     : SensorModels::Light::Reflected);
    // Levels that are equal or reversed skip the scaling, which avoids a division by zero; the
    // plain reading is then just limited to 0 to 100.
    if (white > black)
        v = 100 * (v - black) / (white - black);
    // Replaces the value from readColour(); the reflected and ambient fields stay uncalibrated.
    e.insert(QLatin1String("value"), clampValue(v, 0, 100));
}

// Three modes take their value from the settings. In any other mode nothing is written, and the
// scaled distance from readFirst() remains.
void SensorReading::readIr(const QString &m)
{
    if (type == QLatin1String("ir")) {
        if (m == QLatin1String("remote")) {
            e.insert(QLatin1String("value"), settings.value(QLatin1String("simulationRemote")).toInt(0));
        } else if (m == QLatin1String("seeker")) {
            e.insert(QLatin1String("value"),
                     QJsonArray{settings.value(QLatin1String("simulationHeading")).toInt(0),
                                settings.value(QLatin1String("simulationDistance")).toInt(128)});
        } else if (m == QLatin1String("remoteAdvanced")) {
            QJsonArray a = settings.value(QLatin1String("simulationRemoteAdvanced")).toArray();
            // An empty or absent list is replaced by one holding 384, so the value in this mode
            // has at least one element.
            e.insert(QLatin1String("value"), a.isEmpty() ? QJsonArray{384} : a);
        }
    }
}

// The compass and IR seeker, read from their simulation settings.
void SensorReading::readSimulatedOnly()
{
    if (type == QLatin1String("compass")) {
        // The presence of the key decides, not its content: a configured heading of 0 still
        // overrides the robot's own angle plus the sensor's mounting angle.
        const double h = settings.contains(QLatin1String("simulationHeading"))
                             ? settings.value(QLatin1String("simulationHeading")).toDouble(0)
                             : runtime.angle + sensor.value(QLatin1String("angle")).toDouble(0);
        // The second fmod brings negative headings into 0 up to but not including 360: -30 becomes
        // 330, and 725 goes through 5 and 365 back to 5.
        e.insert(QLatin1String("value"), std::fmod(std::fmod(h, 360) + 360, 360));
        e.insert(QLatin1String("simulationOnly"), true);
    }
    if (type == QLatin1String("irseeker")) {
        const int direction = std::clamp(settings.value(QLatin1String("simulationDirection")).toInt(0), 0, 9);
        const QJsonArray strengths = settings.value(QLatin1String("simulationStrengths")).toArray();
        // Six numbers: the direction, then five strengths. Reading past the end of a QJsonArray
        // gives an undefined value, so a short or absent list is filled up with 0.
        QJsonArray v{direction};
        for (int k = 0; k < 5; ++k)
            v.append(clampValue(strengths.at(k).toDouble(0), 0, 255));
        e.insert(QLatin1String("value"), v);
        e.insert(QLatin1String("direction"), direction);
        e.insert(QLatin1String("simulationOnly"), true);
    }
}

// Which reading a robot's sensors take: Quelta, SPIKE, else the brick's own
// (VEX among them).
struct SensorFamily
{
    bool quelta = false;
    bool spike = false;
    bool vex = false;
};

SensorFamily sensorFamilyOf(const QJsonObject &robot)
{
    SensorFamily family;
    family.quelta = isQueltaRobot(robot);
    family.spike = robotController(robot) == Controller::Spike;
    // VEX is set only when neither other family claims the robot, since its sensors go through the
    // general path with a different distance rule.
    family.vex = !family.quelta && !family.spike && isVexRobot(robot);
    return family;
}

// A VEX distance sensor reads its optics' distance as its value.
bool isVexDistance(bool vex, const QString &type)
{
    // A laser counts as a distance sensor here, though readUltrasonic() does not handle that type.
    return vex
           && (type == QLatin1String("ultrasonic") || type == QLatin1String("sonar") || type == QLatin1String("laser"));
}

void insertSensorHead(JsonFields &e, const SensorDesc &typed)
{
    e.insert(QLatin1String("type"), typed.type);
    // The port is copied as the description writes it and left out when absent, whereas the key in
    // the result uses the typed port number.
    if (typed.source.contains(QLatin1String("port")))
        e.insert(QLatin1String("port"), typed.source.value(QLatin1String("port")));
}

// After the brick's modes: the sensor's optics, a VEX distance's value and the sensor's name.
void insertOpticsFields(JsonFields &e, const QJsonObject &sensor, const QJsonObject &optics, bool vexDistance)
{
    if (!optics.isEmpty())
        e.insert(QLatin1String("optical"), optics);
    if (vexDistance) {
        // Optics without a distance give null, which also removes the stored value that
        // readFirst() put there as a stand-by.
        e.insert(QLatin1String("value"), optics.contains(QLatin1String("distance"))
                                             ? optics.value(QLatin1String("distance"))
                                             : QJsonValue(QJsonValue::Null));
        e.insert(QLatin1String("mode"), QStringLiteral("distanceMm"));
        e.insert(QLatin1String("unit"), Localization::tr("мм"));
    }
    // A name that is empty or not text adds no field.
    if (!sensor.value(QLatin1String("name")).toString().isEmpty())
        e.insert(QLatin1String("name"), sensor.value(QLatin1String("name")));
}

} // namespace

// Builds the fields of each sensor in the description's order and files them under the port
// number. With kept telemetry, the JSON is built through the builders kept for each sensor and for
// the whole set; without it, plain objects are made.
QJsonObject World::keptSensorValues(const RobotRuntime &runtime, KeptTelemetry *kept) const
{
    const SensorModels &models = sensorModels();
    const SensorFamily family = sensorFamilyOf(runtime.robot);
    JsonFields out;
    // Within one reading the world stands still: a colour sensor's view of
    // the floor is sampled once for all its values.
    struct ColorScope
    {
        const World &world;
        ColorScope(const World &w, const RobotRuntime &r)
            : world(w)
        {
            // Starts with this robot and no colour sampled yet. The destructor empties the slot
            // however the function is left, so neither the colour nor the pointer to the record
            // survives into a later world state.
            world.m_seenColor = {&r, nullptr, QColor()};
        }
        ~ColorScope() { world.m_seenColor = {}; }
    } colorScope(*this, runtime);
    // Kept parts are addressed by the sensor's place in the list rather than its port, so two
    // sensors on one port do not share a slot.
    size_t ordinal = 0;
    for (const SensorDesc &typed : descOf(runtime).sensors) {
        JsonFields e;
        insertSensorHead(e, typed);
        SensorReading reading(*this, runtime, typed, e);
        if (family.quelta) {
            reading.readQuelta();
        } else if (family.spike) {
            reading.readSpike();
        } else {
            const bool vexDistance = isVexDistance(family.vex, typed.type);
            const bool light = typed.type == QLatin1String("light") || typed.type == QLatin1String("nxt_light");
            reading.readFirst(light, vexDistance);
            reading.readModes(light, vexDistance);
            if (kept) {
                // The address of the element is taken after the resize because growing the list
                // may move its elements.
                if (kept->optics.size() <= ordinal)
                    kept->optics.resize(ordinal + 1);
                m_opticsSlot = {&runtime, &typed, &kept->optics[ordinal]};
            }
            const QJsonObject optics = models.sensorOptics(*this, runtime, typed);
            // Emptied straight after the call it served: its pointers belong to this pass, and the
            // next resize could leave them dangling.
            m_opticsSlot = {};
            insertOpticsFields(e, typed.source, optics, vexDistance);
        }
        if (kept) {
            if (kept->sensors.size() <= ordinal)
                kept->sensors.resize(ordinal + 1);
            // Moves the fields out, so neither e nor the reading that refers to it may be used
            // past this point.
            out.insert(QString::number(typed.port), kept->sensors[ordinal].build({}, std::move(e)));
        } else {
            out.insert(QString::number(typed.port), e.toObject());
        }
        ++ordinal;
    }
    return kept ? kept->values.build({}, std::move(out)) : out.toObject();
}

// Flattens the numeric state into words that checkReadings() compares. A field that affects a
// reading must appear here or in ReadingInputs; otherwise a change made between steps would leave
// an old reading in use.
std::vector<std::uint64_t> World::readingsKey() const
{
    std::vector<std::uint64_t> key;
    key.reserve(4 + size_t(robots.size()) * 6 + size_t(items.size()) * 4);
    // Bit patterns are compared instead of doubles, so the smallest change counts and a NaN equals
    // itself. 0.0 and -0.0 differ, which costs at most one needless rebuild.
    auto bits = [&](double v) { key.push_back(std::bit_cast<std::uint64_t>(v)); };
    // stepPhysics() raises this serial at each sub-step, so a step drops the readings even if no
    // listed number moved. The fields below catch edits made without a step.
    key.push_back(m_stateSerial);
    key.push_back(std::uint64_t(robots.size()));
    key.push_back(std::uint64_t(items.size()));
    bits(simulationTime);
    for (const RobotRuntime &r : robots) {
        for (double v : {r.position.x(),
                         r.position.y(),
                         r.angle,
                         r.steering,
                         r.mechanismAngle,
                         r.liftAngle,
                         r.gyroResetAngle,
                         r.angularRate,
                         r.headingZero,
                         r.previousPosition.x(),
                         r.previousPosition.y(),
                         r.yawZero,
                         r.hubVelocity.x(),
                         r.hubVelocity.y(),
                         r.hubAcceleration.x(),
                         r.hubAcceleration.y(),
                         r.velocity.x(),
                         r.velocity.y(),
                         r.ultrasonicTrigger,
                         r.ultrasonicEcho,
                         r.carSpeed,
                         r.carYaw,
                         r.wheelSpeeds[0],
                         r.wheelSpeeds[1],
                         r.slip[0],
                         r.slip[1],
                         r.wheelDirt[0],
                         r.wheelDirt[1],
                         r.unoClawTarget,
                         r.unoLiftTarget,
                         r.leftButtonSince,
                         r.rightButtonSince})
            bits(v);
        for (const MotorState &m : r.motors)
            for (double v : {m.power, m.speed, m.encoder, m.relativeZero, m.targetPosition})
                bits(v);
        // One index runs through several per-port arrays, bounded by the size of gyroZero; the
        // others must be at least as long.
        for (size_t k = 0; k < r.gyroZero.size(); ++k) {
            bits(r.gyroZero[k]);
            bits(r.touchChangedAt[k]);
            // Two numbers in one word, the mode in the low half and the bump count in the high
            // half: mode 2 with 3 bumps is 3 * 2^32 + 2.
            key.push_back(std::uint64_t(std::int64_t(r.colorModes[k])) ^ (std::uint64_t(r.touchBumps[k]) << 32));
            // Three flags as bits 1, 2 and 4: raw and held without pressed gives 5.
            key.push_back((r.touchRaw[k] ? 1 : 0) | (r.touchPressed[k] ? 2 : 0) | (r.touchHeld[k] ? 4 : 0));
        }
        for (int v : {r.buttons, r.led, r.bluetoothPeer, r.displayOrientation, r.yawFace, r.lightIndex, int(r.blocked),
                      int(r.powerOn), int(r.mechanismBlocked), int(r.steeringBlocked)})
            key.push_back(std::uint64_t(std::int64_t(v)));
    }
    for (const CourseItemState &item : items) {
        bits(item.position.x());
        bits(item.position.y());
        key.push_back(std::uint64_t(std::int64_t(item.heldBy)));
        key.push_back(item.inactive ? 1 : 0);
    }
    return key;
}

// Returns the stored reading while nothing it depends on has changed, and computes it on first
// request otherwise.
QJsonObject World::sharedSensorValues(const RobotRuntime &runtime) const
{
    // Compares addresses, not contents: the shared readings are indexed by place in the robots
    // list. A copy of a record lies outside that range and is read afresh.
    if (robots.isEmpty() || &runtime < robots.constData() || &runtime >= robots.constData() + robots.size())
        return sensorValues(runtime);
    // snapshot() raises this flag after checking once, which spares the comparison for each robot.
    if (!m_readingsChecked)
        checkReadings();
    const size_t index = size_t(&runtime - robots.constData());
    if (!m_readings.valid[index]) {
        m_readings.values[index] = keptSensorValues(runtime, &keptAt(index));
        m_readings.valid[index] = 1;
    }
    return m_readings.values[index];
}

void World::checkReadings() const
{
    std::vector<std::uint64_t> key = readingsKey();
    std::vector<ReadingInputs> inputs;
    inputs.reserve(size_t(robots.size()));
    // The JSON, lists and maps that do not fit into words are kept as values and compared as such.
    for (const RobotRuntime &r : robots)
        inputs.push_back({r.robot, r.devices, r.cells, r.variables, r.sensorOutputs, r.deviceStates, r.distanceHistory,
                          r.distanceVelocity, r.visionObjects, r.i2cRegisters, r.i2cAddresses, r.sensorModes});
    // The word key is compared first, so the costlier comparison of the inputs runs just when the
    // numbers agree.
    if (key != m_readings.key || inputs != m_readings.inputs) {
        m_readings.key = std::move(key);
        m_readings.inputs = std::move(inputs);
        // One difference anywhere discards the readings of the whole list, not just of the robot
        // that changed. The lists also take the new robot count here, which sharedSensorValues()
        // relies on when indexing.
        m_readings.values.assign(size_t(robots.size()), QJsonObject());
        m_readings.valid.assign(size_t(robots.size()), 0);
    }
}

// Grows the list on demand, which may move its elements, so a reference obtained earlier must not
// be held across a call with a larger index.
World::KeptTelemetry &World::keptAt(size_t index) const
{
    if (m_kept.size() <= index)
        m_kept.resize(index + 1);
    return m_kept[index];
}

QJsonObject World::telemetry(const RobotRuntime &r) const
{
    return telemetryFields(r).toObject(r.robot);
}

namespace {

// The motors' powers, encoders, busy flags and speeds, port by port.
void putMotors(JsonFields &t, const RobotRuntime &r)
{
    const QJsonObject &robot = r.robot;
    // Limited to kMotorSlots so that a larger port count cannot index past the motors. The four
    // arrays stay parallel: element i belongs to the same motor in each.
    const int n = std::min(motorPortCount(robot), kMotorSlots);
    QJsonArray motors, encoders, busy, speeds;
    for (int i = 0; i < n; ++i) {
        motors.append(r.motors[i].power);
        encoders.append(r.motors[i].encoder);
        busy.append(r.motors[i].busy);
        speeds.append(r.motors[i].speed);
    }
    t.insert(QLatin1String("motors"), motors);
    t.insert(QLatin1String("encoders"), encoders);
    t.insert(QLatin1String("motorBusy"), busy);
    t.insert(QLatin1String("motorSpeeds"), speeds);
}

// The screen's size and encoding for the controller.
void putScreen(JsonFields &t, bool nxt, bool spike)
{
    // NXT is tested first, then SPIKE; any other controller, or none at all, gets the 178 by 128
    // form.
    t.insert(QLatin1String("screenWidth"), nxt ? 100 : spike ? 5 : 178);
    t.insert(QLatin1String("screenHeight"), nxt ? 64 : spike ? 5 : 128);
    t.insert(QLatin1String("screenEncoding"), nxt     ? QStringLiteral("nxt-pages")
                                              : spike ? QStringLiteral("spike-led")
                                                      : QStringLiteral("ev3-rows"));
}

// A SPIKE hub's display, status light, outputs and yaw.
void putSpike(JsonFields &t, const RobotRuntime &r)
{
    t.insert(QLatin1String("spike"),
             QJsonObject{
                 {QStringLiteral("display"), rotatedDisplay(r.display, std::max(0, r.displayOrientation))},
                 {QStringLiteral("displayText"), r.displayText},
                 {QStringLiteral("displayOrientation"), r.displayOrientation},
                 {QStringLiteral("statusLight"), QJsonObject{{QStringLiteral("color"), r.statusLightColor},
                                                             {QStringLiteral("brightness"), r.statusLightBrightness}}},
                 {QStringLiteral("sensorOutputs"), r.sensorOutputs},
                 {QStringLiteral("yaw"), r.angle - r.yawZero},
             });
}

// A Quelta robot's devices with its sounds playing now, cells, lamps and
// Bluetooth link.
void putQuelta(JsonFields &t, const RobotRuntime &r, double simulationTime)
{
    // A copy, so the sound and angularRate entries added below reach the telemetry and not the
    // robot's record.
    QJsonObject devices = r.devices;
    const QJsonObject channels = devices.value(QLatin1String("soundChannels")).toObject();
    QJsonArray active;
    for (auto it = channels.begin(); it != channels.end(); ++it) {
        // A channel holds its end time in simulation seconds, or null for a sound without an end.
        // One ending at 2.5 is active at 2.4 and no longer at 2.5.
        const bool lasts = it.value().isNull() || it.value().toDouble(0) > simulationTime;
        if (!lasts)
            continue;
        // The mp3 channel is not reported at volume 0 or below; a missing volume counts as 20.
        // Other channels ignore this setting.
        if (it.key() == QLatin1String("mp3") && devices.value(QLatin1String("volume")).toInt(20) <= 0)
            continue;
        active.append(it.key());
    }
    devices.insert(QLatin1String("sound"),
                   QJsonObject{{QStringLiteral("active"), !active.isEmpty()}, {QStringLiteral("channels"), active}});
    devices.insert(QLatin1String("angularRate"), r.angularRate);
    t.insert(QLatin1String("devices"), devices);
    t.insert(QLatin1String("cells"), r.cells);
    if (r.devices.contains(QLatin1String("lamps")))
        t.insert(QLatin1String("lamps"), r.devices.value(QLatin1String("lamps")));
    if (r.devices.contains(QLatin1String("lightLeds")))
        t.insert(QLatin1String("light_leds"), r.devices.value(QLatin1String("lightLeds")));
    // Peer 0 is a valid link; a negative number means none.
    t.insert(QLatin1String("bluetooth"), QJsonObject{{QStringLiteral("connected"), r.bluetoothPeer >= 0},
                                                     {QStringLiteral("peer"), r.bluetoothPeer},
                                                     {QStringLiteral("sent"), r.bluetoothSent},
                                                     {QStringLiteral("received"), r.bluetoothReceived}});
}

// The tone playing or last played.
JsonFields toneFields(const RobotRuntime &r, double simulationTime)
{
    JsonFields tone;
    tone.insert(QLatin1String("active"), r.toneUntil > simulationTime);
    tone.insert(QLatin1String("frequency"), r.toneFrequency);
    tone.insert(QLatin1String("volume"), r.toneVolume);
    // Simulation time is in seconds and published in milliseconds: 1.25 becomes 1250.
    tone.insert(QLatin1String("until"), r.toneUntil * 1000);
    tone.insert(QLatin1String("path"), r.soundPath);
    tone.insert(QLatin1String("serial"), r.soundSerial);
    return tone;
}

} // namespace

// Collects one robot's fields without turning them into an object, so that telemetry() and
// snapshot() can each finish them their own way. The kept telemetry, which may be null, serves
// just the tone here; the sensor values find their own through sharedSensorValues().
JsonFields World::telemetryFields(const RobotRuntime &r, KeptTelemetry *kept) const
{
    JsonFields t;
    const QJsonObject &robot = r.robot;
    t.insert(QLatin1String("x"), r.position.x());
    t.insert(QLatin1String("y"), r.position.y());
    t.insert(QLatin1String("angle"), r.angle);
    putMotors(t, r);
    t.insert(QLatin1String("screenFrame"), r.screenFrame);
    const std::optional<Controller> controller = robotController(robot);
    const bool nxt = controller == Controller::Nxt;
    const bool spike = controller == Controller::Spike;
    putScreen(t, nxt, spike);
    if (spike)
        putSpike(t, r);
    t.insert(QLatin1String("soundVolume"), r.soundVolume);
    const QJsonObject values = sharedSensorValues(r);
    if (isQueltaRobot(robot))
        putQuelta(t, r, simulationTime);
    t.insert(QLatin1String("sensorValues"), values);
    // The same variables go out under two names, so a change to one must keep the other in step.
    t.insert(QLatin1String("watch"), r.variables);
    t.insert(QLatin1String("variables"), r.variables);
    if (!r.ownSeries.isEmpty())
        t.insert(QLatin1String("ownSeries"), QJsonArray::fromStringList(r.ownSeries));
    t.insert(QLatin1String("screen"), r.screen);
    t.insert(QLatin1String("buttons"), r.buttons);
    if (nxt)
        t.insert(QLatin1String("powerOn"), r.powerOn);
    t.insert(QLatin1String("led"), r.led);
    t.insert(QLatin1String("blocked"), r.blocked);
    t.insert(QLatin1String("peer"), r.bluetoothPeer);
    t.insert(QLatin1String("time"), simulationTime * 1000);
    // Published while a dirt image exists or a wheel still carries dirt, so clean wheels on a
    // course without dirt add no field.
    if (!dirtImage.isNull() || r.wheelDirt[0] > 0 || r.wheelDirt[1] > 0)
        t.insert(QLatin1String("wheelDirt"), QJsonArray{r.wheelDirt[0], r.wheelDirt[1]});
    t.insert(QLatin1String("mechanismAngle"), r.mechanismAngle);
    if (isArduinoUnoRobot(robot)) {
        t.insert(QLatin1String("unoLiftAngle"), r.liftAngle);
        // The inputs are looked up by robot id, not through this record; a description without an
        // id asks for 0.
        t.insert(QLatin1String("unoSensors"),
                 sensorModels().arduinoInputs(*this, robot.value(QLatin1String("id")).toInt(0)));
    }
    const QJsonObject mechanism = robot.value(QLatin1String("mechanism")).toObject();
    if (!mechanism.isEmpty())
        t.insert(QLatin1String("mechanismState"), mechanismState(r, mechanism));
    if (isCarDrive(robot))
        t.insert(QLatin1String("car"), carTelemetry(r));
    JsonFields tone = toneFields(r, simulationTime);
    t.insert(QLatin1String("tone"), kept ? kept->tone.build({}, std::move(tone)) : tone.toObject());
    return t;
}

// The mechanism's angle, the item it holds, whether it is blocked, and a
// gripper's openings and joint limit.
QJsonObject World::mechanismState(const RobotRuntime &r, const QJsonObject &mechanism) const
{
    const QJsonObject &robot = r.robot;
    const int id = robot.value(QLatin1String("id")).toInt(0);
    // -1 means nothing is held. Otherwise it is the scene index of the first record held by this
    // robot, and later ones are not reported.
    int held = -1;
    for (const CourseItemState &item : items) {
        if (item.heldBy == id) {
            held = item.index;
            break;
        }
    }
    QJsonObject state{{QStringLiteral("angle"), r.mechanismAngle},
                      {QStringLiteral("held"), held},
                      {QStringLiteral("blocked"), r.mechanismBlocked}};
    if (mechanism.contains(QLatin1String("type")))
        state.insert(QLatin1String("type"), mechanism.value(QLatin1String("type")));
    if (mechanism.value(QLatin1String("type")) == QJsonValue(QStringLiteral("gripper"))) {
        const RobotSpec &desc = descOf(r);
        // The jaw offset counts for one side and is doubled for the opening: an offset of 12 gives
        // 24.
        state.insert(QLatin1String("actualOpening"), 2 * gripperJawOffset(mechanism, r.mechanismAngle, desc.jawSpan));
        state.insert(QLatin1String("minimumOpening"), desc.jawSpan);
        state.insert(QLatin1String("jointLimit"), desc.jointLimit);
    }
    return state;
}

namespace {

// One scene item with a movable record's run-time keys laid over it.
QJsonObject withItemState(QJsonObject o, const CourseItemState &item)
{
    // Works on its own copy of the scene item, so the source stays as it was. Keys written here
    // must also be covered by putItemState(), or the cache will not notice their change.
    o.insert(QLatin1String("x"), item.position.x());
    o.insert(QLatin1String("y"), item.position.y());
    if (item.travelObstacle) {
        o.insert(QLatin1String("radius"), item.radius);
        o.insert(QLatin1String("appearance"), QStringLiteral("smooth-cylinder"));
    }
    o.insert(QLatin1String("heldBy"), item.heldBy);
    o.insert(QLatin1String("vx"), item.velocity.x());
    o.insert(QLatin1String("vy"), item.velocity.y());
    o.insert(QLatin1String("inactive"), item.inactive);
    return o;
}

} // namespace

// Lays the records over a copy of the scene's items in list order. Records whose index lies
// outside the array are skipped, and where two share an index the later one has the last word.
QJsonArray snapshotItems(const QJsonArray &source, const QList<CourseItemState> &items)
{
    QJsonArray sceneItems = source;
    for (const CourseItemState &item : items) {
        if (item.index < 0 || item.index >= sceneItems.size())
            continue;
        sceneItems.replace(item.index, withItemState(sceneItems.at(item.index).toObject(), item));
    }
    return sceneItems;
}

namespace {

// Must equal the number of words putItemState() writes, because the records lie back to back in
// one vector: record 2 starts at word 18.
constexpr size_t kItemStateWords = 9;

void putItemState(std::uint64_t *out, const CourseItemState &item)
{
    out[0] = std::uint64_t(std::int64_t(item.index));
    out[1] = std::bit_cast<std::uint64_t>(item.position.x());
    out[2] = std::bit_cast<std::uint64_t>(item.position.y());
    // The radius counts just for a travel obstacle, as withItemState() publishes it for no other
    // item. Word 8 keeps an obstacle of radius 0 distinct from an ordinary item.
    out[3] = item.travelObstacle ? std::bit_cast<std::uint64_t>(item.radius) : 0;
    out[4] = std::uint64_t(std::int64_t(item.heldBy));
    out[5] = std::bit_cast<std::uint64_t>(item.velocity.x());
    out[6] = std::bit_cast<std::uint64_t>(item.velocity.y());
    out[7] = item.inactive ? 1 : 0;
    out[8] = item.travelObstacle ? 1 : 0;
}

} // namespace

// Keeps the item array from the last call and rewrites the entries that changed. It falls back to
// a full build when the records or the scene's items no longer line up with what is kept.
QJsonArray World::cachedSnapshotItems(const QJsonArray &sceneItems) const
{
    SnapshotItems &c = m_snapshotItems;
    std::vector<std::uint64_t> states(size_t(items.size()) * kItemStateWords);
    for (qsizetype k = 0; k < items.size(); ++k)
        putItemState(states.data() + size_t(k) * kItemStateWords, items.at(k));
    // A scene item edited in place, with the counts unchanged, is noticed through the items
    // revision alone.
    bool patch = c.valid && c.itemsRevision == m_model.itemsRevision() && c.states.size() == states.size()
                 && c.items.size() == sceneItems.size();
    // Each record's index stays, and no two records share one: then the
    // records whose state changed are written again, alone.
    for (size_t k = 0; patch && k < size_t(items.size()); ++k)
        patch = c.states[k * kItemStateWords] == states[k * kItemStateWords];
    if (patch) {
        for (size_t k = 0; k < size_t(items.size()); ++k) {
            const std::uint64_t *was = c.states.data() + k * kItemStateWords;
            const std::uint64_t *now = states.data() + k * kItemStateWords;
            if (std::equal(now, now + kItemStateWords, was))
                continue;
            const CourseItemState &item = items.at(qsizetype(k));
            if (item.index < 0 || item.index >= sceneItems.size())
                continue;
            // Starts from the scene's item and not from the kept one; otherwise a radius or
            // appearance written earlier would linger after the item stopped being a travel
            // obstacle.
            c.items.replace(item.index, withItemState(sceneItems.at(item.index).toObject(), item));
        }
    } else {
        c.items = snapshotItems(sceneItems, items);
        c.itemsRevision = m_model.itemsRevision();
        c.valid = true;
        // An index out of range or used twice marks the cache invalid, so the next call builds in
        // full. If records A and B share an index, B shows last; patching A alone would wrongly
        // put A on top.
        QSet<int> seen;
        for (const CourseItemState &item : items)
            if (item.index >= 0 && item.index < sceneItems.size() && !seen.contains(item.index))
                seen.insert(item.index);
            else
                c.valid = false;
    }
    // Stored after the comparison, since the patch loop still points into the old states.
    c.states = std::move(states);
    return c.items;
}

QJsonObject carTelemetry(const RobotRuntime &r)
{
    const QJsonObject &robot = r.robot;
    if (!isCarDrive(robot))
        return {};
    // Read below with value(), which gives 0 for a missing entry, so a list shorter than two does
    // no harm.
    const QList<double> angles = ackermannWheelAngles(robot, r.steering);
    const QJsonValue differential = robotDrive(robot).value(QLatin1String("differential"));
    return QJsonObject{
        {QStringLiteral("steering"), r.steering},
        {QStringLiteral("speed"), r.carSpeed},
        {QStringLiteral("yaw"), radiansToDegrees(r.carYaw)},
        {QStringLiteral("steeringBlocked"), r.steeringBlocked},
        {QStringLiteral("differential"), differential.isBool() ? differential.toBool() : true},
        {QStringLiteral("wheelAngles"), QJsonArray{angles.value(0), angles.value(1)}},
        {QStringLiteral("wheelSpeeds"), QJsonArray{r.wheelSpeeds[0], r.wheelSpeeds[1]}},
        {QStringLiteral("slip"), QJsonArray{r.slip[0], r.slip[1]}},
    };
}

QJsonObject World::robotTelemetry(int robotId) const
{
    const steptimes::Scope timed(steptimes::Step::Telemetry);
    const RobotRuntime *r = findRobot(robotId);
    // An unknown id gives an empty object rather than an error.
    return r ? telemetry(*r) : QJsonObject();
}

// The order matters: the readings are checked first, then the flag is raised for the loop and
// lowered after it. The scene's robots and items are then replaced by their run-time versions.
QJsonObject World::snapshot() const
{
    const steptimes::Scope timed(steptimes::Step::Telemetry);
    QJsonObject s = scene();
    QJsonArray robotArray;
    // Nothing changes while the robots' telemetry is read: the shared
    // readings are checked once for all of them.
    if (!robots.isEmpty())
        checkReadings();
    m_readingsChecked = true;
    // Sized before the loop because each pass holds a reference into this list while keptAt() may
    // be called underneath; with room for all robots, that call does not grow it.
    m_kept.resize(size_t(robots.size()));
    for (qsizetype i = 0; i < robots.size(); ++i) {
        const RobotRuntime &r = robots.at(i);
        KeptTelemetry &kept = m_kept[size_t(i)];
        robotArray.append(kept.robot.build(r.robot, telemetryFields(r, &kept)));
    }
    // Left raised, this flag would make later sharedSensorValues() calls skip the check and return
    // readings from an earlier state.
    m_readingsChecked = false;
    s.insert(QLatin1String("robots"), robotArray);
    s.insert(QLatin1String("items"), cachedSnapshotItems(s.value(QLatin1String("items")).toArray()));
    s.insert(QLatin1String("time"), simulationTime * 1000);
    s.insert(QLatin1String("taskResult"), taskResult);
    return s;
}

} // namespace studio
