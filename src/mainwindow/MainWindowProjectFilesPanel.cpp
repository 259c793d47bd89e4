// The project files panel: the open project's files and views, the programs
// of the 3D model, and a working folder listed lazily; choosing an entry
// opens it.
#include "mainwindow/MainWindow.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/ProjectTrash.h"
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

// Qt::UserRole itself holds the path; this role holds the kind string by which openPanelItem
// chooses its action.
constexpr int KindRole = Qt::UserRole + 71;
// Set once a folder's children have been listed, so expanding it again does not read the disk
// again.
constexpr int LoadedRole = Qt::UserRole + 72;
// The limit applies to one folder's listing, not to the whole tree.
constexpr int maxListedEntries = 2000;

// Takes the part after the last dot in lower case, so "Main.CPP" gives "cpp" and "a.tar.gz" gives
// "gz".
QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// With a null parent the item belongs to no tree until the caller adds it, as refreshFiles does
// for the working folder. Items created without this helper carry no kind, and clicks on them are
// ignored.
QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const QString &label, const QString &kind, const QString &path)
{
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, label);
    item->setData(0, Qt::UserRole, path);
    item->setData(0, KindRole, kind);
    item->setToolTip(0, path);
    return item;
}

} // namespace

// What passes here can be opened by switchToProject as a document of its own, so a new suffix in
// this list also changes what counts as a program. Headers are left to isSourceOrHeaderFile.
bool isSourceFile(const QString &path)
{
    static const QStringList suffixes{"cpp", "cc", "cxx", "c", "nxc", "py", "ino"};
    return !visualProgramKindForPath(path).isEmpty() || isBasicSource(path) || suffixes.contains(suffixOf(path));
}

// Decides which files the working folder lists besides projects. A header passes here but not in
// isSourceFile, and so gets the kind "source" instead of "workspace-program".
bool isSourceOrHeaderFile(const QString &path)
{
    static const QStringList headers{"h", "hpp", "hh", "hxx", "nqh"};
    return isSourceFile(path) || headers.contains(suffixOf(path));
}

// The comparison is case-sensitive and covers whole names or the given prefixes: ".git", "build"
// and "build-arm" are skipped, while "Build" and "builds" are listed.
bool isSkippedFolder(const QString &name)
{
    static const QStringList skipped{"node_modules", "__pycache__", "build", "build_tools", "dist", "toolchains", "tools"};
    return name.startsWith(QLatin1Char('.')) || skipped.contains(name) || name.startsWith(QLatin1String("build-"))
           || name.startsWith(QLatin1String("build_"));
}

// Expects projectFilesTree to exist already. It connects the tree, creates the workspace state and
// leaves the first filling to the event loop.
void MainWindow::createProjectFilesPanel()
{
    QTreeWidget *tree = projectFilesTree;
    tree->setObjectName(QStringLiteral("projectFiles"));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets the view skip measuring each row, which holds only as long as the rows have equal
    // height.
    tree->setUniformRowHeights(true);
    const auto choose = [this](QTreeWidgetItem *item, int column) {
        if (!item || column != 0)
            return;
        // Kind and path are copied out now, because the item may be deleted before the deferred
        // call runs.
        const QString kind = item->data(0, KindRole).toString();
        const QString path = item->data(0, Qt::UserRole).toString();
        if (kind.isEmpty() || kind == QLatin1String("folder"))
            return;
        // Deferred: opening rebuilds the tree that is delivering the click.
        QTimer::singleShot(0, this, [this, kind, path] { openPanelItem(kind, path); });
    };
    connect(tree, &QTreeWidget::itemClicked, this, choose);
    connect(tree, &QTreeWidget::itemActivated, this, choose);
    // Folders are read when they are expanded, so opening the panel does not walk the whole
    // directory tree.
    connect(tree, &QTreeWidget::itemExpanded, this, &MainWindow::listWorkingFolder);
    connect(tree, &QTreeWidget::customContextMenuRequested, this, [this, tree](const QPoint &position) {
        // itemAt gives null over empty space; the menu then offers just the folder and refresh
        // actions.
        QTreeWidgetItem *item = tree->itemAt(position);
        const QString kind = item ? item->data(0, KindRole).toString() : QString();
        const QString path = item ? item->data(0, Qt::UserRole).toString() : QString();
        QMenu menu(this);
        if (kind == QLatin1String("project") || kind == QLatin1String("workspace-program")) {
            menu.addAction(kind == QLatin1String("project") ? Localization::tr("Открыть проект")
                                                            : Localization::tr("Открыть программу"),
                           this, [this, kind, path] {
                               QTimer::singleShot(0, this, [this, kind, path] { openPanelItem(kind, path); });
                           });
            menu.addSeparator();
        }
        menu.addAction(Localization::tr("Открыть папку…"), this, &MainWindow::chooseWorkingFolder);
        menu.addAction(Localization::tr("Обновить список"), this, &MainWindow::refreshFiles);
        menu.exec(tree->viewport()->mapToGlobal(position));
    });

    // The panel starts the folder workspace afresh; it holds the working folder.
    folderWorkspace = std::make_shared<FolderWorkspaceState>();
    // A remembered folder that no longer exists is ignored, and the panel starts without one.
    const QString remembered = QSettings().value(QStringLiteral("workspace/folder")).toString();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        folderWorkspace->folder = normalizedPath(remembered);
    tree->setProperty("workspaceFolderOpen", !folderWorkspace->folder.isEmpty());
    // Runs once control returns to the event loop. On the home page with a remembered folder,
    // openWorkingFolder also moves the window to the workspace page; otherwise the list is simply
    // filled.
    QTimer::singleShot(0, this, [this] {
        const QString folder = folderWorkspace ? folderWorkspace->folder : QString();
        if (ShellState::centralStack->currentIndex() == HomePage && !folder.isEmpty())
            openWorkingFolder(folder);
        else
            refreshFiles();
    });
}

// Rebuilds the tree from the current state. The old items are deleted, so item pointers must not
// be kept across this call; expanded folders are remembered by path instead.
void MainWindow::refreshFiles()
{
    QTreeWidget *tree = projectFilesTree;
    if (!tree)
        return;
    QSet<QString> expanded;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->isExpanded() && (*it)->data(0, KindRole).toString() == QLatin1String("folder"))
            expanded.insert((*it)->data(0, Qt::UserRole).toString());
    }
    // Blocks itemExpanded as well, so expanding a folder below does not list it. That is why
    // listWorkingFolder is called explicitly before setExpanded.
    const QSignalBlocker blocker(tree);
    tree->clear();

    QString name;
    // The first non-empty path names the root: a project file wins over a standalone program, and
    // that over the entry program.
    for (const QString &candidate : {projectFilePath, standaloneProgramPath, entryProgramPath}) {
        if (!candidate.isEmpty()) {
            name = QFileInfo(candidate).completeBaseName();
            break;
        }
    }
    auto *root = new QTreeWidgetItem(tree);
    root->setText(0, name.isEmpty() ? Localization::tr("Полигон") : name);
    root->setToolTip(0, projectFilePath);
    for (const QString &file : projectFiles)
        addItem(root, QFileInfo(file).fileName(), QStringLiteral("source"), file);
    if (!assetFiles.isEmpty()) {
        auto *resources = new QTreeWidgetItem(root);
        resources->setText(0, Localization::tr("Ресурсы"));
        const QDir folder(projectFolder);
        for (const QString &asset : assetFiles) {
            const QString absolute = QDir::cleanPath(folder.absoluteFilePath(asset));
            const QString relative = folder.relativeFilePath(absolute);
            auto *item = new QTreeWidgetItem(resources);
            // An asset outside the project folder shows just its file name, while the tooltip
            // gives the full path. These items have no kind, so clicking them does nothing.
            item->setText(0, isSafeRelativePath(relative) ? relative : QFileInfo(absolute).fileName());
            item->setToolTip(0, absolute);
        }
        resources->setExpanded(true);
    }
    if (!blocks().isSimulation3DActive())
        addItem(root, Localization::tr("2D-модель"), QStringLiteral("view2d"), QString())->setToolTip(0, QString());
    if (projectOpen || !standaloneProgramPath.isEmpty()) {
        auto *view = addItem(root, Localization::tr("3D-модель"), QStringLiteral("view3d"), QString());
        const unsigned component = blocks().isSimulation3DActive() ? 2048u : 8u;
        const bool installed = isComponentInstalled(component, installationDirectory());
        // The entry stays visible without the component, but disabled, with the install hint as
        // its tooltip.
        view->setDisabled(!installed);
        view->setToolTip(0, installed ? QString() : componentInstallHint(component));
    }
    root->setExpanded(true);

    if (!projectOpen && standaloneProgramPath.isEmpty() && editorTabs) {
        // Created at the first matching tab, so no empty heading appears when there is none.
        QTreeWidgetItem *group = nullptr;
        for (int i = 0; i < editorTabs->count(); ++i) {
            QWidget *tab = editorTabs->widget(i);
            if (!tab->property("controller3D").isValid())
                continue;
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

    if (folderWorkspace) {
        const QString key = activeDocumentKey();
        if (!key.isEmpty())
            rememberDocumentKey(*folderWorkspace, key, projectFolder, entryProgramPath);
        if (!folderWorkspace->cachedProjects.empty()) {
            auto *group = new QTreeWidgetItem(tree);
            group->setText(0, Localization::tr("Открытые проекты и программы"));
            for (const auto &[cachedKey, cached] : folderWorkspace->cachedProjects) {
                QString label = cachedKey.startsWith(QLatin1String(":field:")) ? Localization::tr("Полигон без файла")
                                                                                : QFileInfo(cachedKey).fileName();
                if (cached && isCachedProjectModified(*cached))
                    label += QStringLiteral(" *");
                // The cache key is stored as the item's path, so a click hands it to
                // switchToProject unchanged. This also works for ":field:" keys, which name no
                // file.
                addItem(group, label, QStringLiteral("project"), cachedKey);
            }
            group->setExpanded(true);
        }
    }

    const QString workingFolder = folderWorkspace ? folderWorkspace->folder : QString();
    if (!workingFolder.isEmpty()) {
        auto *folder = addItem(nullptr, Localization::tr("Рабочая папка · ") + QFileInfo(workingFolder).fileName(),
                               QStringLiteral("folder"), workingFolder);
        tree->addTopLevelItem(folder);
        folder->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        listWorkingFolder(folder);
        folder->setExpanded(true);
        // Reopens the folders that were expanded before. A child exists only after its parent has
        // been listed, so the walk goes from the top down: with /w/a and /w/a/b remembered, /w/a
        // is listed first and then /w/a/b. A remembered folder under a collapsed parent is not
        // reached.
        QList<QTreeWidgetItem *> pending{folder};
        while (!pending.isEmpty()) {
            QTreeWidgetItem *parent = pending.takeLast();
            for (int i = parent->childCount() - 1; i >= 0; --i) {
                QTreeWidgetItem *child = parent->child(i);
                if (child->data(0, KindRole).toString() != QLatin1String("folder")
                    || !expanded.contains(child->data(0, Qt::UserRole).toString()))
                    continue;
                listWorkingFolder(child);
                child->setExpanded(true);
                pending.append(child);
            }
        }
    }
}

// Fills a folder item once; later calls return at the loaded mark, so changes on disk appear only
// after refreshFiles builds new items. Symbolic links are not followed, which keeps a link to a
// parent folder from nesting without end.
void MainWindow::listWorkingFolder(QTreeWidgetItem *item)
{
    if (!item || item->data(0, KindRole).toString() != QLatin1String("folder") || item->data(0, LoadedRole).toBool())
        return;
    const QFileInfo info(item->data(0, Qt::UserRole).toString());
    if (!info.isDir() || info.isSymLink())
        return;
    item->setData(0, LoadedRole, true);
    // takeChildren hands ownership of the items to the caller, so they have to be deleted here.
    qDeleteAll(item->takeChildren());
    const QFileInfoList entries =
        QDir(info.absoluteFilePath())
            .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                           QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    int count = 0;
    for (const QFileInfo &entry : entries) {
        // Filtering comes before counting, so skipped folders and unrelated files do not use up
        // the limit.
        if (entry.isDir() ? isSkippedFolder(entry.fileName())
                          : !isProjectFile(entry.fileName()) && !isSourceOrHeaderFile(entry.fileName()))
            continue;
        // Entries 1 to 2000 are added and the 2001st is replaced by the hint. Folders are sorted
        // first, so files are the first to be cut off.
        if (++count > maxListedEntries) {
            auto *hint = new QTreeWidgetItem(item);
            hint->setText(0, Localization::tr("Слишком много файлов — открой вложенную папку"));
            // Without flags the hint is disabled and cannot be selected.
            hint->setFlags(Qt::NoItemFlags);
            break;
        }
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            auto *child = addItem(item, entry.fileName(), QStringLiteral("folder"), path);
            child->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            // Shows the expand arrow although the folder has no children yet; without it the user
            // could not expand the folder and trigger its listing.
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        } else {
            const bool project = isProjectFile(path);
            // The kind decides what a click does: projects go to switchToProject, programs may
            // become a document of their own, and headers open as plain source.
            auto *child = addItem(item, entry.fileName(),
                                  project                ? QStringLiteral("project")
                                  : isSourceFile(path)   ? QStringLiteral("workspace-program")
                                                         : QStringLiteral("source"),
                                  path);
            child->setIcon(0, style()->standardIcon(project ? QStyle::SP_FileDialogDetailedView : QStyle::SP_FileIcon));
        }
    }
}

// The list is refreshed before the dialog appears; raising and activating bring forward a dialog
// that was already open behind other windows.
void MainWindow::showProjectFiles()
{
    refreshFiles();
    projectFilesDialog->show();
    projectFilesDialog->raise();
    projectFilesDialog->activateWindow();
    projectFilesTree->setFocus();
}

void MainWindow::showProjectFilesDialog()
{
    showProjectFiles();
}

// Returns false and changes nothing if path is not a directory. Otherwise the folder is stored in
// the settings, which createProjectFilesPanel reads at start.
bool MainWindow::openWorkingFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    FolderWorkspaceState &state = folderWorkspaceState();
    state.folder = normalizedPath(path);
    projectFilesTree->setProperty("workspaceFolderOpen", true);
    QSettings().setValue(QStringLiteral("workspace/folder"), state.folder);
    refreshFiles();
    // A window already on the workspace page keeps its current tab.
    if (ShellState::centralStack->currentIndex() == WorkspacePage)
        return true;
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    const bool nothingOpen = !projectOpen && standaloneProgramPath.isEmpty();
    if (programLanguage == QLatin1String("field") && nothingOpen)
        ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
    else
        project().showCodeWorkspace(isVisualProgramKind(programLanguage) && nothingOpen);
    return true;
}

void MainWindow::chooseWorkingFolder()
{
    // The chooser is attached to the files dialog while that is visible, so it opens above it and
    // not behind.
    QWidget *parent = projectFilesDialog && projectFilesDialog->isVisible() ? static_cast<QWidget *>(projectFilesDialog)
                                                                            : static_cast<QWidget *>(this);
    const QString folder = prompts->directory(parent, Localization::tr("Открыть папку с проектами"),
                                              folderWorkspace ? folderWorkspace->folder : QString());
    // A cancelled choice gives an empty string and leaves the current folder as it is.
    if (!folder.isEmpty() && openWorkingFolder(folder))
        showProjectFiles();
}

void MainWindow::openWorkspaceFolder()
{
    chooseWorkingFolder();
}

// Acts on the kind stored in the tree item. It hides the dialog first, so what is opened is not
// covered by it.
void MainWindow::openPanelItem(const QString &kind, const QString &path)
{
    if (projectFilesDialog)
        projectFilesDialog->hide();
    if (kind == QLatin1String("view2d")) {
        if (!blocks().isSimulation3DActive())
            ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
        return;
    }
    if (kind == QLatin1String("view3d")) {
        builds().show3DModel();
        return;
    }
    if (kind == QLatin1String("source3d")) {
        for (int i = 0; editorTabs && i < editorTabs->count(); ++i) {
            QWidget *tab = editorTabs->widget(i);
            // The path alone is not enough, since the same file may also be open in an ordinary
            // tab without controller3D.
            if (tab->property("path").toString() == path && tab->property("controller3D").isValid()) {
                editorTabs->setCurrentIndex(i);
                project().showCodeWorkspace(false);
                return;
            }
        }
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Tells whether the file lies in the open project's folder. With a project in /work/a, the
    // program /work/a/lib.py opens as a tab of that project, while /work/b/main.py goes to
    // switchToProject unless projectFiles lists it.
    const bool inside = projectOpen && !projectFolder.isEmpty()
                        && isSafeRelativePath(QDir(normalizedPath(projectFolder)).relativeFilePath(normalizedPath(path)));
    if (kind == QLatin1String("source")
        || (kind == QLatin1String("workspace-program") && (inside || projectFiles.contains(absolute)))) {
        // The file may have disappeared since the tree was built.
        if (!QFileInfo(path).isFile())
            return;
        if (!visualProgramKindForPath(path).isEmpty())
            openBlocksFile(path, project().programController(path));
        else
            code().openSource(path, QString());
        return;
    }
    if (kind == QLatin1String("project") || kind == QLatin1String("workspace-program"))
        switchToProject(path);
}


// Opens the entry directly, without parking the current document as switchToProject does.
void MainWindow::openFilesPanelEntry(const QString &path)
{
    if (isProjectFile(path)) {
        const QString before = projectFolder;
        project().openProject(path);
        // Success is read from the fields: the project path matches, or the folder has changed. If
        // neither holds, the list is left alone.
        if (normalizedPath(projectFilePath) == normalizedPath(path) || projectFolder != before)
            refreshFiles();
        return;
    }
    project().openProgram(path);
}

} // namespace studio
