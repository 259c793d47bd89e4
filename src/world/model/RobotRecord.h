#pragma once

// One robot of a field document as typed values. `source` is the normalised
// description it was read from and stays the robot's JSON, keys the record
// does not model included; the other members are read once from it, so the
// physics step, the sensing and the collision queries never look keys up.
// A record is not edited in place: an edit reads a changed description anew.

#include "devices/MechanismGeometry.h"
#include "world/model/ModelTypes.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace studio {

constexpr int kModelledPorts = 12;

// One sensor of a robot description as the sensing reads it: every value
// below is read once from `source`, the sensor's JSON, with the fallbacks
// the readers of the description use.
struct SensorDesc
{
    SensorType kind = SensorType::Unknown;
    QString type;
    int port = 0; // 1-based as written; 0 when missing or not a whole number
    // Where the sensor reads, in robot coordinates: its mount plus, for a
    // touch sensor of a robot other than Quelta, the tip of its outline.
    QPointF local;
    double angle = 0;         // mount angle in degrees ("angle")
    QString drawKind;         // sensorDrawKind: "color", "ultrasonic", "touch", "laser", ...
    bool forward = false;     // "direction" is "forward" (else down)
    double beamHalfAngle = 0; // the ultrasonic cone's half angle, degrees
    int heightModules = 1;
    double heightMm = 8;
    double footprintRadius = 8;
    double illumination = 1; // the light the sensor gets at its height
    double ambientBase = 15; // "ambient": the ambient reading of a dark floor
    int colorMode = 0;       // "mode" as a colour mode, 0..4 (reflected first)
    // The configured mode as the robot's platform names it (normalizeSensorMode).
    QString mode;
    double sonarRangeCm = 255; // "settings"."maxDistance", 1..255
    double vexRangeMm = 2000;  // "settings"."maxDistanceMm" (not clamped)
    QJsonObject source;

    // Reads one sensor of a robot description; `robot` gives the platform
    // keys the sensor's mode and shape depend on.
    static SensorDesc fromJson(const QJsonObject &sensor, const QJsonObject &robot, bool quelta);
};

struct RobotSpec
{
    QJsonObject source;

    int id = 0;
    RobotPlatform platform = RobotPlatform::Other;
    std::optional<Controller> controller;
    bool car = false;
    DriveKind drive = DriveKind::Differential;

    // Pose of the description (start of every load), degrees.
    double x = 0, y = 0, angle = 0;

    // Motors.
    int motorCount = 0;      // usable motor slots, at most kModelledPorts
    int sensorPorts = 0;     // sensor port count, at most kModelledPorts
    int sensorPortTotal = 0; // the same not capped (the command sets' port check)
    std::array<bool, kModelledPorts> connected{};
    std::array<double, kModelledPorts> maxRate{};
    std::array<bool, kModelledPorts> t2Drive{};
    double encoderRatio = 1;
    // The robot's own "wear" in percent when it is a number.
    bool hasWear = false;
    double wear = 0;

    // Generic differential drive.
    int leftPort = -1, rightPort = -1;
    double mmPerDegree = 0, track = 120, leftSign = 1, rightSign = 1;
    // Quelta differential drive: port indices, wheel travel per degree,
    // track and the mount sign of the left motor.
    int queltaLeft = -1, queltaRight = -1;
    double queltaMmPerDegree = 0, queltaTrack = 1232.0 / 9, queltaMount = 1;
    // VEX drivetrain sides, 1-based ports.
    QList<int> vexLeft, vexRight;

    // Car drive.
    struct Car
    {
        int steeringPort = -1, tractionPort = -1;
        double steeringSign = 1, tractionSign = 1;
        double mmPerDegree = 0, tractionRatio = 1, steeringRatio = 1, steeringLimit = 35;
        double wheelBase = 0, rearAxleX = -127.8, rearTrack = 134.456, braking = 2000, acceleration = 1000,
               lateralAcceleration = 1600;
        double wheelRadius = 0; // hypot of half the wheel diameter and half its width
        bool differential = true;
    } carDrive;

    // Mechanism.
    MechanismKind mechanism = MechanismKind::None;
    QJsonObject mechanismSource;
    int mechanismPort = -1;
    double mechanismRatio = 1;
    bool mechanismReversed = false;
    double mechanismMountAngle = 0; // the mechanism's own "angle" (degrees)
    QPointF mechanismMount;         // robot frame
    double gripperLength = 64, gripperWidth = 88;
    double jointLimit = 0;
    // The gripper's jaw span as its own record gives it (grippers only).
    double jawSpan = 0;
    // The outline parts of the mechanism, placed at each joint angle.
    MechanismShape mechanismShape;

    std::vector<SensorDesc> sensors;
    // The ultrasonic sensor of an Arduino Uno robot's pins (Uno robots only).
    SensorDesc unoSonar;

    // Touch sensors that the debounce watches: port index, debounce seconds
    // and the tip in robot coordinates.
    struct Touch
    {
        int port = 0;
        double debounce = 0.02;
        QPointF tip;
    };
    std::vector<Touch> touches;

    // Reads a normalised description. Never fails: missing keys read as
    // their defaults, as the readers of the description do.
    static RobotSpec fromJson(const QJsonObject &robot);
    const QJsonObject &toJson() const { return source; }
    bool is(RobotPlatform kind) const { return platform == kind; }
};

// How far a gripper's jaws open (degrees of the joint); infinite for a
// mechanism that is not a gripper.
double mechanismJointLimit(const QJsonObject &mechanism);
double mechanismJointLimit(const QJsonObject &mechanism, const std::function<double()> &jawSpan);

} // namespace studio
