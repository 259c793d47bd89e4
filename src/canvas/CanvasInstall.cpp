// Robot configuration, sensor and motor installs and sensor settings.

#include "canvas/Canvas.h"
#include "core/RobotKinds.h"

#include "canvas/CanvasDetail.h"
#include "canvas/CanvasInternal.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "world/World.h"

#include <QJsonArray>

#include <functional>

namespace studio {

using namespace canvasdetail;
using namespace canvasinternal;

// Takes over everything in the configuration except the robot's id and pose, which stay as the
// scene has them. Gives false while a run is on, for an unknown id or when the world refuses the
// scene; a configuration that changes nothing gives true.
bool Canvas::applyRobotConfiguration(int robotId, QJsonObject configuration)
{
    if (m_running)
        return false;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, robotId);
    if (i < 0)
        return false;
    const QJsonObject existing = robots.at(i).toObject();
    QJsonObject updated = configuration;
    updated.insert(QStringLiteral("id"), robotId);
    // A pose key the robot lacks is also taken out of the configuration. With x 300 and no
    // startPose in the scene, a configuration holding x 0 and a startPose ends up with x 300 and
    // no startPose.
    for (const char *key : {"x", "y", "angle", "startPose"}) {
        if (existing.contains(QLatin1String(key)))
            updated.insert(QLatin1String(key), existing.value(QLatin1String(key)));
        else
            updated.remove(QLatin1String(key));
    }
    // Compared only after id and pose are merged in, so a configuration that differs in those
    // alone leaves no undo step and sends no signal.
    if (updated == existing)
        return true;
    robots.replace(i, updated);
    after.insert(QStringLiteral("robots"), robots);
    QString error;
    // The undo step comes after this call, so a refused scene leaves none behind and only its
    // error is shown.
    if (!m_world->updateScene(after, &error, -1)) {
        emit statusMessage(error);
        return false;
    }
    recordUndo(before);
    emit selectionChanged();
    update();
    return true;
}

// Port -1 selects the robot without any of its sensors. The three fields are set before the tool
// changes and the signals go out, so whatever reacts to them directly already reads the new
// selection.
void Canvas::selectRobotPart(int robotId, int port)
{
    m_selectedRobot = robotId;
    m_selectedItem = -1;
    m_selectedSensorPort = port;
    setTool(QStringLiteral("select"));
    emit selectedRobotChanged(robotId);
    emit selectionChanged();
}

// Runs the edit on a copy of the robot; when the edit returns false, neither the scene nor the
// undo list changes. It doesn't check for a run itself, so the callers do that first.
bool Canvas::editRobotDescription(int robotId, const std::function<bool(QJsonObject &robot)> &edit)
{
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, robotId);
    if (i < 0)
        return false;
    QJsonObject robot = robots.at(i).toObject();
    if (!edit(robot))
        return false;
    // Values read from a QJsonArray or QJsonObject are copies, so the robot has to go back into
    // the array and the array back into the scene.
    robots.replace(i, robot);
    after.insert(QStringLiteral("robots"), robots);
    commitScene(after, -1);
    recordUndo(before);
    return true;
}

namespace {

// Quelta, NXT and SPIKE robots take their catalogue's sensors; the others a fixed list.
bool acceptsSensorType(const QJsonObject &robot, const QString &t)
{
    QStringList accepted;
    const QString controller = robot.value(QLatin1String("controller")).toString();
    if (isQueltaRobot(robot) || controllerOf(controller) == Controller::Nxt
        || controllerOf(controller) == Controller::Spike) {
        for (const SensorKind &kind : sensorCatalog(robot))
            accepted.append(kind.id);
    } else {
        accepted = {"color",     "light",          "nxt_light", "ultrasonic", "sonar",  "touch",
                    "nxt_touch", "nxt_sound",      "gyro",      "ir",         "energy", "i2c",
                    "nxt_color", "nxt_ultrasonic", "nxt_i2c",   "irseeker",   "compass"};
    }
    return accepted.contains(t);
}

// The port's kept profile with the new type, else a sensor in front of the body.
QJsonObject newSensorRecord(const QJsonObject &robot, const QJsonObject &profiles, int port, const QString &t)
{
    // A port without a profile yields an empty object here and falls through to the default
    // placement below.
    QJsonObject record = profiles.value(QString::number(port)).toObject();
    if (!record.isEmpty()) {
        record.insert(QStringLiteral("port"), port);
        record.insert(QStringLiteral("type"), t);
        return record;
    }
    // With the default body, x is 0 + 160 / 2 + 70 = 150. Ports 1 to 4 get y -67.5, -22.5, 22.5
    // and 67.5, evenly spread about the robot's axis.
    return QJsonObject{{QStringLiteral("port"), port},
                       {QStringLiteral("type"), t},
                       {QStringLiteral("x"), num(robot, "bodyOffsetX", 0) + num(robot, "bodyLength", 160) / 2 + 70},
                       {QStringLiteral("y"), 45 * (port - 2.5)},
                       {QStringLiteral("angle"), 0}};
}

// Puts a sensor of type t on the port (none: takes it off). The port's
// profile keeps the sensor for a later install; a sensor already there keeps
// its placement and settings.
void putSensorOnPort(QJsonObject &robot, int port, const QString &t, bool none)
{
    QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
    QJsonObject profiles = robot.value(QLatin1String("sensorPortProfiles")).toObject();
    const QString key = QString::number(port);
    // Only provisional: the loop below drops it for the mounted sensor's own record if the port
    // has one.
    QJsonObject record = newSensorRecord(robot, profiles, port, t);
    const QString portName = robot.value(QLatin1String("sensorNames")).toObject().value(key).toString();
    // The port's name replaces one from the profile, whereas a mounted sensor keeps its own name
    // and takes the port's only when it has none.
    if (!portName.isEmpty())
        record.insert(QStringLiteral("name"), portName);
    int existing = -1;
    for (qsizetype k = 0; k < sensors.size(); ++k) {
        // A record without a port reads as 0, which matches no port, as installSensor lets through
        // only 1 and up.
        if (sensors.at(k).toObject().value(QLatin1String("port")).toInt(0) == port) {
            existing = int(k);
            record = sensors.at(k).toObject();
            // On removal the type stays as it was, so the profile remembers the sensor that was
            // taken off and not "none".
            if (!none)
                record.insert(QStringLiteral("type"), t);
            break;
        }
    }
    if (record.value(QLatin1String("name")).toString().isEmpty() && !portName.isEmpty())
        record.insert(QStringLiteral("name"), portName);
    record.insert(QStringLiteral("platform"), robot.value(QLatin1String("platform")).toString(QStringLiteral("ev3")));
    record.insert(QStringLiteral("controller"),
                  robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3")));
    // Taking a sensor off an empty port must not store the provisional record, whose type would be
    // empty or "none"; the port's earlier profile stays untouched.
    if (existing >= 0 || !none)
        profiles.insert(key, record);
    robot.insert(QStringLiteral("sensorPortProfiles"), profiles);
    if (none && existing >= 0)
        sensors.removeAt(existing);
    else if (!none && existing >= 0)
        sensors.replace(existing, record);
    else if (!none)
        sensors.append(record);
    robot.insert(QStringLiteral("sensors"), sensors);
}

} // namespace

void Canvas::installSensor(int robotId, int port, QString type)
{
    const QJsonObject current = m_world->robot(robotId);
    if (m_running || port < 1 || port > canvasSensorPortCount(current))
        return;
    const QString t = type.toLower();
    // An empty type and "none" in any letter case both mean removal, which skips the check of
    // accepted types.
    const bool none = t.isEmpty() || t == QLatin1String("none");
    if (!none && !acceptsSensorType(current, t))
        return;
    const bool edited = editRobotDescription(robotId, [&](QJsonObject &robot) {
        putSensorOnPort(robot, port, t, none);
        return true;
    });
    if (edited)
        selectRobotPart(robotId, none ? -1 : port);
}

void Canvas::installMotor(int robotId, QString port, QString type)
{
    const QString letter = port.toUpper();
    const QString t = type.toLower();
    const bool none = t.isEmpty() || t == QLatin1String("none");
    const QJsonObject current = m_world->robot(robotId);
    // The size is tested before the first letter is read, so an empty port is turned away. Letters
    // count from A as 1: "c" becomes C, the third port, and needs a robot with at least three.
    if (m_running || letter.size() != 1 || letter.at(0) < QLatin1Char('A')
        || letter.at(0).unicode() - u'A' + 1 > canvasMotorPortCount(current))
        return;
    const QStringList accepted = isQueltaRobot(current) ? QStringList{"standard", "sport"} + queltaMotorPartNumbers()
                                                        : QStringList{"large", "medium"};
    if (!none && !accepted.contains(t))
        return;
    const bool edited = editRobotDescription(robotId, [&](QJsonObject &robot) {
        QJsonArray devices = robot.value(QLatin1String("motorDevices")).toArray();
        // Decides placement and direction of a new motor. A letter that is neither drive port
        // makes it an auxiliary motor.
        const QString role = letter == robot.value(QLatin1String("leftPort")).toString()    ? QStringLiteral("left")
                             : letter == robot.value(QLatin1String("rightPort")).toString() ? QStringLiteral("right")
                                                                                            : QStringLiteral("aux");
        const double track = num(robot, "track", 120);
        const double x =
            role == QLatin1String("aux") ? num(robot, "bodyOffsetX", 0) - num(robot, "bodyLength", 160) / 2 - 65 : 0;
        // With the default track of 120 the drive motors sit at y -98 and 98. Auxiliary motors go
        // behind the body, at x -145 by default, with ports A to D at y -63, -21, 21 and 63.
        const double y = role == QLatin1String("left")    ? -(38 + track / 2)
                         : role == QLatin1String("right") ? 38 + track / 2
                                                          : 42 * (letter.at(0).unicode() - u'A' - 1.5);
        const bool reverse = role == QLatin1String("left")    ? robot.value(QLatin1String("reverseLeft")).toBool(false)
                             : role == QLatin1String("right") ? robot.value(QLatin1String("reverseRight")).toBool(false)
                                                              : false;
        QJsonObject record{{QStringLiteral("port"), letter},
                           {QStringLiteral("type"), t},
                           {QStringLiteral("role"), role},
                           {QStringLiteral("x"), x},
                           {QStringLiteral("y"), y},
                           {QStringLiteral("angle"), 0},
                           {QStringLiteral("reverse"), reverse}};
        int existing = -1;
        for (qsizetype k = 0; k < devices.size(); ++k) {
            if (devices.at(k).toObject().value(QLatin1String("port")).toString() == letter) {
                existing = int(k);
                // A motor already on the port keeps its role, placement and direction; the values
                // worked out above serve only a port that had none.
                record = devices.at(k).toObject();
                record.insert(QStringLiteral("type"), t);
                break;
            }
        }
        QJsonObject types = robot.value(QLatin1String("motorTypes")).toObject();
        if (none) {
            if (existing >= 0)
                devices.removeAt(existing);
            // The port stays listed as "none" and its key isn't dropped. Motors keep no profile,
            // so one installed here later starts from the computed placement again.
            types.insert(letter, QStringLiteral("none"));
        } else {
            if (existing >= 0)
                devices.replace(existing, record);
            else
                devices.append(record);
            types.insert(letter, t);
        }
        robot.insert(QStringLiteral("motorDevices"), devices);
        robot.insert(QStringLiteral("motorTypes"), types);
        return true;
    });
    if (edited)
        selectRobotPart(robotId, -1);
}

// Merges the given settings into the sensor on the port: keys are added or overwritten, and those
// not given stay. A port without a sensor makes the edit return false, so nothing is committed.
void Canvas::applySensorSettings(int robotId, int port, QJsonObject sensor)
{
    if (m_running || port < 1 || port > canvasSensorPortCount(m_world->robot(robotId)))
        return;
    const bool edited = editRobotDescription(robotId, [&](QJsonObject &robot) {
        QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
        for (qsizetype k = 0; k < sensors.size(); ++k) {
            QJsonObject record = sensors.at(k).toObject();
            if (record.value(QLatin1String("port")).toInt(0) != port)
                continue;
            for (auto it = sensor.begin(); it != sensor.end(); ++it) {
                // These keys are ignored when given, so settings can't move the sensor to another
                // port or place. From port 3, x 10 and name "Front", only the name is taken.
                static const QStringList kept{"port", "x", "y", "angle", "platform"};
                if (!kept.contains(it.key()))
                    record.insert(it.key(), it.value());
            }
            const QString key = QString::number(port);
            // The name is also stored by port, where putSensorOnPort looks for it when another
            // sensor is installed there.
            if (sensor.contains(QLatin1String("name"))) {
                QJsonObject names = robot.value(QLatin1String("sensorNames")).toObject();
                names.insert(key, record.value(QLatin1String("name")));
                robot.insert(QStringLiteral("sensorNames"), names);
            }
            sensors.replace(k, record);
            robot.insert(QStringLiteral("sensors"), sensors);
            QJsonObject profiles = robot.value(QLatin1String("sensorPortProfiles")).toObject();
            // Keeps the port's profile equal to the mounted record, which newSensorRecord starts
            // from once the port is empty.
            profiles.insert(key, record);
            robot.insert(QStringLiteral("sensorPortProfiles"), profiles);
            return true;
        }
        return false;
    });
    if (edited)
        emit selectionChanged();
}

} // namespace studio
