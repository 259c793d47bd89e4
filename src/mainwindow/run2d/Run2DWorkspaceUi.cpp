// What the workspace shows for the page and tab on show: tabs, bars, docks
// and the actions by name (the 2D page itself is Run2DPage.cpp).
#include "mainwindow/run2d/Run2DController.h"

#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "editor/CommandDocks.h"
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/WorkspaceVisibility.h"
#include "core/RobotKinds.h"
#include "projects/ProgramKinds.h"

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

namespace studio {

namespace {

// Only the page shown asks for room: a hidden page's minimum width (the 2D
// page's header) would otherwise keep the docks beside the centre narrow.
void sizeToShownPage(QStackedWidget *stack)
{
    // A tab widget without an inner stack gives null here, which the caller passes on unchecked.
    if (!stack)
        return;
    // Runs again after every page change: the page now on show gets its own policy back and the
    // others give theirs up.
    for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        QSizePolicy policy = page->sizePolicy();
        // The page's own policy is saved the first time it is met, before it can be set to
        // Ignored. Saving it on a later pass would store Ignored and the page could not get its
        // real policy back.
        if (!page->property("shownPagePolicy").isValid())
            page->setProperty("shownPagePolicy", QVariant::fromValue(policy));
        policy = page->property("shownPagePolicy").value<QSizePolicy>();
        // Ignored in both directions takes the hidden page's size hint out of the stack's layout.
        if (page != stack->currentWidget())
            policy = QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // Setting a policy asks for a new layout, so an equal one is left alone.
        if (policy != page->sizePolicy())
            page->setSizePolicy(policy);
    }
}

} // namespace

// Brings the whole window in line with the page and tab on show. The state is read once into a
// plain structure, the rules turn it into flags, and the show methods below apply them; none of
// these feeds back into the flags of the same pass. Both the central stack and the tabs must
// exist, since the helpers use them without a check of their own.
void Run2DController::updateWorkspaceUi()
{
    if (!shell.centralStack || !shell.workspaceTabs)
        return;
    // Found once: the docks are matched against the dock the rules were given.
    auto *helpDock = frame->findChild<QDockWidget *>(QStringLiteral("commandHelpDock"));
    // Read before anything is shown or hidden, so that the rules judge one consistent state.
    const WorkspaceVisibilityInput in = workspaceVisibilityInput(helpDock);
    const WorkspaceVisibility v = workspaceVisibility(in);
    sizeToShownPage(shell.centralStack);
    // QTabWidget keeps its pages in a stacked widget that is its direct child. The direct search
    // keeps stacks nested deeper in the pages, such as the code stack, from being taken instead.
    sizeToShownPage(shell.workspaceTabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly));
    showWorkspaceTabs(v, in.water);
    showWorkspaceBars(v, in.arduinoPage);
    showWorkspaceDocks(v, helpDock);
    showWorkspaceToolBars(v);
    showWorkspaceActions(v);
    blocksEditing->updateDiagramMenu();
    windowShell.scheduleOnboarding();
}

// What the window is showing, as the visibility rules read it.
WorkspaceVisibilityInput Run2DController::workspaceVisibilityInput(QDockWidget *helpDock) const
{
    // These two may be null, and each use below has its answer for that: no editor tabs count as
    // zero tabs, and no code stack counts as the code area being shown.
    QTabWidget *editorTabs = shell.editorTabs;
    QStackedWidget *codeStack = shell.codeStack;
    WorkspaceVisibilityInput in;
    const int page = shell.centralStack->currentIndex();
    QWidget *pageWidget = shell.centralStack->currentWidget();
    in.workspace = page == WorkspacePage;
    in.tabIndex = shell.workspaceTabs->currentIndex();
    in.projectFileSet = !project.projectFilePath.isEmpty();
    in.editorTabCount = editorTabs ? editorTabs->count() : 0;
    in.visualProgramKind = project.programLanguage.isVisual();
    // The home page is never in water mode, even while a 3D simulation is active.
    in.water = blocksEditing->isSimulation3DActive() && page != HomePage;
    // The workspace is tested first so that a missing one can't equal a missing current page.
    in.arduinoPage = arduino.circuitWorkspace() && pageWidget == arduino.circuitWorkspace();
    in.schematicPage = arduino.schematicEditor() && pageWidget == arduino.schematicEditor();
    in.codeAreaShown = !codeStack || codeStack->currentIndex() == 0;
    in.controller3DTab = codeEditing.isController3DTabActive();
    in.visualEditorActive = shownProgram.isVisualEditorActive();
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    // The class is matched by its name in the meta-object, so this file needs no header of the
    // editor. The name must follow the class if it is renamed.
    in.currentTabIsBlocksEditor = tab && tab->inherits("studio::BlocksEditor");
    // A flowchart is a blocks editor too, told apart only by the path kept in the tab's "path"
    // property.
    in.currentTabIsFlowchart =
        in.currentTabIsBlocksEditor && visualKindForPath(tab->property("path").toString()) == VisualKind::Diagram;
    in.diagramEditorFound = blocksEditing->currentDiagramEditor() != nullptr;
    in.fullScreen = frame->isFullScreen();
    in.queltaController = currentPlatform() == RobotPlatform::Quelta;
    // A dock that never had the property set reads as not requested.
    in.helpRequested = helpDock && helpDock->property("helpRequested").toBool();
    in.arduinoSketchPage = arduino.circuitWorkspace() && arduino.circuitWorkspace()->isCodePageActive();
    in.returnToArduino = arduino.returnPending();
    return in;
}

// The workspace tabs and the navigation buttons.
void Run2DController::showWorkspaceTabs(const WorkspaceVisibility &v, bool water)
{
    const int codeIndex = shell.workspaceTabs->indexOf(shell.codeStack);
    // The code tab stays visible while it is the current one, whatever the rules say: with
    // v.codeTab false and the code tab on show, the second half still gives true.
    if (codeIndex >= 0)
        windowShell.setWorkspaceTabVisible(codeIndex, v.codeTab || shell.workspaceTabs->currentIndex() == codeIndex);
    windowShell.setWorkspaceTabVisible(Simulation2DTab, v.tab2D);
    // The 3D tab stands for two installable components, and water mode picks which one must be
    // present.
    const unsigned component3D = water ? ComponentWaterRobots : ComponentSimulation3DGroup;
    const bool installed3D = isComponentInstalled(component3D, installationDirectory());
    // A missing component disables the tab instead of hiding it, so its tool tip can say how to
    // install it. With the component present the empty text clears an earlier hint.
    windowShell.setWorkspaceTabEnabled(Simulation3DTab, installed3D);
    windowShell.setWorkspaceTabToolTip(Simulation3DTab, installed3D ? QString() : componentInstallHint(component3D));
}

// The fit to the screen, the Arduino menus, the menu and status bars, the
// files dialog and the actions that act on a text editor.
void Run2DController::showWorkspaceBars(const WorkspaceVisibility &v, bool arduinoPage)
{
    // Null when the frame is not a main window; the menu and status bars are then left alone.
    auto *window = qobject_cast<QMainWindow *>(frame);
    if (frame->isVisible())
        windowShell.fitToScreen();
    arduino.updateArduinoUi(arduinoPage);
    if (window) {
        window->menuBar()->setVisible(v.menuBar);
        window->statusBar()->setVisible(v.statusBar);
    }
    // Only ever closes the dialog; opening it is left to the user's action.
    if (!v.projectFilesDialog)
        windowShell.hideProjectFiles();

    // Covers actions at any depth under the frame. Those without the "editorOnly" mark keep the
    // state they have.
    for (QAction *action : frame->findChildren<QAction *>()) {
        if (action->property("editorOnly").toBool())
            action->setEnabled(v.editorOnlyActions);
    }
}

// Each dock gets the flag of the role it plays, and one that plays none follows otherDocks. A role
// whose dock is null matches nothing, because the docks found are never null.
void Run2DController::showWorkspaceDocks(const WorkspaceVisibility &v, QDockWidget *helpDock)
{
    auto *window = qobject_cast<QMainWindow *>(frame);
    for (QDockWidget *dock : frame->findChildren<QDockWidget *>()) {
        bool visible = v.otherDocks;
        if (dock == codeEditing.outputDock())
            visible = v.outputDock;
        else if (dock == arduino.commandsDock())
            visible = v.arduinoCommandsDock;
        else if (dock == codeEditing.commandsDock())
            visible = v.commandTreeDock;
        else if (dock == helpDock)
            visible = v.commandHelpDock;
        // isVisibleTo asks whether the dock would show together with the frame. Plain isVisible is
        // false for every dock while the window is hidden, and would make this differ when nothing
        // has changed.
        if (dock->isVisibleTo(frame) != visible)
            dock->setVisible(visible);
    }
    // Comes after the loop because the layout depends on which docks ended up visible.
    if (window)
        CommandBrowser::updateHelpDockLayout(window);
}

// The tool bars; the Arduino page keeps its own.
void Run2DController::showWorkspaceToolBars(const WorkspaceVisibility &v)
{
    for (QToolBar *bar : frame->findChildren<QToolBar *>()) {
        // Bars inside the circuit workspace are also found by the recursive search, and must be
        // passed over or the flags of the window would override them.
        if (arduino.circuitWorkspace() && arduino.circuitWorkspace()->isAncestorOf(bar))
            continue;
        bar->setVisible(bar == shell.navigationBar ? v.navigationBar : v.otherToolbars);
    }
}

// The actions and buttons shown by name.
void Run2DController::showWorkspaceActions(const WorkspaceVisibility &v)
{
    // Pairs an object name with its flag. The names are looked up at run time, so renaming an
    // action elsewhere silently drops it from this table.
    const std::pair<const char *, bool> actions[] = {{"codeCompileTool", v.compileAndUploadTools},
                                                     {"codeUploadTool", v.compileAndUploadTools},
                                                     {"codeDevicesPortsTool", v.devicesPortsTool},
                                                     {"arduinoSchematicEditorAction", v.schematicEditorAction},
                                                     {"codeQlFirmwareTool", v.qlFirmwareTool},
                                                     {"open2DAction", v.open2DAction},
                                                     {"build2DAction", v.build2DAction},
                                                     {"pause2DAction", v.pause2DAction},
                                                     {"uploadProgramAction", v.uploadProgramAction},
                                                     {"editorStopProxy", v.editorStopProxy}};
    for (const auto &[name, visible] : actions) {
        // An action that has not been created is passed over.
        if (QAction *action = frame->findChild<QAction *>(QLatin1String(name)))
            action->setVisible(visible);
    }
    // Three flags in a row of the same type: swapping two would still compile.
    windowShell.showNavigationActions(v.openProgramButton, v.returnToArduinoButton, v.start2DAction);
    // This one is a widget, not an action, so it can't go in the table above. Water mode hides it
    // even when the rules would show it.
    if (QWidget *to2D = frame->findChild<QWidget *>(QStringLiteral("arduinoCodeTo2D")))
        to2D->setVisible(v.arduinoCodeTo2D && !arduino.waterMode());
}

} // namespace studio
