// The folder-project reader: a manifest checked in a scratch world, then
// its lists, programs and tabs taken into the open project.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "web/Simulation3DPage.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/ProjectSupport.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/RobotKinds.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "world/World.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStackedWidget>

namespace studio {

namespace {

// The manifest's folder and its field files, resolved inside the folder.
struct FolderProjectFiles
{
    // The folder is absolute, and both field paths below are resolved against it.
    QString folder;
    QString field2D;
    // Kept as the manifest spells it, beside the resolved path. An empty name means the project
    // has no 3D field, while a name with an empty field3D means the path was refused.
    QString field3DName;
    QString field3D;
};

// Only works out paths and opens no file. A path that cannot be resolved stays empty here, and
// isSupportedFolderProject turns that into a refusal.
FolderProjectFiles folderProjectFiles(const QString &manifestPath, const QJsonObject &manifest)
{
    FolderProjectFiles files;
    files.folder = QFileInfo(manifestPath).absolutePath();
    files.field2D = resolveProjectPath(files.folder, manifest.value(QStringLiteral("field2D")).toString());
    files.field3DName = manifest.value(QStringLiteral("field3D")).toString();
    files.field3D = resolveProjectPath(files.folder, files.field3DName);
    return files;
}

// A manifest with no version, or with one that is not a number, reads as 0 and is refused like any
// version other than 1. The 2D field is required. The 3D field may be left out, but once named it
// must resolve.
bool isSupportedFolderProject(const FolderProjectFiles &files, const QJsonObject &manifest)
{
    return manifest.value(QStringLiteral("version")).toInt(0) == 1 && !files.field2D.isEmpty()
           && (files.field3DName.isEmpty() || !files.field3D.isEmpty());
}

// A field file or an embedded program is missing from the folder.
bool lacksFolderProjectFiles(const FolderProjectFiles &files, const QJsonObject &manifest,
                             const QJsonObject &embeddedFiles)
{
    // The 2D field has to be a regular file, while for a named 3D field it is enough that the path
    // exists.
    bool incomplete =
        !QFileInfo(files.field2D).isFile() || (!files.field3DName.isEmpty() && !QFileInfo::exists(files.field3D));
    // A listed program counts as missing only if the manifest also embeds an entry for it. One
    // that is absent from both the disk and the embedded files does not make the folder
    // incomplete, and readProject goes on without it.
    for (const QString &relative : manifestProgramPaths(manifest)) {
        // One missing file settles the answer, so the remaining programs are not looked up on
        // disk.
        if (incomplete)
            break;
        if (isEmbeddablePath(relative) && embeddedFiles.contains(relative)
            && !QFileInfo(QDir(files.folder).absoluteFilePath(relative)).isFile())
            incomplete = true;
    }
    return incomplete;
}

// The 2D field with the manifest's robots, and the 3D scene with its field data.
bool readFolderProjectFields(const FolderProjectFiles &files, const QJsonObject &manifest, QJsonObject *field,
                             QJsonObject *scene3DOut, QString *error)
{
    // The failing reader fills the error text, and readProject shows it as the warning.
    if (!readJsonObjectFile(files.field2D, field, error))
        return false;
    const QJsonObject scene = manifest.value(QStringLiteral("scene")).toObject();
    // The manifest's robots replace those stored in the field file. With no scene in the manifest
    // the array is empty, so the field file's own robots never come through.
    field->insert(QStringLiteral("robots"), scene.value(QStringLiteral("robots")).toArray());

    QJsonObject scene3D = manifest.value(QStringLiteral("scene3D")).toObject();
    // Without a named 3D field the scene passes on exactly as the manifest holds it.
    if (!files.field3DName.isEmpty()) {
        QJsonObject data;
        if (!readJsonObjectFile(files.field3D, &data, error))
            return false;
        // The field data goes in twice, inside the options and at the top level. toObject gives a
        // copy, so the changed options have to be inserted back into the scene.
        QJsonObject options = scene3D.value(QStringLiteral("options")).toObject();
        options.insert(QStringLiteral("fieldData"), data);
        scene3D.insert(QStringLiteral("options"), options);
        scene3D.insert(QStringLiteral("fieldData"), data);
    }
    *scene3DOut = scene3D;
    return true;
}

// The program memory the manifest keeps, into the settings of each program found.
void rememberManifestProgramMemory(const QString &folder, const QJsonObject &manifest)
{
    // Keys are program paths as the manifest writes them, and values are objects of memory cells.
    const QJsonObject memory = manifest.value(QStringLiteral("programMemory")).toObject();
    for (auto it = memory.begin(); it != memory.end(); ++it) {
        // An entry whose program is not on disk is skipped, so no setting is written for it.
        const QString resolved = resolveProjectPath(folder, it.key());
        if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
            continue;
        // The settings key comes from the resolved path, so the same project opened from another
        // folder has its own cells. Cells already stored under this key are overwritten.
        QSettings().setValue(
            programMemoryKey(resolved),
            QJsonDocument(normalizedMemoryCells(it.value().toObject())).toJson(QJsonDocument::Compact));
    }
}

} // namespace

// Runs in two halves. Format, missing files, field files, scene and flowcharts are tested first,
// then the workspace is reset and refilled from the same objects. Keep any new step that can fail
// above the reset. The result is true only when the project is fully open, or when
// restoreEmbeddedPrograms reports true.
bool ProjectController::readProject(const QString &manifestPath, const QJsonObject &manifest)
{
    const QString title = Localization::tr("Открыть проект");
    const FolderProjectFiles files = folderProjectFiles(manifestPath, manifest);
    const QString &folder = files.folder;
    if (!isSupportedFolderProject(files, manifest)) {
        shell.prompts->warning(frame, title, Localization::tr("Формат проекта не поддерживается."));
        return false;
    }

    const QJsonObject embedded = manifest.value(QStringLiteral("embeddedPrograms")).toObject();
    // Tested before any field file is read, so a missing file leads to the embedded copies and not
    // to a read error. The result of the restore becomes the result of this call.
    if (lacksFolderProjectFiles(files, manifest, embedded.value(QStringLiteral("files")).toObject()))
        return restoreEmbeddedPrograms(embedded);

    QJsonObject field;
    QJsonObject scene3D;
    QString error;
    if (!readFolderProjectFields(files, manifest, &field, &scene3D, &error)) {
        shell.prompts->warning(frame, title, error);
        return false;
    }

    // The field and the flowchart programs are checked before the open
    // project goes: a refusal leaves the previous project as it was.
    QMap<int, QJsonObject> diagrams;
    // The checked flowcharts are kept and later bound by readFolderProjectPrograms, so the
    // documents that passed are the ones the robots get.
    if (!checkFolderProjectDiagrams(folder, field, manifest, title, &diagrams))
        return false;

    clearFolderWorkspacePaths();
    resetProject(folder, QFileInfo(manifestPath).absoluteFilePath());
    // The earlier value is put back on both ways out, not simply set to false, so a load that was
    // already running around this one stays marked.
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    project.folderProject = true;
    // Set before the scene is loaded, in the same order as in the scratch world of
    // checkFolderProjectDiagrams.
    shell.world->setAssetFolder(folder);
    // The scratch world took the same field, yet a refusal is still handled. The file path and
    // folder flag are cleared, so the half-opened project is not tied to the manifest, and
    // relocateProject then returns at once.
    if (!shell.world->loadScene(field, &error)) {
        project.loadingProject = wasLoading;
        project.projectFilePath.clear();
        project.folderProject = false;
        shell.prompts->warning(frame, title, error);
        return false;
    }
    // Both readers run after the scene is loaded, because the program reader looks up each robot
    // in the live world.
    readFolderProjectLists(folder, manifest);
    readFolderProjectPrograms(folder, manifest, diagrams);

    // The 3D page may be absent. The scene object is then dropped, and the rest of the project
    // opens as usual.
    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(scene3D, folder);

    // Written before restoreProgramMemory runs, so that the settings already hold the manifest's
    // cells by then.
    rememberManifestProgramMemory(folder, manifest);
    project.regionsVisible = manifest.value(QStringLiteral("regionsVisible")).toBool(false);
    emit robotSelectorRefreshRequested(-1);
    restoreProgramMemory();
    // No robot is active until showFolderProjectPrograms picks one. If the manifest names none
    // that exists, this -1 stays.
    project.activeRobotId = -1;
    // Loading ends before the tabs are shown. showFolderProjectPrograms raises the flag again by
    // itself, just around the opening of files.
    project.loadingProject = wasLoading;

    showFolderProjectPrograms(folder, manifest);
    // Comes last because it clears the modified flag, which wipes out any mark set by the steps
    // above.
    finishFolderProjectOpen(manifestPath);
    return true;
}

// Loads the field into a throwaway world and tests each flowchart program against the robot it
// belongs to. The first misfit shows one warning and ends the check. On false the map may already
// hold some entries, so the caller must not use it.
bool ProjectController::checkFolderProjectDiagrams(const QString &folder, const QJsonObject &field,
                                                   const QJsonObject &manifest, const QString &title,
                                                   QMap<int, QJsonObject> *diagrams)
{
    QString error;
    World scratch(shell.services);
    scratch.setAssetFolder(folder);
    if (!scratch.loadScene(field, &error)) {
        shell.prompts->warning(frame, title, error);
        return false;
    }
    for (const QJsonValue &value : manifest.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QJsonObject description = scratch.robot(robot);
        // Entries for robots outside the scene, and programs of other kinds, are passed over
        // without refusing the project.
        if (description.isEmpty()
            || programKindOf(entry.value(QStringLiteral("kind")).toString()) != VisualKind::Diagram)
            continue;
        const QString blockFile = resolveProjectPath(folder, entry.value(QStringLiteral("blockFile")).toString());
        QJsonObject diagram;
        QString reason;
        // A block file takes precedence over the flowchart embedded in the entry. If the file
        // resolves but yields no document, the embedded one is not tried and the project is
        // refused.
        if (!blockFile.isEmpty())
            diagram = fieldRules::readProgramInfo(shell, blockFile, &reason);
        else
            diagram = entry.value(QStringLiteral("blockProject")).toObject();
        // The tests run left to right, so an empty document never reaches the later ones. When no
        // visualDocumentCheck is set, that test counts as passed. Last, the flowchart must be made
        // for the same controller as its robot.
        const bool fits =
            !diagram.isEmpty() && visualKindOf(diagram) == VisualKind::Diagram
            && (!shell.services.visualDocumentCheck || shell.services.visualDocumentCheck(diagram, &reason))
            && sameController(diagram.value(QStringLiteral("controller")).toString(),
                              description.value(QStringLiteral("controller")).toString());
        if (!fits) {
            // Not every failed test leaves a reason, so the general message stands in when the
            // text is empty.
            shell.prompts->warning(frame, title,
                                   reason.isEmpty() ? Localization::tr("Некорректная блок-схема в проекте.") : reason);
            return false;
        }
        // Keyed by robot, so if two entries name the same robot the later flowchart is kept.
        diagrams->insert(robot, diagram);
    }
    return true;
}

// The controller, program owners, files, assets, source folders and robot sets.
void ProjectController::readFolderProjectLists(const QString &folder, const QJsonObject &manifest)
{
    project.folderProjectController = manifest.value(QStringLiteral("controller")).toString();
    const QJsonObject controllers = manifest.value(QStringLiteral("programControllers")).toObject();
    for (auto it = controllers.begin(); it != controllers.end(); ++it) {
        const QString resolved = resolveProjectPath(folder, it.key());
        if (!resolved.isEmpty())
            setProgramController(resolved, it.value().toString());
    }
    // Only files found on disk are listed, each once. Comparing resolved paths keeps a second
    // mention of the same path out.
    for (const QJsonValue &value : manifest.value(QStringLiteral("files")).toArray()) {
        const QString resolved = resolveProjectPath(folder, value.toString());
        if (!resolved.isEmpty() && QFileInfo(resolved).isFile() && !project.projectFiles.contains(resolved))
            project.projectFiles.append(resolved);
    }
    // Resolving serves only as a test here. The list keeps the manifest's own text, unlike the
    // project files above, and MovedProjectPaths later returns relative entries unchanged.
    for (const QJsonValue &value : manifest.value(QStringLiteral("assets")).toArray()) {
        if (!resolveProjectPath(folder, value.toString()).isEmpty())
            project.assetFiles.append(value.toString());
    }
    for (const QJsonValue &value : manifest.value(QStringLiteral("sourceScopes")).toArray()) {
        const QString resolved = resolveProjectPath(folder, value.toString());
        if (!resolved.isEmpty())
            project.sourceScopeFolders.append(resolved);
    }
    emit robotSetsRestoreRequested(manifest.value(QStringLiteral("robotBanks")).toObject());
}

// Each robot's program, block file, flowchart and source folder.
void ProjectController::readFolderProjectPrograms(const QString &folder, const QJsonObject &manifest,
                                                  const QMap<int, QJsonObject> &diagrams)
{
    // Goes through the same entries as the check did, this time against the live world, and fills
    // the per-robot maps.
    for (const QJsonValue &value : manifest.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QJsonObject description = shell.world->robot(robot);
        if (description.isEmpty())
            continue;
        const ProgramKind kind = programKindOf(entry.value(QStringLiteral("kind")).toString());
        const QString file = resolveProjectPath(folder, entry.value(QStringLiteral("file")).toString());
        const QString blockFile = resolveProjectPath(folder, entry.value(QStringLiteral("blockFile")).toString());
        const QJsonValue blockProject = entry.value(QStringLiteral("blockProject"));
        if (!file.isEmpty() && QFileInfo(file).isFile())
            project.programPaths.insert(robot, file);
        // A flowchart is taken only from the checked map, and its robot is marked as needing a
        // build.
        if (kind == VisualKind::Diagram && diagrams.contains(robot)) {
            project.blockDocuments.insert(robot, diagrams.value(robot));
            project.compileRequiredRobots.insert(robot);
        }
        if (!blockFile.isEmpty() && QFileInfo(blockFile).isFile())
            project.blockFiles.insert(robot, blockFile);
        // A kind and a source folder are recorded only for a robot that has something to run or
        // show. If its file and block file are both gone and no blockProject object is given, the
        // robot ends up with no program kind at all.
        if (project.programPaths.contains(robot) || project.blockFiles.contains(robot) || blockProject.isObject()) {
            project.programKinds.insert(robot, kind);
            // Flowcharts are left out because the checked document is already in place, and the
            // raw copy from the manifest would overwrite it.
            if (kind != VisualKind::Diagram && blockProject.isObject())
                project.blockDocuments.insert(robot, blockProject.toObject());
            const QString root = resolveProjectPath(folder, entry.value(QStringLiteral("sourceRoot")).toString());
            if (!root.isEmpty())
                project.sourceRoots.insert(robot, root);
        }
    }
}

// The active robot, the program tabs and the page they are shown on.
void ProjectController::showFolderProjectPrograms(const QString &folder, const QJsonObject &manifest)
{
    const int activeRobot = manifest.value(QStringLiteral("activeRobot")).toInt(-1);
    // A missing number reads as -1. That, or a robot the scene does not have, leaves no robot
    // active.
    if (activeRobot >= 0 && !shell.world->robot(activeRobot).isEmpty()) {
        // Assigned before the picker and the signal, so code that reads the active robot during
        // those calls sees the new one.
        project.activeRobotId = activeRobot;
        selectRobotInPicker(activeRobot);
        emit activeRobotSwitchRequested(activeRobot);
    }
    window.showCentralPage(workspacePage);

    const QString activeProgram =
        resolveProjectPath(folder, manifest.value(QStringLiteral("activeProgram")).toString());
    // True when the active robot's visual program lives only as a document, with no block file
    // that could have a tab, and the manifest names no existing file to show. An empty
    // activeProgram counts as no file.
    const bool visual = !QFileInfo(activeProgram).isFile() && project.programLanguage.isVisual()
                        && project.blockDocuments.contains(project.activeRobotId)
                        && !project.blockFiles.contains(project.activeRobotId);
    QStringList toOpen = project.projectFiles;
    for (const QString &blockFile : std::as_const(project.blockFiles))
        toOpen.append(blockFile);
    // Text programs get a tab of their own. A visual program's path is left out, since its block
    // file was added above.
    for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
        if (!project.programKinds.value(it.key()).isVisual())
            toOpen.append(it.value());
    }
    {
        // Marks the opening of tabs as loading, then puts back the value found, as readProject
        // does.
        const bool openWasLoading = project.loadingProject;
        project.loadingProject = true;
        openProgramFiles(toOpen, activeProgram);
        project.loadingProject = openWasLoading;
    }
    showCodeWorkspace(visual);
}

void ProjectController::finishFolderProjectOpen(const QString &manifestPath)
{
    project.projectModified = false;
    // This digest is what relocateProject later compares with candidate files if the project file
    // disappears, so it must match the bytes on disk now.
    project.lastSavedHashes.insert(project.projectFilePath, fileSha256(manifestPath));
    // Only the last suffix is cut: arena.v2.kelvaris gives the title arena.v2.
    frame->setWindowTitle(QFileInfo(manifestPath).completeBaseName() + QStringLiteral(" — Kelvaris"));
    // Drafts stay out of the recent list and do not change the remembered folders.
    if (!isDraftProject(project.projectFilePath)) {
        addRecentProject(project.projectFilePath);
        rememberProjectParent(project.projectFilePath);
        rememberProgramsFolder(project.projectFilePath);
    }
    // The views are told only now, when the records, the active robot and the modified flag are
    // settled.
    shell.projectModel->notifyProgramsChanged();
    emit fieldControlsSyncRequested();
    refreshFiles();
    updateWorkspaceModeControls();
    emit codeActionsChanged();
}

} // namespace studio
