// The window's controllers: each made with the window's services, state and
// frame and given its peers, the links through which the Arduino page and
// the web pages reach the rest of the window, the shell's answers to its
// controllers, and the order in which the shell stops them, asks whether
// they are busy and asks them before closing.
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
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "simulation/DesktopSound.h"
#include "simulation/SimulationServer.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTabWidget>

#include <utility>

namespace studio {

class MainWindowArduinoLink : public ArduinoPageHost
{
public:
    explicit MainWindowArduinoLink(MainWindow *window)
        : w(window)
    {}

    void stopAll() override { w->stopAll(); }
    bool isBusy() const override { return w->isBusy(); }
    bool maybeSave() override { return w->project().maybeSave(); }
    void startWithoutProject() override { w->project().startWithoutProject(); }
    void updateWorkspaceUi() override { w->run2D().updateWorkspaceUi(); }
    void updateCodeActions() override { w->code().updateCodeActions(); }
    void setLightAppearance(bool light) override { w->appearance().setLightAppearance(light); }
    void rememberCircuitProjectFile(const QString &path) override { w->rememberCircuitProjectFile(path); }
    void addRecentProjectsMenu(QMenu *parent, const QString &objectName) override
    {
        w->project().addRecentProjectsMenu(parent, objectName);
    }
    void addInterfaceMenus(QMenu *menu, bool withObjectNames) override
    {
        w->appearance().addInterfaceMenus(menu, withObjectNames);
    }
    void configureProgramPorts() override { w->code().configureProgramPorts(); }
    void showHelp() override { w->dialogs().showHelp(); }
    void showPresentation(int deck, QWidget *parent) override { w->dialogs().showPresentation(deck, parent); }
    void showFeedbackDialog() override { w->dialogs().showFeedbackDialog(); }

    bool simulationRunning() const override { return w->runState().simulationRunning; }
    double simulationSpeed() const override { return w->runState().simulationSpeed; }
    bool runGoesOnAfterAdvance() override { return w->run2D().runGoesOnAfterAdvance(); }
    bool runProgramsRunning() const override
    {
        return !w->runState().programProcesses.isEmpty() || w->run2D().pythonProgramsRunning();
    }
    void appendRunOutput(const QString &text) override { w->run2D().appendRunOutput(text); }
    void setRunStatus(const QString &text) override
    {
        if (w->statusLabel)
            w->statusLabel->setText(text);
    }

    bool isSimulation3DActive() const override { return w->blocks().isSimulation3DActive(); }
    void showWaterRobots() override { w->builds().showWaterRobots(); }
    Simulation3DPage *simulation3DPage() const override { return w->simulation3DPage; }
    int pickedRobot() const override
    {
        QComboBox *picker = w->runState().robotPicker;
        return picker && picker->currentIndex() >= 0 ? picker->currentData().toInt() : -1;
    }
    void pickRobot(int robotId) override
    {
        if (QComboBox *picker = w->runState().robotPicker) {
            const int index = picker->findData(robotId);
            if (index >= 0)
                picker->setCurrentIndex(index);
        }
    }
    void refreshRobotSelector(int robotId) override { w->run2D().refreshRobotSelector(robotId); }
    int clearNewRobotPlace(int robotId) override { return w->run2D().clearNewRobotPlace(robotId); }
    void showRobotTab() override
    {
        if (w->runState().sideTabs) {
            if (w->runState().robotTab)
                w->runState().sideTabs->setCurrentWidget(w->runState().robotTab);
            w->runState().sideTabs->setVisible(true);
        }
    }
    bool applyRobotConfiguration(int robotId, const QJsonObject &robot) override
    {
        return w->canvas && w->canvas->applyRobotConfiguration(robotId, robot);
    }
    void updateRobotPanel() override { w->run2D().updateRobotPanel(); }

    bool projectOpen() const override { return w->projectOpen || w->project().isFolderWorkspaceOpen(); }
    QMap<int, QString> programPaths() const override { return w->programPaths; }
    int activeRobotId() const override { return w->activeRobotId; }
    void bindSketchProgram(int robotId, const QString &path) override
    {
        if (w->projectFolder.isEmpty())
            w->projectFolder = createWorkspaceDirectory();
        w->programPaths.insert(robotId, path);
        w->programKinds.insert(robotId, QStringLiteral("ino"));
        w->sourceRoots.insert(robotId, QFileInfo(path).absolutePath());
        w->blockDocuments.remove(robotId);
        w->blockFiles.remove(robotId);
        w->compileRequiredRobots.remove(robotId);
        w->activeRobotId = -1;
        w->run2D().switchActiveRobot(robotId);
        if (!w->projectFiles.contains(path))
            w->projectFiles.append(path);
        w->projectModified = true;
        w->project().captureFolderWorkspace();
        w->project().refreshFiles();
        w->run2D().updateRobotPanel();
    }
    void markProjectModified() override { w->projectModified = true; }
    void setProgramController(const QString &path, const QString &controller) override
    {
        w->project().setProgramController(path, controller);
    }
    void openSource(const QString &path, const QString &controller) override { w->code().openSource(path, controller); }
    QTabWidget *editorTabs() const override { return w->editorTabs; }

private:
    MainWindow *w;
};

class MainWindowBlocksLink : public BlocksPagesHost
{
public:
    explicit MainWindowBlocksLink(MainWindow *window)
        : w(window)
    {}

    void showStatusMessage(const QString &text, int timeoutMs) override { w->showStatusMessage(text, timeoutMs); }
    void setLightAppearance(bool light) override { w->appearance().setLightAppearance(light); }
    void updateCodeActions() override { w->code().updateCodeActions(); }
    void updateWorkspaceUi() override { w->run2D().updateWorkspaceUi(); }
    void scheduleOnboarding() override { w->onboarding->scheduleOnboarding(); }

    bool isController3DTabActive() const override { return w->code().isController3DTabActive(); }
    BlocksEditor *currentQueltaBlocksEditor() const override { return w->run2D().currentQueltaBlocksEditor(); }
    QString currentCodeLanguage() const override { return w->run2D().currentCodeLanguage(); }
    QString pythonProgramFileName(const QString &path) const override { return w->run2D().pythonProgramFileName(path); }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        return w->run2D().readProgramInfo(path, error);
    }
    void configureProgramPorts() override { w->code().configureProgramPorts(); }
    void configurePorts() override { w->code().configurePorts(); }
    void applyPortMapSelection(const QString &robotId, const QString &selection) override
    {
        w->code().applyPortMapSelection(robotId, selection);
    }

    int robotForProgram(const QString &path) const override { return w->run2D().robotForProgram(path); }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->run2D().robotProgramMatches(robotId, path);
    }
    void assignProgramToRobot(bool to3D) override { w->builds().assignProgramToRobot(to3D); }
    void save() override { w->project().save(); }
    bool saveCurrentWorkspace() override { return w->project().saveCurrentWorkspace(); }
    bool saveProgramTab(QWidget *tab, bool asCopy) override { return w->code().saveProgramTab(tab, asCopy); }
    void newProject() override { w->project().newProject(); }
    void openProgramDialog() override { w->project().openProgramDialog(); }
    void openProjectDialog() override { w->project().openProjectDialog(); }
    bool openProgram(const QString &path) override { return w->project().openProgram(path); }
    void createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                            bool standardRobot) override
    {
        w->project().createDraftProject(controller, kind, spikeProfile, standardRobot);
    }
    void restoreProgramMemory() override { w->project().restoreProgramMemory(); }
    void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                          const QJsonValue &water, const QJsonObject &robot) override
    {
        w->code().openModelProgram(path, controller, robotId, water, robot);
    }

    void compile() override { w->code().compile(); }
    void upload() override { w->code().upload(); }
    void buildAndUpload(bool upload) override { w->code().buildAndUpload(upload); }
    void buildVexProgram(bool upload, BlocksEditor *editor) override { w->builds().buildVexProgram(upload, editor); }
    void buildT2C(bool upload, BlocksEditor *editor) override { w->builds().buildT2C(upload, editor); }
    void buildEv3Visual(BlocksEditor *editor) override { w->builds().buildEv3Visual(editor); }
    QString ev3VisualUploadLanguage() const override { return w->builds().ev3VisualUploadLanguage(); }
    QString visualUploadLanguage() const override { return w->builds().visualUploadLanguage(); }
    void showVisualUploadMenu() override { w->builds().showVisualUploadMenu(); }
    void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) override
    {
        w->builds().provideVexBlocks(document, robot, reply);
    }

    void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &source) override
    {
        w->deviceLinks().uploadQueltaProgram(editor, mode, source);
    }
    void runQueltaProgram() override { w->deviceLinks().runQueltaProgram(); }
    void connectDevice() override { w->deviceLinks().connectDevice(false); }
    bool isSpikeProject() const override { return w->deviceLinks().isSpikeProject(); }
    void playSpikeProgram() override { w->deviceLinks().playSpikeProgram(); }
    void stopOnDevice() override { w->code().stopOnDevice(); }

    void start2DSimulation() override { w->run2D().start2DSimulation(); }
    void buildFor2D() override { w->run2D().buildFor2D(); }
    void stopByOperator() override { w->run2D().stopByOperator(); }
    void stopSimulation() override { w->run2D().stopSimulation(); }
    QString &pendingAction() override { return w->runState().pendingAction; }
    bool &resumingAfterBlocksCompile() override { return w->runState().resumingAfterBlocksCompile; }
    bool &addedRobotPreparationRunning() override { return w->runState().addedRobotPreparationRunning; }
    bool &handlingBlocksRequest() override { return w->code().state().handlingBlocksRequest; }

    void connectArduinoToSimulation3DPage(Simulation3DPage *page) override
    {
        w->arduinoPage().connectSimulation3DPage(page);
    }

private:
    MainWindow *w;
};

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

void MainWindow::createRun2D()
{
    run2DController = new Run2DController(*this, *this, arduinoPage(), code(), project(), project(), project(), *this,
                                          code(), project(), this, this);
}

Run2DController &MainWindow::run2D() const
{
    return *run2DController;
}

RunState &MainWindow::runState() const
{
    return run2DController->state();
}

void MainWindow::connectPythonRunner()
{
    run2D().connectPythonRunner();
}

void MainWindow::createControllers()
{
    arduinoPageLink = std::make_unique<MainWindowArduinoLink>(this);
    ArduinoPageWidgets widgets;
    widgets.frame = this;
    widgets.homePage = HomePage;
    widgets.workspacePage = WorkspacePage;
    widgets.codeTab = CodeTab;
    widgets.simulation2DTab = Simulation2DTab;
    widgets.simulation3DTab = Simulation3DTab;
    arduinoPageController = new ArduinoPage(ShellState::services, world, widgets, arduinoPageLink.get(), this);
    // The project first: the 2D run, the code page, the links, the builds
    // and the web pages save and read its programs through it.
    createProjectController();
    code().setProject(project(), project(), project());
    createRun2D();

    controllers = std::make_unique<WindowControllers>();
    WindowControllers &list = *controllers;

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

    // The Quelta request, then the EV3 link: one controller.
    DeviceLinksHost linksHost;
    linksHost.appendOutput = [this](const QString &text) { code().appendOutput(text); };
    linksHost.setStatusText = [this](const QString &text) {
        if (statusLabel)
            statusLabel->setText(text);
    };
    linksHost.updateCodeActions = [this] { code().updateCodeActions(); };
    linksHost.ev3ConnectionChanged = [this](bool connected, const QString &label) {
        // The blocks page shows the brick only for the programs it serves.
        if (visualEditor && run2D().currentPlatform() != QLatin1String("quelta")
            && !ShellState::deviceLinksController->isSpikeProject())
            visualEditor->setConnectionState(connected, label);
        deviceLinks().updateConnectionControls();
    };
    linksHost.uploadToEv3 = [this](const QString &file, const QString &name) { return code().uploadToEv3(file, name); };
    linksHost.isBusy = [this] { return isBusy(); };
    linksHost.showStatusMessage = [this](const QString &text, int ms) { showStatusMessage(text, ms); };
    linksHost.updateConnectionControls = [this] { deviceLinks().updateConnectionControls(); };
    linksHost.showProgramUploadedToast = [this] { showProgramUploadedToast(); };
    linksHost.queltaConnectionChanged = [this](bool connected, const QString &description) {
        if (run2D().currentPlatform() == QLatin1String("quelta") && visualEditor)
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
    linksHost.currentPlatform = [this] { return run2D().currentPlatform(); };
    linksHost.currentCodeLanguage = [this] { return run2D().currentCodeLanguage(); };
    linksHost.currentTab = [this]() -> QWidget * { return editorTabs ? editorTabs->currentWidget() : nullptr; };
    linksHost.currentCodeEditor = [this] { return code().currentCodeEditor(); };
    linksHost.robotProfileForProgram = [this](QWidget *tab) { return run2D().robotProfileForProgram(tab); };
    linksHost.editorProgramPath = [this] { return project().editorProgramPath(); };
    linksHost.projectFilePath = [this] { return projectFilePath; };
    linksHost.pythonProgramFileName = [this](const QString &path) { return run2D().pythonProgramFileName(path); };
    linksHost.currentQueltaBlocksEditor = [this] { return run2D().currentQueltaBlocksEditor(); };
    linksHost.currentDiagramEditor = [this] { return blocks().currentDiagramEditor(); };
    linksHost.currentQlNativeBlocksEditor = [this] { return blocks().currentQlNativeBlocksEditor(); };
    linksHost.isController3DTabActive = [this] { return code().isController3DTabActive(); };
    linksHost.isVisualEditorActive = [this] { return project().isVisualEditorActive(); };
    linksHost.chosenRobotId = [this] { return code().chosenRobotId(); };
    linksHost.requireDiagramRobot = [this] { return run2D().requireDiagramRobot(); };
    linksHost.robotProgramMatches = [this](int robotId, const QString &path) {
        return run2D().robotProgramMatches(robotId, path);
    };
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
            code().configureProgramMemory();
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
    linksHost.connectionControls = [this] {
        ConnectionControls controls;
        controls.connect = connectButton;
        controls.start = startButton;
        controls.stop = stopButton;
        controls.upload = uploadButton;
        controls.uploadAction = ShellState::actionRegistry.action(QStringLiteral("code.upload"));
        controls.visualEditor = visualEditor;
        return controls;
    };
    linksHost.currentEv3BlocksEditor = [this] { return blocks().currentEv3BlocksEditor(); };
    linksHost.vexDeviceLabel = [this] { return studio::vexDeviceLabel(builds().state().vexConnectedDevice); };
    linksHost.visualUploadLanguage = [this] { return builds().visualUploadLanguage(); };
    linksHost.ev3VisualUploadLanguage = [this] { return builds().ev3VisualUploadLanguage(); };
    linksHost.vexUploadSlotsMenu = [this] { return builds().vexUploadSlotsMenu(); };
    linksHost.updateEv3VisualUploadLanguages = [this] { return builds().updateEv3VisualUploadLanguages(); };
    linksHost.updateT2VisualUploadLanguages = [this] { return builds().updateT2VisualUploadLanguages(); };
    // The window adopts it where it makes the links, so it goes with them.
    ShellState::deviceLinksController = new DeviceLinks(*prompts, this, project(), std::move(linksHost));
    list.add(QStringLiteral("deviceLinks"), ShellState::deviceLinksController);

    FunctionController &unoHosts = list.addAdapter(QStringLiteral("arduinoPage.unoHosts"));
    unoHosts.onStop = [this] { arduinoPage().stopUnoRobotHosts(); };
    unoHosts.onBusy = [this] { return arduinoPage().isBusy(); };

    // The 2D run stops its clock here and its robots and processes after
    // the builds: two places in the order, one controller.
    list.addAdapter(QStringLiteral("run2D.clock")).onStop = [this] { run2D().stopClock(); };

    buildController = new BuildController(*prompts, this, *this, *ShellState::projectModel, deviceLinks(), run2D(),
                                          arduinoPageController, code(), project(), project(), project(), *this, code(),
                                          project(), this);
    list.add(QStringLiteral("builds"), buildController);

    list.add(QStringLiteral("run2D"), run2DController);

    // Unsaved work of the open project: asked on the workspace page, which
    // comes back when the question is cancelled.
    list.add(QStringLiteral("projects"), projectController);

    blocksPagesLink = std::make_unique<MainWindowBlocksLink>(this);
    blocksPagesController =
        new BlocksPages(*this, *this, code(), project(), project(), blocksPagesLink.get(), this, this);

    // The peers made after the 2D run and the builds.
    run2D().connectPeers(blocks(), builds());
    builds().connectPeers(blocks());
}

void MainWindow::stopAll()
{
    if (controllers)
        controllers->stopAll();
    if (statusLabel)
        statusLabel->setText(Localization::tr("Остановлено"));
    code().updateCodeActions();
    run2D().updateSimulationButtons();
}

bool MainWindow::isBusy() const
{
    return controllers && controllers->isBusy();
}

void MainWindow::fitToScreen()
{
    onboarding->fitToScreen();
}

void MainWindow::scheduleOnboarding()
{
    onboarding->scheduleOnboarding();
}

void MainWindow::showGraphs()
{
    dialogs().showGraphs();
}

void MainWindow::styleSimulationControls(QWidget *container)
{
    appearance().styleSimulationControls(container);
}

} // namespace studio
