/*
 * Reads typed values out of JSON objects, giving the caller's fallback instead of an error when a
 * value does not fit.
 */
#include "arduino/models/ModelParameters.h"

#include <QJsonValue>

#include <bit>
#include <cmath>

namespace studio::arduino {

double parameterNumber(const QJsonObject &parameters, const QString &key, double fallback)
{
    const QJsonValue value = parameters.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

bool parameterBool(const QJsonObject &parameters, const QString &key, bool fallback)
{
    const QJsonValue value = parameters.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double keptParameterNumber(const CircuitModelContext &c, const QString &key, double fallback)
{
    if (!c.slot)
        return parameterNumber(*c.parameters, key, fallback);
    struct Kept
    {
        double fallback = 0, value = 0;
    };
    if (const Kept *kept = c.slot->find<Kept>(&key)) {
        // The fallback is part of what was kept, so a call with another one reads afresh.
        // Comparing bits lets a NaN match itself and tells 0.0 from -0.0.
        if (std::bit_cast<quint64>(kept->fallback) == std::bit_cast<quint64>(fallback))
            return kept->value;
    }
    const double v = parameterNumber(*c.parameters, key, fallback);
    c.slot->keep(&key, Kept{fallback, v});
    return v;
}

int requestInteger(const QJsonObject &request, const char *key, int low, int high, int fallback)
{
    const QJsonValue v = request.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    // 3.0 is taken as 3, while 3.5 gives the fallback and is not rounded. The checks come before
    // the cast, which therefore stays within int.
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high)
        return fallback;
    return int(d);
}

} // namespace studio::arduino
