#pragma once
// The Python port block of SPIKE hubs and Quelta controllers: one
// assignment per port name between two separator comments.

#include "sources/PortNamesRecord.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

namespace studio {

const QRegularExpression &pythonPortLinePattern();
bool isPythonPortLine(const QString &trimmedLine, const QString &masked, bool numbersArePorts);
QJsonObject parsePythonPortBlock(const QString &source, const QJsonObject &robot);
PortEdit writePythonPortBlock(const QString &source, const QJsonObject &robot, bool programPorts);

} // namespace studio
