#pragma once

// studio::ProjectController: the open project of the main window. Open,
// save, bundles, the recent list and its trash, unsaved work, open projects
// and the folder workspace. It is the one writer of the project's plain
// state (ProjectState), which the project model and the other controllers
// read as a const reference and change through its interfaces' operations,
// and reaches the rest of the window only through the shell (WindowShell),
// the other controllers' interfaces and the shell's services and widgets it
// reads.

#include "core/ProgramKind.h"
#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"
#include "mainwindow/ProjectModel.h"
#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/CodeEditing.h"
#include "mainwindow/OpenProject.h"
#include "mainwindow/OutputPane.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ProjectBuildRecords.h"
#include "mainwindow/ProjectPrograms.h"
#include "mainwindow/ProjectSaving.h"
#include "mainwindow/ShownProgram.h"
#include "mainwindow/WindowController.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/project/ProjectRecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace studio {

class ActionRegistry;
class CodeEditor;
struct FieldView;
struct RunState;
struct FolderWorkspaceState;
struct FolderWorkspaceSnapshot;
struct CachedProject;
struct ShellState;

// Project state: the open project, its programs and robots. Filled in by the
// project commands; the names are the ones the project description record is
// built from (describeProject).
struct ProjectState
{
    QString projectFilePath;  // open bundle, manifest or description file
    QString projectFolder;    // base of every relative path of the project
    QString entryProgramPath; // absolute; empty for a field-only project
    // The current program's kind.
    ProgramKind programLanguage = ProgramLanguage::Cpp;
    QString workspaceFolder; // folder opened in the files panel without a project file
    bool folderProject = false;
    bool loadingProject = false;
    bool projectModified = false;
    ObservedValue<int> activeRobotId = -1; // its changes reach the project model
    QString fieldMode = QStringLiteral("normal");
    QMap<int, QString> programPaths;       // robot id -> program file
    QMap<int, ProgramKind> programKinds;   // robot id -> language or visual kind
    QMap<int, QJsonObject> blockDocuments; // robot id -> block or flowchart document
    QMap<int, QString> blockFiles;         // robot id -> block or flowchart file
    QMap<int, QString> sourceRoots;        // robot id -> folder of its sources
    QSet<int> compileRequiredRobots;
    QStringList projectFiles;       // absolute paths of the program files
    QStringList sourceScopeFolders; // further source folders
    QStringList assetFiles;         // absolute or relative to projectFolder
    int fieldVariant = 0;           // from 1; 0 when the field has none
    int fieldVariantCount = 0;
    QString fieldFilePath; // the field file, when it lies in the fields folder
    QString folderProjectController;
    QMap<QString, QString> programControllers; // program path -> controller
    QMap<QString, QByteArray> lastSavedHashes; // project file -> SHA-256 as last written or read
    bool regionsVisible = false;
    bool projectOpen = false;      // a project file is open (not a description placed in the folder workspace)
    QString standaloneProgramPath; // a program opened without a project
    std::shared_ptr<FolderWorkspaceState> folderWorkspace; // made by the first operation that needs it
};

class ProjectController : public QObject,
                          public WindowController,
                          public OpenProject,
                          public ProjectSaving,
                          public ProjectPrograms,
                          public ProjectBuildRecords,
                          public ShownProgram
{
    Q_OBJECT
public:
    // The peers made before this controller: what only the shell does, the
    // code page's tabs and output, the Arduino page.
    struct Peers
    {
        WindowShell &window;
        OutputPane &output;
        CodeEditing &code;
        ArduinoPageControl &arduino;
    };
    // shell: the window's services, parts and widgets as the shell makes them
    // (read when used, so they may come after this controller); project: the
    // open project's plain state, which this controller writes; frame: the
    // window, parent of its questions.
    ProjectController(const ShellState &shell, ProjectState &project, const Peers &peers, QWidget *frame,
                      QObject *parent = nullptr);
    ~ProjectController() override;

    // The 2D run's state, made after this controller, handed over once all
    // exist and before any command runs. The builds, the web pages and the
    // 2D run own their conversations with the project: they call its
    // interfaces, and its requests to them are its signals.
    void connectPeers(const RunState &run);

    // WindowController: the project's unsaved work, asked on the workspace
    // page, which comes back when the question is cancelled.
    bool mayClose() override;
    // The project controller runs nothing of its own: the runs and builds it
    // starts belong to their controllers.
    void stop() override {}
    bool isBusy() const override { return false; }

    // The state, for the window and tests.
    ProjectState &state() { return project; }
    const ProjectState &state() const { return project; }

    // Saving.
    bool collectProjectEdits(QJsonObject *edits);
    bool writeProject(const QString &manifestPath, const QJsonObject *edits = nullptr);
    QJsonObject embeddedPrograms(const QString &projectFolder, const QJsonObject &manifest) const;
    bool saveAllPrograms() override;
    bool saveProject(const QString &path) override;
    void save() override;
    bool saveCurrentWorkspace() override;
    bool saveProjectAs();
    bool maybeSave() override;
    bool relocateProject(bool mayAsk);
    bool writeBundle(const QString &path, QString *error);

    // Closing and the recent list.
    void closeProject();
    void deleteRecentProject(const QString &path);

    // Opening, new projects, imports, program records and the workspace
    // controls. openProject opens a project, field, program or circuit file
    // by its kind and reports its own failures to the user.
    void activateNewProject(const QString &projectFile, const QString &programPath, const QString &controller,
                            const QString &spikeProfile, const QMap<QString, QString> &programControllers,
                            const QStringList &assets, bool bindDirectly = false, bool addStandardRobot = true);
    QString addProgramToProject(const QString &path) override;
    void addProjectFile();
    void addRecentProject(const QString &path);
    void addSourceFile();
    void createDraftProject(Controller controller, ProgramKind kind, const QString &spikeProfile,
                            bool standardRobot) override;
    bool describeImportedPrograms(QJsonObject *document, QString *folder);
    QString editorProgramPath() const override;
    bool importQlFolder(const QString &folder, const QString &mainProgram, const QString &controller);
    bool importTorvelProject(const QString &path);
    bool isVisualEditorActive() const override;
    void newProject() override;
    void openFieldDocument(const QString &path, const QJsonObject &document);
    bool openProgram(const QString &path) override;
    void openProgramDialog() override;
    bool openProgramFiles(const QStringList &paths, const QString &current);
    void openProject(const QString &path);
    void openProjectDialog() override;
    QString programController(const QString &path) const override;
    QJsonArray programMemoryCells(const QString &path, const QJsonArray &fallback) const override;
    QJsonObject projectManifest() const;
    bool readProject(const QString &manifestPath, const QJsonObject &manifest);
    void resetProject(const QString &projectFolder, const QString &projectFile);
    // Nothing of the previous project's runs stays on view: the output
    // views, the model time, the run error, the status, the title.
    void clearRunViews();
    // The window without a project, as a new one that brings no project
    // file of its own starts (the circuit page's new project).
    void startWithoutProject();
    void restoreDescription(const QString &path, const QString &folder, const QJsonObject &document);
    bool restoreEmbeddedPrograms(const QJsonObject &embedded);
    void restoreProgramMemory() override;
    // The project's own records, read and changed by the other controllers.
    void markProjectModified() override;
    void forgetRobot(int robotId) override;
    QString projectFilePath() const override;
    QString folderProjectController() const override;
    QJsonObject blockDocument(int robotId) const override;
    void setBlockDocument(int robotId, const QJsonObject &document) override;
    void selectRobotInPicker(int robotId);
    void setProgramController(const QString &path, const QString &controller) override;
    void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist) override;
    void showCodeWorkspace(bool visual) override;
    void showNewProjectDialog(const QString &platform);
    void showWaterProjectDialog();
    void updateWorkspaceModeControls() override;
    // Makes the sketch at path the robot's program and leaves no robot active
    // (the caller then switches to it); listed among the project's files.
    void bindSketchProgram(int robotId, const QString &path);
    // ProjectPrograms: the named changes of the records (ProjectRecords).
    void recordProgramFile(int robotId, const QString &file) override;
    void recordVisualProgram(int robotId, const QString &file, const QJsonObject &document) override;
    void setProgramSource(int robotId, const ProgramKind &kind, const QString &sourceRoot) override;
    void setProgramPath(int robotId, const QString &path) override;
    void dropProgramPath(int robotId) override;
    void replaceProgramPaths(const QMap<int, QString> &paths) override;
    void keepBlockDocument(int robotId, const QJsonObject &document) override;
    void setProgramBuildRequired(int robotId, bool required) override;
    void unbindRobotProgram(int robotId) override;
    ProgramKind activateRobot(int robotId) override;
    void leaveActiveRobot() override;
    void setEntryProgram(const QString &path) override;
    void setProgramLanguage(const ProgramKind &kind) override;
    bool listProjectFile(const QString &path) override;
    bool listAssetFile(const QString &path);
    void setProjectFolder(const QString &folder) override;
    void startFieldProject(const QString &folder) override;
    void clearProgramRecords() override;
    void setFieldMode(const QString &mode) override;
    void setFieldFile(const QString &path) override;
    void setFieldVariant(int variant) override;
    void setFieldVariantCount(int count) override;
    bool setProjectLoading(bool loading) override;

    // Robots of another project (or program) join the field, their programs
    // copied below the project folder and bound to them; an empty path asks.
    void addRobotsFromProject(const QString &path);

    // The folder workspace: the shared field of the documents opened without
    // a project of their own (ProjectFolderWorkspace.cpp). None until the
    // files panel starts it or a document is placed on it.
    FolderWorkspaceState &folderWorkspaceState();
    bool isFolderWorkspaceActive() const;
    bool isFolderWorkspaceOpen() const;
    bool isFolderWorkspaceModified() const;
    bool isSwitchingDocuments() const;
    QString sharedSceneId() const;
    void clearFolderWorkspacePaths();
    void captureFolderWorkspace() override;
    bool placeProgramInFolderWorkspace(const QJsonObject &scene, const QString &programIdentity,
                                       const QString &sharedScene, QJsonObject *sceneToLoad, QString *error);
    // Whether a document carrying that shared scene id joins the field on show.
    bool joinsFolderWorkspace(const QString &sharedScene) const;
    // A document that does not join starts a workspace of its own: nothing of
    // the field on show is kept or merged.
    void startOwnFolderWorkspace(const QJsonObject &scene, const QString &programIdentity, const QString &sharedScene);
    void restoreFolderWorkspace();
    // The snapshot's program bindings, file lists and field settings put back into the project.
    void takeFolderWorkspaceBindings(const FolderWorkspaceSnapshot &snapshot);
    void restoreFolderWorkspaceScene();
    void syncFolderWorkspaceField() override;
    void rememberFolderWorkspaceRobots(const QString &projectPath);

    // Open documents (ProjectOpenProjects.cpp): the active one fills the
    // window, the others are parked with their live editors.
    QString activeDocumentKey() const;
    bool stashCurrentProject();
    bool restoreCachedProject(const QString &key);
    bool switchToProject(const QString &pathOrKey);
    bool activateCachedProjectForRobot(int robotId) override;
    QWidget *findCachedProgramTab(const QString &path);
    // Every open project's and program's unsaved work; false keeps the window open.
    bool confirmSaveAllOnClose();

    // The files panel (ProjectFilesPanel.cpp): the open project's files and
    // views, the parked documents and the working folder, listed lazily.
    void createProjectFilesPanel();
    void refreshFiles() override;
    void listWorkingFolder(QTreeWidgetItem *item);
    void showProjectFiles();
    void showProjectFilesDialog();
    bool openWorkingFolder(const QString &path);
    void chooseWorkingFolder();
    void openWorkspaceFolder();
    void openPanelItem(const QString &kind, const QString &path);

    // The project's actions in the registry (page "projects"), with the
    // recent-projects submenu as "project.recent" (ProjectActions.cpp).
    void registerActions(ActionRegistry &registry);
    // A recent-projects submenu of parent, listed each time it opens.
    void addRecentProjectsMenu(QMenu *parent, const QString &objectName);
    // The open project's unsaved work asked about, then a new circuit
    // project for the board on the circuits page.
    void newCircuitProject(const QString &board);

signals:
    // The 3D model of the robot on show (the files panel's 3D view).
    void model3DRequested();
    // The water model's robots on the 3D page, once a water robot is chosen.
    void waterRobotsRequested();
    // The program on show may offer other Compile, Upload and program menu
    // items: the code page sets its actions again.
    void codeActionsChanged();
    // A save asks the web pages for the page-wide blocks editor's generated
    // program, written as the active robot's; prepared false when it was not.
    void currentBlockProgramRequested(const QString &generated, bool *prepared);
    // The 2D run's field, robots and page, asked of the run (connected
    // directly: each runs where the project emits it). The robot selector
    // refreshed with robotId picked (-1: the active robot).
    void robotSelectorRefreshRequested(int robotId);
    void fieldControlsSyncRequested();
    void blocksFileOpenRequested(const QString &path, const QString &controller);
    void workspaceUiUpdateRequested();
    // The field modes' robot sets: all replaced, one mode's kept, or none.
    void modeSetsReplaceRequested(const QMap<QString, QJsonArray> &robots,
                                  const QMap<QString, QMap<int, QString>> &programs);
    void modeSetKeepRequested(const QString &mode, const QJsonArray &robots, const QMap<int, QString> &programs);
    void modeSetsClearRequested();
    void robotSetsRestoreRequested(const QJsonObject &record);
    void robotSetRememberRequested();
    // A new field robot; robotId is set to its id, or -1.
    void fieldRobotAddRequested(Controller controller, const QString &chassis, const QString &spikeProfile,
                                int *robotId);
    // A program bound to a field robot; assigned is set false when refused.
    void robotProgramAssignRequested(int robotId, const QString &path, bool *assigned);
    void robotProgramOpenRequested(int robotId);
    void activeRobotSwitchRequested(int robotId);
    // The 2D page's controls show a project's choice without their signals.
    void fieldModeShowRequested(const QString &mode);
    void regionsCheckShowRequested(bool visible);
    void pickedRobotShowRequested(int robotId);
    void runViewsClearRequested();
    void waterRobotRequested(const QString &profile, const QString &controller);
    void taskPanelRefreshRequested();
    void fieldPresetsRefreshRequested();

private:
    // The answers of fieldRobotAddRequested and robotProgramAssignRequested:
    // -1 and false when nothing answers.
    int addFieldRobot(Controller controller, const QString &chassis, const QString &spikeProfile);
    bool assignFieldProgram(int robotId, const QString &path);
    void fillRecentProjectsMenu(QMenu *menu, const QString &objectName);
    // The steps of saveAllPrograms: blocks tabs that are shown or changed
    // written first, the entry program of the page-wide blocks editor, the
    // changed code editors chosen by real path (one text for each file, else
    // a warning) and written.
    bool saveShownBlocksTabs();
    bool prepareVisualEditorProgram();
    bool chooseChangedEditors(std::map<QString, CodeEditor *> *chosen);
    bool writeChangedEditors(const std::map<QString, CodeEditor *> &chosen);
    // The steps of confirmSaveAllOnClose: work of the shown document not yet
    // saved, and each parked document shown, saved and parked again (false
    // when one stays unsaved; last follows the active document's key).
    bool hasUnsavedWork() const;
    bool saveParkedProjects(const QStringList &keys, QString *last);
    // The steps of openProgram: a file of a known kind whose tools are
    // installed, else a warning; the controller its settings or its imports
    // name; and the program shown (a standalone one on a robot of its own
    // where it needs one).
    bool checkOpenableProgram(const QString &path);
    void chooseOpenedProgramController(const QString &absolute);
    void showOpenedProgram(const QString &absolute, bool standalone);
    // The steps of openProject: a file that another opener takes whole (true
    // when one did), and the document with its folder (false after a warning).
    bool openWithOtherOpener(const QString &path);
    bool readOpenedDocument(const QString &path, QJsonObject *document, QString *folder);
    bool readJsonDocumentFile(const QString &path, QJsonObject *document, QString *folder);
    // The steps of readProject.
    bool checkFolderProjectDiagrams(const QString &folder, const QJsonObject &field, const QJsonObject &manifest,
                                    const QString &title, QMap<int, QJsonObject> *diagrams);
    void readFolderProjectLists(const QString &folder, const QJsonObject &manifest);
    void readFolderProjectPrograms(const QString &folder, const QJsonObject &manifest,
                                   const QMap<int, QJsonObject> &diagrams);
    void showFolderProjectPrograms(const QString &folder, const QJsonObject &manifest);
    void finishFolderProjectOpen(const QString &manifestPath);
    // The steps of restoreCachedProject.
    bool joinCachedToSharedField(CachedProject &e, FolderWorkspaceSnapshot &s, const QString &title);
    void restoreCachedRecords(const CachedProject &e, FolderWorkspaceSnapshot &s, bool w);
    void restoreCachedActiveRobot(const CachedProject &e);
    void restoreCachedTabs(const CachedProject &e);
    void showCachedProgram(const CachedProject &e, const FolderWorkspaceSnapshot &s, bool w);
    // The steps of restoreDescription.
    bool verifyDescriptionBlockFiles(const QJsonObject &document, const QString &folder, const QString &title,
                                     QMap<int, QString> *verifiedFiles, QMap<int, QJsonObject> *verifiedDocuments);
    bool checkDescriptionEntry(ProgramKind language, const QString &entry, const QJsonObject &topBlocks);
    bool placeOnSharedField(QJsonObject *scene, const QString &identity, const QString &sceneId, const QString &title);
    bool loadDescriptionScene(const QJsonObject &scene, bool wasLoading);
    void applyDescriptionProgram(const QJsonObject &document, ProgramKind language, const QString &entry,
                                 const QJsonObject &topBlocks);
    void clearDescriptionRecords(const QString &path, const QString &folder, bool imported);
    void readDescriptionFolders(const QJsonObject &document, const QString &folder, bool fromBundle);
    void readDescriptionPrograms(const QJsonObject &document, const QString &folder, bool fromBundle,
                                 const QMap<int, QString> &verifiedFiles,
                                 const QMap<int, QJsonObject> &verifiedDocuments, const QJsonArray &sceneRobots,
                                 int fallbackRobot, const QJsonObject &topBlocks);
    bool openDescriptionTabs(const QJsonObject &document, const QString &folder, bool fromBundle, bool *visual);
    void restoreFieldChoices(const QJsonObject &document);
    void finishDescriptionOpen(const QString &path, const QJsonObject &document, bool wasLoading, bool visual,
                               bool opened);
    // The 2D run's state, read; the run's rules answer the project's
    // questions over it.
    const RunState &runState() const;
    FieldView fieldView() const;

    // The steps of restoreFolderWorkspace: the shared field's view (or a fresh one), the placement remembered
    // for the program, and the active robot shown.
    void takeFolderWorkspaceView(const FolderWorkspaceSnapshot &snapshot);
    void rememberFolderWorkspacePlacement(FolderWorkspaceState &state, const QMap<int, int> &robotIds);
    void showFolderWorkspaceRobot(int robotId);
    // The steps of addRobotsFromProject: the open block program kept, the working folder (made for a project
    // without one; empty when that fails), the first added robot made active, and the field and panels updated.
    bool flushBlocksBeforeAdding(const QString &title);
    QString folderForAddedRobots(const QString &title);
    void activateAddedRobot(int robotId);
    void announceAddedRobots(const QString &projectName, qsizetype count);
    // The steps of refreshFiles: the project's own rows, the parked documents, and the working folder with the
    // folders that were expanded.
    void addProjectFileItems(QTreeWidget *tree);
    void addOpenDocumentItems(QTreeWidget *tree);
    void addWorkingFolderItems(QTreeWidget *tree, const QSet<QString> &expanded);

    // The central stack's pages, in the shell's order.
    static constexpr int homePage = 0;
    static constexpr int workspacePage = 1;
    // The workspace's tabs, in the shell's order.
    static constexpr int codeTab = 0;
    static constexpr int simulation2DTab = 1;
    static constexpr int simulation3DTab = 2;

    const ShellState &shell;
    ProjectState &project;
    ProjectRecords records{project};
    ArduinoPageControl &arduino;
    OutputPane &output;
    CodeEditing &codeEditing;
    WindowShell &window;
    // The 2D run's state of connectPeers; null until then.
    const RunState *wiredRun = nullptr;
    QWidget *frame;
    // Set while a project just written is read back into the window: its
    // run's output and status stay on view.
    bool readingBackSaved = false;
};

} // namespace studio
