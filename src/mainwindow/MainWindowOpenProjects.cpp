// Several documents open in one window: the active one fills the window, the
// others are parked with their live editors; switching parks and restores.
#include "mainwindow/MainWindow.h"
#include "mainwindow/BlocksFlush.h"

#include "canvas/Canvas.h"
#include "core/Localization.h"
#include "core/Prompts.h"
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
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

namespace {

// The name comes from the tab's "path" property, so a tab without one gets an empty title. A
// modified tab for /work/line.py reads "line.py *".
QString tabTitle(const QWidget *tab)
{
    QString title = QFileInfo(tab->property("path").toString()).fileName();
    if (isEditorTabModified(tab))
        title += QStringLiteral(" *");
    return title;
}

// relativeFilePath does not check containment. It writes an outside path with a leading "..", such
// as "../b/x.c" for root /work/a and path /work/b/x.c, so the verdict rests on isSafeRelativePath.
bool isRelativeInside(const QString &root, const QString &path)
{
    const QString relative = QDir(root).relativeFilePath(path);
    return isSafeRelativePath(relative);
}

} // namespace

// The key is computed from the live path fields on every call, so it changes as soon as they do.
// An empty key means there is no document to park.
QString MainWindow::activeDocumentKey() const
{
    return currentDocumentKey(folderWorkspace.get(), projectFilePath, entryProgramPath, projectFolder,
                              standaloneProgramPath);
}

// Copies the live fields into a CachedProject and moves the editor tabs out of the tab bar.
// Returns true when there is nothing to park, and false only when a block editor cannot be
// flushed; the tabs are then still in place. The live fields are not cleared, so the caller has to
// follow with a restore, an open or a close.
bool MainWindow::stashCurrentProject()
{
    FolderWorkspaceState &state = folderWorkspaceState();
    if (ShellState::centralStack->currentIndex() == HomePage)
        return true;
    const QString key = activeDocumentKey();
    if (key.isEmpty())
        return true;
    stopAll();
    const QString title = Localization::tr("Переключение проекта");
    // Without an entry in blockFiles the robot's blocks are taken from visualEditor. They must
    // reach blockDocuments before that map is copied into the entry, or the latest edits would be
    // lost on return.
    if (isVisualProgramKind(programLanguage) && !blockFiles.contains(activeRobotId) && visualEditor) {
        if (!flushBlocksOrWarn(visualEditor, prompts, this, true, title))
            return false;
        blockDocuments.insert(activeRobotId, visualEditor->document());
    }
    for (int i = 0; editorTabs && i < editorTabs->count(); ++i) {
        // The cast gives null for a tab that is no BlocksEditor, so this loop counts on
        // flushBlocksOrWarn accepting null as success.
        if (!flushBlocksOrWarn(qobject_cast<BlocksEditor *>(editorTabs->widget(i)), prompts, this, true, title))
            return false;
    }
    captureFolderWorkspace();

    auto entry = std::make_shared<CachedProject>();
    entry->scene = world->scene();
    if (simulation3DPage)
        entry->state3D = simulation3DPage->projectState(projectOpen ? projectFolder : QString());
    entry->projectFilePath = projectFilePath;
    entry->projectFolder = projectFolder;
    entry->currentProgram = entryProgramPath;
    entry->projectKind = programLanguage;
    entry->fieldFile = fieldFilePath;
    entry->windowTitle = windowTitle();
    entry->fieldMode = fieldMode;
    entry->projectController = folderProjectController;
    entry->standaloneProgram = standaloneProgramPath;
    entry->programFiles = projectFiles;
    entry->sourceScopes = sourceScopeFolders;
    entry->assets = assetFiles;
    entry->programByRobot = programPaths;
    entry->programKindByRobot = programKinds;
    entry->sourceRootByRobot = sourceRoots;
    entry->blockFileByRobot = blockFiles;
    entry->programControllers = programControllers;
    entry->blockProjectByRobot = blockDocuments;
    entry->compileRequired = compileRequiredRobots;
    entry->robotsByFieldMode = runState().robotSets;
    entry->programsByFieldMode = runState().programSets;
    entry->activeRobot = activeRobotId;
    entry->workspaceTab = ShellState::workspaceTabs ? ShellState::workspaceTabs->currentIndex() : 0;
    entry->modified = projectModified;
    entry->regionsVisible = runState().regionsCheck ? runState().regionsCheck->isChecked() : regionsVisible;
    entry->projectOpen = projectOpen;
    entry->visualEditorShown = project().isVisualEditorActive();
    if (editorTabs) {
        // Taking tabs out changes the current tab repeatedly; with signals blocked, no
        // currentChanged handler runs while the document is half parked.
        const QSignalBlocker blocker(editorTabs);
        QWidget *current = editorTabs->currentWidget();
        while (editorTabs->count() > 0) {
            QWidget *tab = editorTabs->widget(0);
            // The list size before the append is the index this tab will get. With tabs A, B, C
            // and B current, the list holds one tab when B is reached, so currentTab becomes 1.
            if (tab == current)
                entry->currentTab = int(entry->parkedTabs.size());
            // The QPointer turns null if the editor is deleted while parked; restoreCachedProject
            // skips such entries.
            entry->parkedTabs.append(QPointer<QWidget>(tab));
            // removeTab does not delete the page, so the window becomes its owner and the editor
            // lives on. Index 0 works each time because the remaining tabs shift left.
            editorTabs->removeTab(0);
            tab->setParent(this);
            tab->hide();
        }
    }
    rememberDocumentKey(state, key, projectFolder, entryProgramPath);
    state.cachedProjects[key] = entry;
    return true;
}

// The steps that can fail, placing a robot on the shared field and loading the scene, come before
// the live fields and tabs are replaced. On failure the entry stays in the cache, as it is erased
// only near the end. The active document is not parked here; callers run stashCurrentProject
// first.
bool MainWindow::restoreCachedProject(const QString &key)
{
    if (!folderWorkspace)
        return false;
    FolderWorkspaceState &state = *folderWorkspace;
    const auto found = state.cachedProjects.find(key);
    if (found == state.cachedProjects.end())
        return false;
    // A second owner of the entry, because e is still read after the erase below drops the map's
    // pointer.
    const std::shared_ptr<CachedProject> entryHolder = found->second;
    CachedProject &e = *entryHolder;
    QScopedValueRollback<bool> loading(loadingProject, true);
    const QString title = Localization::tr("Переключение проекта");
    FolderWorkspaceSnapshot &s = state.snapshot;
    // True for a document without a file while a shared snapshot exists. Scene and robot bindings
    // then come from that snapshot, with this document's robot merged in, instead of from the
    // entry.
    const bool w = !cachedProjectHasFile(e) && s.captured;
    if (w && e.projectKind != QLatin1String("field")) {
        const int r = e.activeRobot;
        const QJsonObject own = sceneRobot(e.scene, r);
        const QJsonObject shared = sceneRobot(s.scene, r);
        int n = r;
        // The robot has to be found or placed anew when the shared scene lacks its id or holds
        // another controller there. A missing controller counts as EV3, so own without the field
        // against a shared "EV3" gives false and n stays r.
        const bool add = !own.isEmpty()
                         && (shared.isEmpty()
                             || own.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))
                                    != shared.value(QStringLiteral("controller")).toString(QStringLiteral("EV3")));
        if (add) {
            // A robot already bound to this program is reused, the highest id winning: with the
            // program on robots 2 and 5, n becomes 5. With no match n stays -1 and the robot is
            // placed on the field.
            n = -1;
            if (!e.currentProgram.isEmpty()) {
                for (auto it = s.programByRobot.begin(); it != s.programByRobot.end(); ++it) {
                    if (it.value() == e.currentProgram)
                        n = std::max(n, it.key());
                }
            }
            if (n < 0) {
                // The scene is reduced to this one robot, so the other robots of the parked scene
                // are not added to the shared field again.
                QJsonObject single = e.scene;
                single.insert(QStringLiteral("robots"), QJsonArray{own});
                ProjectImport::Placement placement;
                QString error;
                if (!ProjectImport::placeOnField(ShellState::services, s.scene, single, {}, &placement, &error)) {
                    prompts->warning(this, title, error);
                    return false;
                }
                s.scene = placement.scene;
                // Placement can give the robot a new id, so the snapshot is written with n while
                // the entry's maps are still read with r.
                n = placement.robotIdMap.value(r, 0);
            }
        }
        if (n >= 0 && !own.isEmpty()) {
            // Compared before the maps are overwritten, so returning to an unchanged binding does
            // not mark the workspace as modified.
            if (s.programByRobot.value(n) != e.currentProgram || s.programKindByRobot.value(n) != e.projectKind)
                s.modified = true;
            s.programKindByRobot.insert(n, e.projectKind);
            if (e.currentProgram.isEmpty())
                s.programByRobot.remove(n);
            else
                s.programByRobot.insert(n, e.currentProgram);
            QString root = e.sourceRootByRobot.value(r);
            if (root.isEmpty())
                root = e.projectFolder;
            s.sourceRootByRobot.insert(n, root);
            QStringList scopes = e.sourceScopes;
            scopes.append(root);
            for (const QString &scope : std::as_const(scopes)) {
                const QString relative = QDir(root).relativeFilePath(scope);
                const QString normalized = normalizedPath(scope);
                // The root itself gives "." and passes by its own test; other scopes need
                // isSafeRelativePath. With root /work/a, the scope /work/a/lib gives "lib".
                if ((relative == QLatin1String(".") || isSafeRelativePath(relative)) && !normalized.isEmpty()
                    && !s.sourceScopes.contains(normalized))
                    s.sourceScopes.append(normalized);
            }
            // The remove branches matter when robot n was bound to another program before: its old
            // blocks, block file or compile mark would otherwise stay attached to the new one.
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
            for (const QString &file : std::as_const(e.programFiles)) {
                if (isRelativeInside(root, file) && !s.programFiles.contains(file))
                    s.programFiles.append(file);
            }
            for (const QString &asset : std::as_const(e.assets)) {
                // The snapshot gathers assets of documents with different folders, so paths are
                // made absolute: "img/../map.png" in /work/a becomes /work/a/map.png.
                const QString absolute = QDir::cleanPath(QDir(e.projectFolder).absoluteFilePath(asset));
                if (isRelativeInside(root, absolute) && !s.assets.contains(absolute))
                    s.assets.append(absolute);
            }
            // From here on the id has to match the shared scene, which is loaded next.
            e.activeRobot = n;
        }
    }
    QString error;
    if (!world->loadScene(w ? s.scene : e.scene, &error)) {
        prompts->warning(this, title, error);
        return false;
    }
    code().closeEditorTabs(true);

    projectFilePath = e.projectFilePath;
    projectFolder = e.projectFolder;
    entryProgramPath = e.currentProgram;
    projectOpen = e.projectOpen;
    standaloneProgramPath = e.standaloneProgram;
    folderProjectController = e.projectController;
    programControllers = e.programControllers;
    programLanguage = e.projectKind;
    if (w) {
        takeFolderWorkspaceBindings(s);
    } else {
        blockFiles = e.blockFileByRobot;
        fieldFilePath = e.fieldFile;
        fieldMode = e.fieldMode;
        projectFiles = e.programFiles;
        sourceScopeFolders = e.sourceScopes;
        assetFiles = e.assets;
        programPaths = e.programByRobot;
        programKinds = e.programKindByRobot;
        sourceRoots = e.sourceRootByRobot;
        compileRequiredRobots = e.compileRequired;
        blockDocuments = e.blockProjectByRobot;
        runState().robotSets = e.robotsByFieldMode;
        runState().programSets = e.programsByFieldMode;
    }
    if (simulation3DPage)
        simulation3DPage->setProject(e.state3D, projectOpen ? projectFolder : QString());
    // Read back from the world, so the robot set of the current field mode matches the scene
    // actually loaded.
    const QJsonObject scene = world->scene();
    runState().robotSets.insert(fieldMode, scene.value(QStringLiteral("robots")).toArray());
    runState().programSets.insert(fieldMode, programPaths);

    activeRobotId = e.activeRobot;
    // When the saved id has no robot in the loaded scene, the first robot bound to the same
    // program is taken. If there is none, -1 remains and the visual editor stays inactive below.
    if (world->robot(activeRobotId).isEmpty()) {
        activeRobotId = -1;
        for (auto it = programPaths.begin(); it != programPaths.end(); ++it) {
            if (it.value() == e.currentProgram) {
                activeRobotId = it.key();
                break;
            }
        }
    }
    if (visualEditor)
        visualEditor->setActive(false);
    CommandBrowser::hideHelp(this);
    if (editorTabs) {
        const QSignalBlocker blocker(editorTabs);
        QWidget *current = nullptr;
        for (int i = 0; i < e.parkedTabs.size(); ++i) {
            QWidget *tab = e.parkedTabs.at(i).data();
            if (!tab)
                continue;
            editorTabs->addTab(tab, tabTitle(tab));
            // The index counts parkedTabs, not the tab bar, so deleted editors do not upset the
            // match. If parked tab 0 is gone and currentTab is 1, the second editor is selected
            // although it now sits at tab 0.
            if (i == e.currentTab)
                current = tab;
        }
        if (current)
            editorTabs->setCurrentWidget(current);
    }
    // The entry program of a text project gets a tab if the parked ones did not include it.
    // openSource can change the current tab, so the earlier one is selected again.
    if (!isVisualProgramKind(programLanguage) && !entryProgramPath.isEmpty() && editorTabs) {
        bool shown = false;
        for (int i = 0; i < editorTabs->count(); ++i)
            shown = shown || editorTabs->widget(i)->property("path").toString() == entryProgramPath;
        if (!shown) {
            const QPointer<QWidget> current = editorTabs->currentWidget();
            code().openSource(entryProgramPath, QString());
            if (current)
                editorTabs->setCurrentWidget(current);
        }
    }
    const QJsonObject robot = world->robot(activeRobotId);
    if (visualEditor) {
        visualEditor->setRobotConfiguration(robot);
        // A robot without stored blocks gets the default document of its controller, so the
        // previous project's blocks do not stay in the editor.
        visualEditor->setDocument(blockDocuments.contains(activeRobotId)
                                      ? blockDocuments.value(activeRobotId)
                                      : BlocksEditor::defaultDocument(
                                            robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))));
    }
    regionsVisible = w ? s.regionsVisible : e.regionsVisible;
    if (runState().regionsCheck) {
        const QSignalBlocker blocker(runState().regionsCheck);
        runState().regionsCheck->setChecked(regionsVisible);
    }
    if (canvas)
        canvas->setShowRegions(regionsVisible);
    refreshRobotSelector(activeRobotId);
    project().selectRobotInPicker(activeRobotId);
    if (canvas)
        canvas->setSelectedRobot(activeRobotId);
    updateCodeActions();
    syncFieldControls();
    refreshCommandTree();
    if (visualEditor)
        visualEditor->setActive(isVisualProgramKind(programLanguage) && activeRobotId >= 0);
    // Assigned after the calls above, so whatever they did to the flag is overwritten.
    projectModified = e.modified || (w && s.modified);

    state.cachedProjects.erase(key);
    rememberDocumentKey(state, key, projectFolder, entryProgramPath);
    setWindowTitle(e.windowTitle);
    if (codeStack)
        codeStack->setCurrentIndex(e.visualEditorShown && codeStack->count() > 1 ? 1 : 0);
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    if (ShellState::workspaceTabs)
        ShellState::workspaceTabs->setCurrentIndex(e.workspaceTab);
    ShellState::projectModel->notifyProgramsChanged();
    refreshFiles();
    updateWorkspaceUi();
    return true;
}

// Takes the key of a parked document or the path of a project or source file, and rejects an
// unsuitable path before anything is parked. If the target cannot be opened, the previous document
// is brought back and the result is false.
bool MainWindow::switchToProject(const QString &pathOrKey)
{
    FolderWorkspaceState &state = folderWorkspaceState();
    // Keys starting with ":field:" are not file paths; normalizing them could stop them from
    // matching the cache.
    const QString target = pathOrKey.startsWith(QLatin1String(":field:")) ? pathOrKey : normalizedPath(pathOrKey);
    if (state.cachedProjects.find(target) == state.cachedProjects.end()) {
        const QFileInfo info(target);
        if (!info.isFile() || !(isProjectFile(target) || isSourceFile(target)))
            return false;
    }
    if (ShellState::centralStack->currentIndex() != HomePage && activeDocumentKey() == target) {
        project().showCodeWorkspace(isVisualProgramKind(programLanguage) && !projectOpen && standaloneProgramPath.isEmpty()
                          && !blockFiles.contains(activeRobotId));
        return true;
    }
    // A nested call during a switch is refused, because fields and tabs are then partly replaced.
    if (state.switching)
        return false;
    QScopedValueRollback<bool> switching(state.switching, true);
    if (!stashCurrentProject())
        return false;
    const QString previous = state.activeKey;
    const QString folderBefore = projectFolder;
    if (restoreCachedProject(target))
        return true;
    bool opened = false;
    if (isProjectFile(target)) {
        project().openProject(target);
        // Success is read from the fields: either the project path is now the target, or the
        // folder differs from the one saved before opening.
        opened = normalizedPath(projectFilePath) == target || projectFolder != folderBefore;
    } else {
        opened = project().openProgram(target);
    }
    if (opened) {
        rememberDocumentKey(state, target, projectFolder, entryProgramPath);
        refreshFiles();
        return true;
    }
    restoreCachedProject(previous);
    return false;
}

// Works only while neither a project nor a standalone program is open. A text program must match
// by path as well, a visual one by robot and kind alone.
bool MainWindow::activateCachedProjectForRobot(int robotId)
{
    if (projectOpen || !standaloneProgramPath.isEmpty() || !folderWorkspace || folderWorkspace->switching)
        return false;
    const QString kind = programKinds.value(robotId);
    const QString program = programPaths.value(robotId);
    for (const auto &[key, entry] : folderWorkspace->cachedProjects) {
        if (cachedProjectHasFile(*entry) || entry->activeRobot != robotId || entry->projectKind != kind)
            continue;
        if (!isVisualProgramKind(kind) && entry->currentProgram != program)
            continue;
        // Switching erases the map entry that owns key, so a copy is passed on, and the loop is
        // left at once because the map has changed.
        const QString found = key;
        return switchToProject(found);
    }
    return false;
}

// Takes the editor off the parked list, so restoreCachedProject cannot add it a second time. It is
// still a hidden child of the window, and the caller has to give it a place.
QWidget *MainWindow::findCachedProgramTab(const QString &path)
{
    if (projectOpen || !standaloneProgramPath.isEmpty() || !folderWorkspace)
        return nullptr;
    const QString target = normalizedPath(path);
    for (auto &[key, entry] : folderWorkspace->cachedProjects) {
        if (cachedProjectHasFile(*entry))
            continue;
        for (int i = 0; i < entry->parkedTabs.size(); ++i) {
            QWidget *tab = entry->parkedTabs.at(i).data();
            if (!qobject_cast<CodeEditor *>(tab) || tab->property("controller3D").isValid()
                || normalizedPath(tab->property("path").toString()) != target)
                continue;
            entry->parkedTabs.removeAt(i);
            // Keeps currentTab on the same editor: 2 becomes 1 when index 1 is removed. If the
            // current editor itself goes, the one before it is chosen, with 0 as the floor.
            if (entry->currentTab >= i)
                entry->currentTab = std::max(0, entry->currentTab - 1);
            return tab;
        }
    }
    return nullptr;
}

// Returns true when the window may close. Without changed parked documents maybeSave decides
// alone; otherwise one question covers them all, and saving restores, saves and parks the
// documents one by one.
bool MainWindow::confirmSaveAllOnClose()
{
    bool anyParkedChanged = false;
    if (folderWorkspace) {
        for (const auto &[key, entry] : folderWorkspace->cachedProjects)
            anyParkedChanged = anyParkedChanged || isCachedProjectModified(*entry);
    }
    if (!anyParkedChanged)
        return project().maybeSave();

    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = QStringLiteral("Несохранённая работа");
    request.text = QStringLiteral("Сохранить изменения открытых проектов и программ перед выходом?");
    request.choices = {Localization::tr("Сохранить все"), Localization::tr("Не сохранять"), Localization::tr("Отмена")};
    request.defaultIndex = 0;
    // The result is an index into choices: 0 saves, 1 closes without saving, and other values
    // cancel the close.
    const int answer = prompts->choose(this, request);
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;

    FolderWorkspaceState &state = *folderWorkspace;
    const bool wasHome = ShellState::centralStack->currentIndex() == HomePage;
    const bool comeBack = !wasHome && !documentKey(projectFilePath, entryProgramPath, projectFolder, standaloneProgramPath).isEmpty();
    // The active document is parked too, so the loop below treats it like the others.
    if (!stashCurrentProject())
        return false;
    QString last = state.activeKey;
    QStringList keys;
    // Keys are copied first because the loop erases and inserts entries of this map as it restores
    // and parks.
    for (const auto &[key, entry] : state.cachedProjects)
        keys.append(key);
    QScopedValueRollback<bool> switching(state.switching, true);
    bool result = true;
    for (const QString &key : std::as_const(keys)) {
        if (!restoreCachedProject(key)) {
            result = false;
            break;
        }
        const auto unsaved = [this] {
            if (projectModified)
                return true;
            // Editor tabs carry their own modified state, so projectModified alone would miss
            // edits in them.
            for (int i = 0; editorTabs && i < editorTabs->count(); ++i) {
                if (isEditorTabModified(editorTabs->widget(i)))
                    return true;
            }
            return false;
        };
        if (unsaved()) {
            if (projectModified && projectFilePath.isEmpty() && !standaloneProgramPath.isEmpty())
                project().saveCurrentWorkspace();
            else
                project().save();
        }
        // Tested again after saving: a cancelled or failed save leaves changes behind, and that
        // stops the close.
        const bool remains = unsaved();
        // Saving can change the paths the key is built from; without this update the return below
        // could look for a key that is no longer parked.
        if (key == last)
            last = activeDocumentKey();
        // Parking stands first in the condition, so the document goes back into the cache even
        // when changes remain.
        if (!stashCurrentProject() || remains) {
            result = false;
            break;
        }
    }
    if (comeBack) {
        restoreCachedProject(last);
    } else {
        ShellState::centralStack->setCurrentIndex(HomePage);
        project().closeProject();
        const QString folder = folderWorkspace ? folderWorkspace->folder : QString();
        // closeProject ends on the home page; opening the working folder brings back the workspace
        // page the window showed before.
        if (!wasHome && !folder.isEmpty())
            openWorkingFolder(folder);
    }
    return result;
}

} // namespace studio
