// Opening projects: kind dispatch, the document reader, the folder-project
// reader and the reset of the project state.
#include "mainwindow/project/ProjectController.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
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
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>

namespace studio {

namespace {

bool isCircuitDocument(const QString &path)
{
    if (path.endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return object.value(QStringLiteral("format")).toString() == QLatin1String("kelvaris-arduino-circuit");
}

} // namespace

void ProjectController::openProject(const QString &path)
{
    // 1–4: files that other openers take whole.
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".sb3")) || lower.endsWith(QLatin1String(".tv4"))) {
        importTorvelProject(path);
        return;
    }
    if (lower.endsWith(QLatin1String(".kvschematic"))) {
        arduino.showSchematicEditor(path);
        return;
    }
    if (isSourceFile(path)) {
        openProgram(path);
        return;
    }
    if (isCircuitDocument(path)) {
        arduino.openArduinoWorkspace(path, 0);
        return;
    }
    // 5: unsaved work.
    if (!isFolderWorkspaceOpen() && !isSwitchingDocuments() && !maybeSave())
        return;

    // 6: the document and its folder.
    QJsonObject document;
    QString folder;
    QString error;
    if (isProjectBundle(path)) {
        folder = createWorkspaceDirectory();
        if (!readProjectBundle(path, folder, &document, &error)) {
            QDir(folder).removeRecursively();
            shell.prompts->warning(frame, Localization::tr("Открытие проекта"), error);
            return;
        }
    } else if (lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".qlproject"))) {
        document = importSceneFile(path, &error);
        if (document.isEmpty()) {
            shell.prompts->warning(frame, Localization::tr("Полигон"), error);
            return;
        }
        folder = QFileInfo(path).absolutePath();
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            shell.prompts->warning(frame, Localization::tr("Открытие"), file.errorString());
            return;
        }
        if (file.size() > kMaxJsonDocumentBytes) {
            shell.prompts->warning(
                frame, Localization::tr("Открытие"),
                Localization::tr("Файл «%1» больше 256 МБ.").arg(QDir::toNativeSeparators(QFileInfo(path).fileName())));
            return;
        }
        QJsonParseError parse;
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error != QJsonParseError::NoError) {
            shell.prompts->warning(frame, Localization::tr("Открытие"), parse.errorString());
            return;
        }
        document = json.object();
        folder = QFileInfo(path).absolutePath();
        const QString format = document.value(QStringLiteral("format")).toString();
        if (format != QLatin1String("pellamy-project") && format != folderProjectFormat()) {
            document = importSceneFile(path, &error);
            if (document.isEmpty()) {
                shell.prompts->warning(frame, Localization::tr("Открытие поля"), error);
                return;
            }
        }
    }

    const QString format = document.value(QStringLiteral("format")).toString();
    if (format == folderProjectFormat()) {
        readProject(path, document);
        return;
    }
    if (format == QLatin1String("pellamy-project") || document.value(QStringLiteral("importedPrograms")).isArray()) {
        restoreDescription(path, folder, document);
        return;
    }
    openFieldDocument(path, document);
}

void ProjectController::openFieldDocument(const QString &path, const QJsonObject &document)
{
    window.stopAll();
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    QString error;
    if (!shell.world->loadScene(normalizeSceneRobots(document), &error)) {
        project.loadingProject = wasLoading;
        shell.prompts->warning(frame, Localization::tr("Полигон"), error);
        return;
    }
    clearRunViews();
    project.folderProject = false;
    project.workspaceFolder.clear();
    project.folderProjectController.clear();
    project.programControllers.clear();
    project.blockFiles.clear();
    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(QJsonObject(), QString());
    if (shell.visualEditor)
        shell.visualEditor->setActive(false);
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(main);
    codeEditing.closeEditorTabs(false);
    project.projectFiles.clear();
    project.sourceScopeFolders.clear();
    project.assetFiles.clear();
    project.programPaths.clear();
    project.programKinds.clear();
    project.blockDocuments.clear();
    project.sourceRoots.clear();
    project.compileRequiredRobots.clear();
    fieldRunning().runState().robotSets.clear();
    fieldRunning().runState().programSets.clear();
    project.projectFolder = createWorkspaceDirectory();
    project.projectFilePath.clear();
    project.projectOpen = false;
    project.standaloneProgramPath.clear();
    project.entryProgramPath.clear();
    project.programLanguage = VisualKind::Field;
    project.fieldFilePath = isInFieldsFolder(path) ? QFileInfo(path).absoluteFilePath() : QString();
    shell.world->setAssetFolder(QFileInfo(path).absolutePath());
    const QJsonArray robots = shell.world->scene().value(QStringLiteral("robots")).toArray();
    project.activeRobotId = robots.isEmpty() ? -1 : robots.first().toObject().value(QStringLiteral("id")).toInt(0);
    if (shell.visualEditor) {
        const QJsonObject robot = shell.world->robot(project.activeRobotId);
        shell.visualEditor->setRobotConfiguration(robot);
        shell.visualEditor->setDocument(
            BlocksEditor::defaultDocument(robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))));
    }
    syncFolderWorkspaceField();
    project.loadingProject = wasLoading;
    project.projectModified = false;
    if (shell.canvas)
        shell.canvas->clearHistory();
    fieldRunning().refreshRobotSelector(-1);
    fieldRunning().syncFieldControls();
    refreshFiles();
    codeEditing.updateCodeActions();
    shell.centralStack->setCurrentIndex(workspacePage);
    shell.workspaceTabs->setCurrentIndex(simulation2DTab);
    if (shell.canvas)
        shell.canvas->fitToView();
    frame->setWindowTitle(QFileInfo(path).completeBaseName() + QStringLiteral(" — Kelvaris"));
    updateWorkspaceModeControls();
}

void ProjectController::resetProject(const QString &folder, const QString &file)
{
    arduino.setReturnPending(false);
    window.stopAll();
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    if (shell.visualEditor)
        shell.visualEditor->setActive(false);
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(main);
    codeEditing.closeEditorTabs(true);
    project.projectFilePath = file;
    project.projectOpen = !file.isEmpty();
    project.standaloneProgramPath.clear();
    project.projectFolder = folder;
    project.entryProgramPath.clear();
    project.workspaceFolder.clear();
    project.folderProject = false;
    project.programPaths.clear();
    project.programKinds.clear();
    project.blockDocuments.clear();
    project.blockFiles.clear();
    project.sourceRoots.clear();
    project.compileRequiredRobots.clear();
    project.projectFiles.clear();
    project.sourceScopeFolders.clear();
    project.assetFiles.clear();
    project.fieldFilePath.clear();
    project.folderProjectController.clear();
    project.programControllers.clear();
    project.programLanguage = VisualKind::Field;
    project.activeRobotId = -1;
    shell.projectModel->notifyProgramsChanged();
    project.fieldMode = QStringLiteral("normal");
    project.fieldVariant = 0;
    project.fieldVariantCount = 0;
    project.regionsVisible = false;
    if (shell.visualEditor)
        shell.visualEditor->setDocument(BlocksEditor::defaultDocument(QStringLiteral("EV3")));
    QJsonObject empty = World::builtInScene(QStringLiteral("empty"));
    empty.insert(QStringLiteral("robots"), QJsonArray());
    shell.world->loadScene(empty);
    shell.world->setAssetFolder(folder);
    if (shell.canvas)
        shell.canvas->clearHistory();
    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(QJsonObject(), folder);
    if (fieldRunning().runState().fieldsMode) {
        const QSignalBlocker blocker(fieldRunning().runState().fieldsMode);
        fieldRunning().runState().fieldsMode->setCurrentIndex(
            fieldRunning().runState().fieldsMode->findData(QStringLiteral("tasks")));
    }
    // The field modes' robot sets were the previous project's.
    fieldRunning().runState().robotSets.clear();
    fieldRunning().runState().programSets.clear();
    fieldRunning().refreshFieldPresets();
    fieldRunning().syncFieldControls();
    fieldRunning().refreshRobotSelector(-1);
    project.loadingProject = wasLoading;
    project.projectModified = false;
    if (!readingBackSaved)
        clearRunViews();
}

void ProjectController::clearRunViews()
{
    RunState &run = fieldRunning().runState();
    run.pendingProgramOutput.clear();
    if (shell.outputPane)
        shell.outputPane->clear();
    if (run.fieldOutput)
        run.fieldOutput->clear();
    if (shell.modelTimeLabel)
        shell.modelTimeLabel->clear();
    if (run.simulationTime)
        run.simulationTime->clear();
    if (run.statusTimeLabel)
        run.statusTimeLabel->clear();
    if (shell.runtimeErrorLabel) {
        shell.runtimeErrorLabel->clear();
        shell.runtimeErrorLabel->setToolTip(QString());
        shell.runtimeErrorLabel->hide();
    }
    if (shell.statusLabel)
        shell.statusLabel->setText(Localization::tr("Готово"));
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        main->statusBar()->clearMessage();
}

void ProjectController::startWithoutProject()
{
    clearFolderWorkspacePaths();
    resetProject(QString(), QString());
    frame->setWindowTitle(QStringLiteral("Kelvaris"));
    fieldRunning().updateWorkspaceUi();
}

namespace {

// The manifest's folder and its field files, resolved inside the folder.
struct FolderProjectFiles
{
    QString folder;
    QString field2D;
    QString field3DName;
    QString field3D;
};

FolderProjectFiles folderProjectFiles(const QString &manifestPath, const QJsonObject &manifest)
{
    FolderProjectFiles files;
    files.folder = QFileInfo(manifestPath).absolutePath();
    files.field2D = resolveProjectPath(files.folder, manifest.value(QStringLiteral("field2D")).toString());
    files.field3DName = manifest.value(QStringLiteral("field3D")).toString();
    files.field3D = resolveProjectPath(files.folder, files.field3DName);
    return files;
}

bool isSupportedFolderProject(const FolderProjectFiles &files, const QJsonObject &manifest)
{
    return manifest.value(QStringLiteral("version")).toInt(0) == 1 && !files.field2D.isEmpty()
           && (files.field3DName.isEmpty() || !files.field3D.isEmpty());
}

// A field file or an embedded program is missing from the folder.
bool lacksFolderProjectFiles(const FolderProjectFiles &files, const QJsonObject &manifest,
                             const QJsonObject &embeddedFiles)
{
    bool incomplete =
        !QFileInfo(files.field2D).isFile() || (!files.field3DName.isEmpty() && !QFileInfo::exists(files.field3D));
    for (const QString &relative : manifestProgramPaths(manifest)) {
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
    if (!readJsonObjectFile(files.field2D, field, error))
        return false;
    const QJsonObject scene = manifest.value(QStringLiteral("scene")).toObject();
    field->insert(QStringLiteral("robots"), scene.value(QStringLiteral("robots")).toArray());

    QJsonObject scene3D = manifest.value(QStringLiteral("scene3D")).toObject();
    if (!files.field3DName.isEmpty()) {
        QJsonObject data;
        if (!readJsonObjectFile(files.field3D, &data, error))
            return false;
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
    const QJsonObject memory = manifest.value(QStringLiteral("programMemory")).toObject();
    for (auto it = memory.begin(); it != memory.end(); ++it) {
        const QString resolved = resolveProjectPath(folder, it.key());
        if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
            continue;
        QSettings().setValue(
            programMemoryKey(resolved),
            QJsonDocument(normalizedMemoryCells(it.value().toObject())).toJson(QJsonDocument::Compact));
    }
}

} // namespace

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
    if (!checkFolderProjectDiagrams(folder, field, manifest, title, &diagrams))
        return false;

    clearFolderWorkspacePaths();
    resetProject(folder, QFileInfo(manifestPath).absoluteFilePath());
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    project.folderProject = true;
    shell.world->setAssetFolder(folder);
    if (!shell.world->loadScene(field, &error)) {
        project.loadingProject = wasLoading;
        project.projectFilePath.clear();
        project.folderProject = false;
        shell.prompts->warning(frame, title, error);
        return false;
    }
    readFolderProjectLists(folder, manifest);
    readFolderProjectPrograms(folder, manifest, diagrams);

    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(scene3D, folder);

    rememberManifestProgramMemory(folder, manifest);
    project.regionsVisible = manifest.value(QStringLiteral("regionsVisible")).toBool(false);
    fieldRunning().refreshRobotSelector(-1);
    restoreProgramMemory();
    project.activeRobotId = -1;
    project.loadingProject = wasLoading;

    showFolderProjectPrograms(folder, manifest);
    finishFolderProjectOpen(manifestPath);
    return true;
}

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
        if (description.isEmpty() || entry.value(QStringLiteral("kind")).toString() != QLatin1String("diagram"))
            continue;
        const QString blockFile = resolveProjectPath(folder, entry.value(QStringLiteral("blockFile")).toString());
        QJsonObject diagram;
        QString reason;
        if (!blockFile.isEmpty())
            diagram = fieldRunning().readProgramInfo(blockFile, &reason);
        else
            diagram = entry.value(QStringLiteral("blockProject")).toObject();
        const bool fits =
            !diagram.isEmpty() && visualProgramKind(diagram) == QLatin1String("diagram")
            && (!shell.services.visualDocumentCheck || shell.services.visualDocumentCheck(diagram, &reason))
            && diagram.value(QStringLiteral("controller")).toString()
                   == description.value(QStringLiteral("controller")).toString();
        if (!fits) {
            shell.prompts->warning(frame, title,
                                   reason.isEmpty() ? Localization::tr("Некорректная блок-схема в проекте.") : reason);
            return false;
        }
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
    for (const QJsonValue &value : manifest.value(QStringLiteral("files")).toArray()) {
        const QString resolved = resolveProjectPath(folder, value.toString());
        if (!resolved.isEmpty() && QFileInfo(resolved).isFile() && !project.projectFiles.contains(resolved))
            project.projectFiles.append(resolved);
    }
    for (const QJsonValue &value : manifest.value(QStringLiteral("assets")).toArray()) {
        if (!resolveProjectPath(folder, value.toString()).isEmpty())
            project.assetFiles.append(value.toString());
    }
    for (const QJsonValue &value : manifest.value(QStringLiteral("sourceScopes")).toArray()) {
        const QString resolved = resolveProjectPath(folder, value.toString());
        if (!resolved.isEmpty())
            project.sourceScopeFolders.append(resolved);
    }
    fieldRunning().restoreRobotSets(manifest.value(QStringLiteral("robotBanks")).toObject());
}

// Each robot's program, block file, flowchart and source folder.
void ProjectController::readFolderProjectPrograms(const QString &folder, const QJsonObject &manifest,
                                                  const QMap<int, QJsonObject> &diagrams)
{
    for (const QJsonValue &value : manifest.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QJsonObject description = shell.world->robot(robot);
        if (description.isEmpty())
            continue;
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QString file = resolveProjectPath(folder, entry.value(QStringLiteral("file")).toString());
        const QString blockFile = resolveProjectPath(folder, entry.value(QStringLiteral("blockFile")).toString());
        const QJsonValue blockProject = entry.value(QStringLiteral("blockProject"));
        if (!file.isEmpty() && QFileInfo(file).isFile())
            project.programPaths.insert(robot, file);
        if (kind == QLatin1String("diagram") && diagrams.contains(robot)) {
            project.blockDocuments.insert(robot, diagrams.value(robot));
            project.compileRequiredRobots.insert(robot);
        }
        if (!blockFile.isEmpty() && QFileInfo(blockFile).isFile())
            project.blockFiles.insert(robot, blockFile);
        if (project.programPaths.contains(robot) || project.blockFiles.contains(robot) || blockProject.isObject()) {
            project.programKinds.insert(robot, programKindOf(kind));
            if (kind != QLatin1String("diagram") && blockProject.isObject())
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
    if (activeRobot >= 0 && !shell.world->robot(activeRobot).isEmpty()) {
        project.activeRobotId = activeRobot;
        selectRobotInPicker(activeRobot);
        fieldRunning().switchActiveRobot(activeRobot);
    }
    shell.centralStack->setCurrentIndex(workspacePage);

    const QString activeProgram =
        resolveProjectPath(folder, manifest.value(QStringLiteral("activeProgram")).toString());
    const bool visual = !QFileInfo(activeProgram).isFile() && project.programLanguage.isVisual()
                        && project.blockDocuments.contains(project.activeRobotId)
                        && !project.blockFiles.contains(project.activeRobotId);
    QStringList toOpen = project.projectFiles;
    for (const QString &blockFile : std::as_const(project.blockFiles))
        toOpen.append(blockFile);
    for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
        if (!project.programKinds.value(it.key()).isVisual())
            toOpen.append(it.value());
    }
    {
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
    project.lastSavedHashes.insert(project.projectFilePath, fileSha256(manifestPath));
    frame->setWindowTitle(QFileInfo(manifestPath).completeBaseName() + QStringLiteral(" — Kelvaris"));
    if (!isDraftProject(project.projectFilePath)) {
        addRecentProject(project.projectFilePath);
        rememberProjectParent(project.projectFilePath);
        rememberProgramsFolder(project.projectFilePath);
    }
    shell.projectModel->notifyProgramsChanged();
    fieldRunning().syncFieldControls();
    refreshFiles();
    updateWorkspaceModeControls();
    codeEditing.updateCodeActions();
}

namespace {

bool isVisual(const QString &kind)
{
    return kind == QLatin1String("blocks") || kind == QLatin1String("diagram");
}

QString resolveAgainst(const QString &folder, const QString &path)
{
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
    return {};
}

// The description's field with its robots in order, the line field when it has none.
QJsonObject descriptionScene(const QJsonObject &document)
{
    QJsonObject scene = document.value(QStringLiteral("scene")).toObject();
    if (scene.isEmpty())
        scene = World::builtInScene(QStringLiteral("line"));
    scene = normalizeSceneRobots(scene);
    return scene;
}

} // namespace

void ProjectController::restoreDescription(const QString &path, const QString &openedFolder,
                                           const QJsonObject &openedDocument)
{
    const QString openTitle = Localization::tr("Открытие проекта");
    const bool fromBundle = isProjectBundle(path);
    QString folder = openedFolder;
    QJsonObject document = openedDocument;

    // Block-program references are checked before anything changes.
    QMap<int, QString> verifiedFiles;
    QMap<int, QJsonObject> verifiedDocuments;
    if (!verifyDescriptionBlockFiles(document, folder, openTitle, &verifiedFiles, &verifiedDocuments))
        return;

    // Programs imported with a field are written into a working folder of
    // their own; the project keeps no file of its own yet.
    const bool imported = document.value(QStringLiteral("importedPrograms")).isArray();
    if (imported && !describeImportedPrograms(&document, &folder))
        return;

    const QString language = document.value(QStringLiteral("language")).toString(QStringLiteral("cpp"));
    const QString entry = resolveAgainst(folder, document.value(QStringLiteral("entry")).toString());
    const QJsonObject topBlocks = document.value(QStringLiteral("blockProject")).toObject();
    if (!checkDescriptionEntry(language, entry, topBlocks))
        return;
    QJsonObject scene = descriptionScene(document);
    const QJsonArray sceneRobots = scene.value(QStringLiteral("robots")).toArray();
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
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    if (!loadDescriptionScene(scene, wasLoading))
        return;
    clearRunViews();
    // The open project goes only once the document's field is in place.
    project.projectOpen = false;
    project.standaloneProgramPath.clear();
    if (!joins)
        startOwnFolderWorkspace(scene, identity, documentSceneId);
    clearDescriptionRecords(path, folder, imported);
    readDescriptionFolders(document, folder, fromBundle);
    applyDescriptionProgram(document, language, entry, topBlocks);
    readDescriptionPrograms(document, folder, fromBundle, verifiedFiles, verifiedDocuments, sceneRobots, fallbackRobot,
                            topBlocks);
    restoreFolderWorkspace();
    codeEditing.closeEditorTabs(false);

    bool visual = false;
    const bool opened = openDescriptionTabs(document, folder, fromBundle, &visual);
    restoreFieldChoices(document);
    finishDescriptionOpen(path, document, wasLoading, visual, opened);
}

// The document's robots placed on the shared field on show; false after a warning.
bool ProjectController::placeOnSharedField(QJsonObject *scene, const QString &identity, const QString &sceneId,
                                           const QString &title)
{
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
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(main);
    QString error;
    if (!shell.world->loadScene(scene, &error)) {
        project.loadingProject = wasLoading;
        shell.prompts->warning(frame, Localization::tr("Проект"), error);
        return false;
    }
    return true;
}

// The open program's kind, entry and top-level blocks, and the robot sets.
void ProjectController::applyDescriptionProgram(const QJsonObject &document, const QString &language,
                                                const QString &entry, const QJsonObject &topBlocks)
{
    project.regionsVisible = document.value(QStringLiteral("regionsVisible")).toBool(false);
    project.programLanguage = programKindOf(language);
    codeEditing.updateCodeActions();
    project.entryProgramPath = entry;
    // The top-level document first; the active robot's own replaces it below.
    if (shell.visualEditor)
        shell.visualEditor->setDocument(topBlocks);
    fieldRunning().restoreRobotSets(document.value(QStringLiteral("robotBanks")).toObject());
}

// Each block-file reference names a file of the robot's kind and controller;
// the files and their documents by robot, or false after a warning.
bool ProjectController::verifyDescriptionBlockFiles(const QJsonObject &document, const QString &folder,
                                                    const QString &title, QMap<int, QString> *verifiedFiles,
                                                    QMap<int, QJsonObject> *verifiedDocuments)
{
    QMap<int, QString> controllers;
    for (const QJsonValue &value :
         document.value(QStringLiteral("scene")).toObject().value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        controllers.insert(robot.value(QStringLiteral("id")).toInt(-1),
                           robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3")));
    }
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!entry.contains(QStringLiteral("blockFile")))
            continue;
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QString blockFile = entry.value(QStringLiteral("blockFile")).toString();
        if (robot < 0 || verifiedFiles->contains(robot) || !isVisual(kind) || !controllers.contains(robot)
            || !isSafeRelativePath(blockFile) || visualProgramKindForPath(blockFile) != kind) {
            shell.prompts->warning(frame, title, Localization::tr("Некорректная ссылка на файл визуальной программы."));
            return false;
        }
        const QString absolute = QDir(folder).absoluteFilePath(blockFile);
        QString error;
        const QJsonObject program = fieldRunning().readProgramInfo(absolute, &error);
        if (program.isEmpty() || visualProgramKind(program) != kind
            || program.value(QStringLiteral("controller")).toString() != controllers.value(robot)) {
            shell.prompts->warning(
                frame, title,
                error.isEmpty() ? Localization::tr("Формат программы или контроллер робота не совпадает.") : error);
            return false;
        }
        verifiedFiles->insert(robot, absolute);
        verifiedDocuments->insert(robot, program);
    }
    return true;
}

// The entry file and the top-level blocks named exist and pass; false after a warning.
bool ProjectController::checkDescriptionEntry(const QString &language, const QString &entry,
                                              const QJsonObject &topBlocks)
{
    // Only a named entry must exist: a field-only project has none.
    if (!isVisual(language) && !entry.isEmpty() && !QFileInfo::exists(entry)) {
        shell.prompts->warning(frame, Localization::tr("Проект"),
                               Localization::tr("Не найден основной файл: ") + entry);
        return false;
    }
    if (isVisual(language) && !topBlocks.isEmpty() && shell.services.visualDocumentCheck) {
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
        const int robot = program.value(QStringLiteral("robot")).toInt(0);
        const QString file = program.value(QStringLiteral("file")).toString();
        if (!file.isEmpty())
            project.programPaths.insert(robot, resolveAgainst(folder, file));
        const QString programPath = project.programPaths.value(robot);
        QString kind = program.value(QStringLiteral("kind")).toString();
        if (kind.isEmpty())
            kind = programLanguageKey(programPath.isEmpty() ? ProgramLanguage::Cpp : languageForPath(programPath));
        project.programKinds.insert(robot, programKindOf(kind));
        const QJsonObject blocks = program.value(QStringLiteral("blockProject")).toObject();
        if (!blocks.isEmpty())
            project.blockDocuments.insert(robot, blocks);
        const QString rootValue = program.value(QStringLiteral("sourceRoot")).toString();
        QString root = descriptionFolder(folder, rootValue, fromBundle);
        if (!fromBundle && rootValue.isEmpty() && !programPath.isEmpty()
            && !isSafeRelativePath(projectRelativePath(folder, programPath)))
            root = QFileInfo(programPath).absolutePath();
        if (!root.isEmpty())
            project.sourceRoots.insert(robot, root);
        if (isVisual(kind) && program.value(QStringLiteral("compileRequired")).toBool(false))
            project.compileRequiredRobots.insert(robot);
    }
    for (auto it = verifiedFiles.begin(); it != verifiedFiles.end(); ++it) {
        project.blockFiles.insert(it.key(), it.value());
        project.blockDocuments.insert(it.key(), verifiedDocuments.value(it.key()));
        project.compileRequiredRobots.insert(it.key());
    }
    if (project.programKinds.isEmpty()) {
        project.programKinds.insert(fallbackRobot, project.programLanguage);
        if (!project.entryProgramPath.isEmpty())
            project.programPaths.insert(fallbackRobot, project.entryProgramPath);
    }
    int active = document.value(QStringLiteral("activeRobot")).toInt(fallbackRobot);
    bool known = false;
    for (const QJsonValue &value : sceneRobots)
        known = known || value.toObject().value(QStringLiteral("id")).toInt(0) == active;
    project.activeRobotId = known ? active : fallbackRobot;
    if (project.programLanguage.isVisual() && !topBlocks.isEmpty()
        && !project.blockDocuments.contains(project.activeRobotId)) {
        project.blockDocuments.insert(project.activeRobotId, topBlocks);
        project.programKinds.insert(project.activeRobotId, programKindOf(visualProgramKind(topBlocks)));
    }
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
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        tabs.append(file);
        if (!project.projectFiles.contains(file))
            project.projectFiles.append(file);
    }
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
    const QString current =
        QFileInfo::exists(activeProgram) ? activeProgram : fieldRunning().robotProgramPath(project.activeRobotId);
    return openProgramFiles(tabs, *visual ? QString() : current);
}

// The field mode and preset the description was saved with.
void ProjectController::restoreFieldChoices(const QJsonObject &document)
{
    if (auto *mode = frame->findChild<QComboBox *>(QStringLiteral("fieldsMode")))
        mode->setCurrentIndex(document.value(QStringLiteral("mode")).toInt(0));
    if (auto *preset = frame->findChild<QComboBox *>(QStringLiteral("fieldPreset"))) {
        const QString wanted = document.value(QStringLiteral("preset")).toString();
        int index = preset->findData(wanted, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        for (int i = 0; index < 0 && i < preset->count(); ++i) {
            if (QFileInfo(preset->itemData(i, Qt::UserRole).toString()).fileName() == QFileInfo(wanted).fileName())
                index = i;
        }
        if (index >= 0)
            preset->setCurrentIndex(index);
    }
}

void ProjectController::finishDescriptionOpen(const QString &path, const QJsonObject &document, bool wasLoading,
                                              bool visual, bool opened)
{
    selectRobotInPicker(project.activeRobotId);
    codeEditing.updateCodeActions();
    project.loadingProject = wasLoading;
    fieldRunning().syncFieldControls();
    if (!shell.world->scene().value(QStringLiteral("fieldProfile")).toObject().contains(QStringLiteral("seed")))
        project.fieldVariant = std::clamp(document.value(QStringLiteral("variant")).toInt(0) + 1, 1,
                                          std::max(1, project.fieldVariantCount));
    bool modified = isFolderWorkspaceModified();
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        if (auto *code = qobject_cast<CodeEditor *>(shell.editorTabs->widget(i)))
            modified = modified || code->isModified();
    }
    project.projectModified = modified;
    shell.centralStack->setCurrentIndex(workspacePage);
    if (visual || opened)
        showCodeWorkspace(visual);
    else
        shell.workspaceTabs->setCurrentIndex(simulation2DTab);
    refreshFiles();
    fieldRunning().refreshRobotSelector(-1);
    if (shell.canvas)
        shell.canvas->fitToView();
    if (!fieldRunning().robotProgramMatches(project.activeRobotId, project.programPaths.value(project.activeRobotId))) {
        const QString notice = Localization::tr(
            "Программа предназначена для другого контроллера. Назначь выбранному роботу совместимую программу. Исходная программа сохранена.");
        output.appendOutput(notice);
        window.showStatusMessage(notice, 9000);
    }
    shell.projectModel->notifyProgramsChanged();
    frame->setWindowTitle(QFileInfo(path).completeBaseName() + QStringLiteral(" — Kelvaris"));
    addRecentProject(QFileInfo(path).absoluteFilePath());
    updateWorkspaceModeControls();
}

void ProjectController::selectRobotInPicker(int robotId)
{
    if (!fieldRunning().runState().robotPicker)
        return;
    const QSignalBlocker blocker(fieldRunning().runState().robotPicker);
    fieldRunning().runState().robotPicker->setCurrentIndex(fieldRunning().runState().robotPicker->findData(robotId));
}

void ProjectController::addRecentProject(const QString &path)
{
    QSettings settings;
    settings.setValue(QStringLiteral("projects/recent"),
                      withRecentFirst(settings.value(QStringLiteral("projects/recent")).toStringList(), path));
}

} // namespace studio
