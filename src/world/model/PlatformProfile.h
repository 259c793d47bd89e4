#pragma once

// Numbers that depend on a robot's platform: motor and sensor port counts,
// the maximum motor rates, shared motor/sensor ports and which outlines
// collide. One row per platform; `robotPlatform` picks the row.

#include "world/model/ModelTypes.h"

#include <QJsonObject>

namespace studio {

struct PlatformProfile
{
    RobotPlatform platform = RobotPlatform::Other;
    // Port counts; -1 where the controller decides (Quelta) or the hub model
    // does (SPIKE: 2 on the Essential hub).
    int motorPorts = 4;
    int sensorPorts = 4;
    // Motor and sensor ports are one set of numbers (SPIKE, VEX).
    bool sharedPorts = false;
    // Maximum motor rates in degrees per second: large (or any) motors and
    // medium motors; Quelta rates follow the motor type (see motorMaxRate).
    double largeRate = 1050;
    double mediumRate = 1500;
    // Sensor outlines take part in collisions (all but Quelta).
    bool sensorsCollide = true;
    // Distance (mm) inside which a sonar cone reads nothing useful.
    double sonarBlindZone = 30;
};

// The row of a platform (robotPlatform, core/RobotKinds.h, picks it; Other
// is treated as EV3).
const PlatformProfile &platformProfile(RobotPlatform platform);

// Port counts and the maximum rate of one motor port from the table.
int motorPortCount(const QJsonObject &robot);
int sensorPortCount(const QJsonObject &robot);
bool sharesMotorAndSensorPorts(const QJsonObject &robot);
double motorMaxRate(const QJsonObject &robot, int port);
// The same with the "motorTypes" key given as written (the command sets look
// the motor type up under the port text of the command).
double motorMaxRate(const QJsonObject &robot, const QString &motorTypeKey);

} // namespace studio

namespace studio {

// Whether a motor is fitted on a port (0-based) of a normalised description.
bool isMotorConnected(const QJsonObject &robot, int port);

} // namespace studio
