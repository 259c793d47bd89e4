// The window's side of its builds: the controller made with the window's
// frame, state and controllers, and the link through which the builds reach
// the shell, the program tabs, the code commands, the project and the field.
#include "mainwindow/MainWindow.h"
#include "mainwindow/build/BuildController.h"

namespace studio {

// Gives the build controller what it needs from the window through the BuildHost interface.
// Questions about tabs, programs and robots go to the window or to its code, project, pages and 2D
// run controllers. Requests tied to a build are written into the run state and the code state,
// where onBuildFinished picks some of them up later. createBuilds makes the link and the
// controller, and builds() returns the controller from then on.
class MainWindowBuildLink : public BuildHost
{
public:
    // Not owned and not checked for null; the window has to outlive the link.
    explicit MainWindowBuildLink(MainWindow *window) : w(window) {}

    bool isBusy() const override { return w->isBusy(); }
    void stopAll() override { w->stopAll(); }
    void appendOutput(const QString &text) override { w->appendOutput(text); }
    void showStatusMessage(const QString &text, int ms) override { w->showStatusMessage(text, ms); }
    void updateCodeActions() override { w->updateCodeActions(); }
    void updateConnectionControls() override { w->updateConnectionControls(); }
    void showProgramUploadedToast() override { w->showProgramUploadedToast(); }
    void updateWorkspaceModeControls() override { w->project().updateWorkspaceModeControls(); }

    CodeEditor *currentCodeEditor() const override { return w->code().currentCodeEditor(); }
    QString currentCodeLanguage() const override { return w->currentCodeLanguage(); }
    BlocksEditor *currentEv3BlocksEditor() const override { return w->blocks().currentEv3BlocksEditor(); }
    BlocksEditor *currentQlNativeBlocksEditor() const override { return w->blocks().currentQlNativeBlocksEditor(); }
    BlocksEditor *currentDiagramEditor() const override { return w->blocks().currentDiagramEditor(); }
    bool isVisualEditorActive() const override { return w->project().isVisualEditorActive(); }
    bool isController3DTabActive() const override { return w->code().isController3DTabActive(); }
    bool isSimulation3DActive() const override { return w->blocks().isSimulation3DActive(); }
    QString editorProgramPath() const override { return w->project().editorProgramPath(); }
    QJsonObject robotProfileForProgram(QWidget *tab) const override { return w->run2D().robotProfileForProgram(tab); }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        return w->readProgramInfo(path, error);
    }

    QJsonObject robotDeviceConfiguration(int robotId) const override { return w->code().robotDeviceConfiguration(robotId); }
    // Both strings are outputs, and path may come back changed when the user saves a copy, so the
    // caller should go on with the returned path.
    bool prepareUploadFile(QString *path, QString *source) override { return w->code().prepareUploadFile(path, source); }
    bool saveEv3Program(const QByteArray &bytes, const QString &path) override
    {
        return w->code().saveEv3Program(bytes, path);
    }
    void prepareBuildManager(int robotId) override { w->code().prepareBuildManager(robotId); }
    // Name and flag are set together because onBuildFinished takes both when the build ends. An
    // empty name makes it fall back to the launcher, project or program name.
    void setPendingUpload(const QString &name, bool upload) override
    {
        w->code().state().pendingUploadName = name;
        w->code().state().uploadAfterBuild = upload;
    }
    // onBuildFinished takes this name once: a successful build writes the launcher image for it, a
    // failed build clears it.
    void setPendingLauncherProject(const QString &name) override { w->code().state().pendingLauncherProject = name; }
    // Cancels all that was to follow a build: launch, upload, upload name, pending action and
    // queued builds. If one were left set, the next unrelated build could carry it out. The
    // launcher name is not touched here.
    void dropBuildRequests() override
    {
        // The requests are split between the run state and the code state, so both have to be
        // cleared.
        RunState &run = w->runState();
        run.launchAfterBuild = false;
        w->code().state().uploadAfterBuild = false;
        w->code().state().pendingUploadName.clear();
        run.pendingAction.clear();
        run.buildQueue.clear();
    }
    // While this flag is set, connectCodeCommands ignores build output. Clearing it lets the text
    // reach the output pane and the error search again.
    void releaseRunBuild() override { w->runState().desktopBuildFor2D = false; }

    bool saveAllPrograms() override { return w->project().saveAllPrograms(); }
    QString projectFilePath() const override { return w->projectFilePath; }
    QString folderProjectController() const override { return w->folderProjectController; }
    QString programController(const QString &path) const override { return w->project().programController(path); }
    void setProgramController(const QString &path, const QString &controller) override
    {
        w->project().setProgramController(path, controller);
    }
    int robotForProgram(const QString &path) const override { return w->robotForProgram(path); }
    QString robotProgramPath(int robotId) const override { return w->robotProgramPath(robotId); }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->robotProgramMatches(robotId, path);
    }
    // A robot without a stored document gives an empty object, not an error.
    QJsonObject blockDocument(int robotId) const override { return w->blockDocuments.value(robotId); }
    // Storing a document also marks the robot for compiling and the project as changed. Without
    // the mark, prepareAddedRobotProgram could go on using the program built from the previous
    // document.
    void setBlockDocument(int robotId, const QJsonObject &document) override
    {
        w->blockDocuments.insert(robotId, document);
        w->compileRequiredRobots.insert(robotId);
        w->projectModified = true;
    }

    void refreshRobotSelector(int robotId) override { w->refreshRobotSelector(robotId); }
    void switchActiveRobot(int robotId) override { w->switchActiveRobot(robotId); }
    bool assignRobotProgram(int robotId, const QString &path) override { return w->assignRobotProgram(robotId, path); }
    // Adding a robot belongs to the 2D run, so this goes there while the other robot calls stay in
    // the window.
    void showAddRobotDialog(const QString &controller) override { w->run2D().showAddRobotDialog(controller); }

private:
    MainWindow *w;
};

// Call once the window's other controllers are in place, and before the first use of builds().
void MainWindow::createBuilds()
{
    // Created first and owned by the window; the controller below is handed only the raw pointer.
    buildLink = std::make_unique<MainWindowBuildLink>(this);
    // prompts and projectModel are dereferenced here and deviceLinks() is called, so those three
    // must already exist.
    buildController = new BuildController(*prompts, this, *this, *ShellState::projectModel, deviceLinks(),
                                          run2DController, arduinoPageController, buildLink.get(), this);
}

// Dereferences the pointer without a check, so nothing may call it before createBuilds.
BuildController &MainWindow::builds() const
{
    return *buildController;
}

} // namespace studio
