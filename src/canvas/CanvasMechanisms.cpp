// The mechanisms on a robot: claws, grippers and kickers of both platforms.
#include "canvas/CanvasDetail.h"
#include "canvas/CanvasRobotDrawing.h"

#include "core/PlatformCatalog.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"

#include <QJsonArray>
#include <QPainter>

#include <cmath>

namespace studio::canvasdetail {

namespace {

// Ties a beam picture to drawing units, so that pictures of different resolution come out at one
// scale.
struct LegoBeamArtwork
{
    QString file;
    // The picture pixel that lands on the drawing origin, which is the point the beam turns about.
    QPointF anchor;
    // Picture pixels that correspond to 8 drawing units.
    double pitch;
};

// The key is normalised before matching, and a result other than the three named here takes the
// short beam. Anchor and pitch are measured on the particular picture, so replacing an image means
// updating both.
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
    // Converts picture pixels to drawing units. For the medium beam 8 / 96 is 1/12, so its anchor
    // (138, 237) puts the picture's corner at (-11.5, -19.75) and the anchor itself at the origin.
    const double k = 8 / art.pitch * scale;
    if (!pm.isNull()) {
        p.drawPixmap(QRectF(-art.anchor.x() * k, -art.anchor.y() * k, pm.width() * k, pm.height() * k), pm,
                     QRectF(pm.rect()));
        return;
    }
    // Without the picture, the beam is drawn as a thick round-ended line through its outline
    // points, with the same scale applied.
    const QList<QPointF> outline = beamOutline(normalizeBeamLength(key));
    p.setPen(QPen(QColor("#d7d9dc"), 8 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (qsizetype i = 1; i < outline.size(); ++i)
        p.drawLine(outline[i - 1] * scale, outline[i] * scale);
}

// The robot's current angle wins over the mechanism's initial one; with neither the angle is 0.
double mechanismAngleOf(const QJsonObject &robot, const QJsonObject &mech)
{
    return num(robot, "mechanismAngle", num(mech, "initialAngle", 0));
}

// Tells whether the mechanism departs from what the stock pictures can show: its own polygons or
// points, or a gripper whose length or jaw width is not the default 64 or 8. Non-Uno robots then
// get the plain computed outline instead. A fixed mechanism that names no shape counts as custom
// too.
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
    // An unknown preset or missing picture draws nothing here; there is no line fallback like the
    // one in drawLegoBeam.
    if (pm.isNull() || anchor.size() != 2)
        return;
    // Here one pitch is 10 drawing units, against 8 for the LEGO beams.
    const double k = 10 / num(preset, "pitch", 184);
    p.save();
    p.rotate(180);
    // The mirror is set after the rotation, so it acts on the picture first and the half turn
    // follows.
    if (preset.value(QLatin1String("mirrorY")).toBool(false))
        p.scale(1, -1);
    p.drawPixmap(QRectF(-anchor[0].toDouble(0) * k, -anchor[1].toDouble(0) * k, pm.width() * k, pm.height() * k), pm,
                 QRectF(pm.rect()));
    p.restore();
}

void drawQueltaMechanism(QPainter &p, const QJsonObject &robot)
{
    QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
    // Works on a local copy, so the robot's JSON is untouched; the tagged copy is what
    // gripperJawOffset receives below.
    mech.insert(QStringLiteral("platform"), QStringLiteral("quelta"));
    const QString type = mech.value(QLatin1String("type")).toString(QStringLiteral("fixed"));
    const double angle = mechanismAngleOf(robot, mech);
    p.save();
    // Without an explicit x the mount is at the body's end: a length of 180 and no offset give 90.
    // Translating before rotating makes the mechanism's angle turn it about the mount instead of
    // the robot's origin.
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
        // Pixel (124, 450) of the picture lands on the origin at 10 units per 169 pixels. The size
        // is fixed at 1600 by 900 picture pixels, so another image would be stretched to fit it.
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
            // The jaws sit at y -55 and 55 and turn by opposite amounts: an offset of 10 gives -10
            // and 10 degrees, so they open and close symmetrically.
            for (int s : {-1, 1}) {
                p.save();
                p.translate(10, 55 * s);
                p.rotate(s * jaw);
                p.drawPixmap(t, pm, QRectF(pm.rect()));
                p.restore();
            }
        }
    } else {
        // Any type other than fixed or gripper ends up here as a single beam turned by the current
        // angle.
        p.save();
        p.rotate(angle);
        drawQueltaBeam(p, mech.value(QLatin1String("lengthPreset")).toString(QStringLiteral("short")));
        p.restore();
    }
    // The hub is drawn last so that it covers the beams, and it turns with the angle so that its
    // cross shows the movement.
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

} // namespace

namespace {

// The Uno's mechanism: its parts, the last two in colours of their own.
void drawUnoMechanism(QPainter &p, const QList<QPolygonF> &polygons)
{
    p.setPen(pen(QColor("#424e56"), 1));
    const qsizetype n = polygons.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Colours go by position, so the order in which the polygons are built matters. The index
        // is signed: with a single polygon n - 2 is -1 and matches nothing, leaving just the last
        // colour in use.
        p.setBrush(QColor(i == n - 2 ? "#df9032" : i == n - 1 ? "#2595a7" : "#616c75"));
        p.drawPolygon(polygons[i], Qt::OddEvenFill);
    }
}

void drawLegoKicker(QPainter &p, const QJsonObject &mech, double angle)
{
    QString preset = mech.value(QLatin1String("lengthPreset"))
                         .toString(mech.value(QLatin1String("kickerLength")).toString(QStringLiteral("short")));
    double scale = 1;
    // A plain length stretches the beam only when no preset names one; 115.2, for instance, gives
    // a scale of 2. If a preset is present, the length is ignored.
    if (mech.contains(QLatin1String("length")) && !mech.contains(QLatin1String("lengthPreset"))
        && !mech.contains(QLatin1String("kickerLength")))
        scale = num(mech, "length", 64) / 57.6;
    p.setPen(pen(QColor("#697780"), 0.8));
    p.setBrush(QColor("#a8afb4"));
    p.drawRoundedRect(QRectF(-24, -16, 40, 32), 3, 3);
    // Set after the body is drawn, so the body stays still and the beam swings. The rotation is
    // undone by the restore in drawLegoMechanism.
    p.rotate(angle);
    drawLegoBeam(p, preset, scale);
}

// The gripper's parts on a mount at the robot's origin (its first three are the frame).
QList<QPolygonF> gripperFrame(const QJsonObject &robot, const QJsonObject &mech, double angle,
                              const MechanismShape *shape)
{
    // The painter already stands at the mount, so the mount's position and angle are cleared in a
    // copy; otherwise they would be applied twice. The placed parts are reset to the unplaced ones
    // for the same reason.
    if (shape) {
        MechanismShape atOrigin = *shape;
        atOrigin.mount = QPointF();
        atOrigin.mountAngle = 0;
        atOrigin.placedFixedParts = atOrigin.fixedParts;
        atOrigin.uno = false;
        return mechanismShapePolygons(atOrigin, angle, 0);
    }
    // With no prepared shape, the same reset is made on a copy of the JSON before the polygons are
    // computed.
    QJsonObject copy = robot;
    QJsonObject m = mech;
    m.insert(QStringLiteral("x"), 0);
    m.insert(QStringLiteral("y"), 0);
    m.insert(QStringLiteral("angle"), 0);
    copy.insert(QStringLiteral("mechanism"), m);
    return mechanismPolygons(copy, angle, 0);
}

void drawLegoGripper(QPainter &p, const QJsonObject &robot, const QJsonObject &mech, double angle,
                     const MechanismShape *shape)
{
    const double spread = num(mech, "width", num(mech, "jawSeparation", 24));
    const QList<QPolygonF> frame = gripperFrame(robot, mech, angle, shape);
    QPainterPath f;
    // Winding fill keeps overlaps between parts of the same direction solid, where the default
    // odd-even rule would cut holes in them.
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
        // The clip is set before the rotation, so it stays in the mount's frame and trims the
        // picture to the frame parts.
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
        // Flips the beam for the jaw at positive y and leaves the other as it is, making the two
        // mirror images. A spread of 24 puts their pivots at y -12 and 12.
        p.scale(1, -s);
        drawLegoBeam(p, QStringLiteral("medium"), 1);
        p.restore();
        p.setPen(pen(QColor("#535a60"), 0.8));
        p.setBrush(QColor("#f2f1ec"));
        p.drawEllipse(QPointF(0, s * spread / 2), 3.2, 3.2);
    }
}

// Fixed claws: two beams of the shape's length on a cross bar.
void drawLegoClaw(QPainter &p, const QJsonObject &mech)
{
    const QString shape = mech.value(QLatin1String("shape")).toString(QStringLiteral("small"));
    // Maps the claw's shape to a beam length; names not listed here, and so any unknown one, get
    // the long beam.
    const QString key = shape == QLatin1String("small") ? QStringLiteral("short")
                        : shape == QLatin1String("medium") || shape == QLatin1String("narrow")
                            ? QStringLiteral("medium")
                        : shape == QLatin1String("extraLarge") ? QStringLiteral("extraLong")
                                                               : QStringLiteral("long");
    const double w = num(mech, "width", 88);
    p.setPen(QPen(QColor("#d5d7d9"), 8, Qt::SolidLine, Qt::RoundCap));
    // The bar goes first so that the beams cover its ends. The default width of 88 puts them at y
    // -44 and 44.
    p.drawLine(QPointF(0, -w / 2), QPointF(0, w / 2));
    for (int s : {-1, 1}) {
        p.save();
        p.translate(0, s * w / 2);
        p.scale(1, -s);
        drawLegoBeam(p, key, 1);
        p.restore();
    }
}

// A LEGO mechanism drawn from its pictures, in the mount's frame.
void drawLegoMechanism(QPainter &p, const QJsonObject &robot, const QJsonObject &mech, double angle,
                       const MechanismShape *shape)
{
    const QString type = mech.value(QLatin1String("type")).toString(QStringLiteral("fixed"));
    p.save();
    // The mount defaults to the body's end as in drawQueltaMechanism, but with a default length of
    // 124, so x is 62 when there is no offset.
    p.translate(num(mech, "x", num(robot, "bodyLength", 124) / 2 + num(robot, "bodyOffsetX", 0)), num(mech, "y", 0));
    p.rotate(num(mech, "angle", 0));
    if (type == QLatin1String("kicker"))
        drawLegoKicker(p, mech, angle);
    else if (type == QLatin1String("gripper"))
        drawLegoGripper(p, robot, mech, angle, shape);
    else
        drawLegoClaw(p, mech);
    p.restore();
}

} // namespace

// Expects the painter in the robot's frame, where the polygons are given. A null shape means the
// geometry is computed from the JSON; a given one must belong to this same robot, as it replaces
// that computation.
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
    const bool custom = customMechanismGeometry(mech);
    // The order of the tests matters: an Uno robot is drawn from its polygons even with custom
    // geometry, while on the others custom geometry rules out both picture-based drawings.
    if (isArduinoUnoRobot(robot)) {
        drawUnoMechanism(p, polygons);
    } else if ((usesQueltaGeometry(robot) || usesClawArtwork(robot)) && !custom) {
        drawQueltaMechanism(p, robot);
    } else if (custom) {
        p.setPen(pen(QColor("#667780"), 1));
        p.setBrush(QColor("#d4d9dd"));
        p.drawPath(outline);
    } else {
        drawLegoMechanism(p, robot, mech, angle, shape);
    }
    // The frame follows the computed polygons even when the mechanism was drawn from pictures. It
    // relies on the drawing functions having restored the painter to the robot's frame.
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(palette.color(QPalette::Highlight), 1.6 / zoom, Qt::DashLine));
        p.drawPath(outline);
    }
}

} // namespace studio::canvasdetail
