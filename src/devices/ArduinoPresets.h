#pragma once
// The Arduino Uno robot: recognition, sensor pins and the preset record.

#include "core/PlatformCatalog.h"

#include <QJsonObject>
#include <QString>

namespace studio {

bool hasUltrasonicPins(const QJsonObject &sensor);
QString lineSensorPin(const QJsonObject &sensor, int element);
QJsonObject createArduinoUnoRobot(int index);

} // namespace studio
