// Opening projects: kind dispatch, the document reader and the reset of
// the project state.
#include "mainwindow/project/ProjectController.h"
#include "core/ProgramLanguage.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "web/Simulation3DPage.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RecentFiles.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/FileRead.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "fields/SceneImport.h"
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

namespace studio {

namespace {

// The path test comes first and spares reading the file. A file that can't be read, is over 64 MiB
// or isn't a JSON object counts as no circuit, so openProject goes on to its own reader, which
// reports the error.
bool isCircuitDocument(const QString &path)
{
    if (isCircuitProjectPath(path))
        return true;
    const FileReadResult read = readRegularFile(path, 64 * 1024 * 1024);
    if (!read.ok)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
    return object.value(QStringLiteral("format")).toString() == QLatin1String("kelvaris-arduino-circuit");
}

} // namespace

void ProjectController::openProject(const QString &path)
{
    // These openers take over completely, so for their files the save question below isn't asked
    // here.
    if (openWithOtherOpener(path))
        return;
    // Unsaved work.
    if (!isFolderWorkspaceOpen() && !isSwitchingDocuments() && !maybeSave())
        return;
    // Reading finishes before any project state is touched, so a damaged or refused file leaves
    // the current project open.
    QJsonObject document;
    QString folder;
    if (!readOpenedDocument(path, &document, &folder))
        return;
    const QString format = document.value(QStringLiteral("format")).toString();
    if (format == folderProjectFormat()) {
        readProject(path, document);
        return;
    }
    // An importedPrograms array is enough to treat the document as a description, whatever its
    // format says. Anything that matches neither test is opened as a field.
    if (format == QLatin1String("pellamy-project") || document.value(QStringLiteral("importedPrograms")).isArray()) {
        restoreDescription(path, folder, document);
        return;
    }
    openFieldDocument(path, document);
}

// True means that the file was handed to an opener, not that it opened successfully. The suffix
// tests come before isCircuitDocument because that one may have to read the whole file.
bool ProjectController::openWithOtherOpener(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".sb3")) || lower.endsWith(QLatin1String(".tv4"))) {
        importTorvelProject(path);
        return true;
    }
    if (lower.endsWith(QLatin1String(".kvschematic"))) {
        arduino.showSchematicEditor(path);
        return true;
    }
    if (isSourceFile(path)) {
        openProgram(path);
        return true;
    }
    if (isCircuitDocument(path)) {
        arduino.openArduinoWorkspace(path, 0);
        return true;
    }
    return false;
}

bool ProjectController::readOpenedDocument(const QString &path, QJsonObject *document, QString *folder)
{
    const QString lower = path.toLower();
    QString error;
    // A bundle is unpacked into a fresh workspace folder, which becomes the folder handed back;
    // for the other kinds it is the one the file lies in. If unpacking fails, the new folder is
    // removed with whatever was already written.
    if (isProjectBundle(path)) {
        *folder = createWorkspaceDirectory();
        if (!readProjectBundle(path, *folder, document, &error)) {
            QDir(*folder).removeRecursively();
            shell.prompts->warning(frame, Localization::tr("Открытие проекта"), error);
            return false;
        }
        return true;
    }
    if (lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".qlproject"))) {
        *document = importSceneFile(path, &error);
        // An empty object is how a failed import shows itself here; the reason is in error.
        if (document->isEmpty()) {
            shell.prompts->warning(frame, Localization::tr("Полигон"), error);
            return false;
        }
        *folder = QFileInfo(path).absolutePath();
        return true;
    }
    return readJsonDocumentFile(path, document, folder);
}

bool ProjectController::readJsonDocumentFile(const QString &path, QJsonObject *document, QString *folder)
{
    // The message below spells the limit out as 256 МБ, so it has to change together with this
    // constant.
    const FileReadResult read = readRegularFile(path, kMaxJsonDocumentBytes);
    if (!read.ok) {
        shell.prompts->warning(
            frame, Localization::tr("Открытие"),
            read.tooLarge
                ? Localization::tr("Файл «%1» больше 256 МБ.").arg(QDir::toNativeSeparators(QFileInfo(path).fileName()))
                : read.error);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument json = QJsonDocument::fromJson(read.bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        // The parser's own words say only what it met, not where.
        shell.prompts->warning(frame, Localization::tr("Открытие"),
                               Localization::tr("Файл проекта «%1» повреждён: %2 (символ %3).")
                                   .arg(QDir::toNativeSeparators(QFileInfo(path).fileName()), parse.errorString(),
                                        QString::number(parse.offset)));
        return false;
    }
    *document = json.object();
    *folder = QFileInfo(path).absolutePath();
    const QString format = document->value(QStringLiteral("format")).toString();
    // Other formats are read again through importSceneFile, and its result replaces the parsed
    // object. A file whose top level is an array also comes this way, since object() is then empty
    // and so is the format.
    if (format != QLatin1String("pellamy-project") && format != folderProjectFormat()) {
        QString error;
        *document = importSceneFile(path, &error);
        if (document->isEmpty()) {
            shell.prompts->warning(frame, Localization::tr("Открытие поля"), error);
            return false;
        }
    }
    return true;
}

void ProjectController::openFieldDocument(const QString &path, const QJsonObject &document)
{
    window.stopAll();
    // The earlier value is restored at the end instead of false, so a load nested inside another
    // doesn't end the outer one's loading state. The failure path has to restore it as well.
    const bool wasLoading = project.loadingProject;
    project.loadingProject = true;
    QString error;
    // The scene is loaded before the project fields are cleared. If it is refused, the method
    // returns with the project's files and tabs as they were, though runs have already been
    // stopped.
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
    emit modeSetsClearRequested();
    // The project folder is a new workspace, while the scene's assets are still looked up beside
    // the opened file through setAssetFolder below.
    project.projectFolder = createWorkspaceDirectory();
    project.projectFilePath.clear();
    // A field alone isn't an open project: there is no project file, and the language is set to
    // Field.
    project.projectOpen = false;
    project.standaloneProgramPath.clear();
    project.entryProgramPath.clear();
    project.programLanguage = VisualKind::Field;
    // The path is remembered only for a file inside the fields folder; for one from elsewhere it
    // stays empty.
    project.fieldFilePath = isInFieldsFolder(path) ? QFileInfo(path).absoluteFilePath() : QString();
    shell.world->setAssetFolder(QFileInfo(path).absolutePath());
    const QJsonArray robots = shell.world->scene().value(QStringLiteral("robots")).toArray();
    // The first robot of the scene becomes active. The value is -1 for a scene without robots and
    // 0 for a robot that has no id.
    project.activeRobotId = robots.isEmpty() ? -1 : robots.first().toObject().value(QStringLiteral("id")).toInt(0);
    if (shell.visualEditor) {
        const QJsonObject robot = shell.world->robot(project.activeRobotId);
        shell.visualEditor->setRobotConfiguration(robot);
        shell.visualEditor->setDocument(
            BlocksEditor::defaultDocument(robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))));
    }
    syncFolderWorkspaceField();
    project.loadingProject = wasLoading;
    // Cleared after loading, so changes made while the field was being set up don't count as
    // unsaved work.
    project.projectModified = false;
    if (shell.canvas)
        shell.canvas->clearHistory();
    emit robotSelectorRefreshRequested(-1);
    emit fieldControlsSyncRequested();
    refreshFiles();
    emit codeActionsChanged();
    window.showCentralPage(workspacePage);
    window.showWorkspaceTab(simulation2DTab);
    if (shell.canvas)
        shell.canvas->fitToView();
    // completeBaseName drops only the last suffix, so "maze.v2.json" is titled "maze.v2 —
    // Kelvaris".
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
    // An empty file name means that no project is open, which is how startWithoutProject uses this
    // method.
    project.projectOpen = !file.isEmpty();
    project.standaloneProgramPath.clear();
    project.projectFolder = folder;
    project.entryProgramPath.clear();
    project.workspaceFolder.clear();
    project.folderProject = false;
    records.clearRobotRecords();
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
    // The robots array is emptied explicitly, so the scene agrees with the active robot id of -1
    // set above.
    empty.insert(QStringLiteral("robots"), QJsonArray());
    shell.world->loadScene(empty);
    shell.world->setAssetFolder(folder);
    if (shell.canvas)
        shell.canvas->clearHistory();
    if (shell.simulation3DPage)
        shell.simulation3DPage->setProject(QJsonObject(), folder);
    emit fieldModeShowRequested(QStringLiteral("tasks"));
    // The field modes' robot sets were the previous project's.
    emit modeSetsClearRequested();
    emit fieldPresetsRefreshRequested();
    emit fieldControlsSyncRequested();
    emit robotSelectorRefreshRequested(-1);
    project.loadingProject = wasLoading;
    project.projectModified = false;
    // While a saved project is being read back, the output and run status stay on screen; any
    // other reset clears them.
    if (!readingBackSaved)
        clearRunViews();
}

void ProjectController::clearRunViews()
{
    emit runViewsClearRequested();
    output.clearOutput();
    window.setModelTimeText(QString());
    window.setStatusText(Localization::tr("Готово"));
    // The frame is held as a more general type, so the cast can give null and the status bar is
    // then skipped.
    if (auto *main = qobject_cast<QMainWindow *>(frame))
        main->statusBar()->clearMessage();
}

void ProjectController::startWithoutProject()
{
    // Folder workspace paths are cleared separately here, before the reset with empty names leaves
    // an empty scene and no open project.
    clearFolderWorkspacePaths();
    resetProject(QString(), QString());
    frame->setWindowTitle(QStringLiteral("Kelvaris"));
    emit workspaceUiUpdateRequested();
}

void ProjectController::selectRobotInPicker(int robotId)
{
    emit pickedRobotShowRequested(robotId);
}

void ProjectController::addRecentProject(const QString &path)
{
    QSettings settings;
    // The list is read, reordered with this path in front and written back under the same key, so
    // both literals must stay equal.
    settings.setValue(QStringLiteral("projects/recent"),
                      withRecentFirst(settings.value(QStringLiteral("projects/recent")).toStringList(), path));
}

} // namespace studio
