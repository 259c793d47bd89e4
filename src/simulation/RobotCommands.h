#pragma once

// The robot command vocabularies of one world: the EV3/NXT vocabulary of
// compiled programs (one call per command line of the command server and of
// the main window), whose names beginning with "vex_" and "quelta." go to the
// routes installed (the VEX IQ and Quelta sets, see robotCommandSetFactory),
// and the VEX IQ, SPIKE and Quelta vocabularies of the Python workers.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "world/CommandSet.h"
#include "world/Services.h"

#include <functional>
#include <memory>
#include <optional>

namespace studio {

class World;
struct RobotRuntime;
struct RobotSpec;
struct SensorDesc;

class RobotCommands : public CommandSet
{
public:
    // (robot id, name, arguments, error) → JSON result.
    using Route = std::function<QJsonValue(int, const QString &, const QJsonArray &, QString *)>;

    explicit RobotCommands(World &world);

    // Runs one command. On failure *error is set (when given) and the result
    // is, as a rule, invalid; callers treat any non-empty error as failure.
    QVariant callCommand(int robotId, const QString &name, const QStringList &arguments, QString *error) override;

    // The platform vocabularies (VexCommands.cpp, Spike*.cpp, Quelta*.cpp).
    QJsonValue callVexCommand(int robotId, const QString &name, const QJsonArray &arguments, QString *error) override;
    QJsonValue callSpikeCommand(int robotId, const QString &name, const QJsonArray &arguments, QString *error) override;
    QJsonValue callQueltaCommand(int robotId, const QString &name, const QJsonArray &arguments,
                                 QString *error) override;
    QJsonValue callQueltaSensorCommand(RobotRuntime &runtime, const QString &name, const QJsonArray &arguments,
                                       QString *error) override;
    QJsonObject spikeRobotConfig(int robotId) const override;
    QJsonObject queltaRobotConfig(int robotId) const override;

    void setVexRoute(Route route);
    void setQueltaRoute(Route route);
    // Both routes to this set's own vocabularies.
    void routeToOwnVocabularies();

    World &world() const { return m_world; }

    // Compact JSON settings text from which a port's I2C registers were last
    // preloaded, keyed by robot id and port.
    QHash<QPair<int, int>, QByteArray> i2cSettings;

    // A distance reading of the world's beams. The world changes only in its
    // step and edits, which signal advanced() or sceneChanged(); until then a
    // program polling its sonar gets the same reading without tracing again.
    double measureDistance(int robotId, const RobotRuntime &runtime, const SensorDesc &sensor, double range);

    // normalizeSensorMode of the mode a program or the reset chose for a
    // port, kept while the robot's typed description stays the one it was
    // worked out for (a polling program asks the same on every line).
    QString sensorMode(const RobotRuntime &runtime, int robotId, const SensorDesc &sensor, const QString &chosen);

    // What the generic sensor commands read of one port's sensor, worked out
    // once while the robot's typed description stays (a shared, immutable
    // record: a new one comes with every edit), and the text of the last
    // number replied for it.
    struct SensorFacts
    {
        std::shared_ptr<const RobotSpec> desc;
        const SensorDesc *sensor = nullptr; // in desc
        bool filled = false;                // the fields below are set
        int kindCode = 0;
        QString kind;
        QJsonObject settings;
        QString configuredMode;
        double sonarLimit = 0;
        bool hasReply = false;
        quint64 replyBits = 0;
        QString replyText;
    };
    // The facts of a robot's sensor, fresh (filled false) when first asked or
    // when the description changed; null for a robot without a typed record.
    SensorFacts *sensorFacts(const RobotRuntime &runtime, int robotId, const SensorDesc &sensor);

private:
    QJsonValue vexSensor(int robotId, RobotRuntime &runtime, int port, const QString &mode, QString &error);
    std::optional<QJsonValue> callVexHubCommand(int robotId, RobotRuntime &runtime, const QString &name,
                                                const QJsonArray &args);
    std::optional<QJsonValue> callVexPortCommand(int robotId, RobotRuntime &runtime, int port, const QString &name,
                                                 const QJsonArray &args, QString &error);
    QJsonValue forwardVexMotorCommand(int robotId, RobotRuntime &runtime, int port, const QString &name,
                                      const QJsonArray &args, QString &error);

    World &m_world;
    std::unique_ptr<QObject> m_watch;
    QHash<QPair<qint64, double>, double> m_distances; // (robot id, port), range
    struct ModeMemo
    {
        std::shared_ptr<const RobotSpec> desc;
        const SensorDesc *sensor = nullptr; // in desc
        QString chosen;
        QString mode;
    };
    QHash<qint64, ModeMemo> m_modes;    // (robot id, port)
    QHash<qint64, SensorFacts> m_facts; // (robot id, port)
    Route m_vex;
    Route m_quelta;
};

// What one handler of the vocabulary sees.
struct CommandCall
{
    RobotCommands &commands;
    World &world;
    RobotRuntime &runtime;
    int robotId;
    const QString &name;
    const QStringList &args;
    QString &error;

    QString text(int i) const { return i < args.size() ? args.at(i) : QString(); }
    // finiteArgument: the fallback when missing; an unparsable or non-finite
    // argument sets the error and gives the fallback.
    double number(int i, double fallback);
    QVariant fail(const QString &message)
    {
        error = message;
        return {};
    }
};

using CommandHandler = QVariant (*)(CommandCall &);
using CommandTable = QHash<QString, CommandHandler>;

// The families register their handlers into the one table.
void addMotorCommands(CommandTable &table);
void addBrickCommands(CommandTable &table);
void addI2cCommands(CommandTable &table);
void addSoundCommands(CommandTable &table);
void addMailCommands(CommandTable &table);
void addSensorCommands(CommandTable &table);

// The studio's command sets: a RobotCommands per world with the VEX IQ and
// Quelta routes filled.
Services::CommandSetFactory robotCommandSetFactory();

// Numbers with 16 significant digits, joined by ",".
QString numberText(double value);
QString numberListText(const QJsonArray &numbers);

} // namespace studio
