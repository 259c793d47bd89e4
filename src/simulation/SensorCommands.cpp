// EV3 and NXT sensor commands: the generic ones that answer by the port's
// configured kind and mode, and one dedicated command per EV3 reading.
// Their messages stay untranslated: programs compare them as they are.

#include "simulation/RobotCommands.h"
#include "core/Localization.h"
#include "simulation/WorldAccess.h"

#include "devices/SensorCatalog.h"
#include "devices/SensorModes.h"
#include "world/I2cResponse.h"
#include "world/SensorModels.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include <QColor>
#include <QLineF>

#include <bit>
#include <cmath>

namespace studio {

using namespace worldaccess;

namespace {

// The index of a name is the colour mode number: sensorModeSet stores indexOf(name) in colorModes
// and currentMode turns a number back into its name. The order also has to match the colorMode
// column of dedicatedTable, where "color_id" has 2, the index of "color".
const QStringList &colorModeNames()
{
    static const QStringList names = {QStringLiteral("reflected"), QStringLiteral("ambient"), QStringLiteral("color"),
                                      QStringLiteral("reflectedRaw"), QStringLiteral("rgbRaw")};
    return names;
}

// A NaN comes out as high, because std::min keeps its first argument when the comparison is false.
double clampTo(double v, double low, double high)
{
    return std::max(low, std::min(high, v));
}

// Nothing is rounded or parsed: 2.5 or the string "3" gives the fallback. The range is tested
// before the cast, which would be undefined outside int.
int jsonInt(const QJsonValue &v, int fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0 ? int(d) : fallback;
}

double jsonNumber(const QJsonValue &v, double fallback)
{
    return v.isDouble() ? v.toDouble() : fallback;
}

// The sensor readings of the world's models (Services::sensorModels).
struct Readings
{
    RobotCommands &commands;
    int robotId;
    const World &world;
    const RobotRuntime &runtime;
    const SensorDesc &sensor;

    const SensorModels &models() const { return world.sensorModels(); }
    double light(bool ambient) const
    {
        return models().lightSensorValue(world, runtime, sensor,
                                         ambient ? SensorModels::Light::Ambient : SensorModels::Light::Reflected);
    }
    QColor sample() const { return models().sampleColorSensor(world, runtime, sensor); }
    int colorId() const { return models().legoColorId(sample()); }
    QJsonArray rgb(bool raw) const { return models().colorSensorRgb(world, runtime, sensor, raw); }
    // The port argument is ignored, as the sensor reference already says which sensor is meant.
    int colorMode(int) const { return models().colorSensorMode(world, runtime, sensor); }
    // Goes through the commands' own measureDistance instead of the models, so that repeated polls
    // can reuse a reading. Limit and result are in millimetres; callers convert.
    double distance(double limit) const { return commands.measureDistance(robotId, runtime, sensor, limit); }
};

// Rounds to the nearest integer with halves away from zero, so 12.5 becomes "13"; an element that
// is not a number counts as 0.
QString integerList(const QJsonArray &values)
{
    QStringList parts;
    for (const QJsonValue &v : values)
        parts << QString::number(qint64(std::llround(v.toDouble())));
    return parts.join(QLatin1Char(','));
}

// Turns the setting in centimetres into a tracing limit in millimetres. A missing value gives
// 2550, 400 is held to 255 and also gives 2550, and 0 is raised to 1 and gives 10.
double sonarLimit(const QJsonObject &settings)
{
    return clampTo(jsonNumber(settings.value(QStringLiteral("maxDistance")), 255), 1, 255) * 10;
}

// The sensor kinds the generic commands tell apart.
enum Kind {
    // Has the value 0, the same as the initial kindCode of fresh SensorFacts.
    OtherKind,
    Compass,
    IrSeeker,
    Ir,
    Color,
    Ultrasonic,
    Gyro,
    Touch,
    NxtLight,
    NxtSound,
    NxtColor,
    Energy,
    I2c
};

// The NXT spellings of the ultrasonic and I2C sensors share a code with the plain ones and so take
// the same branch in sensorValues. A kind missing from the table becomes OtherKind, which ends in
// the unknown-type error there.
int kindCode(const QString &kind)
{
    static const QHash<QString, int> codes = {
        {QStringLiteral("compass"), Compass},
        {QStringLiteral("irseeker"), IrSeeker},
        {QStringLiteral("ir"), Ir},
        {QStringLiteral("color"), Color},
        {QStringLiteral("ultrasonic"), Ultrasonic},
        {QStringLiteral("nxt_ultrasonic"), Ultrasonic},
        {QStringLiteral("gyro"), Gyro},
        {QStringLiteral("touch"), Touch},
        {QStringLiteral("nxt_light"), NxtLight},
        {QStringLiteral("nxt_sound"), NxtSound},
        {QStringLiteral("nxt_color"), NxtColor},
        {QStringLiteral("energy"), Energy},
        {QStringLiteral("i2c"), I2c},
        {QStringLiteral("nxt_i2c"), I2c},
    };
    return codes.value(kind, OtherKind);
}

using SensorFacts = RobotCommands::SensorFacts;

// Port and sensor of a generic command; a non-number port reads as 0. The
// facts are the commands' memo, or local ones for a robot without a record.
struct Target
{
    int port = 0;
    const SensorDesc *sensor = nullptr;
    SensorFacts *facts = nullptr;
    SensorFacts local;
    // Until this is true facts may be null, and the accessors below dereference it unchecked;
    // handlers therefore test ok first.
    bool ok = false;

    Target() = default;
    // Copying is ruled out because facts may point at this object's own local member; a copy would
    // keep pointing into the original.
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    int code() const { return facts->kindCode; }
    const QString &kind() const { return facts->kind; }
    const QJsonObject &settings() const { return facts->settings; }
};

// First step of the generic handlers: finds the port's sensor and its facts. When requireSensor
// finds none, ok stays false and the handler returns an empty result with the error left in
// c.error.
void genericTarget(CommandCall &c, Target &t)
{
    t.port = int(std::trunc(c.number(0, 0)));
    // Drops the complaint about an unparsable port, so "abc" goes on as port 0 and the error that
    // counts is the one from requireSensor.
    c.error.clear();
    t.sensor = requireSensor(c.world, c.runtime, t.port, QString(), &c.error);
    if (!t.sensor)
        return;
    t.facts = c.commands.sensorFacts(c.runtime, c.robotId, *t.sensor);
    if (!t.facts)
        t.facts = &t.local;
    SensorFacts &f = *t.facts;
    // Runs once per description, since sensorFacts hands out an unfilled record after a change.
    // Values that change between commands, such as the mode a program has chosen, must not be
    // stored here or they would go stale.
    if (!f.filled) {
        f.kind = normalizeSensorType(t.sensor->type);
        f.kindCode = kindCode(f.kind);
        f.settings = t.sensor->source.value(QStringLiteral("settings")).toObject();
        const QJsonValue configured = t.sensor->source.value(QStringLiteral("mode"));
        // A configured mode that is not a string is passed on as an empty one, leaving the choice
        // to normalizeSensorMode.
        f.configuredMode = normalizeSensorMode(
            t.sensor->type, configured.isString() ? configured : QJsonValue(QString()), c.runtime.robot);
        f.sonarLimit = sonarLimit(f.settings);
        f.filled = true;
    }
    t.ok = true;
}

// numberText of a reading; the text of the last one is kept, as a polled
// sensor mostly reads the same until the world moves.
QString readingText(Target &t, double value)
{
    SensorFacts &f = *t.facts;
    // Bit patterns are compared instead of values: a repeated NaN then counts as unchanged, while
    // 0.0 and -0.0 count as different.
    const quint64 bits = std::bit_cast<quint64>(value);
    // hasReply is needed because replyBits starts at 0, which is also the pattern of 0.0; without
    // it a first reading of 0.0 would return the empty initial text.
    if (!f.hasReply || f.replyBits != bits) {
        f.replyText = numberText(value);
        f.replyBits = bits;
        f.hasReply = true;
    }
    // With local facts the kept text ends with the command, so a robot without a record has its
    // number formatted anew on each call.
    return f.replyText;
}

// A colour sensor's mode comes from the world's model. For other kinds a mode stored in
// sensorModes while running wins over the configured one.
QString currentMode(const CommandCall &c, const Target &t)
{
    if (t.code() == Color) {
        const int m = Readings{c.commands, c.robotId, c.world, c.runtime, *t.sensor}.colorMode(t.port);
        // A number outside 0..4 falls back to "reflected" instead of indexing past the list.
        return colorModeNames().value(m, colorModeNames().first());
    }
    const auto chosen = c.runtime.sensorModes.constFind(t.port);
    // The stored name may be exactly what a program sent, so it is normalized on the way out,
    // through the memo in RobotCommands.
    if (chosen != c.runtime.sensorModes.constEnd())
        return c.commands.sensorMode(c.runtime, c.robotId, *t.sensor, chosen.value());
    return t.facts->configuredMode;
}

// Serves both "ir_remote_advanced" and sensor_values in this mode. The channel argument is
// optional but must truncate to 1 when given: "1.5" passes, "2" fails, and unparsable text fails
// too because it falls back to 0.
QVariant remoteAdvanced(CommandCall &c, const Target &t)
{
    if (t.code() != Ir || (!c.text(1).isEmpty() && std::trunc(c.number(1, 0)) != 1))
        return c.fail(Localization::tr("ИК Advanced работает только на первом канале."));
    // Remembered for the port, so later sensor_values calls come back to this function.
    c.runtime.sensorModes[t.port] = QStringLiteral("remoteAdvanced");
    QJsonArray values = t.settings().value(QStringLiteral("simulationRemoteAdvanced")).toArray();
    if (values.isEmpty())
        values = QJsonArray{384};
    return numberListText(values);
}

namespace {

QVariant compassValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QJsonObject &s = t.settings();
    // The mere presence of the key decides: a simulated heading that is not a number reads as 0
    // and does not fall back to the robot's angle plus the sensor's mounting angle.
    const double h = s.contains(QStringLiteral("simulationHeading"))
                         ? jsonNumber(s.value(QStringLiteral("simulationHeading")), 0)
                         : c.runtime.angle + t.sensor->angle;
    // One fmod keeps the sign of its input, hence the second pass: -90 becomes 270, and 725
    // becomes 5, then 365, then 5.
    return numberText(std::fmod(std::fmod(h, 360.0) + 360.0, 360.0));
}

// The reply has six numbers whatever is configured: a direction in 0..9 and five strengths in
// 0..255. Reading past the end of a short strengths array gives an undefined value, which counts
// as 0.
QVariant irSeekerValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QJsonObject &s = t.settings();
    QJsonArray list{clampTo(jsonInt(s.value(QStringLiteral("simulationDirection")), 0), 0, 9)};
    const QJsonArray strengths = s.value(QStringLiteral("simulationStrengths")).toArray();
    for (int i = 0; i < 5; ++i)
        list.append(clampTo(jsonNumber(strengths.at(i), 0), 0, 255));
    return numberListText(list);
}

QVariant colorValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    if (mode == QLatin1String("ambient"))
        return numberText(read.light(true));
    if (mode == QLatin1String("color"))
        return QString::number(read.colorId());
    if (mode == QLatin1String("reflectedRaw"))
        return integerList(read.rgb(false));
    if (mode == QLatin1String("rgbRaw"))
        return integerList(read.rgb(true));
    // Reflected light is the answer for "reflected" and for a mode matched by none of the tests
    // above.
    return numberText(read.light(false));
}

QVariant ultrasonicValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QJsonObject &s = t.settings();
    // Answered from the settings before the measurement, so listening traces no beam.
    if (mode == QLatin1String("listen"))
        return s.value(QStringLiteral("simulationListen")).toBool(false) ? QStringLiteral("1") : QStringLiteral("0");
    const double d = read.distance(t.facts->sonarLimit);
    return readingText(t, mode.contains(QLatin1String("Inches")) ? d / 25.4 : d / 10);
}

QVariant gyroValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    // The angle is relative to the zero "gyro_reset" stored for this port, and ports count from 1
    // while the array counts from 0. A robot at 100 with a zero of 30 reads 70; the difference is
    // not wrapped at 360.
    const double angle = c.runtime.angle - c.runtime.gyroZero[t.port - 1];
    if (mode == QLatin1String("rate"))
        return numberText(c.runtime.angularRate);
    if (mode == QLatin1String("angleAndRate"))
        return numberListText(QJsonArray{angle, c.runtime.angularRate});
    return numberText(angle);
}

QVariant touchValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    // The debounce update comes before the counter is read, as in touchBumps. The pressed state
    // below comes from touchContact and not from the counter.
    updateTouchDebounce(c.world, c.runtime);
    if (mode == QLatin1String("bump"))
        return QString::number(c.runtime.touchBumps[t.port - 1]);
    return QString::number(touchContact(c.world, c.runtime, *t.sensor) ? 1 : 0);
}

QVariant irValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QJsonObject &s = t.settings();
    if (mode == QLatin1String("remote"))
        return QString::number(jsonInt(s.value(QStringLiteral("simulationRemote")), 0));
    if (mode == QLatin1String("seeker"))
        return numberListText(QJsonArray{jsonInt(s.value(QStringLiteral("simulationHeading")), 0),
                                         jsonInt(s.value(QStringLiteral("simulationDistance")), 128)});
    // Proximity is a percentage of 700 mm: 350 mm gives 50. Modes other than "remote" and "seeker"
    // end here.
    return numberText(clampTo(read.distance(700) / 7, 0, 100));
}

QVariant nxtLightValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QJsonObject &s = t.settings();
    double v = read.light(mode == QLatin1String("ambient"));
    const double black = jsonNumber(s.value(QStringLiteral("blackLevel")), 0);
    const double white = jsonNumber(s.value(QStringLiteral("whiteLevel")), 100);
    // Stretches the reading between the calibrated levels: with black 20 and white 70 a raw 45
    // becomes 50. If white is not above black the raw value is kept, which also avoids dividing by
    // zero.
    if (white > black)
        v = 100 * (v - black) / (white - black);
    return numberText(clampTo(v, 0, 100));
}

QVariant nxtColorValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QColor seen = read.sample();
    // Scales 8-bit channels to 0..4095, so 51 becomes 819; the fourth entry, ambient, is fixed at
    // 0. The order must match parts below, whose index picks the entry.
    const QJsonArray list{4095.0 * seen.red() / 255, 4095.0 * seen.green() / 255, 4095.0 * seen.blue() / 255, 0};
    static const QStringList parts = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
                                      QStringLiteral("ambient")};
    const int i = parts.indexOf(mode);
    return i >= 0 ? numberText(list.at(i).toDouble()) : numberListText(list);
}

QVariant energyValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QJsonObject &s = t.settings();
    const QJsonArray values = s.value(QStringLiteral("simulationValues")).toArray();
    // The exact count keeps the lookup below in step with names: "joule" is index 4 in both lists.
    // A mode that names no single quantity returns all seven.
    if (values.size() != 7)
        return c.fail(Localization::tr("Задай семь тестовых значений измерителя энергии в настройках датчика."));
    static const QStringList names = {QStringLiteral("voltageIn"),  QStringLiteral("currentIn"),
                                      QStringLiteral("voltageOut"), QStringLiteral("currentOut"),
                                      QStringLiteral("joule"),      QStringLiteral("wattsIn"),
                                      QStringLiteral("wattsOut")};
    const int i = names.indexOf(mode);
    return i >= 0 ? numberText(values.at(i).toDouble()) : numberListText(values);
}

QVariant i2cValue(CommandCall &c, Target &t, const QString &mode, const Readings &read)
{
    const QJsonObject &s = t.settings();
    QString error;
    const QJsonArray bytes = i2cTestResponse(s, &error);
    // An empty response counts as failure and is reported with the text i2cTestResponse left in
    // error.
    if (bytes.isEmpty())
        return c.fail(error);
    return numberListText(bytes);
}

} // namespace

// Answers by the sensor's kind first and its current mode second. The mode is worked out once here
// and handed down, so the helpers do not look it up again.
QVariant sensorValues(CommandCall &c)
{
    Target t;
    genericTarget(c, t);
    if (!t.ok)
        return {};
    const QString mode = currentMode(c, t);
    const int kind = t.code();
    const QJsonObject &s = t.settings();
    const Readings read{c.commands, c.robotId, c.world, c.runtime, *t.sensor};

    if (kind == Compass)
        return compassValue(c, t, mode, read);
    if (kind == IrSeeker)
        return irSeekerValue(c, t, mode, read);
    // Must stay ahead of the general Ir branch, because irValue does not know this mode and would
    // answer with the proximity.
    if (kind == Ir && mode == QLatin1String("remoteAdvanced"))
        return remoteAdvanced(c, t);
    if (kind == Color)
        return colorValue(c, t, mode, read);
    if (kind == Ultrasonic)
        return ultrasonicValue(c, t, mode, read);
    if (kind == Gyro)
        return gyroValue(c, t, mode, read);
    if (kind == Touch)
        return touchValue(c, t, mode, read);
    if (kind == Ir)
        return irValue(c, t, mode, read);
    if (kind == NxtLight)
        return nxtLightValue(c, t, mode, read);
    // The sound level comes from the settings alone, held to 0..100; a missing one reads as 0.
    if (kind == NxtSound)
        return numberText(clampTo(jsonNumber(s.value(QStringLiteral("simulationValue")), 0), 0, 100));
    if (kind == NxtColor)
        return nxtColorValue(c, t, mode, read);
    if (kind == Energy)
        return energyValue(c, t, mode, read);
    if (kind == I2c)
        return i2cValue(c, t, mode, read);
    return c.fail(Localization::tr("Неизвестный тип датчика: ") + t.kind());
}

QVariant sensorMode(CommandCall &c)
{
    Target t;
    genericTarget(c, t);
    if (!t.ok)
        return {};
    return currentMode(c, t);
}

QVariant sensorModeSet(CommandCall &c)
{
    Target t;
    genericTarget(c, t);
    if (!t.ok)
        return {};
    const QString name = c.text(1);
    bool known = false;
    // Mode ids are compared exactly, without normalizing the name, and an unknown one fails before
    // anything is stored.
    for (const SensorMode &m : customSensorKind(t.sensor->type).modes)
        known = known || m.id == name;
    if (!known)
        return c.fail(Localization::tr("Режим не соответствует выбранному датчику."));
    c.runtime.sensorModes[t.port] = name;
    // The number is stored besides the name because currentMode asks the model about a colour
    // sensor and does not look at sensorModes. The port test keeps the index inside the slots.
    if (t.code() == Color && t.port <= kSensorSlots)
        c.runtime.colorModes[t.port - 1] = int(colorModeNames().indexOf(name));
    return true;
}

// Serves "touch_bumps" and "touch_bumps_reset", told apart by c.name.
QVariant touchBumps(CommandCall &c)
{
    Target t;
    genericTarget(c, t);
    if (!t.ok)
        return {};
    if (t.code() != Touch)
        return c.fail(Localization::tr("Счётчик касаний требует датчик касания."));
    // Asking for the count also switches the port to "bump", so a later sensor_values returns the
    // count and not the pressed state.
    c.runtime.sensorModes[t.port] = QStringLiteral("bump");
    updateTouchDebounce(c.world, c.runtime);
    // The reset follows the update on purpose: in the opposite order a bump counted by the update
    // would survive it. The reply after a reset is 0.
    if (c.name == QLatin1String("touch_bumps_reset")) {
        c.runtime.touchBumps[t.port - 1] = 0;
        c.runtime.touchHeld[t.port - 1] = false;
    }
    return c.runtime.touchBumps[t.port - 1];
}

QVariant irRemoteAdvanced(CommandCall &c)
{
    Target t;
    genericTarget(c, t);
    if (!t.ok)
        return {};
    return remoteAdvanced(c, t);
}

// --- Dedicated EV3 commands ---

struct Dedicated
{
    // The sensor type requireSensor must find on the port; it also selects the branch in
    // dedicated.
    const char *type;
    // Generic mode the command leaves on the port; null leaves the stored one alone.
    const char *portMode;
    // Index into colorModeNames that the command switches to, or -1 to leave the colour mode as it
    // is.
    int colorMode;
};

// The rows are also the registration list: addSensorCommands installs a handler for each key. A
// new type needs its own branch in dedicated, because types not tested there go to irCommand.
const QHash<QString, Dedicated> &dedicatedTable()
{
    static const QHash<QString, Dedicated> table = {
        {QStringLiteral("color_reflected"), {"color", nullptr, 0}},
        {QStringLiteral("color_ambient"), {"color", nullptr, 1}},
        {QStringLiteral("color_id"), {"color", nullptr, 2}},
        {QStringLiteral("color_reflection_raw"), {"color", nullptr, 3}},
        {QStringLiteral("color_rgb"), {"color", nullptr, 4}},
        {QStringLiteral("color_rgb_raw"), {"color", nullptr, 4}},
        {QStringLiteral("color_mode"), {"color", nullptr, -1}},
        {QStringLiteral("color_mode_set"), {"color", nullptr, -1}},
        {QStringLiteral("ultrasonic"), {"ultrasonic", "distanceCm", -1}},
        {QStringLiteral("ultrasonic_inches"), {"ultrasonic", "distanceInches", -1}},
        {QStringLiteral("ultrasonic_single"), {"ultrasonic", "singleCm", -1}},
        {QStringLiteral("ultrasonic_single_inches"), {"ultrasonic", "singleInches", -1}},
        {QStringLiteral("ultrasonic_listen"), {"ultrasonic", "listen", -1}},
        {QStringLiteral("gyro_angle"), {"gyro", "angle", -1}},
        {QStringLiteral("gyro_rate"), {"gyro", "rate", -1}},
        {QStringLiteral("gyro_combined"), {"gyro", "angleAndRate", -1}},
        {QStringLiteral("gyro_reset"), {"gyro", "angle", -1}},
        {QStringLiteral("touch"), {"touch", "touch", -1}},
        {QStringLiteral("ir_proximity"), {"ir", "proximity", -1}},
        {QStringLiteral("ir_remote"), {"ir", "remote", -1}},
        {QStringLiteral("ir_beacon"), {"ir", "seeker", -1}},
        {QStringLiteral("ir_beacon_heading"), {"ir", nullptr, -1}},
        {QStringLiteral("ir_beacon_distance"), {"ir", nullptr, -1}},
    };
    return table;
}

bool otherSonarNear(const CommandCall &c, const SensorDesc &sensor)
{
    const QPointF here = sensorPosition(c.world, c.runtime, sensor);
    for (const RobotRuntime &other : c.world.robots) {
        // The robot's own sensors are skipped as a whole, so a second sonar on the same robot is
        // not heard.
        if (&other == &c.runtime)
            continue;
        // Only the distance between the two sensors counts, not where they point. The bound of
        // 2550 mm equals the default sonar range, and a sensor at exactly that distance is out.
        for (const SensorDesc &s : c.world.descOf(other).sensors)
            if ((s.type == QLatin1String("ultrasonic") || s.type == QLatin1String("sonar"))
                && QLineF(here, sensorPosition(c.world, other, s)).length() < 2550)
                return true;
    }
    return false;
}

// The colour sensor's commands: its mode, the light readings, the colour
// and the raw channels.
QVariant colorCommand(CommandCall &c, const Dedicated &desc, const Readings &read, int port)
{
    RobotRuntime &r = c.runtime;
    const QString &n = c.name;
    if (n == QLatin1String("color_mode"))
        return read.colorMode(port);
    if (n == QLatin1String("color_mode_set")) {
        // A missing argument selects mode 0, and 2.7 truncates to 2. Unparsable text also becomes
        // 0 and passes the range test, which is why the error is checked separately.
        const int m = int(std::trunc(c.number(1, 0)));
        if (m < 0 || m > 4)
            return c.fail(Localization::tr("Режим датчика цвета должен быть от 0 до 4."));
        if (!c.error.isEmpty())
            return {}; // a mode that is not a number stores nothing
        r.colorModes[port - 1] = m;
        return true;
    }
    // Taking a reading switches the sensor's mode as a side effect. It is stored first, so the
    // models, which receive the runtime, already see the new mode.
    if (desc.colorMode >= 0)
        r.colorModes[port - 1] = desc.colorMode;
    if (n == QLatin1String("color_reflected"))
        return read.light(false);
    if (n == QLatin1String("color_ambient"))
        return read.light(true);
    if (n == QLatin1String("color_id"))
        return read.colorId();
    if (n == QLatin1String("color_rgb")) {
        const QColor seen = read.sample();
        // Each 8-bit channel is multiplied by 4, so full brightness gives 1020; this differs from
        // "color_rgb_raw", which takes its numbers from the model.
        return QStringLiteral("%1,%2,%3").arg(4 * seen.red()).arg(4 * seen.green()).arg(4 * seen.blue());
    }
    if (n == QLatin1String("color_reflection_raw"))
        return integerList(read.rgb(false));
    return integerList(read.rgb(true)); // "color_rgb_raw"
}

// The ultrasonic sensor's distance (cm or inches) and whether it hears
// another one.
QVariant sonarCommand(CommandCall &c, const Readings &read, const SensorDesc &typed, const QJsonObject &settings)
{
    const QJsonObject &sensor = typed.source;
    const QString &n = c.name;
    if (n == QLatin1String("ultrasonic_listen")) {
        // A "listen" key in the sensor's description decides even when it is false; the scene is
        // searched only without it. The generic command reads "simulationListen" from the settings
        // instead.
        if (sensor.contains(QStringLiteral("listen")))
            return sensor.value(QStringLiteral("listen")).toBool();
        return otherSonarNear(c, typed);
    }
    const double d = read.distance(sonarLimit(settings));
    // Lower case here, as command names are matched and not mode names. The result is a number,
    // not the text that ultrasonicValue gives.
    return n.contains(QLatin1String("inches")) ? d / 25.4 : d / 10;
}

QVariant gyroCommand(CommandCall &c, int port)
{
    RobotRuntime &r = c.runtime;
    const QString &n = c.name;
    const double angle = r.angle - r.gyroZero[port - 1];
    if (n == QLatin1String("gyro_angle"))
        return angle;
    if (n == QLatin1String("gyro_rate"))
        return r.angularRate;
    if (n == QLatin1String("gyro_combined"))
        return numberListText(QJsonArray{angle, r.angularRate});
    // The reset stores the current angle for the robot as a whole and as this port's zero. The
    // next "gyro_angle" counts from 0 here, while other ports keep their own zero.
    r.gyroResetAngle = r.angle; // "gyro_reset"
    r.gyroZero[port - 1] = r.angle;
    return true;
}

// The infrared sensor's proximity, a channel's remote buttons or beacon,
// and the beacon's heading and distance as the scene gives them.
QVariant irCommand(CommandCall &c, const Readings &read, const QJsonObject &sensor, const QJsonObject &settings)
{
    const QString &n = c.name;
    if (n == QLatin1String("ir_proximity"))
        return clampTo(read.distance(700) / 7, 0, 100);
    if (n == QLatin1String("ir_remote") || n == QLatin1String("ir_beacon")) {
        // Without an argument channel 1 is used; unparsable text becomes 0 and is refused by the
        // range test.
        const int channel = c.text(1).isEmpty() ? 1 : int(std::trunc(c.number(1, 0)));
        if (channel < 1 || channel > 4)
            return c.fail(Localization::tr("Канал ИК должен быть от 1 до 4."));
        const QJsonArray channels = sensor.value(QStringLiteral("channels")).toArray();
        QJsonObject object;
        // Channel 1 may be described by keys on the sensor itself when "channels" has no entry for
        // it. For channels 2 to 4 without an entry the object stays empty, and the lookups below
        // go on to the settings.
        if (channels.size() >= channel)
            object = channels.at(channel - 1).toObject();
        else if (channel == 1)
            object = sensor;
        // The channel's own value comes first, then the simulated one from the settings, then 0.
        if (n == QLatin1String("ir_remote"))
            return jsonInt(object.value(QStringLiteral("remote")),
                           jsonInt(settings.value(QStringLiteral("simulationRemote")), 0));
        const int heading = jsonInt(object.value(QStringLiteral("beaconHeading")),
                                    jsonInt(settings.value(QStringLiteral("simulationHeading")), 0));
        int distance = jsonInt(object.value(QStringLiteral("beaconDistance")),
                               jsonInt(settings.value(QStringLiteral("simulationDistance")), 128));
        // A negative distance is reported as 128, the value also used when none is configured.
        // "ir_beacon_distance" below does not do this and gives -1 for a missing distance.
        if (distance < 0)
            distance = 128;
        return QStringLiteral("%1,%2").arg(heading).arg(distance);
    }
    if (n == QLatin1String("ir_beacon_heading"))
        return jsonNumber(sensor.value(QStringLiteral("beaconHeading")), 0);
    return jsonNumber(sensor.value(QStringLiteral("beaconDistance")), -1); // "ir_beacon_distance"
}

QVariant dedicated(CommandCall &c)
{
    // The name must be a key of the table, which holds because this handler is registered for
    // those keys; another name would give a row with a null type.
    const Dedicated desc = dedicatedTable().value(c.name);
    const int port = int(std::trunc(c.number(0, 0)));
    // Unlike genericTarget, this stops at a port that is not a number and does not go on with port
    // 0.
    if (!c.error.isEmpty())
        return {};
    const SensorDesc *typed = requireSensor(c.world, c.runtime, port, QLatin1String(desc.type), &c.error);
    if (!typed)
        return {};
    const QJsonObject &sensor = typed->source;
    RobotRuntime &r = c.runtime;
    // Later generic commands pick this mode up: after "ultrasonic_inches", sensor_values on the
    // same port answers in inches too.
    if (desc.portMode)
        r.sensorModes[port] = QLatin1String(desc.portMode);
    const Readings read{c.commands, c.robotId, c.world, r, *typed};
    const QJsonObject settings = sensor.value(QStringLiteral("settings")).toObject();
    const QLatin1String type(desc.type);
    if (type == QLatin1String("color"))
        return colorCommand(c, desc, read, port);
    if (type == QLatin1String("ultrasonic"))
        return sonarCommand(c, read, *typed, settings);
    if (type == QLatin1String("gyro"))
        return gyroCommand(c, port);
    if (type == QLatin1String("touch"))
        return touchContact(c.world, r, *typed);
    // The infrared rows are what remains after the type tests above.
    return irCommand(c, read, sensor, settings);
}

} // namespace

// Inserting a name that is already in the shared table replaces its handler, so names must be
// unique across the command families.
void addSensorCommands(CommandTable &t)
{
    t.insert(QStringLiteral("sensor_values"), sensorValues);
    t.insert(QStringLiteral("sensor_mode"), sensorMode);
    t.insert(QStringLiteral("sensor_mode_set"), sensorModeSet);
    t.insert(QStringLiteral("touch_bumps"), touchBumps);
    t.insert(QStringLiteral("touch_bumps_reset"), touchBumps);
    t.insert(QStringLiteral("ir_remote_advanced"), irRemoteAdvanced);
    // The dedicated commands share one handler, which finds its row again through c.name.
    for (auto it = dedicatedTable().cbegin(); it != dedicatedTable().cend(); ++it)
        t.insert(it.key(), dedicated);
}

} // namespace studio
