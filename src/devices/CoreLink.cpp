/*
 * Finds the VEX device name for a sensor record: an explicit name wins, otherwise it follows from
 * sensor type and brain generation.
 */
#include "devices/CoreLink.h"

using namespace Qt::Literals::StringLiterals;

namespace studio::devicecore {

QString vexDeviceType(const QJsonObject &sensor)
{
    const QJsonValue device = sensor.value("vexDevice"_L1);
    if (device.isString() && !device.toString().isEmpty())
        return device.toString();
    // Only "IQ1" selects the first generation: "ultrasonic" becomes "sonar" there and "distance"
    // otherwise. Types without a mapping pass through unchanged.
    const bool first = sensor.value("controller"_L1) == QJsonValue(u"IQ1"_s);
    const QString type = sensor.value("type"_L1).toString();
    if (type == u"ultrasonic")
        return first ? u"sonar"_s : u"distance"_s;
    if (type == u"color")
        return first ? u"color"_s : u"optical"_s;
    if (type == u"laser")
        return u"distance"_s;
    if (type == u"touch")
        return u"bumper"_s;
    return type;
}

QJsonObject vexHardwareById(const QString &)
{
    return QJsonObject();
}

} // namespace studio::devicecore
