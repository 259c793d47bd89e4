// Robots of another project joining the open project's field, with their
// programs copied below the working folder and bound to them.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WorkspacePages.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CommandDocks.h"
#include "fields/ProjectImport.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QDir>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUuid>

namespace studio {

namespace {

// The prepared robots' programs, kinds, roots, blocks and files join the project's bindings and lists.
void mergePreparedRobots(ProjectState &project, const ProjectImport::Prepared &prepared)
{
    // The prepared maps are keyed by robot id like the project's own, and QMap::insert replaces a
    // value already stored under a key. A robot id present on both sides therefore ends with the
    // prepared binding, while the other robots' entries stay as they are.
    for (auto it = prepared.entryFiles.begin(); it != prepared.entryFiles.end(); ++it)
        project.programPaths.insert(it.key(), it.value());
    for (auto it = prepared.kinds.begin(); it != prepared.kinds.end(); ++it)
        project.programKinds.insert(it.key(), programKindOf(it.value()));
    // Each robot keeps its own root entry, but a root shared by several robots is listed once as a
    // scope folder: robots 4 and 5 with one common root give two entries in sourceRoots and one in
    // sourceScopeFolders.
    for (auto it = prepared.sourceRoots.begin(); it != prepared.sourceRoots.end(); ++it) {
        project.sourceRoots.insert(it.key(), it.value());
        if (!project.sourceScopeFolders.contains(it.value()))
            project.sourceScopeFolders.append(it.value());
    }
    // A robot that arrives with a block document is also marked as needing a compile; one bound
    // only to a text program gets no such mark here.
    for (auto it = prepared.blockProjects.begin(); it != prepared.blockProjects.end(); ++it) {
        project.blockDocuments.insert(it.key(), it.value());
        project.compileRequiredRobots.insert(it.key());
    }
    for (auto it = prepared.blockFiles.begin(); it != prepared.blockFiles.end(); ++it)
        project.blockFiles.insert(it.key(), it.value());
    // The membership test compares path strings exactly, so adding a file that is already listed
    // under the same spelling does not list it twice.
    for (const QString &file : std::as_const(prepared.programFiles)) {
        if (!project.projectFiles.contains(file))
            project.projectFiles.append(file);
    }
    for (const QString &asset : std::as_const(prepared.assetFiles)) {
        if (!project.assetFiles.contains(asset))
            project.assetFiles.append(asset);
    }
}

} // namespace

// The checks, the file question and the preparation come first, and the robots' bindings are
// merged only after the combined scene has loaded. Each earlier return thus leaves the project's
// program paths, kinds, roots and file lists as they were. An empty givenPath asks for the file,
// and cancelling that question ends the command silently.
void ProjectController::addRobotsFromProject(const QString &givenPath)
{
    if (isWaterSceneShown(shell))
        return;
    if (runState().simulationRunning || window.isBusy()) {
        window.showStatusMessage(Localization::tr("Останови выполнение перед добавлением проекта."), 5000);
        return;
    }
    const QString title = Localization::tr("Добавление проекта");
    QString path = givenPath;
    if (path.isEmpty()) {
        path = shell.prompts->openFile(
            frame, Localization::tr("Добавить роботов из проекта"), newFilesFolder(),
            Localization::tr(
                "Проекты и программы (*.kelvaris *.ev3project *.qlblocks *.kvdiagram *.cpp *.cc *.cxx *.py *.nxc *.bas *.sb *.bp);;Все файлы (*)"));
        if (path.isEmpty())
            return;
    }
    // The blocks on show are stored before the scene is replaced, because activateAddedRobot may
    // later put another robot's document into the same editor.
    if (!flushBlocksBeforeAdding(title))
        return;
    // The folder is held in a local until the scene has loaded, so a failure does not give a
    // project without a folder a new one.
    const QString folder = folderForAddedRobots(title);
    if (folder.isEmpty())
        return;
    ProjectImport::Prepared prepared;
    QString error;
    // Preparation receives the current scene and fills prepared.scene, which is then loaded as a
    // whole in place of the field on show.
    if (!ProjectImport::prepare(shell.services, path, folder, shell.world->scene(), &prepared, &error)) {
        shell.prompts->warning(frame, title, error);
        return;
    }
    {
        // The previous flag is remembered instead of assuming false, so a call made while a load
        // is already under way does not end that outer loading state. Both the failing and the
        // successful path must put it back.
        const bool wasLoading = project.loadingProject;
        project.loadingProject = true;
        // On failure the flag is restored and the folder made for the added member is removed with
        // its contents before the warning appears. An empty memberFolder is skipped, since QDir
        // takes an empty path as the current directory.
        if (!shell.world->loadScene(prepared.scene, &error)) {
            project.loadingProject = wasLoading;
            if (!prepared.memberFolder.isEmpty())
                QDir(prepared.memberFolder).removeRecursively();
            shell.prompts->warning(frame, title, error);
            return;
        }
        project.projectFolder = folder;
        mergePreparedRobots(project, prepared);
        // The selector learns of the new robots before activateAddedRobot picks one of them in it.
        emit robotSelectorRefreshRequested(-1);
        // A valid active robot keeps its place. The first added robot takes over only when the
        // active id is negative or the loaded scene has no robot with that id, and only when at
        // least one robot was added.
        if ((project.activeRobotId < 0 || shell.world->robot(project.activeRobotId).isEmpty())
            && !prepared.robotIds.isEmpty())
            activateAddedRobot(prepared.robotIds.first());
        window.showCentralPage(workspacePage);
        window.showWorkspaceTab(simulation2DTab);
        if (shell.canvas)
            shell.canvas->clearHistory();
        // Loading ends before announceAddedRobots marks the project as modified and refreshes the
        // panels.
        project.loadingProject = wasLoading;
    }
    announceAddedRobots(prepared.projectName, prepared.robotIds.size());
}

// Returns true without doing anything when the active program is not visual, when its robot has a
// block file of its own, or when the editor is missing or not ready. False means the flush failed
// and the user has been warned, so the caller must stop.
bool ProjectController::flushBlocksBeforeAdding(const QString &title)
{
    if (project.programLanguage.isVisual() && !project.blockFiles.contains(project.activeRobotId) && shell.visualEditor
        && shell.visualEditor->isReady()) {
        QString error;
        if (!shell.visualEditor->flush(&error, 2500)) {
            shell.prompts->warning(frame, title, error);
            return false;
        }
        project.blockDocuments.insert(project.activeRobotId, shell.visualEditor->document());
    }
    return true;
}

// Returns the project's folder, or makes one with a random UUID as its name so that separate
// projects without a folder do not share one. It does not record the folder in the project; the
// caller does so later.
QString ProjectController::folderForAddedRobots(const QString &title)
{
    QString folder = project.projectFolder;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/workspaces/")
                 + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!QDir().mkpath(folder)) {
            shell.prompts->warning(frame, title, Localization::tr("Не удалось создать рабочую папку общего проекта."));
            return QString();
        }
    }
    return folder;
}

// Needs the merged bindings: kind, entry path and block document are all looked up by robot id, so
// mergePreparedRobots must have run. A robot without a recorded kind counts as VisualKind::Field.
void ProjectController::activateAddedRobot(int robotId)
{
    project.activeRobotId = robotId;
    project.programLanguage = project.programKinds.value(project.activeRobotId, VisualKind::Field);
    project.entryProgramPath = project.programPaths.value(project.activeRobotId);
    const QJsonObject robot = shell.world->robot(project.activeRobotId);
    const bool visual = project.programLanguage.isVisual();
    if (shell.visualEditor) {
        shell.visualEditor->setRobotConfiguration(robot);
        // For a text program the editor gets the default document of the robot's controller, EV3
        // when none is named, so it does not go on showing another robot's blocks.
        shell.visualEditor->setDocument(
            visual ? project.blockDocuments.value(project.activeRobotId)
                   : BlocksEditor::defaultDocument(
                       robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))));
    }
    selectRobotInPicker(project.activeRobotId);
    if (!visual && !project.entryProgramPath.isEmpty())
        codeEditing.openSource(project.entryProgramPath, QString());
}

// Runs after the scene and the bindings are in place, since the file list, commands and panels
// refreshed here are drawn from them.
void ProjectController::announceAddedRobots(const QString &projectName, qsizetype count)
{
    emit robotSetRememberRequested();
    project.projectModified = true;
    refreshFiles();
    codeEditing.refreshEditorCommands();
    emit codeActionsChanged();
    emit taskPanelRefreshRequested();
    if (shell.canvas)
        shell.canvas->fitToView();
    window.showStatusMessage(Localization::tr("Из проекта «%1» добавлено роботов: %2").arg(projectName).arg(count),
                             6000);
}

} // namespace studio
