// Sensor beams, Quelta devices and lights, and the port labels of a robot.
#include "canvas/CanvasDetail.h"
#include "core/RobotKinds.h"
#include "canvas/CanvasRobotDrawing.h"

#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "devices/SensorCatalog.h"
#include "world/SensorGeometry.h"

#include <QJsonArray>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace studio::canvasdetail {

namespace {

// Sonar sector, laser or IR ray to the reading (a default reach when there is none).
void drawRangeBeam(QPainter &p, const QString &type, const QJsonObject &value, bool selected)
{
    // The painter must already be at the sensor with +x along the beam, since everything here is
    // drawn from (0, 0). With no numeric reading, only a selected sensor shows a beam.
    const QJsonValue v = value.value(QLatin1String("value"));
    if (!v.isDouble() && !selected)
        return;
    double u = 0;
    // A laser reading is used as it stands and the others are multiplied by 10, so a sonar reading
    // of 25 draws 250 units. The default reaches below are already in drawing units.
    if (v.isDouble())
        u = type == QLatin1String("laser") ? v.toDouble() : v.toDouble() * 10;
    else
        u = type == QLatin1String("sonar") ? 2500 : type == QLatin1String("ir") ? 800 : 2000;
    if (type == QLatin1String("sonar")) {
        p.setPen(hairPen(QColor(0, 137, 102, 128), 1));
        p.setBrush(QColor(0, 137, 102, 38));
        QPainterPath sector(QPointF(0, 0));
        // Qt takes arc angles in degrees from the +x axis, so starting at 15 and sweeping -30
        // centres the sector on the beam. arcTo joins the origin to the arc, and closing the path
        // adds the other edge.
        sector.arcTo(QRectF(-u, -u, 2 * u, 2 * u), 15, -30);
        sector.closeSubpath();
        p.drawPath(sector);
    } else {
        p.setPen(hairPen(QColor(221, 17, 17, 153), 1));
        p.drawLine(QPointF(0, 0), QPointF(u, 0));
    }
}

void drawLightGlow(QPainter &p, const QJsonObject &robot, const QJsonObject &sensor, const QString &key, double zoom)
{
    const QJsonValue on = robot.value(QLatin1String("light_leds")).toObject().value(key);
    // Only an explicit false hides the glow; a port with no entry counts as lit.
    if (on.isBool() && !on.toBool())
        return;
    // Dividing by zoom cancels the scale of a painter zoomed by that factor, so the outline keeps
    // its width on screen.
    p.setPen(pen(QColor("#bc8900"), 0.75 / zoom));
    p.setBrush(QColor(255, 219, 53, 64));
    if (sensor.value(QLatin1String("direction")) == QJsonValue(QStringLiteral("forward"))) {
        QPainterPath sector(QPointF(0, 0));
        sector.arcTo(QRectF(-60, -60, 120, 120), 7, -14);
        sector.closeSubpath();
        p.drawPath(sector);
    } else {
        // A light not facing forward gets a spot as wide in radius as its height, so a height of
        // 20 gives a radius of 20.
        const double r = sensorHeightMm(sensor);
        p.drawEllipse(QPointF(0, 0), r, r);
    }
}

void drawLamp(QPainter &p, const QJsonObject &robot, const QString &key)
{
    // A missing or non-integer entry becomes 0, which draws nothing. Numbers outside the range are
    // pulled in, so 9 is drawn as 7.
    const int code = std::clamp(robot.value(QLatin1String("lamps")).toObject().value(key).toInt(0), 0, 7);
    if (code == 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(deviceColor(code), 100));
    p.drawEllipse(QPointF(0, 0), 30, 30);
    p.setBrush(deviceColor(code));
    p.drawEllipse(QPointF(0, 0), 8, 8);
}

// The line sensor's seven cells in the run's colours (or the set ones), numbered.
void drawLineCells(QPainter &p, const QJsonObject &sensor, const QJsonObject &devices, const QJsonObject &settings,
                   const QString &key, double zoom)
{
    // A run array wins even when it is empty; the set colours count only if the run has no array
    // for this port.
    const QJsonValue run = devices.value(QLatin1String("lineColors")).toObject().value(key);
    const QJsonArray codes = run.isArray() ? run.toArray() : settings.value(QLatin1String("lineColors")).toArray();
    static const double ys[7] = {-50, -25, -15, 0, 15, 25, 50};
    // The spot grows with mounting height: at 50 the radius is 9.
    const double r = 0.18 * sensorHeightMm(sensor);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(7);
    for (int i = 0; i < 7; ++i) {
        // Cells beyond the end of the array, or without an integer, fall back to code 7. Code 0
        // leaves out the spot, but the number is still drawn.
        const int code = std::clamp(i < codes.size() ? codes.at(i).toInt(7) : 7, 0, 7);
        if (code != 0) {
            p.setPen(pen(deviceColor(code), 0.5 / zoom));
            p.setBrush(withAlpha(deviceColor(code), 153));
            p.drawEllipse(QPointF(0, ys[i]), r, r);
        }
        p.save();
        // The gap is 7 drawing units plus 9 screen units, so at zoom 2 the label starts at x =
        // 11.5. The move must come before the inverse scale, which keeps the text size constant
        // and would otherwise shrink the offset too.
        p.translate(7 + 9 / zoom, ys[i]);
        p.scale(1 / zoom, 1 / zoom);
        p.setFont(font);
        p.setPen(QColor("#333333"));
        p.drawText(QPointF(0, 0), QString::number(i + 1));
        p.restore();
    }
}

// The eye's eight segments in the run's colours (or the set ones), lit by its effect.
void drawEyeRing(QPainter &p, const QJsonObject &robot, const QJsonObject &devices, const QJsonObject &settings,
                 const QString &key)
{
    const QJsonValue runMode = devices.value(QLatin1String("eyeModes")).toObject().value(key);
    // Mode 0 colours each segment from the array; any other mode uses the single colour for the
    // whole ring. For each value the run's entry goes before the setting.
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
        // A colour of 0 means unlit, and so does a segment missing from the array. In a non-zero
        // mode, colour 0 therefore leaves the whole ring undrawn.
        const int code = mode != 0 ? colour : (i < colours.size() ? colours.at(i).toInt(0) : 0);
        if (code == 0)
            continue;
        // Segments sit 45 degrees apart and span 14.9 to either side of their middle, leaving gaps
        // of 15.2. Segment 0 runs from -104.9 to -75.1.
        const double a = 45.0 * i - 90;
        QPolygonF segment;
        for (int j = 0; j <= 8; ++j)
            segment << rotateDegrees(QPointF(14.3, 0), a - 14.9 + 29.8 * j / 8) + centre;
        // The inner arc is walked backwards so that the 18 points form one outline that does not
        // cross itself.
        for (int j = 8; j >= 0; --j)
            segment << rotateDegrees(QPointF(10.1, 0), a - 14.9 + 29.8 * j / 8) + centre;
        // Only the low 24 bits carry the colour; the opacity comes from the effect level alone.
        QColor c = QColor::fromRgb(QRgb(code & 0xFFFFFF));
        p.setBrush(withAlphaF(c, lightEffectLevel(mode, i, t)));
        p.drawPolygon(segment, Qt::OddEvenFill);
    }
}

// A ranging sensor's beam, shown while selected or while it sees something:
// a faint sector of its half angle, or a line.
void drawRangingBeam(QPainter &p, const QJsonObject &optical, const QString &kind, bool selected, double d)
{
    if (selected || optical.value(QLatin1String("detected")).toBool()) {
        const QColor c(kind == QLatin1String("ultrasonic") ? "#268fba" : "#d34e51");
        p.setPen(hairPen(withAlpha(c, 150), 1));
        // Without a stored angle, ultrasonic gets a sector 30 degrees wide in total and the other
        // kinds get a plain line.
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
                // The caller's smoothing setting is kept and put back before the outline is drawn,
                // as the outline relies on it.
                const bool smooth = p.testRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::NoPen);
                p.drawPath(sector);
                p.setRenderHint(QPainter::Antialiasing, smooth);
                p.setPen(outline);
                // The fill is already painted, so the shared drawPath below must only stroke. With
                // the brush still set, the translucent area would be laid down twice and look
                // darker.
                p.setBrush(Qt::NoBrush);
            }
            p.drawPath(sector);
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(0, 0), QPointF(d, 0));
        }
    }
}

// A colour sensor's light, fading with its illumination: one or three
// beams forward, or spots on the floor.
void drawColourLight(QPainter &p, const QJsonObject &sensor, const QJsonObject &value, const QJsonObject &optical,
                     double d)
{
    // A missing factor counts as 0, so no light is drawn. The clamp also keeps the alpha values
    // below within range.
    const double f = std::clamp(num(optical, "illuminationFactor", 0), 0.0, 1.0);
    const bool vex = recordPlatform(sensor) == RobotPlatform::Vex;
    const bool spike = robotController(sensor) == Controller::Spike;
    QString mode = QStringLiteral("reflected");
    // For VEX the mode stays "reflected" whatever the records say. Otherwise the mode in the
    // reading goes before the one set on the sensor.
    if (!vex) {
        if (value.value(QLatin1String("mode")).isString())
            mode = str(value, "mode");
        else if (sensor.value(QLatin1String("mode")).isString())
            mode = str(sensor, "mode");
    }
    if (f > 0 && mode != QLatin1String("ambient")) {
        const bool tri =
            mode == QLatin1String("color") || mode == QLatin1String("rgbRaw") || mode == QLatin1String("rgb") || spike;
        // A single beam uses only the first colour, so the other two matter just when three are
        // drawn.
        const QColor colors[3] = {QColor(vex     ? "#df8b30"
                                         : spike ? "#f1f6ff"
                                                 : "#e83c41"),
                                  QColor(spike ? "#f1f6ff" : "#31b65e"), QColor(spike ? "#f1f6ff" : "#4388e4")};
        const bool forward = str(optical, "direction") == QLatin1String("forward");
        const double halfAngle = num(optical, "beamHalfAngle", 7);
        const double footprint = num(optical, "footprintRadius", sensorFootprintRadius(sensor));
        for (int i = 0; i < (tri ? 3 : 1); ++i) {
            // Outline and fill fade together: a factor of 0.5 gives alphas of 75 and 32.
            p.setPen(hairPen(withAlpha(colors[i], int(150 * f)), 0.8));
            p.setBrush(withAlpha(colors[i], int(65 * f)));
            if (forward) {
                const double c = tri ? 4.0 * (i - 1) : 0;
                // Three beams are half as wide and set 4 degrees apart. With the default angle of
                // 7 they cover -7.5 to -0.5, -3.5 to 3.5 and 0.5 to 7.5, so neighbours overlap.
                const double h = tri ? halfAngle / 2 : halfAngle;
                QPolygonF tri3{QPointF(0, 0), rotateVector(QPointF(d, 0), c - h), rotateVector(QPointF(d, 0), c + h)};
                p.drawPolygon(tri3);
            } else {
                // The three spots overlap sideways: a footprint of 10 puts centres at -6.5, 0 and
                // 6.5 with radius 7.
                const QPointF centre = tri ? QPointF(0, (i - 1) * 0.65 * footprint) : QPointF();
                const double r = tri ? 0.7 * footprint : footprint;
                p.drawEllipse(centre, r, r);
            }
        }
    }
}

} // namespace

void drawSensorBeam(QPainter &p, const QJsonObject &sensor, const QJsonObject &value, bool selected, double zoom)
{
    const QJsonObject optical = value.value(QLatin1String("optical")).toObject();
    // The flag must be the boolean true; a missing flag or a number draws nothing.
    if (optical.isEmpty() || optical.value(QLatin1String("active")) != QJsonValue(true))
        return;
    const double d = std::max(0.0, num(optical, "distance", 0));
    const QString kind = sensorDrawKind(sensor);
    p.save();
    p.translate(kind == QLatin1String("touch") ? QPointF(sensorBoundingRect(sensor).right(), 0) : QPointF());
    if (kind == QLatin1String("ultrasonic") || kind == QLatin1String("laser") || kind == QLatin1String("ir"))
        drawRangingBeam(p, optical, kind, selected, d);
    else if (kind == QLatin1String("color"))
        drawColourLight(p, sensor, value, optical, d);
    p.restore();
}

// Returns the opacity, from 0 to 1, of one of eight lights at time t. It keeps no state, so the
// same arguments give the same picture on each repaint.
double lightEffectLevel(int effect, int led, double t)
{
    const double off = 0.03;
    // The step advances six times per unit of t and wraps at eight: t = 1.5 gives floor 9, so
    // light 1. Adding 8 before the last remainder keeps a negative t in range.
    const int b = int(std::fmod(std::floor(6 * t), 8.0) + 8) % 8;
    const double c = 3 * t;
    const long long fc = (long long)std::floor(c);
    switch (effect) {
    case 2: return fc % 2 == 0 ? 1 : 0;
    // One slow pulse per unit of t, between 0.15 and 1, so the light never goes fully dark.
    case 3: return (0.5 - 0.5 * std::cos(2 * M_PI * t)) * 0.85 + 0.15;
    case 4: return led == b ? 1 : off;
    // Runs the other way round from effect 4: step 3 lights light 5. The remainder turns 8 back
    // into 0 at step 0.
    case 5: return led == (8 - b) % 8 ? 1 : off;
    case 6: return led == b || led == (b + 4) % 8 ? 1 : off;
    case 7: return led % 2 == ((fc % 2) + 2) % 2 ? 1 : off;
    // Fills the ring over nine steps. Step 0 lights only light 0, step 7 lights all eight, and
    // step 8 holds the full ring before it starts again.
    case 8: return led <= ((long long)std::floor(4 * t) % 9 + 9) % 9 ? 1 : off;
    case 9: {
        // The fraction of a large sine serves as a repeatable pseudo-random number for each light
        // and step. Lights above 0.72 swell and fade within the step, starting and ending at 0 so
        // that the change of step does not show as a jump.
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
    // Run data is keyed by the port number as text, so port 3 is looked up under "3".
    const QString key = QString::number(port);
    const QJsonObject devices = robot.value(QLatin1String("devices")).toObject();
    const QJsonObject settings = portEntry(robot, "deviceSettings", port);
    if (type == QLatin1String("sonar") || type == QLatin1String("laser") || type == QLatin1String("ir")) {
        drawRangeBeam(p, type, value, selected);
    } else if (type == QLatin1String("light")) {
        drawLightGlow(p, robot, sensor, key, zoom);
    } else if (type == QLatin1String("led")) {
        drawLamp(p, robot, key);
    } else if (type == QLatin1String("touch")) {
        // Only a non-zero number marks the sensor as pressed; a value of another type reads as 0.
        if (value.value(QLatin1String("value")).toDouble(0) != 0)
            p.fillRect(QRectF(13, -7, 5, 14), QColor(255, 65, 59, 170));
    } else if (type == QLatin1String("line")) {
        drawLineCells(p, sensor, devices, settings, key, zoom);
    } else if (type == QLatin1String("eye")) {
        drawEyeRing(p, robot, devices, settings, key);
    }
}

QString sensorPortLabel(const QJsonObject &robot, int port)
{
    if (isVexRobot(robot))
        return QString::number(port);
    // Letters cover ports 1 to 26, so port 3 becomes "C". A port outside that range falls through
    // to the "S" form, which keeps the label from running past "Z".
    if (robotController(robot) == Controller::Spike && port >= 1 && port <= 26)
        return QString(QChar(u'A' + (port - 1)));
    return QStringLiteral("S%1").arg(port);
}

int canvasSensorPortCount(const QJsonObject &robot)
{
    // Quelta robots take their count from their own record, so this test comes before the
    // controller name is read.
    if (isQueltaRobot(robot))
        return qlSensorPortCount(robot);
    const QString controller = str(robot, "controller");
    return controllerOf(controller) == Controller::Spike ? 6 : 4;
}

int canvasMotorPortCount(const QJsonObject &robot)
{
    if (isQueltaRobot(robot))
        return qlMotorPortCount(robot);
    const QString controller = str(robot, "controller");
    // Unlike the sensor count, NXT has its own case here with 3 motor ports; controllers other
    // than these two get 4.
    return controllerOf(controller) == Controller::Spike ? 6 : controllerOf(controller) == Controller::Nxt ? 3 : 4;
}

} // namespace studio::canvasdetail
