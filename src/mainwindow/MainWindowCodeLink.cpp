// The window's side of its code page: the controller made with the window's
// state and frame, and the link through which the page reaches the shell,
// the workspace, the builds and the open project.
#include "mainwindow/MainWindow.h"

namespace studio {

class MainWindowCodeLink : public CodeWorkspaceHost
{
public:
    explicit MainWindowCodeLink(MainWindow *window) : w(window) {}

    Run2DController *run2D() const override { return w->run2DController; }
    ArduinoPage *arduinoPage() const override { return w->arduinoPageController; }

    bool isBusy() const override { return w->isBusy(); }
    void updateCodeActions() override { w->updateCodeActions(); }
    void showStatusMessage(const QString &text, int timeoutMs) override { w->showStatusMessage(text, timeoutMs); }
    void showProgramUploadedToast() override { w->showProgramUploadedToast(); }
    void updateConnectionControls() override { w->updateConnectionControls(); }
    void updateWorkspaceUi() override { w->updateWorkspaceUi(); }
    void refreshCommandTree() override { w->refreshCommandTree(); }
    void showCodeWorkspace(bool visual) override { w->showCodeWorkspace(visual); }

    QJsonObject robotProfileForProgram(QWidget *editor) const override { return w->robotProfileForProgram(editor); }
    BlocksEditor *currentQueltaNativeBlocksEditor() const override { return w->currentQueltaNativeBlocksEditor(); }
    BlocksEditor *currentEv3BlocksEditor() const override { return w->currentEv3BlocksEditor(); }
    BlocksEditor *currentQueltaBlocksEditor() const override { return w->currentQueltaBlocksEditor(); }
    BlocksEditor *currentDiagramEditor() const override { return w->currentDiagramEditor(); }
    bool isVisualEditorActive() const override { return w->isVisualEditorActive(); }
    QString currentCodeLanguage() const override { return w->currentCodeLanguage(); }
    QString currentPlatform() const override { return w->currentPlatform(); }
    bool requireDiagramRobot() override { return w->requireDiagramRobot(); }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->robotProgramMatches(robotId, path);
    }
    bool prepareFieldPrograms() override { return w->prepareFieldPrograms(); }
    int robotForProgram(const QString &path) const override { return w->robotForProgram(path); }
    QString pythonProgramFileName(const QString &path) const override { return w->pythonProgramFileName(path); }
    void openBlocks(const QString &path, const QString &controller, bool scene3D) override
    {
        w->openBlocks(path, controller, scene3D);
    }

    QString visualUploadLanguage() const override { return w->visualUploadLanguage(); }
    QString ev3VisualUploadLanguage() const override { return w->ev3VisualUploadLanguage(); }
    void buildVexProgram(bool upload) override { w->buildVexProgram(upload); }
    void buildT2C(bool upload, BlocksEditor *editor) override { w->buildT2C(upload, editor); }
    void buildEv3Visual(BlocksEditor *editor) override { w->buildEv3Visual(editor); }
    void buildEv3Python(const QString &sourcePath, bool upload) override { w->buildEv3Python(sourcePath, upload); }
    void buildNxcFor2D(bool upload) override { w->buildNxcFor2D(upload); }
    bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload) override
    {
        return w->buildEv3Cpp(file, baseName, robotId, upload);
    }
    void uploadEv3Vm(const QByteArray &bytecode, const QString &name) override { w->uploadEv3Vm(bytecode, name); }

    bool saveAllPrograms() override { return w->saveAllPrograms(); }
    bool saveProject(const QString &path) override { return w->saveProject(path); }
    bool relocateProject(bool mayAsk) override { return w->relocateProject(mayAsk); }
    void captureFolderWorkspace() override { w->captureFolderWorkspace(); }
    void refreshFiles() override { w->refreshFiles(); }
    QWidget *findCachedProgramTab(const QString &path) override { return w->findCachedProgramTab(path); }
    QString programController(const QString &path) const override { return w->programController(path); }
    QString editorProgramPath() const override { return w->editorProgramPath(); }

private:
    MainWindow *w;
};

std::unique_ptr<CodeWorkspaceHost> MainWindow::createCodeWorkspaceLink()
{
    return std::make_unique<MainWindowCodeLink>(this);
}

CodeWorkspace *MainWindow::createCodeWorkspace()
{
    return new CodeWorkspace(*this, *this, codeWorkspaceLink.get(), this, this);
}

CodeWorkspace &MainWindow::code() const
{
    return *codeWorkspaceController;
}

} // namespace studio
