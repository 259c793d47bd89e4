/*
 * Turns a stored or typed sensor mode into an id from the mode list of the sensor's kind. The
 * robot context picks the route: Spike controllers and the Quelta and Vex platforms use the kind
 * found for that context, and the rest use the EV3/NXT route. Both routes try the value as a list
 * position first, then as an alias, then as an id, and fall back to the first mode. The per-port
 * initial modes of a block program reach the robot through the same check.
 */
#include "devices/SensorModes.h"
#include "core/RobotKinds.h"

#include "devices/SensorCatalog.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// A number that is an exact in-range position gives that mode's id.
bool modeByPosition(const SensorKind &kind, const QJsonValue &mode, QString *id)
{
    // A position written as the text "1" is not a number here and goes on as a mode id.
    if (!mode.isDouble())
        return false;
    const double d = mode.toDouble();
    // Testing for finite and whole values before the cast keeps the conversion to int defined.
    // With three modes, 2.0 gives the third id, while 1.5, -1 and 3 are refused.
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d >= kind.modes.size())
        return false;
    *id = kind.modes.at(static_cast<int>(d)).id;
    return true;
}

QString modeText(const QJsonValue &mode)
{
    // Numbers that were no valid position go on as an empty text.
    return mode.isString() ? mode.toString() : QString();
}

// The kind must have at least one mode, since the fallback takes the first one; both callers
// return early for an empty list.
QString matchOrFirst(const SensorKind &kind, const QString &text)
{
    for (const SensorMode &m : kind.modes) {
        if (m.id == text)
            return m.id;
    }
    return kind.modes.first().id;
}

} // namespace

QString normalizeSensorMode(const QString &type, const QJsonValue &mode, const QJsonObject &context)
{
    const QString controller = context.value("controller"_L1).toString();
    const QString platform = context.value("platform"_L1).toString();
    if (controllerOf(controller) != Controller::Spike && robotPlatformOf(platform) != RobotPlatform::Quelta
        && robotPlatformOf(platform) != RobotPlatform::Vex)
        return normalizeEv3SensorMode(type, mode);

    // The kind comes from the context, so the same type can have other modes on another platform.
    const SensorKind kind = sensorKindFor(type, context);
    if (kind.modes.isEmpty())
        return QString();
    QString id;
    if (modeByPosition(kind, mode, &id))
        return id;
    QString text = modeText(mode);
    if (controllerOf(controller) == Controller::Spike) {
        // Aliases are resolved before the id match; without this step "cm" would match no id and
        // fall back to the first mode.
        if (text == u"reflected")
            text = u"reflection"_s;
        else if (text == u"rgbRaw" || text == u"rgb")
            text = u"rgbi"_s;
        else if (text == u"distanceCm" || text == u"distance" || text == u"cm" || text == u"distCm")
            text = u"distanceMm"_s;
        else if (text == u"touch")
            text = u"pressed"_s;
    }
    return matchOrFirst(kind, text);
}

QString normalizeEv3SensorMode(const QString &type, const QJsonValue &mode)
{
    const SensorKind kind = customSensorKind(type);
    if (kind.modes.isEmpty())
        return QString();
    QString id;
    if (modeByPosition(kind, mode, &id))
        return id;
    QString text = modeText(mode);
    if (kind.id == u"ultrasonic" || kind.id == u"nxt_ultrasonic") {
        if (text == u"cm" || text == u"distance" || text == u"distCm")
            text = u"distanceCm"_s;
        else if (text == u"inch" || text == u"inches")
            text = u"distanceInches"_s;
    } else if (kind.id == u"gyro") {
        if (text == u"combined" || text == u"angleRate")
            text = u"angleAndRate"_s;
    }
    return matchOrFirst(kind, text);
}

QJsonObject robotDeviceConfiguration(const QJsonObject &robot, const QJsonObject &blockDocument)
{
    // An empty robot returns here, because applying modes would otherwise give it a "sensors" key
    // and make it look like a real robot.
    if (robot.isEmpty())
        return robot;
    return applyInitialSensorModes(robot, blockDocument.value("initialSensorModes"_L1).toObject());
}

QJsonObject applyInitialSensorModes(QJsonObject robot, const QJsonObject &initialModes)
{
    if (initialModes.isEmpty())
        return robot;
    const QJsonArray sensors = robot.value("sensors"_L1).toArray();
    QJsonArray out;
    for (const QJsonValue &v : sensors) {
        QJsonObject sensor = v.toObject();
        const int port = sensor.value("port"_L1).toInt(0);
        const QString wanted = initialModes.value(QString::number(port)).toString();
        if (!wanted.isEmpty()) {
            const QString type = sensor.value("type"_L1).toString();
            // The mode is taken only if normalising leaves it unchanged. An alias or an unknown id
            // comes back as something else, so the sensor keeps the mode it had.
            if (normalizeSensorMode(type, wanted, robot) == wanted)
                sensor.insert("mode"_L1, wanted);
        }
        out.append(sensor);
    }
    robot.insert("sensors"_L1, out);
    return robot;
}

} // namespace studio
