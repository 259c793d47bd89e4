// New projects made from files already on disk, and the embedded program
// copies of a manifest opened as a new draft.
#include "mainwindow/project/ProjectController.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace studio {

namespace {

// Each embedded file decoded and written into folder (within 128 MiB in
// all), with the controller it runs on; false with the warning's text when
// one is refused.
bool writeEmbeddedFiles(const QJsonObject &files, const QString &folder, const QString &readError,
                        const VisualDocumentCheck &visualCheck, QMap<QString, QString> *controllers, QString *warning)
{
    // This budget is shared by all files, and each decoded file lowers it, so a late file can be
    // refused although it is small.
    qint64 remaining = 128LL * 1024 * 1024;
    QSet<QString> seen;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString key = it.key();
        // Names are compared in composed Unicode form and without case: "Main.py" and "main.py"
        // count as one file and the second is refused, since a case-insensitive disk would store
        // both in one place.
        const QString folded = key.normalized(QString::NormalizationForm_C).toCaseFolded();
        const QJsonValue data = it.value().toObject().value(QStringLiteral("data"));
        // The key is checked before it is ever joined to the folder, and the text's length before
        // it is decoded. Base64 turns 3 bytes into 4 characters, so the limit is the remaining
        // size rounded up to whole groups: with 4 bytes left, (4 + 2) / 3 * 4 allows 8 characters.
        if (!isEmbeddablePath(key) || seen.contains(folded) || !data.isString()
            || data.toString().size() > (remaining + 2) / 3 * 4) {
            *warning = readError;
            return false;
        }
        seen.insert(folded);
        // The abort option makes malformed text fail here; without it Qt skips illegal characters
        // and returns whatever is left.
        const auto decoded =
            QByteArray::fromBase64Encoding(data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The length check above rounds up, so 8 characters could still yield 6 bytes against a
        // budget of 4. The exact size is compared here.
        if (!decoded || decoded.decoded.size() > remaining) {
            *warning = readError;
            return false;
        }
        remaining -= decoded.decoded.size();
        const QString path = QDir(folder).filePath(key);
        // The caller passes a folder inside a new temporary one, so a file already here means that
        // two keys led to the same place although their folded names differ.
        if (QFileInfo::exists(path)) {
            *warning = readError;
            return false;
        }
        // On failure the writer's own message stays in warning, unlike the other refusals, which
        // use readError.
        if (!writeFileAtomically(path, decoded.decoded, warning))
            return false;
        // Detection works on the file's path, so it has to follow the write. A visual document
        // that fits no controller is refused, while a text source without candidates goes on with
        // an empty controller.
        const QStringList candidates = detectProgramControllers(path, visualCheck);
        if (visualKindForPath(path).has_value() && candidates.isEmpty()) {
            *warning = readError;
            return false;
        }
        const QString wanted = it.value().toObject().value(QStringLiteral("controller")).toString();
        // The stored controller counts only if detection also offers it. Otherwise the first
        // candidate is taken, or an empty string when there is none, which the caller refuses for
        // the active program.
        controllers->insert(path, candidates.contains(wanted) ? wanted : candidates.value(0));
    }
    return true;
}

} // namespace

// Replaces the current project with a new one: resets the state, adds a robot if the controller
// calls for one, records controllers, opens the program and writes the manifest last. The manifest
// need not exist beforehand, because only its path is used until saveProject.
void ProjectController::activateNewProject(const QString &projectFile, const QString &programPath,
                                           const QString &controller, const QString &spikeProfile,
                                           const QMap<QString, QString> &controllers, const QStringList &assets,
                                           bool bindDirectly, bool addStandardRobot)
{
    clearFolderWorkspacePaths();
    resetProject(QFileInfo(projectFile).absolutePath(), QFileInfo(projectFile).absoluteFilePath());
    // A new project lives in its own folder beside its manifest.
    project.folderProject = true;
    project.folderProjectController = controller;
    project.assetFiles = assets;
    int robot = -1;
    {
        // The flag covers the robot and controller setup, then returns to its earlier value
        // instead of plain false, so a load already under way stays marked.
        const bool wasLoading = project.loadingProject;
        project.loadingProject = true;
        const bool vex = isVexController(controller);
        const std::optional<Controller> kind = controllerOf(controller);
        // A VEX controller gets a robot only on request, any other known one gets it at once. In
        // the remaining cases robot stays -1, which also rules out binding further down.
        if (kind && (!vex || addStandardRobot))
            robot = addFieldRobot(*kind, QString(), spikeProfile);
        if (robot >= 0 && shell.canvas)
            shell.canvas->setSelectedRobot(robot);
        for (auto it = controllers.begin(); it != controllers.end(); ++it)
            setProgramController(it.key(), it.value());
        project.loadingProject = wasLoading;
    }
    window.showCentralPage(workspacePage);
    // The loop above sets nothing when the controllers map is empty, so the main program gets its
    // controller here in any case.
    setProgramController(programPath, controller);
    const bool visual = visualKindForPath(programPath).has_value();
    // The order of these cases matters: a direct request wins, then a non-empty controllers map
    // prevents binding, and only after that does the kind of program decide. A VEX program that
    // comes with a controllers map is therefore not bound unless bindDirectly is set.
    bool bind = false;
    if (bindDirectly)
        bind = true;
    else if (!controllers.isEmpty())
        bind = false;
    else if (isVexController(controller))
        bind = true;
    else if (!visual && isQlNativeProgram(controller, languageForPath(programPath)))
        bind = true;
    else if (isBasicSource(programPath))
        bind = true;
    else if (isEv3PythonProgram(robotForController(controller), programPath)
             || visualKindForPath(programPath) == VisualKind::Diagram)
        bind = true;
    // The assignment is tried only with a robot present. If it fails, the program still opens, as
    // a visual document or as source text, just without a robot.
    const bool bound = bind && robot >= 0 && assignFieldProgram(robot, programPath);
    if (bound)
        emit robotProgramOpenRequested(robot);
    else if (visual)
        emit blocksFileOpenRequested(programPath, controller);
    else
        codeEditing.openSource(programPath, QString());
    if (controllers.size() > 1)
        openProgramFiles(controllers.keys(), programPath);
    showCodeWorkspace(false);
    // Saving comes after the robot, controllers and program are in place. If it fails, the project
    // stays open and is marked as modified.
    project.projectModified = !saveProject(projectFile);
    frame->setWindowTitle(QFileInfo(projectFile).completeBaseName() + QStringLiteral(" — Kelvaris"));
    refreshFiles();
    updateWorkspaceModeControls();
}

// Each failed check shows a warning and returns false. The current project is replaced only by
// activateNewProject at the end, so a refused manifest leaves it as it was.
bool ProjectController::restoreEmbeddedPrograms(const QJsonObject &embedded)
{
    const QString title = Localization::tr("Открыть проект");
    const QJsonObject files = embedded.value(QStringLiteral("files")).toObject();
    if (embedded.isEmpty() || files.isEmpty()) {
        shell.prompts->warning(
            frame, title,
            Localization::tr(
                "Не найдены файлы проекта. В этом файле .kelvaris нет сохранённой копии программ. Открой проект из полной папки."));
        return false;
    }
    const QString readError =
        Localization::tr("Не удалось прочитать программы из файла проекта. Открой проект из полной папки.");
    const QString active = embedded.value(QStringLiteral("activeProgram")).toString();
    // A missing or non-numeric version reads as 0 and is refused too. The active program must be
    // one of the embedded files, because it is the one opened.
    if (embedded.value(QStringLiteral("version")).toInt() != 1 || !files.contains(active)) {
        shell.prompts->warning(frame, title, readError);
        return false;
    }
    // QTemporaryDir creates just the last folder of its path, so the parent has to exist first.
    if (!QDir().mkpath(draftsFolder())) {
        shell.prompts->warning(frame, title, Localization::tr("Не удалось создать папку черновика."));
        return false;
    }
    // The folder is deleted when this object goes out of scope, so each early return below also
    // removes the files written so far.
    QTemporaryDir draft(QDir(draftsFolder()).filePath(QStringLiteral("draft-XXXXXX")));
    if (!draft.isValid()) {
        shell.prompts->warning(frame, title, Localization::tr("Не удалось создать папку черновика."));
        return false;
    }
    const QString folder = draft.filePath(QStringLiteral("Untitled"));
    QMap<QString, QString> controllers;
    QString warning;
    if (!writeEmbeddedFiles(files, folder, readError, shell.services.visualDocumentCheck, &controllers, &warning)) {
        shell.prompts->warning(frame, title, warning);
        return false;
    }
    // The path is joined exactly as in writeEmbeddedFiles; any difference would miss the entry in
    // the controllers map.
    const QString activePath = QDir(folder).filePath(active);
    const QString controller = controllers.value(activePath);
    if (controller.isEmpty()) {
        shell.prompts->warning(frame, title, readError);
        return false;
    }
    const unsigned component = componentForController(controller);
    if (!isComponentInstalled(component, installationDirectory())) {
        shell.prompts->warning(frame, title, componentInstallHint(component));
        return false;
    }
    // From here on the files belong to the project. Without this call the folder would be deleted
    // on return, under the program just opened.
    draft.setAutoRemove(false);
    activateNewProject(QDir(folder).filePath(QStringLiteral("Untitled.kelvaris")), activePath, controller,
                       embedded.value(QStringLiteral("spikeProfile")).toString(), controllers, {});
    window.showStatusMessage(Localization::tr("Программы открыты в новом черновике."), 5000);
    return true;
}

} // namespace studio
