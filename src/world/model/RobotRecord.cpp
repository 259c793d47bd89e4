/*
 * Reads a robot description into a RobotSpec, where ports, signs, ratios and limits are plain
 * values. RobotSpec::fromJson sets the platform, controller and drive kind first, and the read
 * helpers then fill in the rest. Their order matters: readMotors needs the car flag and
 * controller, readSensors needs the sensor port limit from readMotors, and readMechanismLimits
 * needs the kind and source stored by readMechanism. Missing numbers mostly get defaults, so a
 * sparse description still yields a full record.
 */
#include "world/model/RobotRecord.h"
#include "core/RobotKinds.h"

#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "devices/SensorModes.h"
#include "devices/VexPresets.h"
#include "core/JsonRead.h"
#include "world/model/PlatformProfile.h"
#include "world/SensorGeometry.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace studio {

namespace {

// Quelta ports are passed on as raw JSON values and ignore the fallback. For the others a missing
// or non-text port becomes the fallback letter.
int drivePort(bool quelta, const QJsonObject &drive, const char *key, const char *fallback)
{
    if (quelta)
        return portIndex(drive.value(QLatin1String(key)));
    return motorPortIndex(drive.value(QLatin1String(key)).toString(QLatin1String(fallback)));
}

bool hasReverseEntry(const QJsonObject &robot, int port)
{
    // A negative port has no letter, and without this test it would form a character before "A".
    // Beyond that only the presence of the key counts, not its value.
    if (port < 0)
        return false;
    return robot.value(QLatin1String("motorReverse")).toObject().contains(QString(QChar(char16_t(u'A' + port))));
}

// Drivetrain ports of a VEX robot side, 1-based.
QList<int> vexSidePorts(const QJsonObject &robot, bool left)
{
    QList<int> out;
    const QJsonObject drivetrain = robot.value(QLatin1String("drivetrain")).toObject();
    const QString key = left ? QStringLiteral("leftPorts") : QStringLiteral("rightPorts");
    // A list in "drivetrain" wins even when it is empty; the derived ports are used only when the
    // key is absent. An entry that is not an integer becomes 0, which is outside the 1-based
    // range.
    const QJsonArray ports =
        drivetrain.contains(key) ? drivetrain.value(key).toArray() : vexDrivetrainSidePorts(robot, left);
    for (const QJsonValue &p : ports)
        out.append(p.toInt(0));
    return out;
}

bool flag(const QJsonObject &o, const char *key, bool fallback = false)
{
    return o.value(QLatin1String(key)).toBool(fallback);
}

} // namespace

double mechanismJointLimit(const QJsonObject &mechanism)
{
    return mechanismJointLimit(mechanism, [&] { return gripperJawSpan(mechanism); });
}

// The jaw span comes as a function so that it is worked out only for the last case, the one that
// needs it, and so that a caller who already has the value can supply it.
double mechanismJointLimit(const QJsonObject &mechanism, const std::function<double()> &jawSpan)
{
    // Tested before the type, so this limit holds for an Uno robot whatever its mechanism is.
    if (recordPlatform(mechanism) == RobotPlatform::ArduinoUno)
        return 27.502;
    // Infinity means no limit: clamping a joint against it changes nothing.
    if (mechanism.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("gripper")))
        return std::numeric_limits<double>::infinity();
    // With the default opening of 50 this gives (25 + 35) * 1.5 = 90.
    if (recordPlatform(mechanism) == RobotPlatform::Quelta)
        return (mechanism.value(QStringLiteral("maxOpening")).toDouble(50) / 2 + 35) * 1.5;
    // Half the opening less half the jaw span: an opening of 120 and a span of 20 give 50. Jaws
    // wider than the opening give 0, not a negative limit.
    return std::max(0.0, mechanism.value(QStringLiteral("maxOpening")).toDouble(120) / 2 - jawSpan() / 2);
}

SensorDesc SensorDesc::fromJson(const QJsonObject &source, const QJsonObject &robot, bool quelta)
{
    // The index in this list is the number stored in colorMode, so the order must not change on
    // its own.
    static const char *const colorModes[5] = {"reflected", "ambient", "color", "reflectedRaw", "rgbRaw"};
    SensorDesc d;
    d.source = source;
    d.type = source.value(QLatin1String("type")).toString();
    d.kind = sensorTypeOf(d.type);
    d.port = source.value(QLatin1String("port")).toInt(0);
    d.angle = angleOf(source);
    d.drawKind = sensorDrawKind(source);
    QPointF tip;
    // Moves a touch sensor's position from its mounting point to its contact edge, turned with the
    // sensor. Mounted at x = 50 with an angle of 0 and an outline reaching 12, it gets local x =
    // 62. Quelta sensors keep the mounting point.
    if (!quelta && d.drawKind == QLatin1String("touch"))
        tip = rotatePoint(QPointF(sensorBoundingRect(source).right(), 0), d.angle);
    d.local = QPointF(source.value(QLatin1String("x")).toDouble(0), source.value(QLatin1String("y")).toDouble(0)) + tip;
    d.forward = sensorDirection(source) == QLatin1String("forward");
    d.beamHalfAngle = sensorBeamHalfAngle(source);
    d.heightModules = sensorHeightModules(source);
    d.heightMm = sensorHeightMm(source);
    d.footprintRadius = sensorFootprintRadius(source);
    d.illumination = sensorIlluminationFactor(source);
    d.ambientBase = source.value(QLatin1String("ambient")).toDouble(15);
    const QString colorMode = source.value(QLatin1String("mode")).toString(QStringLiteral("reflected"));
    // A missing mode reads as "reflected", index 0. A name outside the list leaves colorMode at
    // its initial value.
    for (int i = 0; i < 5; ++i)
        if (colorMode == QLatin1String(colorModes[i]))
            d.colorMode = i;
    d.mode = normalizeSensorMode(d.type, source.value(QLatin1String("mode")), robot);
    const QJsonObject settings = source.value(QLatin1String("settings")).toObject();
    // Always ends up between 1 and 255: a missing setting gives 255, and 400 is cut to 255. The
    // VEX range below is taken as given, without limits.
    d.sonarRangeCm = clampValue(settings.value(QLatin1String("maxDistance")).toDouble(255), 1, 255);
    d.vexRangeMm = settings.value(QLatin1String("maxDistanceMm")).toDouble(2000);
    return d;
}

namespace {

// The motors: count, connection and top rate per port, the encoders' gear.
void readMotors(RobotSpec &s, const QJsonObject &robot, bool quelta)
{
    // The same 45:11 gear, about 4.09, that motorMaxRate applies to sport motors.
    s.encoderRatio = quelta && hasSportMotors(robot) ? 45.0 / 11.0 : 1.0;
    // The per-port arrays are filled for kModelledPorts slots, so the counts are capped there even
    // if the robot has more ports.
    s.motorCount = std::min(kModelledPorts, motorPortCount(robot));
    s.sensorPorts = std::min(kModelledPorts, sensorPortCount(robot));
    for (int m = 0; m < kModelledPorts; ++m) {
        s.connected[size_t(m)] = m < s.motorCount && isMotorConnected(robot, m);
        // Filled for every slot, also where no motor is connected, so a rate above 0 does not mean
        // that a motor is there.
        s.maxRate[size_t(m)] = motorMaxRate(robot, m);
    }
    // Marks the two drive motors, and only for T2 robots without a car drive. The index test drops
    // ports that cannot be resolved, which would otherwise write outside the array.
    if (quelta && !s.car && s.controller == Controller::T2) {
        for (const char *key : {"leftPort", "rightPort"}) {
            const int port = portIndex(robot.value(QLatin1String(key)));
            if (port >= 0 && port < kModelledPorts)
                s.t2Drive[size_t(port)] = true;
        }
    }
}

// The wheels' ports, signs and sizes for each drive kind.
void readWheels(RobotSpec &s, const QJsonObject &robot)
{
    s.leftPort = motorPortIndex(robot.value(QLatin1String("leftPort")).toString());
    s.rightPort = motorPortIndex(robot.value(QLatin1String("rightPort")).toString());
    // Wheel circumference divided by 360: a 56 mm wheel travels about 0.489 mm per degree, or 176
    // mm per turn.
    s.mmPerDegree = finiteNumber(robot, QStringLiteral("wheelDiameter"), 56) * M_PI / 360;
    s.track = finiteNumber(robot, QStringLiteral("track"), 120);
    s.leftSign = flag(robot, "reverseLeft") ? -1 : 1;
    s.rightSign = flag(robot, "reverseRight") ? -1 : 1;

    // The same two keys are read a second time, now as raw values through portIndex, because
    // Quelta descriptions name ports differently from the letter text read above. Both results are
    // kept in the record.
    s.queltaLeft = portIndex(robot.value(QLatin1String("leftPort")));
    s.queltaRight = portIndex(robot.value(QLatin1String("rightPort")));
    s.queltaMmPerDegree = s.mmPerDegree;
    // Only the default differs from the track above, about 136.9 instead of 120; a given "track"
    // sets both to the same value.
    s.queltaTrack = finiteNumber(robot, QStringLiteral("track"), 1232.0 / 9);
    // Negative for sport motors on any chassis except "w2"; a missing chassis counts as not "w2".
    s.queltaMount =
        hasSportMotors(robot) && robot.value(QLatin1String("chassis")).toString() != QLatin1String("w2") ? -1 : 1;
    // On other platforms both lists stay empty.
    if (s.is(RobotPlatform::Vex)) {
        s.vexLeft = vexSidePorts(robot, true);
        s.vexRight = vexSidePorts(robot, false);
    }
}

// The car drive's ports, signs, ratios and limits.
void readCar(RobotSpec &s, const QJsonObject &robot, bool quelta)
{
    // Set for every robot, while the rest of carDrive keeps its initial values unless the robot
    // has a car drive.
    s.carDrive.rearAxleX = carRearAxleX(robot);
    if (s.car) {
        const QJsonObject drive = robotDrive(robot);
        RobotSpec::Car &c = s.carDrive;
        c.steeringPort = drivePort(quelta, drive, "steeringPort", "A");
        c.tractionPort = drivePort(quelta, drive, "tractionPort", "B");
        // The robot's own diameter comes first, then the drive's, then 56.
        const double wheel = finiteNumber(robot, QStringLiteral("wheelDiameter"),
                                          finiteNumber(drive, QStringLiteral("wheelDiameter"), 56));
        c.mmPerDegree = wheel * M_PI / 360;
        // Without "reverseTraction" the general "reverseLeft" flag applies. An entry for this port
        // in "motorReverse", whatever its value, overrides both and leaves the sign at +1.
        bool reverse = drive.value(QLatin1String("reverseTraction")).toBool(flag(robot, "reverseLeft"));
        if (hasReverseEntry(robot, c.tractionPort))
            reverse = false;
        c.tractionSign = reverse ? -1 : 1;
        c.tractionRatio = finiteNumber(drive, QStringLiteral("tractionRatio"), 1);
        c.wheelBase = carWheelBase(robot);
        c.differential = drive.value(QLatin1String("differential")).toBool(true);
        c.rearTrack = finiteNumber(drive, QStringLiteral("rearTrack"), 134.456);
        c.braking = finiteNumber(drive, QStringLiteral("braking"), 2000);
        c.acceleration = finiteNumber(drive, QStringLiteral("acceleration"), 1000);
        c.lateralAcceleration = finiteNumber(drive, QStringLiteral("lateralAcceleration"), 1600);
        // The steering move names its port by letter as written.
        const QString portText = drive.value(QLatin1String("steeringPort")).toVariant().toString().toUpper();
        // The lookup uses the upper-cased text, not the resolved port: "b" is looked up as "B",
        // and a missing or empty port as "A".
        const QString letter = portText.isEmpty() ? QStringLiteral("A") : portText;
        bool reverseSteering = drive.value(QLatin1String("reverseSteering")).toBool(flag(robot, "reverseRight"));
        if (robot.value(QLatin1String("motorReverse")).toObject().contains(letter))
            reverseSteering = false;
        c.steeringSign = reverseSteering ? -1 : 1;
        c.steeringRatio = finiteNumber(drive, QStringLiteral("steeringRatio"), 1);
        c.steeringLimit = finiteNumber(drive, QStringLiteral("steeringLimit"), 35);
        // Distance from the wheel's centre to the corner of its side outline, not the rolling
        // radius: the defaults give hypot(28, 14), about 31.3, against 28 for rolling. It is
        // therefore the reach of the wheel when it turns about its centre.
        c.wheelRadius = std::hypot(wheel / 2, finiteNumber(drive, QStringLiteral("wheelWidth"), 28) / 2);
    }
}

// The mechanism's kind, port, gear and mount.
void readMechanism(RobotSpec &s, const QJsonObject &robot, bool quelta)
{
    const QJsonObject mechanism = robot.value(QLatin1String("mechanism")).toObject();
    // Kept for readMechanismLimits. A robot without a mechanism has an empty object here, which
    // gives kind None but still a port and mount from the defaults, so the kind must be tested
    // before those are used.
    s.mechanismSource = mechanism;
    s.mechanism = mechanismKindOf(mechanism.value(QLatin1String("type")).toString());
    if (quelta)
        s.mechanismPort = portIndex(mechanism.value(QLatin1String("port")));
    else
        s.mechanismPort = motorPortIndex(mechanism.value(QLatin1String("port")).toString(QStringLiteral("A")));
    const bool gripper = s.mechanism == MechanismKind::Gripper;
    // Only grippers on platforms other than Quelta default to 1.5; everything else defaults to 1.
    s.mechanismRatio = finiteNumber(mechanism, QStringLiteral("ratio"), gripper && !quelta ? 1.5 : 1.0);
    s.mechanismReversed = flag(mechanism, "reversed");
    s.mechanismMountAngle = numberOr(mechanism, "angle", 0);
    // Without a position the mechanism sits at the front edge on the centre line: a body 124 long
    // gives (62, 0).
    s.mechanismMount = QPointF(
        finiteNumber(mechanism, QStringLiteral("x"), finiteNumber(robot, QStringLiteral("bodyLength"), 124) / 2),
        finiteNumber(mechanism, QStringLiteral("y"), 0));
    s.gripperLength = finiteNumber(mechanism, QStringLiteral("length"), 64);
    s.gripperWidth = finiteNumber(mechanism, QStringLiteral("width"), 88);
}

// The sensors in order, with the touch sensors' tips and debounce apart;
// the Uno's built-in sonar.
void readSensors(RobotSpec &s, const QJsonObject &robot, bool quelta)
{
    // The full count, unlike sensorPorts, which readMotors caps at kModelledPorts.
    s.sensorPortTotal = sensorPortCount(robot);
    for (const QJsonValue &value : robot.value(QLatin1String("sensors")).toArray()) {
        SensorDesc sensor = SensorDesc::fromJson(value.toObject(), robot, quelta);
        // Document ports are 1-based and the touch record is 0-based, so port 1 is stored as 0. A
        // touch sensor outside the range gets no touch record but still joins the sensor list
        // below.
        if (sensor.port >= 1 && sensor.port <= s.sensorPorts && sensor.type == QLatin1String("touch")) {
            RobotSpec::Touch t;
            t.port = sensor.port - 1;
            // Milliseconds become seconds: the default 20 gives 0.02, and a negative setting gives
            // 0.
            t.debounce = std::max(0, sensor.source.value(QLatin1String("settings"))
                                         .toObject()
                                         .value(QLatin1String("debounceMs"))
                                         .toInt(20))
                         / 1000.0;
            t.tip = sensor.local;
            s.touches.push_back(t);
        }
        // The move comes last because the touch record above still reads the sensor's fields.
        // Document order is kept, so an index here matches the index in "sensors".
        s.sensors.push_back(std::move(sensor));
    }
    // This sonar is not listed in the description, so a small one is made up and read by the same
    // function, which gives it the same derived values as a listed sensor. It stays out of the
    // sensors list.
    if (s.is(RobotPlatform::ArduinoUno))
        s.unoSonar = SensorDesc::fromJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("ultrasonic")},
                                                      {QStringLiteral("x"), 44.76},
                                                      {QStringLiteral("y"), 0},
                                                      {QStringLiteral("angle"), 0}},
                                          robot, false);
}

// The gripper's jaw span and the mechanism's joint limit and shape.
void readMechanismLimits(RobotSpec &s, const QJsonObject &robot)
{
    const QJsonObject &mechanism = s.mechanismSource;
    // Must be set before the limit below, whose function returns the stored span so that it is not
    // computed twice. Other mechanisms never ask for it.
    if (s.mechanism == MechanismKind::Gripper)
        s.jawSpan = gripperJawSpan(mechanism);
    s.jointLimit = mechanismJointLimit(mechanism, [&] { return s.jawSpan; });
    s.mechanismShape = studio::mechanismShape(robot);
}

} // namespace

RobotSpec RobotSpec::fromJson(const QJsonObject &robot)
{
    RobotSpec s;
    // The whole description is kept, and readFieldDocument compares it to decide whether this
    // record can be used again.
    s.source = robot;
    s.id = idOf(robot);
    s.platform = robotPlatform(robot);
    s.controller = robotController(robot);
    const bool quelta = s.is(RobotPlatform::Quelta);
    s.car = isCarDrive(robot);
    // The car drive is tested first and wins over the platform: a Quelta or VEX robot with a car
    // drive gets Car, not its platform's own kind.
    s.drive = s.car                      ? DriveKind::Car
              : quelta                   ? DriveKind::QueltaDifferential
              : s.is(RobotPlatform::Vex) ? DriveKind::VexDrivetrain
                                         : DriveKind::Differential;
    s.x = numberOr(robot, "x", 0);
    s.y = numberOr(robot, "y", 0);
    s.angle = numberOr(robot, "angle", 0);

    readMotors(s, robot, quelta);
    const QJsonValue wear = robot.value(QLatin1String("wear"));
    // Lets effectiveWear tell a robot set to 0 from one with no value, which takes the field's
    // wear instead.
    s.hasWear = wear.isDouble();
    s.wear = wear.toDouble(0);

    readWheels(s, robot);
    readCar(s, robot, quelta);
    readMechanism(s, robot, quelta);
    readSensors(s, robot, quelta);
    readMechanismLimits(s, robot);
    return s;
}

} // namespace studio
