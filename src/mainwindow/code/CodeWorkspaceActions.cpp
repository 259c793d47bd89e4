// The code actions and what follows them: Compile, Upload, Save and the
// program menu set from the plan of CodeActions for the program on show.
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "core/ProgramLanguage.h"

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

// Puts the plan on the actions first, then refreshes what follows them: link controls, run
// buttons, memory tab, mode controls and the diagram menu. The peers must be wired by now.
void CodeWorkspace::updateCodeActions()
{
    // Without the workspace tabs there is no page to bring up to date, so an early call does
    // nothing.
    if (!shell.workspaceTabs)
        return;
    const CodeActionsPlan plan = planCodeActions(codeActionsInput());
    applyCodeActionsPlan(plan);
    deviceLinks().updateConnectionControls();
    emit runButtonsUpdateRequested();
    updateRobotMemoryTab();
    window.clearStatusMessage(
        Localization::tr("Для выбранного контроллера назначь совместимую программу. Исходная программа сохранена."));
    emit workspaceModeControlsUpdateRequested();
    blocksEditing().updateDiagramMenu();
}

// Gathers what the plan depends on into one plain structure, so planCodeActions decides from
// values read at one moment.
CodeActionsInput CodeWorkspace::codeActionsInput()
{
    const RunState *run = runState();
    DeviceLinking &links = deviceLinks();
    const int robotId = project.activeRobotId;
    CodeActionsInput in;
    in.loading = project.loadingProject;
    // False while the central stack does not exist yet, as well as when another page is in front.
    in.workspaceShown = shell.centralStack && shell.centralStack->currentIndex() == WorkspacePage;
    in.programKind = project.programLanguage;
    in.language = fieldRules::currentCodeLanguage(fieldView());
    in.path = projectRules::editorProgramPath(shell, project);
    in.platform = fieldRules::currentPlatform(fieldView());
    in.tab3D = isController3DTabActive();
    // The profile is asked for the tab in front, or for null when there are no editor tabs.
    in.ev3Python = isEv3PythonProgram(
        fieldRules::robotProfileForProgram(fieldView(), shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr),
        in.path);
    in.busy = window.isBusy();
    // A run state that is not wired counts as a simulation that is not running.
    in.simulationRunning = run && run->simulationRunning;
    in.ev3Connecting = links.ev3Connecting();
    in.spikeProject = links.isSpikeProject();
    in.workingFolderOpen = projectRules::isFolderWorkspaceOpen(project);
    in.projectFileOpen = !project.projectFilePath.isEmpty();
    in.draftProject = isDraftProject(project.projectFilePath);
    in.codeEditorCurrent = currentCodeEditor() != nullptr;
    in.diagramEditor = blocksEditing().currentDiagramEditor() != nullptr;
    in.queltaBlocks = fieldRules::currentQueltaBlocksEditor(fieldView()) != nullptr;
    in.queltaUploadLanguage = building().visualUploadLanguage();
    in.ev3Blocks = blocksEditing().currentEv3BlocksEditor() != nullptr;
    in.ev3UploadLanguage = building().ev3VisualUploadLanguage();
    // Empty when there is no world or the robot's data has no controller text.
    in.robotController =
        shell.world ? shell.world->robot(robotId).value(QStringLiteral("controller")).toString() : QString();
    in.programMatches = fieldRules::robotProgramMatches(fieldView(), robotId);
    // A robot without an entry yields an empty path, so it counts as having no program.
    in.robotHasProgramPath = !project.programPaths.value(robotId).isEmpty();
    in.robotProgramIsCircuit = isCircuitProjectPath(project.programPaths.value(robotId));
    in.arduinoRobotRun = arduinoPage().isBusy();
    // For the blocks editor the name comes from the Python program's naming rule; otherwise it is
    // the path's last part, so "/work/line.cpp" gives "line.cpp" and an empty path gives an empty
    // name.
    in.programName =
        in.queltaBlocks ? fieldRules::pythonProgramFileName(project, in.path) : QFileInfo(in.path).fileName();
    return in;
}

// The window puts the plan on its actions and menus; the page keeps no copy of it.
void CodeWorkspace::applyCodeActionsPlan(const CodeActionsPlan &plan)
{
    window.applyCodeActions(plan);
}

} // namespace studio
