#pragma once

// studio::BlocksPages: the main window's web pages. The code page's blocks
// editor and the 3D page (made and wired here), blocks and flowchart tabs,
// the flowchart menus, and the generated programs of block and flowchart
// robots made ready before a build or a run. It reaches the rest of the
// window only through BlocksPagesHost, the shell's widgets it reads and the
// open project's plain state.

#include "mainwindow/blocks/BlockBuildRecord.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WindowController.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>

class QMainWindow;
class QWidget;

namespace studio {

class BlocksEditor;
class Simulation3DPage;
struct BlocksAnswerInputs;

// What the web pages ask of the rest of the window. The defaults answer as
// a window with nothing open and nothing running.
class BlocksPagesHost
{
public:
    virtual ~BlocksPagesHost() = default;

    // The shell.
    virtual void showStatusMessage(const QString &text, int timeoutMs) { (void)text, (void)timeoutMs; }
    virtual void appendOutput(const QString &text) { (void)text; }
    virtual void setLightAppearance(bool light) { (void)light; }
    virtual void updateCodeActions() {}
    virtual void updateWorkspaceUi() {}
    virtual void updateWorkspaceModeControls() {}
    virtual void scheduleOnboarding() {}

    // The code page and its tabs.
    virtual bool isVisualEditorActive() const { return false; }
    virtual bool isController3DTabActive() const { return false; }
    virtual BlocksEditor *currentQueltaBlocksEditor() const { return nullptr; }
    virtual void showCodeWorkspace(bool visual) { (void)visual; }
    virtual QString currentCodeLanguage() const { return {}; }
    virtual QString pythonProgramFileName(const QString &path) const { return path; }
    // The program file's description; empty with *error set when it is not one.
    virtual QJsonObject readProgramInfo(const QString &path, QString *error)
    {
        (void)path, (void)error;
        return {};
    }
    virtual QString editorProgramPath() const { return {}; }
    virtual void configureProgramPorts() {}
    virtual void configurePorts() {}
    virtual void applyPortMapSelection(const QString &robotId, const QString &selection) { (void)robotId, (void)selection; }

    // The open project.
    virtual int robotForProgram(const QString &path) const { (void)path; return -1; }
    virtual bool robotProgramMatches(int robotId, const QString &path) const
    {
        (void)robotId, (void)path;
        return true;
    }
    virtual void assignProgramToRobot(bool to3D) { (void)to3D; }
    virtual void save() {}
    virtual bool saveCurrentWorkspace() { return true; }
    virtual bool saveProgramTab(QWidget *tab, bool asCopy) { (void)tab, (void)asCopy; return true; }
    virtual void newProject() {}
    virtual void openProgramDialog() {}
    virtual void openProjectDialog() {}
    virtual bool openProgram(const QString &path) { (void)path; return false; }
    virtual void createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                                    bool standardRobot)
    {
        (void)controller, (void)kind, (void)spikeProfile, (void)standardRobot;
    }
    virtual QString addProgramToProject(const QString &path) { return path; }
    virtual void restoreProgramMemory() {}
    virtual void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist)
    {
        (void)path, (void)cells, (void)persist;
    }
    virtual void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                                  const QJsonValue &water, const QJsonObject &robot)
    {
        (void)path, (void)controller, (void)robotId, (void)water, (void)robot;
    }

    // The builds and uploads.
    virtual void compile() {}
    virtual void upload() {}
    virtual void buildAndUpload(bool upload) { (void)upload; }
    virtual void buildVexProgram(bool upload, BlocksEditor *editor) { (void)upload, (void)editor; }
    virtual void buildT2C(bool upload, BlocksEditor *editor) { (void)upload, (void)editor; }
    virtual void buildEv3Visual(BlocksEditor *editor) { (void)editor; }
    virtual QString ev3VisualUploadLanguage() const { return {}; }
    virtual QString visualUploadLanguage() const { return {}; }
    virtual void showVisualUploadMenu() {}
    virtual void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
    {
        (void)document, (void)robot, (void)reply;
    }

    // The device links.
    virtual void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &source)
    {
        (void)editor, (void)mode, (void)source;
    }
    virtual void runQueltaProgram() {}
    virtual void connectDevice() {}
    virtual bool isSpikeProject() const { return false; }
    virtual void playSpikeProgram() {}
    virtual void stopOnDevice() {}

    // The 2D run and the flags the pages share with it.
    virtual void start2DSimulation() {}
    virtual void buildFor2D() {}
    virtual void stopByOperator() {}
    virtual void stopSimulation() {}
    virtual QString &pendingAction() { return ownPendingAction; }
    virtual bool &resumingAfterBlocksCompile() { return ownResuming; }
    virtual bool &addedRobotPreparationRunning() { return ownPreparing; }
    // Held while the pages answer a request of their own.
    virtual bool &handlingBlocksRequest() { return ownHandling; }

    // The Arduino page's part of the 3D page.
    virtual void connectArduinoToSimulation3DPage(Simulation3DPage *page) { (void)page; }

private:
    QString ownPendingAction;
    bool ownResuming = false;
    bool ownPreparing = false;
    bool ownHandling = false;
};

// State of the web pages.
struct BlocksState
{
    QMap<int, BlockBuildEntry> blockBuildCache; // robot id -> its last flowchart build since start
};

class BlocksPages : public QObject, public WindowController, private BlocksState
{
    Q_OBJECT
public:
    // shell: the window's widgets as the shell makes them (read when used;
    // the pages made here go into its page pointers); project: the open
    // project's plain state; frame: the window (parent of its questions,
    // the owner of its menus and full-screen state).
    BlocksPages(ShellState &shell, ProjectState &project, BlocksPagesHost *host, QMainWindow *frame,
                QObject *parent = nullptr);
    ~BlocksPages() override;

    BlocksState &state() { return *this; }
    const BlocksState &state() const { return *this; }

    // The editor pages on show.
    BlocksEditor *blocksEditorInView() const;
    BlocksEditor *currentEv3BlocksEditor() const;
    BlocksEditor *currentQlNativeBlocksEditor() const;
    BlocksEditor *currentQueltaNativeBlocksEditor() const;
    BlocksEditor *currentDiagramEditor() const;
    bool isSimulation3DActive() const;

    // Blocks and flowchart tabs.
    void openBlocks(const QString &path, const QString &controller);
    void openBlocks(const QString &path, const QString &controller, bool scene3D);
    void connectBlocksTab(BlocksEditor *editor, bool diagram);
    void runBlocksFileAction(BlocksEditor *tab, bool diagram, const QString &action);
    void exportGeneratedProgram(BlocksEditor *tab);
    void exportTabProgram(BlocksEditor *tab, bool python);
    void openDiagramExample(const QString &fileName);
    void createDiagram(const QJsonObject &document, const QString &suggestedName, const QString &examplePath);
    void updateDiagramMenu();
    // The flowchart menu's actions (children of the frame, hidden until a
    // flowchart is on show), registered with the page "blocks".
    void registerActions(ActionRegistry &registry);

    // The code page's blocks editor and the 3D page.
    QWidget *createVisualEditor();
    QWidget *createSimulation3DPage();
    void connectSimulation3DPage();
    void connectVisualEditor();
    BlocksAnswerInputs blocksAnswerInputs(BlocksEditor *editor, bool pendingActionSet) const;
    // The theme in force to every web page: the blocks editors and the 3D page.
    void applyWebPagesTheme();
    // Cuts the pages' signals to this controller (the window is going).
    void detachFromWindow();

    // Generated programs of block and flowchart robots.
    void syncBlocksProgram();
    QString blockProgramPath(int robotId) const;
    bool prepareCurrentBlockProgram(const QString &generated);
    bool prepareBlockProgram(int robotId, const QString &generated);
    bool prepareDiagramProgram(int robotId, BlocksEditor *editor, const QJsonObject &robot, QString *error);
    bool prepareFieldPrograms();
    bool prepareAddedRobotProgram(QString *error, int robotId);

private:
    ShellState &shell;
    ProjectState &project;
    BlocksPagesHost *host;
    QMainWindow *frame;
};

} // namespace studio
