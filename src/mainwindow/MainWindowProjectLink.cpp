// The window's side of its open project: the controller made with the
// window's state, frame and Arduino page, and the link through which the
// project reaches the shell, the program tabs, the 2D page and the folder
// workspace.
#include "mainwindow/MainWindow.h"

namespace studio {

// Hands the open project a narrow way back into the window: each override passes its call on,
// either to the window itself or to the page object that owns the work, reached through code(),
// run2D(), blocks(), builds(), home(), dialogs() or project(). The link keeps no state beyond the
// window pointer and adds no checks, so arguments, return values and failures pass through
// unchanged. The page objects are looked up again on each call instead of being stored, so the
// link itself can be built before they are used.
class MainWindowProjectLink : public ProjectHost
{
public:
    explicit MainWindowProjectLink(MainWindow *window)
        : w(window)
    {}

    void stopAll() override { w->stopAll(); }
    void showStatusMessage(const QString &text, int timeoutMs) override { w->showStatusMessage(text, timeoutMs); }
    void rebuildWelcomePage() override { w->home().rebuildWelcomePage(); }
    void updateWorkspaceUi() override { w->run2D().updateWorkspaceUi(); }
    void updateCodeActions() override { w->code().updateCodeActions(); }
    void showPresentation(int deck, QWidget *parent) override { w->dialogs().showPresentation(deck, parent); }
    // This question makes a round trip: the host is asked, and the answer comes from the project
    // controller again through the window. It therefore needs projectController to be set, as
    // project() dereferences it.
    bool confirmSaveAllOnClose() override { return w->project().confirmSaveAllOnClose(); }
    void closeEditorTabs(bool all) override { w->code().closeEditorTabs(all); }
    bool openSource(const QString &path, const QString &controller) override
    {
        return w->code().openSource(path, controller);
    }
    void openBlocksFile(const QString &path, const QString &controller) override
    {
        w->run2D().openBlocksFile(path, controller);
    }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        return w->run2D().readProgramInfo(path, error);
    }
    bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath) override
    {
        return w->code().saveProgramTab(tab, asCopy, onlyWhenChanged, copyPath);
    }
    bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath) override
    {
        return w->code().updateEditorDeviceHeaders(interactive, onlyPath);
    }
    bool prepareCurrentBlockProgram(const QString &generated) override
    {
        return w->blocks().prepareCurrentBlockProgram(generated);
    }
    // The const on this and similar overrides covers only the pointer held by the link, not the
    // window behind it, which is why a const query can still hand out an editor that the caller
    // may change.
    CodeEditor *currentCodeEditor() const override { return w->code().currentCodeEditor(); }
    QString currentCodeLanguage() const override { return w->run2D().currentCodeLanguage(); }
    QString currentPlatform() const override { return w->run2D().currentPlatform(); }
    QJsonObject robotProfileForProgram(QWidget *editor) const override
    {
        return w->run2D().robotProfileForProgram(editor);
    }
    void refreshCommandTree() override { w->code().refreshCommandTree(); }
    void refreshEditorCommands() override { w->code().refreshEditorCommands(); }
    void addProjectResources() override { w->code().addProjectResources(); }
    void saveProgramCopy() override { w->saveProgramCopy(); }
    // Saving under a new name goes through the window's saveAsRouted, not through a method of the
    // same name.
    void saveAs() override { w->saveAsRouted(); }
    // Returns a reference to the window's own run state, so changes made through it are seen by
    // the window at once.
    RunState &runState() override { return w->runState(); }
    bool isSimulation3DActive() const override { return w->blocks().isSimulation3DActive(); }
    int addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile) override
    {
        return w->run2D().addRobot(controller, chassis, spikeProfile);
    }
    bool assignRobotProgram(int robotId, const QString &path) override
    {
        return w->run2D().assignRobotProgram(robotId, path);
    }
    void openRobotProgram(int robotId) override { w->run2D().openRobotProgram(robotId); }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->run2D().robotProgramMatches(robotId, path);
    }
    QString robotProgramPath(int robotId) const override { return w->run2D().robotProgramPath(robotId); }
    QString robotNameForProgram(const QString &path) const override { return w->run2D().robotNameForProgram(path); }
    QJsonObject robotSetsJson() const override { return w->run2D().robotSetsJson(); }
    void restoreRobotSets(const QJsonObject &sets) override { w->run2D().restoreRobotSets(sets); }
    void switchActiveRobot(int robotId) override { w->run2D().switchActiveRobot(robotId); }
    void refreshRobotSelector(int robotId) override { w->run2D().refreshRobotSelector(robotId); }
    void refreshFieldPresets() override { w->run2D().refreshFieldPresets(); }
    void syncFieldControls() override { w->run2D().syncFieldControls(); }
    void updateRobotMemoryTab() override { w->code().updateRobotMemoryTab(); }
    void showWaterRobots() override { w->builds().showWaterRobots(); }
    void show3DModel() override { w->builds().show3DModel(); }
    bool isBusy() const override { return w->isBusy(); }
    void rememberRobotSet() override { w->run2D().rememberRobotSet(); }
    void refreshTaskPanel() override { w->run2D().refreshTaskPanel(); }

private:
    // Plain pointer, not owned. The window holds the link in projectLink, so the window outlives
    // it.
    MainWindow *w;
};

// Must run before the first call to project(). The arguments call arduinoPage() and code(), so
// both have to be usable by this point.
void MainWindow::createProjectController()
{
    // The link comes first because the controller receives its raw pointer on the next line, while
    // ownership stays with the window's unique_ptr. Replacing the link later would leave the
    // controller with a dangling pointer.
    projectLink = std::make_unique<MainWindowProjectLink>(this);
    projectController = new ProjectController(shell, projectData, arduinoPage(), code(), projectLink.get(), this, this);
}

ProjectController &MainWindow::project() const
{
    // Dereferences without a null check, so a call made before createProjectController() has
    // undefined behaviour instead of a reported error.
    return *projectController;
}

} // namespace studio
