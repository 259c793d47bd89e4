#pragma once

// studio::PythonRunner: the studio's runner of Python scripts of the
// installation: the blocking program check, the live check of an editor and
// the 2D robot sessions, one worker process per Python robot whose waits
// follow the World's clock.

#include "connections/ControlScan.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

class QProcess;

namespace studio {

class World;

// The command vocabularies of the 2D runtime that answer the workers' calls,
// one per robot family, and the robot descriptions sent to the workers.
struct RobotCommandApi
{
    using Call = std::function<QJsonValue(int robotId, const QString &op, const QJsonArray &args, QString *error)>;
    Call quelta;
    Call spike;
    Call vex;
    std::function<QJsonObject(int robotId)> queltaRobotConfig;
    std::function<QJsonObject(int robotId)> spikeRobotConfig;
};

class PythonRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLiveSource = 2097152;
    static constexpr qsizetype MaxSource = 2097152;
    static constexpr qsizetype MaxWorkerOutput = 1048576;
    static constexpr int LinesPerPass = 64;

    explicit PythonRunner(World *world, QObject *parent = nullptr);
    ~PythonRunner() override;

    QString pythonProgram(QString *error = nullptr) const;
    QProcessEnvironment processEnvironment() const;

    bool checkProgram(const QString &filename, const QString &source, QString *error = nullptr);
    void checkLive(QObject *requester, const QString &filename, const QString &source, const QStringList &commands,
                   std::function<void(const QJsonArray &)> callback, bool ev3Python);

    // A factor for the checks' 5-second limits, for tests.
    void setTimeScale(double scale) { timeScale = scale; }

    // 2D robot sessions.
    void setCommandApi(RobotCommandApi api) { commandApi = std::move(api); }
    bool start(int robotId, const QString &filename, const QString &source, QString *error = nullptr,
               const QString &workingDirectory = QString());
    void stop();
    bool isRunning(int robotId) const;
    bool isSettled(bool allowVex) const;
    double nextWakeDelay(bool lockstep, double limit);
    void sendToRobot(int robotId, const QJsonObject &message);
    void onWorldAdvanced();

signals:
    void scanReady();
    void output(int robotId, const QString &text);
    void errorOccurred(int robotId, const QString &text);
    void finished(int robotId, bool success);
    void variablesChanged(int robotId, const QJsonObject &values);

private:
    struct RobotSession
    {
        QPointer<QProcess> process;
        QByteArray pendingOutput;
        double wakeTime = 0;
        bool shortWait = false;
        bool lockstepAnswer = false;
        bool soleLockstep = false;
        ControlScan controlScan;
        QJsonArray lightPorts;
        bool waiting = false;
        bool failed = false;
        bool isSpike = false;
        bool isVex = false;
        bool exited = false;
        bool exitOk = false;
    };

    void readWorkerOutput(int robotId);
    // Steps of start: the robot's description in the worker's start message,
    // and the worker process's signals (the message goes once it started).
    QJsonObject workerRobotDescription(int robotId, const QJsonObject &robot, bool isSpike, bool isVex) const;
    void watchWorker(int robotId, QProcess *process, const QJsonObject &startMessage);
    void handleMessage(int robotId, RobotSession &session, const QJsonObject &message, bool &ended);
    void handleCall(int robotId, RobotSession &session, const QJsonObject &message);
    void waitForWorld(int robotId, RobotSession &session, const QJsonObject &message, const QJsonArray &args);
    void reportProgramError(int robotId, RobotSession &session, const QJsonObject &message);
    void acceptControlScan(int robotId, RobotSession &session, const QJsonArray &args);
    void runControlScanStep(int robotId, RobotSession &session);
    void finishSession(int robotId, bool success);
    void stopSession(int robotId);
    void stopAllMotors(int robotId, bool spike, bool vex);
    QJsonValue callCommand(const RobotSession &session, int robotId, const QString &op, const QJsonArray &args,
                           QString *error) const;

    void finishLiveCheck(QObject *requester, QProcess *process, const std::function<void(const QJsonArray &)> &callback,
                         bool success);
    int scaled(int ms) const { return qMax(1, int(ms * timeScale)); }

    World *world;
    QHash<int, RobotSession *> sessions;
    QHash<QObject *, QPointer<QProcess>> liveChecks;
    RobotCommandApi commandApi;
    double timeScale = 1.0;
};

} // namespace studio
