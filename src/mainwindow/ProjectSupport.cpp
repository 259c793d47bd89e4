/*
 * Small helpers for the project code: recent lists, workspace folders, bundle names, the save
 * question and canonical paths.
 */
#include "mainwindow/ProjectSupport.h"
#include "core/Prompts.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

namespace studio {

QStringList withRecentFirst(QStringList list, const QString &path, int max)
{
    // Removing before prepending moves a known path to the front instead of listing it twice. With
    // max 3, adding b to a, b, c gives b, a, c; adding d gives d, a, b.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > max)
        list.removeLast();
    return list;
}

QString createWorkspaceDirectory()
{
    // A fresh UUID names the folder, so separate calls do not share a workspace.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                           + QStringLiteral("/workspaces/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    return folder;
}

bool isBundlePath(const QString &path)
{
    // Tests only the ending of the name, in either letter case; the file need not exist.
    return path.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive);
}

} // namespace studio

#include "core/Localization.h"
#include "mainwindow/RecentFiles.h"

namespace studio {

Prompts::Button askSaveChanges(Prompts &prompts, QWidget *parent, const QString &title, const QString &text)
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Message;
    request.icon = Prompts::Icon::Question;
    request.title = title;
    request.text = text;
    request.buttons = Prompts::Save | Prompts::Discard | Prompts::Cancel;
    request.defaultButton = Prompts::Save;
    return prompts.message(parent, request);
}

QString canonicalPathOf(const QString &path)
{
    return canonicalOrAbsolutePath(path);
}

} // namespace studio
