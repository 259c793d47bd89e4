// The window's side of its 2D run: the controller made with the window's
// state, frame and Arduino page, and the link through which the run reaches
// the shell, the workspace, the project's programs and the builds.
#include "mainwindow/MainWindow.h"

namespace studio {

class MainWindowRun2DLink : public Run2DHost
{
public:
    explicit MainWindowRun2DLink(MainWindow *window) : w(window) {}

    void stopAll() override { w->stopAll(); }
    bool isBusy() const override { return w->isBusy(); }
    void appendOutput(const QString &text) override { w->appendOutput(text); }
    void scheduleOutputEnd() override { w->scheduleOutputEnd(); }
    void updateSimulationButtons() override { w->updateSimulationButtons(); }
    void updateCodeActions() override { w->updateCodeActions(); }
    void updateModelTimeLabel() override { w->updateModelTimeLabel(); }
    void showRuntimeError(const QString &text) override { w->showRuntimeError(text); }
    void togglePause() override { w->togglePause(); }

    bool isSimulation3DActive() const override { return w->isSimulation3DActive(); }
    bool isVisualEditorActive() const override { return w->isVisualEditorActive(); }
    bool requireDiagramRobot() override { return w->requireDiagramRobot(); }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->robotProgramMatches(robotId, path);
    }
    QString currentProgramPath() const override { return w->currentProgramPath(); }
    bool handlingBlocksRequest() const override { return w->handlingBlocksRequest; }
    void updateRobotMemoryTab() override { w->updateRobotMemoryTab(); }
    void shuffleFieldVariant() override { w->shuffleFieldVariant(); }

    bool prepareFieldPrograms() override { return w->prepareFieldPrograms(); }
    bool saveAllPrograms() override { return w->saveAllPrograms(); }
    bool saveProject(const QString &path) override { return w->saveProject(path); }
    bool prepareAddedRobotProgram(QString *error, int robotId) override
    {
        return w->prepareAddedRobotProgram(error, robotId);
    }
    void restoreProgramMemory() override { w->restoreProgramMemory(); }

    void buildControllerImage() override { w->buildT2C(false, nullptr); }
    QStringList robotBuildSources(int robotId) const override { return w->robotBuildSources(robotId); }
    void prepareBuildManager(int robotId) override { w->prepareBuildManager(robotId); }
    void resolveBuildDiagnostic(const QString &output) override { w->resolveBuildDiagnostic(output); }

private:
    MainWindow *w;
};

void MainWindow::createRun2D()
{
    run2DLink = std::make_unique<MainWindowRun2DLink>(this);
    run2DController = new Run2DController(*this, *this, arduinoPage(), run2DLink.get(), this, this);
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

} // namespace studio
