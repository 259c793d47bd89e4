// Several documents open in one window: the active one fills the window, the
// others are parked with their live editors; switching parks and restores.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/BlocksFlush.h"

#include "canvas/Canvas.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/RobotKinds.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "fields/ProjectImport.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/ProjectTrash.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

namespace {

// The name comes from the tab's "path" property, so a parked tab gets its title again without any
// stored text. An edited /w/main.py gives "main.py *".
QString tabTitle(const QWidget *tab)
{
    QString title = QFileInfo(tab->property("path").toString()).fileName();
    if (isEditorTabModified(tab))
        title += QStringLiteral(" *");
    return title;
}

// The path is rewritten relative to root and isSafeRelativePath decides on the result: with root
// /w/a, the file /w/a/lib/x.c is judged as "lib/x.c" and /w/b/x.c as "../b/x.c".
bool isRelativeInside(const QString &root, const QString &path)
{
    const QString relative = QDir(root).relativeFilePath(path);
    return isSafeRelativePath(relative);
}

} // namespace

// The key is worked out anew from the project state on every call, so it must be read before a
// reset or a restore changes those paths.
QString ProjectController::activeDocumentKey() const
{
    return currentDocumentKey(project.folderWorkspace.get(), project.projectFilePath, project.entryProgramPath,
                              project.projectFolder, project.standaloneProgramPath);
}

namespace {

// The blocks editors hand over their last edits before the document is
// parked; the shown visual program's document is kept for its robot.
bool flushBlocksBeforeSwitch(const ShellState &shell, ProjectState &project, QWidget *frame)
{
    const QString title = Localization::tr("Переключение проекта");
    // This branch is for blocks without a file of their own, which are edited in the shared
    // visualEditor. A robot listed in blockFiles is left to the tab loop below.
    if (project.programLanguage.isVisual() && !project.blockFiles.contains(project.activeRobotId)
        && shell.visualEditor) {
        if (!flushBlocksOrWarn(shell.visualEditor, shell.prompts, frame, true, title))
            return false;
        // The shared editor is about to receive another document, so its content is copied to
        // blockDocuments now. copyProjectIntoEntry then carries it into the parked entry; without
        // this the last edits would be lost.
        project.blockDocuments.insert(project.activeRobotId, shell.visualEditor->document());
    }
    // The null test sits in the loop condition, so a window without editor tabs skips the loop.
    // For a tab that is not a BlocksEditor the cast passes null to flushBlocksOrWarn.
    for (int i = 0; shell.editorTabs && i < shell.editorTabs->count(); ++i) {
        if (!flushBlocksOrWarn(qobject_cast<BlocksEditor *>(shell.editorTabs->widget(i)), shell.prompts, frame, true,
                               title))
            return false;
    }
    return true;
}

// The project's paths, programs and bindings as the parked document keeps them.
void copyProjectIntoEntry(CachedProject &entry, const ProjectState &project, const RunState &run)
{
    // restoreCachedRecords, restoreCachedActiveRobot and showCachedProgram read these values back.
    // A field added to the parked state needs a line on both sides, or the restored document keeps
    // the value of the one shown before it.
    entry.projectFilePath = project.projectFilePath;
    entry.projectFolder = project.projectFolder;
    entry.currentProgram = project.entryProgramPath;
    entry.projectKind = project.programLanguage;
    entry.fieldFile = project.fieldFilePath;
    entry.fieldMode = project.fieldMode;
    entry.projectController = project.folderProjectController;
    entry.standaloneProgram = project.standaloneProgramPath;
    entry.programFiles = project.projectFiles;
    entry.sourceScopes = project.sourceScopeFolders;
    entry.assets = project.assetFiles;
    entry.programByRobot = project.programPaths;
    entry.programKindByRobot = project.programKinds;
    entry.sourceRootByRobot = project.sourceRoots;
    entry.blockFileByRobot = project.blockFiles;
    entry.programControllers = project.programControllers;
    entry.blockProjectByRobot = project.blockDocuments;
    entry.compileRequired = project.compileRequiredRobots;
    // The robot and program sets belong to the run state, not to ProjectState; on the way back
    // they travel through modeSetsReplaceRequested.
    entry.robotsByFieldMode = run.robotSets;
    entry.programsByFieldMode = run.programSets;
    entry.activeRobot = project.activeRobotId;
    entry.modified = project.projectModified;
    // The check box holds what the user currently sees, so it wins over the stored flag, which
    // serves when there is no box.
    entry.regionsVisible = run.regionsCheck ? run.regionsCheck->isChecked() : project.regionsVisible;
    entry.projectOpen = project.projectOpen;
}

// Every editor tab leaves the tab widget, hidden under the frame, its live
// editor kept; the current one is remembered.
void parkEditorTabs(CachedProject &entry, QTabWidget *tabs, QWidget *frame)
{
    // Each removal changes the current tab. With signals blocked, no listener reacts to the
    // half-emptied tab widget.
    const QSignalBlocker blocker(tabs);
    QWidget *current = tabs->currentWidget();
    // Removing tab 0 shifts the others down, so index 0 is the next tab each time and the parked
    // list keeps the tab order.
    while (tabs->count() > 0) {
        QWidget *tab = tabs->widget(0);
        // The list size before the append is the index this tab is about to get: with tabs A, B, C
        // and B current, the size is 1 at B, so currentTab becomes 1.
        if (tab == current)
            entry.currentTab = int(entry.parkedTabs.size());
        // QPointer turns null if the widget is destroyed while parked; restoreCachedTabs and
        // findCachedProgramTab test for that.
        entry.parkedTabs.append(QPointer<QWidget>(tab));
        tabs->removeTab(0);
        // removeTab does not delete the page. Making the frame its parent keeps the live editor
        // owned and out of the tab widget until addEditorTab takes it back.
        tab->setParent(frame);
        tab->hide();
    }
}

} // namespace

// Parks the live document under its key. True also covers the cases with nothing to park: the home
// page is shown or the key is empty. False means the blocks could not be flushed; no entry is made
// then and the tabs stay where they are.
bool ProjectController::stashCurrentProject()
{
    FolderWorkspaceState &state = folderWorkspaceState();
    if (shell.centralStack->currentIndex() == homePage)
        return true;
    const QString key = activeDocumentKey();
    if (key.isEmpty())
        return true;
    // Runs are stopped before the scene is read below, so the parked scene is not one that a
    // program is still changing.
    window.stopAll();
    if (!flushBlocksBeforeSwitch(shell, project, frame))
        return false;
    // The shared field is captured while the project state still describes this document.
    // restoreCachedProject later uses that snapshot for documents that have no file of their own.
    captureFolderWorkspace();

    auto entry = std::make_shared<CachedProject>();
    entry->scene = shell.world->scene();
    // The folder is passed only for an open project and is empty otherwise. restoreCachedRecords
    // hands the state back under the same condition, so the two must stay alike.
    if (shell.simulation3DPage)
        entry->state3D = shell.simulation3DPage->projectState(project.projectOpen ? project.projectFolder : QString());
    copyProjectIntoEntry(*entry, project, runState());
    entry->windowTitle = frame->windowTitle();
    entry->workspaceTab = shell.workspaceTabs ? shell.workspaceTabs->currentIndex() : 0;
    entry->visualEditorShown = isVisualEditorActive();
    // The tabs go last: flushing the blocks needs them in place, and by now every step that can
    // return false has passed.
    if (shell.editorTabs)
        parkEditorTabs(*entry, shell.editorTabs, frame);
    rememberDocumentKey(state, key, project.projectFolder, project.entryProgramPath);
    // An older entry under the same key is replaced, so a document is parked at most once.
    state.cachedProjects[key] = entry;
    return true;
}

namespace {

// The parked robot n of the shared field takes the document's robot r: its
// program, kind, source folders, blocks and files.
void bindCachedRobot(CachedProject &e, FolderWorkspaceSnapshot &s, int r, int n)
{
    // The comparison must come before the inserts below, which make both sides equal. A changed
    // program or kind marks the shared field as modified.
    if (s.programByRobot.value(n) != e.currentProgram || s.programKindByRobot.value(n) != e.projectKind)
        s.modified = true;
    s.programKindByRobot.insert(n, e.projectKind);
    // An empty program removes the key instead of storing a blank path, so a robot without a
    // program has no entry left over from an earlier binding.
    if (e.currentProgram.isEmpty())
        s.programByRobot.remove(n);
    else
        s.programByRobot.insert(n, e.currentProgram);
    // A robot without a source folder of its own falls back to the document's project folder, and
    // the filters below measure against that.
    QString root = e.sourceRootByRobot.value(r);
    if (root.isEmpty())
        root = e.projectFolder;
    s.sourceRootByRobot.insert(n, root);
    // The root joins the list so that it is registered as a scope too. It gives the relative path
    // ".", which the condition below admits explicitly.
    QStringList scopes = e.sourceScopes;
    scopes.append(root);
    for (const QString &scope : std::as_const(scopes)) {
        const QString relative = QDir(root).relativeFilePath(scope);
        const QString normalized = normalizedPath(scope);
        if ((relative == QLatin1String(".") || isSafeRelativePath(relative)) && !normalized.isEmpty()
            && !s.sourceScopes.contains(normalized))
            s.sourceScopes.append(normalized);
    }
    // Robot n may already carry blocks from an earlier binding. Here and in the two cases below, a
    // value the document lacks is removed, so that the old one does not stay attached to the new
    // program.
    if (e.blockProjectByRobot.contains(r))
        s.blockProjectByRobot.insert(n, e.blockProjectByRobot.value(r));
    else
        s.blockProjectByRobot.remove(n);
    if (e.blockFileByRobot.contains(r))
        s.blockFileByRobot.insert(n, e.blockFileByRobot.value(r));
    else
        s.blockFileByRobot.remove(n);
    if (e.compileRequired.contains(r))
        s.compileRequired.insert(n);
    else
        s.compileRequired.remove(n);
    // Files outside the root are left out of the shared field's list, and a path already listed is
    // not added twice.
    for (const QString &file : std::as_const(e.programFiles)) {
        if (isRelativeInside(root, file) && !s.programFiles.contains(file))
            s.programFiles.append(file);
    }
    for (const QString &asset : std::as_const(e.assets)) {
        // Assets may be stored relative to the project folder. Making them absolute and clean
        // gives one spelling for the duplicate test: "img/../map.png" in /w/a becomes
        // /w/a/map.png.
        const QString absolute = QDir::cleanPath(QDir(e.projectFolder).absoluteFilePath(asset));
        if (isRelativeInside(root, absolute) && !s.assets.contains(absolute))
            s.assets.append(absolute);
    }
    // The document now lives on robot n. restoreCachedActiveRobot looks the id up in the shared
    // scene, where r may be a different robot.
    e.activeRobot = n;
}

} // namespace

// Brings a parked document back as the live one, either with its own scene and bindings or joined
// to the shared field. A failure up to loadScene returns false with the entry still in the cache
// and the editor tabs untouched.
bool ProjectController::restoreCachedProject(const QString &key)
{
    if (!project.folderWorkspace)
        return false;
    FolderWorkspaceState &state = *project.folderWorkspace;
    const auto found = state.cachedProjects.find(key);
    if (found == state.cachedProjects.end())
        return false;
    // This copy of the pointer keeps the entry alive after the erase below, since e is still read
    // for the title and the tab to show.
    const std::shared_ptr<CachedProject> entryHolder = found->second;
    CachedProject &e = *entryHolder;
    // The flag stays up until the function returns, on every path. Meanwhile setProgramController
    // does not mark the project modified and showCodeWorkspace sends no updates.
    QScopedValueRollback<bool> loading(project.loadingProject, true);
    const QString title = Localization::tr("Переключение проекта");
    FolderWorkspaceSnapshot &s = state.snapshot;
    // True when the document has no file and a shared field has been captured; the scene, the
    // bindings and the regions flag then come from the snapshot instead of the entry.
    const bool w = !cachedProjectHasFile(e) && s.captured;
    // A Field document has no program to place, so it skips the join. For the others the join must
    // precede loadScene, because it may add a robot to s.scene.
    if (w && e.projectKind != VisualKind::Field && !joinCachedToSharedField(e, s, title))
        return false;
    QString error;
    // This is the last step that can fail. The live tabs and records are replaced only after the
    // scene has loaded.
    if (!shell.world->loadScene(w ? s.scene : e.scene, &error)) {
        shell.prompts->warning(frame, title, error);
        return false;
    }
    codeEditing.closeEditorTabs(true);

    // The order matters: the robot search goes through the restored programPaths, the tabs depend
    // on the restored language and entry program, and showCachedProgram needs the final
    // activeRobotId.
    restoreCachedRecords(e, s, w);
    restoreCachedActiveRobot(e);
    restoreCachedTabs(e);
    showCachedProgram(e, s, w);
    // A joined document also shows the shared field's unsaved state: e.modified false with
    // s.modified true still gives true.
    project.projectModified = e.modified || (w && s.modified);

    // The document is live again. An entry left behind would be an outdated copy that a later
    // switch could bring back over newer work.
    state.cachedProjects.erase(key);
    rememberDocumentKey(state, key, project.projectFolder, project.entryProgramPath);
    frame->setWindowTitle(e.windowTitle);
    window.showCodeView(e.visualEditorShown);
    window.showCentralPage(workspacePage);
    if (shell.workspaceTabs)
        window.showWorkspaceTab(e.workspaceTab);
    shell.projectModel->notifyProgramsChanged();
    refreshFiles();
    emit workspaceUiUpdateRequested();
    return true;
}

// The document's active robot placed on the shared field (a robot of its own
// when the controller differs) and bound there; false after a warning.
bool ProjectController::joinCachedToSharedField(CachedProject &e, FolderWorkspaceSnapshot &s, const QString &title)
{
    const int r = e.activeRobot;
    // The id r is looked up in both scenes, as the same number may stand for different robots
    // there.
    const QJsonObject own = sceneRobot(e.scene, r);
    const QJsonObject shared = sceneRobot(s.scene, r);
    int n = r;
    // The document needs another robot when the shared field has none under this id or has one
    // with a different controller; a missing controller counts as EV3. If the document's own scene
    // lacks the robot, nothing is added.
    const bool add =
        !own.isEmpty()
        && (shared.isEmpty()
            || !sameController(own.value(QStringLiteral("controller")).toString(QStringLiteral("EV3")),
                               shared.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))));
    if (add) {
        n = -1;
        // Before placing a new robot, one that already runs this program is reused, so repeated
        // switches do not fill the field with copies. If robots 2 and 5 both run it, n becomes 5.
        if (!e.currentProgram.isEmpty()) {
            for (auto it = s.programByRobot.begin(); it != s.programByRobot.end(); ++it) {
                if (it.value() == e.currentProgram)
                    n = std::max(n, it.key());
            }
        }
        if (n < 0) {
            // The scene is narrowed to this one robot, so the document's other robots are not
            // brought along to the shared field.
            QJsonObject single = e.scene;
            single.insert(QStringLiteral("robots"), QJsonArray{own});
            ProjectImport::Placement placement;
            QString error;
            if (!ProjectImport::placeOnField(shell.services, s.scene, single, {}, &placement, &error)) {
                shell.prompts->warning(frame, title, error);
                return false;
            }
            // The shared scene changes only after a successful placement. robotIdMap then
            // translates the document's id into the one used on the field.
            s.scene = placement.scene;
            n = placement.robotIdMap.value(r, 0);
        }
    }
    // With no robot in the document's scene or no valid id, nothing is bound and the join still
    // succeeds.
    if (n >= 0 && !own.isEmpty())
        bindCachedRobot(e, s, r, n);
    return true;
}

// The project records of the document, or the shared field's when it joins it.
void ProjectController::restoreCachedRecords(const CachedProject &e, FolderWorkspaceSnapshot &s, bool w)
{
    // The paths, the controllers and the language come from the document in both cases; the branch
    // below decides only where the robots' bindings come from.
    project.projectFilePath = e.projectFilePath;
    project.projectFolder = e.projectFolder;
    project.entryProgramPath = e.currentProgram;
    project.projectOpen = e.projectOpen;
    project.standaloneProgramPath = e.standaloneProgram;
    project.folderProjectController = e.projectController;
    project.programControllers = e.programControllers;
    project.programLanguage = e.projectKind;
    if (w) {
        // Taking the snapshot's bindings keeps the programs of the other robots on the shared
        // field, which the document's own entry may not know.
        takeFolderWorkspaceBindings(s);
    } else {
        project.blockFiles = e.blockFileByRobot;
        project.fieldFilePath = e.fieldFile;
        project.fieldMode = e.fieldMode;
        project.projectFiles = e.programFiles;
        project.sourceScopeFolders = e.sourceScopes;
        project.assetFiles = e.assets;
        project.programPaths = e.programByRobot;
        project.programKinds = e.programKindByRobot;
        project.sourceRoots = e.sourceRootByRobot;
        project.compileRequiredRobots = e.compileRequired;
        project.blockDocuments = e.blockProjectByRobot;
        emit modeSetsReplaceRequested(e.robotsByFieldMode, e.programsByFieldMode);
    }
    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(e.state3D, project.projectOpen ? project.projectFolder : QString());
    // The robots are read from the world, which has already loaded the scene, so the kept set
    // matches what is on the field.
    const QJsonObject scene = shell.world->scene();
    emit modeSetKeepRequested(project.fieldMode, scene.value(QStringLiteral("robots")).toArray(), project.programPaths);
}

// The document's active robot, else the robot that runs its program.
void ProjectController::restoreCachedActiveRobot(const CachedProject &e)
{
    project.activeRobotId = e.activeRobot;
    // The remembered id may be missing from the loaded scene. The first robot bound to the
    // document's program then takes over; if none is, -1 stays and means no active robot.
    if (shell.world->robot(project.activeRobotId).isEmpty()) {
        project.activeRobotId = -1;
        for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
            if (it.value() == e.currentProgram) {
                project.activeRobotId = it.key();
                break;
            }
        }
    }
}

// The parked tabs back in the editor tabs, and the entry program shown.
void ProjectController::restoreCachedTabs(const CachedProject &e)
{
    // The blocks editor is switched off while the tabs change. showCachedProgram switches it on
    // again at its end if the program needs it.
    if (shell.visualEditor)
        shell.visualEditor->setActive(false);
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(main);
    if (shell.editorTabs) {
        // Signals are blocked for this block only, so putting the tabs back does not look like a
        // series of user switches. The blocker is gone before openSource runs below.
        const QSignalBlocker blocker(shell.editorTabs);
        QWidget *current = nullptr;
        for (int i = 0; i < e.parkedTabs.size(); ++i) {
            QWidget *tab = e.parkedTabs.at(i).data();
            // A tab destroyed while parked is skipped, but i still counts it, so the comparison
            // with currentTab keeps pointing at the right one.
            if (!tab)
                continue;
            window.addEditorTab(tab, tabTitle(tab));
            if (i == e.currentTab)
                current = tab;
        }
        if (current)
            window.showEditorTab(current);
    }
    // A text entry program must have a tab even if none was parked for it. Visual programs are
    // shown by showCachedProgram instead.
    if (!project.programLanguage.isVisual() && !project.entryProgramPath.isEmpty() && shell.editorTabs) {
        bool shown = false;
        for (int i = 0; i < shell.editorTabs->count(); ++i)
            shown = shown || shell.editorTabs->widget(i)->property("path").toString() == project.entryProgramPath;
        if (!shown) {
            // openSource may change the current tab, so the tab chosen above is shown again
            // afterwards. QPointer covers the case that it is destroyed in between.
            const QPointer<QWidget> current = shell.editorTabs->currentWidget();
            codeEditing.openSource(project.entryProgramPath, QString());
            if (current)
                window.showEditorTab(current);
        }
    }
}

// The blocks editor, the regions, the robot pickers and the commands for the
// restored program.
void ProjectController::showCachedProgram(const CachedProject &e, const FolderWorkspaceSnapshot &s, bool w)
{
    const QJsonObject robot = shell.world->robot(project.activeRobotId);
    if (shell.visualEditor) {
        shell.visualEditor->setRobotConfiguration(robot);
        // A robot without stored blocks gets the default document for its controller, EV3 if none
        // is named. Skipping the call would leave the previous document's blocks on screen.
        shell.visualEditor->setDocument(
            project.blockDocuments.contains(project.activeRobotId)
                ? project.blockDocuments.value(project.activeRobotId)
                : BlocksEditor::defaultDocument(
                    robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))));
    }
    // The regions flag follows the source of the scene, and the check box and the canvas are both
    // set from it so that they agree.
    project.regionsVisible = w ? s.regionsVisible : e.regionsVisible;
    emit regionsCheckShowRequested(project.regionsVisible);
    if (shell.canvas)
        shell.canvas->setShowRegions(project.regionsVisible);
    emit robotSelectorRefreshRequested(project.activeRobotId);
    selectRobotInPicker(project.activeRobotId);
    if (shell.canvas)
        shell.canvas->setSelectedRobot(project.activeRobotId);
    emit codeActionsChanged();
    emit fieldControlsSyncRequested();
    codeEditing.refreshCommandTree();
    // Activation comes last, when the editor has its robot and document. A visual program with
    // activeRobotId -1 leaves the editor inactive.
    if (shell.visualEditor)
        shell.visualEditor->setActive(project.programLanguage.isVisual() && project.activeRobotId >= 0);
}

// Parks the live document, then restores the target from the cache or opens it from disk. If
// opening fails, the previous document is brought back and the result is false.
bool ProjectController::switchToProject(const QString &pathOrKey)
{
    FolderWorkspaceState &state = folderWorkspaceState();
    // Keys with the ":field:" prefix are not file paths, so they are looked up as they are;
    // anything else is normalized to match the stored keys.
    const QString target = pathOrKey.startsWith(QLatin1String(":field:")) ? pathOrKey : normalizedPath(pathOrKey);
    // A target that is neither cached nor a usable file is turned down here, before the live
    // document is parked.
    if (state.cachedProjects.find(target) == state.cachedProjects.end()) {
        const QFileInfo info(target);
        if (!info.isFile() || !(isProjectFile(target) || isSourceFile(target)))
            return false;
    }
    // The document is already live, so it only comes to the front. From the home page the full
    // route is taken instead.
    if (shell.centralStack->currentIndex() != homePage && activeDocumentKey() == target) {
        // The visual view is asked for only when the blocks live in the shared editor: a visual
        // language, no open project, no standalone program and no block file for the robot.
        showCodeWorkspace(project.programLanguage.isVisual() && !project.projectOpen
                          && project.standaloneProgramPath.isEmpty()
                          && !project.blockFiles.contains(project.activeRobotId));
        return true;
    }
    // Parking and opening can lead back into this method through signals; the flag stops a second
    // switch from starting inside the first.
    if (state.switching)
        return false;
    QScopedValueRollback<bool> switching(state.switching, true);
    if (!stashCurrentProject())
        return false;
    const QString previous = state.activeKey;
    const QString folderBefore = project.projectFolder;
    if (restoreCachedProject(target))
        return true;
    bool opened = false;
    if (isProjectFile(target)) {
        openProject(target);
        // Success is read from the state: either the target became the project file or the project
        // folder changed, which also covers an open that leaves a different projectFilePath.
        opened = normalizedPath(project.projectFilePath) == target || project.projectFolder != folderBefore;
    } else {
        opened = openProgram(target);
    }
    if (opened) {
        rememberDocumentKey(state, target, project.projectFolder, project.entryProgramPath);
        refreshFiles();
        return true;
    }
    restoreCachedProject(previous);
    return false;
}

// Picking a robot on the shared field brings up the parked document that belongs to it. With a
// project or a standalone program live, or during a switch, it does nothing.
bool ProjectController::activateCachedProjectForRobot(int robotId)
{
    if (project.projectOpen || !project.standaloneProgramPath.isEmpty() || !project.folderWorkspace
        || project.folderWorkspace->switching)
        return false;
    const ProgramKind kind = project.programKinds.value(robotId);
    const QString program = project.programPaths.value(robotId);
    for (const auto &[key, entry] : project.folderWorkspace->cachedProjects) {
        if (cachedProjectHasFile(*entry) || entry->activeRobot != robotId || entry->projectKind != kind)
            continue;
        // Text programs must also match by path, since one robot can have several of them parked.
        // For visual ones the robot and the kind are enough.
        if (!kind.isVisual() && entry->currentProgram != program)
            continue;
        // The key is copied because restoring erases the map entry, and a reference into it would
        // dangle.
        const QString found = key;
        return switchToProject(found);
    }
    return false;
}

// Gives the caller the live editor of a parked program with its unsaved text, so the file need not
// be opened in a second editor. The entry forgets the tab, and the caller has to place it.
QWidget *ProjectController::findCachedProgramTab(const QString &path)
{
    if (project.projectOpen || !project.standaloneProgramPath.isEmpty() || !project.folderWorkspace)
        return nullptr;
    const QString target = normalizedPath(path);
    for (auto &[key, entry] : project.folderWorkspace->cachedProjects) {
        if (cachedProjectHasFile(*entry))
            continue;
        for (int i = 0; i < entry->parkedTabs.size(); ++i) {
            QWidget *tab = entry->parkedTabs.at(i).data();
            // The cast yields null for a destroyed tab, and testing it first keeps the property
            // calls from touching a null pointer. Tabs carrying "controller3D" are not handed out.
            if (!qobject_cast<CodeEditor *>(tab) || tab->property("controller3D").isValid()
                || normalizedPath(tab->property("path").toString()) != target)
                continue;
            entry->parkedTabs.removeAt(i);
            // The indexes after i move down by one: currentTab 3 with tab 1 removed becomes 2. The
            // lower bound keeps 0 from becoming -1.
            if (entry->currentTab >= i)
                entry->currentTab = std::max(0, entry->currentTab - 1);
            return tab;
        }
    }
    return nullptr;
}

namespace {

// Save all, don't save, or cancel (0, 1, 2) for the open documents' work.
int askSaveAllOnClose(Prompts &prompts, QWidget *frame)
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = Localization::tr("Несохранённая работа");
    request.text = Localization::tr("Сохранить изменения открытых проектов и программ перед выходом?");
    // The order of the choices is the return value that confirmSaveAllOnClose tests, so the two
    // must change together.
    request.choices = {Localization::tr("Сохранить все"), Localization::tr("Не сохранять"), Localization::tr("Отмена")};
    request.defaultIndex = 0;
    return prompts.choose(frame, request);
}

} // namespace

// True lets the window close. Saving everything works by parking the live document as well,
// restoring each one in turn to save it, and then returning to where the user was.
bool ProjectController::confirmSaveAllOnClose()
{
    bool anyParkedChanged = false;
    if (project.folderWorkspace) {
        for (const auto &[key, entry] : project.folderWorkspace->cachedProjects)
            anyParkedChanged = anyParkedChanged || isCachedProjectModified(*entry);
    }
    // With no changes among the parked documents, only the live one matters and the usual question
    // is enough.
    if (!anyParkedChanged)
        return maybeSave();
    const int answer = askSaveAllOnClose(*shell.prompts, frame);
    if (answer == 1)
        return true;
    // Any answer other than 0 or 1 counts as cancel, so a dismissed dialog keeps the window open.
    if (answer != 0)
        return false;

    FolderWorkspaceState &state = *project.folderWorkspace;
    const bool wasHome = shell.centralStack->currentIndex() == homePage;
    const bool comeBack = !wasHome
                          && !documentKey(project.projectFilePath, project.entryProgramPath, project.projectFolder,
                                          project.standaloneProgramPath)
                                  .isEmpty();
    // Once parked, the live document is in the cache with the others and is saved through the same
    // loop.
    if (!stashCurrentProject())
        return false;
    QString last = state.activeKey;
    // The keys are copied first because saving erases and inserts cache entries, which would upset
    // a loop running over the map itself.
    QStringList keys;
    for (const auto &[key, entry] : state.cachedProjects)
        keys.append(key);
    QScopedValueRollback<bool> switching(state.switching, true);
    const bool result = saveParkedProjects(keys, &last);
    // The document comes back even when saving failed, so a refused close does not leave an empty
    // window.
    if (comeBack) {
        restoreCachedProject(last);
    } else {
        window.showCentralPage(homePage);
        closeProject();
        // The workspace pointer is tested again because closeProject has run in between. The
        // folder is reopened only if the user was not on the home page.
        const QString folder = project.folderWorkspace ? project.folderWorkspace->folder : QString();
        if (!wasHome && !folder.isEmpty())
            openWorkingFolder(folder);
    }
    return result;
}

// Covers the project flag and the tabs now in the tab widget. Parked tabs are not seen here;
// confirmSaveAllOnClose checks those with isCachedProjectModified.
bool ProjectController::hasUnsavedWork() const
{
    if (project.projectModified)
        return true;
    for (int i = 0; shell.editorTabs && i < shell.editorTabs->count(); ++i) {
        if (isEditorTabModified(shell.editorTabs->widget(i)))
            return true;
    }
    return false;
}

// Each document makes a full round trip through restore, save and stash. The first failure ends
// the loop, and the remaining keys stay parked as they were.
bool ProjectController::saveParkedProjects(const QStringList &keys, QString *last)
{
    for (const QString &key : keys) {
        if (!restoreCachedProject(key))
            return false;
        if (hasUnsavedWork()) {
            // A standalone program with changed project state but no project file goes through
            // saveCurrentWorkspace; the rest use save.
            if (project.projectModified && project.projectFilePath.isEmpty()
                && !project.standaloneProgramPath.isEmpty())
                saveCurrentWorkspace();
            else
                save();
        }
        // This must be read before the stash, which empties the tab widget and would make edited
        // tabs invisible to the check.
        const bool remains = hasUnsavedWork();
        // Saving can change the document's key, so the key to return to is updated while the
        // document is still live.
        if (key == *last)
            *last = activeDocumentKey();
        // The stash is the left operand and so runs even when work remains; the unsaved document
        // returns to the cache before false is reported.
        if (!stashCurrentProject() || remains)
            return false;
    }
    return true;
}

} // namespace studio
