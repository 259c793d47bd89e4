/*
 * Supplies ready-made JSON parts for LEGO robots: two standard chassis, the drive and sensors of a
 * car, and the hub settings. The builders return a fresh object on every call, so callers may edit
 * it; applySpikeHubProfile() instead changes the robot it is given.
 */
#include "devices/LegoPresets.h"

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Body sizes are estimated from the top-view artwork: pixels × mm per pixel.
QJsonObject artworkChassis(const QString &controller, const QString &chassis, double scale, double lengthPx,
                           double widthPx, double offsetPx, double trackPx)
{
    // The pixel measures share one scale, while the wheel diameter is already in millimetres. The
    // last two entries mark the sizes as estimates.
    return QJsonObject{
        {u"controller"_s, controller},
        {u"chassis"_s, chassis},
        {u"profile"_s, chassis},
        {u"bodyLength"_s, lengthPx * scale},
        {u"bodyWidth"_s, widthPx * scale},
        {u"bodyOffsetX"_s, offsetPx * scale},
        {u"wheelDiameter"_s, 56},
        {u"track"_s, trackPx * scale},
        {u"leftPort"_s, u"B"_s},
        {u"rightPort"_s, u"C"_s},
        {u"geometrySource"_s, u"artwork-estimate"_s},
        {u"geometryMeasured"_s, false},
    };
}

} // namespace

QJsonObject nxtStandardChassis()
{
    // One pixel is about 0.178 mm: 966 by 861 pixels become about 171.7 by 153.1 mm, and the track
    // of 677 about 120.4 mm.
    return artworkChassis(u"NXT"_s, u"nxt-standard"_s, 56.0 / 315.0, 966, 861, -159, 677);
}

QJsonObject spikeStandardChassis()
{
    // Here a pixel is about 0.144 mm, so 864 by 933 pixels become about 124.1 by 134.0 mm.
    return artworkChassis(u"SPIKE"_s, u"spike-standard"_s, 56.0 / 390.0, 864, 933, -237, 790);
}

QJsonObject defaultCarDrive()
{
    // frontAxleX must stay rearAxleX plus wheelBase, -127.8 + 216 = 88.2, because
    // carBodyPolygons() computes the front axle from those two. The axle, track and wheel sizes
    // also match the fallbacks in CarGeometry.cpp; if they differed, a record lacking a field
    // would take another shape.
    return QJsonObject{
        {u"type"_s, u"car"_s},       {u"tractionPort"_s, u"B"_s},
        {u"steeringPort"_s, u"A"_s}, {u"wheelBase"_s, 216},
        {u"frontTrack"_s, 151.488},  {u"rearTrack"_s, 134.456},
        {u"rearAxleX"_s, -127.8},    {u"frontAxleX"_s, 88.2},
        {u"wheelDiameter"_s, 56},    {u"wheelWidth"_s, 28},
        {u"tractionRatio"_s, 0.6},   {u"steeringRatio"_s, 1},
        {u"steeringLimit"_s, 35},    {u"initialSteeringAngle"_s, 0},
        {u"differential"_s, true},   {u"steeringRatioMeasured"_s, false},
    };
}

// The colour sensors sit 16 either side of the centre line, facing down. The ultrasonic ones are
// turned outwards, the angle having the same sign as y; their positions are close to mirrored but
// not equal.
QJsonArray ev3RallySensors()
{
    return QJsonArray{
        QJsonObject{{u"type"_s, u"color"_s},
                    {u"x"_s, 138.8},
                    {u"y"_s, 16},
                    {u"angle"_s, 0},
                    {u"direction"_s, u"down"_s},
                    {u"heightModules"_s, 2},
                    {u"mode"_s, u"reflected"_s}},
        QJsonObject{{u"type"_s, u"color"_s},
                    {u"x"_s, 138.8},
                    {u"y"_s, -16},
                    {u"angle"_s, 0},
                    {u"direction"_s, u"down"_s},
                    {u"heightModules"_s, 2},
                    {u"mode"_s, u"reflected"_s}},
        QJsonObject{{u"type"_s, u"ultrasonic"_s},
                    {u"x"_s, 60.8},
                    {u"y"_s, -93.4},
                    {u"angle"_s, -55},
                    {u"direction"_s, u"forward"_s},
                    {u"mode"_s, u"distanceCm"_s}},
        QJsonObject{{u"type"_s, u"ultrasonic"_s},
                    {u"x"_s, 61.2},
                    {u"y"_s, 93.1},
                    {u"angle"_s, 55},
                    {u"direction"_s, u"forward"_s},
                    {u"mode"_s, u"distanceCm"_s}},
    };
}

// Overwrites both settings. Only the exact id "pybricks-essential" gives Essential, while the
// prefix alone decides the firmware: "pybricks-prime" gives Prime with pybricks, and an unknown or
// empty id gives Prime with lego.
void applySpikeHubProfile(QJsonObject &robot, const QString &hubId)
{
    robot.insert("spikeModel"_L1, hubId == u"pybricks-essential" ? u"Essential"_s : u"Prime"_s);
    robot.insert("spikeFirmware"_L1, hubId.startsWith(u"pybricks-"_s) ? u"pybricks"_s : u"lego"_s);
}

} // namespace studio
