/*
 * Decides whether a packaged compiler kit can be used and describes it to the builds.
 * readToolchainManifest loads the manifest through a cache, checks the target's validation record
 * and then its required files, and returns the target's section with full tool paths and the
 * manifest's digest. That digest ties the rest together: check records are stored under it, and a
 * prebuilt desktop runtime is accepted only when its proof names it. The cache is process-wide,
 * and the file checks read it, so a successful load has to come first.
 */
#include "builds/ToolchainManifest.h"

#include "builds/BuildInputs.h"
#include "builds/DesktopCache.h"
#include "core/Localization.h"
#include "core/FileWrite.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

namespace studio {

namespace {

QString tr(const char *text)
{
    return Localization::tr(text);
}

// The last manifest that loaded without a problem: the hex digest of its bytes, its root object,
// and its file records by normalized path. It holds one manifest, so reading another application
// folder's differing manifest replaces it.
struct ManifestCache
{
    QByteArray digest;
    QJsonObject root;
    QHash<QString, QJsonObject> files;
};

ManifestCache &cache()
{
    static ManifestCache c;
    return c;
}

// An empty object is the sign of failure for the callers; the detail goes into the message for the
// user.
QJsonObject fail(QString *reason, const QString &detail)
{
    if (reason)
        *reason = installationIncompleteMessage(detail);
    return {};
}

} // namespace

namespace {
QString &packagedFolderForTests()
{
    static QString folder;
    return folder;
}
} // namespace

// Packaged kits serve Windows installations; this build only acts as one in tests.
bool usesPackagedToolchains()
{
    return !packagedFolderForTests().isEmpty();
}

QString packagedApplicationFolder()
{
    return packagedFolderForTests().isEmpty() ? QCoreApplication::applicationDirPath() : packagedFolderForTests();
}

// An empty folder switches the packaged mode off again.
void setPackagedToolchainsForTests(const QString &applicationFolder)
{
    packagedFolderForTests() = applicationFolder;
}

bool isDesktopExecutable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray h = file.read(20);
    // Reads the ELF header: 64-bit class, little-endian data, and machine 62, which is x86-64, in
    // bytes 18 and 19. The magic is split in two literals because E is a hex digit and would
    // otherwise join the \x7f escape.
    return h.size() == 20
           && h.startsWith("\x7f"
                           "ELF")
           && h[4] == 2 && h[5] == 1 && quint8(h[18]) == 62 && h[19] == 0;
}

void resetToolchainManifestCacheForTests()
{
    // The empty digest equals no real one, so the next load parses the manifest again.
    cache() = ManifestCache();
}

QString installationIncompleteMessage(const QString &detail)
{
    return tr("Установка Pellamy неполная: %1\nУстанови полную версию с комплектом компиляторов или распакуй "
              "официальный комплект инструментов в папку приложения. Все его папки нужно сохранить вместе.")
        .arg(detail);
}

// Accepts only a relative path that is already in its clean form, and returns an empty string for
// others instead of repairing them. So "tools/ninja.exe" comes back as it is, while "a/../b",
// "./a", "C:/a" and "../a" are refused. A clean relative path can have \"..\" only at its front,
// so the tests for it there keep the result below the folder it is joined to. It also gives each
// file one spelling, which the record lookup relies on.
QString normalizeManifestPath(const QString &path)
{
    const QString p = QDir::fromNativeSeparators(path);
    if (p.isEmpty() || p.contains(QChar(0)) || QDir::isAbsolutePath(p) || p.startsWith(QLatin1Char('/'))
        || p.contains(QLatin1Char(':')) || p.startsWith(QLatin1String("../")) || p == QLatin1String("..")
        || p != QDir::cleanPath(p) || p.startsWith(QLatin1String("./")) || p == QLatin1String("."))
        return QString();
    return p;
}

// Returns the machine field of a Windows executable, or 0 when the file cannot be read or has no
// such header.
quint16 peMachineType(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray dos = file.read(64);
    if (dos.size() != 64 || !dos.startsWith("MZ"))
        return 0;
    // The last four bytes of the DOS header hold the offset of the PE header, lowest byte first:
    // 80 00 00 00 in hex means 128. The quint8 casts keep bytes from 0x80 up from being
    // sign-extended.
    const quint32 offset = quint32(quint8(dos[60])) | quint32(quint8(dos[61])) << 8 | quint32(quint8(dos[62])) << 16
                           | quint32(quint8(dos[63])) << 24;
    // An offset above 1 MiB is taken as a damaged header.
    if (offset > 1048576 || !file.seek(offset))
        return 0;
    const QByteArray pe = file.read(6);
    if (pe.size() != 6 || !pe.startsWith(QByteArray("PE\0\0", 4)))
        return 0;
    // The machine type follows the four signature bytes, lowest byte first: 64 86 in hex gives
    // 0x8664, which is x86-64.
    return quint16(quint8(pe[4]) | quint8(pe[5]) << 8);
}

// A pass under Wine counts the same as one on Windows.
bool isPassedWindowsValidation(const QJsonObject &record)
{
    const QString runner = record.value(QStringLiteral("runner")).toString();
    return record.value(QStringLiteral("status")).toString() == QLatin1String("passed")
           && (runner == QLatin1String("windows") || runner == QLatin1String("wine"));
}

// A kit whose record rests on a structural check and not on a run; sectionValidated accepts it
// without looking at the single flags.
bool isStructuralCandidate(const QJsonObject &record)
{
    return record.value(QStringLiteral("status")).toString() == QLatin1String("candidate")
           && record.value(QStringLiteral("runner")).toString() == QLatin1String("structural")
           && record.value(QStringLiteral("peClosure")).toBool();
}

namespace {

// Reads the manifest and its file records, parsed again only when its bytes change; the problem, or empty.
QString loadManifest(const QString &root, QByteArray &digest)
{
    QFile file(QDir(root).filePath(QStringLiteral("toolchains/manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return tr("не найден toolchains/manifest.json");
    const QByteArray bytes = file.readAll();
    // The file is read and hashed on each call, so a changed manifest is noticed at once; a
    // matching digest saves only the parsing.
    digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    if (digest != cache().digest) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        const QJsonObject object = doc.object();
        if (!doc.isObject() || object.value(QStringLiteral("format")).toString() != QLatin1String("pellamy-toolchains")
            || object.value(QStringLiteral("schemaVersion")).toInt() != 1
            || object.value(QStringLiteral("host")).toString() != QLatin1String("windows-x86_64"))
            return tr("неверный файл комплекта инструментов");
        QHash<QString, QJsonObject> files;
        for (const QJsonValue &v : object.value(QStringLiteral("files")).toArray()) {
            const QString path = normalizeManifestPath(v.toObject().value(QStringLiteral("path")).toString());
            // A path may have one record only, since two could disagree about size or digest.
            if (path.isEmpty() || files.contains(path))
                return tr("повреждён список файлов инструментов");
            files.insert(path, v.toObject());
        }
        // Replaced only after the whole manifest has passed. A bad one leaves the former contents
        // in place, so callers must stop on a problem and not read the cache.
        cache() = {digest, object, files};
    }
    return {};
}

// Whether the section's validation (and, for the brick, the build tools') passed on Windows with C++17.
bool sectionValidated(const QJsonObject &manifest, const QString &key, bool desktop)
{
    const QJsonObject validation = manifest.value(QStringLiteral("validation")).toObject();
    const QJsonObject v = validation.value(key).toObject();
    const QJsonObject t = validation.value(QStringLiteral("tools")).toObject();
    // A missing flag reads as false, so an incomplete record does not pass.
    auto flag = [](const QJsonObject &o, const char *name) { return o.value(QLatin1String(name)).toBool(); };
    bool valid = true;
    if (!isStructuralCandidate(v)) {
        valid = isPassedWindowsValidation(v) && flag(v, "cpp17")
                && (desktop ? flag(v, "runtimeSmoke")
                            : flag(v, "sdkStaticLink") && flag(v, "elf32Arm") && flag(v, "softFloat"));
    }
    // A brick build also runs CMake and Ninja, so their own validation has to hold as well; for
    // the desktop it is not looked at.
    if (valid && !desktop)
        valid = isStructuralCandidate(t)
                || (isPassedWindowsValidation(t) && flag(t, "cmakeConfigure") && flag(t, "ninjaBuild"));
    return valid;
}

// The files the section needs; a brick section also takes the build tools (cmake, ninja) into itself.
QStringList requiredFiles(const QJsonObject &manifest, QJsonObject &section, bool desktop)
{
    QStringList required;
    for (const QJsonValue &r : section.value(QStringLiteral("required")).toArray())
        required.append(r.toString());
    required.append(section.value(QStringLiteral("compiler")).toString());
    if (!desktop) {
        const QJsonObject tools = manifest.value(QStringLiteral("tools")).toObject();
        // Has to come before the loop below, which reads both paths back from the section.
        section.insert(QStringLiteral("cmake"), tools.value(QStringLiteral("cmake")));
        section.insert(QStringLiteral("ninja"), tools.value(QStringLiteral("ninja")));
        for (const QJsonValue &r : tools.value(QStringLiteral("required")).toArray())
            required.append(r.toString());
        // A missing value joins the list as an empty string, which verifyRequiredFile refuses, so
        // a brick section without one of these tools fails the check.
        for (const char *k : {"cCompiler", "cmake", "ninja"})
            required.append(section.value(QLatin1String(k)).toString());
    }
    // The compiler may also stand in the required list; this way it is checked once.
    required.removeDuplicates();
    return required;
}

// Checks one required file against its record: present, of its size and architecture, and (up to 16 MiB) of its
// digest, which joins digests. The problem, or empty.
QString verifyRequiredFile(const QString &root, const QString &entry, bool desktop, quint16 expectedMachine,
                           const QString &compiler, QHash<QString, QByteArray> *digests)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QString path = normalizeManifestPath(entry);
    if (path.isEmpty() || !cache().files.contains(path))
        return tr("отсутствует запись инструмента %1").arg(entry);
    const QJsonObject record = cache().files.value(path);
    const QString absolute = QDir(root).filePath(path);
    const QFileInfo info(absolute);
    const QString sha = record.value(QStringLiteral("sha256")).toString();
    // A missing or non-numeric size becomes -1, which no file has, so such a record fails and does
    // not pass for an empty file.
    if (!info.isFile() || info.size() != qint64(record.value(QStringLiteral("size")).toDouble(-1))
        || !hex.match(sha).hasMatch())
        return tr("повреждён или отсутствует %1").arg(path);
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        // Files below tools/ must be x86-64 even when the compilers themselves are i686 programs.
        const quint16 wanted = path.startsWith(QLatin1String("tools/")) ? 0x8664 : expectedMachine;
        if (peMachineType(absolute) != wanted)
            return tr("неверная архитектура файла %1").arg(path);
    }
    // A file of exactly 16 MiB is still hashed. A larger one passes on size and architecture alone
    // and gets no entry in digests.
    if (info.size() > 16777216)
        return {};
    QByteArray actual;
    QString error;
    // The flag is true for the compiler's own entry only; its path is normalized first so that
    // both sides have the same form.
    const bool read = desktop ? cachedFileSha256(absolute, path == normalizeManifestPath(compiler), actual, error)
                              : buildFileSha256(absolute, actual, error);
    if (!read)
        return tr("не читается %1").arg(path);
    // Case is ignored because the pattern above also admits capital hex digits.
    if (QString::fromLatin1(actual).compare(sha, Qt::CaseInsensitive) != 0)
        return tr("контрольная сумма %1 не совпадает").arg(path);
    if (digests)
        digests->insert(absolute, actual);
    return {};
}

} // namespace

QJsonObject readToolchainManifest(BuildManager::Target target, QString *reason, QHash<QString, QByteArray> *digests,
                                  const QString &applicationFolder)
{
    const QString root = applicationFolder.isEmpty() ? packagedApplicationFolder() : applicationFolder;
    QByteArray digest;
    if (const QString problem = loadManifest(root, digest); !problem.isEmpty())
        return fail(reason, problem);
    // Refers into the cache and is valid until the next load replaces it. The section below is a
    // copy, so the changes made to it do not reach the cache.
    const QJsonObject &manifest = cache().root;
    const bool desktop = target == BuildManager::Desktop;
    const QString key = desktop ? QStringLiteral("desktop") : QStringLiteral("ev3");
    QJsonObject section = manifest.value(key).toObject();
    if (!sectionValidated(manifest, key, desktop))
        return fail(reason, tr("комплект не прошёл проверку Windows и C++17"));

    // Also adds the build tools to a brick section. The paths are still relative here, as the
    // record lookup needs them.
    const QStringList required = requiredFiles(manifest, section, desktop);
    // A value other than i686, or none, means x86-64.
    const quint16 expectedMachine =
        section.value(QStringLiteral("hostArchitecture")).toString() == QLatin1String("i686") ? 0x014C : 0x8664;
    const QString compiler = section.value(QStringLiteral("compiler")).toString();
    for (const QString &entry : required) {
        // The first problem ends the check; digests may by then hold the files that passed before
        // it.
        const QString problem = verifyRequiredFile(root, entry, desktop, expectedMachine, compiler, digests);
        if (!problem.isEmpty())
            return fail(reason, problem);
    }
    // Done after the checks, which need the relative paths. An absent tool is skipped, or its
    // empty value would turn into the path of the root folder.
    for (const char *k : {"compiler", "cCompiler", "cmake", "ninja"}) {
        const QString value = section.value(QLatin1String(k)).toString();
        if (!value.isEmpty())
            section.insert(QLatin1String(k), QDir(root).filePath(value));
    }
    // Lets callers tie check records and the prebuilt runtime to exactly this manifest.
    section.insert(QStringLiteral("manifestSha256"), QString::fromLatin1(digest));
    if (reason)
        reason->clear();
    return section;
}

// Expects a section from readToolchainManifest, whose tool paths are already joined to the kit's
// folder.
QProcessEnvironment packagedToolEnvironment(const QJsonObject &section)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList folders;
    for (const char *k : {"compiler", "cmake", "ninja"}) {
        const QString value = section.value(QLatin1String(k)).toString();
        if (value.isEmpty())
            continue;
        const QString folder = QFileInfo(value).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // The kit's folders come first, so its tools are found before installed ones of the same name.
    // With the compiler in /k/bin and both build tools in /k/tools, PATH begins with
    // /k/bin:/k/tools.
    env.insert(QStringLiteral("PATH"),
               folders.join(QLatin1Char(':')) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    // GCC takes search paths for its own programs, headers and libraries from these variables;
    // values from the user's session would mix foreign files into the build.
    for (const char *name :
         {"GCC_EXEC_PREFIX", "COMPILER_PATH", "LIBRARY_PATH", "CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH"})
        env.remove(QLatin1String(name));
    return env;
}

QString toolchainCheckPath(const QString &manifestSha256, const QString &target)
{
    // Each manifest digest has a folder of its own, so a changed kit starts without any passed
    // checks.
    return QDir(userBuildCacheFolder())
        .filePath(QStringLiteral("toolchain-checks/") + manifestSha256 + QLatin1Char('/') + target
                  + QStringLiteral(".json"));
}

bool hasPassedToolchainCheck(const QString &manifestSha256, const QString &target)
{
    // The record must also repeat the digest and name the running application version, so after an
    // update of the application the check is due again.
    const QJsonObject record = readCacheJson(toolchainCheckPath(manifestSha256, target));
    const QString runner = record.value(QStringLiteral("runner")).toString();
    // Records of the kit's makers, and the ones this program wrote itself.
    return record.value(QStringLiteral("status")).toString() == QLatin1String("passed")
           && record.value(QStringLiteral("manifestSha256")).toString() == manifestSha256
           && record.value(QStringLiteral("applicationVersion")).toString() == QCoreApplication::applicationVersion()
           && (runner == QLatin1String("windows") || runner == QLatin1String("linux-verification"));
}

void writeToolchainCheck(const QString &manifestSha256, const QString &target, const QJsonObject &given)
{
    // Without a digest there is no kit that the record could belong to.
    if (manifestSha256.isEmpty())
        return;
    const QString path = toolchainCheckPath(manifestSha256, target);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The fixed fields are inserted after the copy, so they replace fields of the same name in the
    // given record.
    QJsonObject record = given;
    record.insert(QStringLiteral("status"), QStringLiteral("passed"));
    record.insert(QStringLiteral("runner"), QStringLiteral("linux-verification"));
    record.insert(QStringLiteral("manifestSha256"), manifestSha256);
    record.insert(QStringLiteral("applicationVersion"), QCoreApplication::applicationVersion());
    record.insert(QStringLiteral("checkedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // A record that could not be written only means the check runs again.
    writeFileAtomically(path, QJsonDocument(record).toJson(QJsonDocument::Indented), nullptr);
}

QJsonObject readDesktopRuntimeProof(const QString &runtimeDirectory, const QString &manifestSha256)
{
    QJsonObject proof = readCacheJson(QDir(runtimeDirectory).filePath(QStringLiteral("desktop-prebuilt/proof.json")));
    // Compared as a whole array, order included: an archive built with other flags, or with these
    // in another order, is not used.
    const QJsonArray flags = {QStringLiteral("-std=c++17"), QStringLiteral("-O0"), QStringLiteral("-g0"),
                              QStringLiteral("-pthread")};
    // An empty manifest digest is refused explicitly, since it would equal a missing
    // toolchainSha256. windowsSmoke must be the JSON value true; the number 1 or the text "true"
    // does not count.
    if (proof.value(QStringLiteral("format")).toString() != QLatin1String("kelvaris-desktop-runtime")
        || proof.value(QStringLiteral("schemaVersion")).toInt() != 1
        || proof.value(QStringLiteral("compileFlags")).toArray() != flags || manifestSha256.isEmpty()
        || proof.value(QStringLiteral("toolchainSha256")).toString() != manifestSha256
        || proof.value(QStringLiteral("windowsSmoke")) != QJsonValue(true))
        return {};
    const QString archive =
        QFileInfo(QDir(runtimeDirectory).filePath(QStringLiteral("desktop-prebuilt/runtime.a"))).absoluteFilePath();
    QByteArray sha;
    QString error;
    // The proof speaks for one exact archive, so the file on disk must still have the digest
    // recorded there.
    if (!cachedFileSha256(archive, false, sha, error)
        || QString::fromLatin1(sha) != proof.value(QStringLiteral("archiveSha256")).toString())
        return {};
    // Added here for the caller; it replaces any path the proof itself contains.
    proof.insert(QStringLiteral("path"), archive);
    return proof;
}

// Returns the archive's path and digest only if it was built from the very headers and sources at
// hand, otherwise an empty object. The header digests come from the caller, while the sources are
// hashed here.
QJsonObject prebuiltDesktopRuntime(const QString &runtimeDirectory, const QString &manifestSha256,
                                   const QStringList &runtimeSources, const QJsonObject &runtimeHeaderHashes)
{
    const QJsonObject proof = readDesktopRuntimeProof(runtimeDirectory, manifestSha256);
    if (proof.isEmpty())
        return {};
    const QDir root(runtimeDirectory);
    QJsonObject expected;
    // Keys are made relative to the runtime folder, so the comparison does not depend on where it
    // is installed: /opt/app/runtime/a.h becomes a.h when the folder is /opt/app/runtime.
    for (auto it = runtimeHeaderHashes.begin(); it != runtimeHeaderHashes.end(); ++it)
        expected.insert(root.relativeFilePath(it.key()), it.value());
    for (const QString &source : runtimeSources) {
        QByteArray sha;
        QString error;
        if (!buildFileSha256(source, sha, error))
            return {};
        expected.insert(root.relativeFilePath(source), QString::fromLatin1(sha));
    }
    QJsonObject declared = proof.value(QStringLiteral("inputs")).toObject();
    // Inputs below these three folders are dropped from the proof's list and do not count against
    // the archive. The expected list is not filtered, so a source passed in from one of them makes
    // the comparison fail. The loop runs over a copy of the keys, so removing entries is allowed.
    for (const QString &k : declared.keys())
        if (k.startsWith(QLatin1String("quelta/")) || k.startsWith(QLatin1String("quelta3d/"))
            || k.startsWith(QLatin1String("vex/sdk/")))
            declared.remove(k);
    // One input added, missing or changed is enough to refuse the archive.
    if (declared != expected)
        return {};
    return QJsonObject{{QStringLiteral("path"), proof.value(QStringLiteral("path"))},
                       {QStringLiteral("sha256"), proof.value(QStringLiteral("archiveSha256"))}};
}

} // namespace studio
