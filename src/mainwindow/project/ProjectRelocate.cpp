// A project whose file has moved: found again by its last saved digest and
// every path the window holds moved with it.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectSupport.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "projects/BundlePaths.h"
#include "projects/ProjectFiles.h"
#include "world/World.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTabWidget>

namespace studio {

namespace {

// A moved project file is recognised by its last saved digest.
bool fitsMovedProject(const QString &candidate, const QByteArray &expected)
{
    // Without a saved digest nothing can be recognised. With one, the bytes must be identical, so
    // a copy edited after the last save does not fit.
    if (expected.isEmpty() || fileSha256(candidate) != expected)
        return false;
    QJsonObject object;
    if (!readJsonObjectFile(candidate, &object, nullptr))
        return false;
    // The 2D field must also lie beside the candidate under its relative path. A project file
    // copied without its field is therefore not taken.
    const QString field = object.value(QStringLiteral("field2D")).toString();
    return isSafeRelativePath(field) && QFileInfo(QFileInfo(candidate).absoluteDir().filePath(field)).isFile();
}

// The project files that fit, in the old folder, its parent and the parent's other folders.
QSet<QString> movedProjectCandidates(const QString &oldFolder, const QString &parent, const QByteArray &expected)
{
    // Looks one level deep only. For the old folder /a/b it searches /a/b, /a and siblings such as
    // /a/c, but not /a/c/d.
    QStringList places{oldFolder, parent};
    for (const QFileInfo &sub : QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        // The old folder is already first in the list. The comparison relies on relocateProject
        // passing it in cleaned form.
        if (QDir::cleanPath(sub.absoluteFilePath()) != oldFolder)
            places << sub.absoluteFilePath();
    }
    // A set, because the number of different files decides whether the user has to be asked.
    QSet<QString> candidates;
    for (const QString &place : std::as_const(places)) {
        for (const QFileInfo &file : QDir(place).entryInfoList(
                 {QStringLiteral("*.kelvaris")}, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase)) {
            if (fitsMovedProject(file.absoluteFilePath(), expected))
                candidates.insert(file.absoluteFilePath());
        }
    }
    return candidates;
}

// The single fitting file, else the one the user points at when asking is allowed; empty when none.
QString takeMovedProject(Prompts &prompts, QWidget *frame, const QSet<QString> &candidates, bool mayAsk,
                         const QString &parent, const QByteArray &expected)
{
    // Exactly one match is taken without asking. With none, or with several equal copies, the
    // choice is left to the user.
    if (candidates.size() == 1)
        return *candidates.begin();
    if (!mayAsk)
        return QString();
    const QString chosen = prompts.openFile(frame, Localization::tr("Укажи новое расположение проекта"), parent,
                                            Localization::tr("Проект Kelvaris (*.kelvaris)"));
    if (chosen.isEmpty())
        return QString();
    // The chosen file has to pass the same test as the searched ones. A wrong choice ends the
    // attempt with an empty result, and the user is not asked a second time.
    if (!fitsMovedProject(chosen, expected)) {
        prompts.warning(
            frame, Localization::tr("Сохранение проекта"),
            Localization::tr(
                "Выбранный файл отличается от последней сохранённой версии открытого проекта. Изменения остались в редакторе."));
        return QString();
    }
    return QFileInfo(chosen).absoluteFilePath();
}

// Maps a path inside the old folder into the new one; a program's remembered memory cells follow it.
class MovedProjectPaths
{
public:
    // Keeps references to all three arguments, so the object must not outlive them.
    MovedProjectPaths(const QString &oldFolder, const QString &newFolder, QSettings &settings)
        : oldFolder(oldFolder)
        , newFolder(newFolder)
        , settings(settings)
    {}

    QString operator()(const QString &path, bool memory) const
    {
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return path;
        const QString relative = QDir(oldFolder).relativeFilePath(path);
        QString moved = path;
        if (relative == QLatin1String("."))
            moved = newFolder;
        else if (isSafeRelativePath(relative))
            moved = QDir(newFolder).filePath(relative);
        // The cells are copied to the new key and the old key keeps its value. If nothing was
        // stored, nothing is written.
        if (memory && moved != path) {
            const QVariant cells = settings.value(programMemoryKey(path));
            if (cells.isValid())
                settings.setValue(programMemoryKey(moved), cells);
        }
        return moved;
    }

private:
    const QString &oldFolder;
    const QString &newFolder;
    QSettings &settings;
};

// Every path the project, the field's program sets and the editor tabs hold.
void remapProjectPaths(ProjectState &project, QMap<QString, QMap<int, QString>> &programSets, QTabWidget *editorTabs,
                       const MovedProjectPaths &remap)
{
    // Map keys cannot be changed in place, so the map is built anew under the moved paths.
    QMap<QString, QString> controllers;
    for (auto it = project.programControllers.begin(); it != project.programControllers.end(); ++it)
        controllers.insert(remap(it.key(), true), it.value());
    project.programControllers = controllers;
    // The flag is true for program files, whose memory cells must follow them, and false for
    // folders, assets and the field file, which need only the new path.
    for (QString &file : project.projectFiles)
        file = remap(file, true);
    for (QString &file : project.programPaths)
        file = remap(file, true);
    for (QString &file : project.blockFiles)
        file = remap(file, true);
    // These sets are the caller's copy. They take effect only when relocateProject sends them back
    // through its signal.
    for (auto &programs : programSets) {
        for (QString &file : programs)
            file = remap(file, true);
    }
    for (QString &folder : project.sourceScopeFolders)
        folder = remap(folder, false);
    for (QString &root : project.sourceRoots)
        root = remap(root, false);
    for (QString &asset : project.assetFiles)
        asset = remap(asset, false);
    project.fieldFilePath = remap(project.fieldFilePath, false);
    project.entryProgramPath = remap(project.entryProgramPath, true);
    for (int i = 0; i < editorTabs->count(); ++i) {
        QWidget *tab = editorTabs->widget(i);
        const QString path = tab->property("path").toString();
        // A tab without a path has no file behind it and keeps its empty property.
        if (!path.isEmpty())
            tab->setProperty("path", remap(path, true));
    }
}

// The recent-projects list names the moved file in the old one's place.
void renameRecentProject(QSettings &settings, const QString &oldFile, const QString &taken)
{
    QStringList recent = settings.value(QStringLiteral("projects/recent")).toStringList();
    // The old name goes out before the new one is put in, so the list does not show both.
    recent.removeAll(oldFile);
    settings.setValue(QStringLiteral("projects/recent"), withRecentFirst(recent, taken));
    QVariantMap recentControllers = settings.value(QStringLiteral("projects/recentControllers")).toMap();
    // The entry of the old path is dropped here and not carried over to the new one.
    recentControllers.remove(oldFile);
    settings.setValue(QStringLiteral("projects/recentControllers"), recentControllers);
}

} // namespace

// True means the project can go on being used, whether it was found again or never needed a
// search. False means no place was found, and the paths are left as they were.
bool ProjectController::relocateProject(bool mayAsk)
{
    if (project.projectFilePath.isEmpty())
        return true;
    QByteArray expected = project.lastSavedHashes.value(project.projectFilePath);
    if (QFileInfo(project.projectFilePath).isFile())
        return true;
    // With no digest there is nothing to search by, but the folder still stands, so the project
    // stays where it is.
    if (expected.isEmpty() && QFileInfo(project.projectFolder).isDir())
        return true;
    const QString oldFolder = QDir::cleanPath(project.projectFolder);
    const QString parent = QFileInfo(oldFolder).absolutePath();
    const QString taken = takeMovedProject(*shell.prompts, frame, movedProjectCandidates(oldFolder, parent, expected),
                                           mayAsk, parent, expected);
    if (taken.isEmpty())
        return false;
    const QString newFolder = QFileInfo(taken).absolutePath();
    QSettings settings;
    // Worked on as a copy, because the run state is replaced through the signal below and not
    // changed directly.
    QMap<QString, QMap<int, QString>> programSets = runState().programSets;
    remapProjectPaths(project, programSets, shell.editorTabs, MovedProjectPaths(oldFolder, newFolder, settings));
    emit modeSetsReplaceRequested(runState().robotSets, programSets);
    // Copied before projectFilePath is overwritten, since the digest entry and the recent list are
    // still filed under the old name.
    const QString oldFile = project.projectFilePath;
    project.projectFolder = newFolder;
    project.projectFilePath = taken;
    // The moved file matched this digest byte for byte, so the entry just changes its key and a
    // later move can be recognised too.
    project.lastSavedHashes.insert(taken, project.lastSavedHashes.take(oldFile));
    renameRecentProject(settings, oldFile, taken);
    rememberFolderWorkspaceRobots(taken);
    rememberProjectParent(taken);
    // Follows the updated folder, so the world looks for assets in the new place before the file
    // views are refreshed.
    shell.world->setAssetFolder(newFolder);
    frame->setWindowTitle(QFileInfo(taken).completeBaseName() + QStringLiteral(" — Kelvaris"));
    refreshFiles();
    updateWorkspaceModeControls();
    return true;
}

} // namespace studio
