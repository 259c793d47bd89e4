// What the sensors of a Quelta robot read: every kind of the Quelta
// catalogue and the seven channels of the line module. Pure functions of
// the world; the noise is the world's deterministic jitter.

#include "simulation/PlatformSensorModels.h"
#include "core/Localization.h"
#include "simulation/PlatformColours.h"
#include "simulation/QueltaArguments.h"

#include "world/SensorGeometry.h"
#include "world/World.h"
#include "world/WorldHelpers.h"
#include "world/model/RobotRecord.h"

#include <cmath>

namespace studio {

namespace {

// The weights sum to 1, so channels of 0 to 255 give a result on the same scale. Green counts
// most: pure green gives about 182, pure blue about 18.
double luminance(double r, double g, double b)
{
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The shorter way round between two directions, from 0 to 180 degrees. For 350 and 10 the
// difference of 340 has the remainder -20, so the result is 20; a plain subtraction would fail at
// the wrap.
double angleDistance(double a, double b)
{
    return std::abs(std::remainder(a - b, 360.0));
}

// What one reading needs, gathered once so the functions per kind can share it. It holds
// references, so it must not outlive the queltaReading call that builds it. That call fills it by
// position, so the order of the fields matters.
struct Reading
{
    const World &world;
    const RobotRuntime &runtime;
    const SensorDesc &sensor;
    int port;
    // The sensor's direction in the world: the robot's angle plus the sensor's mounting angle.
    double heading;
    QPointF position;
    bool realistic;
    double wear;

    double jitter() const { return world.sensorJitter(world.descOf(runtime), sensor); }
    BeamHit beam(double direction, double range, int ignored = -1) const
    {
        return world.traceBeam(runtime, sensor, ignored, direction, range);
    }
};

// Finds the nearest eye on another robot that has sent a code and is in view. An emitter counts
// when it lies within 45 degrees of this sensor's heading, itself faces back within 45 degrees,
// and has nothing in between. With no such emitter both code and distance are 0.
QJsonValue eyeReading(const Reading &c)
{
    const int self = c.runtime.robot.value(QLatin1String("id")).toInt(0);
    // Doubles as the range limit and the nearest distance so far: nothing beyond 1200 is
    // considered, and each emitter found narrows the search.
    double best = 1200;
    QJsonValue code = 0;
    bool found = false;
    for (const RobotRuntime &other : c.world.robots) {
        const int otherId = other.robot.value(QLatin1String("id")).toInt(0);
        if (otherId == self)
            continue;
        const QJsonObject sent = other.devices.value(QLatin1String("eyeTx")).toObject();
        for (const SensorDesc &emitter : c.world.descOf(other).sensors) {
            const QString key = QString::number(emitter.port);
            if (emitter.type != QLatin1String("eye") || !sent.contains(key))
                continue;
            const QPointF delta = c.world.sensorPosition(other, emitter) - c.position;
            const double d = std::hypot(delta.x(), delta.y());
            const double bearing = radiansToDegrees(std::atan2(delta.y(), delta.x()));
            if (d > best || angleDistance(c.heading, bearing) > 45)
                continue;
            // bearing + 180 is the direction from the emitter back to this sensor. For a bearing
            // of 90 the emitter has to face between 225 and 315 degrees.
            if (angleDistance(other.angle + emitter.angle, bearing + 180) > 45)
                continue;
            // The emitter's own robot is left out of the trace, as its body would otherwise block
            // the view of its eye. The 0.1 absorbs rounding when the beam ends right at the
            // emitter.
            if (d > c.beam(bearing, d, otherId).distance + 0.1)
                continue;
            best = d;
            code = sent.value(key);
            found = true;
        }
    }
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("distance"), found ? std::round(best) / 10 : 0.0}};
}

QJsonValue touchReading(const Reading &c)
{
    for (const double offset : {-6.0, 0.0, 6.0}) {
        SensorDesc moved = c.sensor;
        // The beams start 17 ahead of the sensor's mounting point. The shift is rotated by the
        // sensor's angle alone because local is in the robot's frame, while the beam's direction
        // is a world heading.
        moved.local = c.sensor.local + rotatePoint(QPointF(17, offset), c.sensor.angle);
        if (c.world.traceBeam(c.runtime, moved, -1, c.heading, 3.5).distance < 3.5)
            return 1;
    }
    return 0;
}

// Laser and sonar share one search for the nearest hit. The laser uses a single ray and answers in
// whole units; the sonar uses a fan of five and answers in tenths of that, so with nothing met it
// gives 2500 / 10 = 250. The mode matters to the laser alone, and no mode means 1.
QJsonValue rangeReading(const Reading &c, bool laser, const QJsonValue &mode, QString *error)
{
    int laserMode = 1;
    if (laser && !mode.isNull() && !mode.isUndefined()) {
        const double m = mode.isDouble() ? mode.toDouble() : 0;
        // The bound is tested before the cast because converting a huge double to int is
        // undefined. Anything unusable becomes 0, which the next check refuses; a fraction is cut,
        // so 1.7 means mode 1.
        laserMode = std::abs(m) < 3 ? int(m) : 0;
        if (laserMode != 1 && laserMode != 2) {
            setError(error, Localization::tr("Режим лазера должен быть 1 или 2."));
            return QJsonValue::Null;
        }
    }
    const double range = laser ? (laserMode == 2 ? 4000 : 2000) : 2500;
    // A sonar echo returns only from a surface that faces the sensor closely enough, and in the
    // realistic model wear raises the demand.
    const double minIncidence = c.realistic ? 0.96 + 0.015 * c.wear : 0.94;
    double best = range;
    bool blind = false;
    const int rays = laser ? 1 : 5;
    for (int k = 0; k < rays; ++k) {
        // The five sonar rays point at -15, -7.5, 0, 7.5 and 15 degrees from the heading.
        const double direction = laser ? 0 : (k - 2) * 7.5;
        const BeamHit hit = c.beam(c.heading + direction, range);
        if (!hit.hit)
            continue;
        // This comes before the echo test, so a slanted surface that is too close still blinds the
        // sonar even though it would return no echo.
        if (hit.distance < (laser ? 10 : 30))
            blind = true;
        // In the realistic model a slant also shortens the reach: an incidence of 0.98 allows 0.98
        // * 0.98 * 2500 = 2401, so a wall at 2450 goes unseen.
        if (!laser
            && (hit.incidence < minIncidence || (c.realistic && hit.distance > hit.incidence * hit.incidence * range)))
            continue;
        best = std::min(best, hit.distance);
    }
    // One ray in the blind zone spoils the whole reading, whatever the other rays found.
    if (blind) {
        best = blindZoneReading(c.runtime.robot.value(QLatin1String("id")).toInt(0), c.port, c.world.simulationTime,
                                range);
    } else if (c.realistic && best < range) {
        // The error grows with distance and wear. At a distance of 1000 without wear, the jitter
        // is multiplied by 3 for the laser and by 9 for the sonar. A reading with nothing in range
        // skips this and stays exactly at the limit.
        const double offset = laser ? 1 + 5 * c.wear : 4 + 15 * c.wear;
        const double scale = laser ? 0.002 + 0.02 * c.wear : 0.005 + 0.035 * c.wear;
        best = clampValue(best + c.jitter() * (best * scale + offset), 0, range);
    }
    return laser ? std::round(best) : std::round(best / 10);
}

// Hue in degrees, lightness and saturation of channels 0..255.
void hls(double r, double g, double b, double *hue, double *lightness, double *saturation)
{
    // hlsOf works with fractions, so the channels are scaled down first, and of the results only
    // the hue is scaled, to degrees.
    const ColourHls c = hlsOf(r / 255, g / 255, b / 255);
    *hue = 360 * c.hue;
    *lightness = c.lightness;
    *saturation = c.saturation;
}

QJsonValue colourId(const Reading &c, double r, double g, double b)
{
    const QString name = queltaColourName(r, g, b, c.realistic);
    const QJsonObject settings = c.sensor.source.value(QLatin1String("settings")).toObject();
    // The sensor's own table replaces the robot's as a whole; the two are not merged. If colorIds
    // holds just red, then green takes its built-in 2 even when the robot's table has another
    // number for it. A name found nowhere gives 0.
    const QJsonObject table = settings.contains(QLatin1String("colorIds"))
                                  ? settings.value(QLatin1String("colorIds")).toObject()
                                  : c.runtime.robot.value(QLatin1String("colors")).toObject();
    if (table.contains(name))
        return table.value(name);
    static const QHash<QString, int> builtIn = {{QStringLiteral("black"), 1}, {QStringLiteral("green"), 2},
                                                {QStringLiteral("blue"), 3},  {QStringLiteral("yellow"), 4},
                                                {QStringLiteral("red"), 5},   {QStringLiteral("white"), 6}};
    return builtIn.value(name, 0);
}

// The colour a light or colour sensor sees (channels 0..255), the height in
// modules its reading is scaled by, and whether the floor was sampled whole.
struct SeenColour
{
    double r = 0, g = 0, b = 0;
    int h = 0;
    // While this stays true, lightReading adds no noise, even in the realistic model.
    bool full = true;
};

// A forward-facing sensor sees what its short beam meets, dimmed by distance
// and incidence; false when a colour sensor sees nothing.
bool forwardColour(const Reading &c, bool light, SeenColour &seen)
{
    const BeamHit hit = c.beam(c.heading, 80);
    // The beam reaches 80, but a surface counts only up to 60 and when it isn't met too edge-on.
    // If nothing counts, a light sensor carries on with black, while a colour sensor has no
    // reading.
    const bool met = hit.hit && hit.distance <= 60 && hit.incidence >= 0.15;
    if (!met && !light)
        return false;
    if (met) {
        // At a distance of 40 the first factor is 1 - 0.25 = 0.75, and an incidence of 0.9 brings
        // k to 0.675. The lower limits keep a surface that was met from turning fully black.
        const double k = std::max(0.08, 1 - (hit.distance / 80) * (hit.distance / 80)) * std::max(0.2, hit.incidence);
        seen.r = hit.color.red() * k, seen.g = hit.color.green() * k, seen.b = hit.color.blue() * k;
    }
    seen.h = 1;
    seen.full = false;
    return true;
}

// A downward sensor averages the floor: a light sensor over a disc that
// grows with its height, a colour sensor over a 3×3 grid of its module size.
void floorColour(const Reading &c, bool light, SeenColour &seen)
{
    int n = 0;
    const auto sample = [&](const QPointF &at) {
        const QColor s = c.world.sampleFloor(at, seen.full);
        seen.r += s.red(), seen.g += s.green(), seen.b += s.blue();
        ++n;
    };
    if (light) {
        // The loop below keeps 13 of the 25 grid points, those inside the circle. At a height of
        // 50 the radius is 2.5 + 6 = 8.5.
        const double radius = 2.5 + 0.12 * c.sensor.heightMm;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                if (i * i + j * j <= 4)
                    sample(c.position + QPointF(i, j) * radius / 2);
    } else {
        // The caller must have set seen.h before this call, as it spaces the nine points: a height
        // of 2 puts them at -20, 0 and 20 along the world's axes, whichever way the robot faces.
        const int h = seen.h;
        for (const int a : {-10, 0, 10})
            for (const int bb : {-10, 0, 10})
                sample(c.position + QPointF(a * h, bb * h));
    }
    seen.r /= n, seen.g /= n, seen.b /= n;
}

// The colour sensor's reading in its mode: a channel, the colour's id, the
// calibrated level, hue, saturation or lightness.
QJsonValue colourReading(const Reading &c, double r, double g, double b, double lum, const QJsonValue &mode,
                         QString *error)
{
    // Without a mode the sensor answers with the colour's id. A mode that is not a number, or is
    // too large to cast, becomes 0 and ends in the error of the default case.
    int m = 4;
    if (!mode.isNull() && !mode.isUndefined()) {
        const double d = mode.isDouble() ? mode.toDouble() : 0;
        m = std::abs(d) < 1000 ? int(d) : 0;
    }
    double hue, lightness, saturation;
    hls(r, g, b, &hue, &lightness, &saturation);
    const QJsonObject settings = c.sensor.source.value(QLatin1String("settings")).toObject();
    switch (m) {
    case 1: return std::round(g);
    case 2: return std::round(r);
    case 3: return std::round(b);
    case 4: return colourId(c, r, g, b);
    case 9: {
        // Each calibration level comes from the sensor's settings if present there, otherwise from
        // the robot, otherwise from the default. With 100 and 1000, a luminance of 0 gives 100,
        // 127.5 gives 550 and 255 gives 1000.
        const double black = settings.contains(QLatin1String("blackLevel"))
                                 ? settings.value(QLatin1String("blackLevel")).toDouble()
                                 : c.runtime.robot.value(QLatin1String("black")).toDouble(100);
        const double white = settings.contains(QLatin1String("whiteLevel"))
                                 ? settings.value(QLatin1String("whiteLevel")).toDouble()
                                 : c.runtime.robot.value(QLatin1String("white")).toDouble(1000);
        return std::round(black + (white - black) * lum / 255);
    }
    case 15: return std::round(hue);
    case 16: return std::round(saturation * 100);
    case 17: return std::round(lightness * 100);
    default: setError(error, Localization::tr("Неизвестный режим датчика цвета.")); return QJsonValue::Null;
    }
}

// First finds the colour seen, forward or on the floor, then turns it into a level for the light
// sensor or passes it to colourReading. A light sensor whose lamp is switched off reads 0; a lamp
// without an entry counts as on.
QJsonValue lightReading(const Reading &c, bool light, const QJsonValue &mode, QString *error)
{
    const QString key = QString::number(c.port);
    if (light && !c.runtime.devices.value(QLatin1String("lightLeds")).toObject().value(key).toBool(true))
        return 0;
    SeenColour seen;
    seen.h = c.sensor.heightModules;
    if (c.sensor.forward) {
        if (!forwardColour(c, light, seen))
            return 0;
    } else {
        floorColour(c, light, seen);
    }
    double r = seen.r, g = seen.g, b = seen.b;
    const double lum = luminance(r, g, b);
    if (light) {
        // The full scale depends on the height, so the same floor gives different numbers at
        // different heights. The clamp keeps noise from leaving the range 0 to scale.
        const double scale = queltaLightScale(seen.h);
        double v = scale * lum / 255;
        if (c.realistic && !seen.full)
            v += scale * (0.008 + 0.085 * c.wear) * c.jitter();
        return std::round(clampValue(v, 0, scale));
    }
    if (c.realistic && !seen.full) {
        // One noise value goes to all three channels, so it mostly shifts the brightness and keeps
        // the differences between channels, unless a clamp cuts in.
        const double noise = c.jitter() * (2 + 20 * c.wear);
        r = clampValue(r + noise, 0, 255), g = clampValue(g + noise, 0, 255), b = clampValue(b + noise, 0, 255);
    }
    return colourReading(c, r, g, b, lum, mode, error);
}

} // namespace

// Names a colour by tests whose order matters: darkness first, then greyness, then hue. A very
// dark red is therefore black, and the hue, which means little for greys, is used only for what is
// left.
QString queltaColourName(double r, double g, double b, bool realistic)
{
    double hue, lightness, saturation;
    hls(r, g, b, &hue, &lightness, &saturation);
    // The realistic model also calls a colour grey when its channels lie close together. For 200,
    // 180, 170 the spread is 30, so it is white there; in the ideal model its saturation of about
    // 0.21 passes and its hue of 20 makes it red.
    const bool grey = saturation < 0.2 || (realistic && std::max({r, g, b}) - std::min({r, g, b}) < 35);
    if (lightness < 0.22)
        return QStringLiteral("black");
    if (grey)
        return lightness > 0.65 ? QStringLiteral("white") : QStringLiteral("unknown");
    // Red lies across the wrap at 360 degrees, so it needs two ranges joined by "or". Hues from
    // 285 up to 345 belong to no name and end as unknown.
    if (hue < 25 || hue >= 345)
        return QStringLiteral("red");
    if (hue < 72)
        return QStringLiteral("yellow");
    if (hue < 165)
        return QStringLiteral("green");
    if (hue < 285)
        return QStringLiteral("blue");
    return QStringLiteral("unknown");
}

// Looks up the sensor on the port, gathers its Reading and branches by kind. Failures answer null
// with the error set. What comes back depends on the kind: a number for most, an array for the
// line module, an object with code and distance for the eye.
QJsonValue queltaReading(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                         const QJsonValue &mode, QString *error)
{
    QString sensorError;
    const SensorDesc *found = world.requireSensor(runtime, port, kind, &sensorError);
    if (!found) {
        setError(error, sensorError);
        return QJsonValue::Null;
    }
    const SensorDesc &sensor = *found;
    // The branches below choose by the kind asked for but work on the sensor found, so the two
    // have to match exactly.
    if (sensor.type != kind) {
        setError(error, Localization::tr("На S%1 нужен датчик %2.").arg(port).arg(kind));
        return QJsonValue::Null;
    }
    const Reading c{world,
                    runtime,
                    sensor,
                    port,
                    runtime.angle + sensor.angle,
                    world.sensorPosition(runtime, sensor),
                    world.model().realistic,
                    effectiveWear(world.descOf(runtime), world.model())};
    const QString key = QString::number(port);
    if (kind == QLatin1String("led"))
        return runtime.devices.value(QLatin1String("lamps")).toObject().value(key);
    if (kind == QLatin1String("gyro"))
        return (runtime.angle - runtime.devices.value(QLatin1String("gyroZero")).toObject().value(key).toDouble(0))
               * 10;
    if (kind == QLatin1String("line"))
        return queltaLineReadings(world, runtime, port, error);
    if (kind == QLatin1String("eye"))
        return eyeReading(c);
    if (kind == QLatin1String("touch"))
        return touchReading(c);
    if (kind == QLatin1String("ir")) {
        // The distance is used without asking whether anything was hit, so an empty view is
        // expected to give the full 800, read as 80. The result keeps one decimal: 234 becomes
        // 23.4.
        double d = c.beam(c.heading, 800).distance / 10;
        if (c.realistic)
            d = clampValue(d + c.jitter() * (0.3 + 0.015 * d), 0, 80);
        return std::round(d * 10) / 10;
    }
    if (kind == QLatin1String("laser") || kind == QLatin1String("sonar"))
        return rangeReading(c, kind == QLatin1String("laser"), mode, error);
    if (kind == QLatin1String("light") || kind == QLatin1String("color"))
        return lightReading(c, kind == QLatin1String("light"), mode, error);
    // Nothing in the world is measured for these kinds. They answer with the configured
    // simulationValue, of whatever type it is, or else with the sensor's stored value, or 0.
    if (kind == QLatin1String("sound") || kind == QLatin1String("nfc") || kind == QLatin1String("rf")
        || kind == QLatin1String("iot") || kind == QLatin1String("ai_camera")) {
        const QJsonObject settings = sensor.source.value(QLatin1String("settings")).toObject();
        if (settings.contains(QLatin1String("simulationValue")))
            return settings.value(QLatin1String("simulationValue"));
        return sensor.source.value(QLatin1String("value")).toDouble(0);
    }
    setError(error, Localization::tr("Неизвестный тип датчика QUELTA."));
    return QJsonValue::Null;
}

// Gives seven brightness values from 0 to 100, or an empty array with the error set when the port
// has no line module; lineModule relies on that size to detect failure.
QJsonArray queltaLineReadings(const World &world, const RobotRuntime &runtime, int port, QString *error)
{
    QString sensorError;
    const SensorDesc *found = world.requireSensor(runtime, port, QStringLiteral("line"), &sensorError);
    if (!found) {
        setError(error, sensorError);
        return {};
    }
    const SensorDesc &sensor = *found;
    const double heading = runtime.angle + sensor.angle;
    const QPointF position = world.sensorPosition(runtime, sensor);
    // The row of channels lies at right angles to the module's heading, so it turns with the
    // robot.
    const QPointF across = rotatePoint(QPointF(0, 1), heading);
    const double spot = 1.8 * sensor.heightModules;
    const bool realistic = world.model().realistic;
    const double wear = effectiveWear(world.descOf(runtime), world.model());
    // Drawn once for the whole module, so noise moves the affected channels together instead of
    // scattering them.
    const double jitter = realistic ? world.sensorJitter(world.descOf(runtime), sensor) : 0;
    // Channel 1 is at -50, channel 4 in the middle and channel 7 at 50. The outer channels stand
    // further apart than the inner ones.
    static const double offsets[7] = {-50, -25, -15, 0, 15, 25, 50};
    static const QPointF spots[5] = {{0, 0}, {-0.7, 0}, {0.7, 0}, {0, -0.7}, {0, 0.7}};
    QJsonArray values;
    for (const double offset : offsets) {
        const QPointF centre = position + across * offset;
        // Starts afresh for each channel, so one channel can get noise while its neighbour stays
        // exact.
        bool full = true;
        double sum = 0;
        for (const QPointF &s : spots) {
            const QColor seen = world.sampleFloor(centre + s * spot, full);
            sum += luminance(seen.red(), seen.green(), seen.blue());
        }
        // The mean of the five spots as a percentage of full white: a sum of 5 * 255 gives 100,
        // and half of that gives 50.
        double v = sum / 5 / 255 * 100;
        if (realistic && !full)
            v += (1 + 5 * wear) * jitter;
        values.append(std::round(clampValue(v, 0, 100)));
    }
    return values;
}

} // namespace studio
