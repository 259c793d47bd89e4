#pragma once

// studio::ProjectController: the open project of the main window. Open,
// save, bundles, the recent list and its trash, unsaved work, open projects
// and the folder workspace. It writes the project's plain state
// (ProjectState), which the project model and the other controllers read,
// and reaches the rest of the window only through ProjectHost and the
// shell's services and widgets it reads.

#include "mainwindow/ProjectModel.h"
#include "mainwindow/WindowController.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace studio {

class ArduinoPage;
struct FolderWorkspaceState;
struct ShellState;

// Project state: the open project, its programs and robots. Filled in by the
// project commands; the names are the ones the project description record is
// built from (describeProject).
struct ProjectState
{
    QString projectFilePath;   // open bundle, manifest or description file
    QString projectFolder;     // base of every relative path of the project
    QString entryProgramPath;  // absolute; empty for a field-only project
    // The current program's kind: "cpp", "python", "blocks", "diagram", "field" …
    QString programLanguage = QStringLiteral("cpp");
    QString workspaceFolder;   // folder opened in the files panel without a project file
    bool folderProject = false;
    bool loadingProject = false;
    bool projectModified = false;
    ObservedValue<int> activeRobotId = -1; // its changes reach the project model
    QString fieldMode = QStringLiteral("normal");
    QMap<int, QString> programPaths;      // robot id -> program file
    QMap<int, QString> programKinds;      // robot id -> language or visual kind
    QMap<int, QJsonObject> blockDocuments; // robot id -> block or flowchart document
    QMap<int, QString> blockFiles;        // robot id -> block or flowchart file
    QMap<int, QString> sourceRoots;       // robot id -> folder of its sources
    QSet<int> compileRequiredRobots;
    QStringList projectFiles;       // absolute paths of the program files
    QStringList sourceScopeFolders; // further source folders
    QStringList assetFiles;         // absolute or relative to projectFolder
    int fieldVariant = 0;           // from 1; 0 when the field has none
    int fieldVariantCount = 0;
    QString fieldFilePath;          // the field file, when it lies in the fields folder
    QString folderProjectController;
    QMap<QString, QString> programControllers; // program path -> controller
    QMap<QString, QByteArray> lastSavedHashes; // project file -> SHA-256 as last written or read
    bool regionsVisible = false;
    bool projectOpen = false;      // a project file is open (not a description placed in the folder workspace)
    QString standaloneProgramPath; // a program opened without a project
    std::shared_ptr<FolderWorkspaceState> folderWorkspace; // made by the first operation that needs it
};

// What the project asks of the rest of the window: the shell, the program
// tabs, the 2D page and the project members not on the controller yet. The
// defaults answer as a window with nothing open and nothing running.
class ProjectHost
{
public:
    virtual ~ProjectHost() = default;

    // The shell.
    virtual void stopAll() {}
    virtual void showStatusMessage(const QString &text, int timeoutMs) { (void)text, (void)timeoutMs; }
    virtual void rebuildWelcomePage() {}
    virtual void updateWorkspaceUi() {}
    virtual void updateWorkspaceModeControls() {}
    // The field modes' programs (mode -> robot id -> program file) of the
    // 2D run; null when there is no run.
    virtual QMap<QString, QMap<int, QString>> *programSets() { return nullptr; }

    // The program tabs.
    virtual void closeEditorTabs(bool all) { (void)all; }
    virtual QString editorProgramPath() const { return {}; }
    virtual bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath)
    {
        (void)tab, (void)asCopy, (void)onlyWhenChanged, (void)copyPath;
        return true;
    }
    virtual bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath)
    {
        (void)interactive, (void)onlyPath;
        return true;
    }
    virtual bool prepareCurrentBlockProgram(const QString &generated) { (void)generated; return true; }

    // Project members still on the window.
    virtual QString programController(const QString &path) const { (void)path; return {}; }
    virtual QJsonObject projectManifest() const { return {}; }
    virtual bool readProject(const QString &manifestPath, const QJsonObject &manifest)
    {
        (void)manifestPath, (void)manifest;
        return false;
    }
    virtual void resetProject(const QString &projectFolder, const QString &projectFile)
    {
        (void)projectFolder, (void)projectFile;
    }
    virtual void addRecentProject(const QString &path) { (void)path; }
    virtual void refreshFiles() {}
    virtual bool isFolderWorkspaceActive() const { return false; }
    virtual void captureFolderWorkspace() {}
    virtual void clearFolderWorkspacePaths() {}
    virtual void rememberFolderWorkspaceRobots(const QString &projectPath) { (void)projectPath; }
    virtual void restoreFolderWorkspaceScene() {}
    // Every open project's and program's unsaved work; false keeps the window open.
    virtual bool confirmSaveAllOnClose() { return true; }
};

class ProjectController : public QObject, public WindowController
{
    Q_OBJECT
public:
    // shell: the window's services, parts and widgets as the shell makes them
    // (read when used, so they may come after this controller); project: the
    // open project's plain state, which this controller writes; frame: the
    // window, parent of its questions.
    ProjectController(const ShellState &shell, ProjectState &project, ArduinoPage &arduinoPage, ProjectHost *host,
                      QWidget *frame, QObject *parent = nullptr);
    ~ProjectController() override;

    // WindowController: the project's unsaved work, asked on the workspace
    // page, which comes back when the question is cancelled.
    bool mayClose() override;

    // The state, for the window and tests.
    ProjectState &state() { return project; }
    const ProjectState &state() const { return project; }

    // Saving.
    bool collectProjectEdits(QJsonObject *edits);
    bool writeProject(const QString &manifestPath, const QJsonObject *edits = nullptr);
    QJsonObject embeddedPrograms(const QString &projectFolder, const QJsonObject &manifest) const;
    bool saveAllPrograms();
    bool saveProject(const QString &path);
    void save();
    bool saveCurrentWorkspace();
    bool saveProjectAs();
    bool maybeSave();
    bool relocateProject(bool mayAsk);
    bool writeBundle(const QString &path, QString *error);

    // Closing and the recent list.
    void closeProject();
    void deleteRecentProject(const QString &path);

private:
    // The central stack's pages, in the shell's order.
    static constexpr int homePage = 0;
    static constexpr int workspacePage = 1;

    const ShellState &shell;
    ProjectState &project;
    ArduinoPage &arduino;
    ProjectHost *host;
    QWidget *frame;
};

} // namespace studio
