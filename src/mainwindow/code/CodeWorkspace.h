#pragma once

// studio::CodeWorkspace: the code page of the main window. The program tabs
// and their queries, the editors (opening, saving one tab, closing, device
// headers, minimal text replacement), the output pane, Compile (F7) and
// Upload (F6) over the CodeRoutes tables, the EV3 build results and upload,
// Start and Stop on the device, build sources and project resources. It
// holds its state (CodeState) and reaches the rest of the window only
// through the shell (WindowShell), the other controllers' interfaces, the
// shell's services and widgets it reads and the open project's plain state.

#include "core/ProgramLanguage.h"
#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/RunBuildSources.h"
#include "mainwindow/CodeEditing.h"
#include "mainwindow/ConnectionControls.h"
#include "mainwindow/DeviceLinking.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/OutputPane.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ProjectPrograms.h"
#include "mainwindow/ShownProgram.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/run2d/Run2DRules.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QDialogButtonBox;
class QFile;
class QLabel;
class QMainWindow;
class QPlainTextEdit;
class QDockWidget;
class QPoint;
class QPushButton;
class QProcess;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace studio {

class ActionRegistry;
class BlocksEditor;
class CodeEditor;
struct CodeActionsInput;
struct CodeActionsPlan;
struct CodeRouteInputs;
struct CommandTreeState;

// State of the code commands: builds, uploads, links and their dialogs.
struct CodeState
{
    bool followingTab = false; // a program tab is bringing its robot into the picker
    bool uploadAfterBuild = false;
    QString pendingLauncherProject;
    QString pendingUploadName;
    QString lastEv3Artifact;
    QString lastToolchainReason;
    QString lastInstallationMessage;
    QPointer<QDialog> toolchainSetupDialog;
    QPointer<QWidget> installationNotice;
    // The output views show the end once per turn of the event loop.
    bool outputEndPending = false;
    // Widgets the code page makes and alone writes: the commands tree and
    // its scope button, the code tool bar.
    // The commands dock (its tree) and the output dock with its pane.
    QDockWidget *commandsDock = nullptr;
    QDockWidget *outputDock = nullptr;
    QPlainTextEdit *outputPane = nullptr;
    QTreeWidget *commandsTree = nullptr;
    QPushButton *commandScope = nullptr;
    QWidget *codeToolbar = nullptr;
    // The link controls of the tool bar (the links write them through the shell).
    QPushButton *connectButton = nullptr;
    QToolButton *startButton = nullptr;
    QToolButton *stopButton = nullptr;
    QToolButton *uploadButton = nullptr;
    // On the code tool bar: the memory cells button, the program's binding
    // and the minimap button.
    QPushButton *memoryButton = nullptr;
    QLabel *programBindingLabel = nullptr;
    QToolButton *minimapButton = nullptr;
};

// The source of a resource folder: the installation's, else the build-time
// source tree's.
QString resourceDirectory(const QString &name);
// The EV3 WSL setup script and its instructions, or empty.
QString findEv3SetupScript();
QString findEv3ToolchainInstructions();

class CodeWorkspace : public QObject, public CodeEditing, public RunBuildSources, public OutputPane
{
    Q_OBJECT
public:
    // shell: the window's services, parts and widgets as the shell makes them
    // (read when used, so they may come after this controller); project: the
    // open project's plain state, changed through the project's interfaces;
    // window: what only the shell does; frame: the parent of its questions
    // and the root its editors are found under.
    CodeWorkspace(const ShellState &shell, const ProjectState &project, WindowShell &window, QWidget *frame,
                  QObject *parent = nullptr);
    ~CodeWorkspace() override;

    // The controllers made after this page, wired once they all exist and
    // before any command runs.
    struct Peers
    {
        // What the 2D run's rules read of the project.
        const ProjectPrograms &programs;
        const ShownProgram &shown;
        // The 2D run's state, read by the run's rules.
        const RunState &run;
        BlocksEditing &blocks;
        ProgramBuilding &building;
        ArduinoPageControl &arduino;
        DeviceLinking &links;
    };
    void connectPeers(const Peers &peers);

    // The state, for the window and tests.
    CodeState &state() { return codeState; }
    const CodeState &state() const { return codeState; }

    // Compile and Upload, registered with the code page.
    void registerActions(ActionRegistry &registry);
    // The build manager's reports and the code tool bar's buttons.
    void connectCodeCommands();

    // Largest program source that opens in a tab.
    static constexpr qint64 maxSourceFileSize = 128 * 1024 * 1024;

    // ---- Tabs, editors and output ----
    CodeEditor *currentCodeEditor() const override;
    QString currentProgramPath() const override;
    bool hasController3DTabs() const;
    bool isController3DTabActive() const override;
    void appendOutput(const QString &text) override;
    void scheduleOutputEnd() override;
    void clearOutput() override;
    void appendOutputLines(const QString &lines) override;
    bool hasOutputPane() const override;
    bool outputShownIn(const QPlainTextEdit *view) const override;
    // Saves one tab in place or as a copy; the copy's path goes to copyPath.
    bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged = false, QString *copyPath = nullptr) override;
    bool confirmSaveModelProgram(QWidget *tab);
    void closeEditorTabs(bool all) override;
    bool openSource(const QString &path, const QString &controller) override;
    void refreshEditorCommands() override;
    bool writeDeviceBlock(int writer, const QString &text, const QJsonObject &robot, bool python, QString *out,
                          bool *changed, QString *error);
    // Rewrites the device and port-name blocks of all code tabs (or of the
    // one at onlyPath), all or nothing; false after the first failure.
    bool updateEditorDeviceHeaders(bool interactive = true, const QString &onlyPath = QString()) override;
    // Puts a new text into the editor by replacing only what differs, as one
    // undo step, keeping the cursor and selection.
    void replaceEditorText(CodeEditor *editor, const QString &text);
    void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                          const QJsonValue &water, const QJsonObject &robot);
    QTabWidget *editorTabs() const;
    bool handlingBlocksRequest() const override;

    // ---- Compile, Upload and the device ----
    int chosenRobotId() const;
    void reportProgramMismatch();
    void fillCodeRouteInputs(CodeRouteInputs *in);
    void upload();
    void compile();
    void requestBlocksProgram(bool compileOnly);
    void requestDiagramCompile(BlocksEditor *editor);
    void buildAndUpload(bool upload);
    QString routeProgramFile(const QString &sourcePath) const;
    void pythonRoute(bool upload, const QString &controller, const QString &sourcePath);
    bool queltaLinkBusy() const;
    void ev3Route(bool upload, const QString &controller, const QString &sourcePath);
    bool prepareUploadFile(QString *path, QString *source);
    bool offerUploadRecovery(QString *path, bool openHere, const QString &reason);
    void resolveBuildDiagnostic(const QString &output) override;
    void onBuildFinished(bool ok, const QString &resultFile, int target);
    void runOnDevice();
    void stopOnDevice();
    QStringList robotBuildSources(int robotId) const override;
    QJsonObject robotDeviceConfiguration(int robotId) const;
    void prepareBuildManager(int robotId) override;
    // The upload and the launcher project waiting for a build.
    void setPendingUpload(const QString &name, bool upload);
    void setPendingLauncherProject(const QString &name);
    void dropPendingUpload();
    void syncMinimapButton() override;
    void showProgramBinding(const QString &text, bool memoryVisible) override;
    QDockWidget *commandsDock() const override;
    QDockWidget *outputDock() const override;
    bool uploadToEv3(const QString &programFile, const QString &programName);
    void addProjectResources() override;

    // ---- Code actions ----
    // Compile, Upload, Save and the program menu set for the program on
    // show, then the controls that follow them.
    void updateCodeActions();

    // ---- The page: its tool bar, closing a tab, the docks ----
    // The code tool bar and the page around the shell's editor tabs.
    QWidget *buildCodePage();
    // A program tab brought forward brings its robot into the robot picker.
    void followEditorTab(int index);
    void closeEditorTab(int index);
    // A code tab by its editor; a blocks tab by its "modified3D" marker.
    static bool tabIsModified(QWidget *tab);
    // The commands and output docks of the window.
    void createDocks(QMainWindow *window);

    // ---- Command tree and help ----
    void refreshCommandTree() override;
    void applyBasicCommandFilter();
    void commandContextTitle();
    void applyCommandScope();
    void insertCommandItem(QTreeWidgetItem *item, int column);
    void showCommandItemHelp(QTreeWidgetItem *item);
    void showCommandHelp(const QString &id, const QJsonObject &entry);
    void showCommandItemMenu(const QPoint &position);
    void syncOutputToggle(bool visible);

    // ---- Devices and ports ----
    void configureProgramPorts();
    void configurePorts() override;
    void configureVexPorts(int robotId, BlocksEditor *blocks, CodeEditor *code);
    void editPortDevices(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                         const std::function<bool(const QJsonObject &)> &apply);
    void editVexPorts(const QJsonObject &robot, BlocksEditor *blocks,
                      const std::function<bool(const QJsonObject &)> &apply, CodeEditor *code);
    // The 3D page's devices-and-ports request for one of its robots.
    void applyPortMapSelection(const QString &robotId, const QString &selection);

    // ---- Memory cells ----
    QJsonObject programCellMap(const QString &path, const QJsonObject &fallback) const;
    void configureProgramMemory();
    void updateRobotMemoryTab() override;
    void editRobotMemory(const QJsonObject &cells) override;

    // ---- Toolchain and tool dialogs ----
    void showBrickToolchainSetup(const QString &reason, const QString &command);
    void showInstallationIncomplete(const QString &text);
    void showToolSettings();
    void showCompilerSettings();
    // The EV3 toolchain setup dialog's widgets that its steps share.
    struct ToolchainSetupParts
    {
        QPlainTextEdit *commandBox = nullptr;
        QLabel *status = nullptr;
        QPushButton *launch = nullptr;
        QPushButton *copy = nullptr;
        QPushButton *settings = nullptr;
        QPushButton *instructions = nullptr;
        QPushButton *retry = nullptr;
        QDialogButtonBox *buttons = nullptr;
    };

    // The link buttons of the code tool bar show what the device links report.
    void showLinkControls(const LinkControls &controls);

private:
    // The code commands' state; this controller is its one writer.
    CodeState codeState;
    // The EV3 toolchain setup dialog's buttons wired: copy, settings,
    // instructions and the retry of the upload.
    void connectToolchainSetup(QDialog *dialog, const ToolchainSetupParts &parts);
    // The steps of updateCodeActions: what the plan reads about the program
    // on show, and the plan put on the actions and menus.
    CodeActionsInput codeActionsInput();
    void applyCodeActionsPlan(const CodeActionsPlan &plan);
    // The steps of showToolSettings: the NXC and the Python tools.
    void showNxcToolSettings();
    void showPythonToolSettings();
    // The steps of openSource: a tab made current (a 3D model's program keeps its controller), the tab already
    // open or parked for the path, and a new editor with the file's text, its live checks and its tab title.
    void activateSourceTab(QWidget *tab, const QString &controller);
    bool showOpenSourceTab(const QString &path, const QString &controller);
    CodeEditor *newSourceEditor(const QString &path, const QString &controller, QFile &file);
    // The editor's live checks: C++ by the platform's compiler, Python by
    // the runner's checker; answers for a closed editor are dropped.
    void checkSourceLive(CodeEditor *editor, quint64 revision, const QString &source, const QStringList &commands);
    void connectSourceTabTitle(CodeEditor *editor);
    // The steps of configurePorts.
    bool configureSceneRobotPorts(const QString &path, bool tab3D, BlocksEditor *blocks, CodeEditor *code);
    void configureFreeProgramPorts(const QString &path, bool tab3D, BlocksEditor *blocks, CodeEditor *code);
    void configureFieldRobotPorts(int robotId, const QJsonObject &robot, const QString &path, const QString &title,
                                  BlocksEditor *blocks, CodeEditor *code);
    // The steps of ev3Route: the programs and project saved and diagnostics
    // cleared; a BASIC program compiled (true: the route ends there, its
    // bytecode saved and sent or its error shown; else `file` becomes the C++
    // the translator wrote, with its ports); the brick build started.
    bool saveBeforeEv3Route();
    bool compileEv3Basic(bool upload, QString &file, const QString &buildFolder, const QString &baseName,
                         QJsonObject &ports);
    void startEv3Build(bool upload, const QString &file, const QString &buildFolder, int robot,
                       const QStringList &extra, const QJsonObject *basicPorts);
    DeviceLinking &deviceLinks() const;
    // The 2D run's state, or null until the 2D run is wired.
    const RunState *runState() const;
    // The state the run's rules answer the page's questions over.
    FieldView fieldView() const;
    BlocksEditing &blocksEditing() const;
    ProgramBuilding &building() const;
    ArduinoPageControl &arduinoPage() const;
    // False when the flowchart on show has no field robot (the user is told);
    // else its robot is asked to become the active one.
    bool requireDiagramRobot();

    const ShellState &shell;
    const ProjectState &project;
    // Board catalogues and VEX device choices of the command tree.
    std::unique_ptr<CommandTreeState> commandTree;
    WindowShell &window;
    // Empty until connectPeers.
    std::optional<Peers> peers;
    QWidget *frame;
    // The project's answers through the requests below.
    bool saveAllProgramsOfProject();
    bool saveProjectAt(const QString &path);
    bool relocateProjectAsking();
    bool listInProject(const QString &path);
    QWidget *takeCachedProgramTab(const QString &path);

signals:
    // What the page asks of the 2D run (the run owns the run): its buttons,
    // the action after the blocks compile (empty: none), its 2D build, a
    // robot picked for the tab on show, the workspace shown again, the
    // robot tab refreshed, and its program lines flushed before the page's.
    void runButtonsUpdateRequested();
    void pendingVisualActionRequested(const QString &action);
    void build2DRequested();
    void robotPickRequested(int robotId);
    void workspaceUiUpdateRequested();
    void robotPanelUpdateRequested();
    void programOutputFlushRequested();
    // The flowchart on show runs on this field robot: picked and made active.
    void diagramRobotRequested(int robotId);
    // What the page asks of the project (the project owns their
    // conversation): the project modified, a resource listed, the folder
    // workspace's bindings kept, the files panel refreshed, a program's
    // memory cells kept, the code workspace shown and its mode controls
    // brought up to date.
    void projectModificationRequested();
    void assetListingRequested(const QString &path);
    void folderWorkspaceCaptureRequested();
    void filesRefreshRequested();
    void programMemoryCellsChangeRequested(const QString &path, const QJsonArray &cells, bool persist);
    void codeWorkspaceShowRequested(bool visual);
    void workspaceModeControlsUpdateRequested();
    // What the page asks of the project and needs answered at once (signals
    // connected directly, the answer written through the pointer): every
    // changed program saved, the project saved at path, a moved project found
    // again, a file listed among the project's, a parked project's tab taken.
    void programsSaveRequested(bool *saved);
    void projectSaveRequested(const QString &path, bool *saved);
    void projectRelocationRequested(bool mayAsk, bool *found);
    void projectFileListingRequested(const QString &path, bool *listed);
    void cachedProgramTabRequested(const QString &path, QWidget **tab);
};

} // namespace studio
