// Opening projects: kind dispatch, the document reader, the folder-project
// reader and the reset of the project state.
#include "mainwindow/MainWindow.h"
#include "web/Simulation3DPage.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/ProjectDescription.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RecentFiles.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "fields/SceneImport.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectBundle.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {


namespace {

// Recognises a circuit by its extension or, failing that, by the "format" value inside the file.
// Input that is not JSON parses to a null document, whose object is empty, so it simply yields
// false.
bool isCircuitDocument(const QString &path)
{
    // The extension alone decides here, so the answer is true even if the file is missing or
    // unreadable; reporting that is left to the opener.
    if (path.endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive))
        return true;
    QFile file(path);
    // The limit is checked before readAll because every path that the earlier tests in openProject
    // let through is read here in full. A file of exactly 64 MiB still passes; one byte more
    // returns false and goes on to the later openers.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return object.value(QStringLiteral("format")).toString() == QLatin1String("kelvaris-arduino-circuit");
}

} // namespace

// Picks an opener by extension first, then by content. Schematics, sources, circuits and imported
// block projects return before the unsaved-work question. All others are first turned into a JSON
// document plus a base folder, and the document's "format" then selects readProject,
// restoreDescription or openFieldDocument.
void MainWindow::openProject(const QString &path)
{
    // 1–4: files that other openers take whole.
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".sb3")) || lower.endsWith(QLatin1String(".tv4"))) {
        importTorvelProject(path);
        return;
    }
    if (lower.endsWith(QLatin1String(".kvschematic"))) {
        arduinoPage().showSchematicEditor(path);
        return;
    }
    if (isSourceFile(path)) {
        openProgram(path);
        return;
    }
    // Placed after the extension tests because this one may have to read and parse the whole file.
    if (isCircuitDocument(path)) {
        openArduinoWorkspace(path, 0);
        return;
    }
    // 5: unsaved work.
    if (!isFolderWorkspaceOpen() && !isSwitchingDocuments() && !project().maybeSave())
        return;

    // 6: the document and its folder.
    QJsonObject document;
    // The base for relative paths inside the document: a new working directory for a bundle, the
    // file's own directory for the other kinds.
    QString folder;
    QString error;
    if (isProjectBundle(path)) {
        // A bundle is unpacked to disk first, since the later steps resolve programs and assets as
        // ordinary files.
        folder = createWorkspaceDirectory();
        if (!readProjectBundle(path, folder, &document, &error)) {
            // Removes the directory just created, so a failed unpacking leaves no partial copy
            // behind. The open project has not been touched yet.
            QDir(folder).removeRecursively();
            prompts->warning(this, Localization::tr("Открытие проекта"), error);
            return;
        }
    } else if (lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".qlproject"))) {
        document = importSceneFile(path, &error);
        // An empty object is the failure signal of the import; the text for the user arrives in
        // error.
        if (document.isEmpty()) {
            prompts->warning(this, Localization::tr("Полигон"), error);
            return;
        }
        folder = QFileInfo(path).absolutePath();
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            prompts->warning(this, Localization::tr("Открытие"), file.errorString());
            return;
        }
        // Checked before readAll so that an oversized file is refused without being loaded into
        // memory.
        if (file.size() > kMaxJsonDocumentBytes) {
            prompts->warning(this, Localization::tr("Открытие"),
                             Localization::tr("Файл «%1» больше 256 МБ.").arg(QDir::toNativeSeparators(QFileInfo(path).fileName())));
            return;
        }
        QJsonParseError parse;
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error != QJsonParseError::NoError) {
            prompts->warning(this, Localization::tr("Открытие"), parse.errorString());
            return;
        }
        // If the root of the JSON is an array, object() is empty and so is the format, which sends
        // the file to the scene import below.
        document = json.object();
        folder = QFileInfo(path).absolutePath();
        const QString format = document.value(QStringLiteral("format")).toString();
        // Valid JSON of neither project format may still be a field, so the scene importer gets
        // the path and its result replaces the parsed document.
        if (format != QLatin1String("pellamy-project") && format != folderProjectFormat()) {
            document = importSceneFile(path, &error);
            if (document.isEmpty()) {
                prompts->warning(this, Localization::tr("Открытие поля"), error);
                return;
            }
        }
    }

    // Read again here because the document may have come from a bundle or from the scene importer,
    // not only from the JSON branch above.
    const QString format = document.value(QStringLiteral("format")).toString();
    if (format == folderProjectFormat()) {
        readProject(path, document);
        return;
    }
    // The test is for an array, not for content: an imported scene with an empty
    // "importedPrograms" list is still restored as a project, while one without the key opens as a
    // plain field.
    if (format == QLatin1String("pellamy-project") || document.value(QStringLiteral("importedPrograms")).isArray()) {
        restoreDescription(path, folder, document);
        return;
    }
    openFieldDocument(path, document);
}

// Shows a field on its own, with no project file behind it. The scene is loaded before any project
// state is cleared, so a rejected scene leaves programs, paths and tabs as they were, although
// stopAll() has already ended any run.
void MainWindow::openFieldDocument(const QString &path, const QJsonObject &document)
{
    stopAll();
    // The previous value is saved and put back instead of writing false, so a call made while an
    // outer load is in progress does not end that load early. Every return after this point has to
    // restore it.
    const bool wasLoading = loadingProject;
    loadingProject = true;
    QString error;
    if (!world->loadScene(normalizeSceneRobots(document), &error)) {
        loadingProject = wasLoading;
        prompts->warning(this, Localization::tr("Полигон"), error);
        return;
    }
    // From here the old project is discarded. The maps keyed by robot id must all go together,
    // because the new field can reuse the same ids and would otherwise inherit programs from the
    // old one.
    folderProject = false;
    workspaceFolder.clear();
    folderProjectController.clear();
    programControllers.clear();
    blockFiles.clear();
    if (simulation3DPage)
        simulation3DPage->setProject(QJsonObject(), QString());
    if (visualEditor)
        visualEditor->setActive(false);
    CommandBrowser::hideHelp(this);
    closeEditorTabs(false);
    projectFiles.clear();
    sourceScopeFolders.clear();
    assetFiles.clear();
    programPaths.clear();
    programKinds.clear();
    blockDocuments.clear();
    sourceRoots.clear();
    compileRequiredRobots.clear();
    runState().robotSets.clear();
    runState().programSets.clear();
    // The field gets a fresh working directory while the project path stays empty: there is a
    // place for files, but no project file to save to.
    projectFolder = createWorkspaceDirectory();
    projectFilePath.clear();
    projectOpen = false;
    standaloneProgramPath.clear();
    entryProgramPath.clear();
    programLanguage = QStringLiteral("field");
    // The field's path is kept only when it lies in the fields folder. A field opened from
    // elsewhere leaves it empty.
    fieldFilePath = isInFieldsFolder(path) ? QFileInfo(path).absoluteFilePath() : QString();
    // Assets are looked up beside the field file, not in the new working directory assigned to
    // projectFolder above.
    world->setAssetFolder(QFileInfo(path).absolutePath());
    const QJsonArray robots = world->scene().value(QStringLiteral("robots")).toArray();
    // Takes the first robot in the scene, with id 0 if it carries none. A field without robots
    // gives -1, which stands for no active robot.
    activeRobotId = robots.isEmpty() ? -1 : robots.first().toObject().value(QStringLiteral("id")).toInt(0);
    if (visualEditor) {
        const QJsonObject robot = world->robot(activeRobotId);
        visualEditor->setRobotConfiguration(robot);
        // Starts the editor on a default document for the active robot's controller; a robot
        // without a controller value, or no robot at all, gets the EV3 one.
        visualEditor->setDocument(
            BlocksEditor::defaultDocument(robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))));
    }
    syncFolderWorkspaceField();
    loadingProject = wasLoading;
    // Cleared after the load and the workspace sync, so that changes they report do not mark the
    // newly opened field as modified.
    projectModified = false;
    if (canvas)
        canvas->clearHistory();
    // The views are refreshed only now, when the scene, the active robot and the cleared maps
    // agree with each other.
    refreshRobotSelector(-1);
    syncFieldControls();
    refreshFiles();
    updateCodeActions();
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
    if (canvas)
        canvas->fitToView();
    setWindowTitle(QFileInfo(path).completeBaseName() + QStringLiteral(" — Kelvaris"));
    updateWorkspaceModeControls();
}

// Brings the window to an empty project: no programs, no robots, an empty field. It never asks
// about unsaved work, so the caller must have settled that. readProject calls it after its checks
// and then fills the state in again.
void MainWindow::resetProject(const QString &folder, const QString &file)
{
    arduinoPage().setReturnPending(false);
    stopAll();
    const bool wasLoading = loadingProject;
    loadingProject = true;
    if (visualEditor)
        visualEditor->setActive(false);
    CommandBrowser::hideHelp(this);
    closeEditorTabs(true);
    projectFilePath = file;
    // The file name decides whether a project counts as open: an empty name leaves a working
    // folder with no open project.
    projectOpen = !file.isEmpty();
    standaloneProgramPath.clear();
    projectFolder = folder;
    entryProgramPath.clear();
    workspaceFolder.clear();
    folderProject = false;
    programPaths.clear();
    programKinds.clear();
    blockDocuments.clear();
    blockFiles.clear();
    sourceRoots.clear();
    compileRequiredRobots.clear();
    projectFiles.clear();
    sourceScopeFolders.clear();
    assetFiles.clear();
    fieldFilePath.clear();
    folderProjectController.clear();
    programControllers.clear();
    programLanguage = QStringLiteral("field");
    activeRobotId = -1;
    // Sent once the program maps are empty and the active robot is -1, so listeners that read them
    // do not see entries of the old project.
    ShellState::projectModel->notifyProgramsChanged();
    fieldMode = QStringLiteral("normal");
    fieldVariant = 0;
    fieldVariantCount = 0;
    regionsVisible = false;
    if (visualEditor)
        visualEditor->setDocument(BlocksEditor::defaultDocument(QStringLiteral("EV3")));
    QJsonObject empty = World::builtInScene(QStringLiteral("empty"));
    // The robots are overwritten with an empty array so that none from the built-in scene remains,
    // in line with activeRobotId being -1.
    empty.insert(QStringLiteral("robots"), QJsonArray());
    world->loadScene(empty);
    world->setAssetFolder(folder);
    if (canvas)
        canvas->clearHistory();
    if (simulation3DPage)
        simulation3DPage->setProject(QJsonObject(), folder);
    if (runState().fieldsMode) {
        // Without the blocker, setting the index would emit the combo box's change signals and run
        // their handlers in the middle of the reset.
        const QSignalBlocker blocker(runState().fieldsMode);
        runState().fieldsMode->setCurrentIndex(runState().fieldsMode->findData(QStringLiteral("tasks")));
    }
    refreshFieldPresets();
    syncFieldControls();
    refreshRobotSelector(-1);
    // The flag returns to the caller's value, so a caller that goes on loading has to raise it
    // again, as readProject does.
    loadingProject = wasLoading;
    projectModified = false;
}

// Opens a folder project from its manifest and returns whether that succeeded. It runs in two
// halves: up to the call to resetProject everything is only read and checked, and after it the
// window's state is replaced. New checks that can refuse a project belong in the first half.
bool MainWindow::readProject(const QString &manifestPath, const QJsonObject &manifest)
{
    const QString title = Localization::tr("Открыть проект");
    const QString folder = QFileInfo(manifestPath).absolutePath();
    const QString field2D = resolveProjectPath(folder, manifest.value(QStringLiteral("field2D")).toString());
    const QString field3DName = manifest.value(QStringLiteral("field3D")).toString();
    const QString field3D = resolveProjectPath(folder, field3DName);
    // A missing version reads as 0 and is refused like any number other than 1. The 2D field is
    // required. The 3D field is optional, but once named its path must resolve.
    if (manifest.value(QStringLiteral("version")).toInt(0) != 1 || field2D.isEmpty()
        || (!field3DName.isEmpty() && field3D.isEmpty())) {
        prompts->warning(this, title, Localization::tr("Формат проекта не поддерживается."));
        return false;
    }

    const QJsonObject embedded = manifest.value(QStringLiteral("embeddedPrograms")).toObject();
    const QJsonObject embeddedFiles = embedded.value(QStringLiteral("files")).toObject();
    // Decides whether the folder lacks files the project needs. A missing field file is enough by
    // itself, in which case the loop below stops at once.
    bool incomplete = !QFileInfo(field2D).isFile() || (!field3DName.isEmpty() && !QFileInfo::exists(field3D));
    for (const QString &relative : manifestProgramPaths(manifest)) {
        if (incomplete)
            break;
        // A missing program counts only if the manifest carries an embedded copy of it. One that
        // is absent with no copy does not stop the opening; it is skipped later.
        if (isEmbeddablePath(relative) && embeddedFiles.contains(relative)
            && !QFileInfo(QDir(folder).absoluteFilePath(relative)).isFile())
            incomplete = true;
    }
    // With files missing, the embedded copies take over and the result of that step becomes the
    // result of this call. Nothing below runs.
    if (incomplete)
        return restoreEmbeddedPrograms(embedded);

    QJsonObject field;
    QString error;
    if (!readJsonObjectFile(field2D, &field, &error)) {
        prompts->warning(this, title, error);
        return false;
    }
    const QJsonObject scene = manifest.value(QStringLiteral("scene")).toObject();
    // The robots come from the manifest, replacing whatever the field file lists. A manifest
    // without robots therefore yields an empty list, not the field's own robots.
    field.insert(QStringLiteral("robots"), scene.value(QStringLiteral("robots")).toArray());

    QJsonObject scene3D = manifest.value(QStringLiteral("scene3D")).toObject();
    if (!field3DName.isEmpty()) {
        QJsonObject data;
        if (!readJsonObjectFile(field3D, &data, &error)) {
            prompts->warning(this, title, error);
            return false;
        }
        QJsonObject options = scene3D.value(QStringLiteral("options")).toObject();
        // The 3D field data is stored twice, under "options" and at the top level of scene3D, so
        // both places must be kept the same.
        options.insert(QStringLiteral("fieldData"), data);
        scene3D.insert(QStringLiteral("options"), options);
        scene3D.insert(QStringLiteral("fieldData"), data);
    }

    // The field and the flowchart programs are checked before the open
    // project goes: a refusal leaves the previous project as it was.
    QMap<int, QJsonObject> diagrams;
    {
        // A throwaway world tries the field first, so a refusal does not disturb the one on show.
        // It also supplies the robot descriptions that the flowcharts are compared with.
        World scratch(ShellState::services);
        scratch.setAssetFolder(folder);
        if (!scratch.loadScene(field, &error)) {
            prompts->warning(this, title, error);
            return false;
        }
        for (const QJsonValue &value : manifest.value(QStringLiteral("programs")).toArray()) {
            const QJsonObject entry = value.toObject();
            const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
            const QJsonObject description = scratch.robot(robot);
            // Entries for robots that the field does not contain are passed over here, not
            // refused; the second pass below skips them in the same way.
            if (description.isEmpty() || entry.value(QStringLiteral("kind")).toString() != QLatin1String("diagram"))
                continue;
            const QString blockFile = resolveProjectPath(folder, entry.value(QStringLiteral("blockFile")).toString());
            QJsonObject diagram;
            QString reason;
            // A block file takes precedence over a document embedded in the entry. The embedded
            // one is used only when no file path resolves.
            if (!blockFile.isEmpty())
                diagram = readProgramInfo(blockFile, &reason);
            else
                diagram = entry.value(QStringLiteral("blockProject")).toObject();
            // A flowchart fits if it is not empty, is of kind "diagram", passes the document check
            // where such a service is installed, and names the same controller as its robot. A
            // diagram for one controller assigned to a robot with another stops the whole opening.
            const bool fits = !diagram.isEmpty() && visualProgramKind(diagram) == QLatin1String("diagram")
                && (!ShellState::services.visualDocumentCheck
                    || ShellState::services.visualDocumentCheck(diagram, &reason))
                && diagram.value(QStringLiteral("controller")).toString()
                       == description.value(QStringLiteral("controller")).toString();
            if (!fits) {
                prompts->warning(this, title, reason.isEmpty() ? Localization::tr("Некорректная блок-схема в проекте.") : reason);
                return false;
            }
            // The checked document is kept so that the second pass uses exactly what was verified
            // here. If a robot is listed twice, the later entry replaces the earlier one.
            diagrams.insert(robot, diagram);
        }
    }

    clearFolderWorkspacePaths();
    // The point of no return: the previous project's state is dropped here. The folder flag, the
    // paths and the program maps have to be set after this call, since it clears them.
    resetProject(folder, QFileInfo(manifestPath).absoluteFilePath());
    const bool wasLoading = loadingProject;
    loadingProject = true;
    folderProject = true;
    world->setAssetFolder(folder);
    if (!world->loadScene(field, &error)) {
        loadingProject = wasLoading;
        // The previous project is already gone at this stage, so a failure cannot bring it back.
        // The path and the folder flag are cleared so that the manifest is not treated as the open
        // folder project.
        projectFilePath.clear();
        folderProject = false;
        prompts->warning(this, title, error);
        return false;
    }
    folderProjectController = manifest.value(QStringLiteral("controller")).toString();
    const QJsonObject controllers = manifest.value(QStringLiteral("programControllers")).toObject();
    for (auto it = controllers.begin(); it != controllers.end(); ++it) {
        const QString resolved = resolveProjectPath(folder, it.key());
        // The manifest keys are paths as stored in the project, so each is resolved first. Keys
        // that do not resolve are skipped without a message.
        if (!resolved.isEmpty())
            setProgramController(resolved, it.value().toString());
    }
    for (const QJsonValue &value : manifest.value(QStringLiteral("files")).toArray()) {
        const QString resolved = resolveProjectPath(folder, value.toString());
        // Listed files that have disappeared are dropped, and two spellings that resolve to the
        // same path are kept once.
        if (!resolved.isEmpty() && QFileInfo(resolved).isFile() && !projectFiles.contains(resolved))
            projectFiles.append(resolved);
    }
    for (const QJsonValue &value : manifest.value(QStringLiteral("assets")).toArray()) {
        // Resolving serves only as a filter here. The stored value is the text from the manifest,
        // unlike projectFiles and sourceScopeFolders, which hold resolved paths.
        if (!resolveProjectPath(folder, value.toString()).isEmpty())
            assetFiles.append(value.toString());
    }
    for (const QJsonValue &value : manifest.value(QStringLiteral("sourceScopes")).toArray()) {
        const QString resolved = resolveProjectPath(folder, value.toString());
        if (!resolved.isEmpty())
            sourceScopeFolders.append(resolved);
    }
    restoreRobotSets(manifest.value(QStringLiteral("robotBanks")).toObject());

    for (const QJsonValue &value : manifest.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QJsonObject description = world->robot(robot);
        // A program whose robot is not in the loaded field has nothing to attach to.
        if (description.isEmpty())
            continue;
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QString file = resolveProjectPath(folder, entry.value(QStringLiteral("file")).toString());
        const QString blockFile = resolveProjectPath(folder, entry.value(QStringLiteral("blockFile")).toString());
        const QJsonValue blockProject = entry.value(QStringLiteral("blockProject"));
        if (!file.isEmpty() && QFileInfo(file).isFile())
            programPaths.insert(robot, file);
        // Only flowcharts that passed the first check get in. Each is also marked as needing a
        // compile.
        if (kind == QLatin1String("diagram") && diagrams.contains(robot)) {
            blockDocuments.insert(robot, diagrams.value(robot));
            compileRequiredRobots.insert(robot);
        }
        if (!blockFile.isEmpty() && QFileInfo(blockFile).isFile())
            blockFiles.insert(robot, blockFile);
        // A kind is recorded only when there is something to run: a source path, a block file or
        // an embedded document. An entry of kind "cpp" whose file is missing and which has no
        // block data leaves the robot without a program.
        if (programPaths.contains(robot) || blockFiles.contains(robot) || blockProject.isObject()) {
            programKinds.insert(robot, kind);
            // Diagrams are excluded because their checked version was stored above and must not be
            // overwritten with the raw entry.
            if (kind != QLatin1String("diagram") && blockProject.isObject())
                blockDocuments.insert(robot, blockProject.toObject());
            const QString root = resolveProjectPath(folder, entry.value(QStringLiteral("sourceRoot")).toString());
            if (!root.isEmpty())
                sourceRoots.insert(robot, root);
        }
    }

    if (simulation3DPage)
        simulation3DPage->setProject(scene3D, folder);

    const QJsonObject memory = manifest.value(QStringLiteral("programMemory")).toObject();
    // Copies the saved memory cells from the manifest into the application settings, keyed by the
    // resolved program path. Values already stored for that program are overwritten, and entries
    // for missing files are ignored.
    for (auto it = memory.begin(); it != memory.end(); ++it) {
        const QString resolved = resolveProjectPath(folder, it.key());
        if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
            continue;
        QSettings().setValue(programMemoryKey(resolved),
                             QJsonDocument(normalizedMemoryCells(it.value().toObject())).toJson(QJsonDocument::Compact));
    }
    regionsVisible = manifest.value(QStringLiteral("regionsVisible")).toBool(false);
    refreshRobotSelector(-1);
    // Has to follow the loop above, which puts the project's memory cells into the settings.
    restoreProgramMemory();
    activeRobotId = -1;
    loadingProject = wasLoading;

    const int activeRobot = manifest.value(QStringLiteral("activeRobot")).toInt(-1);
    // The robot is activated only if the loaded field has it. With "activeRobot" set to 7 and
    // robots 0 and 1 on the field, activeRobotId stays at -1.
    if (activeRobot >= 0 && !world->robot(activeRobot).isEmpty()) {
        activeRobotId = activeRobot;
        selectRobotInPicker(activeRobot);
        // Runs after loadingProject was restored, so unless an outer load is in progress the
        // switch is handled as an ordinary one.
        switchActiveRobot(activeRobot);
    }
    ShellState::centralStack->setCurrentIndex(WorkspacePage);

    const QString activeProgram = resolveProjectPath(folder, manifest.value(QStringLiteral("activeProgram")).toString());
    // The block view is wanted only when no active program file exists and the active robot has a
    // visual document held in memory. With a block file, the program is opened as a tab instead.
    const bool visual = !QFileInfo(activeProgram).isFile()
        && (programLanguage == QLatin1String("blocks") || programLanguage == QLatin1String("diagram"))
        && blockDocuments.contains(activeRobotId) && !blockFiles.contains(activeRobotId);
    QStringList toOpen = projectFiles;
    for (const QString &blockFile : std::as_const(blockFiles))
        toOpen.append(blockFile);
    // Source files of block and diagram programs are left out, since those programs open through
    // their block file or in the visual editor. A "cpp" entry adds its path, a "diagram" entry
    // does not.
    for (auto it = programPaths.begin(); it != programPaths.end(); ++it) {
        const QString kind = programKinds.value(it.key());
        if (kind != QLatin1String("blocks") && kind != QLatin1String("diagram"))
            toOpen.append(it.value());
    }
    {
        // The flag was already restored for the robot switch, so opening the tabs needs its own
        // guarded stretch.
        const bool openWasLoading = loadingProject;
        loadingProject = true;
        openProgramFiles(toOpen, activeProgram);
        loadingProject = openWasLoading;
    }
    showCodeWorkspace(visual);

    // Cleared after the tabs are open and the robot is active, so that neither step leaves the
    // project marked as modified.
    projectModified = false;
    // Records the hash of the manifest as it is on disk now, under the same path that the project
    // is saved to.
    lastSavedHashes.insert(projectFilePath, fileSha256(manifestPath));
    setWindowTitle(QFileInfo(manifestPath).completeBaseName() + QStringLiteral(" — Kelvaris"));
    // Drafts are kept out of the recent list and do not change the remembered folders.
    if (!isDraftProject(projectFilePath)) {
        addRecentProject(projectFilePath);
        rememberProjectParent(projectFilePath);
        rememberProgramsFolder(projectFilePath);
    }
    ShellState::projectModel->notifyProgramsChanged();
    syncFieldControls();
    refreshFiles();
    updateWorkspaceModeControls();
    updateCodeActions();
    return true;
}

namespace {

// The two kinds edited as blocks or flowcharts; every other value, including "field" and an empty
// string, counts as not visual.
bool isVisual(const QString &kind)
{
    return kind == QLatin1String("blocks") || kind == QLatin1String("diagram");
}

// Makes a stored path absolute and tidies it: "src/../main.cpp" in "/work/p" becomes
// "/work/p/main.cpp". An absolute path keeps its place. Empty input stays empty, because otherwise
// it would turn into the folder itself and look like an existing path.
QString resolveAgainst(const QString &folder, const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

} // namespace

// Opens a single-document project, a bundle or a field with imported programs. References, the
// entry file and the top-level blocks are checked first, then the field is loaded, and only then
// are the project maps replaced, followed by tabs and views. Refusals before stopAll() leave the
// running project alone.
void MainWindow::restoreDescription(const QString &path, const QString &openedFolder, const QJsonObject &openedDocument)
{
    const QString openTitle = Localization::tr("Открытие проекта");
    const bool fromBundle = isProjectBundle(path);
    QString folder = openedFolder;
    QJsonObject document = openedDocument;

    // Block-program references are checked before anything changes.
    QMap<int, QString> controllers;
    // Maps each robot id in the scene to its controller, with EV3 where none is given, so that
    // block files can be compared with the robot they are meant for.
    for (const QJsonValue &value : document.value(QStringLiteral("scene")).toObject().value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        controllers.insert(robot.value(QStringLiteral("id")).toInt(-1),
                           robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3")));
    }
    QMap<int, QString> verifiedFiles;
    QMap<int, QJsonObject> verifiedDocuments;
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Only programs kept in a separate block file are verified here. Embedded and source
        // programs pass through to the later steps.
        if (!entry.contains(QStringLiteral("blockFile")))
            continue;
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QString blockFile = entry.value(QStringLiteral("blockFile")).toString();
        // One bad reference refuses the whole project. A robot may have one block file only, must
        // exist in the scene, and the kind derived from the file's path has to match the declared
        // kind.
        if (robot < 0 || verifiedFiles.contains(robot) || !isVisual(kind) || !controllers.contains(robot)
            || !isSafeRelativePath(blockFile) || visualProgramKindForPath(blockFile) != kind) {
            prompts->warning(this, openTitle, Localization::tr("Некорректная ссылка на файл визуальной программы."));
            return;
        }
        const QString absolute = QDir(folder).absoluteFilePath(blockFile);
        QString error;
        const QJsonObject program = readProgramInfo(absolute, &error);
        // The content has to agree with the entry as well: a readable program, of the declared
        // kind, for the robot's controller. An unreadable file reports its own error, a mismatch
        // the general one.
        if (program.isEmpty() || visualProgramKind(program) != kind
            || program.value(QStringLiteral("controller")).toString() != controllers.value(robot)) {
            prompts->warning(this, openTitle,
                             error.isEmpty() ? Localization::tr("Формат программы или контроллер робота не совпадает.") : error);
            return;
        }
        verifiedFiles.insert(robot, absolute);
        verifiedDocuments.insert(robot, program);
    }

    // Programs imported with a field are written into a working folder of
    // their own; the project keeps no file of its own yet.
    const bool imported = document.value(QStringLiteral("importedPrograms")).isArray();
    // Receives pointers because it can change both the document and the folder. Everything below
    // must use these local copies, not the arguments.
    if (imported && !describeImportedPrograms(&document, &folder))
        return;

    const QString language = document.value(QStringLiteral("language")).toString(QStringLiteral("cpp"));
    const QString entry = resolveAgainst(folder, document.value(QStringLiteral("entry")).toString());
    // Only a named entry must exist: a field-only project has none.
    if (!isVisual(language) && !entry.isEmpty() && !QFileInfo::exists(entry)) {
        prompts->warning(this, Localization::tr("Проект"), Localization::tr("Не найден основной файл: ") + entry);
        return;
    }
    const QJsonObject topBlocks = document.value(QStringLiteral("blockProject")).toObject();
    if (isVisual(language) && !topBlocks.isEmpty() && ShellState::services.visualDocumentCheck) {
        // The check is given a copy, so the document that is later put in the editor is the one
        // from the file.
        QJsonObject check = topBlocks;
        QString error;
        if (!ShellState::services.visualDocumentCheck(check, &error)) {
            prompts->warning(this, Localization::tr("Проект из блоков"), error);
            return;
        }
    }
    QJsonObject scene = document.value(QStringLiteral("scene")).toObject();
    // A project without a scene opens on the built-in line field instead of being refused.
    if (scene.isEmpty())
        scene = World::builtInScene(QStringLiteral("line"));
    scene = normalizeSceneRobots(scene);
    const QJsonArray sceneRobots = scene.value(QStringLiteral("robots")).toArray();
    // The robot to use when the document names no valid active one: the first in the scene, or id
    // 0 if the scene has none.
    const int fallbackRobot = sceneRobots.isEmpty() ? 0 : sceneRobots.first().toObject().value(QStringLiteral("id")).toInt(0);

    // A document saved from the field on show joins it: its robots are placed
    // on the shared field. Any other opens exactly its own field, robots and
    // programs, in a workspace of its own.
    const QString identity = document.value(QStringLiteral("workspaceProgramIdentity")).toString(path);
    const QString documentSceneId = document.value(QStringLiteral("sharedSceneId")).toString();
    // Decided before anything changes, because it selects between placing the robots on the field
    // on show and starting a separate workspace after the load.
    const bool joins = joinsFolderWorkspace(documentSceneId);
    if (joins) {
        QJsonObject placed;
        QString placeError;
        // Placement can fail, and since it comes before stopAll(), its refusal ends the opening
        // with the current field still loaded. On success the combined scene replaces the
        // document's own.
        if (!placeProgramInFolderWorkspace(scene, identity, documentSceneId, &placed, &placeError)) {
            prompts->warning(this, openTitle, placeError);
            return;
        }
        scene = placed;
    }

    stopAll();
    const bool wasLoading = loadingProject;
    loadingProject = true;
    if (visualEditor)
        visualEditor->setActive(false);
    CommandBrowser::hideHelp(this);
    QString error;
    // If the scene is rejected, the loading flag is restored and the project maps are still those
    // of the old project.
    if (!world->loadScene(scene, &error)) {
        loadingProject = wasLoading;
        prompts->warning(this, Localization::tr("Проект"), error);
        return;
    }
    // The open project goes only once the document's field is in place.
    projectOpen = false;
    standaloneProgramPath.clear();
    // Waits for the load to succeed, so that a rejected scene does not start a new workspace.
    if (!joins)
        startOwnFolderWorkspace(scene, identity, documentSceneId);
    world->setAssetFolder(folder);
    folderProject = false;
    workspaceFolder.clear();
    folderProjectController.clear();
    programControllers.clear();
    blockFiles.clear();
    if (canvas)
        canvas->clearHistory();
    projectFiles.clear();
    sourceScopeFolders.clear();
    if (simulation3DPage)
        simulation3DPage->setProject(QJsonObject(), QString());
    // Imported programs have no project file yet, so the path stays empty and the import source is
    // not taken as the place to save.
    projectFilePath = imported ? QString() : QFileInfo(path).absoluteFilePath();
    projectFolder = folder;
    // Turns a stored folder value into a path. Empty or "." means the project folder. In a bundle,
    // a value that isSafeRelativePath rejects gives an empty result, which callers skip; outside a
    // bundle, absolute and other paths are accepted too.
    const auto folderOf = [&](const QString &value) -> QString {
        if (value.isEmpty() || value == QLatin1String("."))
            return folder;
        if (isSafeRelativePath(value) || !fromBundle)
            return resolveAgainst(folder, value);
        return {};
    };
    for (const QJsonValue &value : document.value(QStringLiteral("sourceScopes")).toArray()) {
        const QString scope = folderOf(value.toString());
        if (!scope.isEmpty())
            sourceScopeFolders.append(scope);
    }
    fieldFilePath.clear();
    assetFiles.clear();
    for (const QJsonValue &value : document.value(QStringLiteral("assets")).toArray()) {
        if (isSafeRelativePath(value.toString()))
            assetFiles.append(value.toString());
    }
    regionsVisible = document.value(QStringLiteral("regionsVisible")).toBool(false);
    programLanguage = language;
    updateCodeActions();
    entryProgramPath = entry;
    // The top-level document first; the active robot's own replaces it below.
    if (visualEditor)
        visualEditor->setDocument(topBlocks);
    restoreRobotSets(document.value(QStringLiteral("robotBanks")).toObject());
    programPaths.clear();
    programKinds.clear();
    blockDocuments.clear();
    sourceRoots.clear();
    compileRequiredRobots.clear();
    activeRobotId = -1;
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject program = value.toObject();
        // A missing robot id means robot 0 here, whereas the block-file check above reads it as -1
        // and refuses the entry.
        const int robot = program.value(QStringLiteral("robot")).toInt(0);
        const QString file = program.value(QStringLiteral("file")).toString();
        if (!file.isEmpty())
            programPaths.insert(robot, resolveAgainst(folder, file));
        // Read back from the map, so an entry without a file still sees a path set by an earlier
        // entry for the same robot.
        const QString programPath = programPaths.value(robot);
        QString kind = program.value(QStringLiteral("kind")).toString();
        // Without a declared kind, the language follows from the file's path, or is "cpp" if there
        // is no path.
        if (kind.isEmpty())
            kind = programPath.isEmpty() ? QStringLiteral("cpp") : languageForPath(programPath);
        programKinds.insert(robot, kind);
        const QJsonObject blocks = program.value(QStringLiteral("blockProject")).toObject();
        if (!blocks.isEmpty())
            blockDocuments.insert(robot, blocks);
        const QString rootValue = program.value(QStringLiteral("sourceRoot")).toString();
        QString root = folderOf(rootValue);
        // A program outside the project folder, with no root given, uses its own directory as the
        // source root. For a project in "/work/p" and a program "/lib/a.cpp", the root becomes
        // "/lib" instead of "/work/p". Bundles keep the project folder.
        if (!fromBundle && rootValue.isEmpty() && !programPath.isEmpty()
            && !isSafeRelativePath(projectRelativePath(folder, programPath)))
            root = QFileInfo(programPath).absolutePath();
        if (!root.isEmpty())
            sourceRoots.insert(robot, root);
        if (isVisual(kind) && program.value(QStringLiteral("compileRequired")).toBool(false))
            compileRequiredRobots.insert(robot);
    }
    // Runs after the entries so that the verified block files win over any block document embedded
    // in the same entry.
    for (auto it = verifiedFiles.begin(); it != verifiedFiles.end(); ++it) {
        blockFiles.insert(it.key(), it.value());
        blockDocuments.insert(it.key(), verifiedDocuments.value(it.key()));
        compileRequiredRobots.insert(it.key());
    }
    // Covers documents that list no programs: the single entry file and the document's language go
    // to the fallback robot.
    if (programKinds.isEmpty()) {
        programKinds.insert(fallbackRobot, programLanguage);
        if (!entryProgramPath.isEmpty())
            programPaths.insert(fallbackRobot, entryProgramPath);
    }
    int active = document.value(QStringLiteral("activeRobot")).toInt(fallbackRobot);
    bool known = false;
    for (const QJsonValue &value : sceneRobots)
        known = known || value.toObject().value(QStringLiteral("id")).toInt(0) == active;
    // An unknown id falls back: with robots 0 and 1 in the scene and "activeRobot" 5, robot 0
    // becomes active.
    activeRobotId = known ? active : fallbackRobot;
    // The top-level blocks are given to the active robot only if it has none of its own, and its
    // kind is then taken from that document.
    if (isVisual(programLanguage) && !topBlocks.isEmpty() && !blockDocuments.contains(activeRobotId)) {
        blockDocuments.insert(activeRobotId, topBlocks);
        programKinds.insert(activeRobotId, visualProgramKind(topBlocks));
    }
    // From here language and entry describe the active robot, not the document as a whole. A robot
    // without a program gives "field", which the visual test below relies on.
    programLanguage = programKinds.value(activeRobotId, QStringLiteral("field"));
    entryProgramPath = programPaths.value(activeRobotId);
    restoreFolderWorkspace();
    closeEditorTabs(false);

    QStringList tabs;
    for (const QJsonValue &value : document.value(QStringLiteral("files")).toArray()) {
        const QString file = resolveAgainst(folder, value.toString());
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        tabs.append(file);
        if (!projectFiles.contains(file))
            projectFiles.append(file);
    }
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject program = value.toObject();
        const QString blockFile = program.value(QStringLiteral("blockFile")).toString();
        // Block files get tabs, and so do source files of non-visual programs. A visual program
        // that exists only inside the document adds none, since the visual editor shows it.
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
    // True only if no active program file exists, the active robot's program is visual and it has
    // no block file. An empty path does not exist, so a document without "activeProgram" can
    // qualify.
    const bool visual = !QFileInfo::exists(activeProgram) && isVisual(programLanguage)
        && !blockFiles.contains(activeRobotId);
    const QString current = QFileInfo::exists(activeProgram) ? activeProgram : robotProgramPath(activeRobotId);
    const bool opened = openProgramFiles(tabs, visual ? QString() : current);

    if (auto *mode = findChild<QComboBox *>(QStringLiteral("fieldsMode")))
        mode->setCurrentIndex(document.value(QStringLiteral("mode")).toInt(0));
    if (auto *preset = findChild<QComboBox *>(QStringLiteral("fieldPreset"))) {
        const QString wanted = document.value(QStringLiteral("preset")).toString();
        // An exact match of the stored value is tried first. The loop then compares file names
        // only, so a preset saved as "/a/line.json" still finds "/b/line.json"; its condition ends
        // it at the first hit. With no match the selection stays as it is.
        int index = preset->findData(wanted, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        for (int i = 0; index < 0 && i < preset->count(); ++i) {
            if (QFileInfo(preset->itemData(i, Qt::UserRole).toString()).fileName() == QFileInfo(wanted).fileName())
                index = i;
        }
        if (index >= 0)
            preset->setCurrentIndex(index);
    }
    selectRobotInPicker(activeRobotId);
    updateCodeActions();
    loadingProject = wasLoading;
    syncFieldControls();
    // The document counts variants from 0, fieldVariant from 1. With five variants, a stored 2
    // gives 3 and a stored 9 is held at 5. The inner max keeps the upper bound at 1 when there are
    // none, as std::clamp requires bounds in order. Fields with a "seed" in their profile skip
    // this.
    if (!world->scene().value(QStringLiteral("fieldProfile")).toObject().contains(QStringLiteral("seed")))
        fieldVariant = std::clamp(document.value(QStringLiteral("variant")).toInt(0) + 1, 1, std::max(1, fieldVariantCount));
    // Computed from the workspace and from every open code editor instead of being set to false,
    // so changes still pending in either remain marked.
    bool modified = isFolderWorkspaceModified();
    for (int i = 0; i < editorTabs->count(); ++i) {
        if (auto *code = qobject_cast<CodeEditor *>(editorTabs->widget(i)))
            modified = modified || code->isModified();
    }
    projectModified = modified;
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    // The code area is shown if there is a visual program or a tab was opened; a project with
    // neither lands on the 2D field.
    if (visual || opened)
        showCodeWorkspace(visual);
    else
        ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
    refreshFiles();
    refreshRobotSelector(-1);
    if (canvas)
        canvas->fitToView();
    // A mismatch is reported but not refused: the assignment stays, and the user sees the message
    // in the output and for nine seconds in the status line.
    if (!robotProgramMatches(activeRobotId, programPaths.value(activeRobotId))) {
        const QString notice = Localization::tr("Программа предназначена для другого контроллера. Назначь выбранному роботу совместимую программу. Исходная программа сохранена.");
        appendOutput(notice);
        showStatusMessage(notice, 9000);
    }
    ShellState::projectModel->notifyProgramsChanged();
    setWindowTitle(QFileInfo(path).completeBaseName() + QStringLiteral(" — Kelvaris"));
    // Uses the path that was opened, so an import is listed as well even though projectFilePath is
    // empty for it.
    addRecentProject(QFileInfo(path).absoluteFilePath());
    updateWorkspaceModeControls();
}

// Moves the picker to a robot without triggering its change handlers, so callers make the actual
// switch themselves. An id not in the list gives index -1, which clears the selection.
void MainWindow::selectRobotInPicker(int robotId)
{
    if (!runState().robotPicker)
        return;
    const QSignalBlocker blocker(runState().robotPicker);
    runState().robotPicker->setCurrentIndex(runState().robotPicker->findData(robotId));
}

void MainWindow::addRecentProject(const QString &path)
{
    QSettings settings;
    // Reads the stored list, lets withRecentFirst work the path in, and writes the result back
    // under the same key. Whether a path belongs there is up to the caller; readProject leaves out
    // drafts.
    settings.setValue(QStringLiteral("projects/recent"),
                      withRecentFirst(settings.value(QStringLiteral("projects/recent")).toStringList(), path));
}

} // namespace studio
