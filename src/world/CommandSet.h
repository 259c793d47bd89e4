#pragma once

// The robot command vocabularies as the world sees them. The runtime's
// command object implements it; each world gets its own through
// Services::commandSetFactory and forwards its command members to it.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace studio {

struct RobotRuntime;

class CommandSet
{
public:
    virtual ~CommandSet() = default;

    // The generic vocabulary of compiled programs (text arguments).
    virtual QVariant callCommand(int robotId, const QString &name, const QStringList &arguments, QString *error) = 0;
    // The platform vocabularies of the Python workers (JSON arguments).
    virtual QJsonValue callVexCommand(int robotId, const QString &name, const QJsonArray &arguments,
                                      QString *error) = 0;
    virtual QJsonValue callSpikeCommand(int robotId, const QString &name, const QJsonArray &arguments,
                                        QString *error) = 0;
    virtual QJsonValue callQueltaCommand(int robotId, const QString &name, const QJsonArray &arguments,
                                         QString *error) = 0;
    virtual QJsonValue callQueltaSensorCommand(RobotRuntime &runtime, const QString &name, const QJsonArray &arguments,
                                               QString *error) = 0;
    // The robot descriptions handed to the SPIKE and Quelta workers.
    virtual QJsonObject spikeRobotConfig(int robotId) const = 0;
    virtual QJsonObject queltaRobotConfig(int robotId) const = 0;
};

} // namespace studio
