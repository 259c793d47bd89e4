#pragma once
// Shared pieces of Python port names: the constants of the Python port block,
// the masking scan of Python sources, and the check of Python port names.

#include "sources/Ev3PortBlock.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace studio {

extern const QString pythonPortBlockBegin;
extern const QString pythonPortBlockEnd;
extern const QString pythonProgramPortsTag;
extern const QString pythonIdentifierPattern;
extern const QString pythonStatementPattern;
extern const QString pythonStatementOrParenthesisPattern;
extern const QStringList spikeHubImportNames;

struct NamedPort
{
    QString name;
    QString kind; // "Motor" or "Sensor"
    int port = 0;
};

struct PythonScan
{
    QString masked;
    QList<PortBlockMarker> markers;
};

struct PortNameCheck
{
    QString *error = nullptr;
    QJsonObject robot;
    QSet<QString> reserved;
    QSet<QString> used;
    QList<NamedPort> result;
};

QList<NamedPort> checkPortNames(const QJsonObject &robot, QString &error);
QString portNamesError(const QJsonObject &robot);
void checkPythonPortName(PortNameCheck &context, const QString &names, const QString &kind, int port);
const QSet<QString> &pythonReservedWords();

PythonScan scanPythonSource(const QString &text);
QString vexDevicesMarker(bool python);

} // namespace studio
