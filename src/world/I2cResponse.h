#pragma once

// The configured test answer of a simulated I2C sensor: the bytes of its
// settings decoded in the chosen number format.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio {

// The eighteen format names, in table order.
const QStringList &i2cFormats();
// Decoded numbers, or an empty array with the reason in *error.
QJsonArray i2cTestResponse(const QJsonObject &settings, QString *error);

} // namespace studio
