// Deleting a recent project to the trash, checked before and after the question.
#include "mainwindow/project/ProjectController.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/ProjectTrash.h"

#include "core/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>

namespace studio {

// Moves a recent project to the trash and then drops it from the recent lists. The check runs
// before the question and again after it, because tabs and open projects may change while the
// dialog is up.
void ProjectController::deleteRecentProject(const QString &path)
{
    const QString title = Localization::tr("Удаление проекта");
    TrashCheckInput input;
    input.file = QFileInfo(path).absoluteFilePath();
    input.key = normalizedPath(input.file);
    // An empty result means there is no folder project, and only the file itself is moved.
    input.folder = findFolderProject(input.file);
    // Refills the open, parked and tab paths on each call, so the second run judges the current
    // state; file, key and folder stay as first found. A refusal is shown to the user here, so
    // callers just return.
    const auto check = [&] {
        input.openProject = QStringList{project.projectFilePath, project.standaloneProgramPath,
                                        project.entryProgramPath, editorProgramPath()};
        // Without clearing, paths from the first run would still count in the second.
        input.parked.clear();
        if (project.folderWorkspace) {
            input.openProject << project.folderWorkspace->activeKey;
            for (const auto &entry : project.folderWorkspace->cachedProjects)
                input.parked << entry.first;
        }
        input.tabs.clear();
        for (int i = 0; i < shell.editorTabs->count(); ++i)
            input.tabs << shell.editorTabs->widget(i)->property("path").toString();
        const TrashRefusal refusal = checkTrash(input);
        if (refusal != TrashRefusal::None)
            shell.prompts->information(frame, title, trashRefusalText(refusal));
        return refusal == TrashRefusal::None;
    };
    if (!check())
        return;
    const QString target = input.folder.isEmpty() ? input.file : input.folder;
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = Localization::tr("Удаление проекта");
    request.objectName = QStringLiteral("deleteRecentProjectConfirm");
    request.plainText = true;
    request.text =
        (input.folder.isEmpty() ? Localization::tr("Переместить файл проекта в корзину?\n\n%1")
                                : Localization::tr("Переместить папку проекта со всеми её файлами в корзину?\n\n%1"))
            .arg(QDir::toNativeSeparators(target));
    request.choices = QStringList{Localization::tr("В корзину"), Localization::tr("Отмена")};
    // Cancel is the default, and only index 0 goes on to the move.
    request.defaultIndex = 1;
    if (shell.prompts->choose(frame, request) != 0 || !check())
        return;

    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("projects/recent")).toStringList();
    // Entries are compared in normalized form, so other spellings of the same path are removed
    // too.
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const QString &entry) { return normalizedPath(entry) == input.key; }),
                 recent.end());
    QVariantMap controllers = settings.value(QStringLiteral("projects/recentControllers")).toMap();
    // erase returns the next entry, so the iterator advances by itself only when nothing was
    // removed.
    for (auto it = controllers.begin(); it != controllers.end();) {
        if (normalizedPath(it.key()) == input.key)
            it = controllers.erase(it);
        else
            ++it;
    }
    // Qt makes only the last level of the home trash; without the data folder
    // it would move the project into a "files" folder beside the working folder.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile moved(target);
    if (!moved.moveToTrash()) {
        shell.prompts->warning(
            frame, title, Localization::tr("Не удалось переместить проект в корзину. %1").arg(moved.errorString()));
        return;
    }
    // Both lists were edited as copies and are stored only after the move succeeded; a failed move
    // returns above and leaves the project listed as before.
    settings.setValue(QStringLiteral("projects/recent"), recent);
    settings.setValue(QStringLiteral("projects/recentControllers"), controllers);
    window.rebuildWelcomePage();
    refreshFiles();
}

} // namespace studio
