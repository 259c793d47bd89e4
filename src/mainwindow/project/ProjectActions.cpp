// The project's actions, registered by id for the shell's menus, and the
// recent-projects submenu.
#include "mainwindow/project/ProjectController.h"

#include "core/Localization.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/RecentFiles.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace studio {

namespace {

// Creates the project actions, registers them by id on the "projects" page and keeps the
// recent-projects menus filled. Each action goes through one local helper that names it, connects
// it to a command of the controller and returns it for further settings such as shortcuts. Extra
// shortcuts are added after setShortcut, which replaces the whole list. A recent-projects menu is
// filled when it is about to open, so it needs no refresh when the list of projects changes.
void addExtraShortcut(QAction *action, const QString &keys)
{
    const QKeySequence sequence(keys, QKeySequence::PortableText);
    QList<QKeySequence> list = action->shortcuts();
    if (!list.contains(sequence))
        list.append(sequence);
    action->setShortcuts(list);
}

} // namespace

void ProjectController::registerActions(ActionRegistry &registry)
{
    const QString page = QStringLiteral("projects");
    // Children of the window, so that findChild reaches them by object name.
    const auto make = [this, &registry, &page](const char *id, const char *text, const char *objectName, auto command) {
        auto *action = new QAction(Localization::tr(text), frame);
        // An empty name leaves the action unnamed, and findChild cannot reach it by name; such
        // actions are found through the registry id.
        if (*objectName)
            action->setObjectName(QString::fromLatin1(objectName));
        // The command may be a member pointer or a lambda, as connect takes either with this as
        // the context.
        connect(action, &QAction::triggered, this, command);
        // The result is used at once with -> below, so add has to return a valid action.
        return registry.add(QString::fromLatin1(id), page, action);
    };
    make("project.new", "Создать проект…", "", &ProjectController::newProject)->setShortcut(QKeySequence::New);
    make("project.open", "Открыть проект…", "", &ProjectController::openProjectDialog)->setShortcut(QKeySequence::Open);
    make("project.importQuelta", "Импортировать папку QUELTA…", "importQueltaFolder",
         [this] { importQlFolder(QString(), QString(), QString()); });
    make("project.importTorvel", "Импортировать из Torvel…", "importTorvelProject",
         [this] { importTorvelProject(QString()); });
    make("project.openProgram", "Открыть программу…", "", &ProjectController::openProgramDialog);
    make("project.openFolder", "Открыть папку…", "openWorkspaceFolder", &ProjectController::openWorkspaceFolder);
    make("project.files", "Файлы проекта…", "showProjectFiles", &ProjectController::showProjectFilesDialog);
    make("project.addSource", "Добавить файл C++…", "", &ProjectController::addSourceFile)
        ->setProperty("sourceFile", true);
    make("project.addResource", "Добавить ресурс…", "", [this] { codeEditing.addProjectResources(); });
    make("project.saveProgramCopy", "Сохранить копию программы…", "saveProgramCopyAction",
         [this] { window.saveProgramCopy(); });
    QAction *save = make("project.save", "Сохранить", "mainSaveAction", &ProjectController::save);
    // The standard key depends on the platform. Ctrl+S is added after it, and addExtraShortcut
    // skips a sequence already in the list, so where the two are equal it appears once.
    save->setShortcut(QKeySequence::Save);
    addExtraShortcut(save, QStringLiteral("Ctrl+S"));
    make("project.saveProjectAs", "Сохранить проект как…", "mainSaveProjectAsAction",
         [this] { saveCurrentWorkspace(); });
    make("project.close", "Закрыть проект", "", &ProjectController::closeProject);
    QAction *saveAs = make("project.saveAs", "Сохранить как…", "mainSaveAsAction", [this] { window.saveAsRouted(); });
    // Some platforms may define no standard key for this command; the added Ctrl+Shift+S works
    // there too.
    saveAs->setShortcut(QKeySequence::SaveAs);
    addExtraShortcut(saveAs, QStringLiteral("Ctrl+Shift+S"));

    auto *recent = new QMenu(Localization::tr("Недавние проекты"), frame);
    fillRecentProjectsMenu(recent, QStringLiteral("recentProjectsMenu"));
    registry.addMenu(QStringLiteral("project.recent"), page, recent);
}

// Gives another menu its own copy of the list. The caller picks the object name, so that the
// copies can be told apart.
void ProjectController::addRecentProjectsMenu(QMenu *parent, const QString &objectName)
{
    fillRecentProjectsMenu(parent->addMenu(Localization::tr("Недавние проекты")), objectName);
}

void ProjectController::fillRecentProjectsMenu(QMenu *menu, const QString &objectName)
{
    menu->setObjectName(objectName);
    // Qt menus do not show the tooltips of their actions by default, and the full paths set below
    // would stay unseen.
    menu->setToolTipsVisible(true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // clear deletes the actions the menu owns, and their connections go with them, so
        // reopening does not pile up entries.
        menu->clear();
        for (const QString &path : recentProjectFiles()) {
            const QFileInfo file(path);
            // A single & in menu text marks a mnemonic and is not drawn. Doubling it makes "R&D"
            // show as written.
            QAction *action = menu->addAction(file.completeBaseName().replace(QLatin1Char('&'), QLatin1String("&&")));
            // Two projects in different folders can share a base name; the full path in the
            // tooltip tells them apart.
            action->setToolTip(QDir::toNativeSeparators(file.absoluteFilePath()));
            // The lambda takes its own copy of path, as the loop variable is gone when the entry
            // is chosen.
            connect(action, &QAction::triggered, this, [this, path] { openProject(path); });
        }
        if (menu->isEmpty())
            menu->addAction(Localization::tr("Нет недавних проектов"))->setEnabled(false);
    });
}

} // namespace studio
