#pragma once

// The EV3/NXT command vocabulary of compiled robot programs: one call per
// command line of the command server (and of the main window), acting on one
// robot of the world. Names beginning with "vex_" and "quelta." go to the
// VEX IQ and Quelta command sets installed as routes.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QJsonArray>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace studio {

class World;
struct RobotRuntime;
struct SensorDesc;

class RobotCommands
{
public:
    // (robot id, name, arguments, error) → JSON result.
    using Route = std::function<QJsonValue(int, const QString &, const QJsonArray &, QString *)>;

    explicit RobotCommands(World &world);

    // Runs one command. On failure *error is set (when given) and the result
    // is, as a rule, invalid; callers treat any non-empty error as failure.
    QVariant callCommand(int robotId, const QString &name, const QStringList &arguments, QString *error);

    void setVexRoute(Route route);
    void setQueltaRoute(Route route);

    World &world() const { return m_world; }

    // Compact JSON settings text from which a port's I2C registers were last
    // preloaded, keyed by robot id and port.
    QHash<QPair<int, int>, QByteArray> i2cSettings;

    // A distance reading of the world's beams. The world changes only in its
    // step and edits, which signal advanced() or sceneChanged(); until then a
    // program polling its sonar gets the same reading without tracing again.
    double measureDistance(int robotId, const RobotRuntime &runtime, const SensorDesc &sensor, double range);

private:
    World &m_world;
    std::unique_ptr<QObject> m_watch;
    QHash<QPair<qint64, double>, double> m_distances;   // (robot id, port), range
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

// Numbers with 16 significant digits, joined by ",".
QString numberText(double value);
QString numberListText(const QJsonArray &numbers);

} // namespace studio
