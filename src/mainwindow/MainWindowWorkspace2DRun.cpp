// A 2D run from Start to its end: the build queue, the launch of the robot
// programs and their process handlers, the clock, Stop, and the task panel.
#include "mainwindow/MainWindow.h"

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
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/WindowControllers.h"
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
#include <unistd.h>

namespace studio {

namespace {

Q_LOGGING_CATEGORY(lcRun2D, "kelvaris.run2d")

bool isVisual(const QString &kind)
{
    return kind == QLatin1String("blocks") || kind == QLatin1String("diagram");
}

// Per process: one decoder (a letter split across reads stays whole) and the
// output cap of the run.
struct ProgramOutput
{
    QStringDecoder decoder{QStringDecoder::Utf8};
    ProgramOutputCap cap;
};

} // namespace

// ---- Robot program record ----

QString MainWindow::robotProgramPath(int robotId) const
{
    if (isVisual(programKinds.value(robotId)))
        return blockFiles.value(robotId);
    return programPaths.value(robotId);
}

int MainWindow::robotForProgram(const QString &path) const
{
    if (path.isEmpty())
        return -1;
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return -1;
    const auto same = [&](int id) {
        const QString own = robotProgramPath(id);
        return !own.isEmpty() && QFileInfo(own).canonicalFilePath() == wanted;
    };
    if (activeRobotId >= 0 && !world->robot(activeRobotId).isEmpty() && same(activeRobotId))
        return activeRobotId;
    for (const QJsonValue &value : world->scene().value(QLatin1String("robots")).toArray()) {
        const int id = value.toObject().value(QLatin1String("id")).toInt(-1);
        if (id >= 0 && same(id))
            return id;
    }
    return -1;
}

QString MainWindow::robotNameForProgram(const QString &path) const
{
    const int id = robotForProgram(path);
    if (id < 0)
        return {};
    const QJsonValue name = world->robot(id).value(QLatin1String("name"));
    return name.isString() ? name.toString() : Localization::tr("Робот %1").arg(id + 1);
}

// ---- Binding questions ----

bool MainWindow::robotProgramMatches(int robotId, const QString &path) const
{
    Q_UNUSED(path);
    const QJsonObject robot = world->robot(robotId);
    QString kind = programKinds.value(robotId);
    if (kind.isEmpty())
        kind = programPaths.value(robotId).isEmpty() ? QStringLiteral("field")
                                                     : languageForPath(programPaths.value(robotId));
    if (kind == QLatin1String("field"))
        return true;
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    const QString programOwner = programController(robotProgramPath(robotId));
    if (!programOwner.isEmpty() && programOwner.compare(controller, Qt::CaseInsensitive) != 0)
        return false;
    if (!isVisual(kind)) {
        if (!robotSupportsLanguage(robot, kind))
            return false;
        if (kind == QLatin1String("python")) {
            // An open editor's text counts over the file's.
            const QString file = QFileInfo(programPaths.value(robotId)).absoluteFilePath();
            for (CodeEditor *editor : findChildren<CodeEditor *>()) {
                if (editor->property("path").toString() == file)
                    return pythonImportsMatchRobot(robot, editor->sourceText());
            }
            QFile source(file);
            if (source.open(QIODevice::ReadOnly))
                return pythonImportsMatchRobot(robot, QString::fromUtf8(source.readAll()));
        }
        return true;
    }
    if (blockFiles.contains(robotId)) {
        if (kind == QLatin1String("blocks"))
            return true;
        if (controller == QLatin1String("SPIKE"))
            return spikeProfile(robot)
                == blockDocuments.value(robotId).value(QLatin1String("spikeProfile")).toString();
        return supportsBlocks(controller);
    }
    // The current robot's blocks live in the editor.
    const QJsonObject document =
        robotId == activeRobotId && visualEditor ? visualEditor->document() : blockDocuments.value(robotId);
    return visualProgramKind(document) == kind
        && document.value(QLatin1String("controller")).toString(QStringLiteral("EV3")) == controller;
}

bool MainWindow::isBusy() const
{
    return controllers && controllers->isBusy();
}

QString MainWindow::currentPlatform() const
{
    if (BlocksEditor *diagram = currentDiagramEditor())
        return diagram->document().value(QLatin1String("platform")).toString(QStringLiteral("ev3"));
    if (ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() == CodeTab
        && !editorProgramPath().isEmpty())
        return robotProfileForProgram(currentCodeEditor())
            .value(QLatin1String("platform"))
            .toString(QStringLiteral("ev3"));
    int id = activeRobotId;
    if (id < 0)
        id = robotPicker && robotPicker->currentIndex() >= 0 ? robotPicker->currentData().toInt() : 0;
    return world->robot(id).value(QLatin1String("platform")).toString(QStringLiteral("ev3"));
}

QString MainWindow::currentCodeLanguage() const
{
    if (BlocksEditor *diagram = currentDiagramEditor()) {
        const QJsonObject document = diagram->document();
        const char *key = document.value(QLatin1String("controller")) == QJsonValue(QStringLiteral("IQ2"))
            ? "codeLanguage"
            : "language";
        return document.value(QLatin1String(key)).toString(QStringLiteral("cpp"));
    }
    const QString path = editorProgramPath();
    if (!path.isEmpty() && visualProgramKindForPath(path).isEmpty())
        return languageForPath(path);
    return defaultLanguageForRobot(world->robot(activeRobotId));
}

bool MainWindow::requireDiagramRobot()
{
    const QString path = editorProgramPath();
    if (visualProgramKindForPath(path) != QLatin1String("diagram") || isController3DTabActive())
        return true;
    const int id = robotForProgram(path);
    if (id < 0) {
        prompts->information(this, Localization::tr("Блок-схема"),
                             Localization::tr("Нажми «2D» и выбери совместимого робота для блок-схемы."));
        return false;
    }
    if (robotPicker) {
        const int index = robotPicker->findData(id);
        if (index >= 0)
            robotPicker->setCurrentIndex(index);
    }
    switchActiveRobot(id);
    return true;
}

void MainWindow::switchActiveRobot(int robotId)
{
    if (switchingRobot || robotId == activeRobotId || world->robot(robotId).isEmpty())
        return;
    // A robot whose program is parked brings that program back.
    if (!loadingProject && activateCachedProjectForRobot(robotId))
        return;
    const QScopedValueRollback<bool> switching(switchingRobot, true);
    const int outgoing = activeRobotId;
    if (outgoing >= 0 && visualEditor && isVisual(programLanguage) && !blockFiles.contains(outgoing)
        && !world->robot(outgoing).isEmpty()) {
        // The outgoing robot's unsaved blocks are secured first, or the switch is refused.
        QString error;
        bool secured = true;
        if (visualEditor->isReady()) {
            secured = visualEditor->flush(&error, 2500);
            const QString code = secured ? visualEditor->generatedCode() : QString();
            // Blocks that no longer suit their robot are kept as a document only:
            // refusing them would hold the user on this robot for good.
            if (secured && !code.trimmed().isEmpty() && visualEditor->errors().isEmpty()
                && robotProgramMatches(outgoing, programPaths.value(outgoing)))
                secured = prepareCurrentBlockProgram(code);
        }
        if (!secured) {
            if (!error.isEmpty())
                appendOutput(error + QLatin1Char('\n'));
            if (robotPicker) {
                const QSignalBlocker blocker(robotPicker);
                robotPicker->setCurrentIndex(robotPicker->findData(outgoing));
            }
            if (canvas)
                canvas->setSelectedRobot(outgoing);
            return;
        }
        blockDocuments.insert(outgoing, visualEditor->document());
        if (!visualEditor->errors().isEmpty())
            programPaths.remove(outgoing);
    }
    if (visualEditor)
        visualEditor->setActive(false);
    CommandBrowser::hideHelp(this);

    activeRobotId = robotId;
    entryProgramPath = programPaths.value(robotId);
    QString kind = programKinds.value(robotId);
    if (kind.isEmpty())
        kind = entryProgramPath.isEmpty() ? QStringLiteral("field") : languageForPath(entryProgramPath);
    programLanguage = kind;

    const QJsonObject robot = world->robot(robotId);
    if (visualEditor) {
        visualEditor->setRobotConfiguration(robot);
        if (isVisual(kind)) {
            visualEditor->setDocument(blockDocuments.contains(robotId)
                                          ? blockDocuments.value(robotId)
                                          : BlocksEditor::defaultDocument(
                                                robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"))));
        }
    }
    if (!isVisual(kind) && ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() != Simulation2DTab
        && !entryProgramPath.isEmpty() && QFileInfo(entryProgramPath).isFile()
        && !entryProgramPath.endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive))
        openSource(entryProgramPath, QString());

    updateCodeActions();
    refreshCommandTree();
    if (visualEditor) {
        visualEditor->setActive(ShellState::centralStack && ShellState::centralStack->currentIndex() == WorkspacePage
                                && isVisual(kind));
        if (currentPlatform() == QLatin1String("quelta"))
            visualEditor->setConnectionState(queltaConnection && queltaConnection->isConnected(),
                                             queltaConnection ? queltaConnection->deviceName() : QString());
        else if (EV3Connection *ev3 = ShellState::deviceLinksController->ev3Connection())
            visualEditor->setConnectionState(ev3->isConnected(), ev3->connectionLabel());
        else
            visualEditor->setConnectionState(false, QString());
    }
    updateWorkspaceUi();
}

void MainWindow::refreshRobotSelector(int robotId)
{
    if (!robotPicker)
        return;
    const int keep = robotId >= 0 ? robotId : (robotPicker->currentIndex() >= 0 ? robotPicker->currentData().toInt() : -1);
    // The refill is no user's choice: the picker stays silent throughout.
    const QSignalBlocker blocker(robotPicker);
    robotPicker->clear();
    for (const QJsonValue &value : world->scene().value(QLatin1String("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        const QJsonValue name = robot.value(QLatin1String("name"));
        robotPicker->addItem(name.isString() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("EV3"),
                             robot.value(QLatin1String("id")).toInt(0));
    }
    const int index = robotPicker->findData(keep);
    robotPicker->setCurrentIndex(index >= 0 ? index : (robotPicker->count() > 0 ? 0 : -1));
    const int chosen = robotPicker->currentIndex() >= 0 ? robotPicker->currentData().toInt() : -1;
    if (canvas && canvas->selectedRobot() >= 0 && world->robot(canvas->selectedRobot()).isEmpty())
        canvas->setSelectedRobot(chosen);
    if (!loadingProject && chosen >= 0)
        switchActiveRobot(chosen);
    updateSimulationButtons();
    updateRobotPanel();
}

// ---- Output ----

void MainWindow::appendRunOutput(const QString &text)
{
    appendOutput(text);
    // The field's output pane shows the output dock's own document.
    if (fieldOutput && (!outputPane || fieldOutput->document() != outputPane->document())) {
        QString line = text;
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        fieldOutput->appendPlainText(line);
    }
}

void MainWindow::appendProgramOutput(const QString &text)
{
    if (!outputPane && !fieldOutput)
        return;
    pendingProgramOutput.append(text.endsWith(QLatin1Char('\n')) ? text.left(text.size() - 1) : text);
    scheduleOutputEnd();
}

void MainWindow::flushProgramOutput()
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
    if (outputPane)
        insert(outputPane->document());
    if (fieldOutput && (!outputPane || fieldOutput->document() != outputPane->document()))
        insert(fieldOutput->document());
}

void MainWindow::showSimulationError(const QString &text)
{
    if (!simulationError)
        return;
    simulationError->setText(text);
    simulationError->setToolTip(text);
    simulationError->setVisible(!text.isEmpty());
}

// ---- Start and build queue ----

bool MainWindow::saveBundleProject()
{
    // A single-file project archive keeps the run's programs only once written back.
    if (folderProject || !isBundlePath(projectFilePath))
        return true;
    return saveProject(projectFilePath);
}

void MainWindow::buildFor2D()
{
    if (isSimulation3DActive() || ShellState::centralStack->currentIndex() > WorkspacePage || !requireDiagramRobot())
        return;
    if (!robotProgramMatches(activeRobotId, programPaths.value(activeRobotId))) {
        appendRunOutput(Localization::tr("Назначь программу для выбранного контроллера.") + QLatin1Char('\n'));
        return;
    }
    if (isVisualEditorActive() && isVisual(programLanguage) && !blockFiles.contains(activeRobotId)
        && !resumingAfterBlocksCompile && !handlingBlocksRequest) {
        pendingAction = QStringLiteral("desktop");
        visualEditor->requestCompile();
        return;
    }
    if (isBusy() || !prepareFieldPrograms() || !saveAllPrograms() || !saveBundleProject())
        return;
    const int id = robotPicker && robotPicker->currentIndex() >= 0 ? robotPicker->currentData().toInt() : activeRobotId.value();
    QString file = programPaths.value(id);
    if (file.isEmpty())
        file = entryProgramPath;
    if (file.isEmpty())
        file = currentProgramPath();
    if (!QFileInfo(file).isFile()) {
        prompts->information(this, Localization::tr("Сборка"), Localization::tr("Создай или открой программу."));
        return;
    }
    stopAll();
    launchAfterBuild = false;
    buildQueue.clear();
    buildQueue.append({id, file});
    buildNextSimulationProgram();
}

void MainWindow::start2DSimulation()
{
    if (isSimulation3DActive() || ShellState::centralStack->currentIndex() > WorkspacePage || !requireDiagramRobot()
        || addedRobotPreparationRunning)
        return;
    if (qEnvironmentVariableIsSet("KELVARIS_BUILD_TRACE") && !(resumingAfterBlocksCompile && buildTraceClock.isValid()))
        buildTraceClock.start();
    showSimulationError(QString());
    if (!robotProgramMatches(activeRobotId, programPaths.value(activeRobotId))) {
        appendRunOutput(Localization::tr("Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа сохранена.")
                        + QLatin1Char('\n'));
        return;
    }
    if (isVisualEditorActive() && isVisual(programLanguage) && !blockFiles.contains(activeRobotId)
        && !resumingAfterBlocksCompile && !handlingBlocksRequest) {
        pendingAction = QStringLiteral("simulation");
        visualEditor->requestCompile();
        return;
    }
    if (isBusy() || !saveAllPrograms())
        return;
    QString addedError;
    if (!prepareAddedRobotProgram(&addedError, -1)) {
        prompts->warning(this, Localization::tr("Блоки добавленного робота"), addedError);
        return;
    }
    if (buildTraceClock.isValid())
        qCInfo(lcRun2D) << "2D source preparation ms" << buildTraceClock.elapsed();
    if (!saveBundleProject())
        return;

    for (auto it = programKinds.cbegin(); it != programKinds.cend(); ++it) {
        if (isVisual(it.value()) && !world->robot(it.key()).isEmpty() && !programPaths.contains(it.key())) {
            prompts->information(this, Localization::tr("Блоки робота"),
                                 Localization::tr("Открой блоки робота «") + world->robot(it.key()).value("name").toString()
                                     + Localization::tr("» и исправь ошибки перед запуском."));
            return;
        }
    }
    if (programPaths.isEmpty()) {
        prompts->information(this, Localization::tr("Запуск"), Localization::tr("Создай или открой программу."));
        return;
    }
    const QJsonObject scene = world->scene();
    const QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    if (!scene.value(QLatin1String("training")).toBool()
        && scene.value(QLatin1String("courseRules")).toObject().value(QLatin1String("relayVersion")).toString()
            == QLatin1String("5.3")) {
        bool ok = robots.size() == 2;
        for (const QJsonValue &robot : robots)
            ok = ok && !programPaths.value(robot.toObject().value(QLatin1String("id")).toInt()).isEmpty();
        if (!ok) {
            prompts->information(this, Localization::tr("Эстафета"),
                                 Localization::tr("Назначь программу каждому из двух роботов."));
            return;
        }
    }
    stopAll();
    restoreProgramMemory();
    if (scene.value(QLatin1String("fieldProfile")).toObject().value(QLatin1String("mode")).toString()
            == QLatin1String("competitions")
        && !(trainingCheck && trainingCheck->isChecked())) {
        const QString preset = fieldPreset ? fieldPreset->currentData().toString() : QString();
        for (const FieldCatalogEntry &entry : loadFieldCatalog(QStringLiteral("competitions"))) {
            if (entry.id == preset && entry.shuffleVariants && entry.id != QLatin1String("rescue"))
                shuffleFieldVariant();
        }
        world->setRealistic(true);
        world->setWear(75);
    }
    launchAfterBuild = true;
    buildQueue.clear();
    builtPrograms.clear();
    for (const QJsonValue &value : robots) {
        const QJsonObject robot = value.toObject();
        const int id = robot.value(QLatin1String("id")).toInt(0);
        const QString file = programPaths.value(id);
        if (file.isEmpty())
            continue;
        const unsigned component = componentForController(robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3")));
        if (!isComponentInstalled(component, installationDirectory())) {
            buildQueue.clear();
            launchAfterBuild = false;
            prompts->information(this, Localization::tr("Запуск"), componentInstallHint(component));
            return;
        }
        if (!robotProgramMatches(id, file)) {
            buildQueue.clear();
            launchAfterBuild = false;
            prompts->information(this, Localization::tr("Программа робота"),
                                 Localization::tr("Программа робота «") + robot.value("name").toString()
                                     + Localization::tr("» относится к другому контроллеру. Назначь совместимую программу."));
            return;
        }
        buildQueue.append({id, file});
    }
    if (buildQueue.isEmpty()) {
        launchAfterBuild = false;
        prompts->information(this, Localization::tr("Запуск"), Localization::tr("Назначь роботу программу."));
        return;
    }
    updateSimulationButtons();
    buildNextSimulationProgram();
}

void MainWindow::failSimulationPreparation(const QString &status, const QString &message, bool toOutput)
{
    if (toOutput && !message.isEmpty())
        appendRunOutput(message + QLatin1Char('\n'));
    if (launchAfterBuild && !message.isEmpty())
        showSimulationError(message);
    buildQueue.clear();
    launchAfterBuild = false;
    if (!status.isEmpty() && statusLabel)
        statusLabel->setText(status);
    updateSimulationButtons();
}

void MainWindow::buildNextSimulationProgram()
{
    if (buildQueue.isEmpty()) {
        if (launchAfterBuild)
            launchSimulationPrograms();
        else if (statusLabel)
            statusLabel->setText(Localization::tr("Сборка завершена"));
        return;
    }
    const SimulationBuildEntry entry = buildQueue.takeFirst();
    currentBuildRobot = entry.robotId;
    if (editorTabs) {
        for (int i = 0; i < editorTabs->count(); ++i)
            if (auto *code = qobject_cast<CodeEditor *>(editorTabs->widget(i)))
                code->clearDiagnostics();
    }
    const QString folder = simulationBuildFolder(entry.robotId, projectFolder, entry.programFile);
    const QJsonObject robot = world->robot(entry.robotId);
    const auto continueLater = [this] { QTimer::singleShot(0, this, [this] { buildNextSimulationProgram(); }); };

    switch (simulationRoute(robot, entry.programFile, launchAfterBuild, programKinds.value(entry.robotId),
                            blockDocuments.value(entry.robotId))) {
    case SimulationRoute::ControllerImage:
        buildT2C(false, nullptr);
        return;
    case SimulationRoute::UnoHost:
        // A run's host builds its own sketch; only a check starts a compile-only host.
        if (launchAfterBuild) {
            builtPrograms.insert(entry.robotId, entry.programFile);
            continueLater();
        } else {
            arduinoPage().startUnoRobotHost(entry.robotId, entry.programFile, true);
        }
        return;
    case SimulationRoute::WorkerLauncher:
        builtPrograms.insert(entry.robotId, entry.programFile);
        continueLater();
        return;
    case SimulationRoute::Ev3Python:
        buildEv3PythonForField(entry.robotId, entry.programFile, folder);
        return;
    case SimulationRoute::VexCpp:
        buildVexForField(entry.robotId, entry.programFile, folder);
        return;
    case SimulationRoute::PythonCheck: {
        QString error;
        if (!checkPythonForField(entry.programFile, &error)) {
            failSimulationPreparation(Localization::tr("Ошибка Python"), error, true);
            return;
        }
        builtPrograms.insert(entry.robotId, entry.programFile);
        continueLater();
        return;
    }
    case SimulationRoute::DesktopBuild:
        break;
    }

    if (statusLabel)
        statusLabel->setText(Localization::tr("Сборка…"));
    const QString controller = robot.value(QLatin1String("controller")).toString();
    buildManager->setExtraSources(controller == QLatin1String("NXT") ? QStringList() : robotBuildSources(entry.robotId));
    prepareBuildManager(entry.robotId);
    QString source = entry.programFile;
    if (controller == QLatin1String("NXT") && source.endsWith(QLatin1String(".nxc"), Qt::CaseInsensitive)) {
        QString error;
        source = translateNxcFile(source, folder, robot, &error);
        if (source.isEmpty()) {
            appendRunOutput(error + QLatin1Char('\n'));
            buildQueue.clear();
            launchAfterBuild = false;
            if (statusLabel)
                statusLabel->setText(Localization::tr("Ошибка NXC"));
            updateSimulationButtons();
            return;
        }
    }
    if (isBasicSource(source)) {
        QString error;
        source = EV3BasicCompiler::translate(source, folder, robot, &error);
        if (source.isEmpty()) {
            failSimulationPreparation(Localization::tr("Ошибка BASIC"), error, true);
            return;
        }
    }
    desktopBuildFor2D = true;
    buildManager->build(source, folder, BuildManager::Desktop);
    updateCodeActions();
}

void MainWindow::finishSimulationBuild(bool ok, const QString &executable)
{
    desktopBuildFor2D = false;
    if (ok) {
        appendRunOutput(Localization::tr("Сборка завершена:") + QLatin1Char(' ') + executable + QLatin1Char('\n'));
        builtPrograms.insert(currentBuildRobot, executable);
        buildNextSimulationProgram();
        return;
    }
    resolveBuildDiagnostic(QString::fromUtf8(buildManager->firstCompilerErrorLine()));
    if (launchAfterBuild)
        showSimulationError(Localization::tr("Ошибка сборки. Подробности во вкладке «Вывод»."));
    buildQueue.clear();
    launchAfterBuild = false;
    if (statusLabel)
        statusLabel->setText(Localization::tr("Ошибка сборки"));
    updateSimulationButtons();
    updateCodeActions();
}

// ---- Launch and process handlers ----

bool MainWindow::anythingRuns() const
{
    return simulationRunning || !programProcesses.isEmpty() || pythonProgramsRunning() || arduinoPage().isBusy();
}

void MainWindow::launchSimulationPrograms()
{
    launchAfterBuild = false;
    if (isSimulation3DActive())
        return;
    QElapsedTimer trace = buildTraceClock;
    buildTraceClock.invalidate();
    if (trace.isValid())
        qCInfo(lcRun2D) << "2D preparation and compilation ms" << trace.elapsed();
    if (world->restartRequired()) {
        world->restartRelay();
    } else {
        world->reset();
        if (ShellState::graphWidget)
            ShellState::graphWidget->clear();
    }
    if (world->relayFinished()) {
        refreshTaskPanel();
        return;
    }
    for (auto it = builtPrograms.cbegin(); it != builtPrograms.cend(); ++it) {
        if (!world->robotTelemetry(it.key()).value(QLatin1String("blocked")).toBool())
            continue;
        setSimulationRunning(false);
        canvas->setRunning(false);
        ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
        if (statusLabel)
            statusLabel->setText(Localization::tr("Ошибка запуска"));
        const QString text = Localization::tr("На старте робот пересекается с препятствием. Измените стартовую позицию или выберите другую модель.");
        showSimulationError(text);
        appendRunOutput(world->robot(it.key()).value(QLatin1String("name")).toString() + QStringLiteral(" — ") + text
                        + QLatin1Char('\n'));
        updateSimulationButtons();
        return;
    }
    canvas->setRunning(true);
    setSimulationRunning(true);
    updateCodeActions();
    updateModelTimeLabel();
    if (statusLabel)
        statusLabel->setText(Localization::tr("Выполнение в 2D"));
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
    arduinoPage().setHostDrivesWorld(builtPrograms.size() == 1
                                      && isArduinoUnoRobot(world->robot(builtPrograms.firstKey())));

    for (auto it = builtPrograms.cbegin(); it != builtPrograms.cend(); ++it) {
        const int id = it.key();
        const QJsonObject robot = world->robot(id);
        if (isArduinoUnoRobot(robot)) {
            arduinoPage().startUnoRobotHost(id, it.value(), false);
            continue;
        }
        if (usesPythonByDefault(robot) || (isVexRobot(robot) && languageForPath(it.value()) == QLatin1String("python"))) {
            QString error;
            if (!startPythonRobot(id, it.value(), &error)) {
                appendRunOutput(error + QLatin1Char('\n'));
                showSimulationError(error);
            }
            continue;
        }
        startProgramProcess(id, it.value(), trace);
    }
    if (programProcesses.isEmpty() && !pythonProgramsRunning() && !arduinoPage().isBusy()) {
        setSimulationRunning(false);
        arduinoPage().setHostDrivesWorld(false);
        canvas->setRunning(false);
        if (statusLabel && simulationError && !simulationError->text().isEmpty())
            statusLabel->setText(Localization::tr("Ошибка запуска"));
        updateCodeActions();
    }
    updateSimulationButtons();
}

void MainWindow::startProgramProcess(int robotId, const QString &executable, const QElapsedTimer &trace)
{
    auto *process = new QProcess(this);
    process->setObjectName(QStringLiteral("simulationProgram"));
    const QString workingFolder =
        simulationWorkingFolder(sourceRoots.value(robotId), programPaths.value(robotId), projectFolder);
    QDir().mkpath(simulationDataFolder(workingFolder, robotId));
    // One token per program, good only for its own robot.
    const QString token = simulationServer->issueRobotToken(robotId);
    process->setProcessEnvironment(simulationProgramEnvironment(QProcessEnvironment::systemEnvironment(),
                                                                simulationServer->port(), token, robotId,
                                                                executable, workingFolder));
    process->setWorkingDirectory(workingFolder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that Stop ends whatever the program started.
    process->setChildProcessModifier([] { ::setsid(); });

    const QJsonObject robot = world->robot(robotId);
    const QString prefix = QStringLiteral("[%1 %2] ").arg(robotControllerTitle(robot)).arg(robotId + 1);
    const QString title = robotControllerTitle(robot);
    auto output = std::make_shared<ProgramOutput>();

    if (trace.isValid()) {
        connect(process, &QProcess::started, this, [trace, robotId] {
            qCInfo(lcRun2D) << "2D program process started ms" << trace.elapsed() << "robot" << robotId;
        });
    }
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, prefix, output] {
        bool noteDue = false;
        const QByteArray bytes = output->cap.take(process->readAll(), &noteDue);
        const QString text = output->decoder.decode(bytes);
        if (!text.isEmpty())
            appendProgramOutput(prefix + text);
        if (noteDue)
            appendRunOutput(prefix + Localization::tr("Вывод программы слишком велик; остальное не показано.")
                            + QLatin1Char('\n'));
    });
    connect(process, &QProcess::finished, this, [this, process, robotId, title](int exitCode, QProcess::ExitStatus status) {
        if (programProcesses.value(robotId) != process)
            return;
        programProcesses.remove(robotId);
        QString error;
        for (const char *port : {"A", "B", "C", "D"})
            simulationServer->commands().callCommand(robotId, QStringLiteral("motor_stop"),
                                                     {QString::fromLatin1(port), QStringLiteral("1")}, &error);
        appendRunOutput(Localization::tr("[%1 %2] Завершено, код %3").arg(title).arg(robotId + 1).arg(exitCode)
                        + QLatin1Char('\n'));
        process->deleteLater();
        if (status == QProcess::CrashExit || exitCode != 0)
            showSimulationError(Localization::tr("Программа завершилась с ошибкой (код %1).").arg(exitCode));
        if (!programProcesses.isEmpty() || pythonProgramsRunning() || arduinoPage().isBusy())
            return;
        world->stopRelayByOperator();
        updateModelTimeLabel();
        setSimulationRunning(false);
        canvas->setRunning(false);
        world->stopRobots();
        simulationServer->dropRobotTokens();
        if (statusLabel)
            statusLabel->setText(simulationError && simulationError->text().isEmpty()
                                     ? Localization::tr("Программа завершена")
                                     : Localization::tr("Ошибка выполнения"));
        updateCodeActions();
        updateSimulationButtons();
        refreshTaskPanel();
        saveBundleProject();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, robotId](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        appendRunOutput(process->errorString() + QLatin1Char('\n'));
        showSimulationError(process->errorString());
        // Only this very process: a later run's entry stays.
        if (programProcesses.value(robotId) == process)
            programProcesses.remove(robotId);
        process->deleteLater();
        if (!programProcesses.isEmpty() || pythonProgramsRunning() || arduinoPage().isBusy())
            return;
        updateModelTimeLabel();
        setSimulationRunning(false);
        canvas->setRunning(false);
        world->stopRobots();
        updateCodeActions();
        updateSimulationButtons();
    });
    programProcesses.insert(robotId, process);
    process->start(executable, QStringList(), QIODevice::ReadWrite);
}

// ---- Clock, pause and stop ----

void MainWindow::setSimulationRunning(bool running)
{
    simulationRunning = running;
    lockstepBudget = running ? -1.0 : 0.0;
    if (running) {
        simulationFrameMs = ShellState::services.clock->nowMs();
        simulationTimer->start(10);
    } else {
        simulationTimer->stop();
    }
}

SimulationTickContext MainWindow::simulationTickContext()
{
    SimulationTickContext c;
    c.running = simulationRunning;
    c.unoHostDrivesWorld = arduinoPage().hostDrivesWorld();
    c.speedSetting = simulationSpeed;
    c.programProcesses = !programProcesses.isEmpty();
    c.unoHosts = arduinoPage().isBusy();
    c.isSettled = [this](bool allowVex) { return pythonRunner && pythonRunner->isSettled(allowVex); };
    c.nextWakeDelay = [this](bool lockstep, double limit) {
        return pythonRunner ? pythonRunner->nextWakeDelay(lockstep, limit) : 0.0;
    };
    c.advance = [this](double dt) { world->advance(dt); };
    c.restartRequired = [this] { return world->restartRequired(); };
    c.relayFinished = [this] { return world->relayFinished(); };
    c.restartRun = [this] {
        stopAll();
        launchSimulationPrograms();
    };
    c.finishRelay = [this] {
        stopAll();
        refreshTaskPanel();
    };
    c.stillRunning = [this] { return simulationRunning; };
    c.timerInterval = [this] { return simulationTimer->interval(); };
    c.setTimerInterval = [this](int ms) { simulationTimer->setInterval(ms); };
    return c;
}

void MainWindow::simulationTick()
{
    const SimulationTickContext context = simulationTickContext();
    qint64 elapsedNs = 0;
    if (simulationTickReadsClock(context)) {
        const qint64 now = ShellState::services.clock->nowMs();
        elapsedNs = std::max<qint64>(0, now - simulationFrameMs) * 1000000;
        simulationFrameMs = now;
    }
    runSimulationTick(context, elapsedNs, &lockstepBudget);
}

void MainWindow::pauseSimulation()
{
    togglePause();
}

void MainWindow::stop2DRun()
{
    if (anythingRuns())
        world->stopRelayByOperator();
    stopAll();
    refreshTaskPanel();
}

void MainWindow::stopSimulation()
{
    stop2DRun();
}

void MainWindow::stopAll()
{
    if (controllers)
        controllers->stopAll();
    if (statusLabel)
        statusLabel->setText(Localization::tr("Остановлено"));
    updateCodeActions();
    updateSimulationButtons();
}

void MainWindow::stopByOperator()
{
    if (simulationRunning || !programProcesses.isEmpty() || arduinoPage().isBusy())
        world->stopRelayByOperator();
    stopAll();
    refreshTaskPanel();
}

void MainWindow::finishRunIfDone()
{
    if (!programProcesses.isEmpty() || arduinoPage().isBusy() || pythonProgramsRunning()) {
        updateSimulationButtons();
        return;
    }
    const bool relayEnded = world->stopRelayByOperator();
    if (!simulationRunning && !relayEnded) {
        updateSimulationButtons();
        return;
    }
    updateModelTimeLabel();
    setSimulationRunning(false);
    if (canvas)
        canvas->setRunning(false);
    world->stopRobots();
    if (statusLabel)
        statusLabel->setText(simulationError && !simulationError->text().isEmpty()
                                 ? Localization::tr("Ошибка выполнения")
                                 : Localization::tr("Программа завершена"));
    updateCodeActions();
    refreshTaskPanel();
}

// ---- Task and readings panel ----

void MainWindow::refreshTaskPanel()
{
    if (!readingsTable)
        return;
    const int robotId = robotPicker && robotPicker->currentIndex() >= 0 ? robotPicker->currentData().toInt() : -1;
    const QJsonObject telemetry = robotId >= 0 ? world->robotTelemetry(robotId) : QJsonObject();
    const bool quelta = isQueltaRobot(telemetry);
    if (sideTabs && robotMemoryGrid) {
        const int cellsTab = sideTabs->indexOf(robotMemoryGrid);
        if (cellsTab >= 0 && sideTabs->isTabVisible(cellsTab) != quelta)
            updateRobotMemoryTab();
    }
    const QJsonObject snapshot = world->snapshot();
    const double time = snapshot.value(QLatin1String("time")).toDouble();
    const QJsonObject result = snapshot.value(QLatin1String("taskResult")).toObject();
    const QJsonObject scene = world->scene();

    // Paused programs still make a run; an attempt is over once the clock has
    // run and nothing runs any more.
    const bool runGoing =
        simulationRunning || !programProcesses.isEmpty() || arduinoPage().isBusy() || time <= 0;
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
        stopAll();
        // The panel's words, not the raw status key.
        if (statusLabel)
            statusLabel->setText(status);
    }
    if (statusTimeLabel)
        statusTimeLabel->setText(QString::number(time / 1000, 'f', 2) + QStringLiteral(" s"));
    if (simulationRunning)
        updateModelTimeLabel();
    if (simulationTime)
        simulationTime->setText(modelTimeText(world->time()));

    const QString platform = telemetry.value(QLatin1String("platform")).toString();
    // The robot's own catalogue names its sensors first.
    const QList<SensorKind> catalog = sensorCatalog(telemetry);
    const auto title = [&platform, &catalog](const QString &type) {
        for (const SensorKind &kind : catalog)
            if (kind.id == type)
                return kind.title;
        return findSensorKind(type, platform).title;
    };
    const QList<ReadingRow> rows =
        readingRows(telemetry, result.value(QLatin1String("variables")).toObject(), title);
    readingsTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QString cells[2] = {rows.at(row).label, rows.at(row).text};
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *item = readingsTable->item(row, column);
            if (!item)
                readingsTable->setItem(row, column, new QTableWidgetItem(cells[column]));
            else if (item->text() != cells[column])
                item->setText(cells[column]);
        }
    }
    if (screenStack && robotId >= 0) {
        const QString controller = telemetry.value(QLatin1String("controller")).toString();
        const bool console = platform == QLatin1String("quelta") || isVexRobot(telemetry)
            || controller == QLatin1String("NXT") || controller == QLatin1String("SPIKE");
        // Shown or hidden by the robot tab's "Экран контроллера" only.
        screenStack->setCurrentIndex(console ? 1 : 0);
        brickWidget->setTelemetry(telemetry);
        if (console && !isArduinoUnoRobot(telemetry))
            controllerConsole->setTelemetry(telemetry, world->robotScreen(robotId));
    }
    if (simulationRunning && ShellState::graphWidget) {
        ShellState::graphWidget->addSamples(plotSamples(snapshot.value(QLatin1String("robots")).toArray()), time / 1000);
    }
}

} // namespace studio
