// The robot programs of a 2D run: their launch, their processes and what
// their output and exit do.
#include "mainwindow/run2d/Run2DController.h"

#include "canvas/Canvas.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "simulation/GraphWidget.h"
#include "simulation/RobotCommands.h"
#include "simulation/SimulationServer.h"
#include "world/World.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTabWidget>

#include <memory>
#include <unistd.h>

namespace studio {

// Per process: one decoder (a letter split across reads stays whole) and the
// output cap of the run.
struct Run2DController::ProgramOutput
{
    QStringDecoder decoder{QStringDecoder::Utf8};
    ProgramOutputCap cap;
    // The text after the last line feed, and the last whole line before it:
    // a failing program's run-time error.
    QString partial;
    QString lastLine;

    // Called with each decoded read, however the text is cut. For "a\nb\n\nc" the last line feed
    // is at 4, the text before it splits into "a", "b" and an empty line, the backward search
    // skips the empty one, so lastLine becomes "b" and partial becomes "c".
    void keepLastLine(const QString &text)
    {
        partial += text;
        const int cut = partial.lastIndexOf(QLatin1Char('\n'));
        if (cut >= 0) {
            const QStringList done = partial.left(cut).split(QLatin1Char('\n'));
            // When the finished lines are all blank, lastLine keeps its earlier value, so trailing
            // empty lines do not hide an error message.
            for (auto it = done.crbegin(); it != done.crend(); ++it)
                if (!it->trimmed().isEmpty()) {
                    lastLine = *it;
                    break;
                }
            partial = partial.mid(cut + 1);
        }
        // A program that prints without line feeds would otherwise grow this text with every read;
        // only its last 4096 characters stay.
        if (partial.size() > 4096)
            partial = partial.right(4096);
    }
    // The last message may come without a closing line feed, so unfinished text wins unless it is
    // blank.
    QString finalLine() const { return partial.trimmed().isEmpty() ? lastLine : partial; }
};

bool Run2DController::anythingRuns() const
{
    return run.simulationRunning || !run.programProcesses.isEmpty() || pythonProgramsRunning() || arduino.isBusy();
}

void Run2DController::launchSimulationPrograms()
{
    // Both flags are cleared ahead of every early return, so neither carries over into a later
    // build.
    run.launchAfterBuild = false;
    run.nativeBuildFailed = false;
    if (blocksEditing->isSimulation3DActive())
        return;
    // The copy must be taken before invalidate(): it keeps the start moment, and
    // startProgramProcess measures from it again when a process starts.
    QElapsedTimer trace = run.buildTraceClock;
    run.buildTraceClock.invalidate();
    if (trace.isValid())
        qCInfo(lcRun2D) << "2D preparation and compilation ms" << trace.elapsed();
    if (shell.world->restartRequired()) {
        shell.world->restartRelay();
    } else {
        shell.world->reset();
        if (shell.graphWidget)
            shell.graphWidget->clear();
    }
    if (shell.world->relayFinished()) {
        refreshTaskPanel();
        return;
    }
    // Asked after the world has been reset or its relay restarted, because the answer comes from
    // the telemetry of the world the programs are about to enter.
    if (startBlockedByObstacle())
        return;
    // The running state goes up before any program starts; if none is left running after
    // startBuiltPrograms, the block below takes it down again.
    shell.canvas->setRunning(true);
    setSimulationRunning(true);
    emit codeActionsChanged();
    updateModelTimeLabel();
    windowShell.setStatusText(Localization::tr("Выполнение в 2D"));
    windowShell.showCentralPage(WorkspacePage);
    windowShell.showWorkspaceTab(Simulation2DTab);
    // True only for a single program on an Uno robot; with two or more programs it is false even
    // if one is an Uno. The size test stands first so that firstKey() is not asked of an empty
    // map.
    arduino.setHostDrivesWorld(run.builtPrograms.size() == 1
                               && isArduinoUnoRobot(shell.world->robot(run.builtPrograms.firstKey())));

    startBuiltPrograms(trace);
    // A process counts from the moment startProgramProcess puts it in the map, before the system
    // has confirmed its start. A failure reported later is handled by programProcessFailedToStart.
    if (run.programProcesses.isEmpty() && !pythonProgramsRunning() && !arduino.isBusy()) {
        setSimulationRunning(false);
        arduino.setHostDrivesWorld(false);
        shell.canvas->setRunning(false);
        if (run.simulationError && !run.simulationError->text().isEmpty())
            windowShell.setStatusText(Localization::tr("Ошибка запуска"));
        emit codeActionsChanged();
    }
    updateSimulationButtons();
}

// A robot that starts inside an obstacle stops the start, saying so.
bool Run2DController::startBlockedByObstacle()
{
    // One blocked robot holds back all the programs, and only the first one found is named.
    // Telemetry without a "blocked" value counts as not blocked.
    for (auto it = run.builtPrograms.cbegin(); it != run.builtPrograms.cend(); ++it) {
        if (!shell.world->robotTelemetry(it.key()).value(QLatin1String("blocked")).toBool())
            continue;
        setSimulationRunning(false);
        shell.canvas->setRunning(false);
        windowShell.showWorkspaceTab(Simulation2DTab);
        windowShell.setStatusText(Localization::tr("Ошибка запуска"));
        const QString text = Localization::tr(
            "На старте робот пересекается с препятствием. Измените стартовую позицию или выберите другую модель.");
        showSimulationError(text);
        appendRunOutput(shell.world->robot(it.key()).value(QLatin1String("name")).toString() + QStringLiteral(" — ")
                        + text + QLatin1Char('\n'));
        updateSimulationButtons();
        return true;
    }
    return false;
}

// Each built program the way its robot runs: an Uno host, a Python worker or
// a process of its own.
void Run2DController::startBuiltPrograms(const QElapsedTimer &trace)
{
    // The order of the tests decides: Uno first, then Python, and what remains gets its own
    // process. A VEX robot with a Python file goes to startPythonRobot, with a file in another
    // language to startProgramProcess. A failed Python start is reported and the loop goes on to
    // the next robot.
    for (auto it = run.builtPrograms.cbegin(); it != run.builtPrograms.cend(); ++it) {
        const int id = it.key();
        const QJsonObject robot = shell.world->robot(id);
        if (isArduinoUnoRobot(robot)) {
            arduino.startUnoRobotHost(id, it.value(), false);
            continue;
        }
        if (usesPythonByDefault(robot)
            || (isVexRobot(robot) && languageForPath(it.value()) == ProgramLanguage::Python)) {
            QString error;
            if (!startPythonRobot(id, it.value(), &error)) {
                appendRunOutput(error + QLatin1Char('\n'));
                showSimulationError(error);
            }
            continue;
        }
        startProgramProcess(id, it.value(), trace);
    }
}

void Run2DController::startProgramProcess(int robotId, const QString &executable, const QElapsedTimer &trace)
{
    QProcess *process = newProgramProcess(robotId, executable);
    const QJsonObject robot = shell.world->robot(robotId);
    // Ids count from 0 and are shown from 1: robot 0 appears as 1.
    const QString prefix = QStringLiteral("[%1 %2] ").arg(robotControllerTitle(robot)).arg(robotId + 1);
    const QString title = robotControllerTitle(robot);
    // Shared by the output and exit handlers, so it lives as long as their connections to the
    // process.
    auto output = std::make_shared<ProgramOutput>();

    if (trace.isValid()) {
        connect(process, &QProcess::started, this, [trace, robotId] {
            qCInfo(lcRun2D) << "2D program process started ms" << trace.elapsed() << "robot" << robotId;
        });
    }
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process, prefix, output] { showProgramProcessOutput(process, prefix, *output); });
    // The entry is compared first: a process that was removed from the map or replaced in it ends
    // without touching the current run. Then the process leaves the map, so the test for remaining
    // programs counts only the others, and the error is reported before finishProgramProcessRun
    // reads the error label.
    connect(process, &QProcess::finished, this,
            [this, process, robotId, title, output](int exitCode, QProcess::ExitStatus status) {
                if (run.programProcesses.value(robotId) != process)
                    return;
                endProgramProcess(process, robotId, title, exitCode);
                // A run-time error names itself and its line (runtime/ev3.h).
                const QString runtimeError =
                    status == QProcess::NormalExit && exitCode != 0 ? runtimeErrorText(output->finalLine()) : QString();
                reportProgramExit(exitCode, status == QProcess::CrashExit, runtimeError);
                if (!run.programProcesses.isEmpty() || pythonProgramsRunning() || arduino.isBusy())
                    return;
                finishProgramProcessRun(runtimeError);
            });
    // Other errors, such as a crash, are left to the finished handler. A failed start never emits
    // finished, so it needs its own cleanup.
    connect(process, &QProcess::errorOccurred, this, [this, process, robotId](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        programProcessFailedToStart(process, robotId);
    });
    // Entered before start(), since both the exit and the failure handler look for the process
    // under this id.
    run.programProcesses.insert(robotId, process);
    process->start(executable, QStringList(), QIODevice::ReadWrite);
}

// A process for the robot's program, its environment and working folder set
// and not yet started.
QProcess *Run2DController::newProgramProcess(int robotId, const QString &executable)
{
    // The controller is the parent and owns the process until deleteLater() is called at its exit
    // or failed start.
    auto *process = new QProcess(this);
    process->setObjectName(QStringLiteral("simulationProgram"));
    const QString workingFolder = simulationWorkingFolder(project.sourceRoots.value(robotId),
                                                          project.programPaths.value(robotId), project.projectFolder);
    QDir().mkpath(simulationDataFolder(workingFolder, robotId));
    // One token per program, good only for its own robot.
    const QString token = shell.simulationServer->issueRobotToken(robotId);
    process->setProcessEnvironment(simulationProgramEnvironment(QProcessEnvironment::systemEnvironment(),
                                                                shell.simulationServer->port(), token, robotId,
                                                                executable, workingFolder));
    process->setWorkingDirectory(workingFolder);
    // Error output arrives through readyReadStandardOutput too, so messages written to stderr also
    // reach keepLastLine.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that Stop ends whatever the program started.
    process->setChildProcessModifier([] { ::setsid(); });
    return process;
}

// The cap works on raw bytes, before decoding; what it holds back is neither shown nor kept for
// the final line.
void Run2DController::showProgramProcessOutput(QProcess *process, const QString &prefix, ProgramOutput &output)
{
    bool noteDue = false;
    const QByteArray bytes = output.cap.take(process->readAll(), &noteDue);
    const QString text = output.decoder.decode(bytes);
    // The text can be empty though bytes came: the first byte of a two-byte Cyrillic letter waits
    // in the decoder for the next read.
    if (!text.isEmpty()) {
        appendProgramOutput(prefix + translateRuntimeErrorLines(text));
        // Kept without the prefix and untranslated, as the program wrote it, because
        // runtimeErrorText reads this line at exit.
        output.keepLastLine(text);
    }
    if (noteDue)
        appendRunOutput(prefix + Localization::tr("Вывод программы слишком велик; остальное не показано.")
                        + QLatin1Char('\n'));
}

// Forgets the finished process and stops its robot's motors.
void Run2DController::endProgramProcess(QProcess *process, int robotId, const QString &title, int exitCode)
{
    run.programProcesses.remove(robotId);
    QString error;
    // A program can exit while its motors still turn, so the controller sends the stop for each
    // port itself.
    for (const char *port : {"A", "B", "C", "D"})
        shell.simulationServer->commands().callCommand(robotId, QStringLiteral("motor_stop"),
                                                       {QString::fromLatin1(port), QStringLiteral("1")}, &error);
    appendRunOutput(Localization::tr("[%1 %2] Завершено, код %3").arg(title).arg(robotId + 1).arg(exitCode)
                    + QLatin1Char('\n'));
    // Runs inside the process's own finished signal, so deletion has to wait for the event loop.
    process->deleteLater();
}

// A recognised run-time error takes the place of the bare code. A normal exit with 0 shows
// nothing, while a crash is reported whatever its code.
void Run2DController::reportProgramExit(int exitCode, bool crashed, const QString &runtimeError)
{
    if (!runtimeError.isEmpty())
        showSimulationError(Localization::tr("Программа завершилась с ошибкой: %1.").arg(runtimeError));
    else if (crashed || exitCode != 0)
        showSimulationError(Localization::tr("Программа завершилась с ошибкой (код %1).").arg(exitCode));
}

// The last program ended: the run stops and says how.
void Run2DController::finishProgramProcessRun(const QString &runtimeError)
{
    shell.world->stopRelayByOperator();
    updateModelTimeLabel();
    setSimulationRunning(false);
    shell.canvas->setRunning(false);
    shell.world->stopRobots();
    shell.simulationServer->dropRobotTokens();
    // runtimeError belongs to the last program to end. If an earlier one left text in the error
    // label and the last exits with 0, the status is the general "Ошибка выполнения" without
    // details.
    windowShell.setStatusText(run.simulationError && run.simulationError->text().isEmpty()
                                  ? Localization::tr("Программа завершена")
                              : !runtimeError.isEmpty() ? Localization::tr("Ошибка выполнения: %1").arg(runtimeError)
                                                        : Localization::tr("Ошибка выполнения"));
    emit codeActionsChanged();
    updateSimulationButtons();
    refreshTaskPanel();
    saveBundleProject();
}

void Run2DController::programProcessFailedToStart(QProcess *process, int robotId)
{
    appendRunOutput(process->errorString() + QLatin1Char('\n'));
    showSimulationError(process->errorString());
    // Only this very process: a later run's entry stays.
    if (run.programProcesses.value(robotId) == process)
        run.programProcesses.remove(robotId);
    process->deleteLater();
    // Other programs go on running; only when none is left does the failed start end the run.
    if (!run.programProcesses.isEmpty() || pythonProgramsRunning() || arduino.isBusy())
        return;
    updateModelTimeLabel();
    setSimulationRunning(false);
    shell.canvas->setRunning(false);
    shell.world->stopRobots();
    emit codeActionsChanged();
    updateSimulationButtons();
}

} // namespace studio
