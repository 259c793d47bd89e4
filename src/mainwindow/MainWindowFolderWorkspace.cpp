// The folder workspace: programs opened without a project of their own share
// one field; their robots and bindings are kept in a snapshot that survives
// opening and closing the documents placed on it.
#include "mainwindow/MainWindow.h"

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

// Carries the live scene and the per-robot bindings through a change of document.
// captureFolderWorkspace() copies the live members into the snapshot;
// placeProgramInFolderWorkspace() then merges the incoming scene with it and leaves a pending map
// from document robot ids to field robot ids. Once the document is loaded,
// restoreFolderWorkspace() brings back the saved bindings, lays the document's own over them under
// the mapped ids and captures again. startOwnFolderWorkspace() prepares the same last step from an
// empty snapshot.
QString newSceneId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Compares normalized forms, so spellings that normalize alike make one entry; an empty result is
// dropped.
void appendNormalized(QStringList &list, const QString &path)
{
    const QString normalized = normalizedPath(path);
    if (!normalized.isEmpty() && !list.contains(normalized))
        list.append(normalized);
}

// A path that is already absolute ignores the folder and is only cleaned. Folder "/a/b" with
// "../c/x.png" gives "/a/c/x.png".
QString absoluteAgainst(const QString &folder, const QString &path)
{
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

// The controllers of the given robots, "EV3" when a robot names none, in
// order and without repeats, joined for the recent lists.
void rememberControllers(const QString &key, const QStringList &controllers)
{
    QStringList unique;
    for (const QString &controller : controllers) {
        if (!unique.contains(controller))
            unique.append(controller);
    }
    QSettings settings;
    // The whole map is read, changed and written back, so entries under other keys survive.
    QVariantMap map = settings.value(QStringLiteral("projects/recentControllers")).toMap();
    map.insert(key, unique.join(QStringLiteral(" / ")));
    settings.setValue(QStringLiteral("projects/recentControllers"), map);
}

// The default covers a missing or non-string value; an empty string is returned as it is.
QString robotController(const QJsonObject &robot)
{
    return robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
}

} // namespace

// Creates the state on first demand. The const queries below test the pointer instead, so asking a
// question never creates a workspace.
FolderWorkspaceState &MainWindow::folderWorkspaceState()
{
    if (!folderWorkspace)
        folderWorkspace = std::make_shared<FolderWorkspaceState>();
    return *folderWorkspace;
}

// Depends only on what kind of document is open, so it can be true before any workspace state
// exists.
bool MainWindow::isFolderWorkspaceActive() const
{
    return !projectOpen && standaloneProgramPath.isEmpty();
}

// Needs a chosen folder but ignores standaloneProgramPath, so it can stay true while
// isFolderWorkspaceActive() is false.
bool MainWindow::isFolderWorkspaceOpen() const
{
    return folderWorkspace && !folderWorkspace->folder.isEmpty() && !projectOpen;
}

bool MainWindow::isSwitchingDocuments() const
{
    return folderWorkspace && folderWorkspace->switching;
}

void MainWindow::clearFolderWorkspacePaths()
{
    if (folderWorkspace)
        rememberDocumentKey(*folderWorkspace, QString(), QString(), QString());
}

QString MainWindow::sharedSceneId() const
{
    return folderWorkspace && isFolderWorkspaceActive() ? folderWorkspace->snapshot.sharedSceneId : QString();
}

// Reports the flag as of the last capture, not the live projectModified.
bool MainWindow::isFolderWorkspaceModified() const
{
    return folderWorkspace && isFolderWorkspaceActive() && folderWorkspace->snapshot.modified;
}

// Refreshes the snapshot from the live members and does nothing while a project or standalone
// program is open. The shared scene id and robotIdsByProgram are not live members, so they carry
// over from one capture to the next.
void MainWindow::captureFolderWorkspace()
{
    FolderWorkspaceState &state = folderWorkspaceState();
    if (!isFolderWorkspaceActive())
        return;
    FolderWorkspaceSnapshot &s = state.snapshot;
    const QJsonObject scene = world->scene();
    // The first capture waits until there is something to keep: the home page or an untouched
    // empty field does not start a workspace. Once captured is set these tests are skipped, so a
    // field emptied later is recorded as empty.
    if (!s.captured) {
        if (ShellState::centralStack && ShellState::centralStack->currentIndex() == HomePage)
            return;
        if (!projectModified && entryProgramPath.isEmpty() && projectFilePath.isEmpty() && programPaths.isEmpty()
            && scene.value(QStringLiteral("robots")).toArray().isEmpty()
            && scene.value(QStringLiteral("items")).toArray().isEmpty())
            return;
    }
    s.captured = true;
    if (s.sharedSceneId.isEmpty())
        s.sharedSceneId = newSceneId();
    s.scene = scene;
    s.fieldFile = fieldFilePath;
    s.modified = projectModified;
    s.regionsVisible = runState().regionsCheck ? runState().regionsCheck->isChecked() : regionsVisible;
    s.programFiles = projectFiles;
    s.programByRobot = programPaths;
    s.programKindByRobot = programKinds;
    s.sourceRootByRobot = sourceRoots;
    s.blockProjectByRobot = blockDocuments;
    s.blockFileByRobot = blockFiles;
    s.compileRequired = compileRequiredRobots;
    s.robotsByFieldMode = runState().robotSets;
    s.programsByFieldMode = runState().programSets;
    s.fieldMode = fieldMode;
    // Stored as absolute paths because projectFolder may differ when the snapshot is used again,
    // and a relative path would then point elsewhere.
    s.assets.clear();
    for (const QString &asset : std::as_const(assetFiles)) {
        const QString absolute = absoluteAgainst(projectFolder, asset);
        if (!s.assets.contains(absolute))
            s.assets.append(absolute);
    }
    // The current mode's entry is replaced with the live robots and programs, as the copied run
    // state may hold older ones; other modes keep theirs.
    s.robotsByFieldMode.insert(s.fieldMode, scene.value(QStringLiteral("robots")).toArray());
    s.programsByFieldMode.insert(s.fieldMode, s.programByRobot);

    const QList<int> ids = sceneRobotIds(scene);
    const QSet<int> present(ids.begin(), ids.end());
    // keys() returns a separate list, so entries can be removed from the map inside the loop.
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
            // A robot without a root gets projectFolder if it has no program or its program lies
            // at an accepted relative path; otherwise it gets the program's own folder. With
            // folder "/p", "/p/a/m.py" is tested as "a/m.py" and "/q/m.py" as "../q/m.py"; if the
            // latter is refused, the root becomes "/q".
            const QString program = s.programByRobot.value(k);
            s.sourceRootByRobot.insert(k, program.isEmpty()
                                              || isSafeRelativePath(QDir(projectFolder).relativeFilePath(program))
                                          ? projectFolder
                                          : QFileInfo(program).absolutePath());
        }
    }
    for (const QString &root : std::as_const(s.sourceRootByRobot)) {
        if (!root.isEmpty())
            appendNormalized(sourceScopeFolders, root);
    }
    s.sourceScopes = sourceScopeFolders;
    // Each inner map goes from a robot id in the document to its id on the field. Pairs whose
    // field robot is gone are erased so that a later placement can't reuse them. erase() returns
    // the next position, so only the other branch advances.
    for (auto it = s.robotIdsByProgram.begin(); it != s.robotIdsByProgram.end(); ++it) {
        for (auto entry = it->begin(); entry != it->end();) {
            if (present.contains(entry.value()))
                ++entry;
            else
                entry = it->erase(entry);
        }
    }
}

// First half of putting a document on the shared field. The caller loads the scene returned in
// sceneToLoad, and restoreFolderWorkspace() then finishes the work. On failure it returns false
// and leaves the placement fields as they were, though the snapshot has already been refreshed.
// Both output pointers may be null.
bool MainWindow::placeProgramInFolderWorkspace(const QJsonObject &scene, const QString &programIdentity,
                                               const QString &sharedScene, QJsonObject *sceneToLoad, QString *error)
{
    captureFolderWorkspace();
    FolderWorkspaceState &state = folderWorkspaceState();
    const QString key = normalizedPath(programIdentity);
    // A program placed before starts from the ids it had then; an unknown one starts from an empty
    // map.
    QMap<int, int> ids = state.snapshot.robotIdsByProgram.value(key);
    // A document with this workspace's scene id already uses field ids, so a robot still present
    // maps to itself, as 3 to 3, overriding any remembered pair.
    if (!sharedScene.isEmpty() && sharedScene == state.snapshot.sharedSceneId) {
        for (int id : sceneRobotIds(scene)) {
            if (!world->robot(id).isEmpty())
                ids.insert(id, id);
        }
    }
    if (state.snapshot.captured) {
        ProjectImport::Placement placement;
        QString failure;
        if (!ProjectImport::placeOnField(ShellState::services, state.snapshot.scene, scene, ids, &placement, &failure)) {
            if (error)
                *error = failure;
            return false;
        }
        if (sceneToLoad)
            *sceneToLoad = placement.scene;
        ids = placement.robotIdMap;
    } else {
        // With nothing captured there is no field to merge into: the scene is passed on unchanged
        // and each id maps to itself.
        if (sceneToLoad)
            *sceneToLoad = scene;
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

// An empty scene id never matches, and neither does a workspace that has not been captured yet.
bool MainWindow::joinsFolderWorkspace(const QString &sharedScene) const
{
    return !sharedScene.isEmpty() && folderWorkspace && isFolderWorkspaceActive() && folderWorkspace->snapshot.captured
        && folderWorkspace->snapshot.sharedSceneId == sharedScene;
}

// Starts afresh instead of merging. The new snapshot has captured unset, which makes
// restoreFolderWorkspace() keep the bindings of the loaded document rather than take saved ones.
void MainWindow::startOwnFolderWorkspace(const QJsonObject &scene, const QString &programIdentity,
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

// Second half of a placement, to be called once the document's members and the placed scene are
// loaded. Without a pending placement it returns at once, so a repeated call changes nothing.
void MainWindow::restoreFolderWorkspace()
{
    if (!folderWorkspace || !folderWorkspace->placementPending)
        return;
    FolderWorkspaceState &state = *folderWorkspace;
    // These are copies, not references: the live members still hold the document's values under
    // its own ids, and takeFolderWorkspaceBindings() is about to overwrite them.
    const FolderWorkspaceSnapshot s = state.snapshot;
    const QMap<int, int> m = state.placementRobotIds;
    const QMap<int, QString> docPrograms = programPaths;
    const QMap<int, QString> docKinds = programKinds;
    const QMap<int, QString> docRoots = sourceRoots;
    const QMap<int, QJsonObject> docBlocks = blockDocuments;
    const QMap<int, QString> docBlockFiles = blockFiles;
    const QSet<int> docCompile = compileRequiredRobots;
    const QStringList docFiles = projectFiles;
    const QStringList docScopes = sourceScopeFolders;
    const QStringList docAssets = assetFiles;
    const int c0 = activeRobotId;
    // The active robot's field id; an id absent from the map stands for itself.
    const int c1 = m.value(c0, c0);

    if (s.captured) {
        takeFolderWorkspaceBindings(s);
        regionsVisible = s.regionsVisible;
        if (runState().regionsCheck) {
            // Blocks the checkbox's signals while it is set from the snapshot; the canvas is told
            // directly below.
            const QSignalBlocker blocker(runState().regionsCheck);
            runState().regionsCheck->setChecked(s.regionsVisible);
        }
        if (canvas)
            canvas->setShowRegions(s.regionsVisible);
    } else {
        // Only these two lists are emptied, to be rebuilt below from the copies in absolute or
        // normalized form. The other members already hold the document's values.
        assetFiles.clear();
        sourceScopeFolders.clear();
    }
    for (const QString &scope : docScopes)
        appendNormalized(sourceScopeFolders, scope);
    appendNormalized(sourceScopeFolders, projectFolder);
    for (const QString &root : docRoots)
        appendNormalized(sourceScopeFolders, root);

    for (auto it = docKinds.begin(); it != docKinds.end(); ++it) {
        const int k = it.key();
        const int c = m.value(k, k);
        // A field robot that is already bound keeps its binding, unless it is the active one,
        // where the document just opened wins. If document robots 1 and 2 map to 4 and 5, both
        // bound, and 1 is active, only 4 is rebound.
        if (programKinds.contains(c) && c != c1)
            continue;
        programKinds.insert(c, it.value());
        // Here and below, a value the document lacks is removed, so the robot can't keep a path,
        // block document or compile mark from its former program.
        if (docPrograms.contains(k))
            programPaths.insert(c, docPrograms.value(k));
        else
            programPaths.remove(c);
        const QString root = docRoots.value(k);
        sourceRoots.insert(c, root.isEmpty() ? projectFolder : root);
        if (docBlocks.contains(k))
            blockDocuments.insert(c, docBlocks.value(k));
        else
            blockDocuments.remove(c);
        if (docBlockFiles.contains(k))
            blockFiles.insert(c, docBlockFiles.value(k));
        else
            blockFiles.remove(c);
        if (docCompile.contains(k))
            compileRequiredRobots.insert(c);
        else
            compileRequiredRobots.remove(c);
    }
    for (const QString &file : docFiles) {
        if (!projectFiles.contains(file))
            projectFiles.append(file);
    }
    for (const QString &asset : docAssets) {
        const QString absolute = absoluteAgainst(projectFolder, asset);
        if (!assetFiles.contains(absolute))
            assetFiles.append(absolute);
    }

    activeRobotId = c1;
    entryProgramPath = programPaths.value(c1);
    // "field" stands for an active robot without a program kind.
    programLanguage = programKinds.value(c1, QStringLiteral("field"));
    const QJsonObject scene = world->scene();
    runState().robotSets.insert(fieldMode, scene.value(QStringLiteral("robots")).toArray());
    runState().programSets.insert(fieldMode, programPaths);

    projectModified = s.modified;
    // Placing a document can itself change the field, for example by adding a robot, so a scene
    // that differs from the snapshot counts as modified.
    if (!projectModified && s.captured)
        projectModified = s.scene != scene;

    // A workspace without an id takes over the document's, so documents sharing that id can join
    // it later; a new one is made only if the document has none.
    if (state.snapshot.sharedSceneId.isEmpty())
        state.snapshot.sharedSceneId = state.placementSceneId.isEmpty() ? newSceneId() : state.placementSceneId;
    // Remembered so that opening the same program again starts from these field ids.
    state.snapshot.robotIdsByProgram.insert(state.placementProgram, m);

    if (!state.placementProgram.isEmpty()) {
        QStringList controllers;
        // Iterating the map yields its values, the field ids, which is what world->robot() needs
        // here.
        for (int sceneId : m)
            controllers.append(robotController(world->robot(sceneId)));
        rememberControllers(state.placementProgram, controllers);
    }

    state.placementPending = false;
    const QJsonObject robot = world->robot(c1);
    if (visualEditor) {
        visualEditor->setRobotConfiguration(robot);
        // A robot without a block document gets the default one for its controller, so the editor
        // doesn't go on showing the previous robot's blocks.
        visualEditor->setDocument(blockDocuments.contains(c1) ? blockDocuments.value(c1)
                                                              : BlocksEditor::defaultDocument(robotController(robot)));
    }
    {
        // The flag marks the selection changes as part of loading. Its former value is put back
        // rather than false, so an enclosing load keeps its own mark.
        const bool wasLoading = loadingProject;
        loadingProject = true;
        refreshRobotSelector(c1);
        if (canvas)
            canvas->setSelectedRobot(c1);
        loadingProject = wasLoading;
    }
    // Set first so that the capture skips its first-time tests and records even an empty field.
    state.snapshot.captured = true;
    captureFolderWorkspace();
}

// Overwrites the live bindings with the snapshot's. The scene, the modified flag and the
// visibility of regions are left to the caller.
void MainWindow::takeFolderWorkspaceBindings(const FolderWorkspaceSnapshot &s)
{
    programPaths = s.programByRobot;
    programKinds = s.programKindByRobot;
    sourceRoots = s.sourceRootByRobot;
    blockDocuments = s.blockProjectByRobot;
    blockFiles = s.blockFileByRobot;
    compileRequiredRobots = s.compileRequired;
    projectFiles = s.programFiles;
    assetFiles = s.assets;
    sourceScopeFolders = s.sourceScopes;
    runState().robotSets = s.robotsByFieldMode;
    runState().programSets = s.programsByFieldMode;
    fieldMode = s.fieldMode;
    fieldFilePath = s.fieldFile;
}

// Returns the live field to the last captured state without placing a document; projectModified is
// left alone.
void MainWindow::restoreFolderWorkspaceScene()
{
    if (!isFolderWorkspaceActive() || !folderWorkspace || !folderWorkspace->snapshot.captured)
        return;
    const FolderWorkspaceSnapshot &s = folderWorkspace->snapshot;
    const bool wasLoading = loadingProject;
    loadingProject = true;
    world->loadScene(s.scene);
    // Follows loadScene() so that the saved bindings have the last word over anything changed in
    // these members during loading.
    takeFolderWorkspaceBindings(s);
    loadingProject = wasLoading;
}

// Rebuilds the snapshot around the field as it now stands, keeping remembered program placements
// only for robots that are still the same.
void MainWindow::syncFolderWorkspaceField()
{
    if (!isFolderWorkspaceActive())
        return;
    FolderWorkspaceState &state = folderWorkspaceState();
    // A copy, because the next line wipes the snapshot whose robots and mappings are compared
    // below.
    const FolderWorkspaceSnapshot old = state.snapshot;
    state.snapshot = FolderWorkspaceSnapshot();
    // Makes the capture go ahead even on an empty field. Dropping the pending placement keeps a
    // later restoreFolderWorkspace() from applying ids meant for the former field.
    state.snapshot.captured = true;
    state.placementPending = false;
    // The fresh snapshot has no scene id, so this capture gives it a new one, and documents
    // carrying the old id no longer join.
    captureFolderWorkspace();
    FolderWorkspaceSnapshot &s = state.snapshot;
    for (auto it = old.robotIdsByProgram.begin(); it != old.robotIdsByProgram.end(); ++it) {
        QMap<int, int> kept;
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
            const int id = entry.value();
            if (!s.programKindByRobot.contains(id))
                continue;
            const QJsonObject oldRobot = sceneRobot(old.scene, id);
            const QString oldController = oldRobot.isEmpty() ? QString() : robotController(oldRobot);
            // The same id may now belong to another robot, so kind, controller, program and blocks
            // must all match. If robot 2 ran a.py and now runs b.py, its pair is dropped.
            if (old.programKindByRobot.value(id) != s.programKindByRobot.value(id)
                || oldController != robotController(world->robot(id))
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

// Records the current field robots under the given path, each mapped to itself, so that opening it
// later starts from the same robots. The recent list is updated even when no workspace is active.
void MainWindow::rememberFolderWorkspaceRobots(const QString &projectPath)
{
    captureFolderWorkspace();
    const QJsonObject scene = world->scene();
    if (folderWorkspace && isFolderWorkspaceActive()) {
        QMap<int, int> &ids = folderWorkspace->snapshot.robotIdsByProgram[normalizedPath(projectPath)];
        for (int id : sceneRobotIds(scene))
            ids.insert(id, id);
    }
    QStringList controllers;
    // Added first so that it leads the joined text: "A" followed by two "EV3" robots is stored as
    // "A / EV3".
    if (!folderProjectController.isEmpty())
        controllers.append(folderProjectController);
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray())
        controllers.append(robotController(value.toObject()));
    rememberControllers(QFileInfo(projectPath).absoluteFilePath(), controllers);
}

} // namespace studio
