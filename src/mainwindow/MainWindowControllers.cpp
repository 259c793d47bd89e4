// The window's concerns in the order the shell stops them, asks whether they
// are busy and asks them before closing. Concerns not yet controllers of
// their own answer through adapters over the window's members.
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowControllers.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "core/Clock.h"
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

    FunctionController &nxcBuilds = list.addAdapter(QStringLiteral("builds.nxc"));
    nxcBuilds.onStop = [this] {
        nxcBuildProcesses.removeAll(nullptr);
        for (QProcess *process : std::as_const(nxcBuildProcesses)) {
            if (process && process->state() != QProcess::NotRunning) {
                process->setProperty("cancelled", true);
                process->kill();
            }
        }
    };
    nxcBuilds.onBusy = [this] {
        for (QProcess *process : nxcBuildProcesses) {
            if (process && process->state() != QProcess::NotRunning)
                return true;
        }
        return false;
    };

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
    linksHost.uploadToEv3 = [this](const QString &file, const QString &name) { return uploadToEv3(file, name); };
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
    linksHost.currentCodeEditor = [this] { return currentCodeEditor(); };
    linksHost.robotProfileForProgram = [this](QWidget *tab) { return robotProfileForProgram(tab); };
    linksHost.editorProgramPath = [this] { return editorProgramPath(); };
    linksHost.projectFilePath = [this] { return projectFilePath; };
    linksHost.pythonProgramFileName = [this](const QString &path) { return pythonProgramFileName(path); };
    linksHost.currentQueltaBlocksEditor = [this] { return currentQueltaBlocksEditor(); };
    linksHost.currentDiagramEditor = [this] { return blocks().currentDiagramEditor(); };
    linksHost.currentQlNativeBlocksEditor = [this] { return blocks().currentQlNativeBlocksEditor(); };
    linksHost.isController3DTabActive = [this] { return isController3DTabActive(); };
    linksHost.isVisualEditorActive = [this] { return isVisualEditorActive(); };
    linksHost.chosenRobotId = [this] { return chosenRobotId(); };
    linksHost.requireDiagramRobot = [this] { return requireDiagramRobot(); };
    linksHost.robotProgramMatches = [this](int robotId, const QString &path) {
        return robotProgramMatches(robotId, path);
    };
    linksHost.saveAllPrograms = [this] { return saveAllPrograms(); };
    linksHost.prepareFieldPrograms = [this] { return blocks().prepareFieldPrograms(); };
    linksHost.pendingAction = [this] { return runState().pendingAction; };
    linksHost.handlingBlocksRequest = [this] { return handlingBlocksRequest; };
    linksHost.requestVisualCompile = [this](const QString &action) {
        if (!visualEditor)
            return false;
        runState().pendingAction = action;
        visualEditor->requestCompile();
        return true;
    };
    linksHost.probeVexBrain = [this] { probeVexBrain(); };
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
    linksHost.updateEditorDeviceHeaders = [this] { updateEditorDeviceHeaders(true, QString()); };
    // The window adopts it where it makes the links, so it goes with them.
    ShellState::deviceLinksController = new DeviceLinks(*prompts, this, std::move(linksHost));
    list.add(QStringLiteral("deviceLinks"), ShellState::deviceLinksController);

    FunctionController &unoHosts = list.addAdapter(QStringLiteral("arduinoPage.unoHosts"));
    unoHosts.onStop = [this] { arduinoPage().stopUnoRobotHosts(); };
    unoHosts.onBusy = [this] { return arduinoPage().isBusy(); };

    // The 2D run stops its clock here and its robots and processes after
    // the builds: two places in the order, one controller.
    list.addAdapter(QStringLiteral("run2D.clock")).onStop = [this] { run2D().stopClock(); };

    FunctionController &builds = list.addAdapter(QStringLiteral("builds"));
    builds.onStop = [this] {
        runState().launchAfterBuild = false;
        uploadAfterBuild = false;
        pendingUploadName.clear();
        runState().pendingAction.clear();
        runState().buildQueue.clear();
        if (buildManager && buildManager->isBusy())
            buildManager->cancel();
        runState().desktopBuildFor2D = false;
    };
    builds.onBusy = [this] { return vexProcess || (buildManager && buildManager->isBusy()); };

    list.add(QStringLiteral("run2D"), run2DController);

    // Unsaved work of the open project: asked on the workspace page, which
    // comes back when the question is cancelled.
    list.addAdapter(QStringLiteral("projects")).onMayClose = [this] {
        QWidget *page = ShellState::centralStack->currentWidget();
        if (ShellState::centralStack->currentIndex() != WorkspacePage && !projectFolder.isEmpty())
            ShellState::centralStack->setCurrentIndex(WorkspacePage);
        if (!confirmSaveAllOnClose()) {
            ShellState::centralStack->setCurrentWidget(page);
            return false;
        }
        return true;
    };
}

} // namespace studio
