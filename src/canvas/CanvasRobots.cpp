#include "canvas/CanvasDetail.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "devices/SensorCatalog.h"
#include "devices/VexPresets.h"
#include "world/SensorGeometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

// The resources of a static library must be registered by hand.
static void initRobotImages()
{
    Q_INIT_RESOURCE(robotimages);
}

namespace studio::canvasdetail {

namespace {

void registerArtwork()
{
    static const bool registered = (initRobotImages(), registerSensorImages(), true);
    Q_UNUSED(registered);
}

double num(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback;
}

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

QPen pen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// A pen of at most one screen pixel, whatever the painter's scale: drawn as
// thin lines rather than filled outlines.
QPen hairPen(const QColor &color, double pixels)
{
    QPen p = pen(color, pixels);
    p.setCosmetic(true);
    return p;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

QColor withAlphaF(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Resource path first, then the installation's picture folder; the working
// folder only in developer builds.
QStringList artworkCandidates(const QString &path)
{
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList c{path, QCoreApplication::applicationDirPath() + QStringLiteral("/resources/images/") + file};
#ifndef NDEBUG
    c.append(QDir::currentPath() + QStringLiteral("/resources/images/") + file);
#endif
    return c;
}

QJsonObject portEntry(const QJsonObject &record, const char *key, int port)
{
    return record.value(QLatin1String(key)).toObject().value(QString::number(port)).toObject();
}

// The colour of a lamp or a line-sensor cell by its colour code: 0 off (no
// colour), 1 red, 2 green, 3 blue, 4 yellow, 5 magenta, 6 cyan, 7 white.
const QColor &deviceColor(int code)
{
    static const QColor table[8] = {QColor(),          QColor("#ff3737"), QColor("#31db54"), QColor("#396bff"),
                                    QColor("#ffdc40"), QColor("#d94cff"), QColor("#48deff"), QColor("#ffffff")};
    return table[std::clamp(code, 0, 7)];
}

struct ArtworkKey
{
    qint64 picture;
    QRect source;
    QSize size;
    bool operator==(const ArtworkKey &) const = default;
};

size_t qHash(const ArtworkKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.picture, k.source.x(), k.source.y(), k.source.width(), k.source.height(), k.size.width(),
                      k.size.height());
}

// Draws part of a large picture shrunk on the way: the part is scaled once
// per view scale to about the pixels it covers and the small copy is drawn
// turned, which reads far less memory than sampling the large one.
void drawArtwork(QPainter &p, const QRectF &target, const QPixmap &pm, const QRectF &source)
{
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    const QRect whole = source.toRect();
    const QSize size(int(std::ceil(target.width() * scale)), int(std::ceil(target.height() * scale)));
    // Only pictures in memory gain; other devices get the call as it is.
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    if (!raster || pm.isNull() || QRectF(whole) != source || !pm.rect().contains(whole) || size.width() < 1
        || size.height() < 1 || 2 * size.width() > whole.width() || 2 * size.height() > whole.height()) {
        p.drawPixmap(target, pm, source);
        return;
    }
    static QMutex lock;
    static QHash<ArtworkKey, QImage> kept;
    const ArtworkKey key{pm.cacheKey(), whole, size};
    QImage small;
    {
        QMutexLocker locked(&lock);
        small = kept.value(key);
    }
    if (small.isNull()) {
        small = pm.toImage()
                    .copy(whole)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QMutexLocker locked(&lock);
        if (kept.size() >= 256)
            kept.clear();
        kept.insert(key, small);
    }
    p.drawImage(target, small, QRectF(small.rect()));
}

void drawImageInto(QPainter &p, const QPixmap &pm, const QRectF &target, const QRectF &source = QRectF())
{
    if (pm.isNull())
        return;
    p.drawPixmap(target, pm, source.width() > 0 && source.height() > 0 ? source : QRectF(pm.rect()));
}

struct LegoBeamArtwork
{
    QString file;
    QPointF anchor;
    double pitch;
};

LegoBeamArtwork legoBeamArtwork(const QString &key)
{
    const QString k = normalizeBeamLength(key);
    if (k == QLatin1String("medium"))
        return {QStringLiteral(":/images/lego_beam_medium.png"), {138, 237}, 96};
    if (k == QLatin1String("long"))
        return {QStringLiteral(":/images/lego_beam_long.png"), {94, 311}, 65.4};
    if (k == QLatin1String("extraLong"))
        return {QStringLiteral(":/images/lego_beam_extra_long.png"), {84, 333}, 48.6};
    return {QStringLiteral(":/images/lego_beam_short.png"), {111, 329.5}, 109.2};
}

void drawLegoBeam(QPainter &p, const QString &key, double scale)
{
    const LegoBeamArtwork art = legoBeamArtwork(key);
    const QPixmap pm = artworkPixmap(art.file);
    const double k = 8 / art.pitch * scale;
    if (!pm.isNull()) {
        p.drawPixmap(QRectF(-art.anchor.x() * k, -art.anchor.y() * k, pm.width() * k, pm.height() * k), pm,
                     QRectF(pm.rect()));
        return;
    }
    const QList<QPointF> outline = beamOutline(normalizeBeamLength(key));
    p.setPen(QPen(QColor("#d7d9dc"), 8 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (qsizetype i = 1; i < outline.size(); ++i)
        p.drawLine(outline[i - 1] * scale, outline[i] * scale);
}

double mechanismAngleOf(const QJsonObject &robot, const QJsonObject &mech)
{
    return num(robot, "mechanismAngle", num(mech, "initialAngle", 0));
}

bool customMechanismGeometry(const QJsonObject &mech)
{
    const QString type = mech.value(QLatin1String("type")).toString(QStringLiteral("fixed"));
    if (type == QLatin1String("fixed"))
        return !mech.value(QLatin1String("polygons")).toArray().isEmpty() || !mech.contains(QLatin1String("shape"));
    if (type == QLatin1String("kicker"))
        return !mech.value(QLatin1String("points")).toArray().isEmpty();
    if (type == QLatin1String("gripper"))
        return !mech.value(QLatin1String("jawPoints")).toArray().isEmpty() || num(mech, "length", 64) != 64
               || num(mech, "jawWidth", 8) != 8;
    return false;
}

void drawQueltaBeam(QPainter &p, const QString &presetName)
{
    const QJsonObject preset = beamArtworkPresets().value(presetName).toObject();
    const QString path =
        QStringLiteral(":/images/ql_") + str(preset, "file").replace(QLatin1Char('-'), QLatin1Char('_'));
    const QPixmap pm = artworkPixmap(path);
    const QJsonArray anchor = preset.value(QLatin1String("anchor")).toArray();
    if (pm.isNull() || anchor.size() != 2)
        return;
    const double k = 10 / num(preset, "pitch", 184);
    p.save();
    p.rotate(180);
    if (preset.value(QLatin1String("mirrorY")).toBool(false))
        p.scale(1, -1);
    p.drawPixmap(QRectF(-anchor[0].toDouble(0) * k, -anchor[1].toDouble(0) * k, pm.width() * k, pm.height() * k), pm,
                 QRectF(pm.rect()));
    p.restore();
}

void drawQueltaMechanism(QPainter &p, const QJsonObject &robot)
{
    QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
    mech.insert(QStringLiteral("platform"), QStringLiteral("quelta"));
    const QString type = mech.value(QLatin1String("type")).toString(QStringLiteral("fixed"));
    const double angle = mechanismAngleOf(robot, mech);
    p.save();
    p.translate(num(mech, "x", num(robot, "bodyLength", 180) / 2 + num(robot, "bodyOffsetX", 0)), num(mech, "y", 0));
    p.rotate(num(mech, "angle", 0));
    if (type == QLatin1String("fixed")) {
        const QString shape = mech.value(QLatin1String("shape")).toString(QStringLiteral("small"));
        const QJsonObject preset = mechanismArtworkPresets().value(shape).toObject();
        const QPixmap pm = artworkPixmap(QStringLiteral(":/images/ql_claw_") + shape + QStringLiteral(".png"));
        const QJsonArray anchor = preset.value(QLatin1String("anchor")).toArray();
        if (!pm.isNull() && anchor.size() == 2) {
            const double k = 10 / num(preset, "pitch", 80);
            p.rotate(num(preset, "orientation", 0) - 90);
            p.drawPixmap(
                QRectF(-anchor[0].toDouble(0) * k, -anchor[1].toDouble(0) * k, pm.width() * k, pm.height() * k), pm,
                QRectF(pm.rect()));
        }
        p.restore();
        return;
    }
    p.setPen(pen(QColor("#5c6870"), 1.4));
    p.setBrush(QColor("#bcc3c7"));
    p.drawRect(QRectF(-30, -20, 50, 40));
    p.fillRect(QRectF(-30, -20, 9, 40), QColor("#737e85"));
    if (type == QLatin1String("gripper")) {
        const QPixmap pm = artworkPixmap(QStringLiteral(":/images/ql_beam_straight.png"));
        const QRectF t(-124 * 10.0 / 169, -450 * 10.0 / 169, 1600 * 10.0 / 169, 900 * 10.0 / 169);
        if (!pm.isNull()) {
            for (double y : {-55.0, -25.0}) {
                p.save();
                p.translate(6, y);
                p.rotate(90);
                p.drawPixmap(t, pm, QRectF(pm.rect()));
                p.restore();
            }
            const double jaw = gripperJawOffset(mech, angle);
            for (int s : {-1, 1}) {
                p.save();
                p.translate(10, 55 * s);
                p.rotate(s * jaw);
                p.drawPixmap(t, pm, QRectF(pm.rect()));
                p.restore();
            }
        }
    } else {
        p.save();
        p.rotate(angle);
        drawQueltaBeam(p, mech.value(QLatin1String("lengthPreset")).toString(QStringLiteral("short")));
        p.restore();
    }
    p.save();
    p.rotate(angle);
    p.setPen(pen(QColor("#721408"), 1.3));
    p.setBrush(QColor("#ce2a16"));
    p.drawEllipse(QPointF(0, 0), 3.1, 3.1);
    p.drawLine(QPointF(-2.3, 0), QPointF(2.3, 0));
    p.drawLine(QPointF(0, -2.3), QPointF(0, 2.3));
    p.restore();
    p.restore();
}

void drawQueltaChassis(QPainter &p, const QJsonObject &robot, double steering)
{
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
        p.rotate(chassis == QLatin1String("w2") ? 90 : chassis == QLatin1String("t2-sport") ? 0 : -90);
        p.drawPixmap(QRectF(-size / 2, -size / 2, size, size), pm, QRectF(pm.rect()));
        p.restore();
        return;
    }
    const double k = size / 1920;
    const QRectF wheels[2] = {QRectF(132, 48, 336, 154), QRectF(132, 920, 336, 160)};
    const QPointF pivots[2] = {QPointF(300, 225), QPointF(300, 908)};
    QPainterPath clip;
    clip.addRect(QRectF(-960 * k, -540 * k, 1920 * k, 1080 * k));
    for (const QRectF &w : wheels) {
        QPainterPath hole;
        hole.addRect(
            QRectF((960 - w.x() - w.width()) * k, (540 - w.y() - w.height()) * k, w.width() * k, w.height() * k));
        clip = clip.subtracted(hole);
    }
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.rotate(180);
    p.drawPixmap(QRectF(-960 * k, -540 * k, 1920 * k, 1080 * k), pm, QRectF(pm.rect()));
    p.restore();
    const QList<double> angles = ackermannWheelAngles(robot, steering);
    for (int i = 0; i < 2; ++i) {
        const QRectF &w = wheels[i];
        p.save();
        p.translate((960 - pivots[i].x()) * k, (540 - pivots[i].y()) * k);
        p.rotate(angles.value(i) + 180);
        p.drawPixmap(QRectF((w.x() - pivots[i].x()) * k, (w.y() - pivots[i].y()) * k, w.width() * k, w.height() * k),
                     pm, w);
        p.restore();
    }
}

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
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(7.8 * i - 48, 16 * k + 23), 1.5, 1.5);
    }
    const QJsonObject pins = robot.value(QLatin1String("arduinoPins")).toObject();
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
        const double reading = line.size() == 5 ? line.at(j).toDouble(100) : 100;
        const int value = std::clamp(int(std::lround(reading * 1.85 + 65)), 65, 250);
        p.setBrush(QColor::fromHsv(53, 135, value, 255));
        p.drawEllipse(QPointF(47.4, -44 + 22 * j), 3, 3);
    }
    p.restore();
}

// The artwork caches are shared by the threads that paint robots at once.
QPixmap artworkPixmap(const QString &path)
{
    static QMutex lock;
    static QHash<QString, QPixmap> cache;
    QMutexLocker locked(&lock);
    const auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return *it;
    registerArtwork();
    QPixmap pm;
    for (const QString &candidate : artworkCandidates(path)) {
        if (pm.load(candidate))
            break;
    }
    cache.insert(path, pm);
    return pm;
}

QPixmap trimmedArtworkPixmap(const QString &path)
{
    static QMutex lock;
    static QHash<QString, QPixmap> cache;
    QMutexLocker locked(&lock);
    const auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return *it;
    registerArtwork();
    QImage image;
    for (const QString &candidate : artworkCandidates(path)) {
        if (image.load(candidate))
            break;
    }
    QPixmap result;
    if (!image.isNull()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                if (qAlpha(line[x]) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right >= 0)
            result = QPixmap::fromImage(argb.copy(QRect(QPoint(left, top), QPoint(right, bottom))));
    }
    cache.insert(path, result);
    return result;
}

QRectF fitCentered(const QSizeF &size, const QRectF &rect)
{
    const double s = std::min(rect.width() / size.width(), rect.height() / size.height());
    QRectF r(0, 0, size.width() * s, size.height() * s);
    r.moveCenter(rect.center());
    return r;
}

double robotSteering(const QJsonObject &robot)
{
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
    if (pm.isNull()) {
        p.setPen(pen(QColor("#687782"), 1));
        p.setBrush(QColor("#c4cbd0"));
        p.drawPath(polygonsToPath(carBodyPolygons(robot, steering)));
        return;
    }
    const QRectF s(307, 152, 1338, 794);
    const QRectF body(num(robot, "bodyOffsetX", 0) - length / 2, -width / 2, length, width);
    const QRectF t = fitCentered(s.size(), body);
    const QRectF parts[4] = {QRectF(1222, 151, 248, 145), QRectF(305, 188, 250, 143), QRectF(1222, 800, 248, 147),
                             QRectF(305, 767, 250, 143)};
    QPainterPath clip;
    clip.addRect(t);
    for (const QRectF &w : parts) {
        QPainterPath hole;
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
    const double d = num(drive, "wheelDiameter", num(robot, "wheelDiameter", 56));
    const double wd = num(drive, "wheelWidth", 28);
    const QList<double> angles = ackermannWheelAngles(robot, steering);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const double track = j == 0 ? frontTrack : rearTrack;
            p.save();
            p.translate(j == 0 ? front : rear, i == 0 ? -track / 2 : track / 2);
            p.rotate(j == 0 ? angles.value(i) : 0);
            const QRectF r(-d / 2, -wd / 2, d, wd);
            p.setPen(pen(QColor("#1d2023"), 0.8));
            p.setBrush(QColor("#303236"));
            p.drawRoundedRect(r, 2, 2);
            const QRectF &part = parts[2 * i + j];
            p.drawPixmap(fitCentered(part.size(), r), pm, part);
            p.restore();
        }
    }
}

void drawMechanism(QPainter &p, const QJsonObject &robot, bool selected, const QPalette &palette, double zoom,
                   const MechanismShape *shape)
{
    const QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
    if (mech.isEmpty())
        return;
    const double angle = mechanismAngleOf(robot, mech);
    const QList<QPolygonF> polygons = shape ? mechanismShapePolygons(*shape, angle, num(robot, "unoLiftAngle", 0))
                                            : mechanismPolygons(robot, angle, num(robot, "unoLiftAngle", 0));
    const QPainterPath outline = polygonsToPath(polygons);
    const QString type = mech.value(QLatin1String("type")).toString(QStringLiteral("fixed"));
    const bool custom = customMechanismGeometry(mech);
    if (isArduinoUnoRobot(robot)) {
        p.setPen(pen(QColor("#424e56"), 1));
        const qsizetype n = polygons.size();
        for (qsizetype i = 0; i < n; ++i) {
            p.setBrush(QColor(i == n - 2 ? "#df9032" : i == n - 1 ? "#2595a7" : "#616c75"));
            p.drawPolygon(polygons[i], Qt::OddEvenFill);
        }
    } else if ((usesQueltaGeometry(robot) || usesClawArtwork(robot)) && !custom) {
        drawQueltaMechanism(p, robot);
    } else if (custom) {
        p.setPen(pen(QColor("#667780"), 1));
        p.setBrush(QColor("#d4d9dd"));
        p.drawPath(outline);
    } else {
        p.save();
        p.translate(num(mech, "x", num(robot, "bodyLength", 124) / 2 + num(robot, "bodyOffsetX", 0)),
                    num(mech, "y", 0));
        p.rotate(num(mech, "angle", 0));
        if (type == QLatin1String("kicker")) {
            QString preset = mech.value(QLatin1String("lengthPreset"))
                                 .toString(mech.value(QLatin1String("kickerLength")).toString(QStringLiteral("short")));
            double scale = 1;
            if (mech.contains(QLatin1String("length")) && !mech.contains(QLatin1String("lengthPreset"))
                && !mech.contains(QLatin1String("kickerLength")))
                scale = num(mech, "length", 64) / 57.6;
            p.setPen(pen(QColor("#697780"), 0.8));
            p.setBrush(QColor("#a8afb4"));
            p.drawRoundedRect(QRectF(-24, -16, 40, 32), 3, 3);
            p.rotate(angle);
            drawLegoBeam(p, preset, scale);
        } else if (type == QLatin1String("gripper")) {
            const double spread = num(mech, "width", num(mech, "jawSeparation", 24));
            QList<QPolygonF> frame;
            if (shape) {
                // The same parts on a mount at the robot's origin.
                MechanismShape atOrigin = *shape;
                atOrigin.mount = QPointF();
                atOrigin.mountAngle = 0;
                atOrigin.placedFixedParts = atOrigin.fixedParts;
                atOrigin.uno = false;
                frame = mechanismShapePolygons(atOrigin, angle, 0);
            } else {
                QJsonObject copy = robot;
                QJsonObject m = mech;
                m.insert(QStringLiteral("x"), 0);
                m.insert(QStringLiteral("y"), 0);
                m.insert(QStringLiteral("angle"), 0);
                copy.insert(QStringLiteral("mechanism"), m);
                frame = mechanismPolygons(copy, angle, 0);
            }
            QPainterPath f;
            f.setFillRule(Qt::WindingFill);
            for (qsizetype i = 0; i < std::min<qsizetype>(3, frame.size()); ++i) {
                f.addPolygon(frame[i]);
                f.closeSubpath();
            }
            p.setPen(pen(QColor("#5c656b"), 0.7));
            p.setBrush(QColor("#9ba2a8"));
            p.drawPath(f);
            const QPixmap pm = artworkPixmap(QStringLiteral(":/images/lego_gripper.png"));
            if (!pm.isNull()) {
                p.save();
                p.setClipPath(f, Qt::IntersectClip);
                p.rotate(90);
                const double k = 8.0 / 49;
                p.drawPixmap(QRectF(-508.5 * k, -408 * k, pm.width() * k, pm.height() * k), pm, QRectF(pm.rect()));
                p.restore();
            }
            const double jaw = shape ? gripperJawOffset(mech, angle, shape->jawSpan) : gripperJawOffset(mech, angle);
            for (int s : {-1, 1}) {
                p.save();
                p.translate(0, s * spread / 2);
                p.rotate(s * jaw);
                p.scale(1, -s);
                drawLegoBeam(p, QStringLiteral("medium"), 1);
                p.restore();
                p.setPen(pen(QColor("#535a60"), 0.8));
                p.setBrush(QColor("#f2f1ec"));
                p.drawEllipse(QPointF(0, s * spread / 2), 3.2, 3.2);
            }
        } else {
            const QString shape = mech.value(QLatin1String("shape")).toString(QStringLiteral("small"));
            const QString key = shape == QLatin1String("small") ? QStringLiteral("short")
                                : shape == QLatin1String("medium") || shape == QLatin1String("narrow")
                                    ? QStringLiteral("medium")
                                : shape == QLatin1String("extraLarge") ? QStringLiteral("extraLong")
                                                                       : QStringLiteral("long");
            const double w = num(mech, "width", 88);
            p.setPen(QPen(QColor("#d5d7d9"), 8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -w / 2), QPointF(0, w / 2));
            for (int s : {-1, 1}) {
                p.save();
                p.translate(0, s * w / 2);
                p.scale(1, -s);
                drawLegoBeam(p, key, 1);
                p.restore();
            }
        }
        p.restore();
    }
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(palette.color(QPalette::Highlight), 1.6 / zoom, Qt::DashLine));
        p.drawPath(outline);
    }
}

void drawSensorBeam(QPainter &p, const QJsonObject &sensor, const QJsonObject &value, bool selected, double zoom)
{
    const QJsonObject optical = value.value(QLatin1String("optical")).toObject();
    if (optical.isEmpty() || optical.value(QLatin1String("active")) != QJsonValue(true))
        return;
    const double d = std::max(0.0, num(optical, "distance", 0));
    const QString kind = sensorDrawKind(sensor);
    p.save();
    p.translate(kind == QLatin1String("touch") ? QPointF(sensorBoundingRect(sensor).right(), 0) : QPointF());
    if (kind == QLatin1String("ultrasonic") || kind == QLatin1String("laser") || kind == QLatin1String("ir")) {
        if (selected || optical.value(QLatin1String("detected")).toBool()) {
            const QColor c(kind == QLatin1String("ultrasonic") ? "#268fba" : "#d34e51");
            p.setPen(hairPen(withAlpha(c, 150), 1));
            const double half = num(optical, "beamHalfAngle", kind == QLatin1String("ultrasonic") ? 15 : 0);
            if (half > 0) {
                QPainterPath sector(QPointF(0, 0));
                sector.arcTo(QRectF(-d, -d, 2 * d, 2 * d), half, -2 * half);
                sector.closeSubpath();
                p.setBrush(withAlpha(c, 25));
                if (p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster) {
                    // On a picture in memory the faint fill goes without
                    // smoothing, which costs far less over its area; the
                    // smoothed outline drawn over it hides the steps.
                    const QPen outline = p.pen();
                    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
                    p.setRenderHint(QPainter::Antialiasing, false);
                    p.setPen(Qt::NoPen);
                    p.drawPath(sector);
                    p.setRenderHint(QPainter::Antialiasing, smooth);
                    p.setPen(outline);
                    p.setBrush(Qt::NoBrush);
                }
                p.drawPath(sector);
            } else {
                p.setBrush(Qt::NoBrush);
                p.drawLine(QPointF(0, 0), QPointF(d, 0));
            }
        }
    } else if (kind == QLatin1String("color")) {
        const double f = std::clamp(num(optical, "illuminationFactor", 0), 0.0, 1.0);
        const bool vex = str(sensor, "platform") == QLatin1String("vex");
        const bool spike = str(sensor, "controller") == QLatin1String("SPIKE");
        QString mode = QStringLiteral("reflected");
        if (!vex) {
            if (value.value(QLatin1String("mode")).isString())
                mode = str(value, "mode");
            else if (sensor.value(QLatin1String("mode")).isString())
                mode = str(sensor, "mode");
        }
        if (f > 0 && mode != QLatin1String("ambient")) {
            const bool tri = mode == QLatin1String("color") || mode == QLatin1String("rgbRaw")
                             || mode == QLatin1String("rgb") || spike;
            const QColor colors[3] = {QColor(vex     ? "#df8b30"
                                             : spike ? "#f1f6ff"
                                                     : "#e83c41"),
                                      QColor(spike ? "#f1f6ff" : "#31b65e"), QColor(spike ? "#f1f6ff" : "#4388e4")};
            const bool forward = str(optical, "direction") == QLatin1String("forward");
            const double halfAngle = num(optical, "beamHalfAngle", 7);
            const double footprint = num(optical, "footprintRadius", sensorFootprintRadius(sensor));
            for (int i = 0; i < (tri ? 3 : 1); ++i) {
                p.setPen(hairPen(withAlpha(colors[i], int(150 * f)), 0.8));
                p.setBrush(withAlpha(colors[i], int(65 * f)));
                if (forward) {
                    const double c = tri ? 4.0 * (i - 1) : 0;
                    const double h = tri ? halfAngle / 2 : halfAngle;
                    QPolygonF tri3{QPointF(0, 0), rotateVector(QPointF(d, 0), c - h),
                                   rotateVector(QPointF(d, 0), c + h)};
                    p.drawPolygon(tri3);
                } else {
                    const QPointF centre = tri ? QPointF(0, (i - 1) * 0.65 * footprint) : QPointF();
                    const double r = tri ? 0.7 * footprint : footprint;
                    p.drawEllipse(centre, r, r);
                }
            }
        }
    }
    p.restore();
}

double lightEffectLevel(int effect, int led, double t)
{
    const double off = 0.03;
    const int b = int(std::fmod(std::floor(6 * t), 8.0) + 8) % 8;
    const double c = 3 * t;
    const long long fc = (long long)std::floor(c);
    switch (effect) {
    case 2: return fc % 2 == 0 ? 1 : 0;
    case 3: return (0.5 - 0.5 * std::cos(2 * M_PI * t)) * 0.85 + 0.15;
    case 4: return led == b ? 1 : off;
    case 5: return led == (8 - b) % 8 ? 1 : off;
    case 6: return led == b || led == (b + 4) % 8 ? 1 : off;
    case 7: return led % 2 == ((fc % 2) + 2) % 2 ? 1 : off;
    case 8: return led <= ((long long)std::floor(4 * t) % 9 + 9) % 9 ? 1 : off;
    case 9: {
        const double s = std::sin((fc + 1) * 12.9898 + 78.233 * (led + 1)) * 43758.5453;
        const double e = s - std::floor(s);
        if (e > 0.72) {
            const double v = std::sin((c - fc) * M_PI);
            return v * v;
        }
        return off;
    }
    default: return 1;
    }
}

void drawQueltaDevice(QPainter &p, const QJsonObject &robot, const QJsonObject &sensor, const QJsonObject &value,
                      bool selected, double zoom)
{
    const QString type = str(sensor, "type");
    const int port = int(num(sensor, "port", 0));
    const QString key = QString::number(port);
    const QJsonObject devices = robot.value(QLatin1String("devices")).toObject();
    const QJsonObject settings = portEntry(robot, "deviceSettings", port);
    if (type == QLatin1String("sonar") || type == QLatin1String("laser") || type == QLatin1String("ir")) {
        const QJsonValue v = value.value(QLatin1String("value"));
        if (!v.isDouble() && !selected)
            return;
        double u = 0;
        if (v.isDouble())
            u = type == QLatin1String("laser") ? v.toDouble() : v.toDouble() * 10;
        else
            u = type == QLatin1String("sonar") ? 2500 : type == QLatin1String("ir") ? 800 : 2000;
        if (type == QLatin1String("sonar")) {
            p.setPen(hairPen(QColor(0, 137, 102, 128), 1));
            p.setBrush(QColor(0, 137, 102, 38));
            QPainterPath sector(QPointF(0, 0));
            sector.arcTo(QRectF(-u, -u, 2 * u, 2 * u), 15, -30);
            sector.closeSubpath();
            p.drawPath(sector);
        } else {
            p.setPen(hairPen(QColor(221, 17, 17, 153), 1));
            p.drawLine(QPointF(0, 0), QPointF(u, 0));
        }
    } else if (type == QLatin1String("light")) {
        const QJsonValue on = robot.value(QLatin1String("light_leds")).toObject().value(key);
        if (on.isBool() && !on.toBool())
            return;
        p.setPen(pen(QColor("#bc8900"), 0.75 / zoom));
        p.setBrush(QColor(255, 219, 53, 64));
        if (sensor.value(QLatin1String("direction")) == QJsonValue(QStringLiteral("forward"))) {
            QPainterPath sector(QPointF(0, 0));
            sector.arcTo(QRectF(-60, -60, 120, 120), 7, -14);
            sector.closeSubpath();
            p.drawPath(sector);
        } else {
            const double r = sensorHeightMm(sensor);
            p.drawEllipse(QPointF(0, 0), r, r);
        }
    } else if (type == QLatin1String("led")) {
        const int code = std::clamp(robot.value(QLatin1String("lamps")).toObject().value(key).toInt(0), 0, 7);
        if (code == 0)
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(deviceColor(code), 100));
        p.drawEllipse(QPointF(0, 0), 30, 30);
        p.setBrush(deviceColor(code));
        p.drawEllipse(QPointF(0, 0), 8, 8);
    } else if (type == QLatin1String("touch")) {
        if (value.value(QLatin1String("value")).toDouble(0) != 0)
            p.fillRect(QRectF(13, -7, 5, 14), QColor(255, 65, 59, 170));
    } else if (type == QLatin1String("line")) {
        const QJsonValue run = devices.value(QLatin1String("lineColors")).toObject().value(key);
        const QJsonArray codes = run.isArray() ? run.toArray() : settings.value(QLatin1String("lineColors")).toArray();
        static const double ys[7] = {-50, -25, -15, 0, 15, 25, 50};
        const double r = 0.18 * sensorHeightMm(sensor);
        QFont font(QStringLiteral("Segoe UI"));
        font.setPointSizeF(7);
        for (int i = 0; i < 7; ++i) {
            const int code = std::clamp(i < codes.size() ? codes.at(i).toInt(7) : 7, 0, 7);
            if (code != 0) {
                p.setPen(pen(deviceColor(code), 0.5 / zoom));
                p.setBrush(withAlpha(deviceColor(code), 153));
                p.drawEllipse(QPointF(0, ys[i]), r, r);
            }
            p.save();
            p.translate(7 + 9 / zoom, ys[i]);
            p.scale(1 / zoom, 1 / zoom);
            p.setFont(font);
            p.setPen(QColor("#333333"));
            p.drawText(QPointF(0, 0), QString::number(i + 1));
            p.restore();
        }
    } else if (type == QLatin1String("eye")) {
        const QJsonValue runMode = devices.value(QLatin1String("eyeModes")).toObject().value(key);
        const int mode = runMode.isDouble() ? runMode.toInt() : settings.value(QLatin1String("eyeMode")).toInt(0);
        const QJsonValue runColor = devices.value(QLatin1String("eyeColor")).toObject().value(key);
        const int colour = runColor.isDouble() ? runColor.toInt()
                           : settings.value(QLatin1String("eyeColor")).isDouble()
                               ? settings.value(QLatin1String("eyeColor")).toInt()
                               : 0xFF0000;
        const QJsonValue runColors = devices.value(QLatin1String("eyeColors")).toObject().value(key);
        const QJsonArray colours =
            runColors.isArray() ? runColors.toArray() : settings.value(QLatin1String("eyeColors")).toArray();
        const QPointF centre(-0.07343941248469932, -0.048899755501221165);
        const double t = num(robot, "time", 0) / 1000;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            const int code = mode != 0 ? colour : (i < colours.size() ? colours.at(i).toInt(0) : 0);
            if (code == 0)
                continue;
            const double a = 45.0 * i - 90;
            QPolygonF segment;
            for (int j = 0; j <= 8; ++j)
                segment << rotateDegrees(QPointF(14.3, 0), a - 14.9 + 29.8 * j / 8) + centre;
            for (int j = 8; j >= 0; --j)
                segment << rotateDegrees(QPointF(10.1, 0), a - 14.9 + 29.8 * j / 8) + centre;
            QColor c = QColor::fromRgb(QRgb(code & 0xFFFFFF));
            p.setBrush(withAlphaF(c, lightEffectLevel(mode, i, t)));
            p.drawPolygon(segment, Qt::OddEvenFill);
        }
    }
}

QString sensorPortLabel(const QJsonObject &robot, int port)
{
    if (isVexRobot(robot))
        return QString::number(port);
    if (str(robot, "controller") == QLatin1String("SPIKE") && port >= 1 && port <= 26)
        return QString(QChar(u'A' + (port - 1)));
    return QStringLiteral("S%1").arg(port);
}

int canvasSensorPortCount(const QJsonObject &robot)
{
    if (isQueltaRobot(robot))
        return qlSensorPortCount(robot);
    const QString controller = str(robot, "controller");
    return controller == QLatin1String("SPIKE") ? 6 : 4;
}

int canvasMotorPortCount(const QJsonObject &robot)
{
    if (isQueltaRobot(robot))
        return qlMotorPortCount(robot);
    const QString controller = str(robot, "controller");
    return controller == QLatin1String("SPIKE") ? 6 : controller == QLatin1String("NXT") ? 3 : 4;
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
            if (i > 0)
                std::rotate(kept.begin(), kept.begin() + qsizetype(i), kept.begin() + qsizetype(i) + 1);
            return;
        }
    }
    const double length = num(robot, "bodyLength", 124);
    *front = num(robot, "bodyOffsetX", 0) + length / 2;
    *reach = *front;
    for (const QJsonValue &v : sensorsValue.toArray()) {
        const QJsonObject s = v.toObject();
        QTransform t;
        t.translate(num(s, "x", 0), num(s, "y", 0));
        t.rotate(num(s, "angle", 0));
        const QRectF b = t.map(sensorShape(s)).boundingRect();
        if (b.top() <= 0 && b.bottom() >= 0 && b.right() <= *front + length)
            *reach = std::max(*reach, b.right());
    }
    if (kept.size() >= 32)
        kept.pop_back();
    kept.insert(kept.begin(), Entry{lengthValue, offsetValue, sensorsValue, *front, *reach});
}

} // namespace

double startMarkerLength(const QJsonObject &robot, double zoom)
{
    double front = 0, reach = 0;
    markerReach(robot, &front, &reach);
    return std::max(18.0, reach * zoom + (reach > front ? 18 : 10));
}

QColor startMarkerColor(int robotId)
{
    const int hue = ((robotId * 137 + 353) % 360 + 360) % 360;
    return QColor::fromHsv(hue, 230, 205, 255);
}

QJsonObject startPoseOf(const QJsonObject &robot)
{
    const QJsonObject pose = robot.value(QLatin1String("startPose")).toObject();
    if (!pose.isEmpty())
        return pose;
    QJsonObject own;
    for (const char *key : {"x", "y", "angle"}) {
        if (robot.contains(QLatin1String(key)))
            own.insert(QLatin1String(key), robot.value(QLatin1String(key)));
    }
    return own;
}

QJsonObject withRobotPose(QJsonObject scene, int robotId, const QPointF &position, double angle)
{
    QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    for (qsizetype i = 0; i < robots.size(); ++i) {
        QJsonObject r = robots.at(i).toObject();
        if (r.value(QLatin1String("id")).toInt(0) != robotId)
            continue;
        r.insert(QStringLiteral("startPose"), startPoseOf(r));
        r.insert(QStringLiteral("x"), position.x());
        r.insert(QStringLiteral("y"), position.y());
        r.insert(QStringLiteral("angle"), angle);
        robots.replace(i, r);
        scene.insert(QStringLiteral("robots"), robots);
        break;
    }
    return scene;
}

QString robotNameTag(const QJsonObject &robot)
{
    const QJsonValue name = robot.value(QLatin1String("name"));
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
    tag.width = fm.horizontalAdvance(tag.text);
    if (kept.size() >= 512)
        kept.clear();
    kept.insert(full, tag);
    return tag;
}

// What a sensor's description gives its picture, read once per robot and
// port while the description stays the same.
struct SensorLook
{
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
    return *kept.insert(key, look);
}

// A tag: a rounded box with a line of text. Where the painter only moves
// (no scale or turn), the tag is painted once into a picture per look and
// copied to whole pixels; elsewhere it is drawn directly.
struct TagLook
{
    QRectF box;
    double radius = 0;
    QColor frame; // invalid: no frame
    QColor fill, ink;
    QFont font;
    QString text;
    int flags = 0;
    double inset = 0;
};

struct TagKey
{
    QString text;
    QFont font;
    double width, height, radius, inset;
    int flags, dpiX, dpiY, hints;
    QRgb frame, fill, ink;
    bool operator==(const TagKey &) const = default;
};

size_t qHash(const TagKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width, k.height, k.radius, k.inset, k.flags, k.dpiX, k.dpiY, k.hints,
                      k.frame, k.fill, k.ink);
}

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
    if (t.type() > QTransform::TxTranslate || !device || !(tag.box.width() > 0 && tag.box.height() > 0)
        || tag.box.width() > 4096 || tag.box.height() > 4096) {
        drawTagDirect(p, tag, tag.box);
        return;
    }
    constexpr int margin = 2;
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
        QMutexLocker locked(&lock);
        picture = kept.value(key);
    }
    if (picture.isNull()) {
        picture = QImage(int(std::ceil(tag.box.width())) + 2 * margin, int(std::ceil(tag.box.height())) + 2 * margin,
                         QImage::Format_ARGB32_Premultiplied);
        picture.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
        picture.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
        picture.fill(Qt::transparent);
        QPainter on(&picture);
        on.setRenderHints(p.renderHints());
        drawTagDirect(on, tag, QRectF(QPointF(margin, margin), tag.box.size()));
        on.end();
        QMutexLocker locked(&lock);
        if (kept.size() >= 512)
            kept.clear();
        kept.insert(key, picture);
    }
    const QPointF at = t.map(tag.box.topLeft());
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(std::round(at.x()) - margin, std::round(at.y()) - margin), picture);
    p.restore();
}

// A text's width in a font, measured once per text.
double textWidth(const QFont &font, const QString &text)
{
    static QMutex lock;
    static QHash<std::pair<QFont, QString>, double> kept;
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
    QPointF pos;
    double heading;
    bool car;
    double length, width, offsetX, steering, time;
    QString controller;
    bool brand, vex;
    QRectF bodyRect;
};

// The rings of a sounding brand robot and the arcs of a playing tone.
void drawRobotSounds(QPainter &p, const QJsonObject &robot, const RobotFrame &r, double zoom)
{
    const QJsonObject sound = robot.value(QLatin1String("devices")).toObject().value(QLatin1String("sound")).toObject();
    if (r.brand && sound.value(QLatin1String("active")).toBool()) {
        const double phase = std::fmod(r.time / 500, 1.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(withAlphaF(QColor("#edb83e"), 0.75 * (1 - phase)), 1.7 / zoom));
        for (int i = 0; i < 3; ++i) {
            const double radius = 30 * (i + phase) + 0.7 * num(robot, "bodySize", 180);
            p.drawEllipse(QPointF(0, 0), radius, radius);
        }
    }
    const QJsonObject tone = robot.value(QLatin1String("tone")).toObject();
    if (tone.value(QLatin1String("active")).toBool()) {
        const double phase = std::fmod(r.time / 350, 1.0);
        const double k = std::clamp(num(tone, "volume", 60) / 100, 0.1, 1.0);
        p.setBrush(Qt::NoBrush);
        for (int j = 0; j < 3; ++j) {
            p.setPen(pen(withAlpha(QColor("#51b8ed"), int((140 - 30 * j) * k)), 2 / zoom));
            const double radius = 26 * (j + phase) + std::max(r.length, r.width) / 2 + 25;
            const QRectF circle(-radius, -radius, 2 * radius, 2 * radius);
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
    const double h = r.length / 2 + r.offsetX;
    p.drawLine(QPointF(h + 18, 0), QPointF(h + 44, 0));
    p.drawLine(QPointF(h + 44, 0), QPointF(h + 34, -7));
    p.drawLine(QPointF(h + 44, 0), QPointF(h + 34, 7));
}

// The body by the robot's kind: its artwork, or a plain outline.
void drawRobotBody(QPainter &p, const QJsonObject &robot, const RobotFrame &r)
{
    const QPixmap ev3Image = artworkPixmap(QStringLiteral(":/images/ev3_robot.png"));
    if (isArduinoUnoRobot(robot)) {
        drawUnoRobot(p, robot);
    } else if (r.vex) {
        const QJsonObject entry =
            vexFieldArtwork().value(QLatin1String("robots")).toObject().value(r.controller).toObject();
        QPixmap pm;
        if (robot.value(QLatin1String("frontSensorPlate")).toBool())
            pm = artworkPixmap(QStringLiteral(":/vex/field/") + str(entry, "image"));
        if (!pm.isNull()) {
            const QJsonValue rect = entry.value(QLatin1String("rect"));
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
    } else if (r.controller == QLatin1String("NXT") && !r.car) {
        drawNamedImage(p, QStringLiteral(":/images/nxt_robot.png"), nxtArtworkOffsetX(robot), nxtArtworkScale(robot),
                       QPointF(480, 520));
    } else if (r.controller == QLatin1String("SPIKE") && !r.car) {
        drawNamedImage(p, QStringLiteral(":/images/spike_robot.png"), spikeArtworkOffsetX(robot),
                       spikeArtworkScale(robot), QPointF(548, 323));
    } else if (r.car) {
        drawRallyCar(p, robot, r.steering);
    } else if (!ev3Image.isNull()) {
        p.save();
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
        static const double a[9] = {74, 229, 549, 769, 959, 1150, 1370, 1690, 1846};
        static const double b[9] = {-65, -50, -25, -15, 0, 15, 25, 50, 65};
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
    const QJsonArray lights = robot.value(QLatin1String("spike"))
                                  .toObject()
                                  .value(QLatin1String("sensorOutputs"))
                                  .toObject()
                                  .value(QString::number(port - 1))
                                  .toArray();
    static const double ys[4] = {-21, -9, 9, 21};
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
    p.rotate(-r.heading);
    p.scale(1 / zoom, 1 / zoom);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(8);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    const QString label = sensorPortLabel(robot, port);
    QString name = str(s, "name");
    if (name.isEmpty())
        name = robot.value(QLatin1String("sensorNames")).toObject().value(QString::number(port)).toString();
    const SensorTag tag = sensorTag(font, name.isEmpty() ? label : QStringLiteral("%1 · %2").arg(label, name));
    const double w = tag.width + 10;
    const double below = r.vex ? look.bounds.bottom() : look.bounds.height() / 2;
    TagLook tagLook;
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
    const bool beamSelected = selected && port == selectedSensorPort;
    const QJsonObject v = values.value(QString::number(port)).toObject();
    const SensorLook look = sensorLook(robot, port, s);
    p.save();
    p.translate(num(s, "x", 0), num(s, "y", 0));
    p.rotate(num(s, "angle", 0));
    const bool vexDownColor = look.downColor;
    if (r.vex && !vexDownColor)
        drawSensorBeam(p, s, v, beamSelected, zoom);
    drawSensorArtwork(p, s, look, r.brand, palette);
    if (r.controller == QLatin1String("SPIKE") && str(s, "type") == QLatin1String("ultrasonic"))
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
    p.restore();
    drawSensorTag(p, robot, s, port, look, r, palette, zoom);
}

// The robot's name under it, upright and in widget pixels.
void drawRobotNameTag(QPainter &p, const QJsonObject &robot, const RobotFrame &r, bool selected,
                      const QPalette &palette, double zoom)
{
    p.save();
    p.translate(r.pos + QPointF(0, 25 / zoom + r.bodyRect.height() / 2));
    p.scale(1 / zoom, 1 / zoom);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(9);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    const QString tag = robotNameTag(robot);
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
    if (selected && selectedSensorPort == -1)
        drawRobotSelection(p, r, palette, zoom);
    drawRobotBody(p, robot, r);
    const QJsonObject values = robot.value(QLatin1String("sensorValues")).toObject();
    for (const QJsonValue &sensor : robot.value(QLatin1String("sensors")).toArray())
        drawRobotSensor(p, robot, sensor.toObject(), values, r, selected, selectedSensorPort, palette, zoom);
    drawMechanism(p, robot, selectedSensorPort == -2, palette, zoom, shape);
    p.restore();
    drawRobotNameTag(p, robot, r, selected, palette, zoom);
}

} // namespace studio::canvasdetail
