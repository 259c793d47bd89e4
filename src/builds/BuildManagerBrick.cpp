// The EV3 branch of BuildManager::build: CMake configure (skipped while the
// configure stamp matches) and the compile step, with a cross compiler.

#include "builds/BuildInputs.h"
#include "builds/BuildManager.h"
#include "builds/DesktopCache.h"
#include "builds/TrustedFolder.h"
#include "builds/WslBridge.h"
#include "core/Localization.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

namespace studio {

namespace {

// A ';' inside a path would split CMake's list.
QString cmakeListItem(const QString &path)
{
    QString p = path;
    // With the backslash a folder named "a;b" stays one list item; without it CMake would read the
    // two entries "a" and "b".
    p.replace(QLatin1Char(';'), QStringLiteral("\\;"));
    return p;
}

// Escapes each path first and joins afterwards, so the ';' between items stays a separator.
// Escaping the joined text instead would fold the whole list into one item.
QString cmakeList(const QStringList &paths)
{
    QStringList items;
    for (const QString &p : paths)
        items.append(cmakeListItem(p));
    return items.join(QLatin1Char(';'));
}

// CMake splits lists at ';', and its own modules break when the build folder
// holds '"' or '\\'; control characters do not survive its files either.
QChar cmakeUnsafeCharacter(const QString &path)
{
    // The first offending character is handed back so that the refusal message can name it; a null
    // QChar means that none was found.
    for (const QChar c : path)
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return c;
    return QChar();
}

QString characterName(QChar c)
{
    // A control character has no visible glyph, so it is named by its code, padded to four hex
    // digits: a tab becomes "U+0009".
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return QStringLiteral("U+%1").arg(QString::number(c.unicode(), 16).toUpper(), 4, QLatin1Char('0'));
    return c;
}

// Replaces character for character, so the suffix survives: "my;prog.cpp" becomes "my_prog.cpp".
// Two different names can end up equal, which is why cmakeVisiblePath puts a hash in front of the
// result.
QString withoutUnsafeCharacters(QString name)
{
    for (QChar &c : name)
        if (!cmakeUnsafeCharacter(QString(c)).isNull())
            c = QLatin1Char('_');
    return name;
}

// The path as CMake may see it: unchanged when CMake takes it, otherwise a
// symbolic link to it in the user's cache, named by the path's hash, so the
// same folder always gets the same alias and CMake's cache stays valid.
bool cmakeVisiblePath(const QString &path, QString &visible, QString &error)
{
    const QChar bad = cmakeUnsafeCharacter(path);
    if (bad.isNull()) {
        visible = path;
        return true;
    }
    // One text serves the failures below, because the user's way out is the same whichever step
    // failed: rename the folder or file.
    const QString refusal =
        Localization::tr("Путь «%1» содержит символ «%2», который CMake не принимает; переименуй папку или файл.\n")
            .arg(path, characterName(bad));
    const QString root = QDir(userBuildCacheFolder()).filePath(QStringLiteral("brick-paths"));
    const QFileInfo target(path);
    // The hash covers the text of the path, not the content behind it, so editing a file does not
    // change its alias. Sixteen hex digits keep 64 bits of the digest.
    QString name =
        QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    if (!target.isDir()) {
        // Files keep their name, for the suffix that tells CMake the language.
        name += QLatin1Char('-') + withoutUnsafeCharacters(target.fileName());
    }
    const QString alias = QDir(root).filePath(name);
    // The user's cache folder can itself hold a character CMake rejects. An alias below it would
    // then be no better than the original path, so the build is refused.
    if (!cmakeUnsafeCharacter(alias).isNull() || !QDir().mkpath(root)) {
        error = refusal;
        return false;
    }
    const QFileInfo existing(alias);
    // A link left by an earlier build is reused as long as it still points at the same absolute
    // path.
    if (existing.isSymLink() && existing.symLinkTarget() == target.absoluteFilePath()) {
        visible = alias;
        return true;
    }
    // A link that points elsewhere is removed and made again, while a real file or folder of that
    // name is left alone and ends in the refusal. The link test stands beside exists() because
    // exists() follows links and is false for a dangling one.
    if ((existing.isSymLink() || existing.exists()) && !(existing.isSymLink() && QFile::remove(alias))) {
        error = refusal;
        return false;
    }
    if (!QFile::link(path, alias)) {
        error = refusal;
        return false;
    }
    visible = alias;
    return true;
}

QStringList compilerFolders(const QProcessEnvironment &environment)
{
    // The list runs from the installed toolchain over the source tree's, when one is compiled in,
    // to the PATH. A toolchain folder that fails its check is left out silently and the search
    // goes on with the rest.
    QStringList folders;
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/toolchains/ev3/bin");
    if (isTrustedFolder(installed))
        folders.append(installed);
#ifdef KV_SOURCE_TREE_EV3_TOOLCHAIN
    if (isTrustedFolder(QStringLiteral(KV_SOURCE_TREE_EV3_TOOLCHAIN)))
        folders.append(QStringLiteral(KV_SOURCE_TREE_EV3_TOOLCHAIN));
#endif
    folders += searchPathFolders(environment.value(QStringLiteral("PATH")));
    return folders;
}

// A bare name or relative path is resolved in the build's PATH, so that the
// compiler text matches what CMake keeps in its cache.
QString resolveCompiler(const QString &compiler, const QProcessEnvironment &environment)
{
    if (compiler.isEmpty())
        return compiler;
    const QFileInfo info(compiler);
    // A name with a slash is not looked up in the PATH. An existing file becomes an absolute path,
    // taken from this process's working folder; a missing one is returned as it was given.
    if (compiler.contains(QLatin1Char('/')))
        return info.exists() ? QDir::cleanPath(info.absoluteFilePath()) : compiler;
    // A bare name is searched in the PATH alone, without the toolchain folders that
    // compilerFolders puts first. A name that is not found comes back unchanged.
    const QString found = findInFolders(compiler, searchPathFolders(environment.value(QStringLiteral("PATH"))));
    return found.isEmpty() ? compiler : QDir::cleanPath(found);
}

// The ARM C++ compiler: the one set, the toolchain's under WSL, else the
// first known one found; empty when none is.
QString armCompiler(const QSettings &settings, bool wsl, const QProcessEnvironment &environment)
{
    QString cxx = settings.value(QStringLiteral("compiler/arm")).toString();
    // The setting wins even under WSL. The fixed path is taken without a check here, so under WSL
    // the result is not empty.
    if (cxx.isEmpty() && wsl)
        cxx = QStringLiteral("/opt/pellamy-toolchain/bin/arm-c4ev3-linux-uclibceabi-g++");
    if (cxx.isEmpty()) {
        const QStringList folders = compilerFolders(environment);
        // The order of names counts before the order of folders: the first name found in the last
        // folder is preferred to the second name in the first folder.
        for (const char *name :
             {"arm-c4ev3-linux-uclibceabi-g++", "arm-c4ev3-linux-gnueabi-g++", "arm-linux-gnueabi-g++"}) {
            cxx = findInFolders(QLatin1String(name), folders);
            if (!cxx.isEmpty())
                break;
        }
    }
    return cxx;
}

// The ARM C compiler: the one set, else the C++ compiler's gcc; false when
// the C++ compiler's name has no g++ to replace.
bool armCCompiler(const QSettings &settings, const QString &cxx, bool wsl, const QProcessEnvironment &environment,
                  QString *cc)
{
    *cc = settings.value(QStringLiteral("compiler/armC")).toString();
    if (cc->isEmpty()) {
        // The last "g++" is the one replaced, so that a folder of that name stays intact:
        // "/opt/g++/bin/arm-linux-gnueabi-g++" gives "/opt/g++/bin/arm-linux-gnueabi-gcc". A
        // version suffix after it is kept too. Whether the derived file exists is not checked
        // here.
        const int at = cxx.lastIndexOf(QStringLiteral("g++"));
        if (at < 0)
            return false;
        *cc = cxx;
        cc->replace(at, 3, QStringLiteral("gcc"));
    } else if (!wsl) {
        *cc = resolveCompiler(*cc, environment);
    }
    return true;
}

// The build's paths as CMake is given them.
struct CmakePaths
{
    QString runtime;
    QString buildFolder;
    // Holds the real or aliased folder with a cleaned file name, so the last part can differ from
    // the name on disk. It serves to pass the folder.
    QString source;
    QString wrapper;
    QString header;
    // Each entry is either moved under buildFolder's visible path or aliased on its own.
    QStringList sources;
    QStringList folders;
};

// Paths CMake cannot take reach it through aliases; the wrapper's #line
// still names the real file. Sources in the build folder are named there.
bool cmakeBrickPaths(const QString &runtime, const QString &buildFolder, const QString &absoluteSource,
                     const QString &wrapperPath, const QString &headerPath, const QStringList &sources,
                     const QStringList &folders, CmakePaths &paths, QString &error)
{
    // The student's source is reached through its folder, so the folder gets the alias and not the
    // file.
    QString sourceFolder;
    if (!cmakeVisiblePath(runtime, paths.runtime, error) || !cmakeVisiblePath(buildFolder, paths.buildFolder, error)
        || !cmakeVisiblePath(QFileInfo(absoluteSource).absolutePath(), sourceFolder, error))
        return false;
    // The closing slash keeps a sibling out: "/b/out2/x.cpp" does not count as lying in "/b/out".
    const QString prefix = buildFolder + QLatin1Char('/');
    for (const QString &item : sources) {
        // mid() keeps the slash in front of the rest. For the build folder "/b/a;b", the item
        // "/b/a;b/w.cpp" yields "/w.cpp", which is appended to the folder's alias; no separate
        // alias is made for the file.
        QString visible = item.startsWith(prefix) ? paths.buildFolder + item.mid(buildFolder.size()) : QString();
        if (visible.isEmpty() && !cmakeVisiblePath(item, visible, error))
            return false;
        paths.sources.append(visible);
    }
    for (const QString &item : folders) {
        QString visible;
        if (!cmakeVisiblePath(item, visible, error))
            return false;
        paths.folders.append(visible);
    }
    // Just the file names of the wrapper and the header are kept, so both must lie directly in the
    // build folder.
    paths.wrapper = paths.buildFolder + QLatin1Char('/') + QFileInfo(wrapperPath).fileName();
    paths.header = paths.buildFolder + QLatin1Char('/') + QFileInfo(headerPath).fileName();
    // The runtime's project only takes the folder of this one.
    paths.source = sourceFolder + QLatin1Char('/') + withoutUnsafeCharacters(QFileInfo(absoluteSource).fileName());
    return true;
}

// Removes CMake's cache when it was made for another runtime or compiler;
// false when it stays.
bool clearStaleCmakeCache(const QDir &folder, const QString &cmakeRuntime, const QString &cxx)
{
    QFile cache(folder.filePath(QStringLiteral("CMakeCache.txt")));
    // A cache that cannot be opened counts as absent, as in a first build, and there is nothing to
    // clear.
    if (!cache.open(QIODevice::ReadOnly))
        return true;
    const QString text = QString::fromUtf8(cache.readAll());
    cache.close();
    const QString home = cmakeCacheValue(text, QStringLiteral("CMAKE_HOME_DIRECTORY"));
    const QString cached = cmakeCacheValue(text, QStringLiteral("CMAKE_CXX_COMPILER"));
    // The cached home folder is compared with the visible runtime path, since that is what "-S"
    // receives; the real path would look stale whenever an alias is in use. An entry missing from
    // the cache does not count as a difference.
    const bool stale = (!home.isEmpty() && QDir::cleanPath(home) != QDir::cleanPath(cmakeRuntime + "/brick"))
                       || (!cached.isEmpty() && QDir::cleanPath(cached) != QDir::cleanPath(cxx));
    // CMakeFiles goes together with the cache because CMake keeps its compiler detection results
    // there, and they belong to the old compiler. If the cache file cannot be removed, CMakeFiles
    // is not touched.
    return !stale
           || (QFile::remove(folder.filePath(QStringLiteral("CMakeCache.txt")))
               && removeBuildPath(folder.filePath(QStringLiteral("CMakeFiles"))));
}

QStringList brickConfigureArguments(const CmakePaths &paths, const QString &ninjaPath, const QString &cc,
                                    const QString &cxx, const QString &flags)
{
    // This list is both run and hashed by brickConfigureDigest, so a change to one argument, such
    // as the user's ARM flags, leads to a new configure.
    return {
        QStringLiteral("-S"),
        paths.runtime + QStringLiteral("/brick"),
        QStringLiteral("-B"),
        paths.buildFolder,
        QStringLiteral("-G"),
        QStringLiteral("Ninja"),
        QStringLiteral("-DCMAKE_MAKE_PROGRAM=") + ninjaPath,
        QStringLiteral("-DCMAKE_C_COMPILER=") + cc,
        QStringLiteral("-DCMAKE_CXX_COMPILER=") + cxx,
        QStringLiteral("-DSTUDENT_SOURCE=") + paths.source,
        QStringLiteral("-DSTUDENT_WRAPPER=") + paths.wrapper,
        QStringLiteral("-DSTUDENT_CONFIG_HEADER=") + paths.header,
        QStringLiteral("-DCMAKE_BUILD_TYPE=Release"),
        QStringLiteral("-DPELLAMY_STATIC=ON"),
        QStringLiteral("-DSTUDENT_EXTRA_SOURCES=") + cmakeList(paths.sources),
        QStringLiteral("-DSTUDENT_EXTRA_SOURCE_DIRS=") + cmakeList(paths.folders),
        QStringLiteral("-DCMAKE_CXX_FLAGS=") + flags,
    };
}

// What the configure step's result depends on: CMake, the runtime, the
// build's inputs, the arguments and the runtime's project file.
QString brickConfigureDigest(const QString &cmakePath, const QString &runtime, const QJsonObject &inputs,
                             const QStringList &configure, const QString &projectFile)
{
    // The parts are hashed as a JSON array so that their borders count: "ab","c" and "a","bc" give
    // different digests. Adding, dropping or reordering parts makes existing stamps mismatch,
    // which costs one configure.
    QJsonArray digestParts = {
        cmakePath, runtime, QString(),
        QString::fromLatin1(
            QCryptographicHash::hash(QJsonDocument(inputs).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
                .toHex())};
    for (const QString &a : configure)
        digestParts.append(a);
    QFile project(projectFile);
    // An unreadable project file is no error here; the digest then lacks this part and differs
    // from one made with it.
    if (project.open(QIODevice::ReadOnly))
        digestParts.append(
            QString::fromLatin1(QCryptographicHash::hash(project.readAll(), QCryptographicHash::Sha256).toHex()));
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(digestParts).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

} // namespace

void BuildManager::stopBrick(const QString &text)
{
    // The step goes back to Idle before the signals, since directly connected slots run inside
    // emit and would otherwise still see a build in progress.
    step = Idle;
    emit output(text);
    emit finished(false, QString(), Brick);
}

void BuildManager::requireBrickToolchainSetup(const QString &reason)
{
    step = Idle;
    // A cancelled build still reports its end, but does not ask the user to set up a toolchain.
    if (!cancelled)
        emit brickToolchainSetupRequired(reason, wslSetupCommand());
    emit finished(false, QString(), Brick);
}

// The C++ and C cross compilers of the settings; false, with the build stopped, when one is missing.
bool BuildManager::findBrickCompilers(const QSettings &settings, bool wsl, const QProcessEnvironment &environment,
                                      QString &cxx, QString &cc)
{
    cxx = armCompiler(settings, wsl, environment);
    if (cxx.isEmpty()) {
        requireBrickToolchainSetup(
            Localization::tr("Для программы на кирпиче нужен отдельный ARM/Linux-компилятор EV3. Установи "
                             "локальный комплект или выбери существующий в настройках."));
        return false;
    }
    // Must come before the C compiler is derived, so that the gcc name is built from the resolved
    // g++ path and names the same folder. Under WSL both stay as they were given.
    if (!wsl)
        cxx = resolveCompiler(cxx, environment);
    if (!armCCompiler(settings, cxx, wsl, environment, &cc)) {
        stopBrick(Localization::tr("Для выбранного ARM-компилятора укажи также compiler/armC (C-компилятор).\n"));
        return false;
    }
    return true;
}

bool BuildManager::findBrickBuildTools(const QProcessEnvironment &environment, QString &ninjaPath)
{
    BuildToolContext tools;
    tools.environment = environment;
    // CMake's path is kept in a member because the configure digest and the compile step use it
    // later. Ninja's is needed just once, as an argument to configure, so it goes back to the
    // caller.
    cmakePath = findBuildTool(tools, QStringLiteral("cmake"), QStringLiteral("compiler/cmake"));
    ninjaPath = findBuildTool(tools, QStringLiteral("ninja"), QStringLiteral("compiler/ninja"));
    if (cmakePath.isEmpty() || ninjaPath.isEmpty()) {
        stopBrick(
            Localization::tr("Для сборки EV3 нужны CMake и Ninja. Добавь их в PATH или укажи пути в настройках.\n"));
        return false;
    }
    return true;
}

// Records what the build depends on; when it changed, the ARM build's cache is cleared.
bool BuildManager::storeBrickInputs(const QString &runtime, const QStringList &toolPaths,
                                    const QProcessEnvironment &environment, QJsonObject &inputs)
{
    QString error;
    if (!collectBuildInputs(runtime, toolPaths, QString(), environment, {}, inputs, error)) {
        stopBrick(error + QLatin1Char('\n'));
        return false;
    }
    // storeBuildInputs sets this when it cleared old results; it decides whether the user is told
    // why the coming build takes longer.
    bool removed = false;
    if (!storeBuildInputs(buildFolder, inputs, removed, error)) {
        stopBrick(error);
        return false;
    }
    if (removed)
        emit output(Localization::tr("Библиотека EV3 или инструменты изменились. Обновляем кэш ARM-сборки.\n"));
    return true;
}

// Compiles at once when the project was configured with the same parameters, else configures it first.
void BuildManager::configureOrCompileBrick(const QDir &folder, const QString &runtime, const QJsonObject &inputs,
                                           const QStringList &configure, const QString &projectFile)
{
    // Digest and stamp path are members because the configure process is still running when this
    // method returns.
    configureDigest = brickConfigureDigest(cmakePath, runtime, inputs, configure, projectFile);
    configureStampPath = folder.filePath(QStringLiteral("studio-configure.sha256"));
    // A matching stamp alone is not enough. After clearStaleCmakeCache has removed CMakeCache.txt
    // the old stamp can still lie there, and Ninja cannot run without build.ninja.
    if (QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt")))
        && QFileInfo::exists(folder.filePath(QStringLiteral("build.ninja")))) {
        QFile stamp(configureStampPath);
        if (stamp.open(QIODevice::ReadOnly) && stamp.readAll() == configureDigest.toLatin1()) {
            step = Compile;
            emit output(Localization::tr("Параметры сборки не изменились. Используется кэш ARM-проекта.\n"));
            startBrickCompile();
            return;
        }
    }
    // The old stamp goes before CMake starts. A configure that fails or is killed half way would
    // otherwise leave a stamp that vouches for an unfinished project.
    if (QFileInfo::exists(configureStampPath) && !QFile::remove(configureStampPath)) {
        emit output(Localization::tr("Не удалось обновить кэш параметров ARM-сборки.\n"));
        step = Idle;
        emit finished(false, artifactPath, Brick);
        return;
    }
    step = Configure;
    buildProcess.start(cmakePath, configure, QIODevice::ReadWrite);
}

void BuildManager::buildBrick(const QString &runtimeFolder, const QString &sourcePath, const QString &wrapperPath,
                              const QString &headerPath, const QStringList &sources, const QStringList &folders)
{
    QSettings settings;
    const bool wsl = settings.value(QStringLiteral("compiler/armUseWsl"), false).toBool();
    const QProcessEnvironment environment = wsl ? QProcessEnvironment::systemEnvironment() : buildEnvironment(false);

    QString cxx;
    QString cc;
    if (!findBrickCompilers(settings, wsl, environment, cxx, cc))
        return;

    const QString absoluteSource = QFileInfo(sourcePath).absoluteFilePath();
    // The wrapper's place defines the build folder; the artifact, the CMake cache and the
    // configure stamp all lie in it.
    buildFolder = QFileInfo(wrapperPath).absolutePath();
    artifactPath = QDir(buildFolder).filePath(QStringLiteral("program.elf"));
    if (wsl) {
        stopBrick(Localization::tr(
            "Режим WSL предназначен для Windows. На Linux укажи локальный ARM-компилятор и отключи WSL.\n"));
        return;
    }

    QString ninjaPath;
    if (!findBrickBuildTools(environment, ninjaPath))
        return;
    const QString runtime = QDir::cleanPath(QFileInfo(runtimeFolder).absoluteFilePath());
    const QString projectFile = runtime + QStringLiteral("/brick/CMakeLists.txt");
    // Checked before storeBrickInputs, so a wrong runtime folder ends the build before the
    // recorded inputs and the cache are touched.
    if (!QFileInfo::exists(projectFile)) {
        stopBrick(Localization::tr("Не найден runtime/brick/CMakeLists.txt.\n"));
        return;
    }

    QJsonObject inputs;
    // Inputs are recorded with the real paths; aliases come into play further down, for what CMake
    // is given.
    if (!storeBrickInputs(runtime, {cxx, cc, cmakePath, ninjaPath}, environment, inputs))
        return;

    QString error;
    CmakePaths paths;
    if (!cmakeBrickPaths(runtime, buildFolder, absoluteSource, wrapperPath, headerPath, sources, folders, paths,
                         error)) {
        stopBrick(error);
        return;
    }
    const QDir folder(buildFolder);
    // CMake refuses a build folder whose cache names another source folder, so this has to happen
    // before configure. It needs paths.runtime and therefore runs after the aliases are made.
    if (!clearStaleCmakeCache(folder, paths.runtime, cxx)) {
        stopBrick(Localization::tr(
            "Не удалось обновить служебный кэш ARM-сборки. Закрой другие сборки и повтори попытку.\n"));
        return;
    }
    const QStringList configure = brickConfigureArguments(
        paths, ninjaPath, cc, cxx, settings.value(QStringLiteral("compiler/armFlags")).toString());
    // The compile command is stored now because it may run much later, once the configure process
    // has ended.
    compileProgram = cmakePath;
    compileArguments = {QStringLiteral("--build"),    paths.buildFolder,
                        QStringLiteral("--config"),   QStringLiteral("Release"),
                        QStringLiteral("--parallel"), QStringLiteral("2")};
    buildProcess.setWorkingDirectory(buildFolder);
    buildProcess.setProcessEnvironment(environment);
    brickEnvironment = environment;

    emit output(Localization::tr("\nСборка для EV3 (ARM/Linux%1)\nC++: %2\nC: %3\nCMake: %4\n")
                    .arg(QString(), cxx, cc, cmakePath));

    configureOrCompileBrick(folder, runtime, inputs, configure, projectFile);
}

void BuildManager::startBrickCompile()
{
    // buildProcess is shared with the desktop build, so folder and environment are set again here
    // from the values buildBrick stored. buildBrick must have run first.
    buildProcess.setWorkingDirectory(buildFolder);
    buildProcess.setProcessEnvironment(brickEnvironment);
    buildProcess.start(compileProgram, compileArguments, QIODevice::ReadWrite);
}

} // namespace studio
