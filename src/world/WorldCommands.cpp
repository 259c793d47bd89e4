// The world's command members: forwarders to its command set.

#include "world/World.h"

#include "core/Localization.h"
#include "world/CommandSet.h"
#include "world/SensorModels.h"
#include "world/WorldHelpers.h"

namespace studio {

namespace {

// Routes command calls to m_commandSet and sensor reads to sensorModels(), which also receives
// this world. Without a command set, the call methods report the command name through this helper
// and return an empty value, while the config getters return an empty object.
bool unsupported(QString *error, const QString &name)
{
    return setError(error, Localization::tr("Команда не поддерживается моделью: ") + name);
}

} // namespace

// May return null, so a caller has to check the pointer before using it.
CommandSet *World::commandSet() const
{
    return m_commandSet.get();
}

// Without a command set the result is an invalid QVariant, unlike the JSON null of the
// platform-specific calls.
QVariant World::callCommand(int robotId, const QString &name, const QStringList &arguments, QString *error)
{
    if (m_commandSet)
        return m_commandSet->callCommand(robotId, name, arguments, error);
    unsupported(error, name);
    return {};
}

// A JSON null alone does not prove failure to the caller; the error text is what identifies an
// unsupported command.
QJsonValue World::callVexCommand(int robotId, const QString &name, const QJsonArray &arguments, QString *error)
{
    if (m_commandSet)
        return m_commandSet->callVexCommand(robotId, name, arguments, error);
    unsupported(error, name);
    return QJsonValue::Null;
}

QJsonValue World::callSpikeCommand(int robotId, const QString &name, const QJsonArray &arguments, QString *error)
{
    if (m_commandSet)
        return m_commandSet->callSpikeCommand(robotId, name, arguments, error);
    unsupported(error, name);
    return QJsonValue::Null;
}

QJsonValue World::callQueltaCommand(int robotId, const QString &name, const QJsonArray &arguments, QString *error)
{
    if (m_commandSet)
        return m_commandSet->callQueltaCommand(robotId, name, arguments, error);
    unsupported(error, name);
    return QJsonValue::Null;
}

// Takes the runtime itself where the other call methods take a robot id, so no lookup by id
// happens here.
QJsonValue World::callQueltaSensorCommand(RobotRuntime &runtime, const QString &name, const QJsonArray &arguments,
                                          QString *error)
{
    if (m_commandSet)
        return m_commandSet->callQueltaSensorCommand(runtime, name, arguments, error);
    unsupported(error, name);
    return QJsonValue::Null;
}

// There is no error parameter, so a missing command set shows up only as an empty object.
QJsonObject World::spikeRobotConfig(int robotId) const
{
    return m_commandSet ? m_commandSet->spikeRobotConfig(robotId) : QJsonObject();
}

QJsonObject World::queltaRobotConfig(int robotId) const
{
    return m_commandSet ? m_commandSet->queltaRobotConfig(robotId) : QJsonObject();
}

// Does not consult m_commandSet, so this read is forwarded even when no command set exists.
QJsonValue World::readSpikeSensor(const RobotRuntime &runtime, int port, const QString &kind, const QString &mode,
                                  QString *error) const
{
    return sensorModels().readSpikeSensor(*this, runtime, port, kind, mode, error);
}

// The mode is passed on as a JSON value, not as a string as in readSpikeSensor, so its type
// reaches the sensor model unchanged.
QJsonValue World::queltaSensorValue(const RobotRuntime &runtime, int port, const QString &kind, const QJsonValue &mode,
                                    QString *error) const
{
    return sensorModels().queltaSensorValue(*this, runtime, port, kind, mode, error);
}

} // namespace studio
