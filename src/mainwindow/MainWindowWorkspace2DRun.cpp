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

// Ties each robot id to its program through programKinds, programPaths, blockFiles and
// blockDocuments, and answers from them which robot runs a file and whether the program suits it.
// One visual editor serves whichever robot is active, so switchActiveRobot stores the outgoing
// robot's blocks before it loads the incoming robot's. refreshRobotSelector and
// requireDiagramRobot both end in that switch. activeRobotId, entryProgramPath and programLanguage
// describe the same robot and change together.
bool isVisual(const QString &kind)
{
    return kind == QLatin1String("blocks") || kind == QLatin1String("diagram");
}

} // namespace

// ---- Robot program record ----

QString MainWindow::robotProgramPath(int robotId) const
{
    // For blocks and diagrams only the visual file counts, even when programPaths has an entry
    // too. An empty result means that no file is recorded for the robot.
    if (isVisual(programKinds.value(robotId)))
        return blockFiles.value(robotId);
    return programPaths.value(robotId);
}

int MainWindow::robotForProgram(const QString &path) const
{
    if (path.isEmpty())
        return -1;
    // canonicalFilePath resolves links and dot segments but returns an empty string for a missing
    // file. Without the check below, two missing files would compare as equal and match the wrong
    // robot.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return -1;
    const auto same = [&](int id) {
        const QString own = robotProgramPath(id);
        return !own.isEmpty() && QFileInfo(own).canonicalFilePath() == wanted;
    };
    // Several robots may share one program, so the active one is asked first. If robots 0 and 2
    // both use the file, 2 is returned while it is active; otherwise the first match in scene
    // order wins.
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
    // Ids count from zero but the label counts from one, so an unnamed robot with id 0 is shown as
    // number 1.
    return name.isString() ? name.toString() : Localization::tr("Робот %1").arg(id + 1);
}

// ---- Binding questions ----

bool MainWindow::robotProgramMatches(int robotId, const QString &path) const
{
    // The verdict rests on what is recorded for the robot; the path plays no part, so a new
    // program has to be in the maps before it can be judged here.
    Q_UNUSED(path);
    const QJsonObject robot = world->robot(robotId);
    QString kind = programKinds.value(robotId);
    // With no recorded kind, a robot without a path counts as "field" and always matches;
    // otherwise the file name decides the language.
    if (kind.isEmpty())
        kind = programPaths.value(robotId).isEmpty() ? QStringLiteral("field")
                                                     : languageForPath(programPaths.value(robotId));
    if (kind == QLatin1String("field"))
        return true;
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    // A program may carry the controller it belongs to. An empty owner sets no limit, and letter
    // case is ignored in the comparison.
    const QString programOwner = project().programController(robotProgramPath(robotId));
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
            // Reached only when no open editor holds the file. If it cannot be read, the imports
            // stay unchecked and the language test above decides alone.
            QFile source(file);
            if (source.open(QIODevice::ReadOnly))
                return pythonImportsMatchRobot(robot, QString::fromUtf8(source.readAll()));
        }
        return true;
    }
    // A visual program with its own file is judged without opening it: blocks pass on the owner
    // check above, a SPIKE diagram must have been made for the robot's present profile, and other
    // diagrams need a controller that supports blocks.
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
    // With no file the document itself must agree in both kind and controller. A document that
    // names no controller counts as EV3, and here letter case matters.
    return visualProgramKind(document) == kind
        && document.value(QLatin1String("controller")).toString(QStringLiteral("EV3")) == controller;
}

bool MainWindow::isBusy() const
{
    return controllers && controllers->isBusy();
}

QString MainWindow::currentPlatform() const
{
    // What is on screen outranks the active robot: first a shown diagram, then the program in the
    // code tab, then the robot. With no active robot the picker's choice is used, or id 0 if
    // nothing is picked.
    if (BlocksEditor *diagram = blocks().currentDiagramEditor())
        return diagram->document().value(QLatin1String("platform")).toString(QStringLiteral("ev3"));
    if (ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() == CodeTab
        && !project().editorProgramPath().isEmpty())
        return run2D().robotProfileForProgram(code().currentCodeEditor())
            .value(QLatin1String("platform"))
            .toString(QStringLiteral("ev3"));
    int id = activeRobotId;
    if (id < 0)
        id = runState().robotPicker && runState().robotPicker->currentIndex() >= 0 ? runState().robotPicker->currentData().toInt() : 0;
    return world->robot(id).value(QLatin1String("platform")).toString(QStringLiteral("ev3"));
}

QString MainWindow::currentCodeLanguage() const
{
    if (BlocksEditor *diagram = blocks().currentDiagramEditor()) {
        const QJsonObject document = diagram->document();
        // An IQ2 diagram is read by "codeLanguage" and any other by "language"; a missing value
        // gives "cpp".
        const char *key = document.value(QLatin1String("controller")) == QJsonValue(QStringLiteral("IQ2"))
            ? "codeLanguage"
            : "language";
        return document.value(QLatin1String(key)).toString(QStringLiteral("cpp"));
    }
    const QString path = project().editorProgramPath();
    // A visual file has no text language to take from its name, so it falls through to the robot's
    // default.
    if (!path.isEmpty() && visualProgramKindForPath(path).isEmpty())
        return languageForPath(path);
    return defaultLanguageForRobot(world->robot(activeRobotId));
}

bool MainWindow::requireDiagramRobot()
{
    const QString path = project().editorProgramPath();
    // Only a diagram outside the 3D controller tab needs a bound robot, so everything else passes
    // at once.
    if (visualProgramKindForPath(path) != QLatin1String("diagram") || code().isController3DTabActive())
        return true;
    const int id = robotForProgram(path);
    if (id < 0) {
        prompts->information(this, Localization::tr("Блок-схема"),
                             Localization::tr("Нажми «2D» и выбери совместимого робота для блок-схемы."));
        return false;
    }
    if (runState().robotPicker) {
        const int index = runState().robotPicker->findData(id);
        if (index >= 0)
            runState().robotPicker->setCurrentIndex(index);
    }
    // A call for the robot that is already active returns at once, so it does not matter whether
    // the picker change above has led to the switch first.
    switchActiveRobot(id);
    return true;
}

void MainWindow::switchActiveRobot(int robotId)
{
    if (runState().switchingRobot || robotId == activeRobotId || world->robot(robotId).isEmpty())
        return;
    // A robot whose program is parked brings that program back.
    if (!loadingProject && activateCachedProjectForRobot(robotId))
        return;
    // Changes to the picker or canvas below can ask for another switch, which the guard at the top
    // then turns away. The rollback restores the flag on every return, the refusal included.
    const QScopedValueRollback<bool> switching(runState().switchingRobot, true);
    const int outgoing = activeRobotId;
    // Only visual programs without a file of their own need securing here, and only while their
    // robot is still in the world.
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
                secured = blocks().prepareCurrentBlockProgram(code);
        }
        if (!secured) {
            if (!error.isEmpty())
                appendOutput(error + QLatin1Char('\n'));
            if (runState().robotPicker) {
                // The picker goes back to the outgoing robot silently, so that the refusal is not
                // taken for a new choice.
                const QSignalBlocker blocker(runState().robotPicker);
                runState().robotPicker->setCurrentIndex(runState().robotPicker->findData(outgoing));
            }
            if (canvas)
                canvas->setSelectedRobot(outgoing);
            return;
        }
        // The editor is about to take the incoming robot's document, so this copy is what brings
        // the blocks back on the next switch.
        blockDocuments.insert(outgoing, visualEditor->document());
        // Blocks with errors have no usable program text, so the path entry goes while the
        // document stays.
        if (!visualEditor->errors().isEmpty())
            programPaths.remove(outgoing);
    }
    if (visualEditor)
        visualEditor->setActive(false);
    CommandBrowser::hideHelp(this);

    activeRobotId = robotId;
    // These two mirror the maps for the active robot and must follow every change of
    // activeRobotId.
    entryProgramPath = programPaths.value(robotId);
    QString kind = programKinds.value(robotId);
    if (kind.isEmpty())
        kind = entryProgramPath.isEmpty() ? QStringLiteral("field") : languageForPath(entryProgramPath);
    programLanguage = kind;

    const QJsonObject robot = world->robot(robotId);
    if (visualEditor) {
        visualEditor->setRobotConfiguration(robot);
        if (isVisual(kind)) {
            // A robot with no stored document starts from the default one for its controller, not
            // from the blocks the last robot left in the editor.
            visualEditor->setDocument(blockDocuments.contains(robotId)
                                          ? blockDocuments.value(robotId)
                                          : BlocksEditor::defaultDocument(
                                                robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"))));
        }
    }
    // A text program opens in the code editor unless the 2D tab is in front, where the user stays
    // with the field. Missing files and circuit files are not opened.
    if (!isVisual(kind) && ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() != Simulation2DTab
        && !entryProgramPath.isEmpty() && QFileInfo(entryProgramPath).isFile()
        && !entryProgramPath.endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive))
        code().openSource(entryProgramPath, QString());

    updateCodeActions();
    refreshCommandTree();
    if (visualEditor) {
        visualEditor->setActive(ShellState::centralStack && ShellState::centralStack->currentIndex() == WorkspacePage
                                && isVisual(kind));
        // Asked after activeRobotId has changed, so the answer can follow the new robot. Every
        // platform but "quelta" shows the EV3 link, or no connection if there is none.
        if (currentPlatform() == QLatin1String("quelta")) {
            const QueltaLinkStatus quelta = ShellState::deviceLinksController->queltaLinkStatus();
            visualEditor->setConnectionState(quelta.connected, quelta.deviceName);
        } else if (EV3Connection *ev3 = ShellState::deviceLinksController->ev3Connection()) {
            visualEditor->setConnectionState(ev3->isConnected(), ev3->connectionLabel());
        } else {
            visualEditor->setConnectionState(false, QString());
        }
    }
    updateWorkspaceUi();
}

void MainWindow::refreshRobotSelector(int robotId)
{
    if (!runState().robotPicker)
        return;
    // A negative id means "keep the present choice", which has to be read before clear() empties
    // the picker.
    const int keep = robotId >= 0 ? robotId : (runState().robotPicker->currentIndex() >= 0 ? runState().robotPicker->currentData().toInt() : -1);
    // The refill is no user's choice: the picker stays silent throughout.
    const QSignalBlocker blocker(runState().robotPicker);
    runState().robotPicker->clear();
    for (const QJsonValue &value : world->scene().value(QLatin1String("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        const QJsonValue name = robot.value(QLatin1String("name"));
        runState().robotPicker->addItem(name.isString() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("EV3"),
                             robot.value(QLatin1String("id")).toInt(0));
    }
    const int index = runState().robotPicker->findData(keep);
    // If the kept robot is gone, the first one is taken: keeping 4 when only 0 and 2 remain
    // selects robot 0. An empty scene gives -1.
    runState().robotPicker->setCurrentIndex(index >= 0 ? index : (runState().robotPicker->count() > 0 ? 0 : -1));
    const int chosen = runState().robotPicker->currentIndex() >= 0 ? runState().robotPicker->currentData().toInt() : -1;
    if (canvas && canvas->selectedRobot() >= 0 && world->robot(canvas->selectedRobot()).isEmpty())
        canvas->setSelectedRobot(chosen);
    // The blocked picker reports nothing, so the switch is made by hand. It is left out while a
    // project loads.
    if (!loadingProject && chosen >= 0)
        switchActiveRobot(chosen);
    updateSimulationButtons();
    run2D().updateRobotPanel();
}

void MainWindow::stopAll()
{
    // Before the controllers exist there is nothing to stop, and only the label and buttons are
    // refreshed.
    if (controllers)
        controllers->stopAll();
    if (statusLabel)
        statusLabel->setText(Localization::tr("Остановлено"));
    updateCodeActions();
    updateSimulationButtons();
}


} // namespace studio
