/*
 * Detects when a CMake build folder no longer fits its inputs. collectBuildInputs records SHA-256
 * digests of the runtime's sources and of the build tools in a JSON object. storeBuildInputs
 * compares such an object with the copy kept in the build folder and, if they differ, removes the
 * CMake state before saving the new one. The remaining functions locate build tools, read values
 * from a CMake cache and list the runtime's source files.
 */
#include "builds/BuildInputs.h"

#include "core/FileRead.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/FileWrite.h"
#include "core/ProgramLanguage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace studio {

namespace {

QString tr(const char *text)
{
    return Localization::tr(text);
}

// What storeBuildInputs deletes to force a fresh configure, as names relative to the build folder.
// Other contents of the folder stay.
const QStringList &cmakeStateEntries()
{
    static const QStringList entries = {QStringLiteral("CMakeFiles"),
                                        QStringLiteral("CMakeCache.txt"),
                                        QStringLiteral("build.ninja"),
                                        QStringLiteral(".ninja_deps"),
                                        QStringLiteral(".ninja_log"),
                                        QStringLiteral("cmake_install.cmake"),
                                        QStringLiteral("compile_commands.json"),
                                        QStringLiteral("studio-configure.sha256")};
    return entries;
}

} // namespace

bool buildFileSha256(const QString &path, QByteArray &sha256, QString &error)
{
    QFile file(path);
    QString openError;
    if (!openRegularFile(file, path, &openError)) {
        error = tr("Не удалось прочитать файл сборки %1: %2").arg(path, openError);
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Both the hash call and the file's error state are checked, so a file read in part yields no
    // digest. The output argument is written on success alone.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
        error = tr("Не удалось проверить содержимое файла сборки %1.").arg(path);
        return false;
    }
    sha256 = hash.result().toHex();
    return true;
}

bool isBuildInputFile(const QString &relativePath)
{
    const QString name = QFileInfo(relativePath).fileName();
    // Matched by its whole name, not through the suffix list.
    if (name == QLatin1String("CMakeLists.txt"))
        return true;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // C and C++ sources and headers as the suffix table has them, and the
    // build's own files.
    static const QStringList suffixes =
        programSourceSuffixesOf(ProgramLanguage::Cpp) + programSourceSuffixesOf(ProgramLanguage::C)
        + programHeaderSuffixes(ProgramLanguage::Cpp) + QStringList{"inc", "inl", "in", "cmake", "s", "asm", "xbm"};
    // Just the part after the last dot counts, in lower case: "config.h.in" is tested as "in" and
    // "startup.S" as "s".
    return suffixes.contains(name.mid(dot + 1).toLower());
}

QStringList searchPathFolders(const QString &value)
{
    QStringList folders;
    // Empty parts add no folder, so "/usr/bin::/bin" gives two entries.
    for (const QString &part : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(part);
    return folders;
}

QString findInFolders(const QString &name, const QStringList &folders)
{
    // With an empty folder list, findExecutable would search the process's own PATH, so that case
    // must end here.
    if (folders.isEmpty() || name.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(name, folders);
}

bool collectBuildInputs(const QString &runtimeDirectory, const QStringList &tools, const QString &manifestSha256,
                        const QProcessEnvironment &environment, const QHash<QString, QString> &knownDigests,
                        QJsonObject &inputs, QString &error)
{
    const QDir root(runtimeDirectory);
    QStringList files;
    QDirIterator it(runtimeDirectory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (isBuildInputFile(relative))
            files.append(relative);
    }
    // The directory iterator promises no order; sorting makes the files be read, and the first
    // failure be reported, in the same order each time.
    std::sort(files.begin(), files.end());
    QJsonObject sources;
    for (const QString &relative : files) {
        QByteArray sha;
        if (!buildFileSha256(root.filePath(relative), sha, error))
            return false;
        sources.insert(relative, QString::fromLatin1(sha));
    }

    // A working copy keyed by absolute path. A digest given by the caller is used without reading
    // the file, and a tool listed twice is hashed once.
    QHash<QString, QString> digests = knownDigests;
    const QStringList pathFolders = searchPathFolders(environment.value(QStringLiteral("PATH")));
    QJsonObject toolDigests;
    for (const QString &tool : tools) {
        QString path;
        const QFileInfo info(tool);
        // A tool may be given as a path to a file or as a bare program name; a name is looked up
        // in the PATH of the passed environment.
        if (info.isFile())
            path = info.absoluteFilePath();
        else
            path = findInFolders(tool, pathFolders);
        if (path.isEmpty()) {
            error = tr("Не найден файл инструмента сборки: %1").arg(tool);
            return false;
        }
        // The path is the key both in the digest table and in the record, so it has to be absolute
        // in either case.
        path = QFileInfo(path).absoluteFilePath();
        if (!digests.contains(path)) {
            QByteArray sha;
            if (!buildFileSha256(path, sha, error))
                return false;
            digests.insert(path, QString::fromLatin1(sha));
        }
        toolDigests.insert(path, digests.value(path));
    }

    // Filled after all digests have succeeded, so a failure above leaves the caller's object as it
    // was. The runtime's absolute path is part of the record, so equal sources in another folder
    // still count as changed inputs.
    inputs = QJsonObject();
    inputs.insert(QStringLiteral("format"), QStringLiteral("pellamy-build-inputs"));
    inputs.insert(QStringLiteral("schemaVersion"), 1);
    inputs.insert(QStringLiteral("runtime"), QFileInfo(runtimeDirectory).absoluteFilePath());
    inputs.insert(QStringLiteral("sources"), sources);
    inputs.insert(QStringLiteral("tools"), toolDigests);
    inputs.insert(QStringLiteral("bundleManifestSha256"), manifestSha256);
    return true;
}

bool removeBuildPath(const QString &path)
{
    const QFileInfo info(path);
    // A path that is already gone counts as removed. The extra link test is needed because
    // exists() follows links and is false for a dangling one.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder is removed as a link; a recursive removal is kept for real folders so
    // that it does not reach into the target.
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

bool storeBuildInputs(const QString &buildFolder, const QJsonObject &inputs, bool &cmakeStateRemoved, QString &error)
{
    cmakeStateRemoved = false;
    const QDir folder(buildFolder);
    // QJsonObject keeps its keys sorted, so equal inputs give equal bytes and a plain comparison
    // is enough.
    const QByteArray bytes = QJsonDocument(inputs).toJson(QJsonDocument::Compact);
    const QString path = folder.filePath(QStringLiteral("studio-build-inputs.json"));
    {
        QFile old(path);
        // Unchanged inputs leave the CMake state alone. The enclosing block closes the file before
        // it may be replaced below.
        if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
            return true;
    }
    // Noted before the removal, since afterwards there is nothing left to test. The flag can
    // therefore be true even when the function then fails.
    cmakeStateRemoved = QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt")))
                        || QFileInfo::exists(folder.filePath(QStringLiteral("build.ninja")))
                        || QFileInfo::exists(folder.filePath(QStringLiteral("CMakeFiles")));
    // The state goes before the new record is written. If a removal fails, the old record still
    // differs from the inputs, and the next call tries again; with the order reversed, stale state
    // would pass as current.
    for (const QString &entry : cmakeStateEntries()) {
        if (!removeBuildPath(folder.filePath(entry))) {
            error = tr("Не удалось обновить служебный кэш ARM-сборки. Закрой другие сборки и повтори попытку.\n");
            return false;
        }
    }
    QString why;
    if (!writeFileAtomically(path, bytes, &why)) {
        error = tr("Не удалось сохранить проверку содержимого ARM-библиотеки.\n") + why + QLatin1Char('\n');
        return false;
    }
    return true;
}

QString findBuildTool(const BuildToolContext &context, const QString &program, const QString &settingsKey)
{
    // A packaged program takes the tool from its manifest alone; an entry that is absent gives an
    // empty string, with no search elsewhere.
    if (context.packaged)
        return context.manifestSection.value(program).toString();
    // Otherwise a path from the settings wins and is returned as written. After it come PATH, the
    // CMake and Ninja folders of Visual Studio if its variable is set, and last the program's own
    // tools folder.
    const QString configured = QSettings().value(settingsKey).toString();
    if (!configured.isEmpty())
        return configured;
    QStringList folders = searchPathFolders(context.environment.value(QStringLiteral("PATH")));
    const QString vs = context.environment.value(QStringLiteral("VSINSTALLDIR"));
    if (!vs.isEmpty()) {
        folders.append(QDir(vs).filePath(QStringLiteral("Common7/IDE/CommonExtensions/Microsoft/CMake/CMake/bin")));
        folders.append(QDir(vs).filePath(QStringLiteral("Common7/IDE/CommonExtensions/Microsoft/CMake/Ninja")));
    }
    folders.append(applicationFolder() + QStringLiteral("/tools"));
    return findInFolders(program, folders);
}

QString cmakeCacheValue(const QString &cacheText, const QString &name)
{
    // Cache lines read NAME:TYPE=VALUE. The type stops at the first equals sign, so
    // "FLAGS:STRING=-DX=1" gives "-DX=1". The name is escaped because it may hold characters
    // special to a pattern, and the multiline option lets the anchors match at each line.
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(name)
                                         + QStringLiteral(":[^=]*=(.*)$"),
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(cacheText);
    // An absent name and an empty value both give an empty string.
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QStringList runtimeSources(const QString &runtimeDirectory)
{
    const QDir root(runtimeDirectory);
    // These two are listed whether or not they exist, while the sources below are added if they
    // are present.
    QStringList sources = {root.filePath(QStringLiteral("runtime.cpp")), root.filePath(QStringLiteral("launcher.cpp"))};
    for (const char *name : {"screen.cpp", "screen_api.cpp", "extra_api.cpp", "device_config.cpp", "sensor_api.cpp"}) {
        const QString path = root.filePath(QLatin1String(name));
        if (QFileInfo::exists(path))
            sources.append(path);
    }
    return sources;
}

} // namespace studio
