/*
 * Copies the bundled Arduino SDK into the user's state folder and writes the arduino-cli settings
 * that point there. prepareSdkKit drives the work under a lock file: it checks the whole manifest
 * list first, then mends or builds the data folder, adds missing libraries and writes the settings
 * last. Files reach the state folder through copyVerifiedFile, which compares size and SHA-256
 * with the manifest. New folders are filled under a temporary name and renamed when complete, so
 * an interrupted run leaves no half-filled folder under the final name. SdkPrepareThread runs all
 * this off the calling thread.
 */
#include "SdkPrepare.h"

#include "Fingerprints.h"
#include "TimeScale.h"
#include "core/Localization.h"
#include "core/FileWrite.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <utility>

namespace studio::arduino {

namespace {

constexpr qint64 maxManifestSize = 16777216;
constexpr int maxFiles = 20000;
// Bytes per read while copying, and so also the amount copied between two looks at the stop
// request.
constexpr qint64 piece = 1048576;
const QString programPath = QStringLiteral("bin/arduino-cli");

// Asks whichever thread is running, so the free functions below need no reference to
// SdkPrepareThread.
bool stopRequested()
{
    QThread *t = QThread::currentThread();
    return t && t->isInterruptionRequested();
}

SdkPrepareResult failure(const QString &message)
{
    SdkPrepareResult r;
    r.error = message;
    return r;
}

} // namespace

SdkPrepareThread::SdkPrepareThread(QString root, QString home, QJsonObject kitManifest)
    : kitRoot(std::move(root))
    , stateHome(std::move(home))
    , manifest(std::move(kitManifest))
{}

// run() uses the members, so the thread has to end before they are destroyed. The wait lasts until
// the work next looks at the stop request, or finishes if it does not look again.
SdkPrepareThread::~SdkPrepareThread()
{
    requestInterruption();
    wait();
}

// result is written on the worker thread, so read it only after the thread has finished. Note the
// argument order: prepareSdkKit takes the manifest second, the constructor takes it last.
void SdkPrepareThread::run()
{
    result = prepareSdkKit(kitRoot, manifest, stateHome);
}

// Accepts only relative paths with forward slashes that cannot climb out of the kit:
// "data/../../x" fails, "data/a..b" passes. Empty segments, as in "data//x", are let through.
bool isSafeKitPath(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('/'))
        || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    for (const QString &segment : path.split(QLatin1Char('/')))
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    return true;
}

// *manifest is touched only on Accepted. Text that is not valid JSON parses to an empty object, so
// it comes back as WrongSystem, not Unreadable.
ManifestCheck readKitManifest(const QString &path, QJsonObject *manifest)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxManifestSize)
        return ManifestCheck::Unreadable;
    const QByteArray bytes = f.read(maxManifestSize + 1);
    if (bytes.size() > maxManifestSize)
        return ManifestCheck::Unreadable;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.value(QStringLiteral("format")).toString() != QLatin1String("kelvaris-bundled-arduino-sdk")
        || object.value(QStringLiteral("schemaVersion")).toInt(0) != 1
        || object.value(QStringLiteral("platform")).toString() != QLatin1String("linux-x64"))
        return ManifestCheck::WrongSystem;
    *manifest = object;
    return ManifestCheck::Accepted;
}

bool copyVerifiedFile(const QString &kitRoot, const QJsonObject &entry, const QString &destination, QString *error)
{
    const QString rel = entry.value(QStringLiteral("path")).toString();
    const QString source = QDir(kitRoot).filePath(rel);
    QFile in(source);
    // isFile() follows links, so a link is ruled out separately. The path test comes first, before
    // the file is opened.
    if (!isSafeKitPath(rel) || QFileInfo(source).isSymLink() || !QFileInfo(source).isFile()
        || !in.open(QIODevice::ReadOnly)) {
        *error = Localization::tr("Не удалось прочитать файл Arduino SDK: ") + rel;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
        *error = Localization::tr("Не удалось подготовить папку Arduino.");
        return false;
    }
    // A missing size becomes -1, which no byte count equals, so such an entry fails the comparison
    // after copying.
    const qint64 size = qint64(entry.value(QStringLiteral("size")).toDouble(-1));
    const QString sha256 = entry.value(QStringLiteral("sha256")).toString();
    // Hashes the bytes on their way to replaceFile. Size and digest are known only after the last
    // piece, so the verdict is given here, as the callback's return value, while replaceFile is
    // still at work. The source is not rewound, so the callback can serve one pass only.
    const auto copy = [&](const auto &write, QString *why) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 count = 0;
        while (!in.atEnd()) {
            if (stopRequested()) {
                *why = Localization::tr("Подготовка Arduino остановлена.");
                return false;
            }
            const QByteArray bytes = in.read(piece);
            // An empty read means either an error or the end of the file; only the first is
            // reported here.
            if (bytes.isEmpty()) {
                if (in.error() != QFileDevice::NoError) {
                    *why = rel + QStringLiteral(": ") + in.errorString();
                    return false;
                }
                break;
            }
            hash.addData(bytes);
            count += bytes.size();
            if (!write(bytes.constData(), bytes.size()))
                return false;
        }
        if (count != size || QString::fromLatin1(hash.result().toHex()) != sha256) {
            *why = Localization::tr("Повреждён файл комплекта Arduino: ") + rel;
            return false;
        }
        return true;
    };
    const FileWriteResult written = replaceFile(QString(), destination, copy);
    if (!written.ok) {
        *error = written.error;
        return false;
    }
    // Rights come from the manifest and not from the source file: 0644, or 0755 for an executable
    // entry.
    QFileDevice::Permissions mode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (entry.value(QStringLiteral("executable")).toBool(false))
        mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(destination, mode);
    return true;
}

namespace {

using KitLibraries = QMap<QString, QList<QJsonObject>>;

// Only a lock whose owner is gone is taken over (a long first
// preparation may hold it for longer than any fixed stale time).
bool takePrepareLock(QLockFile &lock)
{
    lock.setStaleLockTime(0);
    bool locked = false;
    // tryLock(0) returns at once, so a stop request is noticed between attempts. 600 waits of 50
    // ms make about 30 seconds before scaling.
    for (int attempt = 0; attempt < 600 && !locked; ++attempt) {
        if (stopRequested())
            break;
        locked = lock.tryLock(0);
        if (!locked)
            QThread::msleep(scaledMs(50));
    }
    return locked;
}

// Checks every path, the bundled program's digest, and sorts the library
// files by library.
bool scanKitFiles(const QString &kitRoot, const QJsonArray &files, KitLibraries *libraries, QString *error)
{
    // Starts false, so a list that does not name the program fails as well. The program is hashed
    // where it lies in the kit; the steps below copy only data and libraries.
    bool programMatches = false;
    for (const QJsonValue v : files) {
        const QJsonObject entry = v.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        if (!isSafeKitPath(path)) {
            *error = Localization::tr("Некорректный путь в Arduino SDK.");
            return false;
        }
        if (path == programPath) {
            const QString digest = fileSha256(QDir(kitRoot).filePath(programPath));
            programMatches = !digest.isEmpty() && digest == entry.value(QStringLiteral("sha256")).toString();
        }
        if (path.startsWith(QLatin1String("user/libraries/"))) {
            // "user/libraries/Servo/Servo.h" gives four parts with the library name at index 2;
            // "user/libraries/readme.txt" gives three and is refused.
            const QStringList parts = path.split(QLatin1Char('/'));
            // A library file lies inside its library's folder.
            if (parts.size() < 4 || parts.at(2).isEmpty() || parts.last().isEmpty()) {
                *error = Localization::tr("Некорректный путь в Arduino SDK.");
                return false;
            }
            (*libraries)[parts.at(2)].append(entry);
        }
    }
    if (!programMatches) {
        *error = Localization::tr("Повреждён Arduino CLI в комплекте приложения.");
        return false;
    }
    return true;
}

// Whether the folder holds a finished preparation of this bundle.
bool isPrepared(const QString &prepared, const QString &bundleId)
{
    // prepareData writes ready.json after the data files, so its presence means that the copy was
    // completed. The full id is compared because the folder name carries only its first 24
    // characters.
    QFile r(QDir(prepared).filePath(QStringLiteral("ready.json")));
    if (!r.open(QIODevice::ReadOnly))
        return false;
    return QJsonDocument::fromJson(r.readAll()).object().value(QStringLiteral("bundleId")).toString() == bundleId;
}

// Copies again the data files of a finished preparation that are missing
// or of the wrong size.
bool mendPreparedData(const QString &kitRoot, const QJsonArray &files, const QString &prepared, QString *error)
{
    for (const QJsonValue v : files) {
        const QJsonObject entry = v.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        if (!path.startsWith(QLatin1String("data/")))
            continue;
        const QString target = QDir(prepared).filePath(path);
        const QFileInfo info(target);
        // Only the size is compared, which spares hashing the whole SDK on each start. A link is
        // replaced by a real copy even if its target has the right size.
        if (info.isFile() && !info.isSymLink()
            && info.size() == qint64(entry.value(QStringLiteral("size")).toDouble(-1)))
            continue;
        if (!copyVerifiedFile(kitRoot, entry, target, error))
            return false;
    }
    return true;
}

// Copies the data files into a new folder, marks it ready and puts it in
// place of what the prepared folder held.
bool prepareData(const QString &kitRoot, const QJsonArray &files, const QDir &home, const QString &prepared,
                 const QString &bundleId, QString *error)
{
    // Created inside the state folder so that the final rename stays on one file system. Each
    // early return deletes it with its contents.
    QTemporaryDir temp(home.filePath(QStringLiteral(".prepare-data-XXXXXX")));
    if (!temp.isValid()) {
        *error = Localization::tr("Не удалось подготовить Arduino SDK.");
        return false;
    }
    for (const QJsonValue v : files) {
        const QJsonObject entry = v.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        if (path.startsWith(QLatin1String("data/")) && !copyVerifiedFile(kitRoot, entry, temp.filePath(path), error))
            return false;
    }
    QString readyError;
    if (!writeJsonFile(temp.filePath(QStringLiteral("ready.json")),
                       {{QStringLiteral("bundleId"), bundleId},
                        {QStringLiteral("format"), QStringLiteral("kelvaris-owned-arduino-cache")}},
                       &readyError)) {
        *error = Localization::tr("Не удалось завершить подготовку Arduino SDK.") + QLatin1Char(' ') + readyError;
        return false;
    }
    // exists() is false for a link whose target is gone, yet such a link still occupies the name.
    if (QFileInfo::exists(prepared) || QFileInfo(prepared).isSymLink()) {
        const QString aside =
            prepared + QStringLiteral(".incomplete-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        // The old folder is renamed before it is deleted, so a slow or partial deletion cannot
        // block the name. If the run ends before the second rename, the next one finds no
        // ready.json and builds again.
        if (!renameSynced(prepared, aside, nullptr)) {
            *error = Localization::tr("Не удалось восстановить рабочую папку Arduino.");
            return false;
        }
        QDir(aside).removeRecursively();
    }
    if (!renameSynced(temp.path(), prepared, nullptr)) {
        *error = Localization::tr("Не удалось сохранить Arduino SDK.");
        return false;
    }
    // The folder now lives under its final name, so the temporary object must no longer try to
    // delete it.
    temp.setAutoRemove(false);
    return true;
}

// Puts each library the user folder lacks in place, copied whole first.
bool prepareLibraries(const QString &kitRoot, const QDir &home, const KitLibraries &libraries, QString *error)
{
    const QString librariesFolder = home.filePath(QStringLiteral("user/libraries"));
    if (!QDir().mkpath(librariesFolder)) {
        *error = Localization::tr("Не удалось создать папку Arduino-библиотек.");
        return false;
    }
    for (auto it = libraries.cbegin(); it != libraries.cend(); ++it) {
        const QString target = QDir(librariesFolder).filePath(it.key());
        // Whatever already has this name stays as it is, so the user's own version or edits
        // survive a newer bundle.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QTemporaryDir temp(QDir(librariesFolder).filePath(QStringLiteral(".prepare-library-XXXXXX")));
        if (!temp.isValid()) {
            *error = Localization::tr("Не удалось подготовить Arduino-библиотеку.");
            return false;
        }
        // For "Servo" the prefix has 15 + 5 + 1 = 21 characters, so
        // "user/libraries/Servo/src/Servo.h" leaves "src/Servo.h" inside the temporary folder.
        const QString prefix = QStringLiteral("user/libraries/") + it.key() + QLatin1Char('/');
        for (const QJsonObject &entry : it.value()) {
            const QString rest = entry.value(QStringLiteral("path")).toString().mid(prefix.size());
            if (!copyVerifiedFile(kitRoot, entry, temp.filePath(rest), error))
                return false;
        }
        if (!renameSynced(temp.path(), target, nullptr)) {
            *error = Localization::tr("Не удалось сохранить Arduino-библиотеку.");
            return false;
        }
        temp.setAutoRemove(false);
    }
    return true;
}

// The arduino-cli settings that point it at the prepared folders.
SdkPrepareResult writeCliConfig(const QDir &home, const QString &shortId, const QString &prepared)
{
    // Settings and data folder are named after the bundle, while the user and staging folders are
    // shared by all bundles. JSON text serves in the .yaml file because YAML accepts it.
    SdkPrepareResult result;
    result.configPath = home.filePath(QStringLiteral("arduino-cli-") + shortId + QStringLiteral(".yaml"));
    result.userDirectory = home.filePath(QStringLiteral("user"));
    const QJsonObject config{{QStringLiteral("directories"),
                              QJsonObject{{QStringLiteral("data"), QDir(prepared).filePath(QStringLiteral("data"))},
                                          {QStringLiteral("downloads"), home.filePath(QStringLiteral("staging"))},
                                          {QStringLiteral("user"), result.userDirectory}}},
                             {QStringLiteral("updater"), QJsonObject{{QStringLiteral("enable_notification"), false}}}};
    QString configError;
    if (!writeJsonFile(result.configPath, config, &configError)) {
        result.error = Localization::tr("Не удалось записать настройки Arduino.") + QLatin1Char(' ') + configError;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

SdkPrepareResult prepareSdkKit(const QString &kitRoot, const QJsonObject &manifest, const QString &stateHome)
{
    // The id becomes part of file and folder names, so it must be plain lowercase hex before it
    // touches the disk.
    static const QRegularExpression idPattern(QStringLiteral("^[a-f0-9]{64}$"));
    const QString bundleId = manifest.value(QStringLiteral("bundleId")).toString();
    if (!idPattern.match(bundleId).hasMatch())
        return failure(Localization::tr("Повреждены сведения Arduino SDK."));
    const QString shortId = bundleId.left(24);
    const QDir home(stateHome);
    if (!QDir().mkpath(stateHome))
        return failure(Localization::tr("Не удалось создать рабочую папку Arduino."));

    // Held until this function returns, settings included. A second process that waited for it
    // then finds the data prepared and only mends it.
    QLockFile lock(home.filePath(QStringLiteral("prepare.lock")));
    if (!takePrepareLock(lock))
        return failure(Localization::tr("Подготовка Arduino уже выполняется в другом окне."));

    const QJsonValue filesValue = manifest.value(QStringLiteral("files"));
    const QJsonArray files = filesValue.toArray();
    if (!filesValue.isArray() || files.isEmpty() || files.size() > maxFiles)
        return failure(Localization::tr("Повреждён перечень Arduino SDK."));
    QString error;
    KitLibraries libraries;
    // Checking the whole list up front means a bad path stops the run before anything is copied.
    if (!scanKitFiles(kitRoot, files, &libraries, &error))
        return failure(error);

    const QString prepared = home.filePath(QStringLiteral("sdk-") + shortId);
    // A finished folder of this bundle is only mended; anything else under that name is replaced
    // by a full new copy.
    if (isPrepared(prepared, bundleId) ? !mendPreparedData(kitRoot, files, prepared, &error)
                                       : !prepareData(kitRoot, files, home, prepared, bundleId, &error))
        return failure(error);
    // Runs on each preparation, so a bundled library the user has deleted comes back.
    if (!prepareLibraries(kitRoot, home, libraries, &error))
        return failure(error);
    if (!QDir().mkpath(home.filePath(QStringLiteral("staging"))))
        return failure(Localization::tr("Не удалось подготовить загрузки Arduino."));
    return writeCliConfig(home, shortId, prepared);
}

} // namespace studio::arduino
