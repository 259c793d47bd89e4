// The desktop build: one object per source in content-addressed caches, a
// program record that lets an unchanged rebuild start no compiler, and
// checks that refuse to publish results of inputs that changed meanwhile.

#include "builds/BuildInputs.h"
#include "core/RobotKinds.h"
#include "builds/BuildManager.h"
#include "builds/DesktopCache.h"
#include "builds/ProcessTree.h"
#include "builds/ToolchainManifest.h"
#include "core/FileWrite.h"
#include "core/Localization.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace studio {

namespace {

QString changedDuringBuild()
{
    return Localization::tr("Исходники изменились во время сборки. Запусти программу ещё раз.");
}

QString newUuid()
{
    // Id128 gives 32 hex digits without braces or dashes, which fit into a file name as they are.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QByteArray environmentSha256(const QProcessEnvironment &environment)
{
    QStringList entries = environment.toStringList();
    // Sorting makes the hash independent of the order in which the variables are listed. The NUL
    // used for joining cannot occur inside an entry, so two different environments do not join to
    // the same text.
    std::sort(entries.begin(), entries.end());
    return QCryptographicHash::hash(entries.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256).toHex();
}

QStringList listSeparated(const QString &value)
{
    // Empty parts are dropped, so an unset variable gives an empty list and not one empty folder
    // name.
    return value.split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

// Per-user caches grow with every environment; keep them bounded once a run.
void pruneUserCachesOnce()
{
    // The flag lives as long as the process: the first desktop build that gets this far prunes,
    // later ones skip it.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString root = userBuildCacheFolder();
    // The limit is 2 GiB, or 2147483648 bytes. That is one more than a 32-bit int holds, so the
    // product starts as qint64. Compiler lookups get a sixteenth of it, 128 MiB.
    const qint64 limit = qint64(2) * 1024 * 1024 * 1024;
    pruneCacheFolder(QDir(root).filePath(QStringLiteral("desktop-objects-v1")), limit);
    pruneCacheFolder(QDir(root).filePath(QStringLiteral("compiler-lookups")), limit / 16);
}

// How many compiles run at once: up to three when preparing or packaged.
int desktopJobLimitFor(bool packaged)
{
    const int threads = QThread::idealThreadCount();
    // Preparing leaves one thread free: 4 threads give 3 jobs and 2 give 1. With 1 thread the
    // value 0 is raised to 1, so a job can still start.
    if (QCoreApplication::arguments().contains(QStringLiteral("--prepare-desktop")))
        return qBound(1, threads - 1, 3);
    // A packaged build uses the threads there are, up to three: 2 threads give 2 jobs, 8 give 3.
    // Other builds compile one source at a time.
    if (packaged)
        return qBound(1, threads, 3);
    return 1;
}

// The compiler as given when it is a file, else as found on the PATH.
QString findDesktopCompiler(const QString &compiler, const QProcessEnvironment &environment)
{
    const QFileInfo given(compiler);
    if (given.isFile())
        return given.absoluteFilePath();
    // The PATH of the build's environment is searched, not this process's own. An empty result
    // means that the compiler was not found.
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QDir::listSeparator());
    return QStandardPaths::findExecutable(compiler, path);
}

// The folders the user's flags and the compiler's environment add to the
// include path.
QStringList userIncludeFolders(const QStringList &userFlags, const QString &buildFolder, const QProcessEnvironment &env,
                               bool msvc)
{
    QStringList includeFolders;
    for (int i = 0; i < userFlags.size(); ++i) {
        const QString &flag = userFlags.at(i);
        if ((flag == QLatin1String("-I") || flag == QLatin1String("-isystem") || flag == QLatin1String("-iquote")
             || flag == QLatin1String("/I"))
            && i + 1 < userFlags.size()) {
            // The folder is a separate argument here, and ++i steps over it so that it is not read
            // as a flag itself. Relative folders are resolved from the build folder because the
            // compiler runs there.
            includeFolders.append(resolvePath(userFlags.at(++i), buildFolder));
        } else if ((flag.startsWith(QLatin1String("-I")) || flag.startsWith(QLatin1String("/I"))) && flag.size() > 2) {
            // The attached form: "-Iinc" gives "inc". A lone "-I" at the end of the list has no
            // folder and adds nothing.
            includeFolders.append(resolvePath(flag.mid(2), buildFolder));
        }
    }
    includeFolders += listSeparated(env.value(QStringLiteral("CPATH")));
    includeFolders += listSeparated(env.value(QStringLiteral("CPLUS_INCLUDE_PATH")));
    // INCLUDE is split at ';' whatever list separator the platform uses.
    if (msvc)
        includeFolders += env.value(QStringLiteral("INCLUDE")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return includeFolders;
}

// The folders whose headers the program's own sources may include.
QStringList projectFoldersOf(const QString &sourceFolder, const QStringList &sources, const QStringList &runtimeList,
                             const QMap<QString, QString> &wrappedSourceFolders)
{
    // Repeated folders do no harm, since inventoryFolders visits a folder once.
    QStringList projectFolders = {sourceFolder};
    for (const QString &source : sources) {
        const QString absolute = QFileInfo(source).absoluteFilePath();
        // The runtime list holds absolute paths, so the comparison needs one too. The wrapped
        // folders below are keyed by the path just as it stands in sources.
        if (runtimeList.contains(absolute))
            continue;
        projectFolders.append(QFileInfo(absolute).absolutePath());
        // A wrapped source is compiled from another place than its original, so the original's
        // folder is listed too: its headers can also be included.
        if (wrappedSourceFolders.contains(source))
            projectFolders.append(wrappedSourceFolders.value(source));
    }
    return projectFolders;
}

// One source's compile arguments; the program's own sources (not the
// runtime's) see its folders and the ports header and are checked.
QStringList desktopCompileArguments(bool msvc, bool runtime, const QString &runtimeFolder, const QString *wrappedFolder,
                                    const QString &sourceFolder, const QString &portsHeader,
                                    const QStringList &userFlags)
{
    QStringList arguments;
    if (msvc) {
        arguments = {QStringLiteral("/nologo"),
                     QStringLiteral("/std:c++17"),
                     QStringLiteral("/EHsc"),
                     QStringLiteral("/utf-8"),
                     QStringLiteral("/W3"),
                     QStringLiteral("/MD"),
                     QStringLiteral("/I") + runtimeFolder};
    } else {
        arguments = {QStringLiteral("-std=c++17"), QStringLiteral("-O0"), QStringLiteral("-g0"),
                     QStringLiteral("-pthread"),   QStringLiteral("-I"),  runtimeFolder};
    }
    if (!runtime) {
        // With -iquote the folder serves includes in quotes but not those in angle brackets, so a
        // student's header cannot hide a system header of the same name. The MSVC branch uses a
        // plain /I.
        if (wrappedFolder)
            arguments += msvc ? QStringList{QStringLiteral("/I") + *wrappedFolder}
                              : QStringList{QStringLiteral("-iquote"), *wrappedFolder};
        // The ports header is forced in ahead of the source's first line, so the source needs no
        // include of its own for it.
        arguments += msvc ? QStringList{QStringLiteral("/I") + sourceFolder, QStringLiteral("/FI") + portsHeader}
                          : QStringList{QStringLiteral("-I"), sourceFolder, QStringLiteral("-include"), portsHeader};
        // The program's own code reports a zero divisor, INT_MIN / -1, a float
        // converted to an integer that cannot hold it and an index past a
        // fixed-size array through the runtime, with the line;
        // its arithmetic otherwise wraps, unchecked. Its line tables give a
        // stack overflow its line.
        if (!msvc)
            arguments +=
                {QStringLiteral("-fwrapv"),
                 QStringLiteral("-fsanitize=integer-divide-by-zero,signed-integer-overflow,float-cast-overflow,bounds"),
                 QStringLiteral("-g1")};
    }
    // The user's flags come last because with GCC and Clang the later of two conflicting options
    // wins: a user's -O2 overrides the -O0 above.
    arguments += userFlags;
    return arguments;
}

} // namespace

void BuildManager::trace(const char *label)
{
    // The variable's presence decides, not its value. The number printed is the time in
    // milliseconds since traceClock was last started.
    if (qEnvironmentVariableIsSet("KELVARIS_BUILD_TRACE"))
        qInfo().noquote() << QLatin1String(label) << traceClock.elapsed();
}

bool BuildManager::memoizedFileSha256(const QString &path, QByteArray &sha256, QString &error)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A remembered hash is returned without looking at the file again. It holds until the memo is
    // cleared, which happens at the start of a build and after each compile. Checks that must see
    // the disk as it is now call buildFileSha256 directly.
    const auto it = fileHashMemo.constFind(absolute);
    if (it != fileHashMemo.constEnd()) {
        sha256 = *it;
        return true;
    }
    // A failed hash is not remembered, so the next call tries the file again.
    if (!buildFileSha256(absolute, sha256, error))
        return false;
    fileHashMemo.insert(absolute, sha256);
    return true;
}

bool BuildManager::hashJobDependencies(DesktopCompileJob &job, const QStringList &paths, QString &error)
{
    // The source and its extra files are added to whatever list comes in. With an empty list, as
    // before a first compile, the hash therefore still covers them.
    QStringList all = paths;
    all.append(job.source);
    all += job.extraDependencies;
    QSet<QString> seen;
    QJsonObject dependencies;
    for (const QString &path : std::as_const(all)) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const QString resolved = resolvePath(path, desktopBuildFolder);
        QByteArray sha;
        // A recorded header that has since been deleted ends up here. reuseCachedObject takes the
        // failure as a miss, not as the end of the build.
        if (!memoizedFileSha256(resolved, sha, error))
            return false;
        dependencies.insert(resolved, QString::fromLatin1(sha));
    }
    // The job is changed after the whole list has been hashed, so a failed call leaves its earlier
    // dependencies and input hash in place.
    job.dependencies = dependencies;
    // Both objects are stored with sorted keys, so the order in which the compiler listed the
    // headers does not change the hash.
    job.inputHash = jsonSha256(
        QJsonObject{{QStringLiteral("context"), job.context}, {QStringLiteral("dependencies"), dependencies}});
    return true;
}

bool BuildManager::inventoryFolders(const QStringList &folders, QJsonObject &inventory, bool withHashes, QString &error)
{
    inventory = QJsonObject();
    QSet<QString> visited;
    QStringList work = folders;
    const QString runtime = QDir::cleanPath(QFileInfo(desktopRuntimeFolder).absoluteFilePath());
    while (!work.isEmpty()) {
        const QString folder = QDir::cleanPath(QFileInfo(work.takeLast()).absoluteFilePath());
        // The build folder and the object cache are left out because the build writes there
        // itself; its own output would change the inventory from one run to the next.
        if (visited.contains(folder) || folder == desktopBuildFolder || folder == objectCacheRoot)
            continue;
        visited.insert(folder);
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            // Linked folders are not entered, so a link to a parent cannot make the walk endless.
            // A link to a header file is still listed, since isFile() follows it.
            if (entry.isDir() && !entry.isSymLink()) {
                const QString relative = QDir(runtime).relativeFilePath(entry.absoluteFilePath());
                // With hashes, these three runtime folders are passed over. Their headers still
                // count for a source that includes them, through the dependencies its compiler
                // reports.
                if (withHashes
                    && (relative == QLatin1String("quelta") || relative == QLatin1String("quelta3d")
                        || relative == QLatin1String("vex/sdk")))
                    continue;
                if (entry.fileName() == QLatin1String("CMakeFiles") || entry.fileName() == QLatin1String(".git"))
                    continue;
                work.append(entry.absoluteFilePath());
            } else if (entry.isFile() && isHeaderFile(entry.fileName())) {
                if (withHashes) {
                    QByteArray sha;
                    if (!memoizedFileSha256(entry.absoluteFilePath(), sha, error))
                        return false;
                    inventory.insert(entry.absoluteFilePath(), QString::fromLatin1(sha));
                } else {
                    // Here the name alone counts. A new header can hide one that is found later on
                    // the include path, which the dependency list of an earlier compile cannot
                    // show. Changed content is caught through the dependency hashes.
                    inventory.insert(entry.absoluteFilePath(), true);
                }
            }
        }
    }
    return true;
}

void BuildManager::resetDesktopBuild(const QString &runtimeFolder, const QString &buildFolderPath, bool packaged)
{
    traceClock.start();
    step = DesktopCompiling;
    // A new number for each build lets callbacks queued by an earlier one notice that they are out
    // of date and do nothing.
    ++desktopGeneration;
    desktopJobs.clear();
    nextDesktopJob = 0;
    desktopPackaged = packaged;
    desktopJobLimit = desktopJobLimitFor(packaged);
    // Files may have been edited since the last build, so hashes remembered from it must not be
    // used.
    fileHashMemo.clear();
    linkRecord = QJsonObject();
    runtimeArchive = QJsonObject();
    pendingProgramPath.clear();
    // Absolute and cleaned, because inventoryFolders compares folders with these as text;
    // "/b/./out" would not match "/b/out".
    desktopBuildFolder = QDir::cleanPath(QFileInfo(buildFolderPath).absoluteFilePath());
    desktopRuntimeFolder = QDir::cleanPath(QFileInfo(runtimeFolder).absoluteFilePath());
    objectCacheRoot = QDir::cleanPath(QDir(userBuildCacheFolder()).filePath(QStringLiteral("desktop-objects-v1")));
    programRecordPath = QDir(desktopBuildFolder).filePath(QStringLiteral("studio-desktop-program.json"));
}

// Finds the compiler and sets up the build process's environment and folder.
bool BuildManager::setUpDesktopCompiler(const QString &compiler, const QProcessEnvironment &environment,
                                        const QStringList &userFlags, bool packaged, QProcessEnvironment &env)
{
    resolvedCompiler = findDesktopCompiler(compiler, environment);
    if (resolvedCompiler.isEmpty()) {
        failDesktopBuild(Localization::tr("Не найден компилятор 2D: %1").arg(compiler));
        return false;
    }
    const QString compilerName = QFileInfo(resolvedCompiler).fileName();
    // "cl.exe" is matched in any case, since Windows file names ignore it. The result selects
    // flags, object suffix and the way dependencies are read throughout the build.
    desktopMsvc =
        compilerName.compare(QLatin1String("cl.exe"), Qt::CaseInsensitive) == 0 || compilerName == QLatin1String("cl");

    env = environment;
    // Taken out before the environment is hashed, so this variable neither reaches the compiler
    // nor changes the cache keys.
    env.remove(QStringLiteral("force_s3tc_enable"));
    // With the PATH cut down to the compiler's own folder, the environment hash of a packaged
    // build does not change with the user's PATH.
    if (packaged && !desktopMsvc && userFlags.isEmpty())
        env.insert(QStringLiteral("PATH"), QDir::toNativeSeparators(QFileInfo(resolvedCompiler).absolutePath()));
    // Makes cl print English messages, which shownIncludes relies on to recognise the "Note:
    // including file:" lines.
    if (desktopMsvc)
        env.insert(QStringLiteral("VSLANG"), QStringLiteral("1033"));
    // newCompileProcess copies its environment from buildProcess, so this has to be set before the
    // first compile starts.
    buildProcess.setProcessEnvironment(env);
    buildProcess.setWorkingDirectory(desktopBuildFolder);
    desktopUserFlags = userFlags;
    return true;
}

// The context every object's cache key holds: the tools, the environment and the header inventories; also
// lists the runtime's sources.
bool BuildManager::fingerprintDesktopContext(const QProcessEnvironment &env, const QStringList &sources,
                                             const QString &sourceFolder, const QString &portsHeader,
                                             const QStringList &userFlags, bool packaged, QStringList &runtimeList)
{
    QString error;
    QJsonObject tools;
    // Relies on setUpDesktopCompiler having resolved the compiler; the same resolved path goes
    // into the context below.
    if (!collectToolFingerprints(userFlags, tools, error)) {
        failDesktopBuild(error);
        return false;
    }
    trace("Desktop tool fingerprint ms");
    // This object is part of the context of each job and of the link record. A change to one value
    // therefore gives new keys for the objects and a new link; old entries are not found again.
    desktopContext = QJsonObject{
        {QStringLiteral("format"), QStringLiteral("kelvaris-desktop-objects")},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("compiler"), resolvedCompiler},
        {QStringLiteral("tools"), tools},
        {QStringLiteral("portable"), packaged},
        {QStringLiteral("bundleManifestSha256"), packaged ? manifestSha256 : QString()},
        {QStringLiteral("environmentSha256"), QString::fromLatin1(environmentSha256(env))},
    };
    // Runtime headers count by content, and each job's context holds them. One edited header among
    // them recompiles the program's sources as well as the runtime's.
    if (!inventoryFolders({desktopRuntimeFolder}, runtimeHeaderHashes, true, error)) {
        failDesktopBuild(error);
        return false;
    }
    for (const QString &s : runtimeSources(desktopRuntimeFolder))
        runtimeList.append(QFileInfo(s).absoluteFilePath());
    if (packaged && !desktopMsvc && userFlags.isEmpty()) {
        // Asked for just when the user set no flags, since other flags could ask for a differently
        // compiled runtime. An empty answer means that the runtime's sources are compiled here.
        runtimeArchive = prebuiltDesktopRuntime(desktopRuntimeFolder, manifestSha256, runtimeList, runtimeHeaderHashes);
        if (!runtimeArchive.isEmpty())
            desktopContext.insert(QStringLiteral("runtimeArchive"), runtimeArchive);
    }

    // These headers stay out of desktopContext and are added to the program's own jobs later.
    // Runtime objects can thus be shared between projects whose headers differ.
    if (!inventoryFolders(projectFoldersOf(sourceFolder, sources, runtimeList, wrappedSourceFolders), projectHeaders,
                          false, error)) {
        failDesktopBuild(error);
        return false;
    }

    QJsonObject includeInventory;
    // A header that appears in a folder added by flags or environment changes the key for runtime
    // sources too, because they are compiled with the same flags.
    if (!inventoryFolders(userIncludeFolders(userFlags, desktopBuildFolder, env, desktopMsvc), includeInventory, false,
                          error)) {
        failDesktopBuild(error);
        return false;
    }
    desktopContext.insert(QStringLiteral("includeInventory"), includeInventory);

    QByteArray portsSha;
    if (!memoizedFileSha256(portsHeader, portsSha, error)) {
        failDesktopBuild(error);
        return false;
    }
    // The ports header is recorded by its content and not just its name, because it is forced into
    // each of the program's own sources.
    projectHeaders.insert(portsHeader, QString::fromLatin1(portsSha));
    return true;
}

// One compile job per source not taken from a prebuilt runtime, each with its cache key and object folder.
bool BuildManager::planDesktopJobs(const QStringList &sources, const QStringList &runtimeList,
                                   const QString &mainSource, const QString &sourceFolder, const QString &portsHeader,
                                   const QStringList &userFlags)
{
    for (int i = 0; i < sources.size(); ++i) {
        DesktopCompileJob job;
        job.source = QFileInfo(sources.at(i)).absoluteFilePath();
        job.runtime = runtimeList.contains(job.source);
        // Sources already held by the prebuilt runtime get no job, so desktopJobs can be shorter
        // than sources.
        if (job.runtime && !runtimeArchive.isEmpty())
            continue;
        // The order of sources matters: the first is tied to mainSource. That file is hashed as an
        // input of the first job even when the compiler does not list it. Other wrapped sources
        // get their original file in the same way.
        if (i == 0)
            job.extraDependencies = {QFileInfo(mainSource).absoluteFilePath()};
        else if (wrappedSourceOrigins.contains(sources.at(i)))
            job.extraDependencies = {wrappedSourceOrigins.value(sources.at(i))};
        // Looked up by the path as given, not by the absolute one. The pointer passed below is
        // null for a source that is not wrapped and is used during that call alone.
        const auto wrapped = wrappedSourceFolders.constFind(sources.at(i));
        job.arguments = desktopCompileArguments(desktopMsvc, job.runtime, desktopRuntimeFolder,
                                                wrapped == wrappedSourceFolders.cend() ? nullptr : &*wrapped,
                                                sourceFolder, portsHeader, userFlags);
        job.context = QJsonObject{{QStringLiteral("build"), desktopContext},
                                  {QStringLiteral("source"), job.source},
                                  {QStringLiteral("arguments"), QJsonArray::fromStringList(job.arguments)},
                                  {QStringLiteral("headers"), runtimeHeaderHashes}};
        if (!job.runtime)
            job.context.insert(QStringLiteral("projectHeaders"), projectHeaders);
        // The key covers how a source is compiled but not its current text. Successive versions of
        // one file therefore share a folder, and object.json there says which inputs the recorded
        // object belongs to.
        const QString key = QString::fromLatin1(jsonSha256(job.context).left(32));
        // Runtime objects go to the user's cache, where other projects find them; the program's
        // own stay below its build folder.
        job.objectFolder = job.runtime ? QDir(objectCacheRoot).filePath(key)
                                       : QDir(desktopBuildFolder).filePath(QStringLiteral(".desktop-objects/") + key);
        job.objectRecordPath = QDir(job.objectFolder).filePath(QStringLiteral("object.json"));
        // The compiler does not create the folder of its output file, so it has to exist before
        // the job runs.
        if (!QDir().mkpath(job.objectFolder)) {
            failDesktopBuild(Localization::tr("Не удалось создать папку кэша 2D: %1").arg(job.objectFolder));
            return false;
        }
        desktopJobs.append(job);
    }
    return true;
}

void BuildManager::buildDesktop(const QString &compiler, const QStringList &sources, const QString &runtimeFolder,
                                const QString &mainSource, const QString &portsHeader, const QString &sourceFolder,
                                const QString &buildFolderPath, const QProcessEnvironment &environment,
                                const QStringList &userFlags, bool packaged)
{
    // Comes first because the later steps rely on the folders it sets, and because
    // failDesktopBuild walks the job list, which must not hold jobs of an earlier build.
    resetDesktopBuild(runtimeFolder, buildFolderPath, packaged);
    QProcessEnvironment env;
    if (!setUpDesktopCompiler(compiler, environment, userFlags, packaged, env))
        return;
    QStringList runtimeList;
    if (!fingerprintDesktopContext(env, sources, sourceFolder, portsHeader, userFlags, packaged, runtimeList))
        return;
    if (!planDesktopJobs(sources, runtimeList, mainSource, sourceFolder, portsHeader, userFlags))
        return;
    // Set before tryCachedDesktopProgram, which compares these flags with the recorded ones.
    desktopLinkFlags = desktopMsvc ? QStringList{QStringLiteral("/nologo"), QStringLiteral("/MD")}
                                   : QStringList{QStringLiteral("-pthread")};
    // Linked statically, the program starts without the compiler's shared libraries, whose folder
    // need not be on the user's PATH.
    if (packaged && !desktopMsvc)
        desktopLinkFlags +=
            {QStringLiteral("-static"), QStringLiteral("-static-libgcc"), QStringLiteral("-static-libstdc++")};

    trace("Desktop context and header fingerprint ms");
    emit output(Localization::tr("\nСборка для 2D-модели\nКомпилятор: %1\n").arg(resolvedCompiler));
    pruneUserCachesOnce();
    if (!tryCachedDesktopProgram())
        startDesktopJobs();
}

bool BuildManager::tryCachedDesktopProgram()
{
    const QJsonObject record = readCacheJson(programRecordPath);
    if (record.value(QStringLiteral("format")).toString() != QLatin1String("kelvaris-desktop-program")
        || record.value(QStringLiteral("schemaVersion")).toInt() != 1)
        return false;
    const QJsonObject compiled = record.value(QStringLiteral("compiledInputs")).toObject();
    // Equal counts, together with the lookup of each job's source below, mean that both sides hold
    // the same sources. A file removed from the project shows in the count, one swapped for
    // another in the lookup.
    if (compiled.size() != desktopJobs.size()
        || record.value(QStringLiteral("linkArguments")).toArray()
               != QJsonArray::fromStringList(desktopLinkFlags + desktopUserFlags))
        return false;
    for (DesktopCompileJob &job : desktopJobs) {
        const QJsonObject entry = compiled.value(job.source).toObject();
        const QJsonObject dependencies = entry.value(QStringLiteral("dependencies")).toObject();
        if (entry.isEmpty() || !dependencies.contains(job.source)
            || entry.value(QStringLiteral("contextSha256")).toString().toLatin1() != jsonSha256(job.context))
            return false;
        QString error;
        // The hashing works on a copy, so a mismatch leaves the real job untouched for the normal
        // build that follows.
        DesktopCompileJob probe = job;
        // The recorded files are hashed as they are now. The comparison also fails when the record
        // lacks one of the job's extra files, since hashJobDependencies adds those to the list.
        if (!hashJobDependencies(probe, dependencies.keys(), error) || probe.dependencies != dependencies)
            return false;
    }
    QByteArray binary;
    QString error;
    // The program file itself is hashed too, so one that was replaced or cut short since the
    // record was written is built again.
    if (!QFileInfo::exists(artifactPath) || !buildFileSha256(artifactPath, binary, error)
        || binary != record.value(QStringLiteral("binarySha256")).toString().toLatin1())
        return false;
    useCachedDesktopProgram();
    return true;
}

void BuildManager::useCachedDesktopProgram()
{
    emit output(Localization::tr("Программа не изменилась. Используется готовая программа для 2D.\n"));
    step = DesktopCached;
    const quint64 generation = desktopGeneration;
    // The success is reported from the event loop, after buildDesktop has returned, just as when a
    // compiler had run. A build that was started or failed in between changes the step or the
    // generation, and the callback then does nothing.
    QTimer::singleShot(0, this, [this, generation] {
        if (step != DesktopCached || generation != desktopGeneration)
            return;
        // The user can cancel before the timer fires; the build then counts as not successful
        // although the program is there. A self-check goes on regardless.
        if (cancelled && !selfCheckPending) {
            step = Idle;
            emit finished(false, artifactPath, Desktop);
            return;
        }
        finishDesktopSuccess();
    });
}

void BuildManager::finishDesktopSuccess()
{
    if (selfCheckPending) {
        // Cleared before the self-check continues, so that a build started from there is not taken
        // for this one.
        selfCheckPending = false;
        stepTimer.stop();
        step = SelfCheckBuild;
        // No process result is at hand here, so zero and NormalExit tell the self-check that its
        // build succeeded.
        continueCompilerSelfCheck(0, QProcess::NormalExit);
        return;
    }
    step = Idle;
    emit finished(true, artifactPath, Desktop);
}

void BuildManager::startDesktopJobs()
{
    if (cancelled) {
        failDesktopBuild(QString());
        return;
    }
    const quint64 generation = desktopGeneration;
    // Called again after each finished compile, this loop fills the free places up to the job
    // limit. Jobs served from the cache take no place and move straight on to the next.
    while (nextDesktopJob < desktopJobs.size() && desktopProcesses.size() < desktopJobLimit) {
        const int index = nextDesktopJob++;
        DesktopCompileJob &job = desktopJobs[index];
        QString error;
        bool recomputed = false;
        if (reuseCachedObject(job, recomputed, error))
            continue;
        // When the recorded dependencies could not be hashed, for example because a header is
        // gone, the job is hashed again from its source and extra files alone. finishDesktopJob
        // compares these hashes after the compile.
        if (!recomputed && !hashJobDependencies(job, {}, error)) {
            failDesktopBuild(error);
            return;
        }
        const QStringList arguments = jobCommandLine(job);
        QProcess *process = newCompileProcess(index);
        desktopProcesses.append(process);
        step = DesktopCompiling;
        emit output(Localization::tr("Компиляция: %1\n").arg(QFileInfo(job.source).fileName()));
        process->start(resolvedCompiler, arguments, QIODevice::ReadWrite);
        // start() can fail within the call and run failDesktopBuild, which empties the list and
        // raises the generation. The loop must then stop; the pointer is just compared, not used.
        if (generation != desktopGeneration || !desktopProcesses.contains(process) || step != DesktopCompiling)
            return;
    }
    // The link waits for the last running compile. It also starts from here directly when the
    // cache held an object for each job.
    if (desktopProcesses.isEmpty() && nextDesktopJob >= desktopJobs.size())
        startDesktopLink();
}

bool BuildManager::reuseCachedObject(DesktopCompileJob &job, bool &recomputed, QString &error)
{
    const QJsonObject record = readCacheJson(job.objectRecordPath);
    const QJsonObject recorded = record.value(QStringLiteral("dependencies")).toObject();
    // Runs even without a usable record: the list is then empty and the job's hash covers its
    // source and extra files. A record that is present but out of date leaves its header list in
    // the job, with today's hashes.
    recomputed = hashJobDependencies(job, recorded.keys(), error);
    const QString object = record.value(QStringLiteral("object")).toString();
    if (record.value(QStringLiteral("format")).toString() == QLatin1String("kelvaris-desktop-object")
        && record.value(QStringLiteral("schemaVersion")).toInt() == 1 && recomputed
        && record.value(QStringLiteral("inputSha256")).toString().toLatin1() == job.inputHash && !object.isEmpty()
        && QDir::cleanPath(QFileInfo(object).absolutePath()) == QDir::cleanPath(job.objectFolder)) {
        QByteArray sha;
        QString hashError;
        // The object must still have the bytes that were recorded. A missing or damaged file is
        // simply compiled again.
        if (memoizedFileSha256(object, sha, hashError)
            && sha == record.value(QStringLiteral("objectSha256")).toString().toLatin1()) {
            job.object = object;
            job.objectHash = sha;
            return true;
        }
    }
    return false;
}

QStringList BuildManager::jobCommandLine(DesktopCompileJob &job) const
{
    // A fresh name per compile keeps two running programs that share the user's cache from writing
    // to the same pending file.
    const QString uuid = newUuid();
    job.pendingObject = QDir(job.objectFolder)
                            .filePath(QStringLiteral("pending-") + uuid
                                      + (desktopMsvc ? QStringLiteral(".obj") : QStringLiteral(".o")));
    job.pendingDepfile = QDir(job.objectFolder).filePath(QStringLiteral("pending-") + uuid + QStringLiteral(".d"));
    QStringList arguments = job.arguments;
    // /showIncludes and -MD both report the headers that were really read, system headers
    // included. The fixed -MT name keeps the object's own path out of the dependency file.
    if (desktopMsvc)
        arguments += {QStringLiteral("/c"), QStringLiteral("/showIncludes"), job.source,
                      QStringLiteral("/Fo") + job.pendingObject};
    else
        arguments += {QStringLiteral("-c"), QStringLiteral("-MD"), QStringLiteral("-MF"),
                      job.pendingDepfile,   QStringLiteral("-MT"), QStringLiteral("studio_object"),
                      job.source,           QStringLiteral("-o"),  job.pendingObject};
    return arguments;
}

QProcess *BuildManager::newCompileProcess(int index)
{
    auto *process = new QProcess(this);
    useOwnProcessGroup(*process);
    // Diagnostics and the /showIncludes lines arrive in one stream, which shownIncludes takes
    // apart later.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(buildProcess.processEnvironment());
    process->setWorkingDirectory(desktopBuildFolder);
    // GCC-style output is passed on as it comes. With MSVC it is held back until the end, because
    // the include notes have to be sorted out of it first.
    if (!desktopMsvc) {
        connect(process, &QProcess::readyRead, this, [this, process] {
            const QByteArray chunk = process->readAll();
            if (!chunk.isEmpty())
                emit output(QString::fromLocal8Bit(chunk));
        });
    }
    connect(process, &QProcess::finished, this, [this, process, index](int code, QProcess::ExitStatus status) {
        // Taken off the list first, since finishDesktopJob can call startDesktopJobs, which counts
        // this list against the job limit and waits for it to be empty before linking.
        desktopProcesses.removeOne(process);
        const QByteArray rest = process->readAll();
        process->deleteLater();
        if (!desktopMsvc && !rest.isEmpty())
            emit output(QString::fromLocal8Bit(rest));
        finishDesktopJob(index, rest, code, status);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        // A process that fails to start sends no finished signal, so it is handled here. After a
        // crash finished still follows, and finishDesktopJob sees the exit status.
        if (e == QProcess::FailedToStart)
            failDesktopBuild(Localization::tr("Не удалось запустить средство сборки: %1").arg(process->errorString()));
    });
    return process;
}

void BuildManager::finishDesktopJob(int index, const QByteArray &processOutput, int exitCode,
                                    QProcess::ExitStatus status)
{
    // A result that arrives once the build has moved to another step, or for an index outside the
    // job list, is dropped.
    if (step != DesktopCompiling || index < 0 || index >= desktopJobs.size())
        return;
    DesktopCompileJob &job = desktopJobs[index];
    bool ok = exitCode == 0 && status == QProcess::NormalExit && !cancelled;
    QString error;
    QStringList dependencies;
    if (!desktopMsvc) {
        QFile depfile(job.pendingDepfile);
        if (depfile.open(QIODevice::ReadOnly))
            dependencies = parseDepfile(depfile.readAll(), desktopBuildFolder);
        // Without a dependency list a later header change would go unnoticed, so a compile that
        // reports none counts as failed.
        if (ok && dependencies.isEmpty()) {
            ok = false;
            error = Localization::tr("Компилятор не создал список зависимостей программы 2D.");
        }
    } else {
        // Runs for a failed compile as well, because this call is also what shows MSVC's error
        // messages to the user.
        dependencies = shownIncludes(processOutput);
    }
    // The memo holds hashes from before the compile. Without clearing it, the comparison below
    // would check those values against themselves.
    fileHashMemo.clear();
    // If a source was saved while the compiler ran, nobody can tell which version the object
    // holds, so it must not enter the cache under either hash.
    if (ok && !dependenciesUnchanged(job)) {
        ok = false;
        error = changedDuringBuild();
    }
    // The job is hashed a second time, now with the headers the compiler reported. This is the
    // hash that the next build will compute from the recorded list.
    if (ok
        && (!hashJobDependencies(job, dependencies, error)
            || !memoizedFileSha256(job.pendingObject, job.objectHash, error)))
        ok = false;
    // After a failed compile the error text is still empty, since the compiler's own messages have
    // already been shown.
    if (!ok) {
        failDesktopBuild(error);
        return;
    }
    const QString finalObject = finalObjectPath(job);
    // placeObject has already ended the build when it returns false, so nothing more is reported
    // here.
    if (!placeObject(job, finalObject))
        return;
    // Cleared because the file now has its final name; failDesktopBuild deletes whatever is still
    // named as pending.
    job.pendingObject.clear();
    QFile::remove(job.pendingDepfile);
    job.pendingDepfile.clear();
    job.object = finalObject;
    const QJsonObject record{{QStringLiteral("format"), QStringLiteral("kelvaris-desktop-object")},
                             {QStringLiteral("schemaVersion"), 1},
                             {QStringLiteral("inputSha256"), QString::fromLatin1(job.inputHash)},
                             {QStringLiteral("dependencies"), job.dependencies},
                             {QStringLiteral("object"), finalObject},
                             {QStringLiteral("objectSha256"), QString::fromLatin1(job.objectHash)}};
    // Written after the object is in place, so the record does not name a file that is yet to
    // come. An interruption in between leaves the earlier record.
    if (!writeCacheJson(job.objectRecordPath, record, error)) {
        failDesktopBuild(error);
        return;
    }
    startDesktopJobs();
}

QStringList BuildManager::shownIncludes(const QByteArray &processOutput)
{
    QStringList dependencies;
    // Takes a path at the start of a line or after ": ", so "Text: C:/inc/a.h" gives "C:/inc/a.h".
    // A diagnostic like "C:/a.cpp(3): error" matches as a whole, but no such file exists, so it is
    // printed as output.
    static const QRegularExpression pathPattern(QStringLiteral("(?:^|: )([A-Za-z]:[\\\\/].*|/.*)$"));
    for (const QByteArray &line : processOutput.split('\n')) {
        const QString s = QString::fromLocal8Bit(line);
        const QString t = s.trimmed();
        if (t.startsWith(QLatin1String("Note: including file:"))) {
            // The path is cut from the raw bytes, not from the decoded text, and
            // decodeDependencyPath does the decoding. The offset is searched in the line because
            // it may start with blanks that the trimmed copy lacks.
            const int at = line.indexOf("Note: including file:") + int(qstrlen("Note: including file:"));
            dependencies.append(decodeDependencyPath(line.mid(at).trimmed(), desktopBuildFolder));
            continue;
        }
        QRegularExpressionMatch m = pathPattern.match(t);
        if (m.hasMatch() && QFileInfo::exists(m.captured(1))) {
            dependencies.append(m.captured(1));
            continue;
        }
        // A second try with the line read as UTF-8, for a path that the local encoding garbled and
        // that was therefore not found.
        m = pathPattern.match(QString::fromUtf8(line).trimmed());
        if (m.hasMatch() && QFileInfo::exists(m.captured(1))) {
            dependencies.append(m.captured(1));
            continue;
        }
        if (!t.isEmpty())
            emit output(s + QLatin1Char('\n'));
    }
    return dependencies;
}

bool BuildManager::dependenciesUnchanged(const DesktopCompileJob &job)
{
    // Compares with the hashes taken before the compile. It reads through the memo, which is why
    // finishDesktopJob clears that just before.
    for (auto it = job.dependencies.begin(); it != job.dependencies.end(); ++it) {
        QByteArray sha;
        QString hashError;
        if (!memoizedFileSha256(it.key(), sha, hashError) || sha != it.value().toString().toLatin1())
            return false;
    }
    return true;
}

QString BuildManager::finalObjectPath(const DesktopCompileJob &job) const
{
    // A name is 32 hex digits of the input hash, a dash and 16 of the object's own. If the same
    // inputs give different bytes, the new object gets another name and does not overwrite the
    // earlier one.
    return QDir(job.objectFolder)
        .filePath(QString::fromLatin1(job.inputHash.left(32)) + QLatin1Char('-')
                  + QString::fromLatin1(job.objectHash.left(16))
                  + (desktopMsvc ? QStringLiteral(".obj") : QStringLiteral(".o")));
}

bool BuildManager::placeObject(DesktopCompileJob &job, const QString &finalObject)
{
    if (QFileInfo::exists(finalObject)) {
        QByteArray existing;
        QString hashError;
        // A file of this name with the same bytes is kept and the new copy dropped. With other
        // bytes it does not match its own name and is replaced.
        if (buildFileSha256(finalObject, existing, hashError) && existing == job.objectHash) {
            QFile::remove(job.pendingObject);
        } else if (!QFile::remove(finalObject) || !renameSynced(job.pendingObject, finalObject, nullptr)) {
            failDesktopBuild(Localization::tr("Не удалось обновить объектный файл программы 2D."));
            return false;
        }
    } else if (!renameSynced(job.pendingObject, finalObject, nullptr)) {
        failDesktopBuild(Localization::tr("Не удалось сохранить объектный файл программы 2D."));
        return false;
    }
    return true;
}

bool BuildManager::recheckAllDependencies(QString &error)
{
    // Uses its own table and not fileHashMemo, whose values may be older than this check. Each
    // file is read once, even when many jobs share it. Two jobs that recorded different versions
    // of one header cannot both match, so such a mix is caught.
    QHash<QString, QByteArray> seen;
    for (const DesktopCompileJob &job : std::as_const(desktopJobs)) {
        for (auto it = job.dependencies.begin(); it != job.dependencies.end(); ++it) {
            auto found = seen.constFind(it.key());
            QByteArray sha;
            if (found != seen.constEnd()) {
                sha = *found;
            } else {
                if (!buildFileSha256(it.key(), sha, error))
                    return false;
                seen.insert(it.key(), sha);
            }
            if (sha != it.value().toString().toLatin1()) {
                error = changedDuringBuild();
                return false;
            }
        }
    }
    return true;
}

bool BuildManager::checkRuntimeArchiveUnchanged(QString &error)
{
    // Nothing to compare when the runtime was compiled from its sources; those are covered by the
    // jobs' dependencies.
    if (runtimeArchive.isEmpty())
        return true;
    QByteArray sha;
    if (!buildFileSha256(runtimeArchive.value(QStringLiteral("path")).toString(), sha, error))
        return false;
    if (sha != runtimeArchive.value(QStringLiteral("sha256")).toString().toLatin1()) {
        error = Localization::tr("Библиотека симулятора изменилась во время сборки. Запусти программу ещё раз.");
        return false;
    }
    return true;
}

void BuildManager::startDesktopLink()
{
    traceClock.restart();
    trace("Desktop object cache validation ms");
    QString error;
    // The objects may come from different moments, some from the cache and some just compiled.
    // This confirms that they all still fit the files on disk before they are joined.
    if (!recheckAllDependencies(error)) {
        failDesktopBuild(error);
        return;
    }
    QJsonArray objects;
    QStringList arguments = desktopLinkFlags;
    for (const DesktopCompileJob &job : std::as_const(desktopJobs)) {
        // The objects are recorded and linked in job order, so a changed order of sources gives
        // another link record.
        objects.append(QJsonObject{{QStringLiteral("path"), job.object},
                                   {QStringLiteral("sha256"), QString::fromLatin1(job.objectHash)}});
        arguments.append(job.object);
    }
    trace("Desktop dependency recheck ms");
    // Kept in a member because finishDesktopLink stores its hash in the program record once the
    // linker has ended.
    linkRecord =
        QJsonObject{{QStringLiteral("build"), desktopContext},
                    {QStringLiteral("objects"), objects},
                    {QStringLiteral("arguments"), QJsonArray::fromStringList(desktopLinkFlags + desktopUserFlags)}};
    // The existing program is used when the same objects would be linked in the same context.
    // Object paths carry the input hash, so an edited source leads to a new link even if its
    // object came out byte for byte the same.
    const QJsonObject record = readCacheJson(programRecordPath);
    if (record.value(QStringLiteral("format")).toString() == QLatin1String("kelvaris-desktop-program")
        && record.value(QStringLiteral("schemaVersion")).toInt() == 1
        && record.value(QStringLiteral("inputSha256")).toString().toLatin1() == jsonSha256(linkRecord)) {
        QByteArray binary;
        QString hashError;
        if (QFileInfo::exists(artifactPath) && buildFileSha256(artifactPath, binary, hashError)
            && binary == record.value(QStringLiteral("binarySha256")).toString().toLatin1()) {
            useCachedDesktopProgram();
            return;
        }
    }
    // The old record goes before the program changes; should the build stop later, no record is
    // left that describes another program.
    if (QFileInfo::exists(programRecordPath) && !QFile::remove(programRecordPath)) {
        failDesktopBuild(Localization::tr("Не удалось обновить кэш готовой программы 2D."));
        return;
    }
    // The linker writes to a name of its own beside the artifact, so the previous program stays
    // usable until finishDesktopLink replaces it.
    pendingProgramPath = artifactPath + QStringLiteral(".pending-") + newUuid();
    if (!checkRuntimeArchiveUnchanged(error)) {
        failDesktopBuild(error);
        return;
    }
    // The archive follows the objects because a Unix-style linker takes from a static library what
    // the files before it still need. Placed first, it could leave symbols unresolved.
    if (!runtimeArchive.isEmpty())
        arguments.append(runtimeArchive.value(QStringLiteral("path")).toString());
    arguments += desktopUserFlags;
    // cl hands everything after /link to the linker, so these arguments have to stand at the very
    // end.
    if (desktopMsvc)
        arguments +=
            {QStringLiteral("/Fe:") + pendingProgramPath, QStringLiteral("/link"), QStringLiteral("ws2_32.lib")};
    else
        arguments += {QStringLiteral("-o"), pendingProgramPath};
    emit output(Localization::tr("Сборка программы…\n"));
    step = DesktopLinking;
    buildProcess.start(resolvedCompiler, arguments, QIODevice::ReadWrite);
}

void BuildManager::finishDesktopLink(int exitCode, QProcess::ExitStatus status)
{
    QString error;
    QByteArray binary;
    // The tests run in this order so that the pending program is hashed just after a successful,
    // uncancelled link. The archive is read again because it could have changed while the linker
    // used it.
    if (exitCode != 0 || status != QProcess::NormalExit || cancelled
        || !buildFileSha256(pendingProgramPath, binary, error) || !checkRuntimeArchiveUnchanged(error)) {
        if (exitCode != 0 || status != QProcess::NormalExit || cancelled)
            error.clear();
        failDesktopBuild(error);
        return;
    }
    // The sources may have been edited during the link. The finished program would then no longer
    // match them and is not published.
    if (!recheckAllDependencies(error)) {
        failDesktopBuild(error);
        return;
    }
    // The old program is removed first and the pending one renamed into its place. Removal can
    // fail while the program is still running, which is why the message asks the user to close it.
    if ((QFileInfo::exists(artifactPath) && !QFile::remove(artifactPath))
        || !renameSynced(pendingProgramPath, artifactPath, nullptr)) {
        failDesktopBuild(Localization::tr("Не удалось заменить готовую программу 2D. Закрой её и повтори запуск."));
        return;
    }
    pendingProgramPath.clear();
    // For each source this keeps what tryCachedDesktopProgram compares: the hash of the context
    // and the list of hashed files. With it the next build can decide without looking at a single
    // object.
    QJsonObject compiled;
    for (const DesktopCompileJob &job : std::as_const(desktopJobs))
        compiled.insert(job.source,
                        QJsonObject{{QStringLiteral("contextSha256"), QString::fromLatin1(jsonSha256(job.context))},
                                    {QStringLiteral("dependencies"), job.dependencies}});
    const QJsonObject record{
        {QStringLiteral("format"), QStringLiteral("kelvaris-desktop-program")},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("inputSha256"), QString::fromLatin1(jsonSha256(linkRecord))},
        {QStringLiteral("binarySha256"), QString::fromLatin1(binary)},
        {QStringLiteral("compiledInputs"), compiled},
        {QStringLiteral("linkArguments"), QJsonArray::fromStringList(desktopLinkFlags + desktopUserFlags)}};
    // Comes last, so that a record appears once its program is in place. If it cannot be written,
    // the build counts as failed.
    if (!writeCacheJson(programRecordPath, record, error)) {
        failDesktopBuild(error);
        return;
    }
    finishDesktopSuccess();
}

void BuildManager::failDesktopBuild(const QString &message)
{
    // The text is empty when the build was cancelled or when the compiler has already shown its
    // own messages.
    if (!message.isEmpty())
        emit output(message + QLatin1Char('\n'));
    // Every compiler with its helpers ends before the pending files go, so
    // nothing writes one again after the build has finished.
    const QList<QProcess *> processes = desktopProcesses;
    desktopProcesses.clear();
    // The connections are cut before the processes are ended, or their finished signals would lead
    // back into finishDesktopJob in the middle of the clean-up.
    for (QProcess *p : processes)
        p->disconnect(this);
    for (QProcess *p : processes) {
        endProcessTree(*p);
        p->deleteLater();
    }
    for (DesktopCompileJob &job : desktopJobs) {
        // Jobs that were completed have an empty path here, so their objects stay in the cache and
        // the next build can take them from there.
        if (!job.pendingObject.isEmpty())
            QFile::remove(job.pendingObject);
        if (!job.pendingDepfile.isEmpty())
            QFile::remove(job.pendingDepfile);
        job.pendingObject.clear();
        job.pendingDepfile.clear();
    }
    if (!pendingProgramPath.isEmpty())
        QFile::remove(pendingProgramPath);
    pendingProgramPath.clear();
    // Tells a startDesktopJobs loop further up the call stack, or a queued callback, that its
    // build is over.
    ++desktopGeneration;
    if (selfCheckPending) {
        selfCheckPending = false;
        stepTimer.stop();
        // The self-check gets the reason through capturedStderr, and -1 with CrashExit as a result
        // that cannot pass for success. In that case finished is not emitted from here.
        capturedStderr.append(message.toUtf8());
        step = SelfCheckBuild;
        continueCompilerSelfCheck(-1, QProcess::CrashExit);
        return;
    }
    step = Idle;
    emit finished(false, artifactPath, Desktop);
}

} // namespace studio
