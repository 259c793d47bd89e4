// Floor sampling, light and colour readings, the sensor lookup for commands
// and the per-sensor view of the telemetry.

#include "world/World.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorModes.h"
#include "world/SensorGeometry.h"
#include "world/WorldHelpers.h"

#include <cmath>

namespace studio {

namespace {

// Presets mount colour sensors 10..83 mm high; a larger height would make the
// disc average (quadratic in the radius) stall the GUI thread.
constexpr double kMaxSamplingRadius = 100;

// Halves go up towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

// Averages the floor over a grid of points 4 scene units apart that lie inside the circle, each
// read with bilinear interpolation. floorScale converts scene units to image pixels, so the radius
// test works in scene units while the reads work in pixels.
QColor World::sampleFloorDisc(const QPointF &point, double radius) const
{
    const double s = floorScale;
    const QPointF origin(m_model.originX, m_model.originY);
    // The half pixel shift puts whole coordinates on pixel centres. A point at pixel position 3.5,
    // the middle of pixel 3, becomes 3.0 and reads that pixel alone with no blend.
    const QPointF m = (point - origin) * s - QPointF(0.5, 0.5);
    // A negative radius becomes 0, which leaves just the centre point.
    const double r = clampValue(radius, 0, kMaxSamplingRadius);
    const int n = int(std::ceil(r / 4));
    const double g = 4 * s;
    const int w = floorImage.width(), h = floorImage.height();
    // Outside the image the floor counts as white, so a disc that hangs over the edge blends
    // towards white instead of reading out of bounds.
    auto pixel = [&](int x, int y, double c[3]) {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            c[0] = c[1] = c[2] = 255;
            return;
        }
        const QRgb v = floorImage.pixel(x, y);
        c[0] = qRed(v);
        c[1] = qGreen(v);
        c[2] = qBlue(v);
    };
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            // Both sides are squared distances in scene units, 16 being the squared grid step.
            // With radius 10, n is 3: offset (2, 1) gives 80 and stays, (2, 2) gives 128 and is
            // dropped, and 21 points remain.
            if ((i * i + j * j) * 16.0 > r * r)
                continue;
            const double qx = m.x() + i * g, qy = m.y() + j * g;
            // Floor is needed because the coordinates can be negative near the left and top edges.
            // For -0.3 it gives -1 with a fraction of 0.7, while a plain cast would give 0 and a
            // negative fraction that breaks the blend.
            const int x0 = int(std::floor(qx)), y0 = int(std::floor(qy));
            const double fx = qx - x0, fy = qy - y0;
            double c00[3], c10[3], c01[3], c11[3];
            pixel(x0, y0, c00);
            pixel(x0 + 1, y0, c10);
            pixel(x0, y0 + 1, c01);
            pixel(x0 + 1, y0 + 1, c11);
            for (int k = 0; k < 3; ++k)
                sum[k] += fy * (c01[k] + fx * (c11[k] - c01[k])) + (c00[k] + fx * (c10[k] - c00[k])) * (1 - fy);
            ++count;
        }
    }
    if (count == 0)
        return QColor(255, 255, 255);
    return QColor(roundHalfUp(sum[0] / count), roundHalfUp(sum[1] / count), roundHalfUp(sum[2] / count));
}

// Reads one point, from the reflectance image where it has data and from the floor image
// elsewhere. The flag is only ever cleared here, so a caller can pass the same one through several
// samples and has to set it to true before the first.
QColor World::sampleFloor(const QPointF &point, bool &full) const
{
    if (!reflectanceImage.isNull()) {
        // Picks the single pixel that contains the point, without blending: pixel position 2.7
        // reads pixel 2.
        const int x = int(std::floor((point.x() - m_model.originX) * floorScale));
        const int y = int(std::floor((point.y() - m_model.originY) * floorScale));
        if (x >= 0 && y >= 0 && x < reflectanceImage.width() && y < reflectanceImage.height()) {
            const QRgb v = reflectanceImage.pixel(x, y);
            // A fully transparent pixel means there is no reflectance at this place, and the floor
            // image answers instead.
            if (qAlpha(v) != 0) {
                // One sample whose red is below 255 clears the flag for the whole run of samples.
                full = full && qRed(v) == 255;
                return QColor(qRed(v), qGreen(v), qBlue(v));
            }
        }
    }
    full = false;
    return sampleFloorDisc(point, 0);
}

// Reuses the last colour seen for the one robot that m_seenColor names; other robots are sampled
// afresh. Neither the pose nor the time is compared, so whoever sets that robot must drop the
// entry once the robot or the scene changes.
QColor World::sampleColorSensor(const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    if (m_seenColor.runtime != &runtime)
        return sampleColorSensorNow(runtime, sensor);
    // One sensor is held at a time and is matched by address. Reading two sensors in turn samples
    // again on each switch. An invalid colour is kept like a valid one.
    if (m_seenColor.sensor != &sensor) {
        m_seenColor.color = sampleColorSensorNow(runtime, sensor);
        m_seenColor.sensor = &sensor;
    }
    return m_seenColor.color;
}

// A forward sensor takes the colour of what its beam hits, dimmed by distance and slant; a
// downward one averages the floor over a disc as wide in radius as the sensor is high. An invalid
// colour means nothing was seen.
QColor World::sampleColorSensorNow(const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    double k = sensor.illumination;
    QColor c;
    if (sensor.forward) {
        // The beam is traced to 80, but hits beyond 60 or at too flat an angle are refused below.
        // The 80 also sets the scale of the falloff, so changing it changes the brightness of near
        // hits too.
        const BeamHit hit = traceBeam(runtime, sensor, descOf(runtime).id, runtime.angle + sensor.angle, 80);
        if (!hit.hit || hit.distance > 60 || hit.incidence < 0.15)
            return QColor();
        c = hit.color;
        // A hit at distance 40 with incidence 0.5 gives (1 - 0.25) * 0.5 = 0.375 of the sensor's
        // illumination. Incidence between 0.15 and 0.2 counts as 0.2.
        k *= std::max(0.08, 1 - (hit.distance / 80) * (hit.distance / 80)) * std::max(0.2, hit.incidence);
    } else {
        c = sampleFloorDisc(sensorPosition(runtime, sensor), sensor.heightMm);
    }
    // Qt makes a QColor invalid when a component leaves 0..255, so the factor has to keep the
    // products within that range.
    return QColor(int(std::round(c.red() * k)), int(std::round(c.green() * k)), int(std::round(c.blue() * k)));
}

// Gives a 0..100 reading. Ambient mode weighs the three channels into a luminance, so white adds
// 65 to the sensor's base; reflected mode uses red alone, so red 51 reads 20.
double World::lightSensorValue(const RobotRuntime &runtime, const SensorDesc &sensor, bool ambient) const
{
    const QColor k = sampleColorSensor(runtime, sensor);
    // An invalid colour counts as black: reflected light is then 0 and ambient light is the base
    // alone, before any noise.
    const double red = k.isValid() ? k.red() : 0, green = k.isValid() ? k.green() : 0,
                 blue = k.isValid() ? k.blue() : 0;
    double v;
    if (ambient)
        v = sensor.ambientBase + 65 * (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255;
    else
        v = 100 * red / 255;
    if (m_model.realistic) {
        const double id = descOf(runtime).id;
        const double port = sensor.port;
        // The noise is a sine of robot id, time and port, so equal inputs repeat the same reading.
        // Its amplitude is 0.3 without wear and 2.3 at a wear of 0.5. The clamp follows because
        // noise can push a reading past either end.
        v += std::sin(id + 19 * simulationTime + 2 * port) * (4 * effectiveWear(descOf(runtime), m_model) + 0.3);
    }
    return clampValue(v, 0, 100);
}

// The raw form has four numbers, each channel times 4 (255 gives 1020) and the raw ambient value.
// The other form has two, the red channel scaled to 0..400 and the same ambient value.
QJsonArray World::colorSensorRgb(const RobotRuntime &runtime, const SensorDesc &sensor, bool rawRgb) const
{
    const QColor k = sampleColorSensor(runtime, sensor);
    const int red = k.isValid() ? k.red() : 0, green = k.isValid() ? k.green() : 0, blue = k.isValid() ? k.blue() : 0;
    const double a = lightSensorValue(runtime, sensor, true);
    // An ambient reading of 15 maps to 600 and each further point adds 2, so 80 gives 730. In
    // realistic mode the noise of lightSensorValue carries through.
    const int rawAmbient = int(clampValue(2 * (a - 15) + 600, 0, 1023));
    if (rawRgb)
        return QJsonArray{4 * red, 4 * green, 4 * blue, rawAmbient};
    return QJsonArray{int(std::round(400.0 * red / 255)), rawAmbient};
}

// A mode set during the run wins over the configured one; a negative slot means none was set.
int World::colorSensorMode(const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    const int p = sensor.port;
    // The port is checked before it is used as an index, against both the slot array and the
    // robot's own port count. Port 1 uses slot 0.
    if (p >= 1 && p <= std::min(kSensorSlots, descOf(runtime).sensorPorts) && runtime.colorModes[size_t(p - 1)] >= 0)
        return runtime.colorModes[size_t(p - 1)];
    return sensor.colorMode;
}

// Sorts a colour in a fixed order: darkness, then lack of saturation, then hue. The order matters
// because hue says little about very dark or grey colours. No colour, mid grey and the hues from
// 285 up to 345 share the result 0.
int World::legoColorId(const QColor &color)
{
    if (!color.isValid())
        return 0;
    const double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double lt = (mx + mn) / 2;
    const double sa = mx > 0 ? (mx - mn) / mx : 0;
    // Tested first, since a nearly black (20, 0, 0) has full saturation and hue 0 and would
    // otherwise end up among the reds.
    if (lt < 0.18)
        return 1;
    // Greys have to leave before the hue test, because equal channels give hue 0. (200, 200, 200)
    // has lightness 0.78 and returns 6; (128, 128, 128) returns 0.
    if (sa < 0.2)
        return lt > 0.67 ? 6 : 0;
    const double h = rgbToHsv(r, g, b).at(0).toDouble();
    // This range wraps round 0, and lightness splits it. (120, 60, 20) has hue 24 and lightness
    // 0.27, so it returns 7, while (255, 0, 0) has lightness 0.5 and returns 5.
    if (h < 25 || h >= 345)
        return lt < 0.3 ? 7 : 5;
    if (h < 75)
        return 4;
    if (h < 165)
        return 3;
    if (h < 285)
        return 2;
    return 0;
}

// Takes channels as shares of 1 and returns hue in degrees, then saturation and value in percent.
// (1, 0.5, 0) gives 30, 100, 100.
QJsonArray World::rgbToHsv(double red, double green, double blue)
{
    const double r = clampValue(red, 0, 1), g = clampValue(green, 0, 1), b = clampValue(blue, 0, 1);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double hue = 0;
    // For greys the difference is 0; skipping the block avoids a division by zero and leaves the
    // hue at 0.
    if (d > 0) {
        if (mx == r)
            hue = 60 * std::fmod((g - b) / d, 6);
        else if (mx == g)
            hue = 60 * ((b - r) / d + 2);
        else
            hue = 60 * ((r - g) / d + 4);
        // The red branch goes negative when blue exceeds green: (1, 0, 0.5) gives -30, which
        // becomes 330.
        if (hue < 0)
            hue += 360;
    }
    return QJsonArray{hue, mx > 0 ? d / mx * 100 : 0, 100 * mx};
}

// Checks the port number, then that a sensor is there, then its type, and returns null with a
// message at the first failure. The pointer leads into the robot's description, so it is valid
// only as long as that sensor list stays unchanged.
const SensorDesc *World::requireSensor(const RobotRuntime &runtime, int port, const QString &expected,
                                       QString *error) const
{
    const RobotSpec &robot = descOf(runtime);
    const int count = robot.sensorPortTotal;
    if (port < 1 || port > count) {
        setError(error, Localization::tr("Порт датчика должен быть от 1 до %1.").arg(count));
        return nullptr;
    }
    // If two sensors share a port, the first in the list is used.
    const SensorDesc *found = nullptr;
    for (const SensorDesc &s : robot.sensors) {
        if (s.port == port) {
            found = &s;
            break;
        }
    }
    if (!found) {
        setError(error, Localization::tr("К порту S%1 не подключён датчик. Настрой подключение порта.").arg(port));
        return nullptr;
    }
    const QString &type = found->type;
    bool ok;
    // An empty expected type accepts any sensor. The three named groups accept related types too,
    // so a command that needs "color" also works with "nxt_light"; other names must match exactly.
    if (expected.isEmpty())
        ok = true;
    else if (expected == QLatin1String("ultrasonic"))
        ok = type == QLatin1String("ultrasonic") || type == QLatin1String("sonar");
    else if (expected == QLatin1String("color"))
        ok = type == QLatin1String("color") || type == QLatin1String("light") || type == QLatin1String("nxt_light");
    else if (expected == QLatin1String("touch"))
        ok = type == QLatin1String("touch") || type == QLatin1String("nxt_touch");
    else
        ok = type == expected;
    if (!ok) {
        setError(error,
                 Localization::tr("На S%1 настроен датчик %2, команда требует %3.").arg(port).arg(type, expected));
        return nullptr;
    }
    return found;
}

namespace {

// What every view holds; the colour and distance views overwrite the defaults.
void insertViewDefaults(JsonFields &view, const SensorDesc &sensor, const QPointF &o, double heading)
{
    const QString &kind = sensor.drawKind;
    view.insert(QLatin1String("origin"), QJsonObject{{QStringLiteral("x"), o.x()}, {QStringLiteral("y"), o.y()}});
    view.insert(QLatin1String("heading"), heading);
    // Only a colour sensor that is not mounted forward looks down; the distance kinds are shown as
    // forward.
    view.insert(QLatin1String("direction"),
                kind == QLatin1String("color") && !sensor.forward ? QStringLiteral("down") : QStringLiteral("forward"));
    view.insert(QLatin1String("heightModules"), sensor.heightModules);
    view.insert(QLatin1String("heightMm"), sensor.heightMm);
    view.insert(QLatin1String("footprintRadius"), sensor.footprintRadius);
    view.insert(QLatin1String("illuminationFactor"), 0);
    view.insert(QLatin1String("beamHalfAngle"), 0);
    view.insert(QLatin1String("active"), true);
}

// A colour sensor's lighting: looking forward it dims with the distance and
// slant of what it sees (up to 60 mm); a VEX sensor's lamp sets it, other
// sensors' lamp is off in mode 1.
void insertColourView(JsonFields &view, const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                      double heading, bool vex)
{
    const bool forward = sensor.forward;
    double g = sensor.illumination;
    bool detected = true;
    double distance = 0;
    if (forward) {
        const BeamHit hit = world.traceBeam(runtime, sensor, -1, heading, 80);
        // The limits and the falloff repeat those of sampleColorSensorNow. Change them together,
        // or the view will show light where the sensor reads nothing.
        detected = hit.hit && hit.distance <= 60 && hit.incidence >= 0.15;
        // A miss is shown at the full 60 with an illumination of 0.
        distance = detected ? hit.distance : 60;
        g = detected ? g * std::max(0.2, hit.incidence) * std::max(0.08, 1 - (distance / 80) * (distance / 80)) : 0;
    }
    if (vex) {
        // A device without a "light" value counts as fully lit. A value of 50 halves the factor.
        const double light = runtime.deviceStates.value(sensor.port).value(QStringLiteral("light")).toDouble(100);
        g *= clampValue(light, 0, 100) / 100;
    } else if (world.colorSensorMode(runtime, sensor) == 1) {
        g = 0;
    }
    view.insert(QLatin1String("illuminationFactor"), g);
    view.insert(QLatin1String("distance"), distance);
    view.insert(QLatin1String("maxDistance"), forward ? 60 : 0);
    view.insert(QLatin1String("beamHalfAngle"), forward ? 7 : 0);
    view.insert(QLatin1String("detected"), detected);
}

// A distance sensor's range in mm: a VEX device's set maximum, an
// ultrasonic's range, else 700.
double distanceRange(const RobotRuntime &runtime, const SensorDesc &sensor, bool vex)
{
    if (vex) {
        const auto state = runtime.deviceStates.constFind(sensor.port);
        // A missing device and a "maximum" that is not a number both lead to the sensor's
        // configured range. The clamp then applies to either source and keeps the range at 1 or
        // more.
        const QJsonValue device = state != runtime.deviceStates.constEnd() ? state->value(QLatin1String("maximum"))
                                                                           : QJsonValue(QJsonValue::Undefined);
        return clampValue(device.isDouble() ? device.toDouble() : sensor.vexRangeMm, 1, 2000);
    }
    if (sensor.drawKind == QLatin1String("ultrasonic"))
        return sensor.sonarRangeCm * 10;
    return 700;
}

void insertDistanceView(JsonFields &view, const World &world, const RobotRuntime &runtime, const SensorDesc &sensor,
                        const QString &mode, bool vex)
{
    const QString &kind = sensor.drawKind;
    const double range = distanceRange(runtime, sensor, vex);
    // The measurement gets the range as its limit, and a result equal to the range is reported as
    // not detected.
    const double distance = world.measureDistance(runtime, sensor, range);
    view.insert(QLatin1String("distance"), distance);
    view.insert(QLatin1String("maxDistance"), range);
    view.insert(QLatin1String("beamHalfAngle"), sensor.beamHalfAngle);
    view.insert(QLatin1String("detected"), range > distance);
    // VEX sensors are shown active in every mode, an ultrasonic one in all but "listen", and the
    // remaining kinds only in "proximity".
    view.insert(QLatin1String("active"),
                vex
                    || (kind == QLatin1String("ultrasonic") ? mode != QLatin1String("listen")
                                                            : mode == QLatin1String("proximity")));
}

} // namespace

// Builds the view from the defaults first and then the colour or distance values, because the
// later inserts replace the earlier ones. Kinds without a view return an empty object.
QJsonObject World::sensorView(const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    const QString &kind = sensor.drawKind;
    if (kind != QLatin1String("color") && kind != QLatin1String("ultrasonic") && kind != QLatin1String("laser")
        && kind != QLatin1String("ir"))
        return {};
    const QPointF o = sensorPosition(runtime, sensor);
    const double heading = runtime.angle + sensor.angle;
    // A mode set during the run takes precedence over the one in the sensor's description.
    const auto setMode = runtime.sensorModes.constFind(sensor.port);
    const QString mode = setMode != runtime.sensorModes.constEnd() ? *setMode : sensor.mode;
    // The kept object is used only if the slot names exactly this robot and this sensor. Any other
    // call builds a separate object, so one sensor's view can't land in another's slot.
    KeptObject *kept = m_opticsSlot.runtime == &runtime && m_opticsSlot.sensor == &sensor ? m_opticsSlot.kept : nullptr;
    JsonFields view;
    insertViewDefaults(view, sensor, o, heading);
    const bool vex = descOf(runtime).is(RobotPlatform::Vex);
    if (kind == QLatin1String("color"))
        insertColourView(view, *this, runtime, sensor, heading, vex);
    else
        insertDistanceView(view, *this, runtime, sensor, mode, vex);
    return kept ? kept->build({}, std::move(view)) : view.toObject();
}

} // namespace studio
