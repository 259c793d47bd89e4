// The window's side of its web pages: the controller made with the window's
// state and frame, and the link through which the pages reach the shell,
// the code page, the project, the builds, the device links and the 2D run.
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"

namespace studio {

// Carries calls from the web pages back to the window, so the pages depend on the BlocksPagesHost
// interface and not on the window class. Each call is passed to the window itself or to the
// controller that does the work: project, code, builds, device links, 2D run or Arduino page. The
// link holds only the window pointer and looks controllers up at the time of the call.
// createBlocksPages makes the link and then the pages controller, and blocks() gives access to
// that controller afterwards.
class MainWindowBlocksLink : public BlocksPagesHost
{
public:
    // The pointer is not owned and not checked, so the window must outlive the link.
    explicit MainWindowBlocksLink(MainWindow *window) : w(window) {}

    void showStatusMessage(const QString &text, int timeoutMs) override { w->showStatusMessage(text, timeoutMs); }
    void appendOutput(const QString &text) override { w->appendOutput(text); }
    void setLightAppearance(bool light) override { w->setLightAppearance(light); }
    void updateCodeActions() override { w->updateCodeActions(); }
    void updateWorkspaceUi() override { w->updateWorkspaceUi(); }
    // Unlike its neighbours this goes to the project controller, so it needs that controller to
    // exist when a page calls it.
    void updateWorkspaceModeControls() override { w->project().updateWorkspaceModeControls(); }
    void scheduleOnboarding() override { w->scheduleOnboarding(); }

    bool isVisualEditorActive() const override { return w->project().isVisualEditorActive(); }
    bool isController3DTabActive() const override { return w->code().isController3DTabActive(); }
    BlocksEditor *currentQueltaBlocksEditor() const override { return w->currentQueltaBlocksEditor(); }
    void showCodeWorkspace(bool visual) override { w->project().showCodeWorkspace(visual); }
    QString currentCodeLanguage() const override { return w->currentCodeLanguage(); }
    QString pythonProgramFileName(const QString &path) const override { return w->pythonProgramFileName(path); }
    // Not const, unlike the other lookups around it, because the interface lets reading a program
    // change the window or report through error.
    QJsonObject readProgramInfo(const QString &path, QString *error) override { return w->readProgramInfo(path, error); }
    QString editorProgramPath() const override { return w->project().editorProgramPath(); }
    void configureProgramPorts() override { w->configureProgramPorts(); }
    void configurePorts() override { w->configurePorts(); }
    void applyPortMapSelection(const QString &robotId, const QString &selection) override
    {
        w->applyPortMapSelection(robotId, selection);
    }

    int robotForProgram(const QString &path) const override { return w->robotForProgram(path); }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->robotProgramMatches(robotId, path);
    }
    // The flag says whether the target is the 3D scene; the pages name no robot, so the builds
    // work out which one is meant.
    void assignProgramToRobot(bool to3D) override { w->builds().assignProgramToRobot(to3D); }
    void save() override { w->project().save(); }
    bool saveCurrentWorkspace() override { return w->project().saveCurrentWorkspace(); }
    bool saveProgramTab(QWidget *tab, bool asCopy) override { return w->code().saveProgramTab(tab, asCopy); }
    void newProject() override { w->newProject(); }
    void openProgramDialog() override { w->openProgramDialog(); }
    void openProjectDialog() override { w->openProjectDialog(); }
    bool openProgram(const QString &path) override { return w->project().openProgram(path); }
    void createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                            bool standardRobot) override
    {
        w->project().createDraftProject(controller, kind, spikeProfile, standardRobot);
    }
    QString addProgramToProject(const QString &path) override { return w->project().addProgramToProject(path); }
    void restoreProgramMemory() override { w->project().restoreProgramMemory(); }
    // The persist flag is handed on as it came, so the caller decides whether the change is to be
    // kept.
    void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist) override
    {
        w->project().setProgramMemoryCells(path, cells, persist);
    }
    void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                          const QJsonValue &water, const QJsonObject &robot) override
    {
        w->code().openModelProgram(path, controller, robotId, water, robot);
    }

    // These go to the code controller, so a command from a page follows the same routes as one
    // given in the window.
    void compile() override { w->code().compile(); }
    void upload() override { w->code().upload(); }
    void buildAndUpload(bool upload) override { w->code().buildAndUpload(upload); }
    // The page names its editor here, so the build does not have to look for the one on screen.
    void buildVexProgram(bool upload, BlocksEditor *editor) override { w->builds().buildVexProgram(upload, editor); }
    void buildT2C(bool upload, BlocksEditor *editor) override { w->builds().buildT2C(upload, editor); }
    void buildEv3Visual(BlocksEditor *editor) override { w->builds().buildEv3Visual(editor); }
    QString ev3VisualUploadLanguage() const override { return w->builds().ev3VisualUploadLanguage(); }
    QString visualUploadLanguage() const override { return w->builds().visualUploadLanguage(); }
    void showVisualUploadMenu() override { w->builds().showVisualUploadMenu(); }
    // The answer comes back through reply and not as a return value, so the caller's QJsonValue
    // must stay alive for the call.
    void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) override
    {
        w->builds().provideVexBlocks(document, robot, reply);
    }

    // mode is an int and is passed on as it is. The window's own commands call the same method
    // with true for upload and false for compile, which arrive as 1 and 0.
    void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &source) override
    {
        w->deviceLinks().uploadQueltaProgram(editor, mode, source);
    }
    void runQueltaProgram() override { w->deviceLinks().runQueltaProgram(); }
    // A page has no argument to give, so the flag is fixed at false here.
    void connectDevice() override { w->deviceLinks().connectDevice(false); }
    bool isSpikeProject() const override { return w->deviceLinks().isSpikeProject(); }
    void playSpikeProgram() override { w->deviceLinks().playSpikeProgram(); }
    void stopOnDevice() override { w->code().stopOnDevice(); }

    void start2DSimulation() override { w->run2D().start2DSimulation(); }
    void buildFor2D() override { w->run2D().buildFor2D(); }
    void stopByOperator() override { w->run2D().stopByOperator(); }
    void stopSimulation() override { w->run2D().stopSimulation(); }
    // These four return references into the window's own state, not copies. A page that sets or
    // clears one changes what the window's commands read next, and the reference must not be kept
    // longer than that state lives.
    QString &pendingAction() override { return w->runState().pendingAction; }
    bool &resumingAfterBlocksCompile() override { return w->runState().resumingAfterBlocksCompile; }
    // The same flag that prepareAddedRobotProgram holds while it works, so the pages and the
    // window cannot both start a preparation.
    bool &addedRobotPreparationRunning() override { return w->runState().addedRobotPreparationRunning; }
    // Lives in the code controller's state and not in the run state like the three above.
    bool &handlingBlocksRequest() override { return w->code().state().handlingBlocksRequest; }

    // The Arduino page controller makes the connections, so the pages need to know nothing about
    // it.
    void connectArduinoToSimulation3DPage(Simulation3DPage *page) override
    {
        w->arduinoPage().connectSimulation3DPage(page);
    }

private:
    MainWindow *w;
};

// Must run before the first call of blocks().
void MainWindow::createBlocksPages()
{
    // The link comes first because the controller is given its raw pointer. Ownership stays with
    // blocksPagesLink, so replacing or resetting that member would leave the controller with a
    // dangling pointer.
    blocksPagesLink = std::make_unique<MainWindowBlocksLink>(this);
    blocksPagesController = new BlocksPages(*this, *this, blocksPagesLink.get(), this, this);
}

// Const members of the window can call this and still get a changeable controller, since constness
// covers the pointer and not what it points to. The pointer is not checked for null.
BlocksPages &MainWindow::blocks() const
{
    return *blocksPagesController;
}

} // namespace studio
