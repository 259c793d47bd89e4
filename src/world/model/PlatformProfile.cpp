/*
 * Answers questions about a robot's motor and sensor ports from one table of platform numbers.
 * robotPlatform picks the row from the JSON description, and where the row holds -1 the
 * description itself decides the count. isMotorConnected builds on these answers and on the motor
 * entries of the description. Ports passed as integers are 0-based and become letters for the JSON
 * lookups.
 */
#include "world/model/PlatformProfile.h"

#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"

namespace studio {

namespace {

// Port 0 gives "A" and port 11 gives "L".
QString portLetter(int port)
{
    return QString(QChar(char16_t(u'A' + port)));
}

} // namespace

// The row is picked by enum value, not searched for, so the rows must stand in the order of
// RobotPlatform. The platform stored in each row is not compared.
const PlatformProfile &platformProfile(RobotPlatform platform)
{
    // platform, motor and sensor ports, shared ports, large and medium motor
    // rates, sensor outlines collide, sonar blind zone
    static const PlatformProfile table[] = {
        {RobotPlatform::Ev3, 4, 4, false, 1050, 1500, true, 30},
        {RobotPlatform::Nxt, 3, 4, false, 1050, 1500, true, 30},
        {RobotPlatform::Spike, -1, -1, true, 1050, 1110, true, 30},
        {RobotPlatform::Quelta, -1, -1, false, 0, 0, false, 30},
        {RobotPlatform::Vex, 12, 12, true, 600, 600, true, 30},
        {RobotPlatform::ArduinoUno, 4, 4, false, 900, 900, true, 20},
        {RobotPlatform::Other, 4, 4, false, 1050, 1500, true, 30},
    };
    return table[int(platform)];
}

static int portCount(const QJsonObject &robot, bool motors)
{
    const RobotPlatform platform = robotPlatform(robot);
    const PlatformProfile &profile = platformProfile(platform);
    const int fixed = motors ? profile.motorPorts : profile.sensorPorts;
    if (fixed >= 0)
        return fixed;
    if (platform == RobotPlatform::Quelta)
        return motors ? qlMotorPortCount(robot) : qlSensorPortCount(robot);
    // Only the SPIKE and Quelta rows hold -1 and Quelta has returned above, so this is the SPIKE
    // case. Any model other than "Essential", a missing one included, has 6 ports.
    static const QJsonValue essential(QStringLiteral("Essential"));
    return robot.value(QLatin1String("spikeModel")) == essential ? 2 : 6;
}

int motorPortCount(const QJsonObject &robot)
{
    return portCount(robot, true);
}
int sensorPortCount(const QJsonObject &robot)
{
    return portCount(robot, false);
}

bool sharesMotorAndSensorPorts(const QJsonObject &robot)
{
    return platformProfile(robotPlatform(robot)).sharedPorts;
}

double motorMaxRate(const QJsonObject &robot, int port)
{
    return motorMaxRate(robot, portLetter(port));
}

double motorMaxRate(const QJsonObject &robot, const QString &motorTypeKey)
{
    const RobotPlatform platform = robotPlatform(robot);
    if (platform == RobotPlatform::Quelta) {
        const bool sport = hasSportMotors(robot);
        // Gives 1080 for standard motors and about 4664 for sport motors, whose rate includes the
        // 45:11 gear. The port plays no part here.
        return (sport ? 190.0 : 180.0) * 6 * (sport ? 45.0 / 11.0 : 1.0);
    }
    const PlatformProfile &profile = platformProfile(platform);
    // Only the exact text "medium" selects the medium rate; a missing entry counts as large.
    const bool medium =
        robot.value(QLatin1String("motorTypes")).toObject().value(motorTypeKey) == QJsonValue(QStringLiteral("medium"));
    return medium ? profile.mediumRate : profile.largeRate;
}

} // namespace studio

namespace studio {

bool isMotorConnected(const QJsonObject &robot, int port)
{
    if (port < 0 || port >= motorPortCount(robot))
        return false;
    const RobotPlatform platform = robotPlatform(robot);
    if (platform == RobotPlatform::Nxt && port > 2)
        return false;
    const bool vex = platform == RobotPlatform::Vex;
    if (platformProfile(platform).sharedPorts) {
        // Sensor ports are 1-based and motor ports 0-based: a sensor on port 3 occupies motor port
        // 2, letter "C". The default -1000 can never equal port + 1, so a sensor without a port
        // blocks nothing.
        for (const QJsonValue &s : robot.value(QLatin1String("sensors")).toArray())
            if (s.toObject().value(QLatin1String("port")).toInt(-1000) == port + 1)
                return false;
    }
    const QString letter = portLetter(port);
    const QJsonObject types = robot.value(QLatin1String("motorTypes")).toObject();
    // A VEX motor must be declared "large" to count. Elsewhere a missing type is no obstacle and
    // only "none" rules the motor out.
    if (vex)
        return types.value(letter) == QJsonValue(QStringLiteral("large"));
    if (types.value(letter) == QJsonValue(QStringLiteral("none")))
        return false;
    // Once "motorDevices" exists it decides alone: a port it does not list is empty, even if the
    // array has no entries. A listed device without a type counts as fitted.
    if (robot.contains(QLatin1String("motorDevices"))) {
        for (const QJsonValue &d : robot.value(QLatin1String("motorDevices")).toArray()) {
            const QJsonObject o = d.toObject();
            if (o.value(QLatin1String("port")).toString() == letter
                && o.value(QLatin1String("type")) != QJsonValue(QStringLiteral("none")))
                return true;
        }
        return false;
    }
    return true;
}

} // namespace studio
