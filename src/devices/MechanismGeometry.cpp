/*
 * Turns a robot's "mechanism" record into outlines in the robot frame. mechanismShape does the
 * costly work once: it picks the geometry by type, builds the parts around the mechanism's own
 * origin and finds the mount. mechanismShapePolygons then turns and places those parts for given
 * joint and lift angles. Generic jaws also need the opening at which they collide, which JawSet
 * finds by bisection and gripperJawSpan remembers per thread. Lengths are millimetres and angles
 * degrees, with +X towards the front and the right jaw at +Y.
 */
#include "devices/MechanismGeometry.h"
#include "core/RobotKinds.h"

#include "devices/ArduinoPresets.h"
#include "devices/RobotGeometry.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Claw shapes of the Quelta kit, in artwork pixels (pitch: pixels per 10 mm).
const char kMechanismArtwork[] =
    R"json({"small":{"name":"Малая","pitch":81,"anchor":[803,311],"image":"claw-small.png","sizeMM":[178,27],"polygons":[[[227,274],[1384,274],[1384,358],[227,358]],[[83,450],[95,417],[202,283],[259,334],[167,457],[137,484],[100,478]],[[1345,334],[1397,283],[1507,418],[1522,450],[1505,478],[1468,485]]]},"large":{"name":"Большая","pitch":78.7,"anchor":[800,371],"image":"claw-large.png","sizeMM":[192,51],"polygons":[[[250,332],[1349,332],[1349,413],[250,413]],[[45,528],[222,343],[279,400],[140,546]],[[45,526],[141,526],[141,684],[126,715],[82,728],[50,709],[45,683]],[[1319,400],[1377,343],[1556,528],[1455,547]],[[1455,526],[1556,526],[1556,683],[1549,709],[1518,728],[1474,715],[1455,684]]]},"narrow":{"name":"Узкая","pitch":104.5,"anchor":[774,239],"image":"claw-narrow.png","sizeMM":[144,58],"polygons":[[[454,182],[1088,182],[1088,294],[454,294]],[[19,748],[22,715],[422,195],[509,264],[111,765],[76,781],[40,774]],[[1039,264],[1128,195],[1523,715],[1527,748],[1507,774],[1470,781],[1436,765]]]},"straight":{"name":"Прямая","pitch":80,"anchor":[1173,715],"orientation":180,"image":"claw-straight.png","sizeMM":[151,55],"polygons":[[[227,360],[242,331],[270,321],[1388,321],[1417,332],[1430,361],[1419,389],[1390,405],[268,405],[240,390]],[[889,398],[972,399],[1213,699],[1214,733],[1188,758],[1153,750]]]},"gripper":{"name":"Моторный захват","mechanism":true},"kicker":{"name":"Пиналка","mechanism":true}})json";

// Beam lengths of the Quelta kit; points in units of 10 mm.
const char kBeamArtwork[] =
    R"json({"short":{"name":"Короткая","image":"beamAngle","file":"beam-angle.png","anchor":[1477,541],"pitch":184,"points":[[0,0],[6,0],[7.298913043478261,1.5978260869565217]]},"medium":{"name":"Средняя","image":"kickerMedium","file":"kicker-medium.png","anchor":[1565,785],"pitch":150,"points":[[0,0],[6,0],[7.833333333333333,1.9666666666666666],[7.833333333333333,3.94]]},"long":{"name":"Длинная","image":"kickerLong","file":"kicker-long.png","anchor":[1680,390],"pitch":115,"points":[[0,0],[10.08695652173913,0],[12.173913043478262,2.0434782608695654],[12.173913043478262,4.043478260869565]],"mirrorY":true},"extraLong":{"name":"Очень длинная","image":"kickerExtraLong","file":"kicker-extra-long.png","anchor":[1775,470],"pitch":100,"points":[[0,0],[14.0,0],[16.1,2.0],[16.1,4.05]],"mirrorY":true}})json";

QJsonObject parseTable(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Entries that are not two-element arrays are dropped and a non-numeric coordinate reads as 0, so
// callers check how many points remain: [[0,0],[5],[40,0]] leaves two.
QList<QPointF> pointPairs(const QJsonArray &array)
{
    QList<QPointF> out;
    for (const QJsonValue &v : array) {
        const QJsonArray p = v.toArray();
        if (v.isArray() && p.size() == 2)
            out.append(QPointF(p.at(0).toDouble(0), p.at(1).toDouble(0)));
    }
    return out;
}

QPolygonF mirrored(const QPolygonF &polygon)
{
    QPolygonF out;
    out.reserve(polygon.size());
    for (const QPointF &p : polygon)
        out.append(QPointF(p.x(), -p.y()));
    return out;
}

double gripperWidth(const QJsonObject &mechanism)
{
    return finiteNumber(mechanism, u"width"_s, finiteNumber(mechanism, u"jawSeparation"_s, 24));
}

// The list is empty for a shape without a two-element anchor, which covers unknown names and the
// "gripper" and "kicker" entries.
QList<QPolygonF> clawArtworkPolygons(const QJsonObject &mechanism)
{
    const QJsonObject entry =
        mechanismArtworkPresets().value(mechanism.value("shape"_L1).toString(u"small"_s)).toObject();
    const QJsonArray anchor = entry.value("anchor"_L1).toArray();
    if (!entry.value("anchor"_L1).isArray() || anchor.size() != 2)
        return {};
    const double p = finiteNumber(entry, u"pitch"_s, 80);
    const double ax = anchor.at(0).toDouble(), ay = anchor.at(1).toDouble();
    const double orientation = finiteNumber(entry, u"orientation"_s, 0);
    QList<QPolygonF> out;
    // Subtracting the anchor makes it the origin, and 10 / pitch turns pixels into millimetres. In
    // the small claw, pixel (227, 274) with anchor (803, 311) and pitch 81 becomes about (-4.6,
    // 71.1).
    for (QPolygonF polygon : polygonsFromJson(entry.value("polygons"_L1).toArray())) {
        // The claw points down the image: image rows map onto +X.
        for (QPointF &pt : polygon)
            pt = QPointF(10 * (pt.y() - ay) / p, -10 * (pt.x() - ax) / p);
        // The straight claw's bar lies above its anchor in the image, so row 360 gives X = 10 *
        // (360 - 715) / 80, about -44; its orientation of 180 turns it forward.
        out.append(placePolygon(polygon, 0, 0, orientation));
    }
    return out;
}

// Stands in when a fixed mechanism has neither artwork nor readable polygons. Without "shape" it
// is two plain prongs, which at the default width start at Y = -50 and Y = 40, so their 10 mm
// thickness stays inside the width.
QList<QPolygonF> forkPolygons(const QJsonObject &mechanism)
{
    if (!mechanism.contains("shape"_L1)) {
        const double w = finiteNumber(mechanism, u"width"_s, 100);
        const double l = finiteNumber(mechanism, u"length"_s, 100);
        return {rectangleOutline(0, -w / 2, l, 10), rectangleOutline(0, w / 2 - 10, l, 10)};
    }
    const double w = finiteNumber(mechanism, u"width"_s, 88);
    const QString shape = mechanism.value("shape"_L1).toString(u"large"_s);
    QString beam = u"long"_s;
    if (shape == u"small")
        beam = u"short"_s;
    else if (shape == u"medium" || shape == u"narrow")
        beam = u"medium"_s;
    else if (shape == u"extraLarge")
        beam = u"extraLong"_s;
    // beamOutline bends towards +Y, so the arm at +w / 2 has to be the mirrored one. With the
    // default width of 88 and the long beam, the centre lines start at Y = -44 and 44 and end at
    // -12 and 12.
    const QPolygonF arm = thickPolyline(beamOutline(beam), 8);
    // Both tips bend towards the middle.
    return {segmentCapsule(QPointF(0, -w / 2), QPointF(0, w / 2), 8), placePolygon(mirrored(arm), 0, w / 2, 0),
            placePolygon(arm, 0, -w / 2, 0)};
}

QPolygonF genericJaw(const QJsonObject &mechanism);

// A gripper's jaw outline, built once, placed at any jaw angle.
struct JawSet
{
    bool quelta = false;
    QPolygonF jaw, mirroredJaw;
    double width = 0;

    explicit JawSet(const QJsonObject &mechanism)
        : quelta(usesQueltaGeometry(mechanism))
    {
        if (quelta) {
            // A straight capsule on the X axis is its own mirror image, so mirroredJaw and width
            // stay unset and at() must test the flag before using them.
            jaw = segmentCapsule(QPointF(0, 0), QPointF(80, 0), 10);
        } else {
            jaw = genericJaw(mechanism);
            mirroredJaw = mirrored(jaw);
            width = gripperWidth(mechanism);
        }
    }

    // Right jaw, then left jaw.
    QList<QPolygonF> at(double jawAngle) const
    {
        // Opposite signs make a positive angle swing both jaws outwards. mechanismShapePolygons
        // repeats these pivots for its stored outlines, so both places have to change together.
        if (quelta)
            return {placePolygon(jaw, 10, 55, jawAngle), placePolygon(jaw, 10, -55, -jawAngle)};
        return {placePolygon(jaw, 0, width / 2, jawAngle), placePolygon(mirroredJaw, 0, -width / 2, -jawAngle)};
    }

    bool touch(double jawAngle) const
    {
        const QList<QPolygonF> jaws = at(jawAngle);
        return polygonsToPath({jaws.at(0)}).intersects(polygonsToPath({jaws.at(1)}));
    }

    // The opening at which the jaws meet, by bisection over the jaw angle.
    double span() const
    {
        // The search relies on lo being an angle where the jaws touch and takes hi as clear. If
        // they are apart even at -35 degrees there is no contact to look for, and the result is
        // -70.
        double lo = -35, hi = 90;
        if (!touch(lo))
            return 2 * lo;
        // The first midpoint is 27.5: contact there raises lo, otherwise hi drops to it. After 32
        // halvings the 125 degree range is about 3e-8 degrees wide.
        for (int i = 0; i < 32; ++i) {
            const double mid = (lo + hi) / 2;
            if (touch(mid))
                lo = mid;
            else
                hi = mid;
        }
        // hi is the clear side of the boundary, so jaws opened to half the span do not start in
        // contact. The factor 2 counts the turn of both jaws; contact at every midpoint would give
        // 180.
        return 2 * hi;
    }
};

// Jaw spans by jaw geometry, one table per thread, emptied past 64 entries,
// and the record looked up last.
struct JawSpanCache
{
    QHash<QByteArray, double> spans;
    // Without this flag an empty mechanism would equal the initial lastMechanism and get a span of
    // 0 with no search.
    bool hasLast = false;
    QJsonObject lastMechanism;
    double lastSpan = 0;
};

JawSpanCache &jawSpanCache()
{
    thread_local JawSpanCache cache;
    return cache;
}

// The flag is needed because the number alone is ambiguous: -70 is also what JawSet::span returns
// for jaws that are clear at its lowest angle. The pointer is written without a check, so it must
// not be null.
double fixedJawSpan(const QJsonObject &mechanism, bool *fixed)
{
    const QString platform = mechanism.value("platform"_L1).toString();
    *fixed = true;
    if (robotPlatformOf(platform) == RobotPlatform::ArduinoUno)
        return -55.004;
    if (robotPlatformOf(platform) == RobotPlatform::Quelta)
        return -70;
    *fixed = false;
    return 0;
}

QPolygonF genericJaw(const QJsonObject &mechanism)
{
    return thickPolyline(gripperJawLine(mechanism), finiteNumber(mechanism, u"jawWidth"_s, 8));
}

} // namespace

MechanismShape mechanismShape(const QJsonObject &robot)
{
    MechanismShape shape;
    QJsonObject mechanism = robot.value("mechanism"_L1).toObject();
    if (mechanism.isEmpty())
        return shape;
    shape.present = true;
    const QString type = mechanism.value("type"_L1).toString(u"fixed"_s);
    // Helpers such as gripperJawOffset and kickerLine receive the mechanism without its robot, so
    // the platform is written into this local copy. Without it, a mechanism whose robot alone
    // identifies the kit would get generic parts and another angle formula.
    if (usesQueltaGeometry(robot))
        mechanism.insert("platform"_L1, u"quelta"_s);
    const bool quelta = usesQueltaGeometry(mechanism);
    shape.mechanism = mechanism;

    if (type == u"gripper") {
        shape.kind = MechanismShape::Gripper;
        if (quelta) {
            shape.fixedParts.append(rectangleOutline(-30, -20, 50, 40));
            shape.fixedParts.append(segmentCapsule(QPointF(6, -55), QPointF(6, 55), 10));
        } else {
            const double w = gripperWidth(mechanism);
            shape.fixedParts.append(rectangleOutline(-18, 0, 28, 22));
            for (double cy : {-w / 2, w / 2}) {
                QPolygonF circle;
                circle.reserve(20);
                for (int i = 0; i < 20; ++i) {
                    const double a = degreesToRadians(18.0 * i);
                    circle.append(QPointF(12 * std::cos(a), cy + 12 * std::sin(a)));
                }
                shape.fixedParts.append(circle);
            }
        }
        const JawSet jaws(mechanism);
        shape.quelta = jaws.quelta;
        shape.jaw = jaws.jaw;
        shape.mirroredJaw = jaws.mirroredJaw;
        shape.jawWidth = jaws.width;
        shape.jawSpan = gripperJawSpan(mechanism);
    } else if (type == u"kicker") {
        shape.kind = MechanismShape::Kicker;
        shape.fixedParts.append(quelta ? rectangleOutline(-30, -20, 50, 40) : rectangleOutline(-24, -16, 40, 32));
        const QList<QPointF> line = kickerLine(mechanism);
        const double width = quelta ? 10 : 8;
        // Starting at 1 pairs each point with the one before it; an empty or one-point line adds
        // no parts.
        for (qsizetype i = 1; i < line.size(); ++i)
            shape.turningParts.append(segmentCapsule(line.at(i - 1), line.at(i), width));
    } else if (usesClawArtwork(robot)) {
        shape.fixedParts = clawArtworkPolygons(mechanism);
    } else {
        // Types other than gripper and kicker also end here and are treated as fixed. The record's
        // own polygons come before the fork.
        shape.fixedParts = polygonsFromJson(mechanism.value("polygons"_L1).toArray());
        if (shape.fixedParts.isEmpty())
            shape.fixedParts = forkPolygons(mechanism);
    }

    // Without its own x the mechanism sits at the front end of the body: offset 0 and length 124,
    // the defaults, give X = 62.
    shape.mount =
        QPointF(finiteNumber(mechanism, u"x"_s,
                             finiteNumber(robot, u"bodyOffsetX"_s, 0) + finiteNumber(robot, u"bodyLength"_s, 124) / 2),
                finiteNumber(mechanism, u"y"_s, 0));
    shape.mountAngle = finiteNumber(mechanism, u"angle"_s, 0);
    shape.uno = isArduinoUnoRobot(robot);
    for (const QPolygonF &part : shape.fixedParts)
        shape.placedFixedParts.append(placePolygon(part, shape.mount.x(), shape.mount.y(), shape.mountAngle));
    return shape;
}

QList<QPolygonF> mechanismPolygons(const QJsonObject &robot, double mechanismAngle, double liftAngle)
{
    return mechanismShapePolygons(mechanismShape(robot), mechanismAngle, liftAngle);
}

QList<QPolygonF> mechanismShapePolygons(const MechanismShape &shape, double mechanismAngle, double liftAngle)
{
    if (!shape.present)
        return {};
    // Moving parts are placed twice: first turned about their pivot in the mechanism's frame, then
    // put on the mount. In the other order they would turn about the wrong point.
    QList<QPolygonF> moving;
    if (shape.kind == MechanismShape::Gripper) {
        const double jawAngle = gripperJawOffset(shape.mechanism, mechanismAngle, shape.jawSpan);
        if (shape.quelta) {
            moving.append(placePolygon(shape.jaw, 10, 55, jawAngle));
            moving.append(placePolygon(shape.jaw, 10, -55, -jawAngle));
        } else {
            moving.append(placePolygon(shape.jaw, 0, shape.jawWidth / 2, jawAngle));
            moving.append(placePolygon(shape.mirroredJaw, 0, -shape.jawWidth / 2, -jawAngle));
        }
    } else if (shape.kind == MechanismShape::Kicker) {
        for (const QPolygonF &part : shape.turningParts)
            moving.append(placePolygon(part, 0, 0, mechanismAngle));
    }

    // The parts that stay put were placed on the mount once.
    QList<QPolygonF> out = shape.placedFixedParts;
    out.reserve(out.size() + moving.size());
    for (const QPolygonF &part : moving)
        out.append(placePolygon(part, shape.mount.x(), shape.mount.y(), shape.mountAngle));
    if (shape.uno) {
        // The Uno arm tilts up: its outline shortens about the lift pivot.
        const double lift = std::cos(degreesToRadians(liftAngle));
        // This has to follow the mounting, because 41.361 is an X coordinate in the robot frame,
        // and it covers the fixed parts too. At 60 degrees the cosine is 0.5, so X = 61.361
        // becomes 51.361 and Y stays. The list is this call's own copy, so the outlines kept in
        // shape are not shortened.
        for (QPolygonF &placed : out)
            for (QPointF &p : placed)
                p.setX((p.x() - 41.361) * lift + 41.361);
    }
    return out;
}

double gripperJawOffset(const QJsonObject &mechanism, double mechanismAngle)
{
    const QString platform = mechanism.value("platform"_L1).toString();
    // The three-argument form ignores the span for these two platforms, so 0 is passed and the
    // search is skipped.
    if (robotPlatformOf(platform) == RobotPlatform::ArduinoUno || robotPlatformOf(platform) == RobotPlatform::Quelta)
        return gripperJawOffset(mechanism, mechanismAngle, 0);
    return gripperJawOffset(mechanism, mechanismAngle, gripperJawSpan(mechanism));
}

double gripperJawOffset(const QJsonObject &mechanism, double mechanismAngle, double jawSpan)
{
    const QString platform = mechanism.value("platform"_L1).toString();
    if (robotPlatformOf(platform) == RobotPlatform::ArduinoUno)
        return -mechanismAngle;
    // With the default opening of 50 a jaw starts at 25 degrees and closes two degrees for every
    // three of the joint, reaching 0 at 37.5.
    if (robotPlatformOf(platform) == RobotPlatform::Quelta)
        return finiteNumber(mechanism, u"maxOpening"_s, 50) / 2 - 2 * mechanismAngle / 3;
    // At joint angle 0 each jaw stands at half of maxOpening, 60 by default, unless contact begins
    // further out: a span of 130 raises the start to 65.
    return std::max(jawSpan / 2, finiteNumber(mechanism, u"maxOpening"_s, 120) / 2) - mechanismAngle;
}

double gripperJawSpan(const QJsonObject &mechanism)
{
    JawSpanCache &cache = jawSpanCache();
    // The record looked up last has its key in the table (a copy compares in
    // one step).
    if (cache.hasLast && mechanism == cache.lastMechanism)
        return cache.lastSpan;
    bool fixed = false;
    const double span = fixedJawSpan(mechanism, &fixed);
    // Constant spans return before the last record is stored, so they leave the cache untouched.
    if (fixed)
        return span;
    // The key holds the fields that shape a generic jaw, so records differing in maxOpening share
    // one entry. A further field read by genericJaw, gripperJawLine or gripperWidth must be added
    // here, or a wrong span would be reused. QJsonObject keeps its keys sorted, so insertion order
    // does not matter.
    QJsonObject keyObject;
    for (const QLatin1String key : {"width"_L1, "jawSeparation"_L1, "jawWidth"_L1, "jawPoints"_L1, "length"_L1}) {
        const auto it = mechanism.constFind(key);
        if (it != mechanism.constEnd())
            keyObject.insert(key, it.value());
    }
    const QByteArray key = QJsonDocument(keyObject).toJson(QJsonDocument::Compact);
    double result = 0;
    const auto hit = cache.spans.constFind(key);
    if (hit != cache.spans.constEnd()) {
        result = hit.value();
    } else {
        // The size is tested before the insert, so the table can reach 65 entries; the next new
        // geometry clears it and is stored alone.
        if (cache.spans.size() > 64)
            cache.spans.clear();
        result = JawSet(mechanism).span();
        cache.spans.insert(key, result);
    }
    cache.hasLast = true;
    cache.lastMechanism = mechanism;
    cache.lastSpan = result;
    return result;
}

qsizetype gripperJawSpanCacheSize()
{
    return jawSpanCache().spans.size();
}

// jawAngle is the turn of one jaw, as gripperJawOffset returns it, not the joint angle. The
// outlines stay in the mechanism's frame, without the mount.
QList<QPolygonF> gripperJawPolygons(const QJsonObject &mechanism, double jawAngle)
{
    return JawSet(mechanism).at(jawAngle);
}

bool gripperJawsTouch(const QJsonObject &mechanism, double jawAngle)
{
    return JawSet(mechanism).touch(jawAngle);
}

QList<QPointF> gripperJawLine(const QJsonObject &mechanism)
{
    QList<QPointF> line = pointPairs(mechanism.value("jawPoints"_L1).toArray());
    if (line.size() >= 2)
        return line;
    // The default length of 64 gives (0,0), (48,0), (64,-16), (64,-32), a right jaw bending
    // towards the middle. The minimum of 16 keeps the first segment from running backwards.
    const double l = std::max(16.0, finiteNumber(mechanism, u"length"_s, 64));
    return {QPointF(0, 0), QPointF(l - 16, 0), QPointF(l, -16), QPointF(l, -32)};
}

QList<QPointF> kickerLine(const QJsonObject &mechanism)
{
    QList<QPointF> line = pointPairs(mechanism.value("points"_L1).toArray());
    if (line.size() > 1)
        return line;
    const QJsonValue preset = mechanism.value("lengthPreset"_L1);
    const QJsonValue kickerLength = mechanism.value("kickerLength"_L1);
    const QString name = preset.isString()         ? preset.toString()
                         : kickerLength.isString() ? kickerLength.toString()
                                                   : u"short"_s;
    if (usesQueltaGeometry(mechanism)) {
        // The table is in units of 10 mm, hence the factor: the medium beam's [6, 0] becomes (60,
        // 0).
        const QJsonArray points = beamArtworkPresets().value(name).toObject().value("points"_L1).toArray();
        for (const QJsonValue &v : points) {
            const QJsonArray p = v.toArray();
            line.append(QPointF(p.at(0).toDouble(0) * 10, p.at(1).toDouble(0) * 10));
        }
        return line;
    }
    line = beamOutline(name);
    if (mechanism.contains("length"_L1) && !mechanism.contains("lengthPreset"_L1)
        && !mechanism.contains("kickerLength"_L1)) {
        // 57.6 is the X reach of the short beam, which is the outline in use when no name was
        // given. A length of 115.2 doubles it and moves the tip from (57.6, 12.8) to (115.2,
        // 25.6).
        const double scale = finiteNumber(mechanism, u"length"_s, 64) / 57.6;
        for (QPointF &p : line)
            p *= scale;
    }
    return line;
}

// The canonical names map to themselves, and an unknown or empty name becomes "short", so
// beamOutline has an outline for whatever it is given.
QString normalizeBeamLength(const QString &name)
{
    if (name == u"small")
        return u"short"_s;
    if (name == u"large")
        return u"long"_s;
    if (name == u"extraLarge" || name == u"extra_long")
        return u"extraLong"_s;
    if (name == u"medium" || name == u"long" || name == u"extraLong")
        return name;
    return u"short"_s;
}

QList<QPointF> beamOutline(const QString &name)
{
    const QString beam = normalizeBeamLength(name);
    if (beam == u"medium")
        return {QPointF(0, 0), QPointF(48, 0), QPointF(64, 16), QPointF(64, 32)};
    if (beam == u"long")
        return {QPointF(0, 0), QPointF(88, 0), QPointF(104, 16), QPointF(104, 32)};
    if (beam == u"extraLong")
        return {QPointF(0, 0), QPointF(120, 0), QPointF(136, 16), QPointF(136, 32)};
    return {QPointF(0, 0), QPointF(48, 0), QPointF(57.6, 12.8)};
}

// A missing type counts as fixed and a missing shape as "small"; clawArtworkPolygons uses the same
// shape default, and the two must agree. Polygons in the record rule the artwork out.
bool usesClawArtwork(const QJsonObject &robot)
{
    const QJsonObject mechanism = robot.value("mechanism"_L1).toObject();
    if (mechanism.value("type"_L1).toString(u"fixed"_s) != u"fixed")
        return false;
    if (!mechanism.value("polygons"_L1).toArray().isEmpty())
        return false;
    if (!usesQueltaGeometry(robot) && mechanism.value("artworkPreset"_L1).toString() != u"static-claw-v1")
        return false;
    const QString shape = mechanism.value("shape"_L1).toString(u"small"_s);
    return shape == u"small" || shape == u"large" || shape == u"narrow" || shape == u"straight";
}

// Parsed on the first call. C++ makes the initialisation of a local static thread-safe, and the
// reference stays valid while the program runs.
const QJsonObject &mechanismArtworkPresets()
{
    static const QJsonObject table = parseTable(kMechanismArtwork);
    return table;
}

const QJsonObject &beamArtworkPresets()
{
    static const QJsonObject table = parseTable(kBeamArtwork);
    return table;
}

} // namespace studio
