/*
 * Turns a selection such as "sensor:2", "drive:0" or "joint:lift" into a port address that depends
 * on the robot's kind. The prefix picks the branch, and the text after the first colon is read as
 * a port number, a drive side or a joint name. An unknown prefix or a port that comes out as zero
 * or less gives an empty string.
 */
#include "mainwindow/SceneDevices.h"

#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "core/RobotKinds.h"

#include <QJsonArray>

namespace studio {

QString sceneDevicesSelection(const QJsonObject &robot, const QString &selection)
{
    const bool vex = isVexRobot(robot);
    const bool quelta = isQueltaRobot(robot);
    const QString value = selection.section(QLatin1Char(':'), 1);
    // Counts from one: 1 + 64 is the code of "A", 3 gives "C". The callers pass positive numbers
    // only.
    const auto letter = [](int number) { return QString(QChar(number + 64)); };
    bool whole = false;
    const int number = value.toInt(&whole);
    if (selection.startsWith(QLatin1String("sensor:"))) {
        if (!whole || number <= 0)
            return QString();
        if (vex)
            return QStringLiteral("smart:%1").arg(number);
        if (robotController(robot) == Controller::Spike)
            return QStringLiteral("smart:") + letter(number);
        if (quelta)
            return QStringLiteral("input:P%1").arg(number);
        return QStringLiteral("input:%1").arg(number);
    }
    if (selection.startsWith(QLatin1String("drive:"))) {
        // A side that is not a number counts as 0, the left one.
        const int side = whole ? number : 0;
        const QJsonArray ports = robot.value(QLatin1String("driveMotorPorts")).toArray();
        const QJsonValue port = side >= 0 && side < ports.size()
                                    ? ports.at(side)
                                    : robot.value(side != 0 ? QLatin1String("rightPort") : QLatin1String("leftPort"));
        // A one-letter VEX port is converted by its character code, so "C" (67) becomes 3 and then
        // "smart:3". Other values go through portIndex, where -1 would end as 0 and be rejected
        // below.
        const int n = vex && port.isString() && port.toString().size() == 1 ? port.toString().at(0).unicode() - 64
                                                                            : portIndex(port) + 1;
        if (n <= 0)
            return QString();
        if (vex)
            return QStringLiteral("smart:%1").arg(n);
        if (quelta)
            return QStringLiteral("motor:M%1").arg(n);
        return QStringLiteral("motor:") + letter(n);
    }
    if (vex && selection.startsWith(QLatin1String("joint:"))) {
        // Any joint name other than "lift" reads the grip port; a missing entry reads as 0 and
        // yields the empty string.
        const QString key = value == QLatin1String("lift") ? QStringLiteral("lift") : QStringLiteral("grip");
        const int port = robot.value(QLatin1String("vexMechanismPorts")).toObject().value(key).toInt();
        return port > 0 ? QStringLiteral("smart:%1").arg(port) : QString();
    }
    return QString();
}

} // namespace studio
