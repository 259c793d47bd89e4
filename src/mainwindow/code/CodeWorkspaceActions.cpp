// The code actions and what follows them: Compile, Upload, Save and the
// program menu set from the plan of CodeActions for the program on show.
#include "mainwindow/code/CodeWorkspace.h"

#include "mainwindow/CodeActions.h"
#include "mainwindow/WorkspacePages.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "projects/ProgramKinds.h"
#include "world/World.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

namespace {

// The actions marked by platform or role take the plan's visibility, texts
// and enabled states.
void applyToMarkedActions(const QList<QPointer<QAction>> &markedActions, const CodeActionsPlan &plan)
{
    for (QAction *action : std::as_const(markedActions)) {
        if (!action)
            continue;
        if (action->property("qlOnly").toBool())
            action->setVisible(plan.qlVisible);
        if (action->property("spikeOnly").toBool())
            action->setVisible(plan.spikeVisible);
        if (action->property("ev3Only").toBool())
            action->setVisible(plan.ev3Visible);
        if (action->objectName() == QLatin1String("ev3LoadElfAction"))
            action->setEnabled(plan.elfEnabled);
        if (action->property("sourceFile").toBool()) {
            action->setEnabled(plan.sourceFileEnabled);
            action->setText(plan.sourceFileText);
        }
        if (action->property("toolSettings").toBool())
            action->setText(plan.toolSettingsText);
        if (action->property("connectRobot").toBool()) {
            action->setText(plan.connectText);
            action->setEnabled(plan.connectEnabled);
        }
    }
}

} // namespace

void CodeWorkspace::updateCodeActions()
{
    if (!shell.workspaceTabs)
        return;
    const CodeActionsPlan plan = planCodeActions(codeActionsInput());
    applyCodeActionsPlan(plan);
    deviceLinks().updateConnectionControls();
    field().updateSimulationButtons();
    updateRobotMemoryTab();
    window.clearStatusMessage(
        Localization::tr("Для выбранного контроллера назначь совместимую программу. Исходная программа сохранена."));
    shownProgram().updateWorkspaceModeControls();
    blocksEditing().updateDiagramMenu();
}

CodeActionsInput CodeWorkspace::codeActionsInput()
{
    const RunState *run = runState();
    DeviceLinking &links = deviceLinks();
    const int robotId = project.activeRobotId;
    CodeActionsInput in;
    in.loading = project.loadingProject;
    in.workspaceShown = shell.centralStack && shell.centralStack->currentIndex() == WorkspacePage;
    in.programKind = project.programLanguage;
    in.language = field().currentCodeLanguage();
    in.path = shownProgram().editorProgramPath();
    in.platform = field().currentPlatform();
    in.tab3D = isController3DTabActive();
    in.ev3Python = isEv3PythonProgram(
        field().robotProfileForProgram(shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr), in.path);
    in.busy = window.isBusy();
    in.simulationRunning = run && run->simulationRunning;
    in.ev3Connecting = links.ev3Connecting();
    in.spikeProject = links.isSpikeProject();
    in.workingFolderOpen = openProject().isFolderWorkspaceOpen();
    in.projectFileOpen = !project.projectFilePath.isEmpty();
    in.draftProject = isDraftProject(project.projectFilePath);
    in.codeEditorCurrent = currentCodeEditor() != nullptr;
    in.diagramEditor = blocksEditing().currentDiagramEditor() != nullptr;
    in.queltaBlocks = field().currentQueltaBlocksEditor() != nullptr;
    in.queltaUploadLanguage = building().visualUploadLanguage();
    in.ev3Blocks = blocksEditing().currentEv3BlocksEditor() != nullptr;
    in.ev3UploadLanguage = building().ev3VisualUploadLanguage();
    in.robotController =
        shell.world ? shell.world->robot(robotId).value(QStringLiteral("controller")).toString() : QString();
    in.programMatches = field().robotProgramMatches(robotId, project.programPaths.value(robotId));
    in.robotHasProgramPath = !project.programPaths.value(robotId).isEmpty();
    in.robotProgramIsCircuit =
        project.programPaths.value(robotId).endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive);
    in.arduinoRobotRun = arduinoPage().isBusy();
    in.programName = in.queltaBlocks ? field().pythonProgramFileName(in.path) : QFileInfo(in.path).fileName();
    return in;
}

void CodeWorkspace::applyCodeActionsPlan(const CodeActionsPlan &plan)
{
    QAction *compileAction = shell.actionRegistry.action(QStringLiteral("code.compile"));
    if (compileAction) {
        compileAction->setText(plan.compileText);
        compileAction->setIconText(plan.compileIconText);
    }
    applyToMarkedActions(shell.markedActions, plan);
    // The menu bar greys the title through the menu's action, not the menu widget.
    if (QMenu *menu = shell.programMenu) {
        menu->setEnabled(plan.programMenuEnabled);
        menu->menuAction()->setEnabled(plan.programMenuEnabled);
    }
    if (QAction *save = shell.actionRegistry.action(QStringLiteral("project.save")))
        save->setText(plan.saveText);
    if (QAction *saveAs = shell.actionRegistry.action(QStringLiteral("project.saveAs")))
        saveAs->setText(plan.saveAsText);
    if (QAction *copy = shell.actionRegistry.action(QStringLiteral("project.saveProgramCopy")))
        copy->setEnabled(plan.saveCopyEnabled);
    if (compileAction)
        compileAction->setEnabled(plan.compileEnabled);
    if (QAction *uploadAction = shell.actionRegistry.action(QStringLiteral("code.upload"))) {
        uploadAction->setToolTip(plan.uploadTooltip);
        uploadAction->setText(plan.uploadText);
        uploadAction->setEnabled(plan.uploadEnabled);
    }
}

} // namespace studio
