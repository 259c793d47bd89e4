// The folder workspace: programs opened without a project of their own share
// one field; their robots and bindings are kept in a snapshot that survives
// opening and closing the documents placed on it. There is none until the
// files panel starts it or a document is placed on it.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/MainWindowState.h"

#include "canvas/Canvas.h"
#include "fields/ProjectImport.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/ProjectTrash.h"
#include "projects/BundlePaths.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QUuid>

namespace studio {

namespace {

// Gives a random UUID without braces. captureFolderWorkspace and rememberFolderWorkspacePlacement
// ask for one only while the snapshot's sharedSceneId is empty, so a field keeps its id until its
// snapshot is replaced.
QString newSceneId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Paths are compared after normalizing, so two spellings with the same normal form add one entry.
// The order of first appearance is kept, and a path that normalizes to nothing is dropped.
void appendNormalized(QStringList &list, const QString &path)
{
    const QString normalized = normalizedPath(path);
    if (!normalized.isEmpty() && !list.contains(normalized))
        list.append(normalized);
}

// An absolute path is only cleaned and a relative one is resolved against the folder:
// "img/../a.png" against "/p" gives "/p/a.png".
QString absoluteAgainst(const QString &folder, const QString &path)
{
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

// The controllers of the given robots, "EV3" when a robot names none, in
// order and without repeats, joined for the recent lists.
void rememberControllers(const QString &key, const QStringList &controllers)
{
    // The first appearance decides the place: the controllers A, B, A are stored as "A / B".
    QStringList unique;
    for (const QString &controller : controllers) {
        if (!unique.contains(controller))
            unique.append(controller);
    }
    QSettings settings;
    // The settings hold one map for all keys, so it is read whole, changed at one key and written
    // back; the other entries survive.
    QVariantMap map = settings.value(QStringLiteral("projects/recentControllers")).toMap();
    map.insert(key, unique.join(QStringLiteral(" / ")));
    settings.setValue(QStringLiteral("projects/recentControllers"), map);
}

// The default applies when the value is missing or is not a string; an empty string in the robot
// is returned as it stands.
QString controllerOrEv3(const QJsonObject &robot)
{
    return robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
}

// The placed document's own bindings and lists, as the project held them before the shared field's came back.
struct DocumentBindings
{
    QMap<int, QString> programs;
    QMap<int, ProgramKind> kinds;
    QMap<int, QString> roots;
    QMap<int, QJsonObject> blocks;
    QMap<int, QString> blockFiles;
    QSet<int> compile;
    QStringList files;
    QStringList scopes;
    QStringList assets;
};

DocumentBindings documentBindingsOf(const ProjectState &project)
{
    // The values follow the order of the struct's fields. Programs, roots and block files share
    // one type, so swapping two of them would still compile and mix up the bindings.
    return {project.programPaths,   project.programKinds,       project.sourceRoots,
            project.blockDocuments, project.blockFiles,         project.compileRequiredRobots,
            project.projectFiles,   project.sourceScopeFolders, project.assetFiles};
}

// The document's scopes, the project folder and the document's roots join the source scopes.
void mergeDocumentScopes(ProjectState &project, const DocumentBindings &doc)
{
    // The shared field's scopes are already in the list at this point, so they stay in front.
    // projectFolder is not among the values taken from the snapshot, so it is still the placed
    // document's folder.
    for (const QString &scope : doc.scopes)
        appendNormalized(project.sourceScopeFolders, scope);
    appendNormalized(project.sourceScopeFolders, project.projectFolder);
    for (const QString &root : doc.roots)
        appendNormalized(project.sourceScopeFolders, root);
}

// Each document robot's program goes to its field robot (m maps them), unless the field robot already has one
// and is not the active robot c1; the document's files and assets join the project's.
void mergeDocumentPrograms(ProjectState &project, const DocumentBindings &doc, const QMap<int, int> &m, int c1)
{
    // The program kinds decide which robots are carried over; a document robot without a kind
    // entry brings nothing to the field.
    for (auto it = doc.kinds.begin(); it != doc.kinds.end(); ++it) {
        const int k = it.key();
        // A robot the map doesn't name keeps its own id. With m = {0: 2}, document robot 0 writes
        // to field robot 2 and document robot 1 to field robot 1.
        const int c = m.value(k, k);
        if (project.programKinds.contains(c) && c != c1)
            continue;
        project.programKinds.insert(c, it.value());
        // Each value the document lacks is removed rather than left, because the active robot may
        // still hold the field's earlier binding. Without the removals its new program could be
        // paired with the old program's path, blocks or compile mark.
        if (doc.programs.contains(k))
            project.programPaths.insert(c, doc.programs.value(k));
        else
            project.programPaths.remove(c);
        const QString root = doc.roots.value(k);
        project.sourceRoots.insert(c, root.isEmpty() ? project.projectFolder : root);
        if (doc.blocks.contains(k))
            project.blockDocuments.insert(c, doc.blocks.value(k));
        else
            project.blockDocuments.remove(c);
        if (doc.blockFiles.contains(k))
            project.blockFiles.insert(c, doc.blockFiles.value(k));
        else
            project.blockFiles.remove(c);
        if (doc.compile.contains(k))
            project.compileRequiredRobots.insert(c);
        else
            project.compileRequiredRobots.remove(c);
    }
    for (const QString &file : doc.files) {
        if (!project.projectFiles.contains(file))
            project.projectFiles.append(file);
    }
    for (const QString &asset : doc.assets) {
        // The snapshot keeps its assets as absolute paths, so the document's are made absolute
        // before the comparison; a relative spelling of a listed asset would otherwise be added
        // again.
        const QString absolute = absoluteAgainst(project.projectFolder, asset);
        if (!project.assetFiles.contains(absolute))
            project.assetFiles.append(absolute);
    }
}

} // namespace

// Creates the state on first use. A null project.folderWorkspace therefore means that no workspace
// was started, and the query methods test the pointer instead of calling this, so that asking
// doesn't start one.
FolderWorkspaceState &ProjectController::folderWorkspaceState()
{
    if (!project.folderWorkspace)
        project.folderWorkspace = std::make_shared<FolderWorkspaceState>();
    return *project.folderWorkspace;
}

// An open project or standalone program makes the workspace inactive without destroying it.
// captureFolderWorkspace relies on this to leave the snapshot alone while such a document is
// shown.
bool ProjectController::isFolderWorkspaceActive() const
{
    return project.folderWorkspace && !project.projectOpen && project.standaloneProgramPath.isEmpty();
}

bool ProjectController::isFolderWorkspaceOpen() const
{
    return projectRules::isFolderWorkspaceOpen(project);
}

bool ProjectController::isSwitchingDocuments() const
{
    return project.folderWorkspace && project.folderWorkspace->switching;
}

void ProjectController::clearFolderWorkspacePaths()
{
    if (project.folderWorkspace)
        rememberDocumentKey(*project.folderWorkspace, QString(), QString(), QString());
}

// Empty while the workspace is inactive and before the field has an id. joinsFolderWorkspace
// refuses an empty id, so such a result never matches a field.
QString ProjectController::sharedSceneId() const
{
    return project.folderWorkspace && isFolderWorkspaceActive() ? project.folderWorkspace->snapshot.sharedSceneId
                                                                : QString();
}

bool ProjectController::isFolderWorkspaceModified() const
{
    return project.folderWorkspace && isFolderWorkspaceActive() && project.folderWorkspace->snapshot.modified;
}

namespace {

// The project's programs, bindings and field modes as the snapshot keeps
// them, the current mode's robots and programs included.
void copyProjectIntoSnapshot(FolderWorkspaceSnapshot &s, const ProjectState &project, const RunState &run,
                             const QJsonObject &scene)
{
    s.scene = scene;
    s.fieldFile = project.fieldFilePath;
    s.modified = project.projectModified;
    // The checkbox, when it exists, holds the current choice; the project's own flag is the
    // fallback without one.
    s.regionsVisible = run.regionsCheck ? run.regionsCheck->isChecked() : project.regionsVisible;
    s.programFiles = project.projectFiles;
    s.programByRobot = project.programPaths;
    s.programKindByRobot = project.programKinds;
    s.sourceRootByRobot = project.sourceRoots;
    s.blockProjectByRobot = project.blockDocuments;
    s.blockFileByRobot = project.blockFiles;
    s.compileRequired = project.compileRequiredRobots;
    // The sets are copied whole first, and the current mode's entries are overwritten at the end
    // from the live scene and bindings. Reversing these steps would put the run state's stored
    // sets over the current ones.
    s.robotsByFieldMode = run.robotSets;
    s.programsByFieldMode = run.programSets;
    s.fieldMode = project.fieldMode;
    s.assets.clear();
    // Assets are stored absolute because the snapshot outlives the project folder they are
    // relative to: a document placed later can have a different folder.
    for (const QString &asset : std::as_const(project.assetFiles)) {
        const QString absolute = absoluteAgainst(project.projectFolder, asset);
        if (!s.assets.contains(absolute))
            s.assets.append(absolute);
    }
    s.robotsByFieldMode.insert(s.fieldMode, scene.value(QStringLiteral("robots")).toArray());
    s.programsByFieldMode.insert(s.fieldMode, s.programByRobot);
}

// Bindings of robots no longer in the scene go; a kept robot without a
// source root gets the project folder, or its program's folder when the
// program lies outside the project.
void keepPresentRobots(FolderWorkspaceSnapshot &s, const QSet<int> &present, const QString &projectFolder)
{
    // The keys are copied to a list because the loop removes entries from the same map.
    const QList<int> kinds = s.programKindByRobot.keys();
    for (int k : kinds) {
        if (!present.contains(k)) {
            s.programByRobot.remove(k);
            s.sourceRootByRobot.remove(k);
            s.blockProjectByRobot.remove(k);
            s.blockFileByRobot.remove(k);
            s.compileRequired.remove(k);
            s.programKindByRobot.remove(k);
        } else if (s.sourceRootByRobot.value(k).isEmpty()) {
            const QString program = s.programByRobot.value(k);
            // With the project folder "/p", the program "/p/src/a.py" gets the root "/p", while
            // "/q/a.py" lies outside and gets "/q". A robot that has a kind but no program path
            // also gets the project folder.
            s.sourceRootByRobot.insert(k, program.isEmpty()
                                                  || isSafeRelativePath(QDir(projectFolder).relativeFilePath(program))
                                              ? projectFolder
                                              : QFileInfo(program).absolutePath());
        }
    }
    // The inner values are field robot ids, the keys document robot ids. erase returns the next
    // entry, so the iterator is advanced only when an entry is kept. A program whose robots are
    // all gone keeps an empty map.
    for (auto it = s.robotIdsByProgram.begin(); it != s.robotIdsByProgram.end(); ++it) {
        for (auto entry = it->begin(); entry != it->end();) {
            if (present.contains(entry.value()))
                ++entry;
            else
                entry = it->erase(entry);
        }
    }
}

} // namespace

// Brings the snapshot up to date with the live project and may be called repeatedly. It does
// nothing while the workspace is inactive, which is how the shared field's last state is still
// there after a document was opened in between.
void ProjectController::captureFolderWorkspace()
{
    if (!isFolderWorkspaceActive())
        return;
    FolderWorkspaceState &state = *project.folderWorkspace;
    FolderWorkspaceSnapshot &s = state.snapshot;
    const QJsonObject scene = shell.world->scene();
    // These tests guard only the first capture: the home page, or a project with no changes,
    // programs, robots or items, doesn't start a field. Once captured, a field the user has
    // emptied is recorded as empty.
    if (!s.captured) {
        if (shell.centralStack && shell.centralStack->currentIndex() == homePage)
            return;
        if (!project.projectModified && project.entryProgramPath.isEmpty() && project.projectFilePath.isEmpty()
            && project.programPaths.isEmpty() && scene.value(QStringLiteral("robots")).toArray().isEmpty()
            && scene.value(QStringLiteral("items")).toArray().isEmpty())
            return;
    }
    s.captured = true;
    // Later captures keep the id, so that documents carrying it can still be recognized as
    // belonging to this field.
    if (s.sharedSceneId.isEmpty())
        s.sharedSceneId = newSceneId();
    copyProjectIntoSnapshot(s, project, runState(), scene);

    // The copy above takes over all of the project's bindings, so those of robots deleted from the
    // scene have to be dropped afterwards.
    const QList<int> ids = sceneRobotIds(scene);
    const QSet<int> present(ids.begin(), ids.end());
    keepPresentRobots(s, present, project.projectFolder);
    // This comes after keepPresentRobots so that the roots it filled in are included. They also
    // join the project's own scopes, and the snapshot then takes the complete list.
    for (const QString &root : std::as_const(s.sourceRootByRobot)) {
        if (!root.isEmpty())
            appendNormalized(project.sourceScopeFolders, root);
    }
    s.sourceScopes = project.sourceScopeFolders;
}

// First half of placing a document: it works out the scene to load and the robot id map, and
// leaves both the map and a pending mark in the state. The project's bindings are merged later by
// restoreFolderWorkspace, which reads the world's scene and so has to run after sceneToLoad was
// loaded. On failure no new placement is recorded.
bool ProjectController::placeProgramInFolderWorkspace(const QJsonObject &scene, const QString &programIdentity,
                                                      const QString &sharedScene, QJsonObject *sceneToLoad,
                                                      QString *error)
{
    // The live field is captured first so that the document is placed on its current state and not
    // on an older snapshot.
    captureFolderWorkspace();
    FolderWorkspaceState &state = folderWorkspaceState();
    const QString key = normalizedPath(programIdentity);
    // Starts from the ids this program's robots had at an earlier placement, if there was one; an
    // unknown program starts with an empty map.
    QMap<int, int> ids = state.snapshot.robotIdsByProgram.value(key);
    // A document that carries this field's id shares its robot ids, so each robot still in the
    // world maps to itself, replacing a remembered id. If the document has robots 0 and 3 and the
    // world has only 0, just 0 is added here.
    if (!sharedScene.isEmpty() && sharedScene == state.snapshot.sharedSceneId) {
        for (int id : sceneRobotIds(scene)) {
            if (!shell.world->robot(id).isEmpty())
                ids.insert(id, id);
        }
    }
    if (state.snapshot.captured) {
        ProjectImport::Placement placement;
        QString failure;
        if (!ProjectImport::placeOnField(shell.services, state.snapshot.scene, scene, ids, &placement, &failure)) {
            if (error)
                *error = failure;
            return false;
        }
        if (sceneToLoad)
            *sceneToLoad = placement.scene;
        // From here on the ids placeOnField settled on count, not the ones proposed to it.
        ids = placement.robotIdMap;
    } else {
        if (sceneToLoad)
            *sceneToLoad = scene;
        // With no captured field the document's scene becomes the field, so every robot keeps its
        // id and remembered ids are discarded.
        ids.clear();
        for (int id : sceneRobotIds(scene))
            ids.insert(id, id);
    }
    state.placementRobotIds = ids;
    state.placementProgram = key;
    state.placementSceneId = sharedScene;
    state.placementPending = true;
    return true;
}

// An uncaptured snapshot never matches, nor does an empty id, so a document without a shared scene
// cannot join by accident.
bool ProjectController::joinsFolderWorkspace(const QString &sharedScene) const
{
    return !sharedScene.isEmpty() && project.folderWorkspace && isFolderWorkspaceActive()
           && project.folderWorkspace->snapshot.captured
           && project.folderWorkspace->snapshot.sharedSceneId == sharedScene;
}

// Counterpart of placeProgramInFolderWorkspace for a document that brings its own field. The old
// snapshot goes, along with its id and remembered robot ids, and robots map to themselves. Since
// the new snapshot is uncaptured, restoreFolderWorkspace then takes nothing back from it.
void ProjectController::startOwnFolderWorkspace(const QJsonObject &scene, const QString &programIdentity,
                                                const QString &sharedScene)
{
    FolderWorkspaceState &state = folderWorkspaceState();
    state.snapshot = FolderWorkspaceSnapshot();
    QMap<int, int> ids;
    for (int id : sceneRobotIds(scene))
        ids.insert(id, id);
    state.placementRobotIds = ids;
    state.placementProgram = normalizedPath(programIdentity);
    state.placementSceneId = sharedScene;
    state.placementPending = true;
}

// Second half of a placement. It lays the document's bindings over the shared field's, makes the
// mapped robot active and captures the result. Without a pending placement it does nothing, so a
// second call has no effect.
void ProjectController::restoreFolderWorkspace()
{
    if (!project.folderWorkspace || !project.folderWorkspace->placementPending)
        return;
    FolderWorkspaceState &state = *project.folderWorkspace;
    const FolderWorkspaceSnapshot s = state.snapshot;
    const QMap<int, int> m = state.placementRobotIds;
    // Has to be taken before takeFolderWorkspaceView, which overwrites these same project members.
    const DocumentBindings doc = documentBindingsOf(project);
    const int c0 = project.activeRobotId;
    // The active robot is still numbered as in the document: with c0 = 0 and m = {0: 2}, field
    // robot 2 becomes the active one.
    const int c1 = m.value(c0, c0);

    takeFolderWorkspaceView(s);
    mergeDocumentScopes(project, doc);
    mergeDocumentPrograms(project, doc, m, c1);

    project.activeRobotId = c1;
    project.entryProgramPath = project.programPaths.value(c1);
    project.programLanguage = project.programKinds.value(c1, VisualKind::Field);
    const QJsonObject scene = shell.world->scene();
    // Sent after the merge, so that the mode's set is given the field's and the document's
    // programs together.
    emit modeSetKeepRequested(project.fieldMode, scene.value(QStringLiteral("robots")).toArray(), project.programPaths);

    // A clean field counts as modified when placing the document changed its scene, for example by
    // adding a robot. Without a captured scene there is nothing to compare, and the snapshot's own
    // flag stands.
    project.projectModified = s.modified;
    if (!project.projectModified && s.captured)
        project.projectModified = s.scene != scene;

    // Must precede the capture below: this adopts the document's shared scene id when the field
    // has none, whereas captureFolderWorkspace would fill the gap with a new one and the document
    // would no longer match its field.
    rememberFolderWorkspacePlacement(state, m);
    state.placementPending = false;
    showFolderWorkspaceRobot(c1);
    // Set beforehand so that the first-capture tests, such as the one for the home page, cannot
    // skip this capture.
    state.snapshot.captured = true;
    captureFolderWorkspace();
}

void ProjectController::takeFolderWorkspaceView(const FolderWorkspaceSnapshot &s)
{
    if (s.captured) {
        takeFolderWorkspaceBindings(s);
        project.regionsVisible = s.regionsVisible;
        emit regionsCheckShowRequested(s.regionsVisible);
        if (shell.canvas)
            shell.canvas->setShowRegions(s.regionsVisible);
    } else {
        // The document's programs and kinds stay in the project here, and with robots mapped to
        // themselves the merge leaves them in place. Assets and scopes are emptied because the
        // merge adds them again in absolute or normalized form.
        project.assetFiles.clear();
        project.sourceScopeFolders.clear();
    }
}

void ProjectController::rememberFolderWorkspacePlacement(FolderWorkspaceState &state, const QMap<int, int> &m)
{
    if (state.snapshot.sharedSceneId.isEmpty())
        state.snapshot.sharedSceneId = state.placementSceneId.isEmpty() ? newSceneId() : state.placementSceneId;
    state.snapshot.robotIdsByProgram.insert(state.placementProgram, m);

    if (!state.placementProgram.isEmpty()) {
        QStringList controllers;
        // Iterating a QMap yields its values, which are the field ids, so the controllers are read
        // from the robots as they now stand in the world.
        for (int sceneId : m)
            controllers.append(controllerOrEv3(shell.world->robot(sceneId)));
        rememberControllers(state.placementProgram, controllers);
    }
}

void ProjectController::showFolderWorkspaceRobot(int c1)
{
    const QJsonObject robot = shell.world->robot(c1);
    if (shell.visualEditor) {
        shell.visualEditor->setRobotConfiguration(robot);
        // A robot without a block document gets the default one for its controller, so the editor
        // doesn't go on showing the previous robot's blocks.
        shell.visualEditor->setDocument(project.blockDocuments.contains(c1)
                                            ? project.blockDocuments.value(c1)
                                            : BlocksEditor::defaultDocument(controllerOrEv3(robot)));
    }
    // The former value is put back rather than false, so a call made during an outer load doesn't
    // end that load's loading state early.
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    emit robotSelectorRefreshRequested(c1);
    if (shell.canvas)
        shell.canvas->setSelectedRobot(c1);
    project.loadingProject = wasLoading;
}

// Reverse of copyProjectIntoSnapshot for the bindings, lists and field mode. The scene, the
// modified flag and the visibility of regions are left to the callers. A binding added to one of
// the two functions needs its line in the other, or it is lost when a document is placed.
void ProjectController::takeFolderWorkspaceBindings(const FolderWorkspaceSnapshot &s)
{
    project.programPaths = s.programByRobot;
    project.programKinds = s.programKindByRobot;
    project.sourceRoots = s.sourceRootByRobot;
    project.blockDocuments = s.blockProjectByRobot;
    project.blockFiles = s.blockFileByRobot;
    project.compileRequiredRobots = s.compileRequired;
    project.projectFiles = s.programFiles;
    project.assetFiles = s.assets;
    project.sourceScopeFolders = s.sourceScopes;
    emit modeSetsReplaceRequested(s.robotsByFieldMode, s.programsByFieldMode);
    project.fieldMode = s.fieldMode;
    project.fieldFilePath = s.fieldFile;
}

// Puts the captured scene and bindings back into the world and project. The loading flag covers
// both steps, since the scene and the bindings belong to different fields until the second is
// done.
void ProjectController::restoreFolderWorkspaceScene()
{
    if (!isFolderWorkspaceActive() || !project.folderWorkspace || !project.folderWorkspace->snapshot.captured)
        return;
    const FolderWorkspaceSnapshot &s = project.folderWorkspace->snapshot;
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    shell.world->loadScene(s.scene);
    takeFolderWorkspaceBindings(s);
    project.loadingProject = wasLoading;
}

// Makes the current field the shared one under a new id, so documents that carry the old id no
// longer join it. Remembered robot ids survive only for robots that are the same as before.
void ProjectController::syncFolderWorkspaceField()
{
    if (!isFolderWorkspaceActive())
        return;
    FolderWorkspaceState &state = folderWorkspaceState();
    // A copy is needed, as the next line resets the snapshot while the loop below compares against
    // the old one.
    const FolderWorkspaceSnapshot old = state.snapshot;
    state.snapshot = FolderWorkspaceSnapshot();
    // Marks the field as captured in advance, so that even an empty field is recorded by the call
    // below.
    state.snapshot.captured = true;
    state.placementPending = false;
    captureFolderWorkspace();
    FolderWorkspaceSnapshot &s = state.snapshot;
    for (auto it = old.robotIdsByProgram.begin(); it != old.robotIdsByProgram.end(); ++it) {
        QMap<int, int> kept;
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
            const int id = entry.value();
            // The new snapshot holds kinds only for robots present in the scene, so this drops
            // robots that were deleted as well as those that lost their program.
            if (!s.programKindByRobot.contains(id))
                continue;
            const QJsonObject oldRobot = sceneRobot(old.scene, id);
            const QString oldController = oldRobot.isEmpty() ? QString() : controllerOrEv3(oldRobot);
            // Any change of kind, controller, program or blocks means that the id no longer stands
            // for the program's robot. If a program had {0: 2, 1: 3} and robot 2 was given another
            // program, only {1: 3} is kept.
            if (old.programKindByRobot.value(id) != s.programKindByRobot.value(id)
                || oldController != controllerOrEv3(shell.world->robot(id))
                || old.programByRobot.value(id) != s.programByRobot.value(id)
                || old.blockProjectByRobot.value(id) != s.blockProjectByRobot.value(id)
                || old.blockFileByRobot.value(id) != s.blockFileByRobot.value(id))
                continue;
            kept.insert(entry.key(), id);
        }
        if (!kept.isEmpty())
            s.robotIdsByProgram.insert(it.key(), kept);
    }
}

void ProjectController::rememberFolderWorkspaceRobots(const QString &projectPath)
{
    captureFolderWorkspace();
    const QJsonObject scene = shell.world->scene();
    if (project.folderWorkspace && isFolderWorkspaceActive()) {
        // operator[] creates the entry if the path is new. Each robot in the scene is set to map
        // to itself, and other ids already remembered for this path stay.
        QMap<int, int> &ids = project.folderWorkspace->snapshot.robotIdsByProgram[normalizedPath(projectPath)];
        for (int id : sceneRobotIds(scene))
            ids.insert(id, id);
    }
    // The folder project's controller is put first and so leads the stored text;
    // rememberControllers drops the repeat when a robot has the same one.
    QStringList controllers;
    if (!project.folderProjectController.isEmpty())
        controllers.append(project.folderProjectController);
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray())
        controllers.append(controllerOrEv3(value.toObject()));
    rememberControllers(QFileInfo(projectPath).absoluteFilePath(), controllers);
}

} // namespace studio
