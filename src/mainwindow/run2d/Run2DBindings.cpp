// The robots' program records and the questions asked of them, the active
// robot and its picker, and the file name of a Python program.
#include "mainwindow/run2d/Run2DController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "core/ProgramLanguage.h"
#include "core/FileRead.h"
#include "core/Prompts.h"

#include "canvas/Canvas.h"
#include "connections/EV3Connection.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

using namespace Qt::StringLiterals;

// ---- Robot program record ----

QString Run2DController::robotProgramPath(int robotId) const
{
    return fieldRules::robotProgramPath(project, robotId);
}

int Run2DController::robotForProgram(const QString &path) const
{
    return fieldRules::robotForProgram(fieldView(), path);
}

QString Run2DController::robotNameForProgram(const QString &path) const
{
    return fieldRules::robotNameForProgram(fieldView(), path);
}

// ---- Binding questions ----

bool Run2DController::robotProgramMatches(int robotId, const QString &path) const
{
    // The answer rests on the robot's id and the shared view; the path is accepted because the
    // FieldRunning signature carries it.
    Q_UNUSED(path);
    return fieldRules::robotProgramMatches(fieldView(), robotId);
}

std::optional<RobotPlatform> Run2DController::currentPlatform() const
{
    return fieldRules::currentPlatform(fieldView());
}

ProgramLanguage Run2DController::currentCodeLanguage() const
{
    return fieldRules::currentCodeLanguage(fieldView());
}

// The flowchart check runs in fieldRules, which gets takeDiagramRobot as a callback. A robot
// chosen there therefore moves the picker and becomes the active one through the same switch as
// elsewhere.
bool Run2DController::requireDiagramRobot()
{
    return fieldRules::requireDiagramRobot(fieldView(), shownProgram.editorProgramPath(), *shell.prompts, frame,
                                           [this](int id) { takeDiagramRobot(id); });
}

void Run2DController::takeDiagramRobot(int robotId)
{
    // Both calls are needed: pickRobot moves just the picker and does nothing for an id the picker
    // lacks, while switchActiveRobot changes the project's record. If the robot is active by then,
    // the second call returns at its first check.
    pickRobot(robotId);
    switchActiveRobot(robotId);
}

// ---- The active robot and its picker ----

void Run2DController::switchActiveRobot(int robotId)
{
    // A nested request, the robot already active and an id the world does not know (an empty
    // record) all end here, before anything is saved or changed.
    if (run.switchingRobot || robotId == project.activeRobotId || shell.world->robot(robotId).isEmpty())
        return;
    // A robot whose program is parked brings that program back.
    if (!project.loadingProject && openProject.activateCachedProjectForRobot(robotId))
        return;
    BlocksEditor *visualEditor = shell.visualEditor;
    // Until this function exits, by whichever return, a nested switchActiveRobot stops at the
    // check above. The rollback then restores the earlier value, also when the switch is refused.
    const QScopedValueRollback<bool> switching(run.switchingRobot, true);
    // The outgoing robot is secured before makeRobotActive, while the project still describes it
    // and the editor still holds its blocks. The step is skipped when no robot was active (-1),
    // when its program is text, when it has an entry in blockFiles, or when it has left the world.
    const int outgoing = project.activeRobotId;
    if (outgoing >= 0 && visualEditor && project.programLanguage.isVisual() && !project.blockFiles.contains(outgoing)
        && !shell.world->robot(outgoing).isEmpty() && !secureOutgoingBlocks(outgoing, visualEditor))
        return;
    // The editor stays inactive while its robot and document are exchanged; it is activated again
    // further down if it is on show.
    if (visualEditor)
        visualEditor->setActive(false);
    if (auto *window = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(window);

    const ProgramKind kind = makeRobotActive(robotId);
    if (visualEditor)
        showActiveRobotBlocks(visualEditor, robotId, kind);
    // Read after the activation, so this is the entry program the project holds for the new robot.
    // A text program is opened in the code editor unless the 2D tab is on show, the file is
    // missing or it is a circuit project.
    const QString &entry = project.entryProgramPath;
    if (!kind.isVisual() && shell.workspaceTabs && shell.workspaceTabs->currentIndex() != Simulation2DTab
        && !entry.isEmpty() && QFileInfo(entry).isFile() && !isCircuitProjectPath(entry))
        codeEditing.openSource(entry, QString());

    emit codeActionsChanged();
    codeEditing.refreshCommandTree();
    if (visualEditor) {
        // A robot with a text program leaves the blocks editor inactive even on the workspace
        // page.
        visualEditor->setActive(shell.centralStack && shell.centralStack->currentIndex() == WorkspacePage
                                && kind.isVisual());
        showEditorConnectionState(visualEditor);
    }
    updateWorkspaceUi();
}

// The outgoing robot's unsaved blocks are secured first, or the switch is
// refused: false puts the picker and the canvas back on that robot.
bool Run2DController::secureOutgoingBlocks(int outgoing, BlocksEditor *visualEditor)
{
    QString error;
    // An editor that is not ready has nothing to flush, so the result stays true and its document
    // is still kept below.
    bool secured = true;
    if (visualEditor->isReady()) {
        // The flush comes before generatedCode and errors are read, so both reflect the latest
        // edits. If it fails, the code stays empty, the build preparation is skipped and the
        // switch is refused.
        secured = visualEditor->flush(&error, 2500);
        const QString code = secured ? visualEditor->generatedCode() : QString();
        // Blocks that no longer suit their robot are kept as a document only:
        // refusing them would hold the user on this robot for good.
        if (secured && !code.trimmed().isEmpty() && visualEditor->errors().isEmpty()
            && robotProgramMatches(outgoing, project.programPaths.value(outgoing)))
            secured = blocksEditing->prepareCurrentBlockProgram(code);
    }
    if (!secured) {
        if (!error.isEmpty())
            output.appendOutput(error + QLatin1Char('\n'));
        // Putting the picker back is not a new choice, hence the blocked signals.
        if (run.robotPicker) {
            const QSignalBlocker blocker(run.robotPicker);
            run.robotPicker->setCurrentIndex(run.robotPicker->findData(outgoing));
        }
        if (shell.canvas)
            shell.canvas->setSelectedRobot(outgoing);
        return false;
    }
    // The document is stored under the outgoing id before showActiveRobotBlocks loads another one
    // into the same editor.
    projectPrograms.keepBlockDocument(outgoing, visualEditor->document());
    // Blocks with errors keep their document but lose the program path, so a program built from
    // earlier blocks no longer counts as this robot's.
    if (!visualEditor->errors().isEmpty())
        projectPrograms.dropProgramPath(outgoing);
    return true;
}

// Records the robot as the active one; its program's kind, a robot without a
// program counting as a field one.
ProgramKind Run2DController::makeRobotActive(int robotId)
{
    return projectPrograms.activateRobot(robotId);
}

// The robot's configuration is handed over before the document. A visual robot gets its stored
// document or, having none, the default one for its controller, with EV3 assumed when the record
// names none. For a text robot the document in the editor is left alone.
void Run2DController::showActiveRobotBlocks(BlocksEditor *visualEditor, int robotId, const ProgramKind &kind)
{
    const QJsonObject robot = shell.world->robot(robotId);
    visualEditor->setRobotConfiguration(robot);
    if (kind.isVisual()) {
        visualEditor->setDocument(project.blockDocuments.contains(robotId)
                                      ? project.blockDocuments.value(robotId)
                                      : BlocksEditor::defaultDocument(
                                          robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"))));
    }
}

// The blocks editor shows whether the platform's robot is linked.
void Run2DController::showEditorConnectionState(BlocksEditor *visualEditor)
{
    // With no current platform the comparison is false, so the EV3 branch decides; without an EV3
    // connection the editor shows as disconnected with an empty name.
    if (currentPlatform() == RobotPlatform::Quelta) {
        const QueltaLinkStatus quelta = deviceLinking->queltaLinkStatus();
        visualEditor->setConnectionState(quelta.connected, quelta.deviceName);
    } else if (EV3Connection *ev3 = deviceLinking->ev3Connection()) {
        visualEditor->setConnectionState(ev3->isConnected(), ev3->connectionLabel());
    } else {
        visualEditor->setConnectionState(false, QString());
    }
}

void Run2DController::pickRobot(int robotId)
{
    if (run.robotPicker) {
        const int index = run.robotPicker->findData(robotId);
        // An unknown id gives -1, which would clear the selection if passed on. Signals are not
        // blocked here, so handlers connected to the picker do run.
        if (index >= 0)
            run.robotPicker->setCurrentIndex(index);
    }
}

void Run2DController::showRobotTab()
{
    if (run.sideTabs) {
        if (run.robotTab)
            run.sideTabs->setCurrentWidget(run.robotTab);
        run.sideTabs->setVisible(true);
    }
}

// Without a canvas the result is false, which applyEditedRobot treats like a refusal: the project
// is not marked as modified.
bool Run2DController::applyRobotConfiguration(int robotId, const QJsonObject &robot)
{
    return shell.canvas && shell.canvas->applyRobotConfiguration(robotId, robot);
}

void Run2DController::applyEditedRobot(int robotId, const QJsonObject &robot)
{
    if (!applyRobotConfiguration(robotId, robot))
        return;
    openProject.markProjectModified();
    updateRobotPanel();
}

void Run2DController::refreshRobotSelector(int robotId)
{
    if (!run.robotPicker)
        return;
    // Read before clear() empties the picker. A given id wins, otherwise the present choice is
    // kept: with robot 3 selected, a call with -1 keeps 3, and a call with 5 asks for 5.
    const int keep =
        robotId >= 0 ? robotId : (run.robotPicker->currentIndex() >= 0 ? run.robotPicker->currentData().toInt() : -1);
    // The refill is no user's choice: the picker stays silent throughout.
    const QSignalBlocker blocker(run.robotPicker);
    run.robotPicker->clear();
    for (const QJsonValue &value : shell.world->scene().value(QLatin1String("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        const QJsonValue name = robot.value(QLatin1String("name"));
        // The id travels as item data, which the findData lookups rely on; the label is for
        // display and may repeat.
        run.robotPicker->addItem(name.isString() && !name.toString().isEmpty() ? name.toString()
                                                                               : QStringLiteral("EV3"),
                                 robot.value(QLatin1String("id")).toInt(0));
    }
    const int index = run.robotPicker->findData(keep);
    // If robot 3 is gone, findData gives -1 and the first entry is taken; an empty list leaves -1,
    // no selection.
    run.robotPicker->setCurrentIndex(index >= 0 ? index : (run.robotPicker->count() > 0 ? 0 : -1));
    const int chosen = run.robotPicker->currentIndex() >= 0 ? run.robotPicker->currentData().toInt() : -1;
    // The canvas selection is touched just when it points at a robot that has left the world.
    if (shell.canvas && shell.canvas->selectedRobot() >= 0
        && shell.world->robot(shell.canvas->selectedRobot()).isEmpty())
        shell.canvas->setSelectedRobot(chosen);
    // With the picker silenced, the switch has to be called explicitly. During a project load it
    // is left out, so a half-loaded project does not change its active robot here.
    if (!project.loadingProject && chosen >= 0)
        switchActiveRobot(chosen);
    updateSimulationButtons();
    updateRobotPanel();
}

// ---- The Quelta flowchart on show and a Python program's file name ----

BlocksEditor *Run2DController::currentQueltaBlocksEditor() const
{
    return fieldRules::currentQueltaBlocksEditor(fieldView());
}

QString Run2DController::pythonProgramFileName(const QString &path) const
{
    return fieldRules::pythonProgramFileName(project, path);
}

// Built anew for each question, so the peers given later through connectPeers are seen as they
// stand at the time of the call.
FieldView Run2DController::fieldView() const
{
    return FieldView{shell, project, run, projectPrograms, shownProgram, blocksEditing, frame};
}

} // namespace studio
