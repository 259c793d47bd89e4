// The SPIKE colour, distance and force sensor readings ("sensor.read" and
// the telemetry of SPIKE hubs).

#include "simulation/PlatformSensorModels.h"
#include "core/Localization.h"
#include "simulation/PlatformColours.h"

#include "world/World.h"
#include "world/WorldHelpers.h"
#include "world/model/RobotRecord.h"

#include <cmath>

namespace studio {

namespace {

double nearest(double v)
{
    return std::round(v);
}

} // namespace

// The order of the tests matters: darkness first, then paleness, and only then the hue, which says
// little for near-black or grey colours. The hue bands run downwards from 9 for red; (255, 128, 0)
// has a hue of about 30 and gives 8.
int spikeColourNumber(const QColor &seen)
{
    if (!seen.isValid())
        return -1;
    const ColourHsv hsv = hsvOf(seen.red() / 255.0, seen.green() / 255.0, seen.blue() / 255.0);
    const double h = hsv.hue * 360, s = hsv.saturation, v = hsv.value;
    if (v < 0.18)
        return 0;
    // Pale colours are 10 when bright and no colour otherwise: grey 200 has value 0.78 and gives
    // 10, grey 128 has 0.50 and gives -1.
    if (s < 0.18)
        return v > 0.6 ? 10 : -1;
    // This band lies across hue 0 and needs both ends. The tests after it need only an upper
    // bound, because each one starts where the last stopped.
    if (h < 15 || h >= 345)
        return 9;
    if (h < 40)
        return 8;
    if (h < 70)
        return 7;
    if (h < 170)
        return 6;
    if (h < 190)
        return 5;
    if (h < 220)
        return 4;
    if (h < 260)
        return 3;
    if (h < 300)
        return 2;
    return 1;
}

QJsonValue readSpikeSensorValue(const World &world, const RobotRuntime &runtime, int port, const QString &kind,
                                const QString &mode, QString *error)
{
    QString sensorError;
    // The port counts from 0 here and from 1 in requireSensor.
    const SensorDesc *found = world.requireSensor(runtime, port + 1, QString(), &sensorError);
    if (!found) {
        setError(error, sensorError);
        return QJsonValue::Null;
    }
    const SensorDesc &sensor = *found;
    const QString &type = sensor.type;
    const QJsonObject settings = sensor.source.value(QLatin1String("settings")).toObject();
    const SensorModels &models = world.sensorModels();
    if (kind == QLatin1String("color") && type == QLatin1String("color")) {
        const QColor seen = models.sampleColorSensor(world, runtime, sensor);
        const double red = seen.isValid() ? seen.red() : 0, green = seen.isValid() ? seen.green() : 0,
                     blue = seen.isValid() ? seen.blue() : 0;
        // The weights add up to 1, so full white gives exactly the top of the 0 to 1 range.
        const double luminance = clampValue((0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255, 0, 1);
        if (mode == QLatin1String("rgbi"))
            return QJsonArray{nearest(red / 255 * 1023), nearest(green / 255 * 1023), nearest(blue / 255 * 1023),
                              nearest(luminance * 1023)};
        if (mode == QLatin1String("reflection") || mode == QLatin1String("reflected")) {
            const double black = settings.value(QLatin1String("blackLevel")).toDouble(0);
            const double white = settings.value(QLatin1String("whiteLevel")).toDouble(100);
            // Stretches the span between the two calibration levels to 0 to 100. Luminance 0.5
            // with black 10 and white 60 gives 40 * 100 / 50 = 80. The lower bound of the divisor
            // prevents a division by zero when both levels are equal.
            return nearest(clampValue((100 * luminance - black) * 100 / std::max(0.001, white - black), 0, 100));
        }
        if (mode == QLatin1String("color") || mode.isEmpty())
            return spikeColourNumber(seen);
        setError(error, Localization::tr("Неизвестный режим датчика цвета SPIKE."));
        return QJsonValue::Null;
    }
    if (kind == QLatin1String("distance") && (type == QLatin1String("ultrasonic") || type == QLatin1String("sonar"))) {
        // A maxDistanceMm setting wins; otherwise maxDistance is multiplied by 10, so its default
        // of 200 becomes 2000, which is also the cap.
        const double range =
            std::min(2000.0, settings.value(QLatin1String("maxDistanceMm"))
                                 .toDouble(settings.value(QLatin1String("maxDistance")).toDouble(200) * 10));
        const double d = models.measureDistance(world, runtime, sensor, range);
        // Readings under 40 and readings that reach the range both count as no distance. The tiny
        // margin absorbs floating-point error at the far end.
        if (d < 40 || d >= range - 0.000001)
            return -1;
        return nearest(d);
    }
    if (kind == QLatin1String("force") && (type == QLatin1String("touch") || type == QLatin1String("nxt_touch"))) {
        // A simulationForce setting replaces the contact test altogether; without it, contact is
        // all or nothing, 100 or 0.
        const double force = settings.contains(QLatin1String("simulationForce"))
                                 ? clampValue(settings.value(QLatin1String("simulationForce")).toDouble(0), 0, 100)
                                 : (models.collides(world, runtime, sensor) ? 100 : 0);
        if (mode == QLatin1String("pressed"))
            return force > 0;
        return nearest(force);
    }
    // Reached when the requested kind does not fit the sensor found on the port.
    setError(error, Localization::tr("На выбранном порту SPIKE нужен датчик %1.").arg(kind));
    return QJsonValue::Null;
}

} // namespace studio
