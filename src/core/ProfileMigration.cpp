#include "core/ProfileMigration.h"

#include "core/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace studio {

namespace {

const QString kOrganization = QStringLiteral("Vantreel");
const QString kCurrentApplication = QStringLiteral("Kelvaris");
const QString kCompleteKey = QStringLiteral("migration/v1/complete");
const QString kPathsGroup = QStringLiteral("migration/v1/paths");
const QString kRefusedGroup = QStringLiteral("migration/v1/refused");
const QString kRecentKey = QStringLiteral("projects/recent");
constexpr int kLockWaitMs = 5000;

double g_waitScale = 1.0;

const QStringList &earlierFolderNames()
{
    static const QStringList names = {QStringLiteral("Kelvaris Alpha"), QStringLiteral("Kelvaris Beta"),
                                      QStringLiteral("KelvarisAlpha"), QStringLiteral("KelvarisBeta")};
    return names;
}

const QStringList &settingsSources()
{
    static const QStringList names = {kCurrentApplication, QStringLiteral("KelvarisAlpha"),
                                      QStringLiteral("KelvarisBeta"), QStringLiteral("Kelvaris Alpha"),
                                      QStringLiteral("Kelvaris Beta")};
    return names;
}

const QStringList &mergedSubfolders()
{
    static const QStringList names = {QStringLiteral("Полигоны"), QStringLiteral("drafts"),
                                      QStringLiteral("subprograms"), QStringLiteral("fields")};
    return names;
}

// A dangling link still occupies its name.
bool existsOrLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString pathKey(const QString &path)
{
    return kPathsGroup + QLatin1Char('/') + QString::fromLatin1(path.toUtf8().toHex());
}

// A plain rename that never replaces what arrived meanwhile and never copies.
bool renameNoCopy(const QString &source, const QString &target)
{
    return renameSynced(source, target, nullptr);
}

// A symbolic link is never moved. It is a problem of the first run that
// meets it only, so it cannot keep the migration from ever completing;
// true when it was reported now.
bool refuseLink(const QString &path, QSettings &settings, QStringList &problems)
{
    const QString key = kRefusedGroup + QLatin1Char('/') + QString::fromLatin1(path.toUtf8().toHex());
    if (settings.value(key).toBool())
        return false;
    settings.setValue(key, true);
    problems.append(path);
    return true;
}

QString freeFileName(const QString &folder, const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    for (int n = 1;; ++n) {
        QString name = base + QStringLiteral(" (%1)").arg(n);
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        const QString candidate = joinPath(folder, name);
        if (!existsOrLink(candidate))
            return candidate;
    }
}

QString freeImportFolder(const QString &folder)
{
    for (int n = 1;; ++n) {
        const QString candidate = joinPath(folder, QStringLiteral("Import-%1").arg(n));
        if (!existsOrLink(candidate))
            return candidate;
    }
}

} // namespace

void setMigrationWaitScaleForTests(double scale)
{
    g_waitScale = scale > 0 ? scale : 1.0;
}

QString mapMigratedPath(const QString &path, const MigrationMapping &mapping)
{
    const QString normal = QDir::fromNativeSeparators(path);
    for (const auto &pair : mapping) {
        const QString &old = pair.first;
        if (old.isEmpty())
            continue;
        if (normal == old)
            return pair.second;
        if (normal.size() > old.size() && normal.startsWith(old) && normal.at(old.size()) == QLatin1Char('/'))
            return pair.second + normal.mid(old.size());
    }
    return path;
}

bool recordMigratedPath(const QString &source, const QString &target, const MigrationContext &context)
{
    if (existsOrLink(target) || isLink(source)) {
        context.problems->append(source);
        return false;
    }
    context.settings->setValue(pathKey(source), target);
    context.settings->sync();
    if (context.settings->status() != QSettings::NoError) {
        context.problems->append(source);
        return false;
    }
    if (!renameNoCopy(source, target)) {
        context.problems->append(source);
        return false;
    }
    context.mapping->append({source, target});
    return true;
}

bool migrateFolderTree(const QString &source, const QString &target, QSettings &settings, MigrationMapping &mapping,
                       QStringList &problems)
{
    const MigrationContext context{&problems, &settings, &mapping};
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists() && !sourceInfo.isSymLink())
        return true;
    if (sourceInfo.isSymLink()) {
        refuseLink(source, settings, problems);
        return false;
    }
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() || !sourceInfo.isDir() || (targetInfo.exists() && !targetInfo.isDir())) {
        problems.append(source);
        return false;
    }
    if (!targetInfo.exists())
        return recordMigratedPath(source, target, context);

    bool success = true;
    bool linksLeft = false;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Refused before any folder is made for it.
        if (entry.isSymLink()) {
            if (refuseLink(entry.absoluteFilePath(), settings, problems))
                success = false;
            linksLeft = true;
            continue;
        }
        const QString firstTarget = joinPath(target, name);
        QString entryTarget = firstTarget;
        if (existsOrLink(firstTarget)) {
            if (entry.isDir() && !entry.isSymLink() && mergedSubfolders().contains(name)) {
                if (!migrateFolderTree(entry.absoluteFilePath(), firstTarget, settings, mapping, problems))
                    success = false;
                continue;
            }
            if (entry.isDir()) {
                const QString importFolder = freeImportFolder(target);
                if (!QDir().mkdir(importFolder)) {
                    problems.append(firstTarget);
                    success = false;
                    continue;
                }
                entryTarget = joinPath(importFolder, name);
            } else {
                entryTarget = freeFileName(target, name);
            }
        }
        if (!recordMigratedPath(entry.absoluteFilePath(), entryTarget, context))
            success = false;
    }
    if (!success)
        return false;
    if (linksLeft) {
        // Everything but the links reported before arrived; the folder stays for them.
        mapping.append({source, target});
        return true;
    }
    if (!QDir().rmdir(source)) {
        problems.append(source);
        return false;
    }
    mapping.append({source, target});
    return true;
}

namespace {

// The moves an earlier, interrupted migration recorded and finished.
MigrationMapping recordedMoves(QSettings &current)
{
    MigrationMapping mapping;
    current.beginGroup(kPathsGroup);
    const QStringList recorded = current.childKeys();
    QList<QPair<QString, QString>> earlierMoves;
    for (const QString &key : recorded)
        earlierMoves.append({QString::fromUtf8(QByteArray::fromHex(key.toLatin1())), current.value(key).toString()});
    current.endGroup();
    for (const auto &move : earlierMoves) {
        if (!existsOrLink(move.first) && existsOrLink(move.second))
            mapping.append(move);
    }
    return mapping;
}

QStringList dataLocations()
{
    QStringList locations;
    for (const auto kind :
         {QStandardPaths::AppLocalDataLocation, QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation}) {
        const QString location = QStandardPaths::writableLocation(kind);
        if (!locations.contains(location))
            locations.append(location);
    }
    return locations;
}

// Moves the documents folder and each data folder of every earlier name into the current one.
void migrateFolders(const QString &documents, QSettings &current, MigrationMapping &mapping, QStringList &problems)
{
    const QStringList locations = dataLocations();
    const QString currentDocuments = joinPath(documents, kCurrentApplication);
    for (const QString &name : earlierFolderNames()) {
        const QString oldDocuments = joinPath(documents, name);
        if (migrateFolderTree(oldDocuments, currentDocuments, current, mapping, problems))
            mapping.append({oldDocuments, currentDocuments});
        for (const QString &location : locations) {
            if (location.isEmpty() || QFileInfo(location).fileName() != kCurrentApplication)
                continue;
            const QString old = joinPath(QFileInfo(location).absolutePath(), name);
            if (migrateFolderTree(old, location, current, mapping, problems))
                mapping.append({old, location});
        }
    }
}

// A value as written to the current settings: paths mapped, an earlier recent list merged into the current one.
QVariant migratedValue(const QVariant &value, bool recent, bool isCurrent, const QSettings &current,
                       const MigrationMapping &mapping)
{
    QVariant written = value;
    if (value.typeId() == QMetaType::QStringList || recent) {
        QStringList list = value.toStringList();
        for (QString &element : list)
            element = mapMigratedPath(element, mapping);
        if (recent && !isCurrent) {
            QStringList merged;
            const QStringList all = current.value(kRecentKey).toStringList() + list;
            for (const QString &element : all) {
                if (!merged.contains(element))
                    merged.append(element);
            }
            list = merged;
        }
        written = list;
    } else if (value.typeId() == QMetaType::QString) {
        written = mapMigratedPath(value.toString(), mapping);
    }
    return written;
}

// Copies the settings of every earlier application name, and maps the paths in the current ones.
void migrateSettings(QSettings &current, const MigrationMapping &mapping, QStringList &problems)
{
    for (const QString &application : settingsSources()) {
        const bool isCurrent = application == kCurrentApplication;
        QSettings earlier(QSettings::NativeFormat, QSettings::UserScope, kOrganization, application);
        earlier.setFallbacksEnabled(false);
        QSettings &from = isCurrent ? current : earlier;
        const QStringList keys = from.allKeys();
        for (const QString &key : keys) {
            if (key.startsWith(QLatin1String("migration/")))
                continue;
            const bool recent = key == kRecentKey;
            if (!isCurrent && !recent && current.contains(key))
                continue;
            const QVariant value = from.value(key);
            current.setValue(key, migratedValue(value, recent, isCurrent, current, mapping));
        }
        if (!isCurrent && earlier.status() != QSettings::NoError)
            problems.append(earlier.fileName());
    }
}

} // namespace

QStringList migrateProfile()
{
    QStringList problems;
    QSettings current(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kCurrentApplication);
    current.setFallbacksEnabled(false);
    if (current.value(kCompleteKey).toBool())
        return problems;

    const QString localData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (localData.isEmpty())
        return {QStringLiteral("AppLocalDataLocation")};

    const QString lockFolder = QFileInfo(localData).absolutePath();
    if (!QDir().mkpath(lockFolder))
        return {lockFolder};
    QLockFile lock(joinPath(lockFolder, QStringLiteral("Kelvaris-migration.lock")));
    if (!lock.tryLock(std::max(1, int(kLockWaitMs * g_waitScale))))
        return {lockFolder};

    current.sync();
    if (current.value(kCompleteKey).toBool())
        return problems;

    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");

    MigrationMapping mapping = recordedMoves(current);
    migrateFolders(documents, current, mapping, problems);
    std::stable_sort(mapping.begin(), mapping.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    migrateSettings(current, mapping, problems);

    current.sync();
    if (problems.isEmpty() && current.status() == QSettings::NoError) {
        current.setValue(kCompleteKey, true);
        current.sync();
    }
    if (current.status() != QSettings::NoError)
        problems.append(current.fileName());
    lock.unlock();
    return problems;
}

} // namespace studio
