/*
 * Edits robots as JSON objects inside a scene, returning changed copies and leaving the input as
 * it was. Scene robots are first completed with defaults, can be recast as the rally car, and are
 * then placed, either on a field's start positions or clear of the other robots. A separate pair
 * of functions writes the per-mode robots and program bindings to a record and reads them back.
 * The pair shares one list of mode names, and paths are relative in the record but joined to the
 * project folder in memory.
 */
#include "mainwindow/FieldRobots.h"

#include "devices/LegoPresets.h"
#include "fields/ProjectImport.h"
#include "devices/QueltaPresets.h"
#include "projects/BundlePaths.h"
#include "core/RobotKinds.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace studio {

namespace {

// The tolerance is relative: for 160 it is 1.6e-10, enough for rounding noise but not for a real
// difference in size. Against zero only an exact zero matches.
bool nearly(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

// These names are also the keys in the saved record, so renaming one would lose the sets stored
// under it.
const char *const kModes[] = {"normal", "rally"};

} // namespace

// Running it again on its own EV3 result changes nothing: the keys are then present and the body
// no longer measures 160 x 120. A scene without robots comes back with an empty array.
QJsonObject normalizeSceneRobots(const QJsonObject &scene)
{
    QJsonArray robots;
    for (const QJsonValue &value : scene.value(QLatin1String("robots")).toArray()) {
        QJsonObject robot = value.toObject();
        if (isQueltaRobot(robot)) {
            robots.append(normalizeQueltaRobot(robot));
            continue;
        }
        // Defaults go in before the controller test below, so that test sees a completed robot.
        if (!robot.contains(QLatin1String("platform")))
            robot.insert(QStringLiteral("platform"), QStringLiteral("ev3"));
        if (!robot.contains(QLatin1String("controller")))
            robot.insert(QStringLiteral("controller"), QStringLiteral("EV3"));
        const bool ev3 = robotController(robot) == Controller::Ev3;
        // The offset follows the robot's own length, so a body 200 long gets -50.4 and keeps its
        // size.
        if (ev3 && !robot.contains(QLatin1String("profile"))) {
            robot.insert(QStringLiteral("profile"), QStringLiteral("ev3-five-minute"));
            robot.insert(QStringLiteral("bodyOffsetX"),
                         -0.252 * robot.value(QLatin1String("bodyLength")).toDouble(160));
        }
        // A missing length or width counts as 160 or 120, so a robot with no sizes also gets the
        // new body. Both must match; a body changed by the user stays.
        if (ev3 && robot.value(QLatin1String("profile")).toString() == QLatin1String("ev3-five-minute")
            && nearly(robot.value(QLatin1String("bodyLength")).toDouble(160), 160)
            && nearly(robot.value(QLatin1String("bodyWidth")).toDouble(120), 120)) {
            robot.insert(QStringLiteral("bodyLength"), 124.0);
            robot.insert(QStringLiteral("bodyWidth"), 164.0);
            // The same -0.252 share of the length as above, for 124. It replaces the -40.32 worked
            // out from 160.
            robot.insert(QStringLiteral("bodyOffsetX"), -31.248);
        }
        robots.append(robot);
    }
    QJsonObject result = scene;
    result.insert(QStringLiteral("robots"), robots);
    return result;
}

// Replaces the body, ports, drive, motors and sensors together, since they describe one model.
// Keys not set here, such as the id and the position, stay as in the source.
QJsonObject ev3RallyRobot(const QJsonObject &source)
{
    QJsonObject robot = source;
    robot.insert(QStringLiteral("profile"), QStringLiteral("ev3-rally"));
    robot.insert(QStringLiteral("name"), QStringLiteral("EV3 · Ралли"));
    robot.insert(QStringLiteral("bodyLength"), 311.6);
    robot.insert(QStringLiteral("bodyWidth"), 180.0);
    robot.insert(QStringLiteral("bodyOffsetX"), 0.0);
    robot.insert(QStringLiteral("wheelDiameter"), 56.0);
    robot.insert(QStringLiteral("track"), 134.456);
    robot.insert(QStringLiteral("leftPort"), QStringLiteral("B"));
    robot.insert(QStringLiteral("rightPort"), QStringLiteral("A"));
    robot.insert(QStringLiteral("drive"), defaultCarDrive());
    robot.insert(QStringLiteral("motorTypes"),
                 QJsonObject{{"A", "large"}, {"B", "large"}, {"C", "none"}, {"D", "none"}});
    // Names and reversals set for the earlier motors and sensors would not fit the new ports, so
    // they are emptied.
    robot.insert(QStringLiteral("motorNames"), QJsonObject());
    robot.insert(QStringLiteral("motorReverse"), QJsonObject());
    robot.insert(QStringLiteral("sensorNames"), QJsonObject());
    robot.insert(QStringLiteral("motorDevices"),
                 QJsonArray{QJsonObject{{"port", "A"}, {"type", "large"}, {"role", "right"}},
                            QJsonObject{{"port", "B"}, {"type", "large"}, {"role", "left"}}});
    const QJsonArray sensors = ev3RallySensors();
    // Preset i goes to ports[i]: the first to port 3, the second to 4, the third to 1 and the
    // fourth to 2. The port is written both as the map key and inside the sensor, and the two must
    // agree.
    const int ports[] = {3, 4, 1, 2};
    QJsonObject profiles;
    for (int i = 0; i < 4 && i < sensors.size(); ++i) {
        QJsonObject sensor = sensors.at(i).toObject();
        sensor.insert(QStringLiteral("port"), ports[i]);
        profiles.insert(QString::number(ports[i]), sensor);
    }
    robot.insert(QStringLiteral("sensorPortProfiles"), profiles);
    robot.remove(QStringLiteral("mechanism"));
    return robot;
}

// Returns the scene unchanged when the id is unknown, no free place is found or the robot already
// stands clear. Start positions are put only into the list of obstacles, so the other robots do
// not move in the result.
QJsonObject sceneWithNewRobotClear(const QJsonObject &scene, int robotId)
{
    QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    int index = -1;
    QJsonArray others;
    for (qsizetype i = 0; i < robots.size(); ++i) {
        QJsonObject robot = robots.at(i).toObject();
        // Only the first robot with the id is the one to move; a later one with the same id counts
        // as an obstacle.
        if (robot.value(QLatin1String("id")).toInt(-1) == robotId && index < 0) {
            index = int(i);
            continue;
        }
        // The others stand where Start puts them.
        const QJsonObject start = robot.value(QLatin1String("startPose")).toObject();
        // Each coordinate is replaced only when the start pose holds a number for it; otherwise
        // the current one stays.
        for (const char *key : {"x", "y"}) {
            if (start.value(QLatin1String(key)).isDouble())
                robot.insert(QLatin1String(key), start.value(QLatin1String(key)));
        }
        others.append(robot);
    }
    if (index < 0)
        return scene;
    QJsonObject robot = robots.at(index).toObject();
    // The search changes the robot in place, so this copy shows whether it moved.
    const QJsonObject before = robot;
    if (!ProjectImport::findFreeRobotPosition(robot, scene, others, ProjectImport::fieldObstaclePaths(scene))
        || robot == before)
        return scene;
    robots.replace(index, robot);
    QJsonObject moved = scene;
    moved.insert(QStringLiteral("robots"), robots);
    return moved;
}

// The reference robot is read from the input, not from the placed list, so offsets are measured in
// the old arrangement.
QJsonArray placeRobotsOnStarts(const QJsonArray &robots, const QJsonArray &starts)
{
    if (starts.isEmpty() || robots.isEmpty())
        return robots;
    const QJsonObject first = robots.first().toObject();
    const QJsonObject base = starts.last().toObject();
    QJsonArray placed;
    for (qsizetype i = 0; i < robots.size(); ++i) {
        QJsonObject robot = robots.at(i).toObject();
        // A key missing from the start leaves the robot's own value.
        if (i < starts.size()) {
            const QJsonObject start = starts.at(i).toObject();
            for (const char *key : {"x", "y", "angle"}) {
                if (start.contains(QLatin1String(key)))
                    robot.insert(QLatin1String(key), start.value(QLatin1String(key)));
            }
        } else {
            // Turns the robot's offset from the first robot by the change in heading and adds it
            // to the last start. With the first robot at (0, 0) facing 0, another at (100, 0) and
            // one start at (500, 300) facing 90, the other lands at (500, 400).
            const double theta =
                M_PI * (base.value(QLatin1String("angle")).toDouble() - first.value(QLatin1String("angle")).toDouble())
                / 180.0;
            const double dx = robot.value(QLatin1String("x")).toDouble() - first.value(QLatin1String("x")).toDouble();
            const double dy = robot.value(QLatin1String("y")).toDouble() - first.value(QLatin1String("y")).toDouble();
            robot.insert(QStringLiteral("x"),
                         base.value(QLatin1String("x")).toDouble() + std::cos(theta) * dx - std::sin(theta) * dy);
            robot.insert(QStringLiteral("y"),
                         base.value(QLatin1String("y")).toDouble() + std::sin(theta) * dx + std::cos(theta) * dy);
            // The heading is taken from the start as it is, not turned by theta.
            if (base.contains(QLatin1String("angle")))
                robot.insert(QStringLiteral("angle"), base.value(QLatin1String("angle")));
        }
        placed.append(robot);
    }
    return placed;
}

// A mode without a robot set is skipped along with its programs.
QJsonObject robotSetsJson(const RobotSetsRecord &sets, const QString &projectFolder)
{
    QJsonObject result{{"version", 1}, {"active", sets.fieldMode}};
    const QDir folder(projectFolder);
    for (const char *modeName : kModes) {
        const QString mode = QString::fromLatin1(modeName);
        if (!sets.robotSets.contains(mode))
            continue;
        QJsonArray programs;
        const QMap<int, QString> map = sets.programSets.value(mode);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value().isEmpty())
                continue;
            // Forward slashes make the record the same on every system, and the prefix test below
            // relies on them.
            const QString relative = QDir::fromNativeSeparators(folder.relativeFilePath(it.value()));
            if (relative.startsWith(QLatin1String(".build/blocks/")))
                continue;
            programs.append(QJsonObject{{"robot", it.key()}, {"file", relative}});
        }
        result.insert(mode, QJsonObject{{"robots", sets.robotSets.value(mode)}, {"programs", programs}});
    }
    return result;
}

// Bad entries are dropped one by one and the rest is kept. Any active mode other than "rally"
// becomes "normal".
RobotSetsRecord restoreRobotSets(const QJsonObject &record, const QString &projectFolder)
{
    RobotSetsRecord sets;
    sets.fieldMode = record.value(QLatin1String("active")).toString(QStringLiteral("normal")) == QLatin1String("rally")
                         ? QStringLiteral("rally")
                         : QStringLiteral("normal");
    for (const char *modeName : kModes) {
        const QString mode = QString::fromLatin1(modeName);
        const QJsonObject set = record.value(mode).toObject();
        // A mode without a robots array gets no entry, which keeps it apart from a mode saved with
        // no robots.
        if (set.value(QLatin1String("robots")).isArray())
            sets.robotSets.insert(mode, set.value(QLatin1String("robots")).toArray());
        for (const QJsonValue &value : set.value(QLatin1String("programs")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString file = entry.value(QLatin1String("file")).toString();
            // The path is checked before it is joined to the folder. With an empty folder QDir
            // would mean the current directory, so nothing is bound then.
            if (!isSafeRelativePath(file) || projectFolder.isEmpty())
                continue;
            const QString path = QDir(projectFolder).filePath(file);
            if (!QFileInfo::exists(path))
                continue;
            // If two entries name the same robot, the later one wins; an entry without a robot
            // number goes to robot 0.
            sets.programSets[mode].insert(entry.value(QLatin1String("robot")).toInt(0), QDir::cleanPath(path));
        }
    }
    return sets;
}

} // namespace studio
