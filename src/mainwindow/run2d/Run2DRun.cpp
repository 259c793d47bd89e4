// A 2D run from Start to its end: the build queue, the launch of the robot
// programs and their process handlers, the clock, Stop, and the task panel.
#include "mainwindow/run2d/Run2DController.h"
#include "core/Prompts.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "connections/EV3Connection.h"
#include "connections/MemoryGrid.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "core/Clock.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "fields/FieldCatalog.h"
#include "mainwindow/CodeActions.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "simulation/BrickWidget.h"
#include "simulation/ControllerConsole.h"
#include "simulation/DesktopSound.h"
#include "simulation/GraphWidget.h"
#include "simulation/RobotCommands.h"
#include "simulation/SimulationServer.h"
#include "translators/EV3BasicCompiler.h"
#include "translators/NxcTranslator.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>

#include <csignal>
#include <memory>
#include <utility>
#include <unistd.h>

namespace studio {

namespace {

Q_LOGGING_CATEGORY(lcRun2D, "kelvaris.run2d")

} // namespace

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

    void keepLastLine(const QString &text)
    {
        partial += text;
        const int cut = partial.lastIndexOf(QLatin1Char('\n'));
        if (cut >= 0) {
            const QStringList done = partial.left(cut).split(QLatin1Char('\n'));
            for (auto it = done.crbegin(); it != done.crend(); ++it)
                if (!it->trimmed().isEmpty()) {
                    lastLine = *it;
                    break;
                }
            partial = partial.mid(cut + 1);
        }
        if (partial.size() > 4096)
            partial = partial.right(4096);
    }
    QString finalLine() const { return partial.trimmed().isEmpty() ? lastLine : partial; }
};

namespace {

void killProcessGroup(QProcess *process)
{
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process->kill();
}

} // namespace

Run2DController::Run2DController(const ShellState &shell, ProjectState &project, ArduinoPageControl &arduinoPage,
                                 OutputPane &output, ProjectSaving &saving, ProjectPrograms &programs,
                                 ShownProgram &shown, WindowShell &window, CodeEditing &code, OpenProject &openProject,
                                 QWidget *frame, QObject *parent)
    : QObject(parent)
    , shell(shell)
    , project(project)
    , arduino(arduinoPage)
    , output(output)
    , saving(saving)
    , projectPrograms(programs)
    , shownProgram(shown)
    , windowShell(window)
    , codeEditing(code)
    , openProject(openProject)
    , frame(frame)
{}

Run2DController::~Run2DController() = default;

void Run2DController::connectPeers(BlocksEditing &blocks, ProgramBuilding &builds)
{
    blocksEditing = &blocks;
    programBuilding = &builds;
}

bool Run2DController::isRunning() const
{
    return simulationRunning;
}

void Run2DController::dropBuildRequests()
{
    launchAfterBuild = false;
    pendingAction.clear();
    buildQueue.clear();
}

void Run2DController::releaseRunBuild()
{
    desktopBuildFor2D = false;
}

void Run2DController::stop()
{
    shell.world->stopRobots();
    shell.simulationServer->abortAll();
    shell.simulationServer->dropRobotTokens();
    const QMap<int, QProcess *> processes = std::exchange(programProcesses, {});
    for (QProcess *process : processes) {
        // Its handlers are done with: a late signal (even from the process's
        // destructor, while the window is being torn down) reaches nothing.
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            killProcessGroup(process);
        } else {
            process->deleteLater();
        }
    }
}

void Run2DController::stopClock()
{
    if (shell.pythonRunner)
        shell.pythonRunner->stop();
    if (shell.desktopSound)
        shell.desktopSound->stop();
    setSimulationRunning(false);
    if (shell.canvas)
        shell.canvas->setRunning(false);
}

// ---- Output ----

void Run2DController::appendRunOutput(const QString &text)
{
    output.appendOutput(text);
    // The field's output pane shows the output dock's own document.
    if (fieldOutput && (!shell.outputPane || fieldOutput->document() != shell.outputPane->document())) {
        QString line = text;
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        fieldOutput->appendPlainText(line);
    }
}

void Run2DController::appendProgramOutput(const QString &text)
{
    if (!shell.outputPane && !fieldOutput)
        return;
    pendingProgramOutput.append(text.endsWith(QLatin1Char('\n')) ? text.left(text.size() - 1) : text);
    output.scheduleOutputEnd();
}

void Run2DController::flushProgramOutput()
{
    if (pendingProgramOutput.isEmpty())
        return;
    // One edit for all of them: the views lay out, trim to their cap and
    // repaint once.
    const QString lines = pendingProgramOutput.join(QLatin1Char('\n'));
    pendingProgramOutput.clear();
    const auto insert = [&lines](QTextDocument *document) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        if (!document->isEmpty())
            cursor.insertBlock();
        cursor.insertText(lines);
    };
    if (shell.outputPane)
        insert(shell.outputPane->document());
    if (fieldOutput && (!shell.outputPane || fieldOutput->document() != shell.outputPane->document()))
        insert(fieldOutput->document());
}

void Run2DController::showSimulationError(const QString &text)
{
    if (!simulationError)
        return;
    simulationError->setText(text);
    simulationError->setToolTip(text);
    simulationError->setVisible(!text.isEmpty());
}

// ---- Start and build queue ----

bool Run2DController::saveBundleProject()
{
    // A single-file project archive keeps the run's programs only once written back.
    if (project.folderProject || !isBundlePath(project.projectFilePath))
        return true;
    return saving.saveProject(project.projectFilePath);
}

void Run2DController::buildFor2D()
{
    if (blocksEditing->isSimulation3DActive() || shell.centralStack->currentIndex() > WorkspacePage
        || !requireDiagramRobot())
        return;
    if (!robotProgramMatches(project.activeRobotId, project.programPaths.value(project.activeRobotId))) {
        appendRunOutput(Localization::tr("Назначь программу для выбранного контроллера.") + QLatin1Char('\n'));
        return;
    }
    if (shownProgram.isVisualEditorActive() && project.programLanguage.isVisual()
        && !project.blockFiles.contains(project.activeRobotId) && !resumingAfterBlocksCompile
        && !codeEditing.handlingBlocksRequest()) {
        pendingAction = QStringLiteral("desktop");
        shell.visualEditor->requestCompile();
        return;
    }
    if (windowShell.isBusy() || !blocksEditing->prepareFieldPrograms() || !saving.saveAllPrograms()
        || !saveBundleProject())
        return;
    const int id = robotPicker && robotPicker->currentIndex() >= 0 ? robotPicker->currentData().toInt()
                                                                   : project.activeRobotId.value();
    QString file = project.programPaths.value(id);
    if (file.isEmpty())
        file = project.entryProgramPath;
    if (file.isEmpty())
        file = codeEditing.currentProgramPath();
    if (!QFileInfo(file).isFile()) {
        shell.prompts->information(frame, Localization::tr("Сборка"), Localization::tr("Создай или открой программу."));
        return;
    }
    windowShell.stopAll();
    launchAfterBuild = false;
    buildQueue.clear();
    buildQueue.append({id, file});
    buildNextSimulationProgram();
}

void Run2DController::start2DSimulation()
{
    if (blocksEditing->isSimulation3DActive() || shell.centralStack->currentIndex() > WorkspacePage
        || !requireDiagramRobot() || addedRobotPreparationRunning)
        return;
    if (qEnvironmentVariableIsSet("KELVARIS_BUILD_TRACE") && !(resumingAfterBlocksCompile && buildTraceClock.isValid()))
        buildTraceClock.start();
    showSimulationError(QString());
    if (!robotProgramMatches(project.activeRobotId, project.programPaths.value(project.activeRobotId))) {
        appendRunOutput(
            Localization::tr(
                "Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа сохранена.")
            + QLatin1Char('\n'));
        return;
    }
    if (shownProgram.isVisualEditorActive() && project.programLanguage.isVisual()
        && !project.blockFiles.contains(project.activeRobotId) && !resumingAfterBlocksCompile
        && !codeEditing.handlingBlocksRequest()) {
        pendingAction = QStringLiteral("simulation");
        shell.visualEditor->requestCompile();
        return;
    }
    if (windowShell.isBusy() || !saving.saveAllPrograms())
        return;
    QString addedError;
    if (!blocksEditing->prepareAddedRobotProgram(&addedError, -1)) {
        shell.prompts->warning(frame, Localization::tr("Блоки добавленного робота"), addedError);
        return;
    }
    if (buildTraceClock.isValid())
        qCInfo(lcRun2D) << "2D source preparation ms" << buildTraceClock.elapsed();
    if (!saveBundleProject() || !visualProgramsGenerated())
        return;
    if (project.programPaths.isEmpty()) {
        shell.prompts->information(frame, Localization::tr("Запуск"), Localization::tr("Создай или открой программу."));
        return;
    }
    const QJsonObject scene = shell.world->scene();
    const QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    if (!relayRobotsHavePrograms(scene, robots))
        return;
    windowShell.stopAll();
    openProject.restoreProgramMemory();
    prepareCompetitionField(scene);
    if (!queueRobotBuilds(robots))
        return;
    updateSimulationButtons();
    buildNextSimulationProgram();
}

// Every field robot with a visual program has the source made from it; the
// user is told of the first that has none.
bool Run2DController::visualProgramsGenerated()
{
    for (auto it = project.programKinds.cbegin(); it != project.programKinds.cend(); ++it) {
        if (it.value().isVisual() && !shell.world->robot(it.key()).isEmpty()
            && !project.programPaths.contains(it.key())) {
            shell.prompts->information(frame, Localization::tr("Блоки робота"),
                                       Localization::tr("Открой блоки робота «")
                                           + shell.world->robot(it.key()).value("name").toString()
                                           + Localization::tr("» и исправь ошибки перед запуском."));
            return false;
        }
    }
    return true;
}

// A relay of the 5.3 rules (not in training) runs two robots, each with a program.
bool Run2DController::relayRobotsHavePrograms(const QJsonObject &scene, const QJsonArray &robots)
{
    if (!scene.value(QLatin1String("training")).toBool()
        && scene.value(QLatin1String("courseRules")).toObject().value(QLatin1String("relayVersion")).toString()
               == QLatin1String("5.3")) {
        bool ok = robots.size() == 2;
        for (const QJsonValue &robot : robots)
            ok = ok && !project.programPaths.value(robot.toObject().value(QLatin1String("id")).toInt()).isEmpty();
        if (!ok) {
            shell.prompts->information(frame, Localization::tr("Эстафета"),
                                       Localization::tr("Назначь программу каждому из двух роботов."));
            return false;
        }
    }
    return true;
}

// A competition field out of training: a new variant where the field has
// them, realism on and the wear of a contest.
void Run2DController::prepareCompetitionField(const QJsonObject &scene)
{
    if (scene.value(QLatin1String("fieldProfile")).toObject().value(QLatin1String("mode")).toString()
            == QLatin1String("competitions")
        && !(trainingCheck && trainingCheck->isChecked())) {
        const QString preset = fieldPreset ? fieldPreset->currentData().toString() : QString();
        for (const FieldCatalogEntry &entry : loadFieldCatalog(QStringLiteral("competitions"))) {
            if (entry.id == preset && entry.shuffleVariants && entry.id != QLatin1String("rescue"))
                shuffleFieldVariant();
        }
        shell.world->setRealistic(true);
        shell.world->setWear(75);
    }
}

// The build queue of the run: each robot with a program, when its
// controller is installed and the program is meant for it; false (the user
// told) when the run cannot start.
bool Run2DController::queueRobotBuilds(const QJsonArray &robots)
{
    launchAfterBuild = true;
    buildQueue.clear();
    builtPrograms.clear();
    for (const QJsonValue &value : robots) {
        const QJsonObject robot = value.toObject();
        const int id = robot.value(QLatin1String("id")).toInt(0);
        const QString file = project.programPaths.value(id);
        if (file.isEmpty())
            continue;
        const unsigned component =
            componentForController(robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3")));
        if (!isComponentInstalled(component, installationDirectory())) {
            buildQueue.clear();
            launchAfterBuild = false;
            shell.prompts->information(frame, Localization::tr("Запуск"), componentInstallHint(component));
            return false;
        }
        if (!robotProgramMatches(id, file)) {
            buildQueue.clear();
            launchAfterBuild = false;
            shell.prompts->information(
                frame, Localization::tr("Программа робота"),
                Localization::tr("Программа робота «") + robot.value("name").toString()
                    + Localization::tr("» относится к другому контроллеру. Назначь совместимую программу."));
            return false;
        }
        buildQueue.append({id, file});
    }
    if (buildQueue.isEmpty()) {
        launchAfterBuild = false;
        shell.prompts->information(frame, Localization::tr("Запуск"), Localization::tr("Назначь роботу программу."));
        return false;
    }
    return true;
}

void Run2DController::failSimulationPreparation(const QString &status, const QString &message, bool toOutput)
{
    if (toOutput && !message.isEmpty())
        appendRunOutput(message + QLatin1Char('\n'));
    if (launchAfterBuild && !message.isEmpty())
        showSimulationError(message);
    buildQueue.clear();
    launchAfterBuild = false;
    if (!status.isEmpty() && shell.statusLabel)
        shell.statusLabel->setText(status);
    updateSimulationButtons();
}

void Run2DController::buildNextSimulationProgram()
{
    if (buildQueue.isEmpty()) {
        if (launchAfterBuild)
            launchSimulationPrograms();
        else if (shell.statusLabel)
            shell.statusLabel->setText(Localization::tr("Сборка завершена"));
        return;
    }
    const SimulationBuildEntry entry = buildQueue.takeFirst();
    currentBuildRobot = entry.robotId;
    clearEditorDiagnostics();
    const QString folder = simulationBuildFolder(entry.robotId, project.projectFolder, entry.programFile);
    const QJsonObject robot = shell.world->robot(entry.robotId);
    if (buildByRoute(entry, robot, folder))
        return;
    startDesktopBuild(entry, robot, folder);
}

void Run2DController::clearEditorDiagnostics()
{
    if (!shell.editorTabs)
        return;
    for (int i = 0; i < shell.editorTabs->count(); ++i)
        if (auto *code = qobject_cast<CodeEditor *>(shell.editorTabs->widget(i)))
            code->clearDiagnostics();
}

void Run2DController::continueBuildQueueLater()
{
    QTimer::singleShot(0, this, [this] { buildNextSimulationProgram(); });
}

// Builds or checks the entry the way its robot runs; false for a desktop
// build, which is left to the caller.
bool Run2DController::buildByRoute(const SimulationBuildEntry &entry, const QJsonObject &robot, const QString &folder)
{
    switch (simulationRoute(robot, entry.programFile, launchAfterBuild, project.programKinds.value(entry.robotId),
                            project.blockDocuments.value(entry.robotId))) {
    case SimulationRoute::ControllerImage: programBuilding->buildT2C(false, nullptr); return true;
    case SimulationRoute::UnoHost:
        // A run's host builds its own sketch; only a check starts a compile-only host.
        if (launchAfterBuild) {
            builtPrograms.insert(entry.robotId, entry.programFile);
            continueBuildQueueLater();
        } else {
            arduino.startUnoRobotHost(entry.robotId, entry.programFile, true);
        }
        return true;
    case SimulationRoute::WorkerLauncher:
        builtPrograms.insert(entry.robotId, entry.programFile);
        continueBuildQueueLater();
        return true;
    case SimulationRoute::Ev3Python: buildEv3PythonForField(entry.robotId, entry.programFile, folder); return true;
    case SimulationRoute::VexCpp: buildVexForField(entry.robotId, entry.programFile, folder); return true;
    case SimulationRoute::PythonCheck: {
        QString error;
        if (!checkPythonForField(entry.programFile, &error)) {
            failSimulationPreparation(Localization::tr("Ошибка Python"), error, true);
            return true;
        }
        builtPrograms.insert(entry.robotId, entry.programFile);
        continueBuildQueueLater();
        return true;
    }
    case SimulationRoute::DesktopBuild: break;
    }
    return false;
}

void Run2DController::startDesktopBuild(const SimulationBuildEntry &entry, const QJsonObject &robot,
                                        const QString &folder)
{
    if (shell.statusLabel)
        shell.statusLabel->setText(Localization::tr("Сборка…"));
    const QString controller = robot.value(QLatin1String("controller")).toString();
    shell.buildManager->setExtraSources(
        controller == QLatin1String("NXT") ? QStringList() : codeEditing.robotBuildSources(entry.robotId));
    codeEditing.prepareBuildManager(entry.robotId);
    const QString source = desktopBuildSource(entry.programFile, controller, robot, folder);
    if (source.isEmpty())
        return;
    desktopBuildFor2D = true;
    shell.buildManager->build(source, folder, BuildManager::Desktop);
    codeEditing.updateCodeActions();
}

// The C source a desktop build compiles: an NXC or BASIC program translated
// first. Empty when a translation failed, the failure shown.
QString Run2DController::desktopBuildSource(const QString &programFile, const QString &controller,
                                            const QJsonObject &robot, const QString &folder)
{
    QString source = programFile;
    if (controller == QLatin1String("NXT") && source.endsWith(QLatin1String(".nxc"), Qt::CaseInsensitive)) {
        QString error;
        source = translateNxcFile(source, folder, robot, &error);
        if (source.isEmpty()) {
            appendRunOutput(error + QLatin1Char('\n'));
            buildQueue.clear();
            launchAfterBuild = false;
            if (shell.statusLabel)
                shell.statusLabel->setText(Localization::tr("Ошибка NXC"));
            updateSimulationButtons();
            return QString();
        }
    }
    if (isBasicSource(source)) {
        QString error;
        source = EV3BasicCompiler::translate(source, folder, robot, &error);
        if (source.isEmpty()) {
            failSimulationPreparation(Localization::tr("Ошибка BASIC"), error, true);
            return QString();
        }
    }
    return source;
}

void Run2DController::finishSimulationBuild(bool ok, const QString &executable)
{
    desktopBuildFor2D = false;
    if (ok) {
        appendRunOutput(Localization::tr("Сборка завершена:") + QLatin1Char(' ') + executable + QLatin1Char('\n'));
        builtPrograms.insert(currentBuildRobot, executable);
        buildNextSimulationProgram();
        return;
    }
    codeEditing.resolveBuildDiagnostic(QString::fromUtf8(shell.buildManager->firstCompilerErrorLine()));
    if (launchAfterBuild)
        showSimulationError(Localization::tr("Ошибка сборки. Подробности во вкладке «Вывод»."));
    buildQueue.clear();
    launchAfterBuild = false;
    if (shell.statusLabel)
        shell.statusLabel->setText(Localization::tr("Ошибка сборки"));
    updateSimulationButtons();
    codeEditing.updateCodeActions();
}

// ---- Launch and process handlers ----

bool Run2DController::anythingRuns() const
{
    return simulationRunning || !programProcesses.isEmpty() || pythonProgramsRunning() || arduino.isBusy();
}

void Run2DController::launchSimulationPrograms()
{
    launchAfterBuild = false;
    if (blocksEditing->isSimulation3DActive())
        return;
    QElapsedTimer trace = buildTraceClock;
    buildTraceClock.invalidate();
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
    for (auto it = builtPrograms.cbegin(); it != builtPrograms.cend(); ++it) {
        if (!shell.world->robotTelemetry(it.key()).value(QLatin1String("blocked")).toBool())
            continue;
        setSimulationRunning(false);
        shell.canvas->setRunning(false);
        shell.workspaceTabs->setCurrentIndex(Simulation2DTab);
        if (shell.statusLabel)
            shell.statusLabel->setText(Localization::tr("Ошибка запуска"));
        const QString text = Localization::tr(
            "На старте робот пересекается с препятствием. Измените стартовую позицию или выберите другую модель.");
        showSimulationError(text);
        appendRunOutput(shell.world->robot(it.key()).value(QLatin1String("name")).toString() + QStringLiteral(" — ")
                        + text + QLatin1Char('\n'));
        updateSimulationButtons();
        return;
    }
    shell.canvas->setRunning(true);
    setSimulationRunning(true);
    codeEditing.updateCodeActions();
    updateModelTimeLabel();
    if (shell.statusLabel)
        shell.statusLabel->setText(Localization::tr("Выполнение в 2D"));
    shell.centralStack->setCurrentIndex(WorkspacePage);
    shell.workspaceTabs->setCurrentIndex(Simulation2DTab);
    arduino.setHostDrivesWorld(builtPrograms.size() == 1
                               && isArduinoUnoRobot(shell.world->robot(builtPrograms.firstKey())));

    for (auto it = builtPrograms.cbegin(); it != builtPrograms.cend(); ++it) {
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
    if (programProcesses.isEmpty() && !pythonProgramsRunning() && !arduino.isBusy()) {
        setSimulationRunning(false);
        arduino.setHostDrivesWorld(false);
        shell.canvas->setRunning(false);
        if (shell.statusLabel && simulationError && !simulationError->text().isEmpty())
            shell.statusLabel->setText(Localization::tr("Ошибка запуска"));
        codeEditing.updateCodeActions();
    }
    updateSimulationButtons();
}

void Run2DController::startProgramProcess(int robotId, const QString &executable, const QElapsedTimer &trace)
{
    QProcess *process = newProgramProcess(robotId, executable);
    const QJsonObject robot = shell.world->robot(robotId);
    const QString prefix = QStringLiteral("[%1 %2] ").arg(robotControllerTitle(robot)).arg(robotId + 1);
    const QString title = robotControllerTitle(robot);
    auto output = std::make_shared<ProgramOutput>();

    if (trace.isValid()) {
        connect(process, &QProcess::started, this, [trace, robotId] {
            qCInfo(lcRun2D) << "2D program process started ms" << trace.elapsed() << "robot" << robotId;
        });
    }
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process, prefix, output] { showProgramProcessOutput(process, prefix, *output); });
    connect(process, &QProcess::finished, this,
            [this, process, robotId, title, output](int exitCode, QProcess::ExitStatus status) {
                if (programProcesses.value(robotId) != process)
                    return;
                endProgramProcess(process, robotId, title, exitCode);
                // A run-time error names itself and its line (runtime/ev3.h).
                const QString runtimeError =
                    status == QProcess::NormalExit && exitCode != 0 ? runtimeErrorText(output->finalLine()) : QString();
                reportProgramExit(exitCode, status == QProcess::CrashExit, runtimeError);
                if (!programProcesses.isEmpty() || pythonProgramsRunning() || arduino.isBusy())
                    return;
                finishProgramProcessRun(runtimeError);
            });
    connect(process, &QProcess::errorOccurred, this, [this, process, robotId](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        programProcessFailedToStart(process, robotId);
    });
    programProcesses.insert(robotId, process);
    process->start(executable, QStringList(), QIODevice::ReadWrite);
}

// A process for the robot's program, its environment and working folder set
// and not yet started.
QProcess *Run2DController::newProgramProcess(int robotId, const QString &executable)
{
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
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that Stop ends whatever the program started.
    process->setChildProcessModifier([] { ::setsid(); });
    return process;
}

void Run2DController::showProgramProcessOutput(QProcess *process, const QString &prefix, ProgramOutput &output)
{
    bool noteDue = false;
    const QByteArray bytes = output.cap.take(process->readAll(), &noteDue);
    const QString text = output.decoder.decode(bytes);
    if (!text.isEmpty()) {
        appendProgramOutput(prefix + text);
        output.keepLastLine(text);
    }
    if (noteDue)
        appendRunOutput(prefix + Localization::tr("Вывод программы слишком велик; остальное не показано.")
                        + QLatin1Char('\n'));
}

// Forgets the finished process and stops its robot's motors.
void Run2DController::endProgramProcess(QProcess *process, int robotId, const QString &title, int exitCode)
{
    programProcesses.remove(robotId);
    QString error;
    for (const char *port : {"A", "B", "C", "D"})
        shell.simulationServer->commands().callCommand(robotId, QStringLiteral("motor_stop"),
                                                       {QString::fromLatin1(port), QStringLiteral("1")}, &error);
    appendRunOutput(Localization::tr("[%1 %2] Завершено, код %3").arg(title).arg(robotId + 1).arg(exitCode)
                    + QLatin1Char('\n'));
    process->deleteLater();
}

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
    if (shell.statusLabel)
        shell.statusLabel->setText(
            simulationError && simulationError->text().isEmpty() ? Localization::tr("Программа завершена")
            : !runtimeError.isEmpty() ? Localization::tr("Ошибка выполнения: %1").arg(runtimeError)
                                      : Localization::tr("Ошибка выполнения"));
    codeEditing.updateCodeActions();
    updateSimulationButtons();
    refreshTaskPanel();
    saveBundleProject();
}

void Run2DController::programProcessFailedToStart(QProcess *process, int robotId)
{
    appendRunOutput(process->errorString() + QLatin1Char('\n'));
    showSimulationError(process->errorString());
    // Only this very process: a later run's entry stays.
    if (programProcesses.value(robotId) == process)
        programProcesses.remove(robotId);
    process->deleteLater();
    if (!programProcesses.isEmpty() || pythonProgramsRunning() || arduino.isBusy())
        return;
    updateModelTimeLabel();
    setSimulationRunning(false);
    shell.canvas->setRunning(false);
    shell.world->stopRobots();
    codeEditing.updateCodeActions();
    updateSimulationButtons();
}

// ---- Clock, pause and stop ----

void Run2DController::setSimulationRunning(bool running)
{
    simulationRunning = running;
    lockstepBudget = running ? -1.0 : 0.0;
    if (running) {
        simulationFrameMs = shell.services.clock->nowMs();
        shell.simulationTimer->start(10);
    } else {
        shell.simulationTimer->stop();
    }
}

SimulationTickContext Run2DController::simulationTickContext()
{
    SimulationTickContext c;
    c.running = simulationRunning;
    c.unoHostDrivesWorld = arduino.hostDrivesWorld();
    c.speedSetting = simulationSpeed;
    c.programProcesses = !programProcesses.isEmpty();
    c.unoHosts = arduino.isBusy();
    c.isSettled = [this](bool allowVex) { return shell.pythonRunner && shell.pythonRunner->isSettled(allowVex); };
    c.nextWakeDelay = [this](bool lockstep, double limit) {
        return shell.pythonRunner ? shell.pythonRunner->nextWakeDelay(lockstep, limit) : 0.0;
    };
    c.advance = [this](double dt) { shell.world->advance(dt); };
    c.restartRequired = [this] { return shell.world->restartRequired(); };
    c.relayFinished = [this] { return shell.world->relayFinished(); };
    c.restartRun = [this] {
        windowShell.stopAll();
        launchSimulationPrograms();
    };
    c.finishRelay = [this] {
        windowShell.stopAll();
        refreshTaskPanel();
    };
    c.stillRunning = [this] { return simulationRunning && !taskEndedRun(); };
    c.timerInterval = [this] { return shell.simulationTimer->interval(); };
    c.setTimerInterval = [this](int ms) { shell.simulationTimer->setInterval(ms); };
    return c;
}

void Run2DController::simulationTick()
{
    const SimulationTickContext context = simulationTickContext();
    qint64 elapsedNs = 0;
    if (simulationTickReadsClock(context)) {
        const qint64 now = shell.services.clock->nowMs();
        elapsedNs = std::max<qint64>(0, now - simulationFrameMs) * 1000000;
        simulationFrameMs = now;
    }
    runSimulationTick(context, elapsedNs, &lockstepBudget);
    // Ended at the step the judge decided, not at the panel's next refresh.
    if (taskEndedRun())
        refreshTaskPanel();
}

bool Run2DController::taskEndedRun() const
{
    return taskEndsRun(simulationRunning, shell.world->scene(), shell.world->taskResult);
}

bool Run2DController::isSimulationRunning() const
{
    return simulationRunning;
}

double Run2DController::runSpeed() const
{
    return simulationSpeed;
}

bool Run2DController::runProgramsRunning() const
{
    return !programProcesses.isEmpty() || pythonProgramsRunning();
}

QString &Run2DController::pendingVisualAction()
{
    return pendingAction;
}

bool &Run2DController::blocksCompileResuming()
{
    return resumingAfterBlocksCompile;
}

bool &Run2DController::addedRobotPreparing()
{
    return addedRobotPreparationRunning;
}

bool Run2DController::runGoesOnAfterAdvance()
{
    const SimulationTickContext c = simulationTickContext();
    if (c.restartRequired()) {
        c.restartRun();
        return false;
    }
    if (c.relayFinished()) {
        c.finishRelay();
        return false;
    }
    if (taskEndedRun()) {
        refreshTaskPanel();
        return false;
    }
    return simulationRunning;
}

void Run2DController::stop2DRun()
{
    if (anythingRuns())
        shell.world->stopRelayByOperator();
    windowShell.stopAll();
    refreshTaskPanel();
}

void Run2DController::stopSimulation()
{
    stop2DRun();
}

void Run2DController::stopByOperator()
{
    if (simulationRunning || !programProcesses.isEmpty() || arduino.isBusy())
        shell.world->stopRelayByOperator();
    windowShell.stopAll();
    refreshTaskPanel();
}

void Run2DController::finishRunIfDone()
{
    if (!programProcesses.isEmpty() || arduino.isBusy() || pythonProgramsRunning()) {
        updateSimulationButtons();
        return;
    }
    const bool relayEnded = shell.world->stopRelayByOperator();
    if (!simulationRunning && !relayEnded) {
        updateSimulationButtons();
        return;
    }
    updateModelTimeLabel();
    setSimulationRunning(false);
    if (shell.canvas)
        shell.canvas->setRunning(false);
    shell.world->stopRobots();
    if (shell.statusLabel)
        shell.statusLabel->setText(simulationError && !simulationError->text().isEmpty()
                                       ? Localization::tr("Ошибка выполнения")
                                       : Localization::tr("Программа завершена"));
    codeEditing.updateCodeActions();
    refreshTaskPanel();
}

// ---- Task and readings panel ----

void Run2DController::refreshTaskPanel()
{
    if (!readingsTable)
        return;
    const int robotId = robotPicker && robotPicker->currentIndex() >= 0 ? robotPicker->currentData().toInt() : -1;
    const QJsonObject telemetry = robotId >= 0 ? shell.world->robotTelemetry(robotId) : QJsonObject();
    syncRobotMemoryTab(isQueltaRobot(telemetry));
    const QJsonObject snapshot = shell.world->snapshot();
    const double time = snapshot.value(QLatin1String("time")).toDouble();
    const QJsonObject result = snapshot.value(QLatin1String("taskResult")).toObject();
    showTaskState(shell.world->scene(), result, time);
    showRunTimes(time);

    const QString platform = telemetry.value(QLatin1String("platform")).toString();
    showReadings(telemetry, platform, result);
    if (screenStack && robotId >= 0)
        showControllerScreen(robotId, telemetry, platform);
    if (simulationRunning && shell.graphWidget) {
        shell.graphWidget->addSamples(plotSamples(snapshot.value(QLatin1String("robots")).toArray()), time / 1000);
    }
}

// The memory cells' tab follows whether the picked robot is a Quelta one.
void Run2DController::syncRobotMemoryTab(bool quelta)
{
    if (sideTabs && robotMemoryGrid) {
        const int cellsTab = sideTabs->indexOf(robotMemoryGrid);
        if (cellsTab >= 0 && sideTabs->isTabVisible(cellsTab) != quelta)
            codeEditing.updateRobotMemoryTab();
    }
}

// The task text and status; a task that has ended stops the run.
void Run2DController::showTaskState(const QJsonObject &scene, const QJsonObject &result, double time)
{
    // Paused programs still make a run; an attempt is over once the clock has
    // run and nothing runs any more.
    const bool runGoing = simulationRunning || !programProcesses.isEmpty() || arduino.isBusy() || time <= 0;
    const QString status = taskStatusText(result, runGoing);
    const QString html = taskHtml(scene, result, runGoing);
    if (taskBrowser->property("content").toString() != html) {
        taskBrowser->setHtml(html);
        taskBrowser->setProperty("content", html);
    }
    if (taskStatusLabel) {
        taskStatusLabel->setText(status);
        taskStatusLabel->setToolTip(QString());
    }
    if (taskEndsRun(simulationRunning, scene, result)) {
        windowShell.stopAll();
        // The panel's words, not the raw status key.
        if (shell.statusLabel)
            shell.statusLabel->setText(status);
    }
}

void Run2DController::showRunTimes(double time)
{
    if (statusTimeLabel)
        statusTimeLabel->setText(QString::number(time / 1000, 'f', 2) + QStringLiteral(" s"));
    if (simulationRunning)
        updateModelTimeLabel();
    if (simulationTime)
        simulationTime->setText(modelTimeText(shell.world->time()));
}

// The readings table, its cells changed only where their text did.
void Run2DController::showReadings(const QJsonObject &telemetry, const QString &platform, const QJsonObject &result)
{
    // The robot's own catalogue names its sensors first.
    const QList<SensorKind> catalog = sensorCatalog(telemetry);
    const auto title = [&platform, &catalog](const QString &type) {
        for (const SensorKind &kind : catalog)
            if (kind.id == type)
                return Localization::translate(kind.title);
        return Localization::translate(findSensorKind(type, platform).title);
    };
    const QList<ReadingRow> rows = readingRows(telemetry, result.value(QLatin1String("variables")).toObject(), title);
    readingsTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QString cells[2] = {rows.at(row).label, rows.at(row).text};
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *item = readingsTable->item(row, column);
            if (!item) {
                item = new QTableWidgetItem(cells[column]);
                readingsTable->setItem(row, column, item);
            } else if (item->text() != cells[column]) {
                item->setText(cells[column]);
            } else {
                continue;
            }
            item->setToolTip(cells[column]);
        }
    }
}

// The brick's picture or the controller's console, whichever the robot has.
void Run2DController::showControllerScreen(int robotId, const QJsonObject &telemetry, const QString &platform)
{
    const QString controller = telemetry.value(QLatin1String("controller")).toString();
    const bool console = platform == QLatin1String("quelta") || isVexRobot(telemetry)
                         || controller == QLatin1String("NXT") || controller == QLatin1String("SPIKE");
    // Shown or hidden by the robot tab's "Экран контроллера" only.
    screenStack->setCurrentIndex(console ? 1 : 0);
    brickWidget->setTelemetry(telemetry);
    if (console && !isArduinoUnoRobot(telemetry))
        controllerConsole->setTelemetry(telemetry, shell.world->robotScreen(robotId));
}

} // namespace studio
