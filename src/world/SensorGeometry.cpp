/*
 * Turns one sensor record into its drawing kind, footprint, picture, outline and height figures.
 * The raw type is first folded into a drawing kind; footprint, picture and outline are then chosen
 * by testing for VEX, Quelta, SPIKE artwork and the generic case, in that order. Results are in
 * the sensor's own frame, with length along x and width along y, until mountedSensorShape places
 * the outline by the record's x, y and angle. Footprint and picture are derived from each other in
 * opposite directions depending on the branch, so the two functions have to be changed together.
 */
#include "world/SensorGeometry.h"
#include "core/RobotKinds.h"

#include "core/PlatformCatalog.h"
#include "devices/SensorCatalog.h"
#include "devices/VexPresets.h"

#include <QJsonArray>
#include <QSet>
#include <QTransform>

#include <cmath>

namespace studio {

namespace {

bool isVex(const QJsonObject &s)
{
    return recordPlatform(s) == RobotPlatform::Vex;
}
bool isQuelta(const QJsonObject &s)
{
    return recordPlatform(s) == RobotPlatform::Quelta;
}
// Looks at the controller, where the two tests above look at the platform; the geometry functions
// ask it only after both platform branches have been passed.
bool isSpike(const QJsonObject &s)
{
    return robotController(s) == Controller::Spike;
}

// SPIKE hubs have pictures of their own only for these kinds; every other
// kind on a SPIKE hub follows the generic rules.
bool hasSpikeArtwork(const QJsonObject &s, const QString &kind)
{
    return isSpike(s)
           && (kind == QLatin1String("color") || kind == QLatin1String("ultrasonic") || kind == QLatin1String("touch"));
}

// mapRect gives the axis-aligned box around the turned rectangle, so width and height swap at a
// quarter turn: (-28, 0, 56, 32) turned by 90 becomes x -32..0, y -28..28.
QRectF turned(const QRectF &r, double degrees)
{
    QTransform t;
    t.rotate(degrees);
    return t.mapRect(r);
}

QPainterPath rectPath(const QRectF &r, double degrees = 0)
{
    QPainterPath p;
    p.addRect(r);
    if (degrees == 0)
        return p;
    QTransform t;
    t.rotate(degrees);
    return t.map(p);
}

} // namespace

// Only the exact string "forward" counts; a missing, misspelt or non-string direction reads as
// "down".
QString sensorDirection(const QJsonObject &sensor)
{
    return sensor.value(QStringLiteral("direction")) == QJsonValue(QStringLiteral("forward"))
               ? QStringLiteral("forward")
               : QStringLiteral("down");
}

QString sensorDrawKind(const QJsonObject &sensor)
{
    // Tested before the type is normalised, because a VEX distance device is drawn as a laser and
    // so also gets a beam half angle of 0.
    if (isVex(sensor) && vexDeviceType(sensor) == QLatin1String("distance"))
        return QStringLiteral("laser");
    const QString t = normalizeSensorType(sensor.value(QStringLiteral("type")).toString());
    if (t == QLatin1String("light") || t == QLatin1String("nxt_light") || t == QLatin1String("nxt_color"))
        return QStringLiteral("color");
    if (t == QLatin1String("nxt_ultrasonic"))
        return QStringLiteral("ultrasonic");
    if (t == QLatin1String("nxt_touch"))
        return QStringLiteral("touch");
    return t;
}

// Matches the record's raw type, not the drawing kind, so aliases have to be listed in the table.
// The source rectangle is the part of the picture to draw, the body rectangle where it lands
// before the rotation. An unlisted type gets no picture but still a 30 by 30 body, so its outline
// is never empty.
QlDeviceSprite qlDeviceSprite(const QJsonObject &sensor)
{
    struct Row
    {
        const char *types[2];
        const char *image;
        QRectF source;
        QRectF body;
        double rotation;
    };
    static const Row rows[] = {
        {{"light", "color"}, "light", {241, 376, 540, 377}, {-20, -10, 30, 20}, 0},
        {{"laser", nullptr}, "laser", {300, 90, 469, 927}, {-10, -20, 20, 30}, -90},
        {{"sonar", "ultrasonic"}, "sonar", {94, 112, 866, 765}, {-30, -25, 60, 50}, -90},
        {{"led", nullptr}, "led", {254, 196, 571, 798}, {-10, -10, 20, 30}, 90},
        {{"touch", nullptr}, "touch", {563, 329, 856, 408}, {-15, -10, 32.1, 20}, 0},
        {{"ir", nullptr}, "ir", {139, 331, 802, 408}, {-15, -10, 30, 20}, 0},
        {{"gyro", nullptr}, "gyro", {261, 46, 511, 1014}, {-10, -15, 20, 30}, 90},
        {{"line", nullptr}, "line", {74, 550, 1772, 149}, {-65, -5, 130, 10}, 90},
        {{"eye", nullptr}, "eye", {123, 122, 817, 818}, {-20, -20, 40, 40}, 0},
    };
    const QString type = sensor.value(QStringLiteral("type")).toString();
    for (const Row &row : rows) {
        for (const char *t : row.types) {
            if (t && type == QLatin1String(t))
                return QlDeviceSprite{QStringLiteral(":/images/ql_device_%1.png").arg(QLatin1String(row.image)),
                                      row.source, row.body, row.rotation};
        }
    }
    return QlDeviceSprite{QString(), QRectF(), QRectF(-15, -15, 30, 30), 0};
}

// The rotation is already in the path. A laser body (-10, -20, 20, 30) turned by -90 covers x
// -20..10, y -10..10, which makes its footprint 20 wide and 30 long.
QPainterPath qlDeviceShape(const QJsonObject &sensor)
{
    const QlDeviceSprite s = qlDeviceSprite(sensor);
    return rectPath(s.bodyRect, s.rotation);
}

QRectF qlDeviceBounds(const QJsonObject &sensor)
{
    return qlDeviceShape(sensor).boundingRect();
}

// Only the generic result sets downLength, the length of a colour sensor that looks down; the
// other branches leave it 0, and sensorImage reads it only in its generic part.
SensorFootprint sensorFootprint(const QJsonObject &sensor)
{
    const QString k = sensorDrawKind(sensor);
    if (isVex(sensor)) {
        // The list holds width, then length; an entry that is not a number falls back to 26, as
        // does a size without exactly two entries.
        const QJsonArray size = vexHardwareById(vexDeviceType(sensor)).value(QStringLiteral("size")).toArray();
        if (size.size() == 2)
            return {size.at(0).toDouble(26), 0, size.at(1).toDouble(26)};
        return {26, 0, 26};
    }
    if (isQuelta(sensor)) {
        const QRectF b = qlDeviceBounds(sensor);
        return {b.height(), 0, b.width()};
    }
    // Here the footprint comes from the picture, while the generic picture comes from the
    // footprint. sensorImage must therefore return for SPIKE artwork before it asks for a
    // footprint, or the two would call each other without end.
    if (hasSpikeArtwork(sensor, k)) {
        const SensorImage i = sensorImage(sensor);
        const QRectF b = turned(i.targetRect, i.rotation);
        return {b.height(), 0, b.width()};
    }
    if (k == QLatin1String("ultrasonic") || k == QLatin1String("ir"))
        return {55.3, 0, 47.2};
    return {24, 31.25, 39.5};
}

SensorImage sensorImage(const QJsonObject &sensor)
{
    registerSensorImages();
    const QString k = sensorDrawKind(sensor);
    const QString d = sensorDirection(sensor);
    const bool down = d == QLatin1String("down");
    if (isVex(sensor)) {
        const QString t = vexDeviceType(sensor);
        // A missing key at any level yields an empty object, so an unknown device or direction
        // simply falls through to the device picture below.
        const QJsonObject entry =
            vexFieldArtwork().value(QStringLiteral("sensors")).toObject().value(t).toObject().value(d).toObject();
        if (!entry.isEmpty())
            return {QStringLiteral(":/vex/field/") + entry.value(QStringLiteral("image")).toString(),
                    rectFromJson(entry), 0, QRectF()};
        // Device pictures exist for the devices of the hardware list only.
        static const QSet<QString> pictured{
            QStringLiteral("vision"),    QStringLiteral("gyro"),    QStringLiteral("color"),
            QStringLiteral("pneumatic"), QStringLiteral("sonar"),   QStringLiteral("aivision"),
            QStringLiteral("bumper"),    QStringLiteral("optical"), QStringLiteral("distance"),
            QStringLiteral("motor"),     QStringLiteral("touchled")};
        const SensorFootprint f = sensorFootprint(sensor);
        return {pictured.contains(t) ? QStringLiteral(":/vex/device/%1.png").arg(t) : QString(),
                QRectF(-f.length / 2, -f.width / 2, f.length, f.width), 0, QRectF()};
    }
    if (isQuelta(sensor)) {
        const QlDeviceSprite s = qlDeviceSprite(sensor);
        return {s.imagePath, s.bodyRect, s.rotation, s.sourceRect};
    }
    if (hasSpikeArtwork(sensor, k)) {
        if (k == QLatin1String("color"))
            return {down ? QStringLiteral(":/images/spike_sensor_color_down.png")
                         : QStringLiteral(":/images/spike_sensor_color_forward.png"),
                    down ? QRectF(-12, -12, 24, 24) : QRectF(0, -12, 40, 24), 180, QRectF()};
        if (k == QLatin1String("ultrasonic"))
            return {QStringLiteral(":/images/spike_sensor_distance.png"), QRectF(-28, 0, 56, 32), 90, QRectF()};
        return {QString(), QRectF(-24, -12, 24, 24), 0, QRectF()};
    }
    const SensorFootprint f = sensorFootprint(sensor);
    // Starts centred on the origin; the kinds handled below are shifted so that their body lies
    // behind the mounting point instead.
    SensorImage image{sensorImagePath(sensor.value(QStringLiteral("type")).toString(), d),
                      QRectF(-f.length / 2, -f.width / 2, f.length, f.width), 0, QRectF()};
    if (k == QLatin1String("color")) {
        if (down) {
            // Half a turn carries the target (-10, -12, 31.25, 24) to x -21.25..10, the same
            // extent as the two rectangles sensorShape builds for this case.
            image.rotation = 180;
            image.targetRect = QRectF(-10, -12, f.downLength, f.width);
        } else {
            image.targetRect = QRectF(-f.length, -12, f.length, f.width);
        }
    } else if (k == QLatin1String("ultrasonic") || k == QLatin1String("ir") || k == QLatin1String("touch")) {
        image.targetRect = QRectF(-f.length, -f.width / 2, f.length, f.width);
    }
    return image;
}

QPainterPath sensorShape(const QJsonObject &sensor)
{
    const QString k = sensorDrawKind(sensor);
    if (isVex(sensor))
        return rectPath(sensorImage(sensor).targetRect);
    if (isQuelta(sensor))
        return qlDeviceShape(sensor);
    if (hasSpikeArtwork(sensor, k)) {
        const SensorImage i = sensorImage(sensor);
        return rectPath(i.targetRect, i.rotation);
    }
    QPainterPath p;
    // With winding fill, the body and the narrower tail behind it count as one filled area even if
    // they overlap. They meet at x = -11.65, since -21.25 + 9.6 = -11.65.
    p.setFillRule(Qt::WindingFill);
    if (k == QLatin1String("color") && sensorDirection(sensor) == QLatin1String("down")) {
        p.addRect(QRectF(-11.65, -12, 21.65, 24));
        p.addRect(QRectF(-21.25, -4, 9.6, 8));
    } else {
        p.addRect(sensorImage(sensor).targetRect);
    }
    return p;
}

QRectF sensorBoundingRect(const QJsonObject &sensor)
{
    return sensorShape(sensor).boundingRect();
}

double angleOf(const QJsonObject &object)
{
    return object.value(QStringLiteral("angle")).toDouble(0);
}

// Qt applies the last added step first, so the outline turns about its own origin and is then
// moved. With x 50, y 0 and angle 90, the local point (10, 0) lands on (50, 10).
QPainterPath mountedSensorShape(const QJsonObject &sensor)
{
    QTransform t;
    t.translate(sensor.value(QStringLiteral("x")).toDouble(0), sensor.value(QStringLiteral("y")).toDouble(0));
    t.rotate(angleOf(sensor));
    return t.map(sensorShape(sensor));
}

// An explicit heightModules wins over height. Otherwise height is divided by the module size and
// rounded: 20 gives 3 modules of 8, but 2 modules of 10 on Quelta. Both ways end in 1..5.
int sensorHeightModules(const QJsonObject &sensor)
{
    if (sensor.contains(QStringLiteral("heightModules")))
        return std::clamp(sensor.value(QStringLiteral("heightModules")).toInt(1), 1, 5);
    const double u = isQuelta(sensor) ? 10 : 8;
    const double h = sensor.value(QStringLiteral("height")).toDouble(u);
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (!std::isfinite(h))
        return 1;
    return int(std::clamp(std::round(h / u), 1.0, 5.0));
}

// A numeric VEX height is used as given, but not below 0. Other heights snap to whole modules, so
// 20 becomes 24 with modules of 8.
double sensorHeightMm(const QJsonObject &sensor)
{
    if (isVex(sensor) && sensor.value(QStringLiteral("height")).isDouble())
        return std::max(0.0, sensor.value(QStringLiteral("height")).toDouble());
    return sensorHeightModules(sensor) * (isQuelta(sensor) ? 10.0 : 8.0);
}

double sensorFootprintRadius(const QJsonObject &sensor)
{
    return sensorHeightMm(sensor);
}

// Falls in equal steps from 1.0 at one module to 0.2 at five; the 1..5 clamp keeps it above zero.
double sensorIlluminationFactor(const QJsonObject &sensor)
{
    return (6 - sensorHeightModules(sensor)) / 5.0;
}

double sensorBeamHalfAngle(const QJsonObject &sensor)
{
    return sensorDrawKind(sensor) == QLatin1String("ultrasonic") ? 15 : 0;
}

// The tip is the front edge of the outline, still in the sensor's frame: 0 for the generic and
// SPIKE bodies, which end at the origin, and 17.1 for the Quelta one (-15 + 32.1).
QPointF touchTipOffset(const QJsonObject &sensor)
{
    if (sensorDrawKind(sensor) == QLatin1String("touch"))
        return QPointF(sensorBoundingRect(sensor).right(), 0);
    return QPointF(0, 0);
}

// Reads x, y, width and height; a missing or short array gives 0 for each absent number.
QRectF rectFromJson(const QJsonObject &object)
{
    const QJsonArray a = object.value(QStringLiteral("rect")).toArray();
    return QRectF(a.at(0).toDouble(0), a.at(1).toDouble(0), a.at(2).toDouble(0), a.at(3).toDouble(0));
}

} // namespace studio
