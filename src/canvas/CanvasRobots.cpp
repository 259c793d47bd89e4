// Robots on the field: bodies of each platform, start markers, sensors on the
// body with their tags, and name tags.
#include "canvas/CanvasDetail.h"
#include "core/RobotKinds.h"
#include "canvas/CanvasRobotDrawing.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/RobotGeometry.h"
#include "devices/VexPresets.h"
#include "world/SensorGeometry.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace studio::canvasdetail {

namespace {

void drawQueltaChassis(QPainter &p, const QJsonObject &robot, double steering)
{
    // A missing chassis means "t2-standard", and an unknown name ends up with the same standard
    // picture through the last branch below.
    const QString chassis = robot.value(QLatin1String("chassis")).toString(QStringLiteral("t2-standard"));
    const bool car = chassis == QLatin1String("car");
    const QString path = chassis == QLatin1String("w2")         ? QStringLiteral(":/images/ql_robot_w2.png")
                         : car                                  ? QStringLiteral(":/images/ql_robot_car.png")
                         : chassis == QLatin1String("t2-sport") ? QStringLiteral(":/images/ql_robot_t2.png")
                                                                : QStringLiteral(":/images/ql_robot_t2_standard.png");
    const QPixmap pm = artworkPixmap(path);
    if (pm.isNull())
        return;
    const double size = num(robot, "bodySize", car ? 392 : 180);
    if (!car) {
        p.save();
        // The pictures face different ways; each turn brings the front of its picture to the
        // robot's +x axis.
        p.rotate(chassis == QLatin1String("w2") ? 90 : chassis == QLatin1String("t2-sport") ? 0 : -90);
        p.drawPixmap(QRectF(-size / 2, -size / 2, size, size), pm, QRectF(pm.rect()));
        p.restore();
        return;
    }
    // Wheel boxes and pivots below are pixels of a 1920 by 1080 picture, and k turns them into
    // field units: a size of 392 gives about 0.204 per pixel.
    const double k = size / 1920;
    const QRectF wheels[2] = {QRectF(132, 48, 336, 154), QRectF(132, 920, 336, 160)};
    const QPointF pivots[2] = {QPointF(300, 225), QPointF(300, 908)};
    QPainterPath clip;
    // The body is drawn with its front wheels cut out, and the wheels are then drawn again turned
    // by the steering. Without the holes the straight wheels of the picture would show under the
    // turned ones.
    clip.addRect(QRectF(-960 * k, -540 * k, 1920 * k, 1080 * k));
    for (const QRectF &w : wheels) {
        QPainterPath hole;
        // The clip is in robot coordinates while the picture is drawn turned by 180 degrees, so a
        // pixel x lands at 960 - x and a box's far edge becomes its near one. The box from 132 to
        // 468 thus covers 492k to 828k.
        hole.addRect(
            QRectF((960 - w.x() - w.width()) * k, (540 - w.y() - w.height()) * k, w.width() * k, w.height() * k));
        clip = clip.subtracted(hole);
    }
    p.save();
    // Set before the rotation, because the holes are already mirrored. Intersecting keeps any clip
    // the painter had.
    p.setClipPath(clip, Qt::IntersectClip);
    p.rotate(180);
    p.drawPixmap(QRectF(-960 * k, -540 * k, 1920 * k, 1080 * k), pm, QRectF(pm.rect()));
    p.restore();
    const QList<double> angles = ackermannWheelAngles(robot, steering);
    for (int i = 0; i < 2; ++i) {
        const QRectF &w = wheels[i];
        p.save();
        // Moves the origin to the wheel's pivot, mirrored like the holes: (300, 225) goes to
        // (660k, 315k). The target box below is then measured from the pivot, so the wheel turns
        // about it.
        p.translate((960 - pivots[i].x()) * k, (540 - pivots[i].y()) * k);
        // value() gives 0 for an angle missing from the list, which leaves the wheel straight; the
        // extra 180 degrees match the turned body.
        p.rotate(angles.value(i) + 180);
        p.drawPixmap(QRectF((w.x() - pivots[i].x()) * k, (w.y() - pivots[i].y()) * k, w.width() * k, w.height() * k),
                     pm, w);
        p.restore();
    }
}

// The picture's pixel `anchor` lands at (offsetX, 0) and the quarter turn points the picture's top
// along +x. With a scale of 0.3 the anchor (480, 520) puts the picture's corner at (-144, -156)
// before the turn.
void drawNamedImage(QPainter &p, const QString &path, double offsetX, double scale, const QPointF &anchor)
{
    const QPixmap pm = artworkPixmap(path);
    if (pm.isNull())
        return;
    p.save();
    p.translate(offsetX, 0);
    p.rotate(90);
    drawArtwork(p, QRectF(-anchor.x() * scale, -anchor.y() * scale, pm.width() * scale, pm.height() * scale), pm,
                QRectF(pm.rect()));
    p.restore();
}

// Leaves its own pen and brush set in the painter, so code that draws something else after it has
// to choose its colours again.
void drawUnoPart(QPainter &p, const QRectF &rect, const QColor &colour)
{
    p.setPen(pen(colour.darker(152), 1));
    p.setBrush(colour);
    p.drawRoundedRect(rect, 2, 2);
}

} // namespace

void drawUnoRobot(QPainter &p, const QJsonObject &robot)
{
    p.save();
    const QPen outline = pen(QColor("#3a4d58"), 1.7);
    p.setPen(outline);
    // Draws the two wheels as mirror images at y = -90.5 and y = 90.5. The tread is drawn without
    // a pen, so the outline pen is put back for the next wheel.
    for (int s : {-1, 1}) {
        p.setBrush(QColor("#f3f0e9"));
        p.drawRoundedRect(QRectF(-50, 90.5 * s - 14, 100, 28), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#196dbe"));
        p.drawRoundedRect(QRectF(-39, 90.5 * s - 9, 78, 18), 3, 3);
        p.setPen(outline);
    }
    const QRectF chassis(-173.639, -75, 200, 150);
    p.setBrush(QColor("#777e83"));
    p.drawRoundedRect(chassis, 10, 10);
    p.setPen(pen(QColor("#565d62"), 2));
    p.setBrush(QColor("#a6a8a8"));
    p.drawRoundedRect(chassis.adjusted(3, 3, -3, -3), 7, 7);
    drawUnoPart(p, QRectF(-139, -59, 65, 52), QColor("#1978b4"));
    drawUnoPart(p, QRectF(-133, -53, 47, 6), QColor("#26303a"));
    drawUnoPart(p, QRectF(-125, -17, 44, 7), QColor("#26303a"));
    drawUnoPart(p, QRectF(-149, -36, 18, 12), QColor("#dae1e1"));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(-130, -48, 50, 31), Qt::AlignCenter, QStringLiteral("UNO"));
    drawUnoPart(p, QRectF(-47, -42, 43, 43), QColor("#ae3c2c"));
    drawUnoPart(p, QRectF(-38, -32, 24, 20), QColor("#323741"));
    drawUnoPart(p, QRectF(-53, 17, 48, 31), QColor("#e4e4d8"));
    drawUnoPart(p, QRectF(-137, 16, 45, 29), QColor("#47935c"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#374951"));
    // Two rows of five dots: x runs from -48 to -16.8 in steps of 7.8, at y = 23 and y = 39.
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(7.8 * i - 48, 16 * k + 23), 1.5, 1.5);
    }
    const QJsonObject pins = robot.value(QLatin1String("arduinoPins")).toObject();
    // The ultrasonic sensor and the line cells below appear only when the robot's pins say they
    // are wired.
    if (hasUltrasonicPins(pins)) {
        drawUnoPart(p, QRectF(29, -23, 24, 46), QColor("#236d9a"));
        p.setPen(pen(QColor("#4e5963"), 1));
        p.setBrush(QColor("#d6dcdb"));
        p.drawEllipse(QPointF(45, -12), 8, 8);
        p.drawEllipse(QPointF(45, 12), 8, 8);
    }
    p.setPen(Qt::NoPen);
    const QJsonArray line = robot.value(QLatin1String("unoSensors")).toObject().value(QLatin1String("line")).toArray();
    for (int j = 0; j < 5; ++j) {
        if (lineSensorPin(pins, j).isEmpty())
            continue;
        // Readings count only as a full set of five; with any other number each wired cell is
        // drawn as if it read 100.
        const double reading = line.size() == 5 ? line.at(j).toDouble(100) : 100;
        // Maps a reading to the brightness of the dot: 0 gives 65, 40 gives 139 and 100 gives 250.
        // The clamp holds readings outside 0 to 100 within the same limits.
        const int value = std::clamp(int(std::lround(reading * 1.85 + 65)), 65, 250);
        p.setBrush(QColor::fromHsv(53, 135, value, 255));
        p.drawEllipse(QPointF(47.4, -44 + 22 * j), 3, 3);
    }
    p.restore();
}

// The artwork caches are shared by the threads that paint robots at once.
double robotSteering(const QJsonObject &robot)
{
    // The current angle under "car" wins over the drive's initial one, which is used when no
    // number is stored there; without either the wheels are straight.
    const QJsonValue steering = robot.value(QLatin1String("car")).toObject().value(QLatin1String("steering"));
    if (steering.isDouble())
        return steering.toDouble();
    return num(robotDrive(robot), "initialSteeringAngle", 0);
}

void drawRallyCar(QPainter &p, const QJsonObject &robot, double steering)
{
    const double length = num(robot, "bodyLength", 311.6);
    const double width = num(robot, "bodyWidth", 180);
    const QJsonObject drive = robotDrive(robot);
    const QPixmap pm = artworkPixmap(QStringLiteral(":/images/rally_ev3.png"));
    // Without the picture the car is drawn from its body polygons, which are built with the same
    // steering angle.
    if (pm.isNull()) {
        p.setPen(pen(QColor("#687782"), 1));
        p.setBrush(QColor("#c4cbd0"));
        p.drawPath(polygonsToPath(carBodyPolygons(robot, steering)));
        return;
    }
    // The part of the picture that holds the car, in pixels. The wheel boxes below use the same
    // pixel coordinates, so all of them must change together with the picture.
    const QRectF s(307, 152, 1338, 794);
    const QRectF body(num(robot, "bodyOffsetX", 0) - length / 2, -width / 2, length, width);
    const QRectF t = fitCentered(s.size(), body);
    // Indexed as 2 * i + j in the wheel loop: i is the side (0 at negative y), j is 0 for the
    // front and 1 for the rear.
    const QRectF parts[4] = {QRectF(1222, 151, 248, 145), QRectF(305, 188, 250, 143), QRectF(1222, 800, 248, 147),
                             QRectF(305, 767, 250, 143)};
    QPainterPath clip;
    clip.addRect(t);
    for (const QRectF &w : parts) {
        QPainterPath hole;
        // Carries a wheel box from picture pixels to the field: its offset inside s is scaled by
        // the size of t. The box at x = 1222 starts (1222 - 307) / 1338, or about 0.68, of the way
        // along t.
        hole.addRect(QRectF(t.x() + (w.x() - s.x()) * t.width() / s.width(),
                            t.y() + (w.y() - s.y()) * t.height() / s.height(), w.width() * t.width() / s.width(),
                            w.height() * t.height() / s.height()));
        clip = clip.subtracted(hole);
    }
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.drawPixmap(t, pm, s);
    p.restore();
    const double rear = carRearAxleX(robot);
    const double front = rear + carWheelBase(robot);
    const double frontTrack = num(drive, "frontTrack", 151.488);
    const double rearTrack = num(drive, "rearTrack", 134.456);
    // The drive's own wheel diameter comes first, then the robot's, then 56.
    const double d = num(drive, "wheelDiameter", num(robot, "wheelDiameter", 56));
    const double wd = num(drive, "wheelWidth", 28);
    const QList<double> angles = ackermannWheelAngles(robot, steering);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const double track = j == 0 ? frontTrack : rearTrack;
            p.save();
            p.translate(j == 0 ? front : rear, i == 0 ? -track / 2 : track / 2);
            // Front wheels turn, each by its own angle for its side; rear wheels stay in line with
            // the body.
            p.rotate(j == 0 ? angles.value(i) : 0);
            const QRectF r(-d / 2, -wd / 2, d, wd);
            p.setPen(pen(QColor("#1d2023"), 0.8));
            p.setBrush(QColor("#303236"));
            p.drawRoundedRect(r, 2, 2);
            const QRectF &part = parts[2 * i + j];
            // The wheel's piece of the picture goes over the plain dark tyre, which stays visible
            // wherever the piece doesn't cover it.
            p.drawPixmap(fitCentered(part.size(), r), pm, part);
            p.restore();
        }
    }
}

namespace {

// How far forward the body and the sensors on its axis reach, in field
// millimetres. Paints ask for it on every frame for the same few robots, so
// the last answers are kept by what they are made of (the sensors array is
// usually the very same data, which compares at once).
void markerReach(const QJsonObject &robot, double *front, double *reach)
{
    struct Entry
    {
        QJsonValue length, offset, sensors;
        double front, reach;
    };
    // One lock and one list serve all painting threads. The lock is held to the end of the
    // function, so no other thread can reorder the list while an entry is being read.
    static QMutex lock;
    static std::vector<Entry> kept;
    QMutexLocker locked(&lock);
    const QJsonValue lengthValue = robot.value(QLatin1String("bodyLength"));
    const QJsonValue offsetValue = robot.value(QLatin1String("bodyOffsetX"));
    const QJsonValue sensorsValue = robot.value(QLatin1String("sensors"));
    for (size_t i = 0; i < kept.size(); ++i) {
        const Entry &e = kept[i];
        if (e.sensors == sensorsValue && e.length == lengthValue && e.offset == offsetValue) {
            *front = e.front;
            *reach = e.reach;
            // Moves the entry that matched to the front and shifts those before it back by one: A
            // B C with a match on C becomes C A B. The results are copied out first, as `e` refers
            // to another entry afterwards.
            if (i > 0)
                std::rotate(kept.begin(), kept.begin() + qsizetype(i), kept.begin() + qsizetype(i) + 1);
            return;
        }
    }
    // The front edge is the body's offset plus half its length, 62 for a default body; the reach
    // starts there and sensors can only extend it.
    const double length = num(robot, "bodyLength", 124);
    *front = num(robot, "bodyOffsetX", 0) + length / 2;
    *reach = *front;
    for (const QJsonValue &v : sensorsValue.toArray()) {
        const QJsonObject s = v.toObject();
        // Translating before rotating turns the sensor about its own origin, as drawRobotSensor
        // does, so the measured shape lies where the sensor is drawn.
        QTransform t;
        t.translate(num(s, "x", 0), num(s, "y", 0));
        t.rotate(num(s, "angle", 0));
        const QRectF b = t.map(sensorShape(s)).boundingRect();
        // A sensor counts when it crosses the robot's axis (y = 0) and ends no more than one body
        // length ahead of the front. With a front of 62 and a length of 124, one that ends beyond
        // 186 is ignored.
        if (b.top() <= 0 && b.bottom() >= 0 && b.right() <= *front + length)
            *reach = std::max(*reach, b.right());
    }
    // Matches move to the front, so the last entry is the one unused for longest; at most 32 are
    // kept.
    if (kept.size() >= 32)
        kept.pop_back();
    kept.insert(kept.begin(), Entry{lengthValue, offsetValue, sensorsValue, *front, *reach});
}

} // namespace

double startMarkerLength(const QJsonObject &robot, double zoom)
{
    double front = 0, reach = 0;
    markerReach(robot, &front, &reach);
    // In widget pixels, never below 18, with more clearance when a sensor sticks out. At zoom 0.5
    // a reach of 62 equal to the front gives 31 + 10 = 41; a sensor reaching 80 gives 40 + 18 =
    // 58.
    return std::max(18.0, reach * zoom + (reach > front ? 18 : 10));
}

QColor startMarkerColor(int robotId)
{
    // Steps of 137 degrees keep neighbouring ids far apart: ids 0, 1 and 2 get hues 353, 130 and
    // 267. As 137 and 360 share no factor, hues repeat only after 360 ids. The second remainder
    // brings negative ids into range: -3 gives -58, then 302.
    const int hue = ((robotId * 137 + 353) % 360 + 360) % 360;
    return QColor::fromHsv(hue, 230, 205, 255);
}

QJsonObject startPoseOf(const QJsonObject &robot)
{
    const QJsonObject pose = robot.value(QLatin1String("startPose")).toObject();
    // A stored start pose wins. Otherwise the robot's present place serves as its start, and keys
    // the robot lacks stay absent instead of becoming zeros.
    if (!pose.isEmpty())
        return pose;
    QJsonObject own;
    for (const char *key : {"x", "y", "angle"}) {
        if (robot.contains(QLatin1String(key)))
            own.insert(QLatin1String(key), robot.value(QLatin1String(key)));
    }
    return own;
}

// Works on its own copy of the scene and returns it; if no robot has the id, the scene comes back
// unchanged. A robot without an id counts as 0.
QJsonObject withRobotPose(QJsonObject scene, int robotId, const QPointF &position, double angle)
{
    QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    for (qsizetype i = 0; i < robots.size(); ++i) {
        QJsonObject r = robots.at(i).toObject();
        if (r.value(QLatin1String("id")).toInt(0) != robotId)
            continue;
        // Must come before x, y and angle are overwritten: a robot without a stored start pose
        // gets its present place saved here. On later moves startPoseOf returns that saved pose,
        // so the start stays put.
        r.insert(QStringLiteral("startPose"), startPoseOf(r));
        r.insert(QStringLiteral("x"), position.x());
        r.insert(QStringLiteral("y"), position.y());
        r.insert(QStringLiteral("angle"), angle);
        // `r` and `robots` are copies, so both levels are written back before the loop stops at
        // the first match.
        robots.replace(i, r);
        scene.insert(QStringLiteral("robots"), robots);
        break;
    }
    return scene;
}

QString robotNameTag(const QJsonObject &robot)
{
    const QJsonValue name = robot.value(QLatin1String("name"));
    // Any string counts, even an empty one. Other robots are numbered from one: id 0 becomes "EV3
    // 1".
    if (name.isString())
        return name.toString();
    return QStringLiteral("EV3 %1").arg(robot.value(QLatin1String("id")).toInt(0) + 1);
}

namespace {

// A sensor's tag cut to 180 px and its width in the tag font; laid out once
// per text, as every frame asks again for the same few.
struct SensorTag
{
    QString text;
    double width = 0;
};

// Holds texts for one font at a time: a different font empties the cache, since every stored width
// would be wrong for it.
SensorTag sensorTag(const QFont &font, const QString &full)
{
    static QMutex lock;
    static QHash<QString, SensorTag> kept;
    static QFont keptFont;
    QMutexLocker locked(&lock);
    if (!(keptFont == font)) {
        kept.clear();
        keptFont = font;
    }
    const auto it = kept.constFind(full);
    if (it != kept.constEnd())
        return *it;
    const QFontMetricsF fm(font);
    SensorTag tag;
    tag.text = fm.elidedText(full, Qt::ElideRight, 180);
    // Measured after the cut, so the box fits the text that is really drawn.
    tag.width = fm.horizontalAdvance(tag.text);
    // A full cache is simply emptied; the next frames fill it again with the texts still in use.
    if (kept.size() >= 512)
        kept.clear();
    kept.insert(full, tag);
    return tag;
}

// What a sensor's description gives its picture, read once per robot and
// port while the description stays the same.
struct SensorLook
{
    // The description this look was read from; sensorLook compares it to notice a change.
    QJsonObject sensor;
    SensorImage art;
    QRectF bounds;
    bool downColor = false;
};

SensorLook sensorLook(const QJsonObject &robot, int port, const QJsonObject &sensor)
{
    static QMutex lock;
    static QHash<QPair<int, int>, SensorLook> kept;
    QMutexLocker locked(&lock);
    const QPair<int, int> key(robot.value(QLatin1String("id")).toInt(0), port);
    const auto it = kept.constFind(key);
    // A hit also needs the same description, so an edited sensor, or another robot with the same
    // id and port, is read afresh and replaces the entry.
    if (it != kept.constEnd() && it->sensor == sensor)
        return *it;
    if (kept.size() >= 256)
        kept.clear();
    SensorLook look;
    look.sensor = sensor;
    look.art = sensorImage(sensor);
    look.bounds = sensorBoundingRect(sensor);
    look.downColor =
        sensorDrawKind(sensor) == QLatin1String("color") && sensorDirection(sensor) == QLatin1String("down");
    // The result is copied while the lock is still held; a reference into the table could be cut
    // off by another thread's clear or insert.
    return *kept.insert(key, look);
}

// A tag: a rounded box with a line of text. Where the painter only moves
// (no scale or turn), the tag is painted once into a picture per look and
// copied to whole pixels; elsewhere it is drawn directly.
struct TagLook
{
    // In the painter's coordinates at the time drawTag is called.
    QRectF box;
    double radius = 0;
    QColor frame; // invalid: no frame
    QColor fill, ink;
    QFont font;
    QString text;
    int flags = 0;
    // Taken off the left and right of the box for the text only.
    double inset = 0;
};

// Holds whatever affects the tag's pixels, so a new visual field in TagLook belongs here too, or
// two different tags would share a picture. The position is left out on purpose: a tag that moves
// finds the same picture again.
struct TagKey
{
    QString text;
    QFont font;
    double width, height, radius, inset;
    int flags, dpiX, dpiY, hints;
    QRgb frame, fill, ink;
    bool operator==(const TagKey &) const = default;
};

// Equal keys must hash equally, so this may use only fields that the comparison also covers.
size_t qHash(const TagKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width, k.height, k.radius, k.inset, k.flags, k.dpiX, k.dpiY, k.hints,
                      k.frame, k.fill, k.ink);
}

// Takes the box apart from the tag, because drawTag also calls it for a picture where the box
// starts at the margin. It changes the painter's pen, brush and font and does not restore them.
void drawTagDirect(QPainter &p, const TagLook &tag, const QRectF &box)
{
    p.setPen(tag.frame.isValid() ? hairPen(tag.frame, 1) : QPen(Qt::NoPen));
    p.setBrush(tag.fill);
    p.drawRoundedRect(box, tag.radius, tag.radius);
    p.setFont(tag.font);
    p.setPen(tag.ink);
    p.drawText(box.adjusted(tag.inset, 0, -tag.inset, 0), tag.flags, tag.text);
}

void drawTag(QPainter &p, const TagLook &tag)
{
    const QTransform t = p.deviceTransform();
    QPaintDevice *device = p.device();
    // Scaled or turned painters, missing devices and boxes over 4096 are drawn directly. The size
    // test is written as a negation so that a NaN width or height, which fails every comparison,
    // lands here as well.
    if (t.type() > QTransform::TxTranslate || !device || !(tag.box.width() > 0 && tag.box.height() > 0)
        || tag.box.width() > 4096 || tag.box.height() > 4096) {
        drawTagDirect(p, tag, tag.box);
        return;
    }
    // Room around the box for the half of the frame's pen and the smoothed edges that fall outside
    // it.
    constexpr int margin = 2;
    // Point-sized fonts grow with the device's resolution, so it belongs in the key and is given
    // to the picture as well.
    const int dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
    const TagKey key{tag.text,
                     tag.font,
                     tag.box.width(),
                     tag.box.height(),
                     tag.radius,
                     tag.inset,
                     tag.flags,
                     dpiX,
                     dpiY,
                     int(p.renderHints()),
                     tag.frame.isValid() ? tag.frame.rgba() : 0u,
                     tag.fill.rgba(),
                     tag.ink.rgba()};
    static QMutex lock;
    static QHash<TagKey, QImage> kept;
    QImage picture;
    {
        // Held just for the lookup; the tag is painted without the lock. Two threads may therefore
        // paint the same new tag at once, and the later insert replaces an equal picture.
        QMutexLocker locked(&lock);
        picture = kept.value(key);
    }
    if (picture.isNull()) {
        // Sizes are rounded up before the margins are added: a box 60.4 wide gives 61 + 4 = 65
        // pixels.
        picture = QImage(int(std::ceil(tag.box.width())) + 2 * margin, int(std::ceil(tag.box.height())) + 2 * margin,
                         QImage::Format_ARGB32_Premultiplied);
        // QImage stores its resolution in dots per metre: 96 per inch becomes 3780. Without it the
        // text could come out in another size than on the device.
        picture.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
        picture.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
        // A new QImage holds undefined pixels, so the area around the rounded box has to be
        // cleared.
        picture.fill(Qt::transparent);
        QPainter on(&picture);
        on.setRenderHints(p.renderHints());
        drawTagDirect(on, tag, QRectF(QPointF(margin, margin), tag.box.size()));
        // Ends painting before the picture is shared through the cache.
        on.end();
        QMutexLocker locked(&lock);
        if (kept.size() >= 512)
            kept.clear();
        kept.insert(key, picture);
    }
    const QPointF at = t.map(tag.box.topLeft());
    p.save();
    p.resetTransform();
    // Rounds the corner first and then steps back by the margin: a box at 100.4 puts the picture
    // at 98 and its box at exactly 100. Whole pixels keep the copied text sharp.
    p.drawImage(QPointF(std::round(at.x()) - margin, std::round(at.y()) - margin), picture);
    p.restore();
}

// A text's width in a font, measured once per text.
double textWidth(const QFont &font, const QString &text)
{
    static QMutex lock;
    static QHash<std::pair<QFont, QString>, double> kept;
    // The font is part of the key, so the normal and the heavier weight of a selected robot's name
    // are kept side by side.
    const std::pair<QFont, QString> key(font, text);
    QMutexLocker locked(&lock);
    const auto it = kept.constFind(key);
    if (it != kept.constEnd())
        return *it;
    const double w = QFontMetricsF(font).horizontalAdvance(text);
    if (kept.size() >= 512)
        kept.clear();
    kept.insert(key, w);
    return w;
}

// What a robot's drawing steps share: its pose, body and kind.
struct RobotFrame
{
    explicit RobotFrame(const QJsonObject &robot)
        : pos(num(robot, "x", 0), num(robot, "y", 0))
        , heading(num(robot, "angle", 0))
        , car(isCarDrive(robot))
        , length(num(robot, "bodyLength", car ? 311.6 : 124))
        , width(num(robot, "bodyWidth", car ? 180 : 164))
        , offsetX(num(robot, "bodyOffsetX", 0))
        , steering(robotSteering(robot))
        , time(num(robot, "time", 0))
        , controller(str(robot, "controller"))
        , brand(usesQueltaGeometry(robot))
        , vex(isVexRobot(robot))
        , bodyRect(polygonsToPath(robotBodyPolygons(robot, steering)).boundingRect())
    {}
    // Members are initialised in the order they are declared here: `car` must stay ahead of the
    // sizes whose defaults depend on it, and `steering` ahead of bodyRect, whose polygons need it.
    QPointF pos;
    double heading;
    bool car;
    double length, width, offsetX, steering, time;
    QString controller;
    bool brand, vex;
    // The bounds of the body in its own frame, before the heading is applied.
    QRectF bodyRect;
};

// The rings of a sounding brand robot and the arcs of a playing tone.
void drawRobotSounds(QPainter &p, const QJsonObject &robot, const RobotFrame &r, double zoom)
{
    const QJsonObject sound = robot.value(QLatin1String("devices")).toObject().value(QLatin1String("sound")).toObject();
    if (r.brand && sound.value(QLatin1String("active")).toBool()) {
        // Runs from 0 to 1 and starts over every 500 units of robot time: 750 gives 0.5. Since the
        // robot's time drives it, the rings stand still when that time does.
        const double phase = std::fmod(r.time / 500, 1.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(withAlphaF(QColor("#edb83e"), 0.75 * (1 - phase)), 1.7 / zoom));
        for (int i = 0; i < 3; ++i) {
            // At the end of a cycle each ring has reached the radius where the next one began, so
            // the restart isn't seen as a jump. With a body size of 180 the inner ring grows from
            // 126 to 156.
            const double radius = 30 * (i + phase) + 0.7 * num(robot, "bodySize", 180);
            p.drawEllipse(QPointF(0, 0), radius, radius);
        }
    }
    const QJsonObject tone = robot.value(QLatin1String("tone")).toObject();
    if (tone.value(QLatin1String("active")).toBool()) {
        const double phase = std::fmod(r.time / 350, 1.0);
        // Even a silent tone keeps a tenth of the strength, so the arcs stay visible; at volume 50
        // their alphas are 70, 55 and 40 from the inside out.
        const double k = std::clamp(num(tone, "volume", 60) / 100, 0.1, 1.0);
        p.setBrush(Qt::NoBrush);
        for (int j = 0; j < 3; ++j) {
            p.setPen(pen(withAlpha(QColor("#51b8ed"), int((140 - 30 * j) * k)), 2 / zoom));
            const double radius = 26 * (j + phase) + std::max(r.length, r.width) / 2 + 25;
            const QRectF circle(-radius, -radius, 2 * radius, 2 * radius);
            // Qt counts arc angles in sixteenths of a degree. The first arc spans -60 to 60
            // degrees ahead of the robot, the second 120 to 240 behind it.
            p.drawArc(circle, -60 * 16, 120 * 16);
            p.drawArc(circle, 120 * 16, 120 * 16);
        }
    }
}

// The selected robot's frame and the arrow ahead of it.
void drawRobotSelection(QPainter &p, const RobotFrame &r, const QPalette &palette, double zoom)
{
    p.setBrush(withAlpha(palette.color(QPalette::Highlight), 18));
    p.setPen(pen(palette.color(QPalette::Highlight), 1.4 / zoom, Qt::DashLine));
    p.drawRoundedRect(r.bodyRect.adjusted(-12, -12, 12, 12), 9, 9);
    p.setPen(pen(palette.color(QPalette::Highlight), 2 / zoom));
    // The body's front edge; for a default body it is 62, and the arrow runs from 80 to 106.
    const double h = r.length / 2 + r.offsetX;
    p.drawLine(QPointF(h + 18, 0), QPointF(h + 44, 0));
    p.drawLine(QPointF(h + 44, 0), QPointF(h + 34, -7));
    p.drawLine(QPointF(h + 44, 0), QPointF(h + 34, 7));
}

// The body by the robot's kind: its artwork, or a plain outline.
void drawRobotBody(QPainter &p, const QJsonObject &robot, const RobotFrame &r)
{
    const QPixmap ev3Image = artworkPixmap(QStringLiteral(":/images/ev3_robot.png"));
    // The order of the branches decides mixed cases: a brand car is taken by its chassis drawing
    // before the car test, while NXT and SPIKE cars skip their own pictures and are drawn as the
    // rally car.
    if (isArduinoUnoRobot(robot)) {
        drawUnoRobot(p, robot);
    } else if (r.vex) {
        const QJsonObject entry =
            vexFieldArtwork().value(QLatin1String("robots")).toObject().value(r.controller).toObject();
        QPixmap pm;
        // Without a front sensor plate the picture stays null and the general VEX picture below is
        // drawn; a plate picture that can't be loaded ends the same way.
        if (robot.value(QLatin1String("frontSensorPlate")).toBool())
            pm = artworkPixmap(QStringLiteral(":/vex/field/") + str(entry, "image"));
        if (!pm.isNull()) {
            const QJsonValue rect = entry.value(QLatin1String("rect"));
            // The artwork description gives the target either as an array of x, y, width and
            // height or as an object.
            QRectF target;
            if (rect.isArray()) {
                const QJsonArray a = rect.toArray();
                target = QRectF(a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble());
            } else {
                target = rectFromJson(rect.toObject());
            }
            drawImageInto(p, pm, target);
        } else {
            drawImageInto(p, artworkPixmap(QStringLiteral(":/images/vex-sprint.png")), QRectF(-90, -90, 180, 180));
        }
    } else if (r.brand) {
        drawQueltaChassis(p, robot, r.steering);
    } else if (controllerOf(r.controller) == Controller::Nxt && !r.car) {
        drawNamedImage(p, QStringLiteral(":/images/nxt_robot.png"), nxtArtworkOffsetX(robot), nxtArtworkScale(robot),
                       QPointF(480, 520));
    } else if (controllerOf(r.controller) == Controller::Spike && !r.car) {
        drawNamedImage(p, QStringLiteral(":/images/spike_robot.png"), spikeArtworkOffsetX(robot),
                       spikeArtworkScale(robot), QPointF(548, 323));
    } else if (r.car) {
        drawRallyCar(p, robot, r.steering);
    } else if (!ev3Image.isNull()) {
        p.save();
        // Moved before the half turn, so the offset runs along the robot's forward axis; after the
        // turn it would go backwards.
        p.translate(r.offsetX, 0);
        p.rotate(180);
        const QRectF part(146, 33, 821, 1016);
        drawArtwork(p, fitCentered(part.size(), QRectF(-r.length / 2, -r.width / 2, r.length, r.width)), ev3Image,
                    part);
        p.restore();
    } else {
        p.setPen(pen(QColor("#79828b"), 1.5));
        p.setBrush(QColor("#e4e8eb"));
        p.drawRoundedRect(r.bodyRect, 8, 8);
        p.setPen(QColor("#36424d"));
        p.drawText(r.bodyRect, Qt::AlignCenter, QStringLiteral("EV3"));
    }
}

// A sensor's artwork (a brand line sensor in its eight pieces), or a plain
// box without one.
void drawSensorArtwork(QPainter &p, const QJsonObject &s, const SensorLook &look, bool brand, const QPalette &palette)
{
    const SensorImage &art = look.art;
    // With a source rectangle its coordinates refer to the full picture, so the untrimmed one is
    // loaded; otherwise the trimmed picture is used whole.
    const bool hasSource = art.sourceRect.width() > 0 && art.sourceRect.height() > 0;
    const QPixmap image = art.imagePath.isEmpty() ? QPixmap()
                          : hasSource             ? artworkPixmap(art.imagePath)
                                                  : trimmedArtworkPixmap(art.imagePath);
    if (image.isNull()) {
        p.setPen(hairPen(palette.color(QPalette::Mid), 1));
        p.setBrush(palette.color(QPalette::Button));
        p.drawRoundedRect(look.bounds, 2, 2);
        return;
    }
    p.save();
    p.rotate(art.rotation);
    if (brand && str(s, "type") == QLatin1String("line")) {
        // Slice borders: `a` in picture pixels, `b` along the sensor. Nine borders make eight
        // slices, each stretched on its own, so 155 pixels of the first and 190 of the fourth both
        // cover 15 units.
        static const double a[9] = {74, 229, 549, 769, 959, 1150, 1370, 1690, 1846};
        static const double b[9] = {-65, -50, -25, -15, 0, 15, 25, 50, 65};
        // Each slice is 0.02 wider than its place and overlaps the next, which hides seams between
        // them.
        for (int i = 0; i < 8; ++i)
            p.drawPixmap(QRectF(b[i], -5, b[i + 1] + 0.02 - b[i], 10), image, QRectF(a[i], 550, a[i + 1] - a[i], 149));
    } else {
        drawArtwork(p, art.targetRect, image, hasSource ? art.sourceRect : QRectF(image.rect()));
    }
    p.restore();
}

// The four lights of a SPIKE ultrasonic sensor, as bright as set.
void drawSpikeLights(QPainter &p, const QJsonObject &robot, int port, double zoom)
{
    // The lights are stored by a port number counted from zero, while `port` counts from one: port
    // 1 reads the entry "0".
    const QJsonArray lights = robot.value(QLatin1String("spike"))
                                  .toObject()
                                  .value(QLatin1String("sensorOutputs"))
                                  .toObject()
                                  .value(QString::number(port - 1))
                                  .toArray();
    static const double ys[4] = {-21, -9, 9, 21};
    // A shorter list leaves the remaining lights dark, and entries past the fourth are ignored.
    for (int i = 0; i < std::min<int>(4, int(lights.size())); ++i) {
        const double level = std::clamp(lights.at(i).toDouble(0) / 100, 0.0, 1.0);
        if (level <= 0)
            continue;
        const QColor c = withAlphaF(QColor("#f3f7ff"), level);
        p.setPen(pen(c, 0.8 / zoom));
        p.setBrush(c);
        p.drawEllipse(QPointF(-3, ys[i]), 2.8, 2.8);
    }
}

// The sensor's port and name under it, upright and in widget pixels.
void drawSensorTag(QPainter &p, const QJsonObject &robot, const QJsonObject &s, int port, const SensorLook &look,
                   const RobotFrame &r, const QPalette &palette, double zoom)
{
    p.save();
    p.translate(num(s, "x", 0), num(s, "y", 0));
    // The painter is in the robot's frame here, so undoing the heading sets the text upright; the
    // scale by 1 / zoom then makes one unit one widget pixel. With turn and scale cancelled,
    // drawTag can use its stored picture.
    p.rotate(-r.heading);
    p.scale(1 / zoom, 1 / zoom);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(8);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    const QString label = sensorPortLabel(robot, port);
    // The sensor's own name comes first, then the robot's name for that port; without either the
    // tag shows just the port label.
    QString name = str(s, "name");
    if (name.isEmpty())
        name = robot.value(QLatin1String("sensorNames")).toObject().value(QString::number(port)).toString();
    const SensorTag tag = sensorTag(font, name.isEmpty() ? label : QStringLiteral("%1 · %2").arg(label, name));
    // The extra 10 equals the inset of 5 on both sides, so the measured text fits exactly.
    const double w = tag.width + 10;
    const double below = r.vex ? look.bounds.bottom() : look.bounds.height() / 2;
    TagLook tagLook;
    // `below` is in field units and the box in pixels, hence the zoom: 20 at zoom 0.5 puts the tag
    // 16 px under the sensor's origin.
    tagLook.box = QRectF(-w / 2, below * zoom + 6, w, 18);
    tagLook.radius = 3;
    tagLook.frame = palette.color(QPalette::Mid);
    tagLook.fill = palette.color(QPalette::Window);
    tagLook.ink = palette.color(QPalette::WindowText);
    tagLook.font = font;
    tagLook.text = tag.text;
    tagLook.flags = Qt::AlignLeft | Qt::AlignVCenter;
    tagLook.inset = 5;
    drawTag(p, tagLook);
    p.restore();
}

// One sensor in the robot's frame: its beam, artwork, lights, device and
// selection, then its tag.
void drawRobotSensor(QPainter &p, const QJsonObject &robot, const QJsonObject &s, const QJsonObject &values,
                     const RobotFrame &r, bool selected, int selectedSensorPort, const QPalette &palette, double zoom)
{
    const int port = int(num(s, "port", 1));
    // The beam is marked only on a selected robot, while the outline further down depends on the
    // port alone.
    const bool beamSelected = selected && port == selectedSensorPort;
    const QJsonObject v = values.value(QString::number(port)).toObject();
    const SensorLook look = sensorLook(robot, port, s);
    p.save();
    p.translate(num(s, "x", 0), num(s, "y", 0));
    p.rotate(num(s, "angle", 0));
    const bool vexDownColor = look.downColor;
    // On a VEX robot the beam goes under the sensor's picture, except for a colour sensor that
    // looks down, whose beam is drawn over it like those of the other robots. The two conditions
    // exclude each other, so the beam isn't drawn twice.
    if (r.vex && !vexDownColor)
        drawSensorBeam(p, s, v, beamSelected, zoom);
    drawSensorArtwork(p, s, look, r.brand, palette);
    if (controllerOf(r.controller) == Controller::Spike && str(s, "type") == QLatin1String("ultrasonic"))
        drawSpikeLights(p, robot, port, zoom);
    if (r.brand)
        drawQueltaDevice(p, robot, s, v, beamSelected, zoom);
    else if (!r.vex || vexDownColor)
        drawSensorBeam(p, s, v, beamSelected, zoom);
    if (port == selectedSensorPort) {
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(palette.color(QPalette::Highlight), 1.5 / zoom));
        p.drawPath(sensorShape(s));
    }
    // The tag places itself from the robot's frame, so the sensor's shift and turn must be undone
    // before it is drawn.
    p.restore();
    drawSensorTag(p, robot, s, port, look, r, palette, zoom);
}

// The robot's name under it, upright and in widget pixels.
void drawRobotNameTag(QPainter &p, const QJsonObject &robot, const RobotFrame &r, bool selected,
                      const QPalette &palette, double zoom)
{
    p.save();
    // Works in field coordinates, after the robot's turn has been undone. The tag hangs below half
    // the height of the unturned body, with 25 / zoom adding a gap that stays 25 px on screen.
    p.translate(r.pos + QPointF(0, 25 / zoom + r.bodyRect.height() / 2));
    p.scale(1 / zoom, 1 / zoom);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(9);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    const QString tag = robotNameTag(robot);
    // Leaves 9 px on each side of the centred name. The look's frame colour is left invalid, so
    // this tag has no border.
    const double w = textWidth(font, tag) + 18;
    TagLook look;
    look.box = QRectF(-w / 2, -12, w, 23);
    look.radius = 5;
    look.fill = palette.color(selected ? QPalette::Highlight : QPalette::Window);
    look.ink = palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText);
    look.font = font;
    look.text = tag;
    look.flags = Qt::AlignCenter;
    drawTag(p, look);
    p.restore();
}

} // namespace

void drawRobot(QPainter &p, const QJsonObject &robot, bool selected, int selectedSensorPort, const QPalette &palette,
               double zoom, const MechanismShape *shape)
{
    const RobotFrame r(robot);
    p.save();
    p.translate(r.pos);
    p.rotate(r.heading);
    drawRobotSounds(p, robot, r, zoom);
    // selectedSensorPort doubles as a code for the selected part: -1 stands for the robot itself
    // and -2, tested below, for its mechanism; other values are compared with sensor ports.
    if (selected && selectedSensorPort == -1)
        drawRobotSelection(p, r, palette, zoom);
    drawRobotBody(p, robot, r);
    const QJsonObject values = robot.value(QLatin1String("sensorValues")).toObject();
    // Drawn in the order of the array, over the body, so later sensors and their tags cover
    // earlier ones where they overlap.
    for (const QJsonValue &sensor : robot.value(QLatin1String("sensors")).toArray())
        drawRobotSensor(p, robot, sensor.toObject(), values, r, selected, selectedSensorPort, palette, zoom);
    drawMechanism(p, robot, selectedSensorPort == -2, palette, zoom, shape);
    // Back to field coordinates: the name tag adds the robot's position itself and must not turn
    // with the robot.
    p.restore();
    drawRobotNameTag(p, robot, r, selected, palette, zoom);
}

} // namespace studio::canvasdetail
