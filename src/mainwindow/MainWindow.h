#pragma once

// studio::MainWindow: the studio's one main window. One class, defined across
// the files of src/mainwindow/ by concern:
//   MainWindow.cpp            construction, destruction, page wiring
//   MainWindowAppearance.cpp  icons, theme, interface submenus
//   MainWindowControls.cpp    run controls, code actions, toast
//   MainWindowDocks.cpp       docks
//   MainWindowMenus.cpp       main menus from the action registry, shortcuts, recent menu
//   MainWindowControllers.cpp the controllers in their stop, busy and close order
//   MainWindowDialogs.cpp     settings, about, presentations, feedback, graphs, help
//   MainWindowHome.cpp        home page
//   MainWindowOnboarding.cpp  screen fitting, onboarding, guided tour
//   devices/                  DeviceLinks, the EV3, Quelta and SPIKE links and
//                             Connect (members reached as deviceLinks().X)
//   MainWindowArduinoLink.cpp the window's side of the Arduino page
//                             (arduino/ArduinoPage.h holds the page itself)
//   MainWindowRun2DLink.cpp   the window's side of the 2D run
//                             (run2d/Run2DController.h holds the run itself)
//   MainWindowBlocksLink.cpp  the window's side of its web pages
//                             (blocks/BlocksPages.h holds the pages themselves)
//
// State lives in the plain structs of MainWindowState.h.
//
// Other names used for the same member (the name here holds):
//   pageStack, "main stack"              -> centralStack
//   addSourceFile                        -> addProjectFile (both kept; addSourceFile forwards)
//   confirmClose3DProgramTab             -> confirmSaveModelProgram (both kept; one forwards)
//   open3DProgramEditor                  -> openModelProgram (both kept; one forwards)
//   buildNxcFor2D                        -> buildNxcForNxt (both kept; one forwards)
//   unoHosts, unoRobotHosts              -> the Arduino robot host map of ArduinoPage
//   tr (the window's translation)        -> studio::Localization::tr
//   robotProgramFiles, robotProgramKinds, robotBlockProjects, robotBlockFiles,
//   robotSourceRoots -> programPaths, programKinds, blockDocuments, blockFiles,
//                       sourceRoots (ProjectState)
//   currentRobot / currentProgramFile / currentProgramKind
//                                        -> activeRobotId / entryProgramPath / programLanguage
//   restoringState                       -> loadingProject
//   projectFile, projectIsFolder         -> projectFilePath, folderProject
//   simulationBuildQueue, robotProcesses -> buildQueue, programProcesses (RunState, run2D().state())
//   command-tree handlers of the code commands -> applyCommandScope,
//     insertCommandItem, showCommandItemHelp, showCommandItemMenu, syncOutputToggle

#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/GuidedTour.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/run2d/Run2DController.h"
#include "mainwindow/blocks/BlocksPages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class QLayout;
class QBoxLayout;

namespace studio {

class BlocksEditor;
class CodeEditor;
class Ev3Link;
struct CodeRouteInputs;
struct BlocksAnswerInputs;
class Prompts;
class WindowControllers;
class DeviceLinks;

namespace arduino {
class SchematicDocument;
}

class MainWindow : public QMainWindow,
                   protected ShellState,
                   protected ProjectState,
                   protected CodeState
{
    Q_OBJECT
public:
    enum CentralPage { HomePage = 0, WorkspacePage = 1 };
    enum WorkspaceTab { CodeTab = 0, Simulation2DTab = 1, Simulation3DTab = 2 };

    // The services are the studio's providers (made in main): every world,
    // command set and import of the window gets them, and every question
    // goes through their prompts. A non-interactive window (screenshot mode)
    // never starts its guided tour.
    explicit MainWindow(const Services &services, QWidget *parent = nullptr, bool interactive = true);
    ~MainWindow() override;

    // ---- Access for main and tests ----
    bool isInteractive() const;
    QStackedWidget *centralStack() const;
    QTabWidget *workspaceTabs() const;
    Prompts *promptService() const;
    const Services &services() const;
    // The open project's robots, programs and active robot.
    const ProjectModel &projectModel() const;
    // The controllers.
    DeviceLinks &deviceLinks() const;
    Run2DController &run2D() const;
    BlocksPages &blocks() const;
    // Shows the text in the status bar for the given time.
    void showStatusMessage(const QString &text, int timeoutMs = 8000);

    // ==== Main window shell ====
    // Appearance
    void applyAppearance();
    void setLightAppearance(bool light);
    void addInterfaceMenus(QMenu *menu, bool withObjectNames);
    void refreshCommandAppearance();
    void styleSimulationControls(QWidget *container);
    // Tool bars
    QToolButton *createToolButton(const QString &iconName, const QString &tooltip, const QString &objectName);
    // Controls and feedback
    void updateConnectionControls();
    void updateSimulationButtons();
    void updateModelTimeLabel();
    void showRuntimeError(const QString &text);
    void showToast(const QString &text, const QString &objectName = QString());
    void showProgramUploadedToast();
    void updateCodeActions();
    // Docks and menus
    void createDocks();
    void createMenus();
    void addRecentProjectsMenu(QMenu *parent, const QString &objectName);
    void rememberCircuitProjectFile(const QString &path);
    // Dialogs
    void showApplicationSettings();
    void showSettingsDialog();
    void showAbout();
    int presentationForContext() const;
    void showPresentation(int deck, QWidget *parent);
    void showFeedbackDialog();
    void showGraphs();
    void showHelp();
    // Home
    QWidget *welcomePage();
    void rebuildWelcomePage();
    void goHome();
    // Fitting, onboarding, tour
    void fitToScreen();
    bool onboardingEnabled() const;
    void setOnboardingEnabled(bool enabled, bool reset);
    void scheduleOnboarding();
    void startGuidedTourForCurrentMode();
    void stopGuidedTour();

    // ==== Project and code commands ====
    // Projects
    bool activateCachedProjectForRobot(int robotId);
    void activateNewProject(const QString &projectFile, const QString &programPath, const QString &controller,
                            const QString &spikeProfile, const QMap<QString, QString> &programControllers,
                            const QStringList &assets, bool bindDirectly = false, bool addStandardRobot = true);
    QString addProgramToProject(const QString &path);
    void addProjectFile();
    void addSourceFile();
    void addProjectResources();
    void addRecentProject(const QString &path);
    void captureFolderWorkspace();
    void chooseWorkingFolder();
    void clearFolderWorkspacePaths();
    void closeEditorTabs(bool all);
    void closeProject();
    bool collectProjectEdits(QJsonObject *edits);
    bool confirmSaveAllOnClose();
    bool confirmSaveModelProgram(QWidget *tab);
    bool confirmClose3DProgramTab(QWidget *tab);
    void createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                            bool standardRobot);
    void createProjectFilesPanel();
    void deleteRecentProject(const QString &path);
    QString editorProgramPath() const;
    QJsonObject embeddedPrograms(const QString &projectFolder, const QJsonObject &manifest) const;
    QWidget *findCachedProgramTab(const QString &path);
    bool hasController3DTabs() const;
    bool importQlFolder(const QString &folder, const QString &mainProgram, const QString &controller);
    bool importTorvelProject(const QString &path);
    bool isFolderWorkspaceModified() const;
    bool isFolderWorkspaceOpen() const;
    bool isSwitchingDocuments() const;
    void listWorkingFolder(QTreeWidgetItem *item);
    bool maybeSave();
    void newProject();
    void openFilesPanelEntry(const QString &path);
    void openPanelItem(const QString &kind, const QString &path);
    bool openProgram(const QString &path);
    void openProgramDialog();
    bool openProgramFiles(const QStringList &paths, const QString &current);
    // Opens a project, field, program or circuit file by its kind; reports
    // its own failures to the user.
    void openProject(const QString &path);
    void openProjectDialog();
    bool openWorkingFolder(const QString &path);
    void openWorkspaceFolder();
    bool placeProgramInFolderWorkspace(const QJsonObject &scene, const QString &programIdentity,
                                       const QString &sharedScene, QJsonObject *sceneToLoad, QString *error);
    // Whether a document carrying that shared scene id joins the field on show.
    bool joinsFolderWorkspace(const QString &sharedScene) const;
    // A document that does not join starts a workspace of its own: nothing of
    // the field on show is kept or merged.
    void startOwnFolderWorkspace(const QJsonObject &scene, const QString &programIdentity, const QString &sharedScene);
    FolderWorkspaceState &folderWorkspaceState();
    // The snapshot's program bindings, file lists and field settings put back into the window.
    void takeFolderWorkspaceBindings(const FolderWorkspaceSnapshot &snapshot);
    bool isFolderWorkspaceActive() const;
    QString activeDocumentKey() const;
    QString programController(const QString &path) const;
    QJsonArray programMemoryCells(const QString &path, const QJsonArray &fallback) const;
    QJsonObject projectManifest() const;
    bool readProject(const QString &manifestPath, const QJsonObject &manifest);
    void refreshFiles();
    bool relocateProject(bool mayAsk);
    void rememberFolderWorkspaceRobots(const QString &projectPath);
    void resetProject(const QString &projectFolder, const QString &projectFile);
    bool restoreCachedProject(const QString &key);
    bool restoreEmbeddedPrograms(const QJsonObject &embedded);
    void restoreFolderWorkspace();
    void restoreProgramMemory();
    void save();
    bool saveAllPrograms();
    bool saveCurrentWorkspace();
    // Saves one tab in place or as a copy; the copy's path goes to copyPath.
    bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged = false, QString *copyPath = nullptr);
    bool saveProject(const QString &path);
    bool saveProjectAs();
    void setProgramController(const QString &path, const QString &controller);
    void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist);
    QString sharedSceneId() const;
    void showNewProjectDialog(const QString &platform);
    void showProjectFiles();
    void showProjectFilesDialog();
    void showWaterProjectDialog();
    bool stashCurrentProject();
    bool switchToProject(const QString &pathOrKey);
    bool writeBundle(const QString &path, QString *error);
    bool writeProject(const QString &manifestPath, const QJsonObject *edits = nullptr);
    // Program tabs, editors and output
    void appendOutput(const QString &text);
    QString currentProgramPath() const;
    CodeEditor *currentCodeEditor() const;
    BlocksEditor *currentQueltaBlocksEditor() const;
    bool isController3DTabActive() const;
    bool isVisualEditorActive() const;
    void openBlocksFile(const QString &path, const QString &controller);
    void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                          const QJsonValue &water, const QJsonObject &robot);
    void open3DProgramEditor(const QString &path, const QString &controller, const QString &robotId,
                             const QJsonValue &water, const QJsonObject &robot);
    bool openSource(const QString &path, const QString &controller);
    QJsonObject readProgramInfo(const QString &path, QString *error);
    void showCodeWorkspace(bool visual);
    // Rewrites the device and port-name blocks of all code tabs (or of the
    // one at onlyPath), all or nothing; false after the first failure.
    bool updateEditorDeviceHeaders(bool interactive = true, const QString &onlyPath = QString());
    // Puts a new text into the editor by replacing only what differs, as one
    // undo step, keeping the cursor and selection.
    void replaceEditorText(CodeEditor *editor, const QString &text);
    void updateWorkspaceModeControls();
    // Command tree and help
    void applyBasicCommandFilter();
    void applyCommandScope();
    void commandContextTitle();
    void insertCommandItem(QTreeWidgetItem *item, int column);
    void refreshCommandTree();
    void refreshEditorCommands();
    void showCommandItemHelp(QTreeWidgetItem *item);
    void showCommandItemMenu(const QPoint &position);
    void syncOutputToggle(bool visible);
    // Builds, uploads and links
    void buildAndUpload(bool upload);
    bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload);
    void buildEv3Python(const QString &sourcePath, bool upload);
    void buildEv3Visual(BlocksEditor *editor);
    void buildNxcForNxt(bool upload);
    void buildNxcFor2D(bool upload);
    void buildT2C(bool upload, BlocksEditor *editor);
    void buildVexProgram(bool upload, BlocksEditor *editor = nullptr);
    void compile();
    void compileVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply);
    void configureProgramMemory();
    void configureProgramPorts();
    void configurePorts();
    void configureVexPorts(int robotId, BlocksEditor *blocks, CodeEditor *code);
    void editPortDevices(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                         const std::function<bool(const QJsonObject &)> &apply);
    void editVexPorts(const QJsonObject &robot, BlocksEditor *blocks,
                      const std::function<bool(const QJsonObject &)> &apply, CodeEditor *code);
    QString ev3VisualUploadLanguage() const;
    void handleVexScriptOutput(const QJsonObject &runContext, bool ok, const QString &message);
    void onBuildFinished(bool ok, const QString &resultFile, int target);
    void prepareBuildManager(int robotId);
    bool prepareUploadFile(QString *path, QString *source);
    void probeVexBrain();
    void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply);
    void resolveBuildDiagnostic(const QString &output);
    QStringList robotBuildSources(int robotId) const;
    QJsonObject robotDeviceConfiguration(int robotId) const;
    void runOnDevice();
    bool saveEv3Program(const QByteArray &bytes, const QString &path);
    void showBrickToolchainSetup(const QString &reason, const QString &command);
    void showCompilerSettings();
    void showInstallationIncomplete(const QString &text);
    void showToolSettings();
    void showVisualUploadLanguageMenu();
    void showVisualUploadMenu();
    void startVexScript(const QStringList &arguments, const QString &successMessage, bool talksToBrain);
    void stopOnDevice();
    QMenu *updateEv3VisualUploadLanguages();
    QMenu *updateT2VisualUploadLanguages();
    void upload();
    void uploadEv3Vm(const QByteArray &bytecode, const QString &name);
    bool uploadToEv3(const QString &programFile, const QString &programName);
    // Largest program source that opens in a tab.
    static constexpr qint64 maxSourceFileSize = 128 * 1024 * 1024;
    QMenu *vexUploadSlotsMenu();
    QString visualUploadLanguage() const;

    // ==== 2D workspace ====
    void addRobotsFromProject(const QString &path);
    int addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile);
    // Moves a just-added robot off other robots and blocking items; the id back.
    int clearNewRobotPlace(int robotId);
    void applyFieldSelection();
    // The 3D page's devices-and-ports request for one of its robots.
    void applyPortMapSelection(const QString &robotId, const QString &selection);
    void assignProgramToRobot(bool to3D);
    bool assignRobotProgram(int robotId, const QString &path);
    void clearField();
    QWidget *configurationPage();
    void copyFieldToPersonal();
    void createOrOpenRobotProgram(int mode);
    QString currentCodeLanguage() const;
    QString currentPlatform() const;
    void editTask();
    bool isBusy() const;
    void newField();
    void openFieldDialog();
    void openFieldFile();
    void openRobotConstruction();
    void openRobotProgram(int robotId);
    QString pythonProgramFileName(const QString &path) const;
    void refreshFieldPresets();
    void refreshRobotSelector(int robotId);
    void rememberRobotSet();
    void removePersonalField();
    void removeSelectedRobot();
    bool requireDiagramRobot();
    void restoreFolderWorkspaceScene();
    void restoreRobotSets(const QJsonObject &sets);
    int robotForProgram(const QString &path) const;
    QString robotNameForProgram(const QString &path) const;
    QJsonObject robotProfileForProgram(QWidget *editor) const;
    bool robotProgramMatches(int robotId, const QString &path) const;
    QString robotProgramPath(int robotId) const;
    QJsonObject robotSetsJson() const;
    void saveFieldAs();
    void saveFieldToMyFields();
    void saveFieldToPersonal();
    void saveRobotConstruction();
    void sendProgramTo2D(const QString &path, const QString &controller);
    void show2DSimulation();
    void show3DModel();
    void showAddRobotDialog(const QString &controller);
    void showWaterRobots();
    void shuffleFieldVariant();
    QWidget *simulationPage();
    void stopAll();
    void switchActiveRobot(int robotId);
    void syncFieldControls();
    void syncFolderWorkspaceField();
    void unbindRobotProgram(int robotId);
    void updateFieldPresetButtons();
    void updateRobotMemoryTab();
    void updateRobotPanel();
    void updateWorkspaceUi();
    void scheduleOutputEnd();
    // The 2D run's Python runner connected (run2d/Run2DPythonRobots.cpp).
    void connectPythonRunner();
    QString nxcBuildSource(int robotId) const;

    // Forwarders to BlocksPages kept while other pages move
    BlocksEditor *currentEv3BlocksEditor() const;
    BlocksEditor *currentQlNativeBlocksEditor() const;
    BlocksEditor *currentQueltaNativeBlocksEditor() const;
    BlocksEditor *currentDiagramEditor() const;
    bool isSimulation3DActive() const;
    void openBlocks(const QString &path, const QString &controller);
    void openBlocks(const QString &path, const QString &controller, bool scene3D);
    void updateDiagramMenu();
    bool prepareFieldPrograms();
    bool prepareAddedRobotProgram(QString *error, int robotId);
    bool prepareCurrentBlockProgram(const QString &generated);

    // ==== Arduino workspace ====
    ArduinoPage &arduinoPage() const;
    // Switches to the Arduino circuits page, opening the circuit project at path.
    void openArduinoWorkspace(const QString &path, int flag);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The native EV3 build of a translated program, uploaded as uploadName when upload is set.
    void startEv3NativeBuild(int robot, const QJsonObject &configuration, const QString &uploadName, bool upload,
                             const QString &source, const QString &folder, const QString &programText);
    void buildNavigationBar();
    void buildCodePage();
    void connectWorldSounds();
    void followCentralPage(int index);
    void followWorkspaceTab(int index);
    void followEditorTab(int index);
    void followSystemColourScheme();
    void closeEditorTab(int index);
    // Project opening: a field document, and a "pellamy-project" description.
    void openFieldDocument(const QString &path, const QJsonObject &document);
    void restoreDescription(const QString &path, const QString &folder, const QJsonObject &document);
    bool describeImportedPrograms(QJsonObject *document, QString *folder);
    void selectRobotInPicker(int robotId);
    static bool tabIsModified(QWidget *tab);
    static QString presentationsDirectory();
    void editCommand(const QString &name);
    void saveProgramCopy();
    void saveAsRouted();
    void togglePause();
    void markTourCompleted();
    QString currentTourMode() const;
    QList<GuidedTour::Step> tourSteps(const QString &mode) const;
    // Code commands (MainWindowCode*.cpp).
    void connectCodeCommands();
    void showCommandHelp(const QString &id, const QJsonObject &entry);
    int chosenRobotId() const;
    void reportProgramMismatch();
    void fillCodeRouteInputs(CodeRouteInputs *in);
    void requestBlocksProgram(bool compileOnly);
    void requestDiagramCompile(BlocksEditor *editor);
    QString routeProgramFile(const QString &sourcePath) const;
    void pythonRoute(bool upload, const QString &controller, const QString &sourcePath);
    bool queltaLinkBusy() const;
    QJsonObject programCellMap(const QString &path, const QJsonObject &fallback) const;
    void editRobotMemory(const QJsonObject &cells);
    void ev3Route(bool upload, const QString &controller, const QString &sourcePath);
    bool offerUploadRecovery(QString *path, bool openHere, const QString &reason);
    bool writeDeviceBlock(int writer, const QString &text, const QJsonObject &robot, bool python, QString *out,
                          bool *changed, QString *error);
    // The concerns in the order stopAll, isBusy and closing go through them.
    void registerControllers();
    std::unique_ptr<WindowControllers> controllers;
    // The Arduino page and its link to the window (MainWindowArduinoLink.cpp).
    friend class MainWindowArduinoLink;
    void createArduinoPage();
    ArduinoPage *arduinoPageController = nullptr;
    std::unique_ptr<ArduinoPageHost> arduinoPageLink;
    // The 2D run and its link to the window (MainWindowRun2DLink.cpp).
    friend class MainWindowRun2DLink;
    void createRun2D();
    RunState &runState() const;
    Run2DController *run2DController = nullptr;
    std::unique_ptr<Run2DHost> run2DLink;
    // The web pages and their link to the window (MainWindowBlocksLink.cpp).
    friend class MainWindowBlocksLink;
    void createBlocksPages();
    BlocksPages *blocksPagesController = nullptr;
    std::unique_ptr<BlocksPagesHost> blocksPagesLink;
};

// The largest client size that fits an available screen area with the
// window frame's extra size; at least 1 x 1.
QSize fittingClientSize(const QSize &available, const QSize &frameExtra);
// The minimum size a page asks for: the workspace (and the Arduino page),
// another page, or the home page.
QSize pageMinimumSize(bool workspaceOrArduino, bool home);

// The settings dialog's download link: an https anchor, escaped; any other
// address gives the plain caption.
QString downloadPageLinkHtml(const QString &address);

// The changelog of :/home/changelog.json in a modal dialog.
void showChangelogDialog(QWidget *parent, const QString &title, bool english);

// The path of a folder under the installation's resources (the build-time
// source tree's when the installation has none).
QString resourceDirectory(const QString &name);
// The EV3 WSL setup script and its instructions, or empty.
QString findEv3SetupScript();
QString findEv3ToolchainInstructions();

// Grabs the whole widget and saves it; the format follows the file's suffix.
void saveWidgetScreenshot(QWidget *widget, const QString &path);

} // namespace studio
