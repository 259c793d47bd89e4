// A 2D run from Start to its end: the build queue, the clock, pause and Stop.
// The programs' processes are in Run2DProcesses.cpp, the task panel in
// Run2DTaskPanel.cpp.
#include "mainwindow/run2d/Run2DController.h"
#include "core/Prompts.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "connections/EV3Connection.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "core/Clock.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/StepTimes.h"
#include "core/PlatformCatalog.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "fields/FieldCatalog.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "simulation/DesktopSound.h"
#include "simulation/SimulationServer.h"
#include "translators/EV3BasicCompiler.h"
#include "translators/NxcTranslator.h"
#include "web/BlocksEditor.h"
#include "world/World.h"
#include "core/RobotKinds.h"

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
#include <QTabWidget>
#include <QTimer>

#include <csignal>
#include <utility>
#include <unistd.h>

namespace studio {

// Carries the source preparation time of a start; the line appears only once the trace clock has
// been started.
Q_LOGGING_CATEGORY(lcRun2D, "kelvaris.run2d")

namespace {

// Kills a program together with the children it has started: a negative pid addresses the process
// group with that number, so the group is reached when the process leads its own.
void killProcessGroup(QProcess *process)
{
    // processId() is 0 for a process that is not running, and kill(0, SIGKILL) would hit the
    // caller's own process group; hence the test for a positive pid.
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    // Reaches the process itself even when no group carries its pid and the call above found
    // nobody.
    process->kill();
}

} // namespace

Run2DController::Run2DController(const ShellState &shell, const ProjectState &project, const Run2DPeers &peers,
                                 QWidget *frame, QObject *parent)
    : QObject(parent)
    , shell(shell)
    , project(project)
    , arduino(peers.arduino)
    , output(peers.output)
    , saving(peers.saving)
    , projectPrograms(peers.programs)
    , shownProgram(peers.shown)
    , windowShell(peers.window)
    , codeEditing(peers.code)
    , buildSources(peers.buildSources)
    , openProject(peers.project)
    , frame(frame)
{}

Run2DController::~Run2DController() = default;

// The blocks pages and the device links come after construction. buildFor2D() and
// start2DSimulation() use blocksEditing without a null test, so this must be called before either
// of them. Only addresses are kept: both objects have to stay alive as long as the controller uses
// them.
void Run2DController::connectPeers(BlocksEditing &blocks, DeviceLinking &links)
{
    blocksEditing = &blocks;
    deviceLinking = &links;
}

bool Run2DController::isRunning() const
{
    return run.simulationRunning;
}

// Forgets what was waiting: the launch, the queued robots and the action held back for a blocks
// compile. A build already handed to the build manager is not cancelled here, and
// desktopBuildFor2D stays as it is.
void Run2DController::dropBuildRequests()
{
    run.launchAfterBuild = false;
    run.pendingAction.clear();
    run.buildQueue.clear();
}

// Gives up the claim on the desktop build in progress without handling its result; normally
// finishSimulationBuild() clears the flag.
void Run2DController::releaseRunBuild()
{
    run.desktopBuildFor2D = false;
}

// Ends the robots, the server's requests and the program processes. The clock, the Python runner
// and the sound are not touched; stopClock() sees to those.
void Run2DController::stop()
{
    shell.world->stopRobots();
    shell.simulationServer->abortAll();
    shell.simulationServer->dropRobotTokens();
    // The shared map is emptied before any process is killed, so code that asks for running
    // programs during the loop already finds none.
    const QMap<int, QProcess *> processes = std::exchange(run.programProcesses, {});
    for (QProcess *process : processes) {
        // Its handlers are done with: a late signal (even from the process's
        // destructor, while the window is being torn down) reaches nothing.
        disconnect(process, nullptr, this, nullptr);
        // A live process is deleted only after it has finished, because the QProcess destructor
        // would kill it and block until it ends. The receiver is the process itself, so this
        // connection works even if the controller goes first.
        if (process->state() != QProcess::NotRunning) {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            killProcessGroup(process);
        } else {
            // A process that is not running will not send finished() again, so waiting for the
            // signal would leak it.
            process->deleteLater();
        }
    }
}

// Halts model time along with the Python runner and the sound. Each helper is tested for null, so
// this also works where one of them was not created.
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
    // Shown at once, unlike a program's own lines, which wait in pendingProgramOutput for
    // flushProgramOutput().
    output.appendOutput(text);
    // The field's output pane shows the output dock's own document.
    if (run.fieldOutput && !output.outputShownIn(run.fieldOutput)) {
        // appendPlainText() starts a new paragraph by itself, so one trailing newline is dropped:
        // "a\n" would otherwise leave an empty line below. Only one goes; "a\n\n" keeps its blank
        // line.
        QString line = text;
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        run.fieldOutput->appendPlainText(line);
    }
}

// Collects a program's text instead of showing it, so a program that prints fast does not cost one
// edit per line. With no pane to show it in, the text is dropped and the list does not grow.
void Run2DController::appendProgramOutput(const QString &text)
{
    if (!output.hasOutputPane() && !run.fieldOutput)
        return;
    // The flush joins the pieces with newlines, so each gives up one of its own: "a\n" and "b"
    // come out as "a\nb", without an empty line between them.
    run.pendingProgramOutput.append(text.endsWith(QLatin1Char('\n')) ? text.left(text.size() - 1) : text);
    output.scheduleOutputEnd();
}

void Run2DController::flushProgramOutput()
{
    if (run.pendingProgramOutput.isEmpty())
        return;
    // One edit for all of them: the views lay out, trim to their cap and
    // repaint once.
    const QString lines = run.pendingProgramOutput.join(QLatin1Char('\n'));
    // Cleared before the views are edited: text that arrives during the edit waits for the next
    // flush instead of being wiped with this one.
    run.pendingProgramOutput.clear();
    // Appends at the end through the document, leaving the view's own cursor and selection alone.
    // A new block is opened only when there is text already, so the first output has no blank line
    // above it.
    const auto insert = [&lines](QTextDocument *document) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        if (!document->isEmpty())
            cursor.insertBlock();
        cursor.insertText(lines);
    };
    output.appendOutputLines(lines);
    if (run.fieldOutput && !output.outputShownIn(run.fieldOutput))
        insert(run.fieldOutput->document());
}

// An empty text clears and hides the label. The label is also state: finishRunIfDone() reads its
// text to tell a failed run from a finished one.
void Run2DController::showSimulationError(const QString &text)
{
    if (!run.simulationError)
        return;
    run.simulationError->setText(text);
    run.simulationError->setToolTip(text);
    run.simulationError->setVisible(!text.isEmpty());
}

// ---- Start and build queue ----

bool Run2DController::saveBundleProject()
{
    // A single-file project archive keeps the run's programs only once written back.
    if (project.folderProject || !isBundlePath(project.projectFilePath))
        return true;
    // A failed write returns false, and both callers then give up before they stop or build
    // anything.
    return saving.saveProject(project.projectFilePath);
}

// Builds one robot's program without running it. It shares the queue with a start, but
// launchAfterBuild stays false, so the end of the queue only reports that the build is done.
void Run2DController::buildFor2D()
{
    // requireDiagramRobot() may show the user a message, so it comes last, asked only when the 2D
    // workspace is really on show.
    if (blocksEditing->isSimulation3DActive() || shell.centralStack->currentIndex() > WorkspacePage
        || !requireDiagramRobot())
        return;
    if (!robotProgramMatches(project.activeRobotId, project.programPaths.value(project.activeRobotId))) {
        appendRunOutput(Localization::tr("Назначь программу для выбранного контроллера.") + QLatin1Char('\n'));
        return;
    }
    // A visual program without a block file has to be compiled by the visual editor first. The
    // wish is stored as "desktop" and the method returns; runAfterBlocksCompile(false) comes back
    // with the resuming flag set, which skips this branch. Without the flag the second pass would
    // request a compile again and never reach the build.
    if (shownProgram.isVisualEditorActive() && project.programLanguage.isVisual()
        && !project.blockFiles.contains(project.activeRobotId) && !run.resumingAfterBlocksCompile
        && !codeEditing.handlingBlocksRequest()) {
        run.pendingAction = QStringLiteral("desktop");
        shell.visualEditor->requestCompile();
        return;
    }
    // The order matters, as each step runs only if the one before succeeded: block programs are
    // prepared, then the programs are saved, then the archive is written with both results in it.
    if (windowShell.isBusy() || !blocksEditing->prepareFieldPrograms() || !saving.saveAllPrograms()
        || !saveBundleProject())
        return;
    // The picker's choice goes first; with no picker or nothing selected in it, the active robot
    // is built.
    const int id = run.robotPicker && run.robotPicker->currentIndex() >= 0 ? run.robotPicker->currentData().toInt()
                                                                           : project.activeRobotId.value();
    // Falls back in steps: the robot's own program, then the project's entry program, then the one
    // open in the editor. An empty result is caught by the isFile() test below, which also refuses
    // a folder or a deleted file.
    QString file = project.programPaths.value(id);
    if (file.isEmpty())
        file = project.entryProgramPath;
    if (file.isEmpty())
        file = codeEditing.currentProgramPath();
    if (!QFileInfo(file).isFile()) {
        shell.prompts->information(frame, Localization::tr("Сборка"), Localization::tr("Создай или открой программу."));
        return;
    }
    // Stop first, fill the queue afterwards: whatever stopAll() clears of the earlier run cannot
    // take the new request with it.
    windowShell.stopAll();
    run.launchAfterBuild = false;
    run.buildQueue.clear();
    run.buildQueue.append({id, file});
    buildNextSimulationProgram();
}

// Checks, saves and prepares everything, then queues a build for each robot with a program; the
// programs start once the queue has run empty. The method itself returns long before that when a
// build is asynchronous.
void Run2DController::start2DSimulation()
{
    if (blocksEditing->isSimulation3DActive() || shell.centralStack->currentIndex() > WorkspacePage
        || !requireDiagramRobot() || run.addedRobotPreparationRunning)
        return;
    // A start that resumes after a blocks compile keeps the running clock, so the time logged
    // below includes that compile.
    if (qEnvironmentVariableIsSet("KELVARIS_BUILD_TRACE")
        && !(run.resumingAfterBlocksCompile && run.buildTraceClock.isValid()))
        run.buildTraceClock.start();
    // An error left from the last run would make finishRunIfDone() report this one as failed.
    showSimulationError(QString());
    if (!robotProgramMatches(project.activeRobotId, project.programPaths.value(project.activeRobotId))) {
        appendRunOutput(
            Localization::tr(
                "Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа сохранена.")
            + QLatin1Char('\n'));
        return;
    }
    // Same detour as in buildFor2D(), with "simulation" as the stored action; the way back is
    // runAfterBlocksCompile(true).
    if (shownProgram.isVisualEditorActive() && project.programLanguage.isVisual()
        && !project.blockFiles.contains(project.activeRobotId) && !run.resumingAfterBlocksCompile
        && !codeEditing.handlingBlocksRequest()) {
        run.pendingAction = QStringLiteral("simulation");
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
    if (run.buildTraceClock.isValid())
        qCInfo(lcRun2D) << "2D source preparation ms" << run.buildTraceClock.elapsed();
    // Comes after the saves and the preparation of the added robot, so the archive receives their
    // results and the check for generated sources sees the paths as they now stand.
    if (!saveBundleProject() || !visualProgramsGenerated())
        return;
    if (project.programPaths.isEmpty()) {
        shell.prompts->information(frame, Localization::tr("Запуск"), Localization::tr("Создай или открой программу."));
        return;
    }
    // A copy of the scene as it is now. The robots checked and queued below come from it, even if
    // the field gets another variant in between.
    const QJsonObject scene = shell.world->scene();
    const QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    if (!relayRobotsHavePrograms(scene, robots))
        return;
    // The refusals above leave what is running alone. From here on the old run is gone, even if
    // queueRobotBuilds() then refuses the new one.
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
    // Kinds may be kept for robots that are not on the field; the world returns an empty object
    // for those and they are passed over. What counts is an entry in programPaths, not whether the
    // file exists.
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
        // Exactly two robots, each with a non-empty path. Two robots with one program are refused,
        // and so are three robots with three programs.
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
    // Without a training checkbox the field counts as a contest, the same as with the box cleared.
    if (scene.value(QLatin1String("fieldProfile")).toObject().value(QLatin1String("mode")).toString()
            == QLatin1String("competitions")
        && !(run.trainingCheck && run.trainingCheck->isChecked())) {
        const QString preset = run.fieldPreset ? run.fieldPreset->currentData().toString() : QString();
        for (const FieldCatalogEntry &entry : loadFieldCatalog(QStringLiteral("competitions"))) {
            if (entry.id == preset && entry.shuffleVariants && entry.id != QLatin1String("rescue"))
                shuffleFieldVariant();
        }
        // Set again on each such start, whether or not the field has variants, so a manual change
        // of realism or wear does not last into a contest run.
        shell.world->setRealistic(true);
        shell.world->setWear(75);
    }
}

// The build queue of the run: each robot with a program, when its
// controller is installed and the program is meant for it; false (the user
// told) when the run cannot start.
bool Run2DController::queueRobotBuilds(const QJsonArray &robots)
{
    // Also raised for the builds themselves: buildByRoute() passes it to the choice of route, and
    // the error label is used only while it is set. builtPrograms is emptied so that no result of
    // an earlier run gets launched.
    run.launchAfterBuild = true;
    run.buildQueue.clear();
    run.builtPrograms.clear();
    for (const QJsonValue &value : robots) {
        const QJsonObject robot = value.toObject();
        const int id = robot.value(QLatin1String("id")).toInt(0);
        // A robot without a program does not stop the start; it is left out of the queue. Only
        // when that holds for all robots does the empty queue below refuse the run.
        const QString file = project.programPaths.value(id);
        if (file.isEmpty())
            continue;
        // A robot that names no controller is treated as an EV3.
        const unsigned component =
            componentForController(robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3")));
        // One refusal drops the whole run: if robot 1 is queued and robot 2 lacks its component,
        // robot 1 does not start either. The launch flag has to fall too, or an empty queue would
        // later be taken as ready to launch.
        if (!isComponentInstalled(component, installationDirectory())) {
            run.buildQueue.clear();
            run.launchAfterBuild = false;
            shell.prompts->information(frame, Localization::tr("Запуск"), componentInstallHint(component));
            return false;
        }
        if (!robotProgramMatches(id, file)) {
            run.buildQueue.clear();
            run.launchAfterBuild = false;
            shell.prompts->information(
                frame, Localization::tr("Программа робота"),
                Localization::tr("Программа робота «") + robot.value("name").toString()
                    + Localization::tr("» относится к другому контроллеру. Назначь совместимую программу."));
            return false;
        }
        run.buildQueue.append({id, file});
    }
    if (run.buildQueue.isEmpty()) {
        run.launchAfterBuild = false;
        shell.prompts->information(frame, Localization::tr("Запуск"), Localization::tr("Назначь роботу программу."));
        return false;
    }
    return true;
}

// Common end of a preparation that failed: the rest of the queue is dropped and the buttons are
// refreshed. An empty status leaves the status bar text alone.
void Run2DController::failSimulationPreparation(const QString &status, const QString &message, bool toOutput)
{
    if (toOutput && !message.isEmpty())
        appendRunOutput(message + QLatin1Char('\n'));
    // Has to be read before the flag is cleared below. A plain build reports in the output only;
    // the error label belongs to a run.
    if (run.launchAfterBuild && !message.isEmpty())
        showSimulationError(message);
    run.buildQueue.clear();
    run.launchAfterBuild = false;
    if (!status.isEmpty())
        windowShell.setStatusText(status);
    updateSimulationButtons();
}

// One step of the queue; each finished entry leads back here. With robots 1 and 2 queued, the
// first call takes robot 1, the call after its build takes robot 2, and the third finds the queue
// empty and either launches the programs or reports the build as done.
void Run2DController::buildNextSimulationProgram()
{
    if (run.buildQueue.isEmpty()) {
        if (run.launchAfterBuild)
            launchSimulationPrograms();
        else
            windowShell.setStatusText(Localization::tr("Сборка завершена"));
        return;
    }
    const SimulationBuildEntry entry = run.buildQueue.takeFirst();
    // finishSimulationBuild() is given only the executable, so the robot it belongs to has to be
    // remembered here.
    run.currentBuildRobot = entry.robotId;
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

// Goes through the event loop rather than calling directly, so a row of entries that need no build
// does not nest calls and the window can respond in between. The timer is bound to the controller
// and is dropped with it.
void Run2DController::continueBuildQueueLater()
{
    QTimer::singleShot(0, this, [this] { buildNextSimulationProgram(); });
}

// Builds or checks the entry the way its robot runs; false for a desktop
// build, which is left to the caller.
bool Run2DController::buildByRoute(const SimulationBuildEntry &entry, const QJsonObject &robot, const QString &folder)
{
    // The result says whether the entry was taken care of, not whether it succeeded; a failed
    // check therefore also returns true, or the caller would start a desktop build for it.
    switch (simulationRoute(robot, entry.programFile, run.launchAfterBuild, project.programKinds.value(entry.robotId),
                            project.blockDocuments.value(entry.robotId))) {
    case SimulationRoute::ControllerImage: emit controllerImageBuildRequested(); return true;
    case SimulationRoute::UnoHost:
        // A run's host builds its own sketch; only a check starts a compile-only host.
        if (run.launchAfterBuild) {
            // What is recorded is the source file itself, as there is no executable from this
            // step. The same goes for the worker launcher and the Python check below.
            run.builtPrograms.insert(entry.robotId, entry.programFile);
            continueBuildQueueLater();
        } else {
            arduino.startUnoRobotHost(entry.robotId, entry.programFile, true);
        }
        return true;
    case SimulationRoute::WorkerLauncher:
        run.builtPrograms.insert(entry.robotId, entry.programFile);
        continueBuildQueueLater();
        return true;
    case SimulationRoute::Ev3Python: buildEv3PythonForField(entry.robotId, entry.programFile, folder); return true;
    case SimulationRoute::VexCpp: buildVexForField(entry.robotId, entry.programFile, folder); return true;
    case SimulationRoute::PythonCheck: {
        QString error;
        if (!checkPythonForField(entry.programFile, &error)) {
            // The failure empties the queue, so the robots still waiting are not built and nothing
            // is launched.
            failSimulationPreparation(Localization::tr("Ошибка Python"), error, true);
            return true;
        }
        run.builtPrograms.insert(entry.robotId, entry.programFile);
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
    windowShell.setStatusText(Localization::tr("Сборка…"));
    const QString controller = robot.value(QLatin1String("controller")).toString();
    // The build manager is shared by all robots in turn. An NXT is given an explicit empty list,
    // so it does not inherit the extra sources set for the robot built before it.
    shell.buildManager->setExtraSources(
        controllerOf(controller) == Controller::Nxt ? QStringList() : buildSources.robotBuildSources(entry.robotId));
    buildSources.prepareBuildManager(entry.robotId);
    const QString source = desktopBuildSource(entry.programFile, controller, robot, folder);
    // The failed translation has already reported itself and emptied the queue; nothing is left to
    // do here.
    if (source.isEmpty())
        return;
    // Set before build() so that a result delivered from within the call already finds the build
    // marked as the run's.
    run.desktopBuildFor2D = true;
    shell.buildManager->build(source, folder, BuildManager::Desktop);
    emit codeActionsChanged();
}

// The C source a desktop build compiles: an NXC or BASIC program translated
// first. Empty when a translation failed, the failure shown.
QString Run2DController::desktopBuildSource(const QString &programFile, const QString &controller,
                                            const QJsonObject &robot, const QString &folder)
{
    // Starts as the program itself and is replaced by each translation that applies. An NXC file
    // is translated only for an NXT robot; a file that needs neither step is returned unchanged
    // and compiled directly.
    QString source = programFile;
    if (controllerOf(controller) == Controller::Nxt
        && programLanguageOfSuffix(QFileInfo(source).suffix()) == ProgramLanguage::Nxc) {
        QString error;
        source = translateNxcFile(source, folder, robot, &error);
        if (source.isEmpty()) {
            appendRunOutput(error + QLatin1Char('\n'));
            run.buildQueue.clear();
            run.launchAfterBuild = false;
            windowShell.setStatusText(Localization::tr("Ошибка NXC"));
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
    // Must be cleared before the queue goes on: buildNextSimulationProgram() may start the next
    // desktop build at once and set the flag again, and clearing it afterwards would disown that
    // build.
    run.desktopBuildFor2D = false;
    if (ok) {
        appendRunOutput(Localization::tr("Сборка завершена:") + QLatin1Char(' ') + executable + QLatin1Char('\n'));
        run.builtPrograms.insert(run.currentBuildRobot, executable);
        buildNextSimulationProgram();
        return;
    }
    // Taken from the compiler's first error line. The remaining robots are not tried: the queue is
    // dropped below, along with the launch.
    buildSources.resolveBuildDiagnostic(QString::fromUtf8(shell.buildManager->firstCompilerErrorLine()));
    if (run.launchAfterBuild)
        showSimulationError(Localization::tr("Ошибка сборки. Подробности во вкладке «Вывод»."));
    run.buildQueue.clear();
    run.launchAfterBuild = false;
    windowShell.setStatusText(Localization::tr("Ошибка сборки"));
    updateSimulationButtons();
    emit codeActionsChanged();
}

// ---- Clock, pause and stop ----

void Run2DController::setSimulationRunning(bool running)
{
    run.simulationRunning = running;
    run.lockstepBudget = running ? -1.0 : 0.0;
    if (running) {
        // The first tick measures from this moment. With the stamp of an earlier run, the whole
        // time in between would count as elapsed.
        run.simulationFrameMs = shell.services.clock->nowMs();
        shell.simulationTimer->start(10);
    } else {
        shell.simulationTimer->stop();
    }
}

// Gathers what a tick needs. The plain values are a snapshot taken now, while the callbacks read
// the live state when called, since a step of the world may end or restart the run in the middle
// of a tick.
SimulationTickContext Run2DController::simulationTickContext()
{
    SimulationTickContext c;
    c.running = run.simulationRunning;
    c.unoHostDrivesWorld = arduino.hostDrivesWorld();
    c.speedSetting = run.simulationSpeed;
    c.programProcesses = !run.programProcesses.isEmpty();
    c.unoHosts = arduino.isBusy();
    // Without a Python runner the answer is "not settled", and the wake delay below is 0.
    c.isSettled = [this](bool allowVex) { return shell.pythonRunner && shell.pythonRunner->isSettled(allowVex); };
    c.nextWakeDelay = [this](bool lockstep, double limit) {
        return shell.pythonRunner ? shell.pythonRunner->nextWakeDelay(lockstep, limit) : 0.0;
    };
    c.advance = [this](double dt) { shell.world->advance(dt); };
    c.restartRequired = [this] { return shell.world->restartRequired(); };
    c.relayFinished = [this] { return shell.world->relayFinished(); };
    // Launches again from what is already built, without passing through the build queue.
    c.restartRun = [this] {
        windowShell.stopAll();
        launchSimulationPrograms();
    };
    c.finishRelay = [this] {
        windowShell.stopAll();
        refreshTaskPanel();
    };
    c.stillRunning = [this] { return run.simulationRunning && !taskEndedRun(); };
    c.timerInterval = [this] { return shell.simulationTimer->interval(); };
    c.setTimerInterval = [this](int ms) { shell.simulationTimer->setInterval(ms); };
    return c;
}

void Run2DController::simulationTick()
{
    const steptimes::Scope timed(steptimes::Step::WorldSteps);
    const SimulationTickContext context = simulationTickContext();
    qint64 elapsedNs = 0;
    if (simulationTickReadsClock(context)) {
        const qint64 now = shell.services.clock->nowMs();
        // Milliseconds to nanoseconds: 12 ms become 12000000. A clock that was set back would give
        // a negative span, which is raised to 0 so that model time cannot run backwards.
        elapsedNs = std::max<qint64>(0, now - run.simulationFrameMs) * 1000000;
        run.simulationFrameMs = now;
    }
    runSimulationTick(context, elapsedNs, &run.lockstepBudget);
    // Ended at the step the judge decided, not at the panel's next refresh.
    if (taskEndedRun())
        refreshTaskPanel();
}

bool Run2DController::taskEndedRun() const
{
    return taskEndsRun(run.simulationRunning, shell.world->scene(), shell.world->taskResult);
}

// Counts program processes and Python programs but not Uno hosts, which is what
// endRunAfterUnoHosts() needs when the hosts are through.
bool Run2DController::runProgramsRunning() const
{
    return !run.programProcesses.isEmpty() || pythonProgramsRunning();
}

// Either empty, "desktop" for a build or "simulation" for a start: the action that waits for the
// visual editor's compile.
QString Run2DController::pendingVisualAction() const
{
    return run.pendingAction;
}

void Run2DController::setPendingVisualAction(const QString &action)
{
    run.pendingAction = action;
}

bool Run2DController::blocksCompileResuming() const
{
    return run.resumingAfterBlocksCompile;
}

void Run2DController::setBlocksCompileResuming(bool resuming)
{
    run.resumingAfterBlocksCompile = resuming;
}

bool Run2DController::addedRobotPreparing() const
{
    return run.addedRobotPreparationRunning;
}

void Run2DController::setAddedRobotPreparing(bool preparing)
{
    run.addedRobotPreparationRunning = preparing;
}

void Run2DController::runAfterBlocksCompile(bool start)
{
    // The flag is restored on each way out, including the many early returns of a start. If it
    // stayed set, the next Start would skip the compile and use old generated code.
    const QScopedValueRollback resumed(run.resumingAfterBlocksCompile, true);
    if (start)
        start2DSimulation();
    else
        buildFor2D();
}

void Run2DController::endRunAfterUnoHosts(bool success)
{
    // Another robot's program is still at work, so the run goes on and the sketch's result is not
    // put in the status bar.
    if (runProgramsRunning())
        return;
    windowShell.stopAll();
    // Written after stopAll(), so it has the last word over any status text set while stopping.
    windowShell.setStatusText(success ? Localization::tr("Скетч завершён") : Localization::tr("Ошибка Arduino"));
}

// Applies the same ends as a timer tick for a caller that has advanced the world itself. False
// tells that caller to drop its current step, also after a restart, when a new run may already be
// under way.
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
    return run.simulationRunning;
}

void Run2DController::stop2DRun()
{
    // Asked before stopAll(), which ends the very things the question is about; afterwards the
    // relay would not be told that the operator stopped it.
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
    if (run.simulationRunning || !run.programProcesses.isEmpty() || arduino.isBusy())
        shell.world->stopRelayByOperator();
    windowShell.stopAll();
    refreshTaskPanel();
}

// Called when a program may have been the last. With two processes, the end of the first only
// refreshes the buttons; the end of the second gets past this test and closes the run.
void Run2DController::finishRunIfDone()
{
    if (!run.programProcesses.isEmpty() || arduino.isBusy() || pythonProgramsRunning()) {
        updateSimulationButtons();
        return;
    }
    // Called for its effect and its answer. If the clock is already stopped and no relay was ended
    // by the call, there is no run to close, so a late call does not overwrite the status text.
    const bool relayEnded = shell.world->stopRelayByOperator();
    if (!run.simulationRunning && !relayEnded) {
        updateSimulationButtons();
        return;
    }
    updateModelTimeLabel();
    setSimulationRunning(false);
    if (shell.canvas)
        shell.canvas->setRunning(false);
    shell.world->stopRobots();
    // The error label decides: missing or empty means the programs finished. With text in it,
    // nativeBuildFailed separates a compile error from one at run time.
    windowShell.setStatusText(!run.simulationError || run.simulationError->text().isEmpty()
                                  ? Localization::tr("Программа завершена")
                              : run.nativeBuildFailed ? Localization::tr("Ошибка компиляции")
                                                      : Localization::tr("Ошибка выполнения"));
    emit codeActionsChanged();
    refreshTaskPanel();
}

} // namespace studio
