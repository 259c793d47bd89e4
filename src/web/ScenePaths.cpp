/*
 * Walks the JSON of a 3D project and returns a copy with its program paths rewritten.
 * rewriteProjectPaths finds the reference objects and hands them to rewriteReference, which offers
 * an absolute path to snapshotReference first, when there is a collector, and then works against
 * the project folder. collectGlbReferences walks the same kind of tree but only gathers names.
 */
#include "web/ScenePaths.h"

#include "projects/BundlePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace studio {

namespace {

bool outsideFolder(const QString &candidate)
{
    // relativeFilePath returns an absolute path for a file on another Windows drive. The slash in
    // the last test matters: "..notes" is a name inside the folder.
    return QDir::isAbsolutePath(candidate) || candidate == QLatin1String("..")
           || candidate.startsWith(QLatin1String("../"));
}

QJsonObject rewriteReference(QJsonObject reference, const QString &path, const QString &folder, bool relative,
                             SnapshotCollector *collector)
{
    // A path already in the wanted form stays, so a second walk changes nothing.
    if (path.isEmpty() || QDir::isRelativePath(path) == relative)
        return reference;
    if (relative && collector) {
        const QString adopted = snapshotReference(*collector, path);
        if (!adopted.isEmpty()) {
            reference.insert(QStringLiteral("path"), adopted);
            return reference;
        }
    }
    const QDir dir(folder);
    // With folder "/p", "/p/a/b.cpp" becomes "a/b.cpp", while "/q/b.cpp" gives "../q/b.cpp" and so
    // stays absolute. Resolving "x/../../b.cpp" cleans to "../b.cpp" and is left alone too.
    const QString candidate = relative ? dir.relativeFilePath(path) : QDir::cleanPath(path);
    if (outsideFolder(candidate))
        return reference;
    reference.insert(QStringLiteral("path"), relative ? candidate : dir.absoluteFilePath(candidate));
    return reference;
}

QString referencePath(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject().value(QLatin1String("path")).toString();
}

} // namespace

QJsonValue rewriteProjectPaths(const QJsonValue &value, const QString &folder, bool relative, bool isReference,
                               SnapshotCollector *collector)
{
    if (value.isArray()) {
        QJsonArray result;
        for (const QJsonValue &element : value.toArray())
            result.append(rewriteProjectPaths(element, folder, relative, false, collector));
        return result;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    const QJsonValue path = object.value(QLatin1String("path"));
    if (isReference && path.isString())
        return rewriteReference(object, path.toString(), folder, relative, collector);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("robotAssets"))
            continue;
        const bool reference = it.key() == QLatin1String("programReference") || it.key() == QLatin1String("reference");
        it.value() = rewriteProjectPaths(it.value(), folder, relative, reference, collector);
    }
    // Must follow the loop, because it looks at the rewritten paths: once a reference is relative
    // to the project, these two keys go; otherwise they stay.
    if (relative
        && (isSafeRelativePath(referencePath(object, "reference"))
            || isSafeRelativePath(referencePath(object, "programReference")))) {
        object.remove(QStringLiteral("source"));
        object.remove(QStringLiteral("snapshot"));
    }
    return object;
}

QString snapshotReference(SnapshotCollector &collector, const QString &path)
{
    const QFileInfo info(path);
    // Links are refused before canonicalFilePath, which would follow them.
    if (!info.isFile() || info.isSymLink())
        return QString();
    const QString canonical = info.canonicalFilePath();
    const QString inside = QDir(collector.scratchFolder).relativeFilePath(canonical);
    if (!inside.startsWith(QLatin1String("scene-")) || !isSafeRelativePath(inside))
        return QString();
    // "scene-1/a.cpp" in the temporary folder gives "programs/3d/scene-1/a.cpp". Without a copies
    // map the reference is still returned, but not recorded.
    const QString reference = QStringLiteral("programs/3d/") + inside;
    if (collector.copies)
        collector.copies->insert(reference, canonical);
    return reference;
}

bool sameProgramFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first == second;
    // A missing file has no canonical path, so cleaned absolute ones are compared.
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

void collectGlbReferences(const QJsonValue &value, QSet<QString> &references)
{
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            collectGlbReferences(element, references);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    const QString glb = object.value(QLatin1String("glbRef")).toString();
    if (!glb.isEmpty())
        references.insert(glb);
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != QLatin1String("robotAssets"))
            collectGlbReferences(it.value(), references);
}

} // namespace studio
