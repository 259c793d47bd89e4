// The Quelta device commands ("device"): gyroscope, line module, infrared
// eye, controller buttons, voltage and description, sound and volume.

#include "simulation/RobotCommands.h"
#include "core/RobotKinds.h"
#include "core/Localization.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/QueltaArguments.h"

#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "world/World.h"
#include "world/WorldHelpers.h"
#include "world/model/RobotRecord.h"

#include <QSet>

#include <cmath>

namespace studio {

namespace {

// Reduces requireSensor's pointer to a yes or no for callers that don't use the sensor itself. The
// error string goes straight to requireSensor, so on false a caller simply returns.
bool hasQueltaSensor(const World &world, const RobotRuntime &r, int port, const QString &kind, QString &error)
{
    return world.requireSensor(r, port, kind, &error) != nullptr;
}

// Answers three commands from one set of seven readings: line_read gives a channel's raw value,
// line_state compares it with the port's threshold, and line_group combines channels. Commands
// count channels from 1 and the array from 0, hence channel - 1.
QJsonValue lineModule(const World &world, const RobotRuntime &r, int port, const QString &name, QueltaArguments &a)
{
    QString readingError;
    // queltaLineReadings returns an empty array when the port has no line module, so the size is
    // the failure test. It must come before state(), which indexes up to element 6.
    const QJsonArray values = queltaLineReadings(world, r, port, &readingError);
    if (values.size() != 7) {
        a.error = readingError;
        return QJsonValue::Null;
    }
    const double threshold =
        r.devices.value(QLatin1String("lineThresholds")).toObject().value(QString::number(port)).toDouble(50);
    // A channel counts as 1 when it reads strictly below the threshold, that is, over a dark
    // floor. With the default of 50, a reading of 49 gives 1 and a reading of 50 gives 0.
    const auto state = [&](int channel) { return values.at(channel - 1).toDouble() < threshold ? 1 : 0; };
    if (name == QLatin1String("line_group")) {
        const int group = a.integer(1, 1, 11);
        if (!a.error.isEmpty())
            return QJsonValue::Null;
        // Group 1 joins the two outermost channels, group 2 the first three, group 3 the last
        // three, and group 4 is the middle channel alone. Groups 5 to 11 take the default and name
        // one channel: 5 is state(1), 11 is state(7). The range check above keeps group - 4 within
        // 1 to 7.
        switch (group) {
        case 1: return state(1) || state(7) ? 1 : 0;
        case 2: return state(1) || state(2) || state(3) ? 1 : 0;
        case 3: return state(5) || state(6) || state(7) ? 1 : 0;
        case 4: return state(4);
        default: return state(group - 4);
        }
    }
    const int channel = a.integer(1, 1, 7);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    return name == QLatin1String("line_read") ? values.at(channel - 1) : QJsonValue(state(channel));
}

// Serves line_colors and eye_colors; the line flag picks the sensor kind, the list length, the
// highest value and the key to store under. Success also answers null, so a failure shows only in
// a.error.
QJsonValue colourList(const World &world, RobotRuntime &r, int port, bool line, QueltaArguments &a)
{
    if (!hasQueltaSensor(world, r, port, line ? QStringLiteral("line") : QStringLiteral("eye"), a.error))
        return QJsonValue::Null;
    const QJsonArray colours = a.at(1).toArray();
    if (colours.size() != (line ? 7 : 8)) {
        a.error = line ? Localization::tr("Нужно семь цветов.") : Localization::tr("Нужно восемь цветов.");
        return QJsonValue::Null;
    }
    const double top = line ? 7 : 16777215;
    // The whole list is checked before anything is stored, so one bad entry leaves the former
    // colours in place. The fallback of -1 and the floor test refuse text and fractions such as
    // 3.5.
    for (const QJsonValue &v : colours) {
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d != std::floor(d) || d < 0 || d > top) {
            a.error = Localization::tr("Некорректный цвет.");
            return QJsonValue::Null;
        }
    }
    const QString key = QString::number(port);
    setProgramStateEntry(r, line ? QStringLiteral("lineColors") : QStringLiteral("eyeColors"), key, colours);
    // Setting colours one by one takes the port out of any mode chosen before. 0 lies outside the
    // 1 to 9 that eye_mode accepts, so the two cases stay distinct.
    if (!line)
        setProgramStateEntry(r, QStringLiteral("eyeModes"), key, 0);
    return QJsonValue::Null;
}

// Moves nothing itself: it records the order under lineFollow. The checks come before the insert,
// so a refused command leaves an earlier order untouched. There is one entry per robot, so a
// second call replaces the first, and line_off removes it.
QJsonValue lineAuto(const World &world, RobotRuntime &r, int port, QueltaArguments &a)
{
    if (!hasQueltaSensor(world, r, port, QStringLiteral("line"), a.error))
        return QJsonValue::Null;
    const double speed = a.number(1, -100, 100);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    const QString colour = a.text(2);
    if (colour != QLatin1String("black") && colour != QLatin1String("white")) {
        a.error = Localization::tr("Цвет линии: black или white.");
        return QJsonValue::Null;
    }
    // A negative portIndex means the wheel has no usable port; both wheels are needed to steer
    // along a line.
    if (portIndex(r.robot.value(QLatin1String("leftPort"))) < 0
        || portIndex(r.robot.value(QLatin1String("rightPort"))) < 0) {
        a.error = Localization::tr("Назначь левое и правое колесо для движения по линии.");
        return QJsonValue::Null;
    }
    r.devices.insert(QStringLiteral("lineFollow"), QJsonObject{{QStringLiteral("port"), port},
                                                               {QStringLiteral("speed"), speed},
                                                               {QStringLiteral("color"), colour}});
    return QJsonValue::Null;
}

// Keeps soundChannels, a map from source to the simulation time at which its sound ends, with null
// for a sound without an end. A missing or null duration starts an open sound, 0 stops the source,
// and other values must lie within 3600 seconds.
QJsonValue sound(World &world, RobotRuntime &r, QueltaArguments &a)
{
    const QString source = a.text(0);
    static const QSet<QString> sources = {QStringLiteral("beep"), QStringLiteral("mp3"), QStringLiteral("tone"),
                                          QStringLiteral("preset")};
    if (!sources.contains(source)) {
        a.error = Localization::tr("Неизвестный источник звука.");
        return QJsonValue::Null;
    }
    const int id = r.robot.value(QLatin1String("id")).toInt(0);
    QJsonObject channels = r.devices.value(QLatin1String("soundChannels")).toObject();
    const QJsonValue duration = a.at(1);
    // Zero has to be caught before a.number, whose range includes it; otherwise a stop would
    // become a request for a sound of no length.
    if (duration.isDouble() && duration.toDouble() == 0) {
        channels.remove(source);
        r.devices.insert(QStringLiteral("soundChannels"), channels);
        emit world.soundStopped(id);
        return QJsonValue::Null;
    }
    const bool open = duration.isNull() || duration.isUndefined();
    const double seconds = open ? 3600 : a.number(1, 0, 3600);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    // At simulation time 12 a duration of 2.5 stores 14.5 and requests 2500 ms. An open sound
    // stores null although its request carries 3600 seconds, so it can be told from a sound that
    // was given that length.
    channels.insert(source, open ? QJsonValue(QJsonValue::Null) : QJsonValue(world.simulationTime + seconds));
    r.devices.insert(QStringLiteral("soundChannels"), channels);
    // Volume runs from 0 to 28 and is requested as a percentage in integers: the default 20 gives
    // 2000 / 28 = 71, and 28 gives 100. Multiplying first matters, as 20 / 28 would already be 0.
    const int level = r.devices.value(QLatin1String("volume")).toInt(20);
    emit world.soundRequested(id, QString(), source == QLatin1String("beep") ? 1000 : 440,
                              int(std::trunc(1000 * seconds)), level * 100 / 28);
    return QJsonValue::Null;
}

} // namespace

namespace {

// The port of a command that takes one (0 for the others); false, with the error, for a port the robot lacks.
bool commandPort(const RobotRuntime &r, const QString &name, QueltaArguments &a, int &port, QString &error)
{
    // A new command that takes a port must be listed here, or its handler receives port 0.
    // line_off is absent because lineFollow belongs to the robot, not to a port.
    static const QSet<QString> portCommands = {
        QStringLiteral("gyro_reset"),  QStringLiteral("gyro"),       QStringLiteral("line_read"),
        QStringLiteral("line_state"),  QStringLiteral("line_group"), QStringLiteral("line_threshold"),
        QStringLiteral("line_colors"), QStringLiteral("line_auto"),  QStringLiteral("eye_colors"),
        QStringLiteral("eye_mode"),    QStringLiteral("eye_send"),   QStringLiteral("eye_receive"),
        QStringLiteral("eye_distance")};
    port = 0;
    if (portCommands.contains(name)) {
        const QJsonValue first = a.at(0);
        const double d = first.toDouble();
        // A value that isn't a number is refused outright, and the floor test refuses 2.5 before
        // int(d) could cut it to port 2.
        if (!first.isDouble() || d != std::floor(d) || d < 1 || d > qlSensorPortCount(r.robot)) {
            error = Localization::tr("Некорректный номер порта устройства.");
            return false;
        }
        port = int(d);
    }
    return true;
}

QJsonValue buttonValue(const RobotRuntime &r, QueltaArguments &a)
{
    // Maps the button index to its bit in r.buttons, and the masks are not in ascending order:
    // index 0 tests 16, index 3 tests 1. The lookup runs before any error check, so it relies on
    // integer() staying within 0 to 5 even when it reports an error.
    static const int bits[6] = {16, 8, 2, 1, 4, 32};
    const int index = a.integer(0, 0, 5);
    return (r.buttons & bits[index]) ? 1 : 0;
}

// A fixed figure for the controller type, not a simulated discharge; controllers not named here
// give 7.4.
QJsonValue batteryVoltage(const RobotRuntime &r)
{
    const QString model = r.robot.value(QLatin1String("controller")).toString();
    return controllerOf(model) == Controller::T3                                              ? 8.4
           : (controllerOf(model) == Controller::W1 || controllerOf(model) == Controller::R4) ? 3.7
                                                                                              : 7.4;
}

// Stores the robot's present angle as the port's zero, and later gyro readings subtract it. The
// robot's own angle is not changed. Argument 1 is checked to be 1 or 2, but its value makes no
// difference to what is reset.
void resetGyro(World &world, RobotRuntime &r, int port, QueltaArguments &a, QString &error)
{
    const QString key = QString::number(port);
    if (hasQueltaSensor(world, r, port, QStringLiteral("gyro"), error)) {
        a.integer(1, 1, 2);
        if (error.isEmpty())
            setProgramStateEntry(r, QStringLiteral("gyroZero"), key, r.angle);
    }
}

// One of the gyro module's nine values: the turn since the reset, accelerations, or the rate with its noise.
QJsonValue gyroValue(World &world, RobotRuntime &r, int port, QueltaArguments &a, QString &error)
{
    const QString key = QString::number(port);
    const SensorDesc *sensor = world.requireSensor(r, port, QStringLiteral("gyro"), &error);
    if (!sensor)
        return QJsonValue();
    // The mode is used as an index below without a look at the error, so integer() has to return 1
    // to 9 in every case; the dispatcher then drops the answer if an error was set.
    const int mode = a.integer(1, 1, 9);
    // Tenths of a degree: with a zero of 30 and an angle of 75 this is 450. A port that was never
    // reset counts from angle 0. queltaReading uses the same formula and the same gyroZero entry,
    // so the two must change together.
    const double turn = 10 * (r.angle - r.devices.value(QLatin1String("gyroZero")).toObject().value(key).toDouble(0));
    const double noise = world.model().realistic ? (2 * effectiveWear(world.descOf(r), world.model()) + 0.4)
                                                       * world.sensorJitter(world.descOf(r), *sensor)
                                                 : 0;
    // Mode 3 is the turn, 4 and 5 the accelerations, 6 a constant 9.81 and 9 the turning rate, the
    // one value that carries noise. The remaining modes answer 0.
    const double values[9] = {0,    0, turn, r.hubAcceleration.x(), r.hubAcceleration.y(),
                              9.81, 0, 0,    r.angularRate + noise};
    return values[mode - 1];
}

// Keeps one threshold per port, which lineModule compares with readings on the same scale of 0 to
// 100. The error is tested after a.number because that call reports a bad argument through the
// same string.
void setLineThreshold(World &world, RobotRuntime &r, int port, QueltaArguments &a, QString &error)
{
    const QString key = QString::number(port);
    if (hasQueltaSensor(world, r, port, QStringLiteral("line"), error)) {
        const double threshold = a.number(1, 0, 100);
        if (error.isEmpty())
            setProgramStateEntry(r, QStringLiteral("lineThresholds"), key, threshold);
    }
}

// Both arguments are read before either is stored, so a bad colour can't leave the new mode paired
// with the old colour.
void setEyeMode(World &world, RobotRuntime &r, int port, QueltaArguments &a, QString &error)
{
    const QString key = QString::number(port);
    if (hasQueltaSensor(world, r, port, QStringLiteral("eye"), error)) {
        const int mode = a.integer(1, 1, 9);
        const int colour = a.integer(2, 0, 16777215);
        if (error.isEmpty()) {
            setProgramStateEntry(r, QStringLiteral("eyeModes"), key, mode);
            setProgramStateEntry(r, QStringLiteral("eyeColor"), key, colour);
        }
    }
}

// Sending is state, not an event: the code stays in eyeTx, and the eyes of other robots look it up
// there whenever they take a reading.
void sendEyeCode(World &world, RobotRuntime &r, int port, QueltaArguments &a, QString &error)
{
    const QString key = QString::number(port);
    if (hasQueltaSensor(world, r, port, QStringLiteral("eye"), error)) {
        const int code = a.integer(1, 0, 65535);
        if (error.isEmpty())
            setProgramStateEntry(r, QStringLiteral("eyeTx"), key, code);
    }
}

// One measurement yields both the code and the distance, and the command's name picks which of
// them to return. Both commands therefore follow the same rules of visibility.
QJsonValue eyeReading(World &world, RobotRuntime &r, int port, const QString &name, QString &error)
{
    const QJsonValue reading = queltaReading(world, r, port, QStringLiteral("eye"), QJsonValue::Null, &error);
    if (!error.isEmpty())
        return QJsonValue();
    return reading.toObject().value(name == QLatin1String("eye_receive") ? QLatin1String("code")
                                                                         : QLatin1String("distance"));
}

} // namespace

// Checks the port first, then hands the command to its handler by name. The handlers report
// failure only through error, which a shares, and commands that just store something leave the
// answer null.
QJsonValue RobotCommands::callQueltaSensorCommand(RobotRuntime &r, const QString &name, const QJsonArray &args,
                                                  QString *errorOut)
{
    QString localError;
    QString &error = errorOut ? *errorOut : localError;
    // Every later step takes an empty error to mean success, so text left from an earlier call
    // would make this one fail.
    error.clear();
    World &world = m_world;
    QueltaArguments a{args, error};
    int port = 0;
    if (!commandPort(r, name, a, port, error))
        return QJsonValue::Null;
    QJsonValue answer;
    if (name == QLatin1String("button")) {
        answer = buttonValue(r, a);
    } else if (name == QLatin1String("voltage")) {
        answer = batteryVoltage(r);
    } else if (name == QLatin1String("controller_info")) {
        answer = queltaRobotConfig(r.robot.value(QLatin1String("id")).toInt(0));
    } else if (name == QLatin1String("gyro_reset")) {
        resetGyro(world, r, port, a, error);
    } else if (name == QLatin1String("gyro")) {
        answer = gyroValue(world, r, port, a, error);
    } else if (name == QLatin1String("line_read") || name == QLatin1String("line_state")
               || name == QLatin1String("line_group")) {
        answer = lineModule(world, r, port, name, a);
    } else if (name == QLatin1String("line_threshold")) {
        setLineThreshold(world, r, port, a, error);
    } else if (name == QLatin1String("line_colors") || name == QLatin1String("eye_colors")) {
        answer = colourList(world, r, port, name == QLatin1String("line_colors"), a);
    } else if (name == QLatin1String("line_auto")) {
        answer = lineAuto(world, r, port, a);
    } else if (name == QLatin1String("line_off")) {
        r.devices.remove(QStringLiteral("lineFollow"));
    } else if (name == QLatin1String("eye_mode")) {
        setEyeMode(world, r, port, a, error);
    } else if (name == QLatin1String("eye_send")) {
        sendEyeCode(world, r, port, a, error);
    } else if (name == QLatin1String("eye_receive") || name == QLatin1String("eye_distance")) {
        answer = eyeReading(world, r, port, name, error);
    } else if (name == QLatin1String("sound")) {
        answer = sound(world, r, a);
    } else if (name == QLatin1String("volume")) {
        const int level = a.integer(0, 0, 28);
        if (error.isEmpty())
            r.devices.insert(QStringLiteral("volume"), level);
    } else {
        error = Localization::tr("Неизвестная команда устройства: ") + name;
    }
    // A handler may have computed a value despite a bad argument, as gyroValue does, so any error
    // turns the answer into null.
    return error.isEmpty() ? answer : QJsonValue(QJsonValue::Null);
}

} // namespace studio
