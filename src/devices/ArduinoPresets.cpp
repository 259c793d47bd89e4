/*
 * Reads pin names from sensor records and builds the JSON record of a new Arduino Uno robot with
 * two drive motors, a gripper and no sensors.
 */
#include "devices/ArduinoPresets.h"

#include <QJsonArray>
#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

namespace studio {

// Both pins are needed. A pin stored as a number counts as missing, because toString() gives an
// empty string for any value that is not a string.
bool hasUltrasonicPins(const QJsonObject &sensor)
{
    return !sensor.value("trigger"_L1).toString().isEmpty() && !sensor.value("echo"_L1).toString().isEmpty();
}

QString lineSensorPin(const QJsonObject &sensor, int element)
{
    // Element 3 reads the key "line3"; an absent key gives an empty string.
    return sensor.value(u"line"_s + QString::number(element)).toString();
}

QJsonObject createArduinoUnoRobot(int index)
{
    const QJsonObject gripper{
        {u"type"_s, u"gripper"_s},
        {u"platform"_s, u"arduino"_s},
        {u"port"_s, u"C"_s},
        {u"width"_s, 35.532},
        {u"x"_s, 86.361},
        {u"y"_s, -2.416},
        {u"length"_s, 86},
        {u"jawWidth"_s, 8},
        {u"ratio"_s, 1},
        {u"jawPoints"_s,
         QJsonArray{QJsonArray{8, 1}, QJsonArray{35, 13}, QJsonArray{54, 20}, QJsonArray{68, 20}, QJsonArray{82, 14}}},
    };
    // The drive ports A and B appear as left and right port, in motorTypes and in motorDevices, so
    // a port change must touch all of them. The index counts from zero: 0 is named "Arduino Uno
    // 1".
    return QJsonObject{
        {u"platform"_s, u"arduino"_s},
        {u"controller"_s, u"UNO"_s},
        {u"chassis"_s, u"arduino-uno"_s},
        {u"name"_s, u"Arduino Uno %1"_s.arg(index + 1)},
        {u"wheelDiameter"_s, 100},
        {u"track"_s, 181},
        {u"bodyLength"_s, 200},
        {u"bodyWidth"_s, 150},
        {u"bodyOffsetX"_s, -73.639},
        {u"leftPort"_s, u"A"_s},
        {u"rightPort"_s, u"B"_s},
        {u"motorTypes"_s,
         QJsonObject{{u"A"_s, u"large"_s}, {u"B"_s, u"large"_s}, {u"C"_s, u"none"_s}, {u"D"_s, u"none"_s}}},
        {u"motorDevices"_s, QJsonArray{QJsonObject{{u"port"_s, u"A"_s}, {u"type"_s, u"large"_s}},
                                       QJsonObject{{u"port"_s, u"B"_s}, {u"type"_s, u"large"_s}}}},
        {u"sensors"_s, QJsonArray()},
        {u"mechanism"_s, gripper},
    };
}

} // namespace studio
