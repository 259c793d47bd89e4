// The Arduino Uno robot hosts of the 2D run: one node process per Uno robot
// (or one compile-only host), JSON lines both ways, frames answered from the
// World and, while the run lets it, the World's clock driven by the frames.
#include "mainwindow/arduino/ArduinoPage.h"

#include "core/Clock.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "editor/CodeEditor.h"
#include "mainwindow/arduino/UnoRobotHosts.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace studio {

namespace {

// Names of dynamic properties kept on the process itself. handleUnoHostMessage sets them as
// messages arrive, and the finished handler reads them to judge the result.
const char *const kFailed = "unoFailed";
const char *const kCompiled = "unoCompiled";

// Compact JSON contains no line breaks, so one message is exactly one line. A process that is
// still starting or has ended gets nothing, which is why the start message waits for the started
// signal.
void writeLine(QProcess *process, const QJsonObject &message)
{
    if (process->state() == QProcess::Running)
        process->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

// Stopping as stopAll does: "stop", input closed, killed if still running later.
void stopHost(QProcess *process)
{
    // A process that is not running will emit no finished signal, so it is deleted here. Otherwise
    // endUnoHost deletes it when it exits.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    writeLine(process, {{QStringLiteral("kind"), QStringLiteral("stop")}});
    // Qt closes the channel after the pending data has been written, so the "stop" line still goes
    // out.
    process->closeWriteChannel();
    const QPointer<QProcess> guard(process);
    // The timer is tied to the process, so a host that exits and is deleted in time is not touched
    // again.
    QTimer::singleShot(unoHostStopWaitMs(), process, [guard] {
        if (guard && guard->state() != QProcess::NotRunning)
            guard->kill();
    });
}

} // namespace

// Checks the sketch, the node program and the host script before changing anything, so a failed
// start leaves an earlier host running. The new process is then recorded, connected and started,
// and its later news arrives through connectUnoHost.
void ArduinoPage::startUnoRobotHost(int robotId, const QString &sketchPath, bool compileOnly)
{
    QString error;
    const QString sketch = resolveRobotSketch(sketchPath, &error);
    const QString hostFolder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("runtime/quelta3d"));
    const QString node = findNodeExecutable();
    const QString script = QDir(hostFolder).filePath(QStringLiteral("arduino-robot-host.cjs"));
    if (sketch.isEmpty() || node.isEmpty() || !QFileInfo::exists(node) || !QFileInfo::exists(script)) {
        // A sketch problem is reported ahead of a missing runtime, with the text from
        // resolveRobotSketch.
        emit runOutputRequested(
            (sketch.isEmpty() ? error : Localization::tr("В установке Kelvaris отсутствует среда запуска Arduino."))
            + QLatin1Char('\n'));
        windowShell->setStatusText(Localization::tr("Ошибка Arduino"));
        return;
    }

    // A replaced host is no longer current: stopped, its output ignored.
    QObject *replaced = compileOnly ? pageState.unoCompileHost.data() : pageState.unoRobotHosts.value(robotId);
    auto *process = new QProcess(widgets.frame);
    // endRuntimeProcesses looks processes up by this name under the window frame, which also finds
    // hosts that have been replaced but have not exited yet.
    process->setObjectName(QStringLiteral("unoRuntimeProcess"));
    if (compileOnly)
        pageState.unoCompileHost = process;
    else
        pageState.unoRobotHosts.insert(robotId, process);
    // A pacer left by the previous host would measure the new host against the old one's timing.
    if (!compileOnly)
        pageState.unoClockPacers.remove(robotId);

    // Collects path, text and modified state of the open editors, from which unoHostBuffers
    // prepares the buffers for the start message.
    QList<UnoEditorText> editors;
    for (CodeEditor *editor : widgets.frame->findChildren<CodeEditor *>())
        editors.append({editor->property("path").toString(), editor->sourceText(), editor->isModified()});
    const QJsonObject start = unoHostStart(sketch, compileOnly, world->robot(robotId),
                                           unoHostBuffers(editors, QFileInfo(sketch).absoluteFilePath()));
    process->setProcessEnvironment(unoHostEnvironment(QProcessEnvironment::systemEnvironment()));
    // Connected before start(), so that neither started nor an early error is missed.
    connectUnoHost(process, robotId, compileOnly, start);

    // Stopped after the new process has taken its place, so the old one no longer counts as
    // current and its exit cannot clear the new entry or end the run.
    if (auto *old = qobject_cast<QProcess *>(replaced))
        stopHost(old);
    windowShell->setStatusText(Localization::tr("Сборка скетча для Arduino Uno…"));
    const QString dataFolder =
        unoHostDataFolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), robotId, compileOnly);
    // Returns without waiting. A program that cannot be launched is reported through
    // errorOccurred.
    process->start(node, {script, dataFolder}, QIODevice::ReadWrite);
    emit codeActionsChanged();
}

// Whether the host is still the robot's (or the compile-only) host.
bool ArduinoPage::isCurrentUnoHost(const QPointer<QProcess> &guard, int robotId, bool compileOnly) const
{
    // Needed because a missing map entry is null as well: without this test, a deleted process
    // would compare equal to "no host" and count as current.
    if (!guard)
        return false;
    return compileOnly ? pageState.unoCompileHost == guard.data()
                       : pageState.unoRobotHosts.value(robotId) == guard.data();
}

// The host's start message, its lines and its end.
void ArduinoPage::connectUnoHost(QProcess *process, int robotId, bool compileOnly, const QJsonObject &start)
{
    const QPointer<QProcess> guard(process);
    const auto current = [this, guard, robotId, compileOnly] { return isCurrentUnoHost(guard, robotId, compileOnly); };
    connect(process, &QProcess::started, this, [process, start] { writeLine(process, start); });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, robotId, compileOnly, current] {
        // One signal can bring several lines or part of one. Complete lines are taken in turn, and
        // a partial line stays buffered until the rest arrives.
        while (process->canReadLine()) {
            // Limits how much is taken as one line; a longer line is read in pieces. Text that
            // does not parse gives an empty object, which has no kind and is ignored.
            const QByteArray line = process->readLine(kUnoHostLineLimit + 1);
            // Tested for each line, because handling one message can stop or replace this host.
            // The remaining lines are still read, but dropped.
            if (!current())
                continue;
            handleUnoHostMessage(process, robotId, compileOnly, QJsonDocument::fromJson(line).object());
        }
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, process, current] {
        const QByteArray bytes = process->readAllStandardError();
        if (current() && !bytes.isEmpty())
            emit runOutputRequested(QString::fromUtf8(bytes));
    });
    connect(process, &QProcess::finished, this,
            [this, guard, process, robotId, compileOnly](int exitCode, QProcess::ExitStatus status) {
                endUnoHost(guard, robotId, compileOnly,
                           unoHostSucceeded(exitCode, status, process->property(kFailed).toBool(),
                                            process->property(kCompiled).toBool(), compileOnly));
            });
    // A program that fails to start emits no finished signal, so its end is handled here. A crash
    // does emit finished and is left to the handler above, so the end is not processed twice.
    connect(process, &QProcess::errorOccurred, this,
            [this, guard, process, robotId, compileOnly, current](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                // Comes before endUnoHost, after which the host is no longer current and the text
                // would be withheld.
                if (current())
                    emit runOutputRequested(process->errorString() + QLatin1Char('\n'));
                endUnoHost(guard, robotId, compileOnly, false);
            });
}

// One line of a current host: its log and errors, the compile and start
// news, and the frames of the sketch's outputs.
void ArduinoPage::handleUnoHostMessage(QProcess *process, int robotId, bool compileOnly, const QJsonObject &message)
{
    const QString kind = message.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("log")) {
        emit runOutputRequested(message.value(QLatin1String("text")).toString() + QLatin1Char('\n'));
    } else if (kind == QLatin1String("error")) {
        // The error is remembered as well as printed, so that it can count in the result when the
        // process ends later.
        process->setProperty(kFailed, true);
        emit runOutputRequested(message.value(QLatin1String("text")).toString() + QLatin1Char('\n'));
    } else if (kind == QLatin1String("compiled")) {
        process->setProperty(kCompiled, true);
    } else if (kind == QLatin1String("started")) {
        windowShell->setStatusText(runState->simulationRunning ? Localization::tr("Arduino Uno · выполнение в 2D")
                                                               : Localization::tr("Пауза"));
    } else if (kind == QLatin1String("arduinoFrame")) {
        answerUnoFrame(process, robotId, compileOnly, message);
    }
}

// Applies a frame to the robot and answers it with the robot's inputs, at
// once or when the wall clock has caught up with the frame.
void ArduinoPage::answerUnoFrame(QProcess *process, int robotId, bool compileOnly, const QJsonObject &message)
{
    const QPointer<QProcess> guard(process);
    // The outputs are applied before the World advances, so the step below already moves with the
    // new motor and servo values.
    world->applyArduinoFrame(robotId, message.value(QLatin1String("motors")).toArray(),
                             message.value(QLatin1String("servos")).toArray());
    const double dt = unoFrameSeconds(message.value(QLatin1String("cycles")));
    qint64 delayMs = 0;
    // While the run is paused, or for a frame that covers no time, the World is not advanced here
    // and the reply goes out at once.
    if (runState->simulationRunning && dt > 0) {
        // A driving host moves the World at the speed chosen; hosts
        // beside others keep to the run's tick, which goes at 1x.
        if (pageState.unoHostDrivesWorld) {
            // Advanced before the reply is built, so the inputs sent back describe the World after
            // this frame.
            world->advance(dt);
            // Ended at the advance the judge decided (the run stopped, or
            // restarted with new hosts); an ended run gets no reply.
            emit advanceCheckRequested();
            if (!isCurrentUnoHost(guard, robotId, compileOnly) || !runState->simulationRunning)
                return;
        }
        // Indexing creates a pacer for a robot that has none yet, which is the case after a new
        // start or a resume.
        delayMs = pageState.unoClockPacers[robotId].replyDelayMs(
            dt, services.clock->nowMs(), pageState.unoHostDrivesWorld ? runState->simulationSpeed : 1.0);
    }
    if (delayMs <= 0) {
        writeLine(process, unoFrameReply(world->arduinoInputs(robotId), message));
    } else {
        // The host waits for the reply: its model clock keeps to the wall clock.
        services.clock->singleShot(delayMs, process, [this, guard, process, robotId, compileOnly, message] {
            // The host may have been stopped or replaced during the wait, so this is checked
            // again. The inputs are read now, not when the frame came, so the sketch gets the
            // latest state.
            if (isCurrentUnoHost(guard, robotId, compileOnly))
                writeLine(process, unoFrameReply(world->arduinoInputs(robotId), message));
        });
    }
}

// A host's end: a current host leaves its place, the robot's motors stop and
// the run ends when nothing else runs.
void ArduinoPage::endUnoHost(const QPointer<QProcess> &guard, int robotId, bool compileOnly, bool success)
{
    // The pointer is null once the process has been deleted, and then there is nothing left to
    // end.
    if (!guard)
        return;
    QProcess *process = guard.data();
    // A host that was replaced or stopped on purpose skips this part: it must not touch the robot,
    // the status text or the run, and is just deleted below.
    if (isCurrentUnoHost(guard, robotId, compileOnly)) {
        if (compileOnly) {
            pageState.unoCompileHost = nullptr;
            windowShell->setStatusText(success ? Localization::tr("Скетч Uno скомпилирован")
                                               : Localization::tr("Ошибка сборки Arduino"));
        } else {
            // Removed before the signals, so that their receivers see the hosts that remain.
            pageState.unoRobotHosts.remove(robotId);
            world->applyArduinoFrame(robotId, QJsonArray{0, 0}, QJsonArray{QJsonValue::Null, QJsonValue::Null});
            // With robots 1 and 2 running, the end of host 1 leaves one entry and the run goes on.
            // The end of host 2 empties the map and ends the run with the result of host 2.
            if (pageState.unoRobotHosts.isEmpty())
                emit runEndRequested(success);
        }
    }
    // Deferred because this is reached from the process's own signals, where deleting it directly
    // would destroy an object still in use.
    process->deleteLater();
    emit codeActionsChanged();
}

void ArduinoPage::pauseUnoRobotHosts(bool paused)
{
    // On resume the pacers start afresh, so the time spent paused is not carried into the reply
    // delays.
    if (!paused)
        pageState.unoClockPacers.clear();
    for (QObject *host : std::as_const(pageState.unoRobotHosts)) {
        if (auto *process = qobject_cast<QProcess *>(host))
            writeLine(process, {{QStringLiteral("kind"), QStringLiteral("pause")}, {QStringLiteral("value"), paused}});
    }
}

// Waits for hosts to exit and returns how many had to be killed. It sends no "stop" itself; that
// is done by stopUnoRobotHosts, which should come first to let the hosts exit on their own.
int ArduinoPage::endRuntimeProcesses(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    int killed = 0;
    const auto processes = widgets.frame->findChildren<QProcess *>(QStringLiteral("unoRuntimeProcess"));
    for (QProcess *process : processes) {
        if (process->state() == QProcess::NotRunning)
            continue;
        // The budget is shared: with 1000 ms and a first host that takes 700, the second gets 300.
        // The lower limit of 0 matters because waitForFinished takes -1 as "no time limit".
        const int left = std::max<qint64>(0, budgetMs - clock.elapsed());
        if (!process->waitForFinished(left)) {
            process->kill();
            // Comes on top of the budget, so two killed hosts can add up to 600 ms.
            process->waitForFinished(300);
            ++killed;
        }
    }
    return killed;
}

// Cuts the links between the page and the window's objects in both directions, then clears the
// borrowed pointers, so that signals sent during shutdown do not reach objects that are going
// away.
void ArduinoPage::detachFromWindow()
{
    for (QProcess *process : widgets.frame->findChildren<QProcess *>())
        disconnect(process, nullptr, this, nullptr);
    // Filled by installArduinoCommandDock. Entries whose widget has already been deleted read as
    // null and are skipped.
    for (const QPointer<QObject> &object : std::as_const(pageState.arduinoInstalled)) {
        if (object)
            disconnect(object, nullptr, this, nullptr);
    }
    if (world)
        disconnect(world, nullptr, this, nullptr);
    if (page3D)
        disconnect(page3D.data(), nullptr, this, nullptr);
    page3D = nullptr;
    // The window and its other controllers go before the page does.
    disconnect(this, &ArduinoPage::programTabRequested, nullptr, nullptr);
    // A null receiver cuts all connections of that signal. The signals are listed one by one, so a
    // new signal of the page needs its own line here.
    disconnect(this, &ArduinoPage::codeActionsChanged, nullptr, nullptr);
    disconnect(this, &ArduinoPage::programPortsRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::waterRobotsRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::startWithoutProjectRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::recentProjectsMenuRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::projectModifiedRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::sketchProgramBindRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::projectFilesRefreshRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::programControllerRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::runOutputRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::workspaceUiUpdateRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::robotPanelUpdateRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::robotConfigurationRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::newRobotPlaceRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::robotSelectorRefreshRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::robotPickRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::robotTabRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::activeRobotSwitchRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::advanceCheckRequested, nullptr, nullptr);
    disconnect(this, &ArduinoPage::runEndRequested, nullptr, nullptr);
    // Cleared last. Handlers such as handleUnoHostMessage use windowShell and runState without a
    // null check, so the process connections above have to be gone by now.
    windowShell = nullptr;
    projectModel = nullptr;
    runState = nullptr;
}

// Collects the hosts, clears the records, then stops them. Since none is current any more, late
// output is ignored and their exits emit no runEndRequested.
void ArduinoPage::stopUnoRobotHosts()
{
    QList<QProcess *> hosts;
    for (QObject *host : std::as_const(pageState.unoRobotHosts)) {
        if (auto *process = qobject_cast<QProcess *>(host))
            hosts.append(process);
    }
    if (auto *process = qobject_cast<QProcess *>(pageState.unoCompileHost.data()))
        hosts.append(process);
    pageState.unoCompileHost = nullptr;
    pageState.unoRobotHosts.clear();
    // Reset with the hosts, so that a later host does not drive the World unless this is set
    // again.
    pageState.unoHostDrivesWorld = false;
    for (QProcess *process : hosts)
        stopHost(process);
}

} // namespace studio
