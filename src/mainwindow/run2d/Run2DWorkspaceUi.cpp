// What the workspace shows for the page and tab on show: tabs, bars, docks
// and the actions by name (the 2D page itself is Run2DPage.cpp).
#include "mainwindow/run2d/Run2DController.h"

#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "editor/CommandDocks.h"
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/WorkspaceVisibility.h"
#include "mainwindow/arduino/ArduinoPage.h"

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
    if (!stack)
        return;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        QSizePolicy policy = page->sizePolicy();
        if (!page->property("shownPagePolicy").isValid())
            page->setProperty("shownPagePolicy", QVariant::fromValue(policy));
        policy = page->property("shownPagePolicy").value<QSizePolicy>();
        if (page != stack->currentWidget())
            policy = QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        if (policy != page->sizePolicy())
            page->setSizePolicy(policy);
    }
}

} // namespace

void Run2DController::updateWorkspaceUi()
{
    if (!shell.centralStack || !shell.workspaceTabs)
        return;
    auto *window = qobject_cast<QMainWindow *>(frame);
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
    in.water = blocksEditing->isSimulation3DActive() && page != HomePage;
    in.arduinoPage = arduino.circuitWorkspace() && pageWidget == arduino.circuitWorkspace();
    in.schematicPage = arduino.schematicEditor() && pageWidget == arduino.schematicEditor();
    in.codeAreaShown = !codeStack || codeStack->currentIndex() == 0;
    in.controller3DTab = codeEditing.isController3DTabActive();
    in.visualEditorActive = shownProgram.isVisualEditorActive();
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    in.currentTabIsBlocksEditor = tab && tab->inherits("studio::BlocksEditor");
    in.currentTabIsFlowchart =
        in.currentTabIsBlocksEditor
        && tab->property("path").toString().endsWith(QLatin1String(".kvdiagram"), Qt::CaseInsensitive);
    in.diagramEditorFound = blocksEditing->currentDiagramEditor() != nullptr;
    in.fullScreen = frame->isFullScreen();
    in.queltaController = currentPlatform() == QLatin1String("quelta");
    auto *helpDock = frame->findChild<QDockWidget *>(QStringLiteral("commandHelpDock"));
    in.helpRequested = helpDock && helpDock->property("helpRequested").toBool();
    in.arduinoSketchPage = arduino.circuitWorkspace() && arduino.circuitWorkspace()->isCodePageActive();
    in.returnToArduino = arduino.returnPending();
    const WorkspaceVisibility v = workspaceVisibility(in);
    sizeToShownPage(shell.centralStack);
    sizeToShownPage(shell.workspaceTabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly));

    // 1-3: tabs and navigation buttons.
    const int codeIndex = shell.workspaceTabs->indexOf(codeStack);
    if (codeIndex >= 0)
        shell.workspaceTabs->setTabVisible(codeIndex, v.codeTab || shell.workspaceTabs->currentIndex() == codeIndex);
    shell.workspaceTabs->setTabVisible(Simulation2DTab, v.tab2D);
    const unsigned component3D = in.water ? ComponentWaterRobots : ComponentSimulation3DGroup;
    const bool installed3D = isComponentInstalled(component3D, installationDirectory());
    shell.workspaceTabs->setTabEnabled(Simulation3DTab, installed3D);
    shell.workspaceTabs->setTabToolTip(Simulation3DTab, installed3D ? QString() : componentInstallHint(component3D));
    if (shell.openProgramAction)
        shell.openProgramAction->setVisible(v.openProgramButton);
    if (shell.returnToArduinoAction)
        shell.returnToArduinoAction->setVisible(v.returnToArduinoButton);

    // 4-5: the screen, the Arduino menus, the bars.
    if (frame->isVisible())
        windowShell.fitToScreen();
    arduino.updateArduinoUi(in.arduinoPage);
    if (window) {
        window->menuBar()->setVisible(v.menuBar);
        window->statusBar()->setVisible(v.statusBar);
    }
    if (!v.projectFilesDialog && shell.projectFilesDialog)
        shell.projectFilesDialog->hide();

    // 6: actions that act on a text editor.
    for (QAction *action : frame->findChildren<QAction *>()) {
        if (action->property("editorOnly").toBool())
            action->setEnabled(v.editorOnlyActions);
    }

    // 7-8: docks.
    for (QDockWidget *dock : frame->findChildren<QDockWidget *>()) {
        bool visible = v.otherDocks;
        if (dock == shell.outputDock)
            visible = v.outputDock;
        else if (dock == arduino.commandsDock())
            visible = v.arduinoCommandsDock;
        else if (dock == shell.commandsDock)
            visible = v.commandTreeDock;
        else if (dock == helpDock)
            visible = v.commandHelpDock;
        if (dock->isVisibleTo(frame) != visible)
            dock->setVisible(visible);
    }
    if (window)
        CommandBrowser::updateHelpDockLayout(window);

    // 9: tool bars; the Arduino page keeps its own.
    for (QToolBar *bar : frame->findChildren<QToolBar *>()) {
        if (arduino.circuitWorkspace() && arduino.circuitWorkspace()->isAncestorOf(bar))
            continue;
        bar->setVisible(bar == shell.navigationBar ? v.navigationBar : v.otherToolbars);
    }

    // 10: actions by name.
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
        if (QAction *action = frame->findChild<QAction *>(QLatin1String(name)))
            action->setVisible(visible);
    }
    if (shell.start2DAction)
        shell.start2DAction->setVisible(v.start2DAction);
    if (QWidget *to2D = frame->findChild<QWidget *>(QStringLiteral("arduinoCodeTo2D")))
        to2D->setVisible(v.arduinoCodeTo2D && !arduino.waterMode());

    // 11.
    blocksEditing->updateDiagramMenu();
    windowShell.scheduleOnboarding();
}

} // namespace studio
