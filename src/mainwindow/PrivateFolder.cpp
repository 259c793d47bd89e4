#include "mainwindow/PrivateFolder.h"

#include "core/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace studio {

namespace {

QString refusal(const QString &path)
{
    return Localization::tr("Папка для загрузки небезопасна: %1").arg(QDir::toNativeSeparators(path));
}

} // namespace

bool preparePrivateFolder(const QString &folder, QString *error)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const uid_t user = getuid();
    // The folder and every folder above it: a link is trusted only when the
    // user owns it.
    for (QString path = absolute; !path.isEmpty(); path = QFileInfo(path).path()) {
        struct stat st;
        const QByteArray native = QFile::encodeName(path);
        if (lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != user) {
            *error = refusal(path);
            return false;
        }
        if (path == QLatin1String("/"))
            break;
    }
    if (!QDir().mkpath(absolute)) {
        *error = Localization::tr("Не удалось создать папку %1").arg(QDir::toNativeSeparators(absolute));
        return false;
    }
    struct stat st;
    const QByteArray native = QFile::encodeName(absolute);
    if (stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user
        || chmod(native.constData(), 0700) != 0) {
        *error = refusal(absolute);
        return false;
    }
    error->clear();
    return true;
}

bool privateUploadFolder(QString *path, QString *error)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty()) {
        *error = refusal(QStringLiteral("ev3-upload"));
        return false;
    }
    *path = QDir(base).filePath(QStringLiteral("ev3-upload"));
    return preparePrivateFolder(*path, error);
}

} // namespace studio
