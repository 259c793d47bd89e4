// The window's concerns in the order the shell stops them, asks whether they
// are busy and asks them before closing. Concerns not yet controllers of
// their own answer through adapters over the window's members.
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowControllers.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "core/Clock.h"
#include "core/Localization.h"
#include "simulation/DesktopSound.h"
#include "simulation/SimulationServer.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTabWidget>

#include <utility>

namespace studio {

void MainWindow::stopAll()
{
    if (controllers)
        controllers->stopAll();
    if (statusLabel)
        statusLabel->setText(Localization::tr("Остановлено"));
    updateCodeActions();
    run2D().updateSimulationButtons();
}

bool MainWindow::isBusy() const
{
    return controllers && controllers->isBusy();
}

void MainWindow::registerControllers()
{
    controllers = std::make_unique<WindowControllers>();
    WindowControllers &list = *controllers;

    // The model time of a stopped run stays on show.
    list.addAdapter(QStringLiteral("run2D.modelTime")).onStop = [this] {
        if (runState().simulationRunning)
            updateModelTimeLabel();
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

    // The Quelta request, then the EV3 link: one controller.
    DeviceLinksHost linksHost;
    linksHost.appendOutput = [this](const QString &text) { appendOutput(text); };
    linksHost.setStatusText = [this](const QString &text) {
        if (statusLabel)
            statusLabel->setText(text);
    };
    linksHost.updateCodeActions = [this] { updateCodeActions(); };
    linksHost.ev3ConnectionChanged = [this](bool connected, const QString &label) {
        // The blocks page shows the brick only for the programs it serves.
        if (visualEditor && currentPlatform() != QLatin1String("quelta")
            && !ShellState::deviceLinksController->isSpikeProject())
            visualEditor->setConnectionState(connected, label);
        updateConnectionControls();
    };
    linksHost.uploadToEv3 = [this](const QString &file, const QString &name) { return code().uploadToEv3(file, name); };
    linksHost.isBusy = [this] { return isBusy(); };
    linksHost.showStatusMessage = [this](const QString &text, int ms) { showStatusMessage(text, ms); };
    linksHost.updateConnectionControls = [this] { updateConnectionControls(); };
    linksHost.showProgramUploadedToast = [this] { showProgramUploadedToast(); };
    linksHost.queltaConnectionChanged = [this](bool connected, const QString &description) {
        if (currentPlatform() == QLatin1String("quelta") && visualEditor)
            visualEditor->setConnectionState(connected, description);
    };
    linksHost.pythonRunner = [this] {
        if (!ShellState::pythonRunner) {
            ShellState::pythonRunner = new PythonRunner(ShellState::world, this);
            connectPythonRunner();
        }
        return ShellState::pythonRunner;
    };
    linksHost.clock = ShellState::services.clock.get();
    linksHost.currentPlatform = [this] { return currentPlatform(); };
    linksHost.currentCodeLanguage = [this] { return currentCodeLanguage(); };
    linksHost.currentTab = [this]() -> QWidget * { return editorTabs ? editorTabs->currentWidget() : nullptr; };
    linksHost.currentCodeEditor = [this] { return code().currentCodeEditor(); };
    linksHost.robotProfileForProgram = [this](QWidget *tab) { return run2D().robotProfileForProgram(tab); };
    linksHost.editorProgramPath = [this] { return project().editorProgramPath(); };
    linksHost.projectFilePath = [this] { return projectFilePath; };
    linksHost.pythonProgramFileName = [this](const QString &path) { return pythonProgramFileName(path); };
    linksHost.currentQueltaBlocksEditor = [this] { return currentQueltaBlocksEditor(); };
    linksHost.currentDiagramEditor = [this] { return blocks().currentDiagramEditor(); };
    linksHost.currentQlNativeBlocksEditor = [this] { return blocks().currentQlNativeBlocksEditor(); };
    linksHost.isController3DTabActive = [this] { return code().isController3DTabActive(); };
    linksHost.isVisualEditorActive = [this] { return project().isVisualEditorActive(); };
    linksHost.chosenRobotId = [this] { return code().chosenRobotId(); };
    linksHost.requireDiagramRobot = [this] { return requireDiagramRobot(); };
    linksHost.robotProgramMatches = [this](int robotId, const QString &path) {
        return robotProgramMatches(robotId, path);
    };
    linksHost.saveAllPrograms = [this] { return project().saveAllPrograms(); };
    linksHost.prepareFieldPrograms = [this] { return blocks().prepareFieldPrograms(); };
    linksHost.pendingAction = [this] { return runState().pendingAction; };
    linksHost.handlingBlocksRequest = [this] { return code().state().handlingBlocksRequest; };
    linksHost.requestVisualCompile = [this](const QString &action) {
        if (!visualEditor)
            return false;
        runState().pendingAction = action;
        visualEditor->requestCompile();
        return true;
    };
    linksHost.probeVexBrain = [this] { builds().probeVexBrain(); };
    linksHost.applyRobotConfiguration = [this](int robotId, const QJsonObject &robot) {
        if (canvas)
            canvas->applyRobotConfiguration(robotId, robot);
    };
    linksHost.editorTabs = [this] { return editorTabs; };
    linksHost.pages = [this] { return ShellState::centralStack; };
    linksHost.workspacePage = [this]() -> QWidget * {
        return ShellState::centralStack ? ShellState::centralStack->widget(WorkspacePage) : nullptr;
    };
    linksHost.runActive = [this] { return runState().simulationRunning || !runState().programProcesses.isEmpty(); };
    linksHost.updateEditorDeviceHeaders = [this] { code().updateEditorDeviceHeaders(true, QString()); };
    linksHost.showQueltaMemory = [this] {
        if (!project().editorProgramPath().isEmpty()) {
            configureProgramMemory();
            return;
        }
        builds().show2DSimulation();
        if (auto *cells = findChild<QWidget *>(QStringLiteral("robotMemoryGrid"))) {
            for (QWidget *w = cells->parentWidget(); w; w = w->parentWidget()) {
                if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                    tabs->setCurrentIndex(tabs->indexOf(cells));
                    break;
                }
            }
        }
    };
    // The window adopts it where it makes the links, so it goes with them.
    ShellState::deviceLinksController = new DeviceLinks(*prompts, this, std::move(linksHost));
    list.add(QStringLiteral("deviceLinks"), ShellState::deviceLinksController);

    FunctionController &unoHosts = list.addAdapter(QStringLiteral("arduinoPage.unoHosts"));
    unoHosts.onStop = [this] { arduinoPage().stopUnoRobotHosts(); };
    unoHosts.onBusy = [this] { return arduinoPage().isBusy(); };

    // The 2D run stops its clock here and its robots and processes after
    // the builds: two places in the order, one controller.
    list.addAdapter(QStringLiteral("run2D.clock")).onStop = [this] { run2D().stopClock(); };

    createBuilds();
    list.add(QStringLiteral("builds"), buildController);

    list.add(QStringLiteral("run2D"), run2DController);

    // Unsaved work of the open project: asked on the workspace page, which
    // comes back when the question is cancelled.
    list.add(QStringLiteral("projects"), projectController);
}

} // namespace studio
