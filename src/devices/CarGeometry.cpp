/*
 * Works out the shape of a car robot from its JSON record: axle positions, front-wheel angles and
 * the polygons of body and wheels. Everything starts from robotDrive(), which settles which drive
 * record counts; the wheel angles computed from it are then used to place the front wheels.
 * Missing numbers fall back to one default car. Quelta robots with their own chassis polygons take
 * a separate path, measured in artwork pixels.
 */
#include "devices/CarGeometry.h"

#include "devices/RobotGeometry.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

constexpr double kDefaultFrontTrack = 151.488;

// Robot units per artwork pixel: the fallback size 392 gives 392 / 1920, about 0.204.
double quelta1920Scale(const QJsonObject &robot)
{
    return finiteNumber(robot, u"bodySize"_s, 392) / 1920.0;
}

QList<QPolygonF> buildDefaultChassis()
{
    QList<QPolygonF> out{
        rectangleOutline(-87.4, -36, 111.2, 72),    rectangleOutline(-107.4, -20, 107.2, 40),
        rectangleOutline(-7.4, -11.6, 107.2, 55.2), rectangleOutline(-139.4, -52, 119.2, 8),
        rectangleOutline(-139.4, 44, 119.2, 8),     rectangleOutline(-130.2, -72.6, 4.8, 144.6),
        rectangleOutline(76.6, -59.6, 7.2, 119.2),  rectangleOutline(92.6, -59.6, 7.2, 119.2),
    };
    // Mirrors the front arm across the x axis: four points make three capsules on each side. The
    // bar added after the loop runs from y -56 to 56 and so overlaps the arm ends at -48 and 48.
    for (double f : {-1.0, 1.0}) {
        const QPointF p[4] = {QPointF(88.2, 40 * f), QPointF(133, 86.4 * f), QPointF(152.2, 72 * f),
                              QPointF(152.2, 48 * f)};
        for (int i = 1; i < 4; ++i)
            out.append(segmentCapsule(p[i - 1], p[i], 7.2));
    }
    out.append(segmentCapsule(QPointF(152.2, -56), QPointF(152.2, 56), 7.2));
    return out;
}

} // namespace

QJsonObject robotDrive(const QJsonObject &robot)
{
    QJsonObject drive = robot.value("drive"_L1).toObject();
    if (drive.isEmpty())
        drive = robot.value("car"_L1).toObject();
    // A type already in the record wins over the robot's driveType.
    if (!drive.contains("type"_L1) && robot.value("driveType"_L1).toString() == u"car")
        drive.insert("type"_L1, u"car"_s);
    return drive;
}

bool isCarDrive(const QJsonObject &robot)
{
    return robotDrive(robot).value("type"_L1).toString() == u"car";
}

namespace {

// Accepts both spellings, "wheelBase" first. The lower limit of 20 keeps the division in
// wheelAngles() away from zero.
double wheelBaseOf(const QJsonObject &drive)
{
    return std::max(20.0, finiteNumber(drive, u"wheelBase"_s, finiteNumber(drive, u"wheelbase"_s, 216)));
}

// Ackermann steering: both front wheels roll around one turning centre, so the inner one turns
// further. With wheelbase 216, track 151.488 and steering 30°, k is about 0.00267; the wheel at
// -75.7 gets about 26° and the one at 75.7 about 36°. Steering 0 gives 0 for both.
QList<double> wheelAngles(const QJsonObject &robot, const QJsonObject &drive, double steering)
{
    const double l = wheelBaseOf(drive);
    const double t = finiteNumber(drive, u"frontTrack"_s, finiteNumber(drive, u"track"_s, kDefaultFrontTrack));
    const double k = std::tan(degreesToRadians(steering)) / l;
    double offsets[2];
    if (usesQueltaGeometry(robot)) {
        // Steering pivots of the Quelta car artwork are not symmetric.
        const double s = quelta1920Scale(robot);
        // These offsets are the pivot distances from the centre line at y 540 in
        // carBodyPolygons(), 540 - 225 and 540 - 908; change them together.
        offsets[0] = 315 * s;
        offsets[1] = -368 * s;
    } else {
        offsets[0] = -t / 2;
        offsets[1] = t / 2;
    }
    QList<double> out;
    // atan2 still gives an angle when the turning centre lies level with a wheel and the second
    // argument is zero.
    for (double c : offsets)
        out.append(std::atan2(l * k, 1 - c * k) * 180.0 / M_PI);
    return out;
}

} // namespace

double carWheelBase(const QJsonObject &robot)
{
    return wheelBaseOf(robotDrive(robot));
}

double carRearAxleX(const QJsonObject &robot)
{
    return finiteNumber(robotDrive(robot), u"rearAxleX"_s, -127.8);
}

QList<double> ackermannWheelAngles(const QJsonObject &robot, double steeringAngle)
{
    return wheelAngles(robot, robotDrive(robot), steeringAngle);
}

// The chassis polygons come first in the result, the wheels after them.
QList<QPolygonF> carBodyPolygons(const QJsonObject &robot, double steeringAngle)
{
    const QJsonObject drive = robotDrive(robot);
    QList<QPolygonF> out = polygonsFromJson(drive.value("chassisPolygons"_L1).toArray());
    const QList<double> angles = wheelAngles(robot, drive, steeringAngle);

    if (usesQueltaGeometry(robot) && !out.isEmpty()) {
        // Front wheels of the Quelta artwork (car facing left, centre at 960, 540),
        // each turned by 180° about its steering pivot.
        const double s = quelta1920Scale(robot);
        struct Wheel
        {
            double x, y, w, h, px, py;
        };
        const Wheel wheels[2] = {{132, 48, 336, 154, 300, 225}, {132, 920, 336, 160, 300, 908}};
        for (int i = 0; i < 2; ++i) {
            const Wheel &w = wheels[i];
            // The half turn is done by swapping edges around the pivot: the first wheel spans y 48
            // to 202 with its pivot at 225, so it becomes 23 to 177 before scaling. Steering is
            // then applied around that same origin.
            const QPolygonF rect = rectangleOutline((w.px - w.x - w.w) * s, (w.py - w.y - w.h) * s, w.w * s, w.h * s);
            out.append(placePolygon(rect, (960 - w.px) * s, (540 - w.py) * s, angles.at(i)));
        }
        return out;
    }

    if (out.isEmpty()) {
        // The default outline is drawn for a body of 311.6 by 180, so a bodyLength of 623.2
        // doubles x. Polygons from the record are not scaled, and the wheels below keep their own
        // measures.
        const double sx = finiteNumber(robot, u"bodyLength"_s, 311.6) / 311.6;
        const double sy = finiteNumber(robot, u"bodyWidth"_s, 180) / 180.0;
        const double ox = finiteNumber(robot, u"bodyOffsetX"_s, 0);
        for (QPolygonF polygon : defaultCarChassisPolygons()) {
            for (QPointF &p : polygon)
                p = QPointF(p.x() * sx + ox, p.y() * sy);
            out.append(polygon);
        }
    }
    const double diameter = finiteNumber(robot, u"wheelDiameter"_s, finiteNumber(drive, u"wheelDiameter"_s, 56));
    const double width = finiteNumber(drive, u"wheelWidth"_s, 28);
    const QPolygonF wheel = rectangleOutline(-diameter / 2, -width / 2, diameter, width);
    const double rearX = finiteNumber(drive, u"rearAxleX"_s, -127.8);
    // The front axle is derived, not read from the record: -127.8 + 216 = 88.2 by default.
    const double frontX = rearX + wheelBaseOf(drive);
    const double frontTrack = finiteNumber(drive, u"frontTrack"_s, kDefaultFrontTrack);
    const double rearTrack = finiteNumber(drive, u"rearTrack"_s, 134.456);
    // Side 0 is the wheel at negative y. The rear wheels stay at angle 0.
    for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? -1.0 : 1.0;
        out.append(placePolygon(wheel, frontX, sign * frontTrack / 2, angles.at(side)));
        out.append(placePolygon(wheel, rearX, sign * rearTrack / 2, 0));
    }
    return out;
}

QList<QPolygonF> defaultCarChassisPolygons()
{
    // Built on the first call only; callers get a copy and may change it freely.
    static const QList<QPolygonF> chassis = buildDefaultChassis();
    return chassis;
}

} // namespace studio
