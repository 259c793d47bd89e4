#include "mainwindow/ProjectSupport.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

namespace studio {

QStringList withRecentFirst(QStringList list, const QString &path, int max)
{
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > max)
        list.removeLast();
    return list;
}

QString createWorkspaceDirectory()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/workspaces/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    return folder;
}

bool isBundlePath(const QString &path)
{
    return path.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive);
}

} // namespace studio
