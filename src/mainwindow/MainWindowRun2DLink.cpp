// The window's side of its 2D run: the controller made with the window's
// state, frame and Arduino page, and the link through which the run reaches
// the shell, the workspace, the project's programs and the builds.
#include "mainwindow/MainWindow.h"
#include "mainwindow/Onboarding.h"

namespace studio {

// Lets the 2D run reach the rest of the window through one interface, passing calls on to the
// code, blocks, project, builds and dialogs parts or to the window itself. Project data is changed
// directly in two places, when the project is marked modified and when a robot is forgotten.
// createRun2D makes the link first and then the controller that is given a pointer to it. The
// accessors after it dereference that controller, so createRun2D has to run before any of them.
class MainWindowRun2DLink : public Run2DHost
{
public:
    // A plain pointer is enough because the window owns the link through run2DLink and so outlives
    // it.
    explicit MainWindowRun2DLink(MainWindow *window)
        : w(window)
    {}

    void stopAll() override { w->stopAll(); }
    bool isBusy() const override { return w->isBusy(); }
    void updateCodeActions() override { w->code().updateCodeActions(); }
    void togglePause() override { w->togglePause(); }

    bool isSimulation3DActive() const override { return w->blocks().isSimulation3DActive(); }
    // The question goes back to the run's own controller. It can be asked only once createRun2D
    // has stored that controller, so not from within the controller's constructor.
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->run2D().robotProgramMatches(robotId, path);
    }
    QString currentProgramPath() const override { return w->code().currentProgramPath(); }
    CodeEditor *currentCodeEditor() const override { return w->code().currentCodeEditor(); }
    void openSource(const QString &path, const QString &controller) override { w->code().openSource(path, controller); }
    bool prepareCurrentBlockProgram(const QString &code) override
    {
        return w->blocks().prepareCurrentBlockProgram(code);
    }
    bool activateCachedProjectForRobot(int robotId) override
    {
        return w->project().activateCachedProjectForRobot(robotId);
    }
    void fitToScreen() override { w->onboarding->fitToScreen(); }
    void scheduleOnboarding() override { w->onboarding->scheduleOnboarding(); }
    void updateDiagramMenu() override { w->blocks().updateDiagramMenu(); }
    void openBlocks(const QString &path, const QString &controller) override
    {
        w->blocks().openBlocks(path, controller);
    }

    void syncFolderWorkspaceField() override { w->project().syncFolderWorkspaceField(); }
    void closeEditorTabs(bool all) override { w->code().closeEditorTabs(all); }
    void updateEditorDeviceHeaders() override { w->code().updateEditorDeviceHeaders(false); }
    bool handlingBlocksRequest() const override { return w->code().state().handlingBlocksRequest; }
    void updateRobotMemoryTab() override { w->code().updateRobotMemoryTab(); }

    bool prepareFieldPrograms() override { return w->blocks().prepareFieldPrograms(); }
    bool prepareAddedRobotProgram(QString *error, int robotId) override
    {
        return w->blocks().prepareAddedRobotProgram(error, robotId);
    }
    void restoreProgramMemory() override { w->project().restoreProgramMemory(); }

    void buildControllerImage() override { w->builds().buildT2C(false, nullptr); }
    QStringList robotBuildSources(int robotId) const override { return w->code().robotBuildSources(robotId); }
    void prepareBuildManager(int robotId) override { w->code().prepareBuildManager(robotId); }
    void resolveBuildDiagnostic(const QString &output) override { w->code().resolveBuildDiagnostic(output); }

    void showStatusMessage(const QString &text, int timeoutMs) override { w->showStatusMessage(text, timeoutMs); }
    void showGraphs() override { w->dialogs().showGraphs(); }
    void styleSimulationControls(QWidget *container) override { w->appearance().styleSimulationControls(container); }
    void editRobotMemory(const QJsonObject &cells) override { w->code().editRobotMemory(cells); }

    void markProjectModified() override { w->projectData.projectModified = true; }
    // Drops the robot's entries from each per-robot container below; removing an id that has no
    // entry changes nothing. A new container keyed by robot id needs its line here too, or the old
    // entry would survive the robot.
    void forgetRobot(int robotId) override
    {
        w->projectData.programPaths.remove(robotId);
        w->projectData.programKinds.remove(robotId);
        w->projectData.blockDocuments.remove(robotId);
        w->projectData.blockFiles.remove(robotId);
        w->projectData.sourceRoots.remove(robotId);
        w->projectData.compileRequiredRobots.remove(robotId);
        // Removing the active robot leaves none active: the id becomes -1, the entry path is
        // emptied and the language returns to "field". With robot 2 active, forgetting robot 3
        // skips this block and the open program stays as it is.
        if (robotId == w->projectData.activeRobotId) {
            w->projectData.activeRobotId = -1;
            w->projectData.entryProgramPath.clear();
            w->projectData.programLanguage = QStringLiteral("field");
            w->code().updateCodeActions();
        }
        w->projectData.projectModified = true;
        // Comes last so that the captured workspace already lacks the robot.
        w->project().captureFolderWorkspace();
    }

    QString robotProgramPath(int robotId) const override { return w->run2D().robotProgramPath(robotId); }

    BlocksEditor *currentDiagramEditor() const override { return w->blocks().currentDiagramEditor(); }
    bool isController3DTabActive() const override { return w->code().isController3DTabActive(); }
    void configurePorts() override { w->code().configurePorts(); }
    void refreshEditorCommands() override { w->code().refreshEditorCommands(); }
    void refreshCommandTree() override { w->code().refreshCommandTree(); }

private:
    MainWindow *w;
};

void MainWindow::createRun2D()
{
    // Must exist before the next statement, which hands out its raw pointer; run2DLink keeps the
    // ownership.
    run2DLink = std::make_unique<MainWindowRun2DLink>(this);
    // The same project object fills three separate parameters, so their order cannot be told from
    // the call alone.
    run2DController = new Run2DController(shell, projectData, arduinoPage(), code(), project(), project(), project(),
                                          run2DLink.get(), this, this);
}

// Returns a changeable reference even from a const window, and does not test the pointer.
Run2DController &MainWindow::run2D() const
{
    return *run2DController;
}

// This is the controller's own state, not a copy: the pendingAction set in runQueltaProgram is
// seen by the run itself.
RunState &MainWindow::runState() const
{
    return run2DController->state();
}

// createQueltaConnection calls this right after making the runner, so createRun2D has to come
// before it.
void MainWindow::connectPythonRunner()
{
    run2D().connectPythonRunner();
}

} // namespace studio
