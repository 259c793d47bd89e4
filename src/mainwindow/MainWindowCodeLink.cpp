// The window's side of its code page: the controller made with the window's
// state and frame, the link through which the page reaches the shell, the
// workspace, the builds and the open project, and the window's docks.
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "core/Localization.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace studio {

// Lets the code page call back into the window through the CodeWorkspaceHost interface, so that
// the page need not know the window's own class. A call on the link goes to the window and from
// there to the 2D run, the blocks pages, the builds, the device links or the project, and an
// answer comes back the same way. createCodeWorkspace() lends the page a raw pointer taken from
// codeWorkspaceLink, so that member must be filled first and must outlive the page's use of it.
// createDocks() reaches the page through code(), so it can run only once the page has been made.
class MainWindowCodeLink : public CodeWorkspaceHost
{
public:
    explicit MainWindowCodeLink(MainWindow *window)
        : w(window)
    {}

    // Hands out the window's pointer as it stands, so a caller gets null for as long as the window
    // holds null.
    Run2DController *run2D() const override { return w->run2DController; }
    ArduinoPage *arduinoPage() const override { return w->arduinoPageController; }

    bool isBusy() const override { return w->isBusy(); }
    void updateSimulationButtons() override { w->run2D().updateSimulationButtons(); }
    // Clears the bar only while it still shows exactly the given text. If the page asks to clear
    // "A" but "B" has replaced it meanwhile, "B" stays on show.
    void clearStatusMessage(const QString &ifShown) override
    {
        if (w->statusBar()->currentMessage() == ifShown)
            w->statusBar()->clearMessage();
    }
    void updateDiagramMenu() override { w->blocks().updateDiagramMenu(); }
    void showStatusMessage(const QString &text, int timeoutMs) override { w->showStatusMessage(text, timeoutMs); }
    void showProgramUploadedToast() override { w->showProgramUploadedToast(); }
    void updateConnectionControls() override { w->deviceLinks().updateConnectionControls(); }
    void updateWorkspaceUi() override { w->run2D().updateWorkspaceUi(); }

    QJsonObject robotProfileForProgram(QWidget *editor) const override
    {
        return w->run2D().robotProfileForProgram(editor);
    }
    BlocksEditor *currentQueltaNativeBlocksEditor() const override
    {
        return w->blocks().currentQueltaNativeBlocksEditor();
    }
    BlocksEditor *currentEv3BlocksEditor() const override { return w->blocks().currentEv3BlocksEditor(); }
    // Answered by the 2D run, while the editor lookups around it go to the blocks pages.
    BlocksEditor *currentQueltaBlocksEditor() const override { return w->run2D().currentQueltaBlocksEditor(); }
    BlocksEditor *currentDiagramEditor() const override { return w->blocks().currentDiagramEditor(); }
    QString currentCodeLanguage() const override { return w->run2D().currentCodeLanguage(); }
    QString currentPlatform() const override { return w->run2D().currentPlatform(); }
    bool requireDiagramRobot() override { return w->run2D().requireDiagramRobot(); }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        return w->run2D().robotProgramMatches(robotId, path);
    }
    bool prepareFieldPrograms() override { return w->blocks().prepareFieldPrograms(); }
    int robotForProgram(const QString &path) const override { return w->run2D().robotForProgram(path); }
    QString pythonProgramFileName(const QString &path) const override { return w->run2D().pythonProgramFileName(path); }
    void openBlocks(const QString &path, const QString &controller, bool scene3D) override
    {
        w->blocks().openBlocks(path, controller, scene3D);
    }

    QString visualUploadLanguage() const override { return w->builds().visualUploadLanguage(); }
    QString ev3VisualUploadLanguage() const override { return w->builds().ev3VisualUploadLanguage(); }
    void buildVexProgram(bool upload) override { w->builds().buildVexProgram(upload); }
    void buildT2C(bool upload, BlocksEditor *editor) override { w->builds().buildT2C(upload, editor); }
    void buildEv3Visual(BlocksEditor *editor) override { w->builds().buildEv3Visual(editor); }
    void buildEv3Python(const QString &sourcePath, bool upload) override
    {
        w->builds().buildEv3Python(sourcePath, upload);
    }
    void buildNxcFor2D(bool upload) override { w->builds().buildNxcFor2D(upload); }
    bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload) override
    {
        return w->builds().buildEv3Cpp(file, baseName, robotId, upload);
    }
    void uploadEv3Vm(const QByteArray &bytecode, const QString &name) override
    {
        w->builds().uploadEv3Vm(bytecode, name);
    }

    bool relocateProject(bool mayAsk) override { return w->project().relocateProject(mayAsk); }
    bool isFolderWorkspaceOpen() const override { return w->project().isFolderWorkspaceOpen(); }
    QWidget *findCachedProgramTab(const QString &path) override { return w->project().findCachedProgramTab(path); }
    QString robotProgramPath(int robotId) const override { return w->run2D().robotProgramPath(robotId); }

private:
    // Borrowed, never deleted here and not checked before use: the window must outlive the link.
    MainWindow *w;
};

// The caller becomes the owner. The link holds nothing but the window pointer, so making it needs
// no controller to exist yet.
std::unique_ptr<CodeWorkspaceHost> MainWindow::createCodeWorkspaceLink()
{
    return std::make_unique<MainWindowCodeLink>(this);
}

CodeWorkspace *MainWindow::createCodeWorkspace()
{
    return new CodeWorkspace(shell, projectData, codeWorkspaceLink.get(), this, this);
}

// The project files dialog, then the code page's commands and output docks.
void MainWindow::createDocks()
{
    // The window is the parent, so Qt deletes the dialog with it. The dialog is only built here,
    // not shown; the shell keeps the pointers for whoever opens or fills it.
    shell.projectFilesDialog = new QDialog(this);
    shell.projectFilesDialog->setObjectName(QStringLiteral("projectFilesDialog"));
    shell.projectFilesDialog->setWindowTitle(Localization::tr("Файлы проекта"));
    shell.projectFilesDialog->resize(540, 560);
    // Giving the layout its dialog in the constructor installs it there, so no setLayout() call
    // follows.
    auto *filesLayout = new QVBoxLayout(shell.projectFilesDialog);
    shell.projectFilesTree = new QTreeWidget(shell.projectFilesDialog);
    shell.projectFilesTree->setHeaderHidden(true);
    filesLayout->addWidget(shell.projectFilesTree);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, shell.projectFilesDialog);
    // Replaces Qt's own label, so the button follows the program's language and not that of Qt's
    // translations.
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    // Close has the reject role, so a click on it emits rejected(). Without this connection the
    // button would do nothing.
    connect(buttons, &QDialogButtonBox::rejected, shell.projectFilesDialog, &QDialog::reject);
    filesLayout->addWidget(buttons);
    // By now the shell holds both the dialog and its tree, so project code that reads them finds
    // live widgets.
    project().createProjectFilesPanel();

    code().createDocks(this);
}

// Const on the window but not on the page: a const method of the window can still change the page
// through this reference. The pointer is dereferenced unchecked, so no call may come before the
// page is made.
CodeWorkspace &MainWindow::code() const
{
    return *codeWorkspaceController;
}

} // namespace studio
