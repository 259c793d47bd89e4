#pragma once
// Internal: the few application-core services the device code calls.
// Kept in one place so the device sources name them uniformly.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace studio::devicecore {

inline bool isQlController(const QString &controller)
{
    return controller == QLatin1String("T2") || controller == QLatin1String("W2")
        || controller == QLatin1String("T3") || controller == QLatin1String("W1")
        || controller == QLatin1String("R4");
}

inline QString qlController(const QJsonObject &robot)
{
    const QJsonValue v = robot.value(QLatin1String("controller"));
    return v.isString() ? v.toString() : QStringLiteral("T2");
}

inline int qlMotorPortCount(const QJsonObject &robot)
{
    const QString c = qlController(robot);
    if (c == QLatin1String("T3")) return 8;
    if (c == QLatin1String("T2") || c == QLatin1String("W2")) return 4;
    if (c == QLatin1String("R4")) return 3;
    if (c == QLatin1String("W1")) return 2;
    return 0;
}

inline int qlSensorPortCount(const QJsonObject &robot)
{
    const QString c = qlController(robot);
    if (c == QLatin1String("T2") || c == QLatin1String("T3")) return 8;
    if (c == QLatin1String("W2")) return 5;
    if (c == QLatin1String("R4")) return 4;
    if (c == QLatin1String("W1")) return 3;
    return 0;
}

// VEX hardware catalogue lookups; provided by the core's catalogue reader.
QString vexDeviceType(const QJsonObject &sensor);
QJsonObject vexHardwareById(const QString &id);

} // namespace studio::devicecore
