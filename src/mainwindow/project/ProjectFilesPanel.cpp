// The project files panel: the open project's files and views, the programs
// of the 3D model, and a working folder listed lazily; choosing an entry
// opens it.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/ProjectTrash.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace studio {

namespace {

// Holds a row's kind as text, next to its path under Qt::UserRole. openPanelItem chooses its
// action by this kind; rows without one, such as group headings, ignore clicks.
constexpr int KindRole = Qt::UserRole + 71;
// Set on a folder row once its content has been listed. A row that lacks it reads as false, that
// is, not yet listed.
constexpr int LoadedRole = Qt::UserRole + 72;
// Limits the rows of one folder, not of the whole tree.
constexpr int maxListedEntries = 2000;

QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// A null parent is allowed and gives a row that belongs to no tree yet; the caller then has to add
// it.
QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const QString &label, const QString &kind, const QString &path)
{
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, label);
    item->setData(0, Qt::UserRole, path);
    item->setData(0, KindRole, kind);
    item->setToolTip(0, path);
    return item;
}

// The working-folder paths of the folder rows now expanded, to expand again after the rebuild.
QSet<QString> expandedFolders(QTreeWidget *tree)
{
    QSet<QString> expanded;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->isExpanded() && (*it)->data(0, KindRole).toString() == QLatin1String("folder"))
            expanded.insert((*it)->data(0, Qt::UserRole).toString());
    }
    return expanded;
}

// The project's name: of its file, else of the standalone or entry program.
QString shownProjectName(const ProjectState &project)
{
    // The first path that is set wins. completeBaseName drops only the last suffix, so
    // "robot.v2.py" is shown as "robot.v2".
    for (const QString &candidate :
         {project.projectFilePath, project.standaloneProgramPath, project.entryProgramPath}) {
        if (!candidate.isEmpty())
            return QFileInfo(candidate).completeBaseName();
    }
    return QString();
}

// The project's assets under a "resources" row, relative to the project folder where they lie inside it.
void addResourceItems(QTreeWidgetItem *root, const ProjectState &project)
{
    if (project.assetFiles.isEmpty())
        return;
    auto *resources = new QTreeWidgetItem(root);
    resources->setText(0, Localization::tr("Ресурсы"));
    const QDir folder(project.projectFolder);
    for (const QString &asset : project.assetFiles) {
        // An asset stored with an absolute path stays as it is here, and a relative one is
        // resolved against the project folder.
        const QString absolute = QDir::cleanPath(folder.absoluteFilePath(asset));
        const QString relative = folder.relativeFilePath(absolute);
        auto *item = new QTreeWidgetItem(resources);
        // An asset outside the folder would read like "../pictures/a.png", so only its file name
        // is shown; the tooltip has the full path. These rows carry no kind, so clicking them
        // opens nothing.
        item->setText(0, isSafeRelativePath(relative) ? relative : QFileInfo(absolute).fileName());
        item->setToolTip(0, absolute);
    }
    resources->setExpanded(true);
}

// The 3D model's program tabs, in a group of their own when there are any.
void add3DProgramItems(QTreeWidget *tree, QTabWidget *editorTabs)
{
    QTreeWidgetItem *group = nullptr;
    for (int i = 0; i < editorTabs->count(); ++i) {
        QWidget *tab = editorTabs->widget(i);
        if (!tab->property("controller3D").isValid())
            continue;
        // The group is made at the first matching tab, so no empty heading appears when there are
        // no such programs.
        if (!group) {
            group = new QTreeWidgetItem(tree);
            group->setText(0, Localization::tr("Программы 3D-модели"));
        }
        const QString path = tab->property("path").toString();
        addItem(group, QFileInfo(path).fileName(), QStringLiteral("source3d"), path);
    }
    if (group)
        group->setExpanded(true);
}

} // namespace

bool isSourceFile(const QString &path)
{
    // A source of a language, not the circuit project an Ino program may be.
    return visualKindForPath(path).has_value()
           || (programLanguageOfSuffix(suffixOf(path)).has_value() && !isCircuitProjectPath(path));
}

// Headers are accepted on top of the sources. The folder listing uses the difference: a header is
// shown there but is not treated as a program to switch to.
bool isSourceOrHeaderFile(const QString &path)
{
    return isSourceFile(path) || programLanguageOfHeaderSuffix(suffixOf(path)).has_value();
}

// The comparison respects case and takes whole names or the two prefixes: "build-arm" is skipped,
// while "builder" and "Build" are listed.
bool isSkippedFolder(const QString &name)
{
    static const QStringList skipped{"node_modules", "__pycache__", "build", "build_tools",
                                     "dist",         "toolchains",  "tools"};
    return name.startsWith(QLatin1Char('.')) || skipped.contains(name) || name.startsWith(QLatin1String("build-"))
           || name.startsWith(QLatin1String("build_"));
}

// Connects the tree's signals, restores the remembered working folder and schedules the first
// fill. It needs shell.projectFilesTree to exist already.
void ProjectController::createProjectFilesPanel()
{
    QTreeWidget *tree = shell.projectFilesTree;
    tree->setObjectName(QStringLiteral("projectFiles"));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setUniformRowHeights(true);
    const auto choose = [this](QTreeWidgetItem *item, int column) {
        if (!item || column != 0)
            return;
        const QString kind = item->data(0, KindRole).toString();
        const QString path = item->data(0, Qt::UserRole).toString();
        // Folder rows are only expanded, which lists them through itemExpanded; they are not
        // opened as documents.
        if (kind.isEmpty() || kind == QLatin1String("folder"))
            return;
        // Deferred: opening rebuilds the tree that is delivering the click.
        QTimer::singleShot(0, this, [this, kind, path] { openPanelItem(kind, path); });
    };
    connect(tree, &QTreeWidget::itemClicked, this, choose);
    connect(tree, &QTreeWidget::itemActivated, this, choose);
    connect(tree, &QTreeWidget::itemExpanded, this, &ProjectController::listWorkingFolder);
    connect(tree, &QTreeWidget::customContextMenuRequested, this, [this, tree](const QPoint &position) {
        QTreeWidgetItem *item = tree->itemAt(position);
        // A click on empty space finds no row. Kind and path are then empty, and the menu offers
        // just the two general commands.
        const QString kind = item ? item->data(0, KindRole).toString() : QString();
        const QString path = item ? item->data(0, Qt::UserRole).toString() : QString();
        QMenu menu(frame);
        if (kind == QLatin1String("project") || kind == QLatin1String("workspace-program")) {
            menu.addAction(kind == QLatin1String("project") ? Localization::tr("Открыть проект")
                                                            : Localization::tr("Открыть программу"),
                           this, [this, kind, path] {
                               QTimer::singleShot(0, this, [this, kind, path] { openPanelItem(kind, path); });
                           });
            menu.addSeparator();
        }
        menu.addAction(Localization::tr("Открыть папку…"), this, &ProjectController::chooseWorkingFolder);
        menu.addAction(Localization::tr("Обновить список"), this, &ProjectController::refreshFiles);
        menu.exec(tree->viewport()->mapToGlobal(position));
    });

    // The panel starts the folder workspace afresh; it holds the working folder.
    project.folderWorkspace = std::make_shared<FolderWorkspaceState>();
    const QString remembered = QSettings().value(QStringLiteral("workspace/folder")).toString();
    // A remembered folder that no longer exists is ignored, but the setting stays, so the folder
    // is picked up again if it is back at a later start.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        project.folderWorkspace->folder = normalizedPath(remembered);
    tree->setProperty("workspaceFolderOpen", !project.folderWorkspace->folder.isEmpty());
    // Runs once control is back in the event loop. The folder is opened only if the home page is
    // still showing, because openWorkingFolder changes the page; otherwise the list alone is
    // refreshed, which still includes the remembered folder.
    QTimer::singleShot(0, this, [this] {
        const QString folder = project.folderWorkspace ? project.folderWorkspace->folder : QString();
        if (shell.centralStack->currentIndex() == homePage && !folder.isEmpty())
            openWorkingFolder(folder);
        else
            refreshFiles();
    });
}

// Rebuilds the tree from the project state, so row pointers from before the call are invalid
// afterwards.
void ProjectController::refreshFiles()
{
    QTreeWidget *tree = shell.projectFilesTree;
    if (!tree)
        return;
    // Has to be read before clear(), which deletes the rows together with their expanded state.
    const QSet<QString> expanded = expandedFolders(tree);
    // With signals blocked, setExpanded does not trigger listWorkingFolder, so the code that
    // refills the tree lists each folder itself.
    const QSignalBlocker blocker(tree);
    tree->clear();

    addProjectFileItems(tree);
    // The 3D programs appear only while neither a project nor a standalone program is open.
    if (!project.projectOpen && project.standaloneProgramPath.isEmpty() && shell.editorTabs)
        add3DProgramItems(tree, shell.editorTabs);
    addOpenDocumentItems(tree);
    addWorkingFolderItems(tree, expanded);
}

void ProjectController::addProjectFileItems(QTreeWidget *tree)
{
    const QString name = shownProjectName(project);
    auto *root = new QTreeWidgetItem(tree);
    root->setText(0, name.isEmpty() ? Localization::tr("Полигон") : name);
    root->setToolTip(0, project.projectFilePath);
    for (const QString &file : project.projectFiles)
        addItem(root, QFileInfo(file).fileName(), QStringLiteral("source"), file);
    addResourceItems(root, project);
    if (!isWaterSceneShown(shell))
        addItem(root, Localization::tr("2D-модель"), QStringLiteral("view2d"), QString())->setToolTip(0, QString());
    if (project.projectOpen || !project.standaloneProgramPath.isEmpty()) {
        auto *view = addItem(root, Localization::tr("3D-модель"), QStringLiteral("view3d"), QString());
        const unsigned component = isWaterSceneShown(shell) ? 2048u : 8u;
        // The component to check depends on the scene shown. If it is not installed, the row stays
        // visible but disabled, and its tooltip carries the install hint.
        const bool installed = isComponentInstalled(component, installationDirectory());
        view->setDisabled(!installed);
        view->setToolTip(0, installed ? QString() : componentInstallHint(component));
    }
    root->setExpanded(true);
}

void ProjectController::addOpenDocumentItems(QTreeWidget *tree)
{
    if (!project.folderWorkspace)
        return;
    const QString key = activeDocumentKey();
    // The current document is remembered before the group is built, so that the list below is read
    // with it already taken into account.
    if (!key.isEmpty())
        rememberDocumentKey(*project.folderWorkspace, key, project.projectFolder, project.entryProgramPath);
    if (project.folderWorkspace->cachedProjects.empty())
        return;
    auto *group = new QTreeWidgetItem(tree);
    group->setText(0, Localization::tr("Открытые проекты и программы"));
    for (const auto &[cachedKey, cached] : project.folderWorkspace->cachedProjects) {
        // Keys that begin with ":field:" stand for a field without a file, so there is no file
        // name to show and a fixed label is used.
        QString label = cachedKey.startsWith(QLatin1String(":field:")) ? Localization::tr("Полигон без файла")
                                                                       : QFileInfo(cachedKey).fileName();
        // An entry can be without cached state, so that is tested before asking whether it was
        // modified.
        if (cached && isCachedProjectModified(*cached))
            label += QStringLiteral(" *");
        // The key is stored unchanged as the row's path, and openPanelItem hands it on to
        // switchToProject in the same form.
        addItem(group, label, QStringLiteral("project"), cachedKey);
    }
    group->setExpanded(true);
}

void ProjectController::addWorkingFolderItems(QTreeWidget *tree, const QSet<QString> &expanded)
{
    const QString workingFolder = project.folderWorkspace ? project.folderWorkspace->folder : QString();
    if (workingFolder.isEmpty())
        return;
    auto *folder = addItem(nullptr, Localization::tr("Рабочая папка · ") + QFileInfo(workingFolder).fileName(),
                           QStringLiteral("folder"), workingFolder);
    tree->addTopLevelItem(folder);
    folder->setIcon(0, frame->style()->standardIcon(QStyle::SP_DirIcon));
    listWorkingFolder(folder);
    folder->setExpanded(true);
    // Folders that were expanded before the rebuild are listed and expanded again, level by level.
    // Only children of a reopened folder are examined, so one that was expanded beneath a
    // collapsed parent is not restored.
    QList<QTreeWidgetItem *> pending{folder};
    while (!pending.isEmpty()) {
        QTreeWidgetItem *parent = pending.takeLast();
        // Going backwards while taking from the end of the list makes the folders reopen from top
        // to bottom.
        for (int i = parent->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *child = parent->child(i);
            if (child->data(0, KindRole).toString() != QLatin1String("folder")
                || !expanded.contains(child->data(0, Qt::UserRole).toString()))
                continue;
            // The children must be listed before this folder's turn in pending comes, or the loop
            // would find nothing inside it.
            listWorkingFolder(child);
            child->setExpanded(true);
            pending.append(child);
        }
    }
}

void ProjectController::listWorkingFolder(QTreeWidgetItem *item)
{
    // itemExpanded reports rows of other kinds as well, and folders opened a second time; both end
    // here.
    if (!item || item->data(0, KindRole).toString() != QLatin1String("folder") || item->data(0, LoadedRole).toBool())
        return;
    // A vanished folder or a symbolic link is not listed. It also stays unmarked, so expanding it
    // later tries again.
    const QFileInfo info(item->data(0, Qt::UserRole).toString());
    if (!info.isDir() || info.isSymLink())
        return;
    // Later expansions keep the rows found now. Changes on disk show up after refreshFiles, which
    // creates new, unmarked rows.
    item->setData(0, LoadedRole, true);
    qDeleteAll(item->takeChildren());
    // Links are left out, so a link to a parent folder cannot make the tree endless. Folders come
    // first and are therefore the last to be cut off by the row limit.
    const QFileInfoList entries = QDir(info.absoluteFilePath())
                                      .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                     QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    int count = 0;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() ? isSkippedFolder(entry.fileName())
                          : !isProjectFile(entry.fileName()) && !isSourceOrHeaderFile(entry.fileName()))
            continue;
        // Only entries that passed the filter count. With 2001 matching entries, 2000 are shown
        // and the hint takes the place of the last one.
        if (++count > maxListedEntries) {
            auto *hint = new QTreeWidgetItem(item);
            hint->setText(0, Localization::tr("Слишком много файлов — открой вложенную папку"));
            // Without flags the hint can be neither selected nor opened.
            hint->setFlags(Qt::NoItemFlags);
            break;
        }
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            auto *child = addItem(item, entry.fileName(), QStringLiteral("folder"), path);
            child->setIcon(0, frame->style()->standardIcon(QStyle::SP_DirIcon));
            // The subfolder has not been read yet, so the arrow is forced; expanding the row is
            // what lists it. An empty folder shows the arrow too.
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        } else {
            const bool isProject = isProjectFile(path);
            // The kind decides what a click does: a project or program can replace the open
            // project, while a header, being "source", is just opened in the editor.
            auto *child = addItem(item, entry.fileName(),
                                  isProject            ? QStringLiteral("project")
                                  : isSourceFile(path) ? QStringLiteral("workspace-program")
                                                       : QStringLiteral("source"),
                                  path);
            child->setIcon(
                0, frame->style()->standardIcon(isProject ? QStyle::SP_FileDialogDetailedView : QStyle::SP_FileIcon));
        }
    }
}

void ProjectController::showProjectFiles()
{
    refreshFiles();
    window.showProjectFiles();
}

void ProjectController::showProjectFilesDialog()
{
    showProjectFiles();
}

// Returns false without changing anything if the path is not a folder. Otherwise the folder is
// stored in the state and in the settings, from which createProjectFilesPanel reads it at the next
// start.
bool ProjectController::openWorkingFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    FolderWorkspaceState &state = folderWorkspaceState();
    state.folder = normalizedPath(path);
    if (QTreeWidget *tree = shell.projectFilesTree)
        tree->setProperty("workspaceFolderOpen", true);
    QSettings().setValue(QStringLiteral("workspace/folder"), state.folder);
    refreshFiles();
    // If the workspace page is already showing, the current tab is left as it is.
    if (shell.centralStack->currentIndex() == workspacePage)
        return true;
    window.showCentralPage(workspacePage);
    // With nothing open, the language decides the first view: the field language leads to the 2D
    // tab, another visual one passes true to showCodeWorkspace. With a program open it is always
    // called with false.
    const bool nothingOpen = !project.projectOpen && project.standaloneProgramPath.isEmpty();
    if (project.programLanguage == VisualKind::Field && nothingOpen)
        window.showWorkspaceTab(simulation2DTab);
    else
        showCodeWorkspace(project.programLanguage.isVisual() && nothingOpen);
    return true;
}

void ProjectController::chooseWorkingFolder()
{
    // While the files dialog is visible it becomes the parent, so the folder picker opens above it
    // and not behind it.
    QWidget *parent = shell.projectFilesDialog && shell.projectFilesDialog->isVisible()
                          ? static_cast<QWidget *>(shell.projectFilesDialog)
                          : frame;
    const QString folder =
        shell.prompts->directory(parent, Localization::tr("Открыть папку с проектами"),
                                 project.folderWorkspace ? project.folderWorkspace->folder : QString());
    // A cancelled choice returns an empty path and keeps the present working folder.
    if (!folder.isEmpty() && openWorkingFolder(folder))
        showProjectFiles();
}

void ProjectController::openWorkspaceFolder()
{
    chooseWorkingFolder();
}

// Carries out the choice of a row by its kind. The panel is hidden first, even if the chosen entry
// turns out to be gone.
void ProjectController::openPanelItem(const QString &kind, const QString &path)
{
    window.hideProjectFiles();
    if (kind == QLatin1String("view2d")) {
        if (!isWaterSceneShown(shell))
            window.showWorkspaceTab(simulation2DTab);
        return;
    }
    if (kind == QLatin1String("view3d")) {
        emit model3DRequested();
        return;
    }
    if (kind == QLatin1String("source3d")) {
        // The tab is looked up again by path, since it may have been closed after the list was
        // built; in that case nothing happens.
        for (int i = 0; shell.editorTabs && i < shell.editorTabs->count(); ++i) {
            QWidget *tab = shell.editorTabs->widget(i);
            if (tab->property("path").toString() == path && tab->property("controller3D").isValid()) {
                window.showEditorTab(tab);
                showCodeWorkspace(false);
                return;
            }
        }
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Both paths are normalized before they are compared. With the project in /w/robot,
    // /w/robot/lib/a.py gives "lib/a.py" and is inside, while /w/other/a.py gives "../other/a.py"
    // and is not.
    const bool inside =
        project.projectOpen && !project.projectFolder.isEmpty()
        && isSafeRelativePath(QDir(normalizedPath(project.projectFolder)).relativeFilePath(normalizedPath(path)));
    // A program from the working folder that belongs to the open project is opened as one of its
    // files. Any other one falls through to switchToProject below, which would needlessly leave
    // the project if this case did not come first.
    if (kind == QLatin1String("source")
        || (kind == QLatin1String("workspace-program") && (inside || project.projectFiles.contains(absolute)))) {
        // The list may be older than the disk, so an entry deleted in the meantime is ignored.
        if (!QFileInfo(path).isFile())
            return;
        if (visualKindForPath(path).has_value())
            emit blocksFileOpenRequested(path, programController(path));
        else
            codeEditing.openSource(path, QString());
        return;
    }
    if (kind == QLatin1String("project") || kind == QLatin1String("workspace-program"))
        switchToProject(path);
}

} // namespace studio
