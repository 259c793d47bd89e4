/*
 * Joins the path to the source root and, outside developer builds, checks the folder itself or,
 * for a file or missing path, its parent, so a missing file may still yield a path.
 */
#include "translators/SourceTreeFallback.h"

#include <QFileInfo>

#include <unistd.h>

namespace studio {

QString sourceTreeFallback(const QString &relativePath)
{
    const QString path = QStringLiteral(KV_TRANSLATORS_SOURCE_TREE "/") + relativePath;
#ifdef KV_DEV_TRANSLATOR_FALLBACK
    return path;
#else
    const QFileInfo target(path);
    const QFileInfo folder(target.isDir() ? path : target.absolutePath());
    if (!folder.isDir() || folder.ownerId() != uint(::geteuid()))
        return QString();
    if (folder.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return QString();
    return path;
#endif
}

} // namespace studio
