// Opening projects: kind dispatch, the document reader, the folder-project
// reader and the reset of the project state.
#include "mainwindow/project/ProjectController.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/arduino/ArduinoPage.h"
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

bool ProjectController::readProject(const QString &manifestPath, const QJsonObject &manifest)
{
    const QString title = Localization::tr("Открыть проект");
    const QString folder = QFileInfo(manifestPath).absolutePath();
    const QString field2D = resolveProjectPath(folder, manifest.value(QStringLiteral("field2D")).toString());
    const QString field3DName = manifest.value(QStringLiteral("field3D")).toString();
    const QString field3D = resolveProjectPath(folder, field3DName);
    if (manifest.value(QStringLiteral("version")).toInt(0) != 1 || field2D.isEmpty()
        || (!field3DName.isEmpty() && field3D.isEmpty())) {
        shell.prompts->warning(frame, title, Localization::tr("Формат проекта не поддерживается."));
        return false;
    }

    const QJsonObject embedded = manifest.value(QStringLiteral("embeddedPrograms")).toObject();
    const QJsonObject embeddedFiles = embedded.value(QStringLiteral("files")).toObject();
    bool incomplete = !QFileInfo(field2D).isFile() || (!field3DName.isEmpty() && !QFileInfo::exists(field3D));
    for (const QString &relative : manifestProgramPaths(manifest)) {
        if (incomplete)
            break;
        if (isEmbeddablePath(relative) && embeddedFiles.contains(relative)
            && !QFileInfo(QDir(folder).absoluteFilePath(relative)).isFile())
            incomplete = true;
    }
    if (incomplete)
        return restoreEmbeddedPrograms(embedded);

    QJsonObject field;
    QString error;
    if (!readJsonObjectFile(field2D, &field, &error)) {
        shell.prompts->warning(frame, title, error);
        return false;
    }
    const QJsonObject scene = manifest.value(QStringLiteral("scene")).toObject();
    field.insert(QStringLiteral("robots"), scene.value(QStringLiteral("robots")).toArray());

    QJsonObject scene3D = manifest.value(QStringLiteral("scene3D")).toObject();
    if (!field3DName.isEmpty()) {
        QJsonObject data;
        if (!readJsonObjectFile(field3D, &data, &error)) {
            shell.prompts->warning(frame, title, error);
            return false;
        }
        QJsonObject options = scene3D.value(QStringLiteral("options")).toObject();
        options.insert(QStringLiteral("fieldData"), data);
        scene3D.insert(QStringLiteral("options"), options);
        scene3D.insert(QStringLiteral("fieldData"), data);
    }

    // The field and the flowchart programs are checked before the open
    // project goes: a refusal leaves the previous project as it was.
    QMap<int, QJsonObject> diagrams;
    {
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
                shell.prompts->warning(
                    frame, title, reason.isEmpty() ? Localization::tr("Некорректная блок-схема в проекте.") : reason);
                return false;
            }
            diagrams.insert(robot, diagram);
        }
    }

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

    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(scene3D, folder);

    const QJsonObject memory = manifest.value(QStringLiteral("programMemory")).toObject();
    for (auto it = memory.begin(); it != memory.end(); ++it) {
        const QString resolved = resolveProjectPath(folder, it.key());
        if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
            continue;
        QSettings().setValue(
            programMemoryKey(resolved),
            QJsonDocument(normalizedMemoryCells(it.value().toObject())).toJson(QJsonDocument::Compact));
    }
    project.regionsVisible = manifest.value(QStringLiteral("regionsVisible")).toBool(false);
    fieldRunning().refreshRobotSelector(-1);
    restoreProgramMemory();
    project.activeRobotId = -1;
    project.loadingProject = wasLoading;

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
    return true;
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

void ProjectController::restoreDescription(const QString &path, const QString &openedFolder,
                                           const QJsonObject &openedDocument)
{
    const QString openTitle = Localization::tr("Открытие проекта");
    const bool fromBundle = isProjectBundle(path);
    QString folder = openedFolder;
    QJsonObject document = openedDocument;

    // Block-program references are checked before anything changes.
    QMap<int, QString> controllers;
    for (const QJsonValue &value :
         document.value(QStringLiteral("scene")).toObject().value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        controllers.insert(robot.value(QStringLiteral("id")).toInt(-1),
                           robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3")));
    }
    QMap<int, QString> verifiedFiles;
    QMap<int, QJsonObject> verifiedDocuments;
    for (const QJsonValue &value : document.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!entry.contains(QStringLiteral("blockFile")))
            continue;
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QString blockFile = entry.value(QStringLiteral("blockFile")).toString();
        if (robot < 0 || verifiedFiles.contains(robot) || !isVisual(kind) || !controllers.contains(robot)
            || !isSafeRelativePath(blockFile) || visualProgramKindForPath(blockFile) != kind) {
            shell.prompts->warning(frame, openTitle,
                                   Localization::tr("Некорректная ссылка на файл визуальной программы."));
            return;
        }
        const QString absolute = QDir(folder).absoluteFilePath(blockFile);
        QString error;
        const QJsonObject program = fieldRunning().readProgramInfo(absolute, &error);
        if (program.isEmpty() || visualProgramKind(program) != kind
            || program.value(QStringLiteral("controller")).toString() != controllers.value(robot)) {
            shell.prompts->warning(
                frame, openTitle,
                error.isEmpty() ? Localization::tr("Формат программы или контроллер робота не совпадает.") : error);
            return;
        }
        verifiedFiles.insert(robot, absolute);
        verifiedDocuments.insert(robot, program);
    }

    // Programs imported with a field are written into a working folder of
    // their own; the project keeps no file of its own yet.
    const bool imported = document.value(QStringLiteral("importedPrograms")).isArray();
    if (imported && !describeImportedPrograms(&document, &folder))
        return;

    const QString language = document.value(QStringLiteral("language")).toString(QStringLiteral("cpp"));
    const QString entry = resolveAgainst(folder, document.value(QStringLiteral("entry")).toString());
    // Only a named entry must exist: a field-only project has none.
    if (!isVisual(language) && !entry.isEmpty() && !QFileInfo::exists(entry)) {
        shell.prompts->warning(frame, Localization::tr("Проект"),
                               Localization::tr("Не найден основной файл: ") + entry);
        return;
    }
    const QJsonObject topBlocks = document.value(QStringLiteral("blockProject")).toObject();
    if (isVisual(language) && !topBlocks.isEmpty() && shell.services.visualDocumentCheck) {
        QJsonObject check = topBlocks;
        QString error;
        if (!shell.services.visualDocumentCheck(check, &error)) {
            shell.prompts->warning(frame, Localization::tr("Проект из блоков"), error);
            return;
        }
    }
    QJsonObject scene = document.value(QStringLiteral("scene")).toObject();
    if (scene.isEmpty())
        scene = World::builtInScene(QStringLiteral("line"));
    scene = normalizeSceneRobots(scene);
    const QJsonArray sceneRobots = scene.value(QStringLiteral("robots")).toArray();
    const int fallbackRobot =
        sceneRobots.isEmpty() ? 0 : sceneRobots.first().toObject().value(QStringLiteral("id")).toInt(0);

    // A document saved from the field on show joins it: its robots are placed
    // on the shared field. Any other opens exactly its own field, robots and
    // programs, in a workspace of its own.
    const QString identity = document.value(QStringLiteral("workspaceProgramIdentity")).toString(path);
    const QString documentSceneId = document.value(QStringLiteral("sharedSceneId")).toString();
    const bool joins = joinsFolderWorkspace(documentSceneId);
    if (joins) {
        QJsonObject placed;
        QString placeError;
        if (!placeProgramInFolderWorkspace(scene, identity, documentSceneId, &placed, &placeError)) {
            shell.prompts->warning(frame, openTitle, placeError);
            return;
        }
        scene = placed;
    }

    window.stopAll();
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    if (shell.visualEditor)
        shell.visualEditor->setActive(false);
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(main);
    QString error;
    if (!shell.world->loadScene(scene, &error)) {
        project.loadingProject = wasLoading;
        shell.prompts->warning(frame, Localization::tr("Проект"), error);
        return;
    }
    clearRunViews();
    // The open project goes only once the document's field is in place.
    project.projectOpen = false;
    project.standaloneProgramPath.clear();
    if (!joins)
        startOwnFolderWorkspace(scene, identity, documentSceneId);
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
            project.sourceScopeFolders.append(scope);
    }
    project.fieldFilePath.clear();
    project.assetFiles.clear();
    for (const QJsonValue &value : document.value(QStringLiteral("assets")).toArray()) {
        if (isSafeRelativePath(value.toString()))
            project.assetFiles.append(value.toString());
    }
    project.regionsVisible = document.value(QStringLiteral("regionsVisible")).toBool(false);
    project.programLanguage = programKindOf(language);
    codeEditing.updateCodeActions();
    project.entryProgramPath = entry;
    // The top-level document first; the active robot's own replaces it below.
    if (shell.visualEditor)
        shell.visualEditor->setDocument(topBlocks);
    fieldRunning().restoreRobotSets(document.value(QStringLiteral("robotBanks")).toObject());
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
        QString root = folderOf(rootValue);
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
    restoreFolderWorkspace();
    codeEditing.closeEditorTabs(false);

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
    const bool visual = !QFileInfo::exists(activeProgram) && project.programLanguage.isVisual()
                        && !project.blockFiles.contains(project.activeRobotId);
    const QString current =
        QFileInfo::exists(activeProgram) ? activeProgram : fieldRunning().robotProgramPath(project.activeRobotId);
    const bool opened = openProgramFiles(tabs, visual ? QString() : current);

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
