/*
 * Accepts a folder by the directory its links finally lead to: the real user must own it, with
 * group and others denied writing.
 */
#include "builds/TrustedFolder.h"

#include <QFileInfo>

#include <unistd.h>

namespace studio {

bool isTrustedFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    const QFileInfo real(info.canonicalFilePath());
    if (real.ownerId() != ::getuid())
        return false;
    return !(real.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace studio
