// The window's controllers: each made with the window's services, state and
// frame and given its peers (those made after it once all exist), and the
// places in the order in which the shell stops them, asks whether they are
// busy and asks them before closing.
#include "mainwindow/ControllerSet.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WindowControllers.h"
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DController.h"
#include "web/BlocksEditor.h"

#include <QMainWindow>
#include <QMenu>
#include <QString>

#include <utility>

namespace studio {

ControllerSet::ControllerSet(QMainWindow &frame, ShellState &shell, ProjectState &project, WindowShell &windowShell)
    : frame(frame)
    , shell(shell)
    , projectData(project)
    , windowShell(windowShell)
    , codePage(new CodeWorkspace(shell, project, windowShell, &frame, &frame))
{}

DeviceLinks &ControllerSet::deviceLinks() const
{
    return *shell.deviceLinksController;
}

const RunState &ControllerSet::runState() const
{
    return run->runState();
}

void ControllerSet::create(WindowControllers &list)
{
    createArduinoPage();
    // The project first: the 2D run, the code page, the links, the builds
    // and the web pages save and read its programs through it.
    projects = new ProjectController(shell, projectData, {windowShell, code(), code(), arduinoPage()}, &frame, &frame);
    run = new Run2DController(
        shell, projectData,
        Run2DPeers{windowShell, code(), code(), code(), project(), project(), project(), project(), arduinoPage()},
        &frame, &frame);

    addLeadingStops(list);
    // The Quelta request, then the EV3 link: one controller.
    createDeviceLinks();
    list.add(QStringLiteral("deviceLinks"), shell.deviceLinksController);
    addHostAndClockStops(list);
    buildController = new BuildController(*shell.prompts, &frame, shell, *shell.projectModel,
                                          BuildPeers{windowShell, project(), project(), project(), run2D(),
                                                     std::as_const(deviceLinks()).state(), arduino},
                                          &frame);
    list.add(QStringLiteral("builds"), buildController);
    list.add(QStringLiteral("run2D"), run);
    // Unsaved work of the open project: asked on the workspace page, which
    // comes back when the question is cancelled.
    list.add(QStringLiteral("projects"), projects);
    blocksPages = new BlocksPages(
        shell, projectData,
        BlocksPagesPeers{windowShell, project(), project(), project(), runState(), builds(), arduinoPage()}, &frame,
        &frame);
    connectPeers();
}

void ControllerSet::createArduinoPage()
{
    ArduinoPageWidgets widgets;
    widgets.frame = &frame;
    widgets.homePage = HomePage;
    widgets.workspacePage = WorkspacePage;
    widgets.codeTab = CodeTab;
    widgets.simulation2DTab = Simulation2DTab;
    widgets.simulation3DTab = Simulation3DTab;
    arduino = new ArduinoPage(shell.services, shell.world, widgets, windowShell, &frame);
}

void ControllerSet::addLeadingStops(WindowControllers &list)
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
            page.circuitWorkspace()->stopSimulation();
    };
    arduinoPageRun.onMayClose = [this] { return arduinoPage().mayClose(); };

    // The builds stop their NXC builds here and the rest after the 2D
    // clock: two places in the order, one controller.
    FunctionController &nxcBuilds = list.addAdapter(QStringLiteral("builds.nxc"));
    nxcBuilds.onStop = [this] { builds().stopNxcBuilds(); };
    nxcBuilds.onBusy = [this] { return builds().nxcBuildsRunning(); };
}

void ControllerSet::createDeviceLinks()
{
    // The window adopts it where it makes the links, so it goes with them.
    shell.deviceLinksController = new DeviceLinks(
        *shell.prompts, &frame, shell,
        DeviceLinksPeers{windowShell, project(), project(), project(), project(), projectData, run2D().runState()});
}

void ControllerSet::addHostAndClockStops(WindowControllers &list)
{
    FunctionController &unoHosts = list.addAdapter(QStringLiteral("arduinoPage.unoHosts"));
    unoHosts.onStop = [this] { arduinoPage().stopUnoRobotHosts(); };
    unoHosts.onBusy = [this] { return arduinoPage().isBusy(); };

    // The 2D run stops its clock here and its robots and processes after
    // the builds: two places in the order, one controller.
    list.addAdapter(QStringLiteral("run2D.clock")).onStop = [this] { run2D().stopClock(); };
}

// Every controller exists: those made before the last are given the ones made after them.
void ControllerSet::connectPeers()
{
    code().connectPeers({project(), project(), run2D().runState(), blocks(), builds(), arduinoPage(), deviceLinks()});
    // The code page owns its conversation with the Arduino page: it calls
    // the page, and the page's requests come back as signals.
    QObject::connect(
        arduino, &ArduinoPage::programTabRequested, codePage,
        [page = codePage](const QString &path, const QString &controller) { page->openSource(path, controller); });
    QObject::connect(arduino, &ArduinoPage::codeActionsChanged, codePage, &CodeWorkspace::updateCodeActions);
    QObject::connect(arduino, &ArduinoPage::programPortsRequested, codePage, &CodeWorkspace::configureProgramPorts);
    // The builds, the project, the 2D run, the links and the web pages tell
    // the code page when Compile and Upload change.
    QObject::connect(buildController, &BuildController::codeActionsChanged, codePage,
                     &CodeWorkspace::updateCodeActions);
    QObject::connect(projects, &ProjectController::codeActionsChanged, codePage, &CodeWorkspace::updateCodeActions);
    QObject::connect(run, &Run2DController::codeActionsChanged, codePage, &CodeWorkspace::updateCodeActions);
    QObject::connect(shell.deviceLinksController, &DeviceLinks::codeActionsChanged, codePage,
                     &CodeWorkspace::updateCodeActions);
    QObject::connect(blocksPages, &BlocksPages::codeActionsChanged, codePage, &CodeWorkspace::updateCodeActions);
    // So do the builds (the page asks for the water robots).
    QObject::connect(arduino, &ArduinoPage::waterRobotsRequested, buildController,
                     [builds = buildController] { builds->showWaterRobots(); });
    project().connectPeers(runState());
    // The builds own theirs with the project (and answer its two requests).
    QObject::connect(projects, &ProjectController::model3DRequested, buildController,
                     [builds = buildController] { builds->show3DModel(); });
    QObject::connect(projects, &ProjectController::waterRobotsRequested, buildController,
                     [builds = buildController] { builds->showWaterRobots(); });
    arduinoPage().connectPeers(ArduinoPagePeers{*shell.projectModel, runState()});
    run2D().connectPeers(blocks(), deviceLinks());
    // The builds own theirs with the 2D run too.
    QObject::connect(run, &Run2DController::controllerImageBuildRequested, buildController,
                     [builds = buildController] { builds->buildT2C(false, nullptr); });
    deviceLinks().connectPeers(builds(), blocks());
    // The links own theirs with the web pages: they call BlocksEditing, and
    // the pages' requests come back as signals.
    DeviceLinks *links = shell.deviceLinksController;
    QObject::connect(blocksPages, &BlocksPages::connectDeviceRequested, links,
                     [links] { links->connectDevice(false); });
    QObject::connect(blocksPages, &BlocksPages::queltaUploadRequested, links, &DeviceLinks::uploadQueltaProgram);
    QObject::connect(blocksPages, &BlocksPages::queltaRunRequested, links, &DeviceLinks::runQueltaProgram);
    QObject::connect(blocksPages, &BlocksPages::spikePlayRequested, links, &DeviceLinks::playSpikeProgram);
    QObject::connect(blocksPages, &BlocksPages::connectionControlsChanged, links,
                     &DeviceLinks::updateConnectionControls);
    // The project owns its conversation with the Arduino page: it calls
    // ArduinoPageControl, and the page's requests come back as signals.
    QObject::connect(arduino, &ArduinoPage::startWithoutProjectRequested, projects,
                     &ProjectController::startWithoutProject);
    QObject::connect(arduino, &ArduinoPage::recentProjectsMenuRequested, projects,
                     &ProjectController::addRecentProjectsMenu);
    QObject::connect(arduino, &ArduinoPage::projectModifiedRequested, projects,
                     &ProjectController::markProjectModified);
    QObject::connect(arduino, &ArduinoPage::sketchProgramBindRequested, projects,
                     &ProjectController::bindSketchProgram);
    QObject::connect(arduino, &ArduinoPage::projectFilesRefreshRequested, projects, [projects = projects] {
        projects->captureFolderWorkspace();
        projects->refreshFiles();
    });
    QObject::connect(arduino, &ArduinoPage::programControllerRequested, projects,
                     &ProjectController::setProgramController);
    // The web pages own theirs with the project: they call its interfaces,
    // and a save's request for the blocks editor's program comes as a signal.
    QObject::connect(
        projects, &ProjectController::currentBlockProgramRequested, blocksPages,
        [pages = blocksPages](const QString &generated, bool *prepared) {
            *prepared = pages->prepareCurrentBlockProgram(generated);
        },
        Qt::DirectConnection);
    // The links' buttons on the code page: the links say what they show, the
    // code page writes them.
    QObject::connect(links, &DeviceLinks::linkControlsChanged, &code(), &CodeWorkspace::showLinkControls);

    // The code page owns its conversation with the web pages: it calls
    // BlocksEditing, and the pages' requests come back as signals.
    QObject::connect(blocksPages, &BlocksPages::compileRequested, codePage, &CodeWorkspace::compile);
    QObject::connect(blocksPages, &BlocksPages::uploadRequested, codePage, &CodeWorkspace::upload);
    QObject::connect(blocksPages, &BlocksPages::buildAndUploadRequested, codePage, &CodeWorkspace::buildAndUpload);
    QObject::connect(blocksPages, &BlocksPages::stopOnDeviceRequested, codePage, &CodeWorkspace::stopOnDevice);
    QObject::connect(
        blocksPages, &BlocksPages::programTabSaveRequested, codePage,
        [page = codePage](QWidget *tab, bool asCopy) { page->saveProgramTab(tab, asCopy, false, nullptr); });
    QObject::connect(blocksPages, &BlocksPages::programPortsRequested, codePage, &CodeWorkspace::configureProgramPorts);
    QObject::connect(blocksPages, &BlocksPages::portsRequested, codePage, &CodeWorkspace::configurePorts);
    QObject::connect(blocksPages, &BlocksPages::modelProgramRequested, codePage, &CodeWorkspace::openModelProgram);
    QObject::connect(blocksPages, &BlocksPages::portMapSelectionRequested, codePage,
                     &CodeWorkspace::applyPortMapSelection);

    // The code page owns its conversation with the links too: it calls
    // DeviceLinking, and the links' requests come back as signals.
    QObject::connect(links, &DeviceLinks::programMemoryRequested, codePage, &CodeWorkspace::configureProgramMemory);
    QObject::connect(links, &DeviceLinks::ev3UploadRequested, codePage,
                     [page = codePage](const QString &file, const QString &name) { page->uploadToEv3(file, name); });
    QObject::connect(links, &DeviceLinks::deviceHeadersRequested, codePage,
                     [page = codePage] { page->updateEditorDeviceHeaders(true, QString()); });
    // The links own theirs with the builds: they call ProgramBuilding, the
    // builds read their state and ask through their signals.
    QObject::connect(buildController, &BuildController::ev3LinkRequested, links, &DeviceLinks::continueWithEv3);
    QObject::connect(buildController, &BuildController::connectionControlsChanged, links,
                     &DeviceLinks::updateConnectionControls);
    QObject::connect(buildController, &BuildController::queltaUploadRequested, links,
                     &DeviceLinks::requestQueltaUpload);
    // The code page owns its conversation with the builds: it calls
    // ProgramBuilding, the builds read its editor on show from the shell's
    // widgets and ask for what it keeps through their signals.
    QObject::connect(buildController, &BuildController::buildManagerPreparationRequested, codePage,
                     &CodeWorkspace::prepareBuildManager);
    QObject::connect(buildController, &BuildController::pendingUploadRequested, codePage,
                     &CodeWorkspace::setPendingUpload);
    QObject::connect(buildController, &BuildController::pendingUploadDropRequested, codePage,
                     &CodeWorkspace::dropPendingUpload);
    QObject::connect(buildController, &BuildController::launcherProjectRequested, codePage,
                     &CodeWorkspace::setPendingLauncherProject);
    QObject::connect(buildController, &BuildController::outputRequested, codePage, &CodeWorkspace::appendOutput);
    QObject::connect(blocksPages, &BlocksPages::outputRequested, codePage, &CodeWorkspace::appendOutput);
    QObject::connect(shell.deviceLinksController, &DeviceLinks::outputRequested, codePage,
                     &CodeWorkspace::appendOutput);

    // The 2D run and the Arduino page: the run owns the conversation, calling
    // ArduinoPageControl; the page reads the run's state and asks the rest.
    QObject::connect(arduino, &ArduinoPage::runOutputRequested, run, &Run2DController::appendRunOutput);
    QObject::connect(arduino, &ArduinoPage::workspaceUiUpdateRequested, run, &Run2DController::updateWorkspaceUi);
    QObject::connect(arduino, &ArduinoPage::robotPanelUpdateRequested, run, &Run2DController::updateRobotPanel);
    QObject::connect(arduino, &ArduinoPage::robotConfigurationRequested, run, &Run2DController::applyEditedRobot);
    QObject::connect(arduino, &ArduinoPage::newRobotPlaceRequested, run, &Run2DController::clearNewRobotPlace);
    QObject::connect(arduino, &ArduinoPage::robotSelectorRefreshRequested, run, &Run2DController::refreshRobotSelector);
    QObject::connect(arduino, &ArduinoPage::robotPickRequested, run, &Run2DController::pickRobot);
    QObject::connect(arduino, &ArduinoPage::robotTabRequested, run, &Run2DController::showRobotTab);
    QObject::connect(arduino, &ArduinoPage::activeRobotSwitchRequested, run, &Run2DController::switchActiveRobot);
    QObject::connect(arduino, &ArduinoPage::advanceCheckRequested, run, &Run2DController::runGoesOnAfterAdvance);
    QObject::connect(arduino, &ArduinoPage::runEndRequested, run, &Run2DController::endRunAfterUnoHosts);

    // The 2D run and the web pages: the run owns the conversation, calling
    // BlocksEditing; the pages read the run's state and rules and ask the rest.
    QObject::connect(blocksPages, &BlocksPages::workspaceUiUpdateRequested, run, &Run2DController::updateWorkspaceUi);
    QObject::connect(blocksPages, &BlocksPages::pendingVisualActionRequested, run,
                     &Run2DController::setPendingVisualAction);
    QObject::connect(blocksPages, &BlocksPages::addedRobotPreparingRequested, run,
                     &Run2DController::setAddedRobotPreparing);
    QObject::connect(blocksPages, &BlocksPages::runStartRequested, run, &Run2DController::start2DSimulation);
    QObject::connect(blocksPages, &BlocksPages::runStopRequested, run, &Run2DController::stopSimulation);
    QObject::connect(blocksPages, &BlocksPages::operatorStopRequested, run, &Run2DController::stopByOperator);
    QObject::connect(blocksPages, &BlocksPages::runAfterBlocksCompileRequested, run,
                     &Run2DController::runAfterBlocksCompile);

    // The 2D run and the code page: the run owns the run; the page asks it
    // through its signals.
    QObject::connect(codePage, &CodeWorkspace::runButtonsUpdateRequested, run,
                     &Run2DController::updateSimulationButtons);
    QObject::connect(codePage, &CodeWorkspace::pendingVisualActionRequested, run,
                     &Run2DController::setPendingVisualAction);
    QObject::connect(codePage, &CodeWorkspace::build2DRequested, run, &Run2DController::buildFor2D);
    QObject::connect(codePage, &CodeWorkspace::robotPickRequested, run, &Run2DController::pickRobot);
    QObject::connect(codePage, &CodeWorkspace::workspaceUiUpdateRequested, run, &Run2DController::updateWorkspaceUi);
    QObject::connect(codePage, &CodeWorkspace::robotPanelUpdateRequested, run, &Run2DController::updateRobotPanel);
    QObject::connect(codePage, &CodeWorkspace::programOutputFlushRequested, run, &Run2DController::flushProgramOutput);
    // The 2D run and the code page's questions: the page answers them by the
    // run's rules over its const state; the flowchart's robot is the run's.
    QObject::connect(codePage, &CodeWorkspace::diagramRobotRequested, run, &Run2DController::takeDiagramRobot);
    // The code page and the project: the project owns it, the page asks.
    QObject::connect(codePage, &CodeWorkspace::projectModificationRequested, projects,
                     &ProjectController::markProjectModified);
    QObject::connect(codePage, &CodeWorkspace::assetListingRequested, projects,
                     [p = projects](const QString &path) { p->listAssetFile(path); });
    QObject::connect(codePage, &CodeWorkspace::folderWorkspaceCaptureRequested, projects,
                     &ProjectController::captureFolderWorkspace);
    QObject::connect(codePage, &CodeWorkspace::filesRefreshRequested, projects, &ProjectController::refreshFiles);
    QObject::connect(codePage, &CodeWorkspace::programMemoryCellsChangeRequested, projects,
                     &ProjectController::setProgramMemoryCells);
    QObject::connect(codePage, &CodeWorkspace::codeWorkspaceShowRequested, projects,
                     &ProjectController::showCodeWorkspace);
    QObject::connect(codePage, &CodeWorkspace::workspaceModeControlsUpdateRequested, projects,
                     &ProjectController::updateWorkspaceModeControls);
    QObject::connect(
        codePage, &CodeWorkspace::programsSaveRequested, projects,
        [p = projects](bool *saved) { *saved = p->saveAllPrograms(); }, Qt::DirectConnection);
    QObject::connect(
        codePage, &CodeWorkspace::projectSaveRequested, projects,
        [p = projects](const QString &path, bool *saved) { *saved = p->saveProject(path); }, Qt::DirectConnection);
    QObject::connect(
        codePage, &CodeWorkspace::projectRelocationRequested, projects,
        [p = projects](bool mayAsk, bool *found) { *found = p->relocateProject(mayAsk); }, Qt::DirectConnection);
    QObject::connect(
        codePage, &CodeWorkspace::projectFileListingRequested, projects,
        [p = projects](const QString &path, bool *listed) { *listed = p->listProjectFile(path); },
        Qt::DirectConnection);
    QObject::connect(
        codePage, &CodeWorkspace::cachedProgramTabRequested, projects,
        [p = projects](const QString &path, QWidget **tab) { *tab = p->findCachedProgramTab(path); },
        Qt::DirectConnection);

    // The 2D run owns its conversation with the project: it calls the
    // project's interfaces; the project reads the run's RunState and rules
    // and asks the rest through its signals, connected directly.
    QObject::connect(projects, &ProjectController::robotSelectorRefreshRequested, run,
                     &Run2DController::refreshRobotSelector);
    QObject::connect(projects, &ProjectController::fieldControlsSyncRequested, run,
                     &Run2DController::syncFieldControls);
    QObject::connect(projects, &ProjectController::blocksFileOpenRequested, run, &Run2DController::openBlocksFile);
    QObject::connect(projects, &ProjectController::workspaceUiUpdateRequested, run,
                     &Run2DController::updateWorkspaceUi);
    QObject::connect(projects, &ProjectController::modeSetsReplaceRequested, run, &Run2DController::replaceModeSets);
    QObject::connect(projects, &ProjectController::modeSetKeepRequested, run, &Run2DController::keepModeSet);
    QObject::connect(projects, &ProjectController::modeSetsClearRequested, run, &Run2DController::clearModeSets);
    QObject::connect(projects, &ProjectController::robotSetsRestoreRequested, run, &Run2DController::restoreRobotSets);
    QObject::connect(projects, &ProjectController::robotSetRememberRequested, run, &Run2DController::rememberRobotSet);
    QObject::connect(
        projects, &ProjectController::fieldRobotAddRequested, run,
        [r = run](Controller controller, const QString &chassis, const QString &spikeProfile, int *robotId) {
            *robotId = r->addRobot(controller, chassis, spikeProfile);
        },
        Qt::DirectConnection);
    QObject::connect(
        projects, &ProjectController::robotProgramAssignRequested, run,
        [r = run](int robotId, const QString &path, bool *assigned) {
            *assigned = r->assignRobotProgram(robotId, path);
        },
        Qt::DirectConnection);
    QObject::connect(projects, &ProjectController::robotProgramOpenRequested, run, &Run2DController::openRobotProgram);
    QObject::connect(projects, &ProjectController::activeRobotSwitchRequested, run,
                     &Run2DController::switchActiveRobot);
    QObject::connect(projects, &ProjectController::fieldModeShowRequested, run, &Run2DController::showFieldMode);
    QObject::connect(projects, &ProjectController::regionsCheckShowRequested, run,
                     &Run2DController::showRegionsChecked);
    QObject::connect(projects, &ProjectController::pickedRobotShowRequested, run, &Run2DController::showPickedRobot);
    QObject::connect(projects, &ProjectController::runViewsClearRequested, run, &Run2DController::clearRunViews);
    QObject::connect(projects, &ProjectController::waterRobotRequested, run, &Run2DController::setWaterRobot);
    QObject::connect(projects, &ProjectController::taskPanelRefreshRequested, run, &Run2DController::refreshTaskPanel);
    QObject::connect(projects, &ProjectController::fieldPresetsRefreshRequested, run,
                     &Run2DController::refreshFieldPresets);

    // The 2D run owns its conversation with the links: the links read its
    // RunState, answer by its rules and ask through their signals.
    QObject::connect(shell.deviceLinksController, &DeviceLinks::robotConfigurationApplyRequested, run,
                     &Run2DController::applyRobotConfiguration);
    QObject::connect(shell.deviceLinksController, &DeviceLinks::diagramRobotRequested, run,
                     &Run2DController::takeDiagramRobot);
}

} // namespace studio
