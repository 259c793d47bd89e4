// The toolchain fingerprint of a desktop build: the compiler and every part
// it uses (cc1plus, as, ld, startup files, libraries), found by -print-*
// queries whose answers are remembered while the studio runs.

#include "builds/BuildInputs.h"
#include "builds/BuildManager.h"
#include "builds/DesktopCache.h"
#include "builds/ProcessTree.h"
#include "core/Localization.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QStandardPaths>
#include <QThread>

#include <memory>

namespace studio {

namespace {

// Answers of the compiler by key, kept until the process ends. An entry is a candidate and no
// more: collectToolFingerprints lists its folders again before using it and overwrites it when
// they have changed. The table has no lock of its own, so its users must stay on one thread at a
// time.
QHash<QByteArray, QJsonObject> &lookupMemo()
{
    static QHash<QByteArray, QJsonObject> memo;
    return memo;
}

// The order of this list matters: queriedPaths pairs query i with answer i. Windows and Linux file
// names are asked for together on either platform. GCC prints a file name back unchanged when it
// can't find the file, and queriedPaths then normally drops that answer, so names foreign to the
// platform do no harm.
QStringList gccQueries(const QStringList &userFlags)
{
    QStringList queries = {"-print-prog-name=cc1plus",
                           "-print-prog-name=as",
                           "-print-prog-name=ld",
                           "-print-file-name=libstdc++.a",
                           "-print-file-name=libgcc.a",
                           "-print-file-name=libgcc_eh.a",
                           "-print-file-name=libc.a",
                           "-print-file-name=libpthread.a",
                           "-print-file-name=libmingw32.a",
                           "-print-file-name=libmingwex.a",
                           "-print-file-name=libstdc++.so",
                           "-print-file-name=libc.so",
                           "-print-file-name=libm.so",
                           "-print-file-name=libws2_32.a",
                           "-print-file-name=libkernel32.a",
                           "-print-file-name=libmsvcrt.a",
                           "-print-file-name=libwinpthread.a",
                           "-print-file-name=crt2.o",
                           "-print-file-name=crtbegin.o",
                           "-print-file-name=crtend.o"};
    // The joined form adds a static and a shared candidate: "-lm" gives queries for libm.a and
    // libm.so. The split form "-l m" adds no query here, but addLibraryFingerprints handles both.
    for (const QString &flag : userFlags) {
        if (flag.startsWith(QLatin1String("-l")) && flag.size() > 2) {
            const QString name = flag.mid(2);
            queries.append(QStringLiteral("-print-file-name=lib%1.a").arg(name));
            queries.append(QStringLiteral("-print-file-name=lib%1.so").arg(name));
        }
    }
    return queries;
}

// Sorting makes the hash independent of the order in which the variables are listed. The zero
// character can't occur inside a variable, so as a separator it keeps "A=1" followed by "B=2"
// distinct from a single "A=1B=2". The whole environment counts, so a change to one variable gives
// a new lookup key.
QByteArray sortedEnvironmentSha256(const QProcessEnvironment &environment)
{
    QStringList entries = environment.toStringList();
    std::sort(entries.begin(), entries.end());
    return QCryptographicHash::hash(entries.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256).toHex();
}

} // namespace

// A path that isn't a file counts as success and adds nothing, which lets callers offer long lists
// of candidates without checking them first. False means that an existing file could not be
// hashed. Entries are keyed by absolute path, so offering a file twice leaves one entry.
bool BuildManager::addToolFingerprint(const QString &path, QJsonObject &fingerprints, QString &error)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return true;
    const QString absolute = info.absoluteFilePath();
    // A hash known for a packaged tool is taken as it is and the file isn't read. An unknown path
    // gives an empty string, which leads to hashing below.
    QString hash = packagedToolHashes.value(absolute);
    if (hash.isEmpty()) {
        QByteArray sha;
        // The second argument forces a fresh read for the compiler itself, even if its metadata
        // hasn't changed. Other files may be answered from the memo in cachedFileSha256.
        if (!cachedFileSha256(absolute, absolute == resolvedCompiler, sha, error))
            return false;
        hash = QString::fromLatin1(sha);
    }
    fingerprints.insert(absolute, hash);
    return true;
}

// Starts the program once per item, with the item as the last argument, and collects the answers
// in the order of items, whichever process ends first. One failure stops the run: failedItem names
// the item, and outputs keeps just the answers before it.
bool BuildManager::runParallel(const QString &program, const QStringList &commonArguments, const QStringList &items,
                               const QProcessEnvironment &environment, const QString &workingFolder, bool parallel,
                               QStringList &outputs, QString &failedItem)
{
    // With parallel set, between one and four processes run together. On 8 threads, 21 items make
    // six batches: five of four and one of a single item. A batch has to end before the next one
    // starts.
    const int batch = parallel ? qBound(1, QThread::idealThreadCount(), 4) : 1;
    outputs.clear();
    for (int first = 0; first < items.size(); first += batch) {
        std::vector<std::unique_ptr<QProcess>> processes;
        // One clock serves the whole batch, so its processes share 3000 ms. If the first takes
        // 2900 ms, the wait for the second is at most 100 ms. With a batch of one, each process
        // has the full time.
        QElapsedTimer clock;
        clock.start();
        const int last = std::min<int>(items.size(), first + batch);
        for (int i = first; i < last; ++i) {
            auto p = std::make_unique<QProcess>();
            useOwnProcessGroup(*p);
            p->setProcessEnvironment(environment);
            p->setWorkingDirectory(workingFolder);
            p->start(program, commonArguments + QStringList{items.at(i)}, QIODevice::ReadOnly);
            processes.push_back(std::move(p));
        }
        for (int i = first; i < last; ++i) {
            QProcess &p = *processes[size_t(i - first)];
            // A process may have ended while an earlier one was waited for, and then no wait is
            // needed. One that is still running after the wait has used up its time and counts as
            // failed, like a failed start, a crash or a nonzero exit code.
            if (p.state() != QProcess::NotRunning)
                p.waitForFinished(int(std::max<qint64>(0, 3000 - clock.elapsed())));
            const bool failed = p.state() != QProcess::NotRunning || p.error() == QProcess::FailedToStart
                                || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0;
            if (failed) {
                // The rest of the batch may still be running, so the whole batch is ended here,
                // before the QProcess objects are destroyed on return.
                for (auto &other : processes)
                    endProcessTree(*other);
                failedItem = items.at(i);
                return false;
            }
            // Console programs print paths in the system's 8-bit encoding. Trimming removes the
            // line end, which would otherwise become part of the file name.
            outputs.append(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed());
        }
    }
    return true;
}

namespace {

// A resolution an earlier run stored at recordPath, if it belongs to key and is whole; otherwise empty.
QJsonObject storedResolution(const QString &recordPath, const QByteArray &key)
{
    // A missing or damaged file reads as an empty object, which fails the key test. The digest is
    // recomputed from the resolution as read, and this works because the compact JSON of equal
    // objects is equal. A record with no folders or no cc1plus answer is refused even if its
    // digest fits, and the caller then asks the compiler again.
    const QJsonObject record = readCacheJson(recordPath);
    const QJsonObject stored = record.value(QStringLiteral("resolution")).toObject();
    if (record.value(QStringLiteral("key")).toString().toLatin1() == key
        && record.value(QStringLiteral("digest")).toString().toLatin1() == jsonSha256(stored)
        && !stored.value(QStringLiteral("directories")).toObject().isEmpty()
        && stored.value(QStringLiteral("paths")).toObject().contains(QStringLiteral("-print-prog-name=cc1plus")))
        return stored;
    return QJsonObject();
}

// A failed write is ignored on purpose: the record only saves time, and without it a later run
// asks the compiler again. The digest covers the resolution alone, while the key is stored beside
// it and compared separately.
void storeResolution(const QString &recordPath, const QByteArray &key, const QJsonObject &resolution)
{
    QDir().mkpath(QFileInfo(recordPath).absolutePath());
    QString ignored;
    writeCacheJson(recordPath,
                   QJsonObject{{QStringLiteral("key"), QString::fromLatin1(key)},
                               {QStringLiteral("resolution"), resolution},
                               {QStringLiteral("digest"), QString::fromLatin1(jsonSha256(resolution))}},
                   ignored);
}

// PATH, the compiler's folder, LIBRARY_PATH and every -L folder.
QStringList linkerSearchFolders(const QProcessEnvironment &env, const QString &compilerFolder,
                                const QStringList &userFlags)
{
    // Relative folders and duplicates stay in the list. queryGccResolution makes the folders
    // absolute, and duplicates merge in the inventory because it is keyed by path.
    QStringList searchFolders = env.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    searchFolders.append(compilerFolder);
    searchFolders += env.value(QStringLiteral("LIBRARY_PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // Both spellings are read: "-L libs" takes the next argument and skips it, "-Llibs" drops the
    // first two characters. A lone "-L" at the end names no folder and is ignored.
    for (int i = 0; i < userFlags.size(); ++i) {
        if (userFlags.at(i) == QLatin1String("-L") && i + 1 < userFlags.size())
            searchFolders.append(userFlags.at(++i));
        else if (userFlags.at(i).startsWith(QLatin1String("-L")) && userFlags.at(i).size() > 2)
            searchFolders.append(userFlags.at(i).mid(2));
    }
    return searchFolders;
}

// The folders of "-print-search-dirs" lines ("name: =a:b").
void addPrintedSearchFolders(const QString &output, QStringList &searchFolders)
{
    // The separator looked for is a colon with a space, so the colon of a drive such as "C:/"
    // isn't mistaken for it. On Linux "libraries: =/usr/lib/:/lib/" gives /usr/lib/ and /lib/. A
    // line without the equals sign, as for the install folder, is taken whole.
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QStringLiteral(": "));
        if (line.trimmed().isEmpty() || at < 0)
            continue;
        QString rest = line.mid(at + 2);
        if (rest.startsWith(QLatin1Char('=')))
            rest.remove(0, 1);
        searchFolders += rest.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    }
}

// The file each query's answer names, by query; a bare program name is looked up on PATH. Each file's folder
// joins searchFolders.
QJsonObject queriedPaths(const QStringList &queries, const QStringList &outputs, const QProcessEnvironment &env,
                         const QString &workingFolder, QStringList &searchFolders)
{
    // Relative PATH entries are resolved against the folder the compiler ran in, not the studio's
    // current folder, so the lookup sees the same places as the compiler did.
    QStringList pathFolders;
    for (const QString &p : env.value(QStringLiteral("PATH")).split(QDir::listSeparator()))
        pathFolders.append(resolvePath(p, workingFolder));
    QJsonObject paths;
    // outputs is one longer than queries, because its last answer belongs to -print-search-dirs.
    // The loop therefore runs over queries and leaves that answer out.
    for (int i = 0; i < queries.size(); ++i) {
        const QString &o = outputs.at(i);
        if (o.isEmpty())
            continue;
        QString found;
        const QString resolved = resolvePath(o, workingFolder);
        // A program answer without a slash, such as "as", means that the compiler would search
        // PATH, so a file of that name in the working folder must not win. An answer that isn't an
        // existing file is tried on PATH as well, and if that finds nothing the query is left out
        // of the result. Other answers are used as resolved paths.
        if ((queries.at(i).startsWith(QLatin1String("-print-prog-name=")) && !o.contains(QLatin1Char('/'))
             && !o.contains(QLatin1Char('\\')))
            || !QFileInfo(resolved).isFile())
            found = QStandardPaths::findExecutable(o, pathFolders);
        else
            found = resolved;
        if (found.isEmpty())
            continue;
        found = QFileInfo(found).absoluteFilePath();
        paths.insert(queries.at(i), found);
        searchFolders.append(QFileInfo(found).absolutePath());
    }
    return paths;
}

// The files a linker may take for -lname.
QStringList libraryFileNames(const QString &name)
{
    // In "-l:name" the colon asks for exactly that file name, so no prefix or suffix is added. For
    // plain "m" the candidates include libm.a, libm.so, m.lib and libm.dll.
    if (name.startsWith(QLatin1Char(':')))
        return {name.mid(1)};
    return {"lib" + name + ".a", "lib" + name + ".so",  "lib" + name + ".dll.a", name + ".dll.a",
            name + ".lib",       "lib" + name + ".lib", name + ".dll",           "lib" + name + ".dll"};
}

} // namespace

// The MSVC compiler's own parts and the libraries it links, found directly or in LIB and /LIBPATH: folders.
bool BuildManager::addMsvcFingerprints(const QStringList &userFlags, const QProcessEnvironment &env,
                                       const QString &compilerFolder, QJsonObject &tools, QString &error)
{
    // These parts are looked for beside the compiler. One that isn't there is skipped by
    // addToolFingerprint, so a toolchain without it still gets a fingerprint.
    for (const char *name : {"c1xx.dll", "c2.dll", "link.exe", "mspdbcore.dll"})
        if (!addToolFingerprint(QDir(compilerFolder).filePath(QLatin1String(name)), tools, error))
            return false;
    QStringList libraries = {"msvcrt.lib",   "msvcprt.lib",  "vcruntime.lib", "ucrt.lib",
                             "oldnames.lib", "kernel32.lib", "ws2_32.lib"};
    // LIB is split at semicolons whatever the platform's list separator is. The prefix "/LIBPATH:"
    // has 9 characters, so mid(9) leaves the folder.
    QStringList folders = env.value(QStringLiteral("LIB")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &flag : userFlags) {
        if (flag.endsWith(QLatin1String(".lib"), Qt::CaseInsensitive))
            libraries.append(flag);
        if (flag.startsWith(QLatin1String("/LIBPATH:"), Qt::CaseInsensitive))
            folders.append(flag.mid(9));
    }
    // A library given by full path, or present in the build folder, is taken at once and the
    // folders aren't searched. Otherwise the search stops at the first folder that holds it. A
    // library found nowhere adds nothing and is no error here.
    for (const QString &library : libraries) {
        const QString direct = resolvePath(library, desktopBuildFolder);
        if (QFileInfo(direct).isFile()) {
            if (!addToolFingerprint(direct, tools, error))
                return false;
            continue;
        }
        for (const QString &folder : folders) {
            const QString candidate = QDir(resolvePath(folder, desktopBuildFolder)).filePath(library);
            if (QFileInfo(candidate).isFile()) {
                if (!addToolFingerprint(candidate, tools, error))
                    return false;
                break;
            }
        }
    }
    return true;
}

// Asks the compiler the queries and where it searches; the answer is the paths found and an inventory of the
// folders searched.
bool BuildManager::queryGccResolution(const QStringList &userFlags, const QStringList &queries,
                                      const QProcessEnvironment &env, const QString &compilerFolder,
                                      const QString &workingFolder, bool isolated, QJsonObject &resolution,
                                      QString &error)
{
    // searchFolders grows in three steps: environment and flags, then the folders the compiler
    // prints, then the folder of each file found. The inventory must come after the last step, or
    // changes in those folders would go unnoticed later.
    QStringList searchFolders = linkerSearchFolders(env, compilerFolder, userFlags);
    QStringList outputs;
    QString failed;
    // The search-folder query goes last so that outputs.last() is its answer and the other answers
    // keep the index of their query. If one query fails there is no partial resolution. The
    // isolated flag also decides whether the queries run in parallel.
    if (!runParallel(resolvedCompiler, userFlags, queries + QStringList{QStringLiteral("-print-search-dirs")}, env,
                     workingFolder, isolated, outputs, failed)) {
        error = Localization::tr("Не удалось проверить состав компилятора 2D: %1").arg(failed);
        return false;
    }
    addPrintedSearchFolders(outputs.last(), searchFolders);
    const QJsonObject paths = queriedPaths(queries, outputs, env, workingFolder, searchFolders);
    // directoryInventory would resolve a relative folder against the studio's current folder, so
    // the folders are made absolute against the compiler's working folder first.
    QStringList resolvedFolders;
    for (const QString &f : std::as_const(searchFolders))
        resolvedFolders.append(resolvePath(f, workingFolder));
    resolution = QJsonObject{{QStringLiteral("paths"), paths},
                             {QStringLiteral("directories"), directoryInventory(resolvedFolders)}};
    return true;
}

// Every file a -l flag may name, in every folder searched.
bool BuildManager::addLibraryFingerprints(const QStringList &userFlags, const QStringList &directories,
                                          QJsonObject &tools, QString &error)
{
    // The linker takes one file per name, but every candidate that exists is hashed. A new or
    // changed file in a folder searched earlier then alters the fingerprint without this code
    // having to know the linker's preferences. Both "-lm" and "-l m" are read, and the split form
    // skips its second argument.
    for (int i = 0; i < userFlags.size(); ++i) {
        QString name;
        if (userFlags.at(i) == QLatin1String("-l") && i + 1 < userFlags.size())
            name = userFlags.at(++i);
        else if (userFlags.at(i).startsWith(QLatin1String("-l")) && userFlags.at(i).size() > 2)
            name = userFlags.at(i).mid(2);
        if (name.isEmpty())
            continue;
        const QStringList candidates = libraryFileNames(name);
        for (const QString &folder : directories)
            for (const QString &candidate : candidates)
                if (!addToolFingerprint(QDir(folder).filePath(candidate), tools, error))
                    return false;
    }
    return true;
}

// Where the parts lie may be remembered, but their contents are checked on every call: the
// resolution holds paths and folder listings, and the hashes are gathered anew through
// addToolFingerprint. After a failure tools may be partly filled and must not be used. The
// environment is read from buildProcess, so it has to be set there before the call.
bool BuildManager::collectToolFingerprints(const QStringList &userFlags, QJsonObject &tools, QString &error)
{
    tools = QJsonObject();
    if (!addToolFingerprint(resolvedCompiler, tools, error))
        return false;
    const QProcessEnvironment env = buildProcess.processEnvironment();
    const QString compilerFolder = QFileInfo(resolvedCompiler).absolutePath();
    if (desktopMsvc)
        return addMsvcFingerprints(userFlags, env, compilerFolder, tools, error);

    const QStringList queries = gccQueries(userFlags);
    // A flag may itself be a file, such as an object file or a library given by path. Its contents
    // belong to the fingerprint, and being added before the key is built they also become part of
    // the key.
    for (const QString &flag : userFlags) {
        const QString resolved = resolvePath(flag, desktopBuildFolder);
        if (QFileInfo(resolved).isFile() && !addToolFingerprint(resolved, tools, error))
            return false;
    }
    // Without user flags a packaged compiler can be asked from its own folder, so the key doesn't
    // depend on the build folder. Only such answers are kept on disk for later runs. The others
    // stay in memory.
    const bool isolated = desktopPackaged && userFlags.isEmpty();
    const QString workingFolder = isolated ? compilerFolder : desktopBuildFolder;
    // At this point tools holds just the compiler and the files named by flags. The key must be
    // built before the resolved parts are added, since they are the answer that the key is meant
    // to find.
    const QJsonObject keyObject{{QStringLiteral("compiler"), tools},
                                {QStringLiteral("workingDirectory"), workingFolder},
                                {QStringLiteral("environment"), QString::fromLatin1(sortedEnvironmentSha256(env))},
                                {QStringLiteral("flags"), QJsonArray::fromStringList(userFlags)},
                                {QStringLiteral("queries"), QJsonArray::fromStringList(queries)}};
    const QByteArray key = jsonSha256(keyObject);
    QJsonObject resolution = lookupMemo().value(key);
    const QString recordPath =
        QDir(userBuildCacheFolder())
            .filePath(QStringLiteral("compiler-lookups/") + QString::fromLatin1(key) + QStringLiteral(".json"));
    if (resolution.isEmpty() && isolated)
        resolution = storedResolution(recordPath, key);
    // The remembered folders are listed again and compared. If libm.a has appeared in a searched
    // folder, the lists differ and the compiler is asked anew, because it might now choose that
    // file. A file changed in place passes this test but gets a different hash below.
    if (!resolution.isEmpty()) {
        const QJsonObject directories = resolution.value(QStringLiteral("directories")).toObject();
        if (directoryInventory(directories.keys()) != directories)
            resolution = QJsonObject();
    }
    if (resolution.isEmpty()) {
        if (!queryGccResolution(userFlags, queries, env, compilerFolder, workingFolder, isolated, resolution, error))
            return false;
        if (isolated)
            storeResolution(recordPath, key, resolution);
    }
    // This also puts a record read from disk into memory and replaces an entry that the folder
    // check has rejected.
    lookupMemo().insert(key, resolution);

    const QJsonObject paths = resolution.value(QStringLiteral("paths")).toObject();
    for (auto it = paths.begin(); it != paths.end(); ++it)
        if (!addToolFingerprint(it.value().toString(), tools, error))
            return false;
    const QStringList directories = resolution.value(QStringLiteral("directories")).toObject().keys();
    return addLibraryFingerprints(userFlags, directories, tools, error);
}

} // namespace studio
