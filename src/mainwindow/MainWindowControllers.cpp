// The window's controllers: each made with the window's services, state and
// frame and given its peers (those made after it once all exist), the
// shell's answers to its controllers, and the order in which the shell stops
// them, asks whether they are busy and asks them before closing.
// Concerns not yet controllers of their own answer through adapters over
// the window's members.
#include "mainwindow/MainWindow.h"
#include "core/Prompts.h"
#include "mainwindow/Onboarding.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "builds/BuildManager.h"
#include "builds/VexBuild.h"
#include "canvas/Canvas.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "core/Clock.h"
#include "core/Localization.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/WindowControllers.h"
#include "mainwindow/WorkspaceModes.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "simulation/DesktopSound.h"
#include "simulation/SimulationServer.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <utility>

namespace studio {

ArduinoPage &MainWindow::arduinoPage() const
{
    return *arduinoPageController;
}

void MainWindow::openArduinoWorkspace(const QString &path, int flag)
{
    arduinoPage().openArduinoWorkspace(path, flag);
}

BlocksPages &MainWindow::blocks() const
{
    return *blocksPagesController;
}

BuildController &MainWindow::builds() const
{
    return *buildController;
}

CodeWorkspace *MainWindow::createCodeWorkspace()
{
    return new CodeWorkspace(shell, projectData, *this, this, this);
}

CodeWorkspace &MainWindow::code() const
{
    return *codeWorkspaceController;
}

void MainWindow::createProjectController()
{
    projectController = new ProjectController(shell, projectData, arduinoPage(), code(), code(), *this, this, this);
}

ProjectController &MainWindow::project() const
{
    return *projectController;
}

void MainWindow::createRun2D()
{
    run2DController = new Run2DController(shell, projectData, arduinoPage(), code(), project(), project(), project(),
                                          *this, code(), project(), this, this);
}

Run2DController &MainWindow::run2D() const
{
    return *run2DController;
}

const RunState &MainWindow::runState() const
{
    return run2DController->runState();
}

void MainWindow::connectPythonRunner()
{
    run2D().connectPythonRunner();
}

void MainWindow::createControllers()
{
    createArduinoPage();
    // The project first: the 2D run, the code page, the links, the builds
    // and the web pages save and read its programs through it.
    createProjectController();
    createRun2D();

    controllers = std::make_unique<WindowControllers>();
    WindowControllers &list = *controllers;
    addLeadingStops(list);
    // The Quelta request, then the EV3 link: one controller.
    createDeviceLinks();
    list.add(QStringLiteral("deviceLinks"), shell.deviceLinksController);
    addHostAndClockStops(list);
    createBuildController();
    list.add(QStringLiteral("builds"), buildController);
    list.add(QStringLiteral("run2D"), run2DController);
    // Unsaved work of the open project: asked on the workspace page, which
    // comes back when the question is cancelled.
    list.add(QStringLiteral("projects"), projectController);
    createBlocksPages();
    connectControllerPeers();
}

void MainWindow::createArduinoPage()
{
    ArduinoPageWidgets widgets;
    widgets.frame = this;
    widgets.homePage = HomePage;
    widgets.workspacePage = WorkspacePage;
    widgets.codeTab = CodeTab;
    widgets.simulation2DTab = Simulation2DTab;
    widgets.simulation3DTab = Simulation3DTab;
    arduinoPageController = new ArduinoPage(shell.services, shell.world, widgets, *this, code(), this);
}

void MainWindow::addLeadingStops(WindowControllers &list)
{
    // The model time of a stopped run stays on show.
    list.addAdapter(QStringLiteral("run2D.modelTime")).onStop = [this] {
        if (runState().simulationRunning)
            run2D().updateModelTimeLabel();
    };

    // The Arduino page stops its own run first and its robot hosts later,
    // as the window always has: two places in the order, one controller.
    FunctionController &arduinoPageRun = list.addAdapter(QStringLiteral("arduinoPage"));
    arduinoPageRun.onStop = [this] {
        ArduinoPage &page = arduinoPage();
        if (page.isCurrent())
            page.state().arduinoWorkspace->stopSimulation();
    };
    arduinoPageRun.onMayClose = [this] { return arduinoPage().mayClose(); };

    // The builds stop their NXC builds here and the rest after the 2D
    // clock: two places in the order, one controller.
    FunctionController &nxcBuilds = list.addAdapter(QStringLiteral("builds.nxc"));
    nxcBuilds.onStop = [this] { builds().stopNxcBuilds(); };
    nxcBuilds.onBusy = [this] { return builds().nxcBuildsRunning(); };
}

void MainWindow::createDeviceLinks()
{
    // The window adopts it where it makes the links, so it goes with them.
    shell.deviceLinksController = new DeviceLinks(
        *shell.prompts, this, shell, DeviceLinksPeers{*this, code(), code(), project(), project(), project(), run2D()});
}

void MainWindow::addHostAndClockStops(WindowControllers &list)
{
    FunctionController &unoHosts = list.addAdapter(QStringLiteral("arduinoPage.unoHosts"));
    unoHosts.onStop = [this] { arduinoPage().stopUnoRobotHosts(); };
    unoHosts.onBusy = [this] { return arduinoPage().isBusy(); };

    // The 2D run stops its clock here and its robots and processes after
    // the builds: two places in the order, one controller.
    list.addAdapter(QStringLiteral("run2D.clock")).onStop = [this] { run2D().stopClock(); };
}

void MainWindow::createBuildController()
{
    buildController = new BuildController(*shell.prompts, this, shell, *shell.projectModel, deviceLinks(), run2D(),
                                          arduinoPageController, code(), project(), project(), project(), *this, code(),
                                          project(), this);
}

void MainWindow::createBlocksPages()
{
    blocksPagesController = new BlocksPages(shell, projectData,
                                            BlocksPagesPeers{*this, code(), code(), project(), project(), project(),
                                                             run2D(), builds(), deviceLinks(), arduinoPage()},
                                            this, this);
}

// Every controller exists: those made before the last are given the ones made after them.
void MainWindow::connectControllerPeers()
{
    code().connectPeers({project(), project(), project(), project(), run2D(), blocks(), builds(), arduinoPage()});
    project().connectPeers(run2D(), blocks(), builds());
    arduinoPage().connectPeers(ArduinoPagePeers{project(), project(), project(), run2D(), builds(), blocks()});
    run2D().connectPeers(blocks(), builds());
    builds().connectPeers(blocks());
    deviceLinks().connectPeers(builds(), blocks());
}

void MainWindow::stopAll()
{
    if (controllers)
        controllers->stopAll();
    if (shell.statusLabel)
        shell.statusLabel->setText(Localization::tr("Остановлено"));
    code().updateCodeActions();
    run2D().updateSimulationButtons();
}

bool MainWindow::isBusy() const
{
    return controllers && controllers->isBusy();
}

void MainWindow::setStatusText(const QString &text)
{
    if (shell.statusLabel)
        shell.statusLabel->setText(text);
}

void MainWindow::setModelTimeText(const QString &text)
{
    if (shell.modelTimeLabel)
        shell.modelTimeLabel->setText(text);
}

void MainWindow::showCentralPage(int page)
{
    if (shell.centralStack)
        shell.centralStack->setCurrentIndex(page);
}

void MainWindow::showWorkspaceTab(int tab)
{
    if (shell.workspaceTabs)
        shell.workspaceTabs->setCurrentIndex(tab);
}

void MainWindow::showWorkspaceModes(const WorkspaceModeControls &out)
{
    if (QAction *tool = findChild<QAction *>(QStringLiteral("workspaceModesTool")))
        tool->setVisible(out.toolVisible);
    if (!shell.mode2DButton)
        return;
    shell.modeCodeButton->setVisible(out.codeVisible);
    shell.modeCodeButton->setChecked(out.codeChecked);
    shell.mode2DButton->setVisible(out.visible2D);
    shell.mode2DButton->setChecked(out.checked2D);
    shell.mode2DButton->setToolTip(out.toolTip2D);
    shell.mode3DButton->setVisible(out.visible3D);
    shell.mode3DButton->setChecked(out.checked3D);
    shell.mode3DButton->setEnabled(out.enabled3D);
    if (!out.text3D.isEmpty())
        shell.mode3DButton->setText(out.text3D);
    shell.mode3DButton->setToolTip(out.toolTip3D);
}

void MainWindow::setLightAppearance(bool light)
{
    appearance().setLightAppearance(light);
}

void MainWindow::addInterfaceMenus(QMenu *menu, bool withObjectNames)
{
    appearance().addInterfaceMenus(menu, withObjectNames);
}

void MainWindow::fitToScreen()
{
    onboarding->fitToScreen();
}

void MainWindow::scheduleOnboarding()
{
    onboarding->scheduleOnboarding();
}

void MainWindow::showHelp()
{
    dialogs().showHelp();
}

void MainWindow::showFeedbackDialog()
{
    dialogs().showFeedbackDialog();
}

void MainWindow::showGraphs()
{
    dialogs().showGraphs();
}

void MainWindow::styleSimulationControls(QWidget *container)
{
    appearance().styleSimulationControls(container);
}

ConnectionControls MainWindow::connectionControls()
{
    ConnectionControls controls;
    controls.connect = shell.connectButton;
    controls.start = shell.startButton;
    controls.stop = shell.stopButton;
    controls.upload = shell.uploadButton;
    controls.uploadAction = shell.actionRegistry.action(QStringLiteral("code.upload"));
    controls.visualEditor = shell.visualEditor;
    return controls;
}

PythonRunner *MainWindow::pythonRunner()
{
    if (!shell.pythonRunner) {
        shell.pythonRunner = new PythonRunner(shell.world, this);
        connectPythonRunner();
    }
    return shell.pythonRunner;
}

} // namespace studio
