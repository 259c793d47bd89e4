// The 2D robot sessions of studio::PythonRunner: one worker process per
// Python robot, its JSON lines, and waits answered on the World's clock.

#include "connections/PythonRunner.h"
#include "core/RobotKinds.h"

#include "connections/QueltaConnection.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <cmath>

namespace studio {

namespace {

constexpr double kEpsilon = 1e-9;

// The worker script of the robot's Python runtime.
QString workerScript(bool isSpike, bool isVex)
{
    QString script = isSpike ? spikeRuntimeDirectory() + QStringLiteral("/robot_worker.py")
                             : queltaRuntimeDirectory() + QStringLiteral("/simulator/robot_worker.py");
    // VEX replaces the path chosen above, so it wins over the other two families.
    if (isVex)
        script = applicationFolder() + QStringLiteral("/runtime/vex/robot_worker.py");
    return script;
}

} // namespace

// Makes its checks before it touches a running session, so a refused start leaves the robot's
// earlier program alone. True only means that the launch was requested: a process that fails to
// start is reported later through errorOccurred and finished. The error pointer may be null.
bool PythonRunner::start(int robotId, const QString &filename, const QString &source, QString *error,
                         const QString &workingDirectory)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QJsonObject robot = world ? world->robot(robotId) : QJsonObject();
    const bool isSpike = robotController(robot) == Controller::Spike;
    const bool isVex = isVexRobot(robot);
    if (!isSpike && !isVex && recordPlatform(robot) != RobotPlatform::Quelta)
        return fail(Localization::tr("Python-программа должна быть назначена роботу QUELTA или SPIKE."));
    // The limit counts UTF-8 bytes, not characters, so a Cyrillic letter counts twice.
    if (source.toUtf8().size() > MaxSource)
        return fail(Localization::tr("Python-программа превышает 2 МиБ."));
    QString text;
    const QString python = pythonProgram(&text);
    if (python.isEmpty())
        return fail(text);
    const QString script = workerScript(isSpike, isVex);
    if (!QFileInfo(script).isFile())
        return fail(Localization::tr("В комплекте отсутствует Python-клиент 2D: ") + script);

    // Must come before the insert below: the map holds plain pointers, one per robot, and
    // overwriting an entry would leak the old session and leave its worker running.
    stopSession(robotId);
    auto *session = new RobotSession;
    session->isSpike = isSpike;
    session->isVex = isVex;
    auto *process = new QProcess(this);
    session->process = process;
    sessions.insert(robotId, session);
    process->setProcessEnvironment(processEnvironment());
    // Without an explicit folder the program runs beside its own file. If that folder does not
    // exist, the process keeps the application's current directory.
    const QString folder = workingDirectory.isEmpty() ? QFileInfo(filename).absolutePath() : workingDirectory;
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        process->setWorkingDirectory(folder);
    // The source text itself travels in this message, beside its filename. The message is held by
    // the started handler until the process is up.
    const QJsonObject startMessage{{QStringLiteral("program"), QJsonObject{{QStringLiteral("filename"), filename},
                                                                           {QStringLiteral("source"), source}}},
                                   {QStringLiteral("robot"), workerRobotDescription(robotId, robot, isSpike, isVex)}};
    // The handlers are connected before the launch, so that neither the started signal nor an
    // early failure is missed.
    watchWorker(robotId, process, startMessage);
    // Isolated mode makes Python ignore PYTHON* environment variables, so unbuffered output has to
    // be asked for here. Without -u the JSON lines could sit in the worker's buffer while both
    // sides wait for each other.
    process->start(python, {QStringLiteral("-I"), QStringLiteral("-B"), QStringLiteral("-u"), script},
                   QIODevice::ReadWrite);
    return true;
}

// Builds the robot part of the start message. SPIKE and QUELTA take it from their configuration
// callbacks, and a callback that is not set gives an empty object.
QJsonObject PythonRunner::workerRobotDescription(int robotId, const QJsonObject &robot, bool isSpike, bool isVex) const
{
    QJsonObject description;
    if (isSpike) {
        description = commandApi.spikeRobotConfig ? commandApi.spikeRobotConfig(robotId) : QJsonObject();
    } else if (isVex) {
        const QJsonValue port = robot.value(QStringLiteral("vexRightPort"));
        const double value = port.toDouble(6);
        // Only a whole number is taken as the port: 3 stays 3, while 2.5, the text "3" or a
        // missing value gives 6.
        description.insert(QStringLiteral("rightPort"), port.isDouble() && std::floor(value) == value ? int(value) : 6);
    } else {
        description = commandApi.queltaRobotConfig ? commandApi.queltaRobotConfig(robotId) : QJsonObject();
    }
    return description;
}

// Ties the worker's signals to its session. The lambdas keep the robot's id and look the session
// up on each signal instead of holding a pointer to it, because the session may be deleted in
// between.
void PythonRunner::watchWorker(int robotId, QProcess *process, const QJsonObject &startMessage)
{
    // A robot's id can pass to a new session with a new process. Comparing the process pointers
    // keeps a signal of the old worker from ending the new session.
    const auto owns = [this, robotId, process] {
        RobotSession *s = sessions.value(robotId);
        return s && s->process == process;
    };
    connect(process, &QProcess::readyReadStandardOutput, this, [this, robotId] { readWorkerOutput(robotId); });
    // Error-stream text goes to the user's output as it is and does not mark the session as
    // failed.
    connect(process, &QProcess::readyReadStandardError, this, [this, robotId, process] {
        const QString text = QString::fromUtf8(process->readAllStandardError());
        if (!text.isEmpty())
            emit output(robotId, text);
    });
    // The exit is only recorded here. Unread lines may still be in the pipe, so readWorkerOutput
    // handles them first and ends the session after the last one.
    connect(process, &QProcess::finished, this, [this, robotId, owns](int exitCode, QProcess::ExitStatus status) {
        if (!owns())
            return;
        RobotSession *s = sessions.value(robotId);
        s->exited = true;
        s->exitOk = exitCode == 0 && status == QProcess::NormalExit;
        readWorkerOutput(robotId);
    });
    connect(process, &QProcess::errorOccurred, this, [this, robotId, owns, process](QProcess::ProcessError e) {
        if (!owns())
            return;
        emit errorOccurred(robotId, QStringLiteral("Python: ") + process->errorString());
        // Looked up again, because a receiver of the signal above may already have stopped the
        // session.
        if (RobotSession *s = sessions.value(robotId))
            s->failed = true;
        // A process that never started sends no finished signal, so the session has to be ended
        // here.
        if (e == QProcess::FailedToStart)
            finishSession(robotId, false);
    });
    connect(process, &QProcess::started, this, [this, robotId, startMessage] { sendToRobot(robotId, startMessage); });
}

// Works on a copy of the keys, since stopSession removes entries from the map. No finished signal
// is sent on this path.
void PythonRunner::stop()
{
    const QList<int> ids = sessions.keys();
    for (int id : ids)
        stopSession(id);
}

// A negative id asks whether the program of any robot is running.
bool PythonRunner::isRunning(int robotId) const
{
    return robotId < 0 ? !sessions.isEmpty() : sessions.contains(robotId);
}

// True when there are sessions and none of them is a SPIKE one; a VEX session passes only with
// allowVex. One SPIKE robot among three QUELTA robots is enough for false.
bool PythonRunner::isSettled(bool allowVex) const
{
    if (sessions.isEmpty())
        return false;
    for (const RobotSession *s : sessions) {
        if (s->isSpike || (s->isVex && !allowVex))
            return false;
    }
    return true;
}

double PythonRunner::nextWakeDelay(bool lockstep, double limit)
{
    const double now = world ? world->time() : 0.0;
    for (RobotSession *s : std::as_const(sessions)) {
        s->lockstepAnswer = lockstep;
        s->soleLockstep = lockstep && sessions.size() == 1;
        if (lockstep && (!s->waiting || s->wakeTime <= now + kEpsilon))
            return 0;
        // Outside lockstep only short waits cut the step: with limit 0.016 a wait of 0.003 gives
        // 0.003, but one of 0.01 leaves 0.016 and is answered at the first advance after it is
        // due.
        if (s->waiting && (lockstep || s->shortWait) && s->wakeTime > now + kEpsilon)
            limit = std::min(limit, s->wakeTime - now);
    }
    return limit;
}

// Compact JSON contains no line breaks, so the one added here marks the end of a message. A
// message for a robot without a session is dropped.
void PythonRunner::sendToRobot(int robotId, const QJsonObject &message)
{
    RobotSession *s = sessions.value(robotId);
    if (!s || !s->process)
        return;
    s->process->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

// Picks the command set by the session's family and passes the call on. The error pointer is
// written without a check, so callers must pass a real string.
QJsonValue PythonRunner::callCommand(const RobotSession &session, int robotId, const QString &op,
                                     const QJsonArray &args, QString *error) const
{
    const RobotCommandApi::Call &call =
        session.isSpike ? commandApi.spike : (session.isVex ? commandApi.vex : commandApi.quelta);
    // Stops a debug build. In a release build the test below turns the missing vocabulary into an
    // ordinary error text.
    Q_ASSERT_X(call, "PythonRunner", "the 2D command vocabulary of this robot family is not set");
    if (!call) {
        *error = Localization::tr("Команды этой платформы недоступны в 2D.");
        return {};
    }
    return call(robotId, op, args, error);
}

// Collects the worker's output and handles the complete lines; an unfinished tail stays in
// pendingOutput until more arrives. It is called for new output, on process exit and by its own
// timer, so it must cope with a session that is already gone.
void PythonRunner::readWorkerOutput(int robotId)
{
    RobotSession *s = sessions.value(robotId);
    if (!s || !s->process)
        return;
    s->pendingOutput.append(s->process->readAllStandardOutput());
    // The cap covers all the output not yet handled, so neither an endless line nor a flood of
    // short ones can grow the buffer without bound.
    if (s->pendingOutput.size() > MaxWorkerOutput) {
        emit errorOccurred(robotId, Localization::tr("Python передал слишком большой ответ."));
        finishSession(robotId, false);
        return;
    }
    // A pass handles a limited number of lines, so a program that prints in a tight loop cannot
    // hold up the event loop. Blank lines do not count.
    int budget = LinesPerPass;
    while (budget > 0) {
        const qsizetype newline = s->pendingOutput.indexOf('\n');
        if (newline < 0)
            break;
        const QByteArray line = s->pendingOutput.left(newline).trimmed();
        s->pendingOutput.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        --budget;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) {
            emit errorOccurred(robotId, Localization::tr("Некорректный ответ Python-клиента 2D."));
            finishSession(robotId, false);
            return;
        }
        // Set when handleMessage has finished the session. The session object is deleted by then,
        // so nothing may touch it after that.
        bool ended = false;
        handleMessage(robotId, *s, doc.object(), ended);
        if (ended)
            return;
        s = sessions.value(robotId); // a signal's receiver may have stopped it
        if (!s)
            return;
    }
    // The remaining lines wait for the next turn of the event loop. Returning here also puts off
    // the exit check below until they are handled.
    if (s->pendingOutput.contains('\n')) {
        QTimer::singleShot(0, this, [this, robotId] { readWorkerOutput(robotId); });
        return;
    }
    // Reached only when no complete line is left, so an error sent just before the exit still
    // counts against success.
    if (s->exited)
        finishSession(robotId, s->exitOk && !s->failed);
}

// Acts on one line by its kind; an unknown kind is ignored. When ended comes back true, the
// session reference is no longer valid.
void PythonRunner::handleMessage(int robotId, RobotSession &session, const QJsonObject &message, bool &ended)
{
    const QString kind = message.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("call")) {
        handleCall(robotId, session, message);
    } else if (kind == QLatin1String("drive")) {
        // A drive message gets no reply, so the worker cannot learn of a failure from one. An
        // error is therefore shown to the user and ends the session.
        if (session.isSpike || session.isVex)
            return;
        QString error;
        callCommand(session, robotId, QStringLiteral("motor"), message.value(QStringLiteral("args")).toArray(), &error);
        if (!error.isEmpty()) {
            emit errorOccurred(robotId, error);
            finishSession(robotId, false);
            ended = true;
        }
    } else if (kind == QLatin1String("log")) {
        emit output(robotId, message.value(QStringLiteral("text")).toString());
    } else if (kind == QLatin1String("variables")) {
        emit variablesChanged(robotId, message.value(QStringLiteral("values")).toObject());
    } else if (kind == QLatin1String("display")) {
        if (!session.isSpike && world)
            world->drawScreen(robotId, message.value(QStringLiteral("command")).toObject());
    } else if (kind == QLatin1String("error")) {
        reportProgramError(robotId, session, message);
    } else if (kind == QLatin1String("done")) {
        // A missing success field counts as true. Failure is only noted here; the session ends
        // when the process exits.
        if (!message.value(QStringLiteral("success")).toBool(true))
            session.failed = true;
    }
}

// A call of the program: waiting for the world, a control scan, or a command answered at once.
void PythonRunner::handleCall(int robotId, RobotSession &session, const QJsonObject &message)
{
    const QString op = message.value(QStringLiteral("op")).toString();
    const QJsonArray args = message.value(QStringLiteral("args")).toArray();
    if (op == QLatin1String("advance")) {
        waitForWorld(robotId, session, message, args);
        return;
    }
    if (op == QLatin1String("control_scan")) {
        acceptControlScan(robotId, session, args);
        return;
    }
    QString error;
    const QJsonValue value = callCommand(session, robotId, op, args, &error);
    // One reply goes back, a result or an error. Unlike a failed drive message, a failed call
    // leaves the session running, and the program receives the error.
    sendToRobot(robotId, error.isEmpty() ? QJsonObject{{QStringLiteral("result"), value}}
                                         : QJsonObject{{QStringLiteral("error"), error}});
}

// The program waits args[0] seconds of world time (0 … 3600); the world wakes it.
void PythonRunner::waitForWorld(int robotId, RobotSession &session, const QJsonObject &message, const QJsonArray &args)
{
    // A missing or non-numeric argument becomes -1, so the range check below rejects it together
    // with the other bad values.
    const double d = !args.isEmpty() && args.at(0).isDouble() ? args.at(0).toDouble() : -1.0;
    if (!std::isfinite(d) || d < 0 || d > 3600) {
        sendToRobot(robotId, {{QStringLiteral("error"), Localization::tr("Некорректная длительность ожидания.")}});
        return;
    }
    // No reply is sent yet: the program stays blocked until onWorldAdvanced finds the wake time
    // reached. Waits of up to 4 ms are marked short, so that nextWakeDelay shortens the world's
    // step for them.
    session.waiting = true;
    session.shortWait = d > 0 && d <= 0.004;
    session.wakeTime = (world ? world->time() : 0.0) + d;
    // A zero wait is due at once and must not depend on the world moving, which may be paused. The
    // timer answers it from the event loop.
    if (d == 0) {
        QTimer::singleShot(0, this, &PythonRunner::onWorldAdvanced);
    } else if (!session.isSpike && !session.isVex) {
        const QJsonArray lights = message.value(QStringLiteral("lights")).toArray();
        // These ports are read when the wait ends, so the readings can travel with its answer. A
        // list of more than 8 entries is not taken over.
        if (lights.size() <= 8)
            session.lightPorts = lights;
        emit scanReady();
    }
}

// The program's error: a native report as such, or the text with its details' message and hint.
void PythonRunner::reportProgramError(int robotId, RobotSession &session, const QJsonObject &message)
{
    // Set before any signal, so the session ends as unsuccessful even if the process exits with
    // code 0.
    session.failed = true;
    const QJsonValue native = message.value(QStringLiteral("native"));
    if (native.isObject()) {
        // The signal carries only text, so the full report is offered as a property while it is
        // being delivered. Receivers must read it during a direct call; a queued one would find it
        // cleared.
        setProperty("nativeReport", native.toObject());
        emit errorOccurred(robotId, QStringLiteral("C/C++"));
        setProperty("nativeReport", QVariant());
        return;
    }
    QString text = message.value(QStringLiteral("text")).toString();
    const QJsonObject details = message.value(QStringLiteral("details")).toObject();
    // Each non-empty part goes on its own line: a text with both a message and a hint gives three
    // lines, and an empty hint adds no blank one.
    for (const char *key : {"message", "hint"}) {
        const QString part = details.value(QLatin1String(key)).toString();
        if (!part.isEmpty())
            text += QLatin1Char('\n') + part;
    }
    emit errorOccurred(robotId, text);
}

// Answers the waits that are due by the World's clock. The ids are copied and each session is
// looked up again, because sessions may disappear during the loop.
void PythonRunner::onWorldAdvanced()
{
    if (sessions.isEmpty())
        return;
    const double now = world ? world->time() : 0.0;
    const QList<int> ids = sessions.keys();
    for (int id : ids) {
        RobotSession *s = sessions.value(id);
        if (!s || !s->waiting || s->wakeTime > now + kEpsilon)
            continue;
        // Cleared before the scan step, which sets it again when another period has to pass.
        s->waiting = false;
        // During a control scan the program is not woken at each period. The step runs here on its
        // behalf, and the collected results go back in one reply when no steps are left.
        if (s->controlScan.isActive()) {
            if (s->controlScan.stepsLeft >= 1) {
                runControlScanStep(id, *s);
            } else {
                // Copied first, because resetting the scan on the next line discards its results.
                const QJsonArray results = s->controlScan.results;
                s->controlScan = ControlScan();
                sendToRobot(id, {{QStringLiteral("result"), results}});
            }
            continue;
        }
        QJsonObject answer{{QStringLiteral("result"), 0}};
        // In lockstep the readings are attached to the answer under their port numbers. Ports
        // outside 1 to 8 and failed readings are left out: for ports 2 and 9 only "2" can appear.
        if (s->lockstepAnswer && !s->lightPorts.isEmpty()) {
            QJsonObject lights;
            for (const QJsonValue &v : std::as_const(s->lightPorts)) {
                const int port = v.toInt(0);
                if (port < 1 || port > 8)
                    continue;
                QString error;
                const QJsonValue reading =
                    callCommand(*s, id, QStringLiteral("read"), QJsonArray{port, QStringLiteral("light")}, &error);
                if (error.isEmpty() && reading.isDouble())
                    lights.insert(QString::number(port), reading);
            }
            answer.insert(QStringLiteral("lights"), lights);
        }
        // Both belong to a single wait. The next nextWakeDelay call and the next advance message
        // set them anew.
        s->lockstepAnswer = false;
        s->lightPorts = QJsonArray();
        sendToRobot(id, answer);
    }
}

// Takes over a scan only for a QUELTA robot that is alone and was last marked as the sole lockstep
// session. Otherwise the program gets a plain 0, not an error. An accepted scan gets no reply
// here.
void PythonRunner::acceptControlScan(int robotId, RobotSession &session, const QJsonArray &args)
{
    ControlScan scan;
    const bool allowed =
        !session.isSpike && !session.isVex && sessions.size() == 1 && session.soleLockstep && !session.waiting;
    if (!allowed || !parseControlScan(scan, args)) {
        sendToRobot(robotId, {{QStringLiteral("result"), 0}});
        return;
    }
    session.controlScan = scan;
    session.lightPorts = QJsonArray();
    // The first step runs at once. If it fails, the error has already been sent and waiting stays
    // false, so scanReady is not emitted.
    runControlScanStep(robotId, session);
    if (session.waiting)
        emit scanReady();
}

// Runs one step and then waits for one period: at time 1.0 with period 0.01 the next wake is at
// 1.01. A failed step drops the scan and answers the program's call with an error.
void PythonRunner::runControlScanStep(int robotId, RobotSession &session)
{
    QString error;
    const ControlScanCall call = [this, &session, robotId](const QString &op, const QJsonArray &args, QString *text) {
        return callCommand(session, robotId, op, args, text);
    };
    if (evaluateControlScanStep(session.controlScan, call, &error)) {
        session.waiting = true;
        session.shortWait = true;
        session.wakeTime = (world ? world->time() : 0.0) + session.controlScan.period;
        return;
    }
    session.controlScan = ControlScan();
    sendToRobot(robotId, {{QStringLiteral("error"), error.isEmpty() ? QStringLiteral("Invalid control scan") : error}});
}

// Ends a session without a finished signal. Taking it out of the map first means that no other
// method can find it while it is being torn down.
void PythonRunner::stopSession(int robotId)
{
    RobotSession *s = sessions.take(robotId);
    if (!s)
        return;
    const bool spike = s->isSpike;
    const bool vex = s->isVex;
    if (QProcess *process = s->process) {
        // Comes before the kill, so the dying worker's last output and exit no longer reach this
        // object's handlers.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            // The kill takes effect later, so the process object has to live until then and delete
            // itself. Destroying a QProcess that still runs would block until it ends.
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
        } else {
            process->deleteLater();
        }
    }
    delete s;
    // Done last, when no more commands from the worker are handled, so none of them can start a
    // motor again. The family flags were copied because the session is already deleted.
    stopAllMotors(robotId, spike, vex);
}

// Stops the session and then reports it, so receivers see the robot without a session and with the
// stop commands already issued. A second call for an ended session does nothing.
void PythonRunner::finishSession(int robotId, bool success)
{
    if (!sessions.contains(robotId))
        return;
    stopSession(robotId);
    emit finished(robotId, success);
}

// Calls the command sets directly, because the session is gone by now. Error texts are dropped, as
// no program is left to receive them.
void PythonRunner::stopAllMotors(int robotId, bool spike, bool vex)
{
    QString ignored;
    if (vex) {
        if (commandApi.vex)
            commandApi.vex(robotId, QStringLiteral("stop_all"), {}, &ignored);
    } else if (spike) {
        // SPIKE motors are stopped port by port from the configuration, so both callbacks are
        // needed.
        if (commandApi.spike && commandApi.spikeRobotConfig) {
            for (const QJsonValue &port :
                 commandApi.spikeRobotConfig(robotId).value(QStringLiteral("motorPorts")).toArray())
                commandApi.spike(robotId, QStringLiteral("motor.stop"), {port, QStringLiteral("brake")}, &ignored);
        }
    } else if (commandApi.quelta && commandApi.queltaRobotConfig) {
        // Motors are numbered from 1: a count of 4 sends power 0 to motors 1, 2, 3 and 4. A
        // missing count gives 0 and sends nothing.
        const int count = commandApi.queltaRobotConfig(robotId).value(QStringLiteral("count")).toInt(0);
        for (int n = 1; n <= count; ++n)
            commandApi.quelta(robotId, QStringLiteral("motor"), {n, 0}, &ignored);
    }
}

} // namespace studio
