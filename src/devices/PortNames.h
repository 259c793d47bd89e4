#pragma once
// Names that programs may give to a robot's motor and sensor ports.

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace studio {

// Words a port name must not take (language keywords, run-time names).
const QSet<QString> &reservedPortNames();

bool isValidPortIdentifier(const QString &name);
QString validatePortNames(const QStringList &names);

int namedMotorPortCount(const QJsonObject &robot);
int namedSensorPortCount(const QJsonObject &robot);

QString sensorPortName(const QJsonObject &robot, int port);
QString validateNamedPorts(const QJsonObject &robot);

// Port name → designation ("A", "S1", ...), ordered by name.
QMap<QString, QString> namedPorts(const QJsonObject &robot);

} // namespace studio
