#pragma once

// studio::BlocksPages: the main window's web pages. The code page's blocks
// editor and the 3D page (made and wired here), blocks and flowchart tabs,
// the flowchart menus, and the generated programs of block and flowchart
// robots made ready before a build or a run. It reaches the rest of the
// window only through its peers' interfaces, the shell's widgets it reads
// and the open project's plain state.

#include "core/ProgramLanguage.h"
#include "mainwindow/blocks/BlockBuildRecord.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/OpenProject.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ProjectPrograms.h"
#include "mainwindow/ShownProgram.h"
#include "mainwindow/WindowController.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/run2d/Run2DRules.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class QMainWindow;
class QWidget;

namespace studio {

class BlocksEditor;
class Simulation3DPage;
struct BlocksAnswerInputs;
enum class BlocksStep;

// State of the web pages.
struct BlocksState
{
    QMap<int, BlockBuildEntry> blockBuildCache; // robot id -> its last flowchart build since start
    bool handlingRequest = false;               // a request of the pages' own is being answered
};

// The peers the web pages call, every one made before the pages are. The
// links and the code page own their conversations with the pages: they call
// BlocksEditing, and the pages ask them through their signals. So does the
// 2D run: the pages read its state (run) and ask it through their signals.
struct BlocksPagesPeers
{
    WindowShell &window;
    OpenProject &project;
    ProjectPrograms &programs;
    ShownProgram &shown;
    const RunState &run;
    ProgramBuilding &builds;
    ArduinoPageControl &arduino;
};

class BlocksPages : public QObject, public WindowController, public BlocksEditing
{
    Q_OBJECT
public:
    // shell: the window's widgets as the shell makes them (read when used;
    // the pages made here go into its page pointers); project: the open
    // project's plain state, changed through ProjectPrograms; frame: the
    // window (parent of its questions, the owner of its menus and full-screen
    // state).
    BlocksPages(const ShellState &shell, const ProjectState &project, const BlocksPagesPeers &peers, QMainWindow *frame,
                QObject *parent = nullptr);
    ~BlocksPages() override;

    BlocksState &state() { return blocksState; }
    const BlocksState &state() const { return blocksState; }

    // WindowController: the pages run nothing of their own and hold no work
    // to ask about on closing.
    void stop() override {}
    bool isBusy() const override { return false; }
    bool mayClose() override { return true; }

    // The editor pages on show.
    BlocksEditor *blocksEditorInView() const;
    BlocksEditor *currentEv3BlocksEditor() const override;
    BlocksEditor *currentQlNativeBlocksEditor() const override;
    BlocksEditor *currentQueltaNativeBlocksEditor() const override;
    std::optional<ProgramLanguage> queltaNativeCodeLanguage() const override;
    BlocksEditor *currentDiagramEditor() const override;
    bool isSimulation3DActive() const override;
    Simulation3DPage *simulation3DPage() const;

    // Blocks and flowchart tabs.
    void openBlocks(const QString &path, const QString &controller) override;
    void openBlocks(const QString &path, const QString &controller, bool scene3D) override;
    void connectBlocksTab(BlocksEditor *editor, bool diagram);
    void runBlocksFileAction(BlocksEditor *tab, bool diagram, const QString &action);
    void exportGeneratedProgram(BlocksEditor *tab);
    void exportTabProgram(BlocksEditor *tab, bool python);
    void openDiagramExample(const QString &fileName);
    void createDiagram(const QJsonObject &document, const QString &suggestedName, const QString &examplePath);
    void updateDiagramMenu() override;
    // The flowchart menu's actions (children of the frame, hidden until a
    // flowchart is on show), registered with the page "blocks".
    void registerActions(ActionRegistry &registry);

    // The code page's blocks editor and the 3D page.
    // The code tab's blocks editor and the 3D page, made for the shell to hold.
    BlocksEditor *createVisualEditor();
    Simulation3DPage *createSimulation3DPage();
    void connectSimulation3DPage(Simulation3DPage *page);
    void connectVisualEditor();
    BlocksAnswerInputs blocksAnswerInputs(BlocksEditor *editor, bool pendingActionSet) const;
    // The theme in force to every web page: the blocks editors and the 3D page.
    void applyWebPagesTheme();
    // Cuts the pages' signals to this controller (the window is going).
    void detachFromWindow();

    // Generated programs of block and flowchart robots.
    void syncBlocksProgram();
    QString blockProgramPath(int robotId) const;
    bool prepareCurrentBlockProgram(const QString &generated) override;
    bool prepareBlockProgram(int robotId, const QString &generated);
    bool prepareDiagramProgram(int robotId, BlocksEditor *editor, const QJsonObject &robot, QString *error);
    bool prepareFieldPrograms() override;
    bool prepareAddedRobotProgram(QString *error, int robotId) override;

    // The blocks page's program request and the links' state it shows.
    bool requestVisualCompile(const QString &action) override;
    void ev3LinkChanged(bool connected, const QString &label) override;
    void queltaLinkChanged(bool connected, const QString &description) override;
    bool handlingBlocksRequest() const override;

signals:
    // A line for the output pane, which the code page keeps.
    void outputRequested(const QString &text);
    // What the pages ask of the links: connect (without the EV3 dialog), a
    // Quelta program checked (mode 0) or uploaded (1), the Quelta or SPIKE
    // program run, the link controls set again.
    void connectDeviceRequested();
    void queltaUploadRequested(BlocksEditor *editor, int mode, const QString &code);
    void queltaRunRequested();
    void spikePlayRequested();
    void connectionControlsChanged();
    // The program on show may offer other Compile, Upload and program menu
    // items: the code page sets its actions again.
    void codeActionsChanged();

    // What the pages ask of the code page: Compile, Upload, a build and
    // upload (or only the build), the program stopped on the device, a tab
    // saved (asCopy: as a copy), the program's or the project's ports, a 3D
    // model's program opened, a robot's port map chosen.
    void compileRequested();
    void uploadRequested();
    void buildAndUploadRequested(bool upload);
    void stopOnDeviceRequested();
    void programTabSaveRequested(QWidget *tab, bool asCopy);
    void programPortsRequested();
    void portsRequested();
    void modelProgramRequested(const QString &path, const QString &controller, const QString &robotId,
                               const QJsonValue &water, const QJsonObject &robot);
    void portMapSelectionRequested(const QString &robotId, const QString &selection);

    // What the pages ask of the 2D run (the run owns that conversation): the
    // workspace shown again, the action after the blocks compile set (empty:
    // none), the added robot's preparation under way or over, the run
    // started, stopped or stopped by the operator, and the run's start
    // (true) or its 2D build (false) after the blocks compile.
    void workspaceUiUpdateRequested();
    void pendingVisualActionRequested(const QString &action);
    void addedRobotPreparingRequested(bool preparing);
    void runStartRequested();
    void runStopRequested();
    void operatorStopRequested();
    void runAfterBlocksCompileRequested(bool start);

private:
    // The web pages' state; this controller is its one writer.
    BlocksState blocksState;
    // What the 3D page asks of the window.
    void provideBlocksBuffer(const QString &path, QJsonValue *buffer);
    void provideEditorBuffer(const QString &path, QJsonValue *buffer);
    void setSimulation3DFullscreen(bool enabled);
    // The steps of connectBlocksTab: what a tab's requests do.
    void startTabIn2D(const QPointer<BlocksEditor> &tab);
    void markBlocksTabModified(const QPointer<BlocksEditor> &tab);
    void compileBlocksTab(const QPointer<BlocksEditor> &tab, bool diagram, const QString &source);
    void uploadDiagramTab(const QPointer<BlocksEditor> &tab, const QString &source);
    void buildBlocksTabUpload(const QPointer<BlocksEditor> &tab, bool diagram);
    // The steps of connectVisualEditor: the page's state signals and its requests.
    void connectBlocksEditorState(BlocksEditor *editor);
    void connectBlocksEditorRequests(BlocksEditor *editor);
    // The controller's own routes of a page request; false when the window's
    // generic build (after preparing the block program) is to follow.
    bool routeBlocksStep(BlocksEditor *editor, BlocksStep step, bool upload, const QString &code);
    void answerBlocksCompile(BlocksEditor *editor, const QString &code);
    void answerBlocksUpload(BlocksEditor *editor, const QString &code);
    void answerBlocksRun2D(const QString &code);
    void showBlocksEditorError(BlocksEditor *editor, const QString &text);
    // The program on show goes to a SPIKE hub (as the links decide it).
    bool isSpikeProgram() const;
    // The steps of prepareAddedRobotProgram.
    struct AddedRobotPass;
    void markBlockProgramDone(int id, const QJsonObject &document);
    bool takeAddedRobotProgram(AddedRobotPass &pass, int id, QString *error);
    bool takeAddedRobotDiagram(AddedRobotPass &pass, int id, const QString &file, const QJsonObject &document,
                               const QJsonObject &robot, QString *error);
    bool takeAddedRobotBlocks(AddedRobotPass &pass, int id, const QString &file, const QJsonObject &document,
                              const QJsonObject &robot, QString *error);
    QString compileAddedRobotProgram(BlocksEditor *compiler, int id, ProgramKind kind, const QJsonObject &robot);
    // What the run's rules read.
    FieldView fieldView() const;

    const ShellState &shell;
    const ProjectState &project;
    WindowShell &window;
    OpenProject &openProject;
    ProjectPrograms &projectPrograms;
    ShownProgram &shownProgram;
    const RunState &run;
    ProgramBuilding &programBuilding;
    ArduinoPageControl &arduinoPage;
    QMainWindow *frame;
};

} // namespace studio
