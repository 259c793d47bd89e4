/*
 * Builds an ordered list of places where a picture may lie and loads the first one that decodes,
 * so the order of the list is the priority.
 */
#include "simulation/ViewPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace studio {

namespace {

// The build tree holds CMakeCache.txt one level above the staged programs.
bool runsFromBuildTree()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // The folder two levels up is probed as well, so a program staged one folder deeper still
    // counts.
    return QFileInfo::exists(appDir + QStringLiteral("/../CMakeCache.txt"))
           || QFileInfo::exists(appDir + QStringLiteral("/../../CMakeCache.txt"));
}

} // namespace

QStringList viewPictureCandidates(const QString &fileName, const QStringList &resourcePaths)
{
    QStringList out = resourcePaths;
    out << QCoreApplication::applicationDirPath() + QStringLiteral("/resources/images/") + fileName;
#ifdef KV_SOURCE_DIR
    if (runsFromBuildTree())
        out << QStringLiteral(KV_SOURCE_DIR "/resources/images/") + fileName;
#endif
    return out;
}

QImage loadViewPicture(const QString &fileName, const QStringList &resourcePaths)
{
    for (const QString &path : viewPictureCandidates(fileName, resourcePaths)) {
        QImage image(path);
        // A missing file and one that fails to decode both give a null image, and the search moves
        // on.
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace studio
