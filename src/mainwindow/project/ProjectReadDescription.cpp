// Project descriptions (a bundle's or an older project file's record):
// checked, then their field, programs, folders and tabs restored.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "web/Simulation3DPage.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/ProjectDescription.h"
#include "mainwindow/ProjectSupport.h"

#include "canvas/Canvas.h"
#include "core/Localization.h"
#include "core/RobotKinds.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectBundle.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QFileInfo>
#include <QJsonArray>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

namespace {

bool isVisual(const QString &kind)
{
    return programKindOf(kind).isVisual();
}

// An absolute path comes back only cleaned, since absoluteFilePath leaves it as it is. With folder
// "/p", "src/../a.cpp" gives "/p/a.cpp".
QString resolveAgainst(const QString &folder, const QString &path)
{
    // An empty value has to stay empty: resolved, it would become the folder itself, and callers
    // test isEmpty() to learn that no file was named.
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

} // namespace

namespace {

// A folder of the description: its own folder for "" and ".", else resolved
// against it; a bundle's may not leave it.
QString descriptionFolder(const QString &folder, const QString &value, bool fromBundle)
{
    if (value.isEmpty() || value == QLatin1String("."))
        return folder;
    if (isSafeRelativePath(value) || !fromBundle)
        return resolveAgainst(folder, value);
    // The empty result stands for a refused folder. Both callers check for it and record nothing.
    return {};
}

// The description's field with its robots in order, the line field when it has none.
QJsonObject descriptionScene(const QJsonObject &document)
{
    QJsonObject scene = document.value(QStringLiteral("scene")).toObject();
    // toObject() gives an empty object for a missing or mistyped "scene", so both cases land here
    // as well as a scene saved empty.
    if (scene.isEmpty())
        scene = World::builtInScene(QStringLiteral("line"));
    scene = normalizeSceneRobots(scene);
    return scene;
}

} // namespace

// Runs in two halves. Up to the placement on the shared field each step may refuse and return,
// with the project records still those of the open project. From stopAll() on, the running project
// is replaced, and the field load is the last step that can fail. The helpers after it pass
// results through the project members, so their order matters: records are cleared, then folders,
// program and robots are read, then tabs are opened.
void ProjectController::restoreDescription(const QString &path, const QString &openedFolder,
                                           const QJsonObject &openedDocument)
{
    const QString openTitle = Localization::tr("Открытие проекта");
    const bool fromBundle = isProjectBundle(path);
    QString folder = openedFolder;
    QJsonObject document = openedDocument;

    // Block-program references are checked before anything changes.
    QMap<int, QString> verifiedFiles;
    // Both maps are keyed by robot id and filled together, so a robot in one is also in the other.
    QMap<int, QJsonObject> verifiedDocuments;
    // Checked against the folder as opened, because the import step below may replace both
    // document and folder.
    if (!verifyDescriptionBlockFiles(document, folder, openTitle, &verifiedFiles, &verifiedDocuments))
        return;

    // Programs imported with a field are written into a working folder of
    // their own; the project keeps no file of its own yet.
    const bool imported = document.value(QStringLiteral("importedPrograms")).isArray();
    // Gets pointers to the local copies, so everything read from document and folder further down
    // sees the rewritten values.
    if (imported && !describeImportedPrograms(&document, &folder))
        return;

    // A description with no "language" counts as C++.
    const ProgramKind language =
        programKindOf(document.value(QStringLiteral("language")).toString(programLanguageKey(ProgramLanguage::Cpp)));
    // Stays empty when no entry is named, which checkDescriptionEntry accepts.
    const QString entry = resolveAgainst(folder, document.value(QStringLiteral("entry")).toString());
    const QJsonObject topBlocks = document.value(QStringLiteral("blockProject")).toObject();
    if (!checkDescriptionEntry(language, entry, topBlocks))
        return;
    QJsonObject scene = descriptionScene(document);
    // Taken before the placement below can replace scene, so these are the robots of the
    // document's own field. They decide the fallback robot here and later whether the saved active
    // robot is known.
    const QJsonArray sceneRobots = scene.value(QStringLiteral("robots")).toArray();
    // The first robot's id, or 0 for a field without robots. It stands in wherever the description
    // names no usable robot.
    const int fallbackRobot =
        sceneRobots.isEmpty() ? 0 : sceneRobots.first().toObject().value(QStringLiteral("id")).toInt(0);

    // A document saved from the field on show joins it: its robots are placed
    // on the shared field. Any other opens exactly its own field, robots and
    // programs, in a workspace of its own.
    const QString identity = document.value(QStringLiteral("workspaceProgramIdentity")).toString(path);
    const QString documentSceneId = document.value(QStringLiteral("sharedSceneId")).toString();
    const bool joins = joinsFolderWorkspace(documentSceneId);
    if (joins && !placeOnSharedField(&scene, identity, documentSceneId, openTitle))
        return;

    window.stopAll();
    // The flag may already be set by an outer load, so its earlier value is kept and put back
    // rather than a plain false. Two places restore it: loadDescriptionScene on a refusal and
    // finishDescriptionOpen at the end.
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    // No flag to reset here, as loadDescriptionScene has already put it back.
    if (!loadDescriptionScene(scene, wasLoading))
        return;
    clearRunViews();
    // The open project goes only once the document's field is in place.
    project.projectOpen = false;
    project.standaloneProgramPath.clear();
    if (!joins)
        startOwnFolderWorkspace(scene, identity, documentSceneId);
    // Has to come before the readers below: readDescriptionFolders and openDescriptionTabs append
    // to lists that are emptied here.
    clearDescriptionRecords(path, folder, imported);
    readDescriptionFolders(document, folder, fromBundle);
    // Goes before readDescriptionPrograms, which uses the language and entry set here as its
    // fallback and then overwrites them with the active robot's own.
    applyDescriptionProgram(document, language, entry, topBlocks);
    readDescriptionPrograms(document, folder, fromBundle, verifiedFiles, verifiedDocuments, sceneRobots, fallbackRobot,
                            topBlocks);
    restoreFolderWorkspace();
    // The previous project's tabs go before the description's are opened, so the two sets do not
    // mix.
    codeEditing.closeEditorTabs(false);

    bool visual = false;
    // Relies on the active robot, its language and the block files that readDescriptionPrograms
    // has settled.
    const bool opened = openDescriptionTabs(document, folder, fromBundle, &visual);
    restoreFieldChoices(document);
    finishDescriptionOpen(path, document, wasLoading, visual, opened);
}

// The document's robots placed on the shared field on show; false after a warning.
bool ProjectController::placeOnSharedField(QJsonObject *scene, const QString &identity, const QString &sceneId,
                                           const QString &title)
{
    // A separate result object, so the caller's scene is untouched when the placement is refused.
    QJsonObject placed;
    QString placeError;
    if (!placeProgramInFolderWorkspace(*scene, identity, sceneId, &placed, &placeError)) {
        shell.prompts->warning(frame, title, placeError);
        return false;
    }
    *scene = placed;
    return true;
}

// The field of the document in the world; on a refusal the loading flag goes
// back to wasLoading after a warning.
bool ProjectController::loadDescriptionScene(const QJsonObject &scene, bool wasLoading)
{
    if (shell.visualEditor)
        shell.visualEditor->setActive(false);
    // The cast gives null when the frame is not a QMainWindow, and the step is then skipped.
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(main);
    QString error;
    if (!shell.world->loadScene(scene, &error)) {
        // The caller raised the flag just before this call and returns at once on false, so it
        // must be put back here.
        project.loadingProject = wasLoading;
        shell.prompts->warning(frame, Localization::tr("Проект"), error);
        return false;
    }
    return true;
}

// The open program's kind, entry and top-level blocks, and the robot sets.
void ProjectController::applyDescriptionProgram(const QJsonObject &document, ProgramKind language, const QString &entry,
                                                const QJsonObject &topBlocks)
{
    project.regionsVisible = document.value(QStringLiteral("regionsVisible")).toBool(false);
    project.programLanguage = language;
    emit codeActionsChanged();
    project.entryProgramPath = entry;
    // The top-level document first; the active robot's own replaces it below.
    if (shell.visualEditor)
        shell.visualEditor->setDocument(topBlocks);
    // A description without "robotBanks" sends an empty object, so the signal goes out either way.
    emit robotSetsRestoreRequested(document.value(QStringLiteral("robotBanks")).toObject());
}

// Each block-file reference names a file of the robot's kind and controller;
// the files and their documents by robot, or false after a warning.
bool ProjectController::verifyDescriptionBlockFiles(const QJsonObject &document, const QString &folder,
                                                    const QString &title, QMap<int, QString> *verifiedFiles,
                                                    QMap<int, QJsonObject> *verifiedDocuments)
{
    // Controller by robot id, read from the document's own scene, with EV3 for a robot that names
    // none. A robot without an id is filed under -1, which no program can match because negative
    // ids are refused below.
    QMap<int, QString> controllers;
    for (const QJsonValue &value :
         document.value(QStringLiteral("scene")).toObject().value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        controllers.insert(robot.value(QStringLiteral("id")).toInt(-1),
                           robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3")));
    }
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Programs without a block file have nothing to verify here and are passed over.
        if (!entry.contains(QStringLiteral("blockFile")))
            continue;
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const ProgramKind kind = programKindOf(entry.value(QStringLiteral("kind")).toString());
        const QString blockFile = entry.value(QStringLiteral("blockFile")).toString();
        // One bad reference refuses the whole description. A robot may have one block file only:
        // if two entries for robot 2 both name one, the second finds 2 already in verifiedFiles
        // and the opening stops. The kind must be visual and agree with the kind derived from the
        // file's path, and the robot must exist in the scene.
        if (robot < 0 || verifiedFiles->contains(robot) || !kind.isVisual() || !controllers.contains(robot)
            || !isSafeRelativePath(blockFile) || visualKindForPath(blockFile) != kind) {
            shell.prompts->warning(frame, title, Localization::tr("Некорректная ссылка на файл визуальной программы."));
            return false;
        }
        const QString absolute = QDir(folder).absoluteFilePath(blockFile);
        QString error;
        const QJsonObject program = fieldRules::readProgramInfo(shell, absolute, &error);
        // The path alone is not enough: the content must be of the same kind and written for the
        // robot's controller. An empty object counts as a failed read.
        if (program.isEmpty() || visualKindOf(program) != kind
            || !sameController(program.value(QStringLiteral("controller")).toString(), controllers.value(robot))) {
            // The reader's own error is shown if there is one. When the file was read but does not
            // match, error is empty and the general mismatch text is used.
            shell.prompts->warning(
                frame, title,
                error.isEmpty() ? Localization::tr("Формат программы или контроллер робота не совпадает.") : error);
            return false;
        }
        // Recorded only after both checks, so the maps hold nothing but files that passed. The
        // document is kept too, so the file need not be read a second time.
        verifiedFiles->insert(robot, absolute);
        verifiedDocuments->insert(robot, program);
    }
    return true;
}

// The entry file and the top-level blocks named exist and pass; false after a warning.
bool ProjectController::checkDescriptionEntry(ProgramKind language, const QString &entry, const QJsonObject &topBlocks)
{
    // Only a named entry must exist: a field-only project has none.
    if (!language.isVisual() && !entry.isEmpty() && !QFileInfo::exists(entry)) {
        shell.prompts->warning(frame, Localization::tr("Проект"),
                               Localization::tr("Не найден основной файл: ") + entry);
        return false;
    }
    // The check is optional: with no visualDocumentCheck service set, or no top-level blocks, the
    // description passes.
    if (language.isVisual() && !topBlocks.isEmpty() && shell.services.visualDocumentCheck) {
        // A working copy for the check; topBlocks goes on to the editor and the records as it was
        // read.
        QJsonObject check = topBlocks;
        QString error;
        if (!shell.services.visualDocumentCheck(check, &error)) {
            shell.prompts->warning(frame, Localization::tr("Проект из блоков"), error);
            return false;
        }
    }
    return true;
}

// The records of the previous project that the description replaces.
void ProjectController::clearDescriptionRecords(const QString &path, const QString &folder, bool imported)
{
    shell.world->setAssetFolder(folder);
    project.folderProject = false;
    project.workspaceFolder.clear();
    project.folderProjectController.clear();
    project.programControllers.clear();
    project.blockFiles.clear();
    if (shell.canvas)
        shell.canvas->clearHistory();
    project.projectFiles.clear();
    project.sourceScopeFolders.clear();
    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(QJsonObject(), QString());
    // Left empty for imported programs, otherwise made absolute so that it does not depend on the
    // current directory.
    project.projectFilePath = imported ? QString() : QFileInfo(path).absoluteFilePath();
    project.projectFolder = folder;
}

// The source folders and assets of the description.
void ProjectController::readDescriptionFolders(const QJsonObject &document, const QString &folder, bool fromBundle)
{
    for (const QJsonValue &value : document.value(QStringLiteral("sourceScopes")).toArray()) {
        const QString scope = descriptionFolder(folder, value.toString(), fromBundle);
        if (!scope.isEmpty())
            project.sourceScopeFolders.append(scope);
    }
    project.fieldFilePath.clear();
    project.assetFiles.clear();
    for (const QJsonValue &value : document.value(QStringLiteral("assets")).toArray()) {
        // Assets are kept as relative paths, exactly as written. An unsafe one is dropped without
        // a warning and the opening goes on.
        if (isSafeRelativePath(value.toString()))
            project.assetFiles.append(value.toString());
    }
}

// Each robot's program, kind, blocks and source folder, then the active robot.
void ProjectController::readDescriptionPrograms(const QJsonObject &document, const QString &folder, bool fromBundle,
                                                const QMap<int, QString> &verifiedFiles,
                                                const QMap<int, QJsonObject> &verifiedDocuments,
                                                const QJsonArray &sceneRobots, int fallbackRobot,
                                                const QJsonObject &topBlocks)
{
    project.programPaths.clear();
    project.programKinds.clear();
    project.blockDocuments.clear();
    project.sourceRoots.clear();
    project.compileRequiredRobots.clear();
    project.activeRobotId = -1;
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject program = value.toObject();
        // An entry without a robot number goes to robot 0. If a robot appears twice, insert() lets
        // the later kind replace the earlier one.
        const int robot = program.value(QStringLiteral("robot")).toInt(0);
        const QString file = program.value(QStringLiteral("file")).toString();
        if (!file.isEmpty())
            project.programPaths.insert(robot, resolveAgainst(folder, file));
        const QString programPath = project.programPaths.value(robot);
        const QString key = program.value(QStringLiteral("kind")).toString();
        // A stated kind wins. Without one, the kind follows the program's path, and with no path
        // either it is C++.
        const ProgramKind kind =
            key.isEmpty() ? ProgramKind(programPath.isEmpty() ? ProgramLanguage::Cpp : languageForPath(programPath))
                          : programKindOf(key);
        project.programKinds.insert(robot, kind);
        const QJsonObject blocks = program.value(QStringLiteral("blockProject")).toObject();
        if (!blocks.isEmpty())
            project.blockDocuments.insert(robot, blocks);
        const QString rootValue = program.value(QStringLiteral("sourceRoot")).toString();
        QString root = descriptionFolder(folder, rootValue, fromBundle);
        // An older project file may name a program outside the project folder. With no source root
        // given, descriptionFolder has returned the project folder, which does not contain that
        // program, so its own folder is used. For folder "/p" and file "../lib/a.cpp" the root
        // becomes "/lib".
        if (!fromBundle && rootValue.isEmpty() && !programPath.isEmpty()
            && !isSafeRelativePath(projectRelativePath(folder, programPath)))
            root = QFileInfo(programPath).absolutePath();
        if (!root.isEmpty())
            project.sourceRoots.insert(robot, root);
        // The mark is kept for visual programs only; a text program's "compileRequired" is
        // ignored.
        if (kind.isVisual() && program.value(QStringLiteral("compileRequired")).toBool(false))
            project.compileRequiredRobots.insert(robot);
    }
    // Runs after the loop so that a verified block file wins over blocks stored inline for the
    // same robot. These robots are marked as needing a compile whatever the description says.
    for (auto it = verifiedFiles.begin(); it != verifiedFiles.end(); ++it) {
        project.blockFiles.insert(it.key(), it.value());
        project.blockDocuments.insert(it.key(), verifiedDocuments.value(it.key()));
        project.compileRequiredRobots.insert(it.key());
    }
    // A description with no programs list still gets one program: the top-level language and entry
    // go to the fallback robot.
    if (project.programKinds.isEmpty()) {
        project.programKinds.insert(fallbackRobot, project.programLanguage);
        if (!project.entryProgramPath.isEmpty())
            project.programPaths.insert(fallbackRobot, project.entryProgramPath);
    }
    // The saved active robot is accepted only if the field has it. With robots 1 and 2 and a saved
    // 7, known stays false and robot 1 becomes active.
    int active = document.value(QStringLiteral("activeRobot")).toInt(fallbackRobot);
    bool known = false;
    for (const QJsonValue &value : sceneRobots)
        known = known || value.toObject().value(QStringLiteral("id")).toInt(0) == active;
    project.activeRobotId = known ? active : fallbackRobot;
    // Top-level blocks serve the active robot only when it has none of its own, so they never
    // replace a robot's inline blocks or block file.
    if (project.programLanguage.isVisual() && !topBlocks.isEmpty()
        && !project.blockDocuments.contains(project.activeRobotId)) {
        project.blockDocuments.insert(project.activeRobotId, topBlocks);
        project.programKinds.insert(project.activeRobotId, visualKindOf(topBlocks));
    }
    // From here the project's language and entry describe the active robot, replacing the
    // top-level values set by applyDescriptionProgram.
    project.programLanguage = project.programKinds.value(project.activeRobotId, VisualKind::Field);
    project.entryProgramPath = project.programPaths.value(project.activeRobotId);
}

// The description's tabs opened; visual: the active robot's blocks show instead.
bool ProjectController::openDescriptionTabs(const QJsonObject &document, const QString &folder, bool fromBundle,
                                            bool *visual)
{
    QStringList tabs;
    for (const QJsonValue &value : document.value(QStringLiteral("files")).toArray()) {
        const QString file = resolveAgainst(folder, value.toString());
        // A listed file that no longer exists is left out quietly; the other tabs still open.
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        tabs.append(file);
        // tabs may name a file twice, but projectFiles holds it once.
        if (!project.projectFiles.contains(file))
            project.projectFiles.append(file);
    }
    // A block file takes precedence over "file". A visual program without a block file gets no
    // tab, since its blocks live in the description and show in the visual editor.
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject program = value.toObject();
        const QString blockFile = program.value(QStringLiteral("blockFile")).toString();
        if (!blockFile.isEmpty())
            tabs.append(resolveAgainst(folder, blockFile));
        else if (!isVisual(program.value(QStringLiteral("kind")).toString())
                 && !program.value(QStringLiteral("file")).toString().isEmpty())
            tabs.append(resolveAgainst(folder, program.value(QStringLiteral("file")).toString()));
    }
    const QString activeValue = document.value(QStringLiteral("activeProgram")).toString();
    const QString activeProgram = !activeValue.isEmpty() && (!fromBundle || isSafeRelativePath(activeValue))
                                      ? resolveAgainst(folder, activeValue)
                                      : QString();
    *visual = !QFileInfo::exists(activeProgram) && project.programLanguage.isVisual()
              && !project.blockFiles.contains(project.activeRobotId);
    // Falls back to the active robot's program when the saved active program is missing, refused
    // or gone from disk.
    const QString current =
        QFileInfo::exists(activeProgram) ? activeProgram : fieldRules::robotProgramPath(project, project.activeRobotId);
    return openProgramFiles(tabs, *visual ? QString() : current);
}

// The field mode and preset the description was saved with.
void ProjectController::restoreFieldChoices(const QJsonObject &document)
{
    if (auto *mode = frame->findChild<QComboBox *>(QStringLiteral("fieldsMode")))
        mode->setCurrentIndex(document.value(QStringLiteral("mode")).toInt(0));
    if (auto *preset = frame->findChild<QComboBox *>(QStringLiteral("fieldPreset"))) {
        const QString wanted = document.value(QStringLiteral("preset")).toString();
        // findData returns -1 when the exact value is not in the list, which lets the loop below
        // run.
        int index = preset->findData(wanted, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // Second try by file name alone, for a preset whose folder differs: "old/line.json"
        // selects "new/line.json". The index < 0 condition ends the loop at the first match, and
        // with no match the selection stays as it was.
        for (int i = 0; index < 0 && i < preset->count(); ++i) {
            if (QFileInfo(preset->itemData(i, Qt::UserRole).toString()).fileName() == QFileInfo(wanted).fileName())
                index = i;
        }
        if (index >= 0)
            preset->setCurrentIndex(index);
    }
}

// The closing step, run once tabs and field choices are in place. The robot is selected while
// loadingProject is still set; the flag then returns to its earlier value before the controls are
// synchronised.
void ProjectController::finishDescriptionOpen(const QString &path, const QJsonObject &document, bool wasLoading,
                                              bool visual, bool opened)
{
    selectRobotInPicker(project.activeRobotId);
    emit codeActionsChanged();
    project.loadingProject = wasLoading;
    emit fieldControlsSyncRequested();
    // The description counts variants from 0 and the project from 1. A saved 4 with three variants
    // gives clamp(5, 1, 3) = 3. The inner max keeps the upper bound at 1 or more, as std::clamp
    // needs it no lower than the lower one. A field profile with a seed leaves the variant alone.
    if (!shell.world->scene().value(QStringLiteral("fieldProfile")).toObject().contains(QStringLiteral("seed")))
        project.fieldVariant = std::clamp(document.value(QStringLiteral("variant")).toInt(0) + 1, 1,
                                          std::max(1, project.fieldVariantCount));
    // Recomputed from the workspace and the tabs just opened, so no modified state carries over
    // from the previous project. Tabs that are not a CodeEditor are skipped by the cast.
    bool modified = isFolderWorkspaceModified();
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        if (auto *code = qobject_cast<CodeEditor *>(shell.editorTabs->widget(i)))
            modified = modified || code->isModified();
    }
    project.projectModified = modified;
    window.showCentralPage(workspacePage);
    // With neither blocks to show nor a file opened, as in a field-only project, the 2D simulation
    // is shown instead of the code.
    if (visual || opened)
        showCodeWorkspace(visual);
    else
        window.showWorkspaceTab(simulation2DTab);
    refreshFiles();
    emit robotSelectorRefreshRequested(-1);
    if (shell.canvas)
        shell.canvas->fitToView();
    // A mismatch only informs the user, in the output and for 9 seconds in the status bar; the
    // project stays open.
    if (!fieldRules::robotProgramMatches(fieldView(), project.activeRobotId)) {
        const QString notice = Localization::tr(
            "Программа предназначена для другого контроллера. Назначь выбранному роботу совместимую программу. Исходная программа сохранена.");
        output.appendOutput(notice);
        window.showStatusMessage(notice, 9000);
    }
    shell.projectModel->notifyProgramsChanged();
    // completeBaseName cuts only the last suffix, so "maze.v2.json" is titled "maze.v2".
    frame->setWindowTitle(QFileInfo(path).completeBaseName() + QStringLiteral(" — Kelvaris"));
    addRecentProject(QFileInfo(path).absoluteFilePath());
    updateWorkspaceModeControls();
}

} // namespace studio
