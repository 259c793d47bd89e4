// The window's answers to its controllers: the stop order, the status bar
// and the toast, the save commands routed by what is on show, and the
// shell's own parts.
#include "mainwindow/MainShell.h"

#include "connections/PythonRunner.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/SteadyLabel.h"
#include "core/Theme.h"
#include "editor/CodeEditor.h"
#include "mainwindow/Appearance.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/Onboarding.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RecentFiles.h"
#include "mainwindow/ShellDialogs.h"
#include "mainwindow/WelcomePage.h"
#include "mainwindow/WorkspaceModes.h"
#include "web/BlocksEditor.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace studio {

// The initialisers run in the order the header declares the members, so tour has to be declared
// ahead of shellDialogs, which takes *tour. The tour is a plain pointer because the window deletes
// it as a child, while the three unique_ptr parts go with this object. MainWindow makes this
// object before its createServices runs, so shell.world and the controllers do not exist yet at
// this point.
MainShell::MainShell(MainWindow &window, ShellState &shell, const ProjectState &project)
    : window(window)
    , shell(shell)
    , project(project)
    , widgets(shell)
    , tour(new Onboarding(window))
    , homePage(std::make_unique<WelcomePage>(window))
    , shellDialogs(std::make_unique<ShellDialogs>(window, *tour))
    , shellAppearance(std::make_unique<Appearance>(window))
{}

// Defaulted here and not in the header, where the parts are only forward-declared: unique_ptr
// needs the complete types to delete them.
MainShell::~MainShell() = default;

WelcomePage &MainShell::home() const
{
    return *homePage;
}

ShellDialogs &MainShell::dialogs() const
{
    return *shellDialogs;
}

Appearance &MainShell::appearance() const
{
    return *shellAppearance;
}

Onboarding &MainShell::onboarding() const
{
    return *tour;
}

WindowControllers &MainShell::controllers()
{
    return order;
}

void MainShell::buildStatusBar()
{
    shell.statusLabel = new QLabel(Localization::tr("Готово"));
    shell.statusLabel->setObjectName(QStringLiteral("statusLabel"));
    shell.modelTimeLabel = new QLabel(QStringLiteral("0.00 s"));
    shell.modelTimeLabel->setObjectName(QStringLiteral("modelTimeLabel"));
    // The stretch of 1 gives the status label the free width. As an ordinary widget it is covered
    // while a temporary message is up; the model time, added as a permanent widget, stays in view.
    window.statusBar()->addWidget(shell.statusLabel, 1);
    // Its text changes at every refresh of a run: no new layout of the window.
    window.statusBar()->addPermanentWidget(new SteadyLabelFrame(shell.modelTimeLabel));
}

void MainShell::showProgramUploadedToast()
{
    showToast(Localization::tr("✓  Программа загружена"), QStringLiteral("programUploadedToast"));
}

// One label and one timer serve every toast. They are made at the first call, and a toast that
// comes while another is up replaces its text, name and place.
void MainShell::showToast(const QString &text, const QString &objectName)
{
    if (!shell.toastLabel) {
        shell.toastLabel = new QLabel(&window);
        // The label lies over the pages, so clicks have to pass through to what is under it.
        shell.toastLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        shell.toastTimer = new QTimer(&window);
        shell.toastTimer->setSingleShot(true);
        QObject::connect(shell.toastTimer, &QTimer::timeout, shell.toastLabel, &QLabel::hide);
    }
    shell.toastLabel->setObjectName(objectName);
    shell.toastLabel->setText(text);
    // The colours are chosen at each call, so a toast takes the theme in force when it is shown.
    shell.toastLabel->setStyleSheet(
        isLightTheme() ? QStringLiteral("QLabel {background:#e2f5e9; color:#19452e; border:1px solid #82b394; "
                                        "border-radius:7px; padding:9px 14px;}")
                       : QStringLiteral("QLabel {background:#203e32; color:#daf5e4; border:1px solid #497e60; "
                                        "border-radius:7px; padding:9px 14px;}"));
    // Both the text and the style's padding count in the size, so this comes after them and before
    // the width is used below.
    shell.toastLabel->adjustSize();
    // The anchor is the right edge the toast hangs from: the editor tabs' when they are on show,
    // otherwise the window's. With an anchor at x 1000 and a label 200 wide the toast starts at
    // 1000 - 200 - 12 = 788; with an anchor at 150 the result would be -62, and max keeps it at 8.
    QPoint anchor;
    if (shell.editorTabs && shell.editorTabs->isVisible())
        anchor = shell.editorTabs->mapTo(&window, QPoint(shell.editorTabs->width(), 44));
    else
        anchor = QPoint(window.width(), (window.menuBar() ? window.menuBar()->height() : 0) + 46);
    shell.toastLabel->move(std::max(8, anchor.x() - shell.toastLabel->width() - 12), anchor.y());
    shell.toastLabel->show();
    shell.toastLabel->raise();
    // Starting a timer that already runs restarts it, so the newest toast gets its full two
    // seconds.
    shell.toastTimer->start(2000);
}

void MainShell::stopAll()
{
    // The controllers stop first, so the label written next replaces whatever they report while
    // stopping, and the buttons are then refreshed from the stopped state. Closing the window
    // calls this from closeEvent and again from the destructor, so stopping twice has to work.
    order.stopAll();
    if (shell.statusLabel)
        shell.statusLabel->setText(Localization::tr("Остановлено"));
    window.code().updateCodeActions();
    window.run2D().updateSimulationButtons();
}

bool MainShell::isBusy() const
{
    return order.isBusy();
}

// A timeout of 0 keeps the message until it is cleared or replaced.
void MainShell::showStatusMessage(const QString &text, int timeoutMs)
{
    window.statusBar()->showMessage(text, timeoutMs);
}

// Clears the message only while it is still the one given, so a newer message from elsewhere
// survives. The comparison is by exact text: pass the same translated string that was shown.
void MainShell::clearStatusMessage(const QString &ifShown)
{
    if (window.statusBar()->currentMessage() == ifShown)
        window.statusBar()->clearMessage();
}

void MainShell::rebuildWelcomePage()
{
    home().rebuildWelcomePage();
}

void MainShell::showPresentation(int deck, QWidget *parent)
{
    dialogs().showPresentation(deck, parent);
}

void MainShell::rememberCircuitProjectFile(const QString &path)
{
    const QString robotSketchLinks =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/robot-sketch-links");
    // A false result ends the call here, so neither the programs folder nor the home page changes.
    if (!recordRecentCircuitFile(path, robotSketchLinks))
        return;
    rememberProgramsFolder(QFileInfo(path).absoluteFilePath());
    home().rebuildWelcomePage();
}

// A diagram in a tab of its own comes first; the shared visual editor does not count as one.
// Otherwise the text editor's tab is saved if its program has a path, and with neither on show
// nothing happens.
void MainShell::saveProgramCopy()
{
    BlocksEditor *diagram = window.blocks().currentDiagramEditor();
    if (diagram && diagram != shell.visualEditor) {
        window.code().saveProgramTab(shell.editorTabs->currentWidget(), true);
        return;
    }
    if (window.code().currentCodeEditor() && !window.project().editorProgramPath().isEmpty())
        window.code().saveProgramTab(shell.editorTabs->currentWidget(), true);
}

// The first matching case decides. A draft project is saved as a whole, unless the 3D controller's
// tab is active; then come a diagram tab, a program without a project, and a program whose file is
// not on disk. What is left saves the workspace.
void MainShell::saveAsRouted()
{
    CodeWorkspace &code = window.code();
    ProjectController &projects = window.project();
    if (isDraftProject(project.projectFilePath) && !code.isController3DTabActive()) {
        projects.saveCurrentWorkspace();
        return;
    }
    projects.relocateProject(false);
    // Read after relocateProject, so the cases below see the path that call leaves.
    const QString path = projects.editorProgramPath();
    BlocksEditor *diagram = window.blocks().currentDiagramEditor();
    QWidget *tab = shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr;
    if (diagram && diagram != shell.visualEditor) {
        code.saveProgramTab(tab, true);
    } else if (project.projectFilePath.isEmpty() && !path.isEmpty()) {
        code.saveProgramTab(tab, true);
    } else if (!path.isEmpty() && shell.centralStack->currentIndex() == MainWindow::WorkspacePage
               && shell.workspaceTabs->currentWidget() == shell.codeStack && shell.codeStack->currentIndex() == 0
               && code.currentCodeEditor() && !QFileInfo(path).isFile()) {
        code.saveProgramTab(tab, true);
    } else {
        projects.saveCurrentWorkspace();
    }
}

// Does nothing unless a program process, a Python program or the Arduino page is at work.
void MainShell::togglePause()
{
    Run2DController &run = window.run2D();
    ArduinoPage &arduino = window.arduinoPage();
    if (run.runState().programProcesses.isEmpty() && !run.pythonProgramsRunning() && !arduino.isBusy())
        return;
    run.setSimulationRunning(!run.runState().simulationRunning);
    // The state is read again after the change, so the hosts and the label follow what the run
    // really did. From running, the flag turns false, the hosts get true for pause, and the label
    // reads "Пауза".
    arduino.pauseUnoRobotHosts(!run.runState().simulationRunning);
    if (shell.statusLabel)
        shell.statusLabel->setText(run.runState().simulationRunning ? Localization::tr("Выполнение в 2D")
                                                                    : Localization::tr("Пауза"));
}

void MainShell::setStatusText(const QString &text)
{
    if (shell.statusLabel)
        shell.statusLabel->setText(text);
}

void MainShell::setModelTimeText(const QString &text)
{
    if (shell.modelTimeLabel)
        shell.modelTimeLabel->setText(text);
}

// The index follows the order in which buildPages fills the stack: the home page, then the
// workspace. Before the stack exists the call is ignored.
void MainShell::showCentralPage(int page)
{
    if (shell.centralStack)
        shell.centralStack->setCurrentIndex(page);
}

void MainShell::showWorkspaceTab(int tab)
{
    if (shell.workspaceTabs)
        shell.workspaceTabs->setCurrentIndex(tab);
}

void MainShell::showWorkspaceModes(const WorkspaceModeControls &out)
{
    // The mode buttons sit in a tool bar, where a widget is shown and hidden through its action;
    // buildNavigationBar gives that action this name.
    if (QAction *tool = window.findChild<QAction *>(QStringLiteral("workspaceModesTool")))
        tool->setVisible(out.toolVisible);
    // The three mode buttons are made together, so this one stands for all of them.
    if (!shell.mode2DButton)
        return;
    shell.modeCodeButton->setVisible(out.codeVisible);
    // setChecked does not emit clicked, so updating the buttons does not run their commands and
    // switch the page again.
    shell.modeCodeButton->setChecked(out.codeChecked);
    shell.mode2DButton->setVisible(out.visible2D);
    shell.mode2DButton->setChecked(out.checked2D);
    shell.mode2DButton->setToolTip(out.toolTip2D);
    shell.mode3DButton->setVisible(out.visible3D);
    shell.mode3DButton->setChecked(out.checked3D);
    shell.mode3DButton->setEnabled(out.enabled3D);
    // An empty text keeps the caption the button already has.
    if (!out.text3D.isEmpty())
        shell.mode3DButton->setText(out.text3D);
    shell.mode3DButton->setToolTip(out.toolTip3D);
}

void MainShell::setLightAppearance(bool light)
{
    appearance().setLightAppearance(light);
}

void MainShell::addInterfaceMenus(QMenu *menu, bool withObjectNames)
{
    appearance().addInterfaceMenus(menu, withObjectNames);
}

void MainShell::fitToScreen()
{
    tour->fitToScreen();
}

void MainShell::scheduleOnboarding()
{
    tour->scheduleOnboarding();
}

void MainShell::showHelp()
{
    dialogs().showHelp();
}

void MainShell::showFeedbackDialog()
{
    dialogs().showFeedbackDialog();
}

void MainShell::showGraphs()
{
    dialogs().showGraphs();
}

void MainShell::styleSimulationControls(QWidget *container)
{
    appearance().styleSimulationControls(container);
}

// Made at the first request, which has to come after createServices has made shell.world, since
// the runner is given the world once. The pointer is stored before the runner is connected, so a
// request made during the connecting gets this runner and not a second one.
PythonRunner *MainShell::pythonRunner()
{
    if (!shell.pythonRunner) {
        shell.pythonRunner = new PythonRunner(shell.world, &window);
        window.run2D().connectPythonRunner();
    }
    return shell.pythonRunner;
}

// From here on the calls pass unchanged to widgets; showCentralPage and showWorkspaceTab above
// write to the shell's stacks themselves.
void MainShell::addEditorTab(QWidget *tab, const QString &title)
{
    widgets.addEditorTab(tab, title);
}

void MainShell::removeEditorTab(QWidget *tab)
{
    widgets.removeEditorTab(tab);
}

void MainShell::setEditorTabTitle(QWidget *tab, const QString &title)
{
    widgets.setEditorTabTitle(tab, title);
}

void MainShell::showEditorTab(QWidget *tab)
{
    widgets.showEditorTab(tab);
}

void MainShell::setWorkspaceTabText(int tab, const QString &text)
{
    widgets.setWorkspaceTabText(tab, text);
}

void MainShell::setWorkspaceTabVisible(int tab, bool visible)
{
    widgets.setWorkspaceTabVisible(tab, visible);
}

void MainShell::setWorkspaceTabEnabled(int tab, bool enabled)
{
    widgets.setWorkspaceTabEnabled(tab, enabled);
}

void MainShell::setWorkspaceTabToolTip(int tab, const QString &toolTip)
{
    widgets.setWorkspaceTabToolTip(tab, toolTip);
}

void MainShell::showWorkspaceWidget(QWidget *page)
{
    widgets.showWorkspaceWidget(page);
}

void MainShell::showCentralWidget(QWidget *page)
{
    widgets.showCentralWidget(page);
}

void MainShell::showCodeView(bool visualEditor)
{
    widgets.showCodeView(visualEditor);
}

void MainShell::showNavigationActions(bool openProgram, bool returnToArduino, bool start2D)
{
    widgets.showNavigationActions(openProgram, returnToArduino, start2D);
}

void MainShell::showProjectFiles()
{
    widgets.showProjectFiles();
}

void MainShell::hideProjectFiles()
{
    widgets.hideProjectFiles();
}

void MainShell::showWorkspaceProjectName(const QString &name)
{
    widgets.showWorkspaceProjectName(name);
}

void MainShell::applyCodeActions(const CodeActionsPlan &plan)
{
    widgets.applyCodeActions(plan);
}

void MainShell::addCentralPage(QWidget *page)
{
    widgets.addCentralPage(page);
}

void MainShell::showWorkspaceTabQuietly(int tab)
{
    widgets.showWorkspaceTabQuietly(tab);
}

} // namespace studio
