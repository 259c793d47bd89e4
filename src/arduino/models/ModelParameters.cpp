#include "arduino/models/ModelParameters.h"

#include <QJsonValue>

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

} // namespace studio::arduino
