/*
 * Turns a robot record into the polygons that outline it in its own frame. robotPolygons joins the
 * body from robotBodyPolygons with the mechanism, and robotBodyPolygons chooses between fixed
 * shapes, scaled artwork, polygons stored in the record, the car shape and a plain rectangle. The
 * other functions are the geometry used for this: rotation, placement, thick lines, and conversion
 * from JSON and to painter paths. The only lasting state is the pair of chassis presets, built on
 * first use and not changed afterwards.
 */
#include "devices/RobotGeometry.h"
#include "core/RobotKinds.h"

#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/LegoPresets.h"
#include "devices/MechanismGeometry.h"

#include <QByteArray>
#include <QHash>
#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Edges in artwork pixels; rows grow downwards, so top is the smaller number.
struct ArtworkRect
{
    double left, top, right, bottom;
};

// Top-view artwork constants of the NXT and SPIKE robots, in pixels; the
// artwork's top edge is the robot's front.
struct Artwork
{
    // width and length are the full extent of the seven rectangles: for the NXT 914 - 53 = 861 and
    // 1162 - 196 = 966. shift is the middle row of that extent less axleRow, 679 - 520 = 159. When
    // a rectangle moves the extent, these values must follow.
    double width, length, axleRow, centreColumn, shift;
    ArtworkRect rects[7];
};

const Artwork kNxtArtwork{861,
                          966,
                          520,
                          480,
                          159,
                          {{251, 196, 704, 921},
                           {53, 361, 244, 686},
                           {724, 361, 914, 686},
                           {177, 666, 390, 1082},
                           {574, 666, 791, 1082},
                           {247, 999, 744, 1132},
                           {440, 1096, 524, 1162}}};

const Artwork kSpikeArtwork{933,
                            864,
                            323,
                            548,
                            237,
                            {{334, 208, 762, 887},
                             {81, 128, 224, 519},
                             {872, 128, 1014, 519},
                             {218, 236, 336, 746},
                             {762, 236, 880, 746},
                             {400, 887, 694, 974},
                             {495, 958, 600, 992}}};

// The preset steps in when the record's value is missing or not a number; if the preset has none
// either, the result is 0.
double plainNumber(const QJsonObject &robot, const QJsonObject &preset, QLatin1String key)
{
    return robot.value(key).toDouble(preset.value(key).toDouble());
}

// The smaller ratio keeps the artwork's proportions and fits it inside both body sizes. An NXT
// body of 861 by 483 has ratios 1 and 0.5, so the scale is 0.5.
double artworkScale(const QJsonObject &robot, const QJsonObject &preset, const Artwork &art)
{
    const double w = plainNumber(robot, preset, "bodyWidth"_L1);
    const double l = plainNumber(robot, preset, "bodyLength"_L1);
    return std::min(w / art.width, l / art.length);
}

// Adding the scaled shift puts the middle of the artwork's length at bodyOffsetX, rather than its
// axle row.
double artworkOffsetX(const QJsonObject &robot, const QJsonObject &preset, const Artwork &art)
{
    return plainNumber(robot, preset, "bodyOffsetX"_L1) + art.shift * artworkScale(robot, preset, art);
}

// Since the front is at the top, a rectangle's bottom edge gives its lowest X. At scale 1 and
// bodyOffsetX 0, the first NXT rectangle starts at X = 520 - 921 + 159 = -242 and is 725 long,
// ending at 483; its Y starts at 251 - 480 = -229.
QList<QPolygonF> artworkPolygons(const QJsonObject &robot, const QJsonObject &preset, const Artwork &art)
{
    const double s = artworkScale(robot, preset, art);
    const double ox = artworkOffsetX(robot, preset, art);
    QList<QPolygonF> out;
    out.reserve(7);
    // Artwork rows run against +X, columns along +Y.
    for (const ArtworkRect &r : art.rects)
        out.append(rectangleOutline((art.axleRow - r.bottom) * s + ox, (r.left - art.centreColumn) * s,
                                    (r.bottom - r.top) * s, (r.right - r.left) * s));
    return out;
}

// Built on the first call and then reused, so the scale, offset and outline functions can ask for
// it freely.
const QJsonObject &nxtPreset()
{
    static const QJsonObject preset = nxtStandardChassis();
    return preset;
}

const QJsonObject &spikePreset()
{
    static const QJsonObject preset = spikeStandardChassis();
    return preset;
}

// Fixed sizes that take nothing from the record. The four rectangles together are symmetric about
// Y = 0.
QList<QPolygonF> unoBodyPolygons()
{
    return {rectangleOutline(-173.639, -75, 200, 150), rectangleOutline(-50, -104.5, 100, 28),
            rectangleOutline(-50, 76.5, 100, 28), rectangleOutline(26, -33, 40, 66)};
}

} // namespace

// Falls back for a missing key, a value that is not a number and a non-finite result. The fallback
// itself is returned unchecked.
double finiteNumber(const QJsonObject &object, const QString &key, double fallback)
{
    const double v = object.value(key).toDouble(fallback);
    return std::isfinite(v) ? v : fallback;
}

double degreesToRadians(double degrees)
{
    return degrees * M_PI / 180.0;
}

QPointF rotateDegrees(const QPointF &point, double degrees)
{
    const double a = degreesToRadians(degrees);
    const double c = std::cos(a), s = std::sin(a);
    return QPointF(point.x() * c - point.y() * s, point.x() * s + point.y() * c);
}

// Turns about the polygon's own origin first and moves afterwards; the other order would swing the
// offset round as well. Sine and cosine are computed once for all points.
QPolygonF placePolygon(const QPolygonF &polygon, double x, double y, double degrees)
{
    const double a = degreesToRadians(degrees);
    const double c = std::cos(a), s = std::sin(a);
    QPolygonF out;
    out.reserve(polygon.size());
    for (const QPointF &p : polygon)
        out.append(QPointF(p.x() * c - p.y() * s + x, p.x() * s + p.y() * c + y));
    return out;
}

QPolygonF rectangleOutline(double x, double y, double width, double height)
{
    return QPolygonF{QPointF(x, y), QPointF(x + width, y), QPointF(x + width, y + height), QPointF(x, y + height)};
}

// Seven points at 30° steps make a half circle round each end. For (0, 0) to (10, 0) and width 2
// the outline runs from (10, -1) round to (10, 1), then from (0, 1) round to (0, -1). Two equal
// points give a direction of 0 and a closed ring of radius width / 2.
QPolygonF segmentCapsule(const QPointF &start, const QPointF &end, double width)
{
    const double phi = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double r = width / 2.0;
    const double step = degreesToRadians(30.0);
    QPolygonF out;
    out.reserve(14);
    for (int k = 0; k < 7; ++k) {
        const double a = phi - M_PI / 2.0 + k * step;
        out.append(end + QPointF(r * std::cos(a), r * std::sin(a)));
    }
    for (int k = 0; k < 7; ++k) {
        const double a = phi + M_PI / 2.0 + k * step;
        out.append(start + QPointF(r * std::cos(a), r * std::sin(a)));
    }
    return out;
}

QPolygonF thickPolyline(const QList<QPointF> &points, double width)
{
    if (points.size() < 2)
        return QPolygonF();
    QPainterPath path;
    // Neighbouring capsules overlap at the shared point; the winding rule keeps that overlap
    // filled, where the odd-even rule would cut a hole.
    path.setFillRule(Qt::WindingFill);
    for (qsizetype i = 1; i < points.size(); ++i) {
        path.addPolygon(segmentCapsule(points.at(i - 1), points.at(i), width));
        path.closeSubpath();
    }
    // simplified() merges the capsules into outlines that no longer overlap, before they become
    // one polygon.
    return path.simplified().toFillPolygon(QTransform());
}

// Malformed input is dropped piece by piece instead of failing: a point that is not a pair is
// skipped, a coordinate that is not a number becomes 0, and a polygon left with fewer than three
// points is omitted.
QList<QPolygonF> polygonsFromJson(const QJsonArray &polygons)
{
    QList<QPolygonF> out;
    for (const QJsonValue &polygonValue : polygons) {
        QPolygonF polygon;
        for (const QJsonValue &pointValue : polygonValue.toArray()) {
            if (!pointValue.isArray())
                continue;
            const QJsonArray point = pointValue.toArray();
            if (point.size() != 2)
                continue;
            polygon.append(QPointF(point.at(0).toDouble(0), point.at(1).toDouble(0)));
        }
        if (polygon.size() > 2)
            out.append(polygon);
    }
    return out;
}

QPainterPath polygonsToPath(const QList<QPolygonF> &polygons)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QPolygonF &polygon : polygons) {
        const qsizetype n = polygon.size();
        // Twice the signed area, whose sign tells the orientation. The square (0,0), (1,0), (1,1),
        // (0,1) gives 2 and the same points reversed give -2. Overlapping polygons of opposite
        // sign would cancel to a winding of 0 and leave a gap.
        double sum = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF &a = polygon.at(i);
            const QPointF &b = polygon.at((i + 1) % n);
            sum += a.x() * b.y() - b.x() * a.y();
        }
        // One orientation for all, so the winding rule fills the union.
        if (sum < 0) {
            QPolygonF reversed(polygon.rbegin(), polygon.rend());
            path.addPolygon(reversed);
        } else {
            path.addPolygon(polygon);
        }
        path.closeSubpath();
    }
    return path;
}

bool usesQueltaGeometry(const QJsonObject &object)
{
    return recordPlatform(object) == RobotPlatform::Quelta;
}

// This and the next five functions pair a preset with its artwork; the two must belong to the same
// robot.
double nxtArtworkScale(const QJsonObject &robot)
{
    return artworkScale(robot, nxtPreset(), kNxtArtwork);
}

double spikeArtworkScale(const QJsonObject &robot)
{
    return artworkScale(robot, spikePreset(), kSpikeArtwork);
}

double nxtArtworkOffsetX(const QJsonObject &robot)
{
    return artworkOffsetX(robot, nxtPreset(), kNxtArtwork);
}

double spikeArtworkOffsetX(const QJsonObject &robot)
{
    return artworkOffsetX(robot, spikePreset(), kSpikeArtwork);
}

QList<QPolygonF> nxtBodyPolygons(const QJsonObject &robot)
{
    return artworkPolygons(robot, nxtPreset(), kNxtArtwork);
}

QList<QPolygonF> spikeBodyPolygons(const QJsonObject &robot)
{
    return artworkPolygons(robot, spikePreset(), kSpikeArtwork);
}

// The first matching case wins. An NXT or SPIKE robot with a car drive passes both artwork cases
// and gets the car outline.
QList<QPolygonF> robotBodyPolygons(const QJsonObject &robot, double steeringAngle)
{
    if (isArduinoUnoRobot(robot))
        return unoBodyPolygons();
    const QString controller = robot.value("controller"_L1).toString();
    const bool car = isCarDrive(robot);
    if (controllerOf(controller) == Controller::Nxt && !car)
        return nxtBodyPolygons(robot);
    if (controllerOf(controller) == Controller::Spike && !car)
        return spikeBodyPolygons(robot);
    QList<QPolygonF> polygons;
    // Stored polygons are not read for a car, so its outline comes from carBodyPolygons, which is
    // given the steering angle.
    if (!car)
        polygons = polygonsFromJson(robotDrive(robot).value("chassisPolygons"_L1).toArray());
    // A missing list, or one with no usable polygon, goes on to the shapes below.
    if (!polygons.isEmpty())
        return polygons;
    if (car)
        return carBodyPolygons(robot, steeringAngle);
    const double width = finiteNumber(robot, u"bodyWidth"_s, 164);
    const double length = finiteNumber(robot, u"bodyLength"_s, 124);
    const double offset = finiteNumber(robot, u"bodyOffsetX"_s, 0);
    // The rectangle is centred on the offset along X and on 0 along Y: the default 124 by 164
    // covers X -62 to 62 and Y -82 to 82.
    return {rectangleOutline(offset - length / 2, -width / 2, length, width)};
}

QList<QPolygonF> robotPolygons(const QJsonObject &robot, double steeringAngle, double mechanismAngle, double liftAngle)
{
    QList<QPolygonF> out = robotBodyPolygons(robot, steeringAngle);
    out.append(mechanismPolygons(robot, mechanismAngle, liftAngle));
    return out;
}

} // namespace studio
