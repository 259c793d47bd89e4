/*
 * Works out which course items and AprilTags stand in front of a VEX camera and describes each as
 * a JSON record. A snapshot gathers candidates in field coordinates, projects each into the pixel
 * frame, drops those the selection excludes, sorts the rest by width and stores the list in
 * r.visionObjects under its port. A property query reads that stored list and measures nothing, so
 * it needs an earlier snapshot on the same port. Each new snapshot replaces the list, even when
 * its selection differs.
 */
#include "simulation/VexCamera.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "world/SensorGeometry.h"
#include "world/model/RobotRecord.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

constexpr int kMaxObjects = 24;

// The width is held beside the record so that sorting need not look into the JSON.
struct VisionObject
{
    int width = 0;
    QJsonObject record;
};

// A tag of 0 or more marks an AprilTag, which carries no colour; -1 marks a course item.
struct Candidate
{
    QPointF position;
    QColor colour;
    double halfSize = 0;
    int tag = -1;
    bool ball = false;
};

int nearest(double v)
{
    // The clamp comes before the conversion because turning a double outside the int range into an
    // int is undefined.
    return int(std::clamp(std::round(v), -1e9, 1e9));
}

} // namespace

int vexColourClass(int hue)
{
    if (hue < 0)
        return 4;
    // Red lies across hue 0, so its band is the two ends of the circle, 330 and up or below 30.
    if (hue < 30 || hue >= 330)
        return 1;
    if (hue < 85)
        return 4;
    if (hue < 160)
        return 2;
    if (hue < 275)
        return 3;
    return 4;
}

bool vexCameraView(const QPointF &camera, double direction, const QPointF &object, double halfSize, int *width,
                   int *centreX)
{
    // Turns the offset into the camera's own frame: x is the distance ahead, y the distance to the
    // side.
    const QPointF local = rotatePoint(object - camera, -direction);
    const double f = local.x(), s = local.y();
    // Written as a negated list of demands so that a NaN coordinate, which fails every comparison,
    // is rejected too. The side limit grows with distance: 61 at 100 ahead. An object of half size
    // 20 at 260 ahead and 26 aside gets width 40 and centre 184.
    if (!(f >= 28 && f <= 2000 && std::abs(s) <= 0.61 * f))
        return false;
    *width = std::clamp(nearest(2 * halfSize * 260 / f), 1, 300);
    *centreX = std::clamp(nearest(s * 260 / f + 158), 0, 315);
    return true;
}

namespace {

// What a camera may see: the free course items and the field's AprilTags.
QList<Candidate> cameraCandidates(const World &world)
{
    QList<Candidate> candidates;
    for (const CourseItemState &item : world.items) {
        // An item that some robot holds has heldBy at 0 or above and is left out, as is an
        // inactive one.
        if (item.inactive || item.heldBy >= 0)
            continue;
        candidates.append({item.position, item.color, item.radius, -1,
                           item.type.contains(QLatin1String("ball"), Qt::CaseInsensitive)});
    }
    for (const QJsonValue &v : world.scene().value(QLatin1String("items")).toArray()) {
        const QJsonObject item = v.toObject();
        if (!item.contains(QLatin1String("aprilTagId")))
            continue;
        Candidate c;
        c.tag = vexWholeArgument(QJsonArray{item.value(QLatin1String("aprilTagId"))}, 0, -1);
        // Tags store their full edge length, 30 by default, while the projection wants half of it.
        c.halfSize = item.value(QLatin1String("size")).toDouble(30) / 2;
        c.position = QPointF(item.value(QLatin1String("x")).toDouble(0), item.value(QLatin1String("y")).toDouble(0));
        candidates.append(c);
    }
    return candidates;
}

// The id a seen object reports under the selected mode and signature, or -1
// when the selection leaves it out.
int visionObjectId(const Candidate &c, const QString &mode, int signature)
{
    // An object without colour reads as hue 0.
    const int colourClass = c.colour.isValid() ? vexColourClass(vexHueDegrees(c.colour)) : vexColourClass(0);
    if (c.tag < 0) {
        // Coloured items never answer a tag or code selection, and the "ai" mode keeps only balls
        // among them.
        if (mode == QLatin1String("tags") || mode.startsWith(QLatin1String("tag:")) || mode == QLatin1String("codes")
            || (mode == QLatin1String("ai") && !c.ball))
            return -1;
        // A signature of -1 means that none was chosen and lets every colour class through.
        if (signature >= 0 && signature != colourClass)
            return -1;
        // The "ai" mode numbers its balls differently: blue is 0, green 1 and the rest 2.
        return mode == QLatin1String("ai") ? (colourClass == 3 ? 0 : colourClass == 2 ? 1 : 2) : colourClass;
    }
    // A tag shows up under "tags" or under its own number, so tag 5 needs "tags" or "tag:5".
    if (mode != QLatin1String("tags") && mode != QStringLiteral("tag:") + QString::number(c.tag))
        return -1;
    return c.tag;
}

QJsonObject visionRecord(int id, int centreX, int width)
{
    // Objects are square and sit at a fixed height of 106. Width 40 at centre 184 has its origin
    // at 164, 86; an origin left of or above the frame is cut to 0.
    return QJsonObject{{QStringLiteral("exists"), true},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("centerX"), centreX},
                       {QStringLiteral("centerY"), 106},
                       {QStringLiteral("originX"), std::max(0, centreX - width / 2)},
                       {QStringLiteral("originY"), std::max(0, 106 - width / 2)},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), width},
                       {QStringLiteral("angle"), 0}};
}

// The largest objects first, at most kMaxObjects of them.
QJsonArray largestRecords(QList<VisionObject> &seen)
{
    // A stable sort keeps objects of equal width in candidate order, so the same scene gives the
    // same record indexes.
    std::stable_sort(seen.begin(), seen.end(),
                     [](const VisionObject &a, const VisionObject &b) { return a.width > b.width; });
    QJsonArray records;
    for (int i = 0; i < seen.size() && i < kMaxObjects; ++i)
        records.append(seen.at(i).record);
    return records;
}

} // namespace

QJsonValue vexCameraSnapshot(const World &world, RobotRuntime &r, int port, const QJsonValue &selection, bool countOnly,
                             QString &error)
{
    QString sensorError;
    const SensorDesc *found = world.requireSensor(r, port, QString(), &sensorError);
    if (!found) {
        error = sensorError;
        return QJsonValue::Null;
    }
    const SensorDesc &sensor = *found;
    const QString kind = vexDeviceType(sensor.source);
    if (kind != QLatin1String("vision") && kind != QLatin1String("aivision")) {
        error = Localization::tr("На этом Smart Port нужна камера VEX IQ.");
        return QJsonValue::Null;
    }
    const QPointF camera = world.sensorPosition(r, sensor);
    const double direction = r.angle + sensor.angle;
    // The selection is either a number, read as the signature, or a string, read as the mode. The
    // one that was not given stays neutral, -1 or empty.
    const int signature = vexWholeArgument(QJsonArray{selection}, 0, -1);
    const QString mode = selection.isString() ? selection.toString() : QString();

    QList<VisionObject> seen;
    for (const Candidate &c : cameraCandidates(world)) {
        int width = 0, centreX = 0;
        if (!vexCameraView(camera, direction, c.position, c.halfSize, &width, &centreX))
            continue;
        const int id = visionObjectId(c, mode, signature);
        if (id >= 0)
            seen.append({width, visionRecord(id, centreX, width)});
    }
    const QJsonArray records = largestRecords(seen);
    // Stored before the countOnly test, so that a program may ask for the count and then read
    // properties by index. An empty view overwrites the old list as well.
    r.visionObjects.insert(port, records);
    if (countOnly)
        return records.size();
    return records;
}

QJsonValue vexCameraProperty(const RobotRuntime &r, int port, const QJsonValue &index, const QString &key)
{
    const QJsonArray records = r.visionObjects.value(port);
    // An index that is not a whole number reads record 0. One outside the list yields an empty
    // object, whose lookup gives undefined.
    const int i = vexWholeArgument(QJsonArray{index}, 0, 0);
    const QJsonObject record = i >= 0 && i < records.size() ? records.at(i).toObject() : QJsonObject();
    return record.value(key);
}

} // namespace studio
