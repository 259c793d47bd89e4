#pragma once

// Reading numbers, texts and ids from JSON records: the one definition that
// every subsystem shares.

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <cmath>

namespace studio {

// The value when it is a JSON number, else the fallback.
inline double numberOr(const QJsonValue &value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}
inline double numberOr(const QJsonObject &object, QLatin1String key, double fallback)
{
    return numberOr(object.value(key), fallback);
}
inline double numberOr(const QJsonObject &object, const char *key, double fallback)
{
    return numberOr(object.value(QLatin1String(key)), fallback);
}
inline double numberOr(const QJsonObject &object, const QString &key, double fallback)
{
    return numberOr(object.value(key), fallback);
}

// A finite JSON number (not a text, not NaN or infinite).
inline bool isFiniteNumber(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

// The text under key; empty when missing or not a text.
inline QString str(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// A record's "id" as an integer; 0 when missing or not a number.
inline int idOf(const QJsonObject &record)
{
    return record.value(QLatin1String("id")).toInt(0);
}

} // namespace studio
