// What the workspace shows for the page and tab on show: tabs, bars, docks
// and the actions by name (the 2D page itself is run2d/Run2DPage.cpp).
#include "mainwindow/MainWindow.h"

#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "canvas/RobotSettingsPanel.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "editor/CommandDocks.h"
#include "connections/MemoryGrid.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "mainwindow/ToolIcons.h"
#include "simulation/BrickWidget.h"
#include "simulation/ControllerConsole.h"
#include "mainwindow/WorkspaceVisibility.h"
#include "world/World.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QStatusBar>
#include <QComboBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace studio {

namespace {

// Only the page shown asks for room: a hidden page's minimum width (the 2D
// page's header) would otherwise keep the docks beside the centre narrow.
void sizeToShownPage(QStackedWidget *stack)
{
    // The caller passes a findChild result, which may be null.
    if (!stack)
        return;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        QSizePolicy policy = page->sizePolicy();
        // The page's own policy is stored once, on the first visit. On later calls a hidden page
        // already carries Ignored, and storing that would lose the real policy. A policy set
        // elsewhere after the first visit is overwritten by the stored one.
        if (!page->property("shownPagePolicy").isValid())
            page->setProperty("shownPagePolicy", QVariant::fromValue(policy));
        policy = page->property("shownPagePolicy").value<QSizePolicy>();
        // Going from page A to page B, this call sets A to Ignored in both directions and gives B
        // its stored policy back.
        if (page != stack->currentWidget())
            policy = QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        if (policy != page->sizePolicy())
            page->setSizePolicy(policy);
    }
}

} // namespace

// Works in three stages: it gathers the present state into one input, lets workspaceVisibility
// decide, and applies the result to the widgets. Nothing is carried over from the previous call,
// so it can run again after any change of page, tab or editor. A new visibility rule belongs in
// the decision, not among the setVisible calls.
void MainWindow::updateWorkspaceUi()
{
    if (!ShellState::centralStack || !ShellState::workspaceTabs)
        return;
    WorkspaceVisibilityInput in;
    const int page = ShellState::centralStack->currentIndex();
    QWidget *pageWidget = ShellState::centralStack->currentWidget();
    in.workspace = page == WorkspacePage;
    in.tabIndex = ShellState::workspaceTabs->currentIndex();
    in.projectFileSet = !projectFilePath.isEmpty();
    in.editorTabCount = editorTabs ? editorTabs->count() : 0;
    in.visualProgramKind = programLanguage == QLatin1String("blocks") || programLanguage == QLatin1String("diagram");
    in.water = blocks().isSimulation3DActive() && page != HomePage;
    in.arduinoPage = arduinoPage().circuitWorkspace() && pageWidget == arduinoPage().circuitWorkspace();
    in.schematicPage = arduinoPage().schematicEditor() && pageWidget == arduinoPage().schematicEditor();
    // Before codeStack exists the code area counts as shown.
    in.codeAreaShown = !codeStack || codeStack->currentIndex() == 0;
    in.controller3DTab = code().isController3DTabActive();
    in.visualEditorActive = project().isVisualEditorActive();
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    // The class is matched by its full meta-object name, including the namespace. Renaming or
    // moving the class would make this false without a build error.
    in.currentTabIsBlocksEditor = tab && tab->inherits("studio::BlocksEditor");
    // A flowchart is a blocks editor whose file ends in .kvdiagram in any letter case, so both
    // flags are true for it.
    in.currentTabIsFlowchart = in.currentTabIsBlocksEditor && tab->property("path").toString().endsWith(QLatin1String(".kvdiagram"), Qt::CaseInsensitive);
    in.diagramEditorFound = blocks().currentDiagramEditor() != nullptr;
    in.fullScreen = isFullScreen();
    in.queltaController = currentPlatform() == QLatin1String("quelta");
    auto *helpDock = findChild<QDockWidget *>(QStringLiteral("commandHelpDock"));
    // The wish to see the help is kept as a property on the dock, apart from its visibility, so it
    // survives while the dock is hidden on other pages.
    in.helpRequested = helpDock && helpDock->property("helpRequested").toBool();
    in.arduinoSketchPage = arduinoPage().circuitWorkspace() && arduinoPage().circuitWorkspace()->isCodePageActive();
    in.returnToArduino = arduinoPage().returnPending();
    const WorkspaceVisibility v = workspaceVisibility(in);
    sizeToShownPage(ShellState::centralStack);
    // QTabWidget keeps its pages in an internal QStackedWidget. Searching direct children only
    // finds that one and not a stack nested inside a page.
    sizeToShownPage(ShellState::workspaceTabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly));

    // 1-3: tabs and navigation buttons.
    const int codeIndex = ShellState::workspaceTabs->indexOf(codeStack);
    // The code tab stays visible while it is the current one, even if the rules would hide it:
    // hiding the current tab makes Qt switch to another page in the middle of this update.
    if (codeIndex >= 0)
        ShellState::workspaceTabs->setTabVisible(codeIndex, v.codeTab || ShellState::workspaceTabs->currentIndex() == codeIndex);
    ShellState::workspaceTabs->setTabVisible(Simulation2DTab, v.tab2D);
    const unsigned component3D = in.water ? ComponentWaterRobots : ComponentSimulation3DGroup;
    const bool installed3D = isComponentInstalled(component3D, installationDirectory());
    // A 3D tab whose component is not installed is disabled rather than hidden, and its tooltip
    // carries the installation hint. Which component counts depends on the water flag.
    ShellState::workspaceTabs->setTabEnabled(Simulation3DTab, installed3D);
    ShellState::workspaceTabs->setTabToolTip(Simulation3DTab, installed3D ? QString() : componentInstallHint(component3D));
    if (openProgramAction)
        openProgramAction->setVisible(v.openProgramButton);
    if (returnToArduinoAction)
        returnToArduinoAction->setVisible(v.returnToArduinoButton);

    // 4-5: the screen, the Arduino menus, the bars.
    if (isVisible())
        fitToScreen();
    arduinoPage().updateArduinoUi(in.arduinoPage);
    menuBar()->setVisible(v.menuBar);
    statusBar()->setVisible(v.statusBar);
    // This only closes the dialog where it does not belong; coming back to a page that allows it
    // does not reopen it.
    if (!v.projectFilesDialog && projectFilesDialog)
        projectFilesDialog->hide();

    // 6: actions that act on a text editor.
    for (QAction *action : findChildren<QAction *>()) {
        // Actions without the property read as false and keep their enabled state, which other
        // code may control.
        if (action->property("editorOnly").toBool())
            action->setEnabled(v.editorOnlyActions);
    }

    // 7-8: docks.
    for (QDockWidget *dock : findChildren<QDockWidget *>()) {
        // Docks not named below follow the common rule, so a newly added dock falls under
        // otherDocks unless it gets its own branch.
        bool visible = v.otherDocks;
        if (dock == outputDock)
            visible = v.outputDock;
        else if (dock == arduinoPage().commandsDock())
            visible = v.arduinoCommandsDock;
        else if (dock == commandsDock)
            visible = v.commandTreeDock;
        else if (dock == helpDock)
            visible = v.commandHelpDock;
        // isVisibleTo tells whether the dock would show once the window does. isVisible would be
        // false for every dock while the window itself is hidden, and the comparison would then
        // miss docks that need hiding.
        if (dock->isVisibleTo(this) != visible)
            dock->setVisible(visible);
    }
    // Comes after the loop, when the docks have reached their final visibility.
    CommandBrowser::updateHelpDockLayout(this);

    // 9: tool bars; the Arduino page keeps its own.
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        // findChildren searches the whole tree, so it also returns the bars inside the circuit
        // workspace; these are skipped to leave their visibility alone.
        if (arduinoPage().circuitWorkspace() && arduinoPage().circuitWorkspace()->isAncestorOf(bar))
            continue;
        bar->setVisible(bar == navigationBar ? v.navigationBar : v.otherToolbars);
    }

    // 10: actions by name.
    const std::pair<const char *, bool> actions[] = {
        {"codeCompileTool", v.compileAndUploadTools}, {"codeUploadTool", v.compileAndUploadTools},
        {"codeDevicesPortsTool", v.devicesPortsTool}, {"arduinoSchematicEditorAction", v.schematicEditorAction},
        {"codeQlFirmwareTool", v.qlFirmwareTool},     {"open2DAction", v.open2DAction},
        {"build2DAction", v.build2DAction},           {"pause2DAction", v.pause2DAction},
        {"uploadProgramAction", v.uploadProgramAction}, {"editorStopProxy", v.editorStopProxy}};
    // Actions are found by object name, and a name that matches nothing is skipped silently.
    // Renaming an action means changing the table above as well, or it stops following the rules.
    for (const auto &[name, visible] : actions) {
        if (QAction *action = findChild<QAction *>(QLatin1String(name)))
            action->setVisible(visible);
    }
    if (start2DAction)
        start2DAction->setVisible(v.start2DAction);
    // Water mode is checked here in addition to the computed rule, because it is read straight
    // from the Arduino page and is not part of the input.
    if (QWidget *to2D = findChild<QWidget *>(QStringLiteral("arduinoCodeTo2D")))
        to2D->setVisible(v.arduinoCodeTo2D && !arduinoPage().waterMode());

    // 11.
    blocks().updateDiagramMenu();
    scheduleOnboarding();
}

} // namespace studio
