// The window's side of its open project: the controller made with the
// window's state, frame and Arduino page, and the link through which the
// project reaches the shell, the program tabs, the 2D run and the project
// members still on the window.
#include "mainwindow/MainWindow.h"

namespace studio {

class MainWindowProjectLink : public ProjectHost
{
public:
    explicit MainWindowProjectLink(MainWindow *window) : w(window) {}

    void stopAll() override { w->stopAll(); }
    void showStatusMessage(const QString &text, int timeoutMs) override { w->showStatusMessage(text, timeoutMs); }
    void rebuildWelcomePage() override { w->rebuildWelcomePage(); }
    void updateWorkspaceUi() override { w->updateWorkspaceUi(); }
    void updateWorkspaceModeControls() override { w->updateWorkspaceModeControls(); }
    QMap<QString, QMap<int, QString>> *programSets() override { return &w->runState().programSets; }

    void closeEditorTabs(bool all) override { w->closeEditorTabs(all); }
    QString editorProgramPath() const override { return w->editorProgramPath(); }
    bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath) override
    {
        return w->saveProgramTab(tab, asCopy, onlyWhenChanged, copyPath);
    }
    bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath) override
    {
        return w->updateEditorDeviceHeaders(interactive, onlyPath);
    }
    bool prepareCurrentBlockProgram(const QString &generated) override
    {
        return w->prepareCurrentBlockProgram(generated);
    }

    QString programController(const QString &path) const override { return w->programController(path); }
    QJsonObject projectManifest() const override { return w->projectManifest(); }
    bool readProject(const QString &manifestPath, const QJsonObject &manifest) override
    {
        return w->readProject(manifestPath, manifest);
    }
    void resetProject(const QString &projectFolder, const QString &projectFile) override
    {
        w->resetProject(projectFolder, projectFile);
    }
    void addRecentProject(const QString &path) override { w->addRecentProject(path); }
    void refreshFiles() override { w->refreshFiles(); }
    bool isFolderWorkspaceActive() const override { return w->isFolderWorkspaceActive(); }
    void captureFolderWorkspace() override { w->captureFolderWorkspace(); }
    void clearFolderWorkspacePaths() override { w->clearFolderWorkspacePaths(); }
    void rememberFolderWorkspaceRobots(const QString &projectPath) override
    {
        w->rememberFolderWorkspaceRobots(projectPath);
    }
    void restoreFolderWorkspaceScene() override { w->restoreFolderWorkspaceScene(); }
    bool confirmSaveAllOnClose() override { return w->confirmSaveAllOnClose(); }

private:
    MainWindow *w;
};

void MainWindow::createProjectController()
{
    projectLink = std::make_unique<MainWindowProjectLink>(this);
    projectController = new ProjectController(*this, *this, arduinoPage(), projectLink.get(), this, this);
}

ProjectController &MainWindow::project() const
{
    return *projectController;
}

} // namespace studio
