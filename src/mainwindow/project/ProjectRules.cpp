/*
 * Answers questions about the shell and project state without changing either: which program is on
 * show, which controller it runs on and which memory cells it has. The controller and cell lookups
 * try one source after another and return at the first hit, so the order of their blocks is the
 * rule itself. A missing tab widget or an empty path counts as no answer. shell.world has to be
 * set as soon as a robot's program path matches, because the robot's own record is then read from
 * it.
 */
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/MainWindowState.h"

#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "world/World.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio::projectRules {

// The index of the code workspace among the workspace tabs.
constexpr int codeTab = 0;

bool isVisualEditorActive(const ShellState &shell)
{
    return shell.workspaceTabs && shell.workspaceTabs->currentIndex() == codeTab && shell.codeStack
           && shell.codeStack->currentIndex() == 1;
}

QString editorProgramPath(const ShellState &shell, const ProjectState &project)
{
    if (!shell.workspaceTabs || shell.workspaceTabs->currentIndex() != codeTab)
        return {};
    // The active robot's block file is the answer here, so a robot whose blocks have no file gives
    // an empty path.
    if (isVisualEditorActive(shell))
        return project.blockFiles.value(project.activeRobotId);
    QWidget *tab = shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr;
    return tab ? tab->property("path").toString() : QString();
}

bool isFolderWorkspaceOpen(const ProjectState &project)
{
    return project.folderWorkspace && !project.folderWorkspace->folder.isEmpty() && !project.projectOpen;
}

QString programController(const ShellState &shell, const ProjectState &project, const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString stored = project.programControllers.value(absolute);
    if (!stored.isEmpty())
        return stored;
    // One candidate settles it. With several, an open tab of the same file may pick among them;
    // with none, only a robot bound to the file can still answer.
    const QStringList candidates = detectProgramControllers(absolute, shell.services.visualDocumentCheck);
    if (candidates.size() == 1)
        return candidates.first();
    if (shell.editorTabs) {
        for (int i = 0; i < shell.editorTabs->count(); ++i) {
            QWidget *tab = shell.editorTabs->widget(i);
            const QString controller = tab->property("controller3D").toString();
            if (candidates.contains(controller)
                && comparablePath(tab->property("path").toString()) == comparablePath(absolute))
                return controller;
        }
    }
    for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
        if (it.value() == absolute)
            return shell.world->robot(it.key()).value(QStringLiteral("controller")).toString();
    }
    return {};
}

QJsonArray programMemoryCells(const ShellState &shell, const ProjectState &project, const QString &path,
                              const QJsonArray &fallback)
{
    // Cells travel as one object in the first element of the array.
    if (path.isEmpty())
        return fallback;
    // A stored value wins even when it does not parse: it then counts as an empty cell map, and
    // neither robots nor fallback are asked.
    const QVariant stored = QSettings().value(programMemoryKey(path));
    if (stored.isValid())
        return QJsonArray{normalizedMemoryCells(QJsonDocument::fromJson(stored.toByteArray()).object())};
    for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
        if (comparablePath(it.value()) != comparablePath(path))
            continue;
        const QJsonObject cells = shell.world->robot(it.key()).value(QStringLiteral("cells")).toObject();
        // A bound robot without cells does not end the search, since another robot may run the
        // same program.
        if (!cells.isEmpty())
            return QJsonArray{normalizedMemoryCells(cells)};
    }
    return QJsonArray{normalizedMemoryCells(fallback.isEmpty() ? QJsonObject() : fallback.first().toObject())};
}

} // namespace studio::projectRules
