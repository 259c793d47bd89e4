/*
 * Drives arduino-cli as a child process, one operation at a time, to compile and upload sketches,
 * manage libraries and cores and run a serial monitor. Operations that need the process go through
 * run(); its output is collected and forwarded until finishOperation() turns it into a result and
 * emits the completion signal. While an SDK is being prepared on its own thread, one request can
 * wait and is replayed afterwards. A successful compile leaves a record of its inputs and firmware
 * hashes in the build folder; later compiles use it to avoid work, and uploads refuse firmware
 * that no longer matches it.
 */
#include "ArduinoToolchain.h"

#include "Fingerprints.h"
#include "SdkPrepare.h"
#include "TimeScale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace studio::arduino {

namespace {

// The cap for each collected stream. Past it, stdout keeps its beginning and stderr its end.
constexpr qsizetype maxCollected = 64 * 1024 * 1024;
// 2 MiB. A larger record file is treated as if there were no record.
constexpr qint64 maxBuildRecord = 2097152;
// A folder tree with more entries gets no fingerprint, which in turn leaves the compile context
// empty.
constexpr int maxFingerprintEntries = 20000;
const QString cliName = QStringLiteral("arduino-cli");
const QString manifestName = QStringLiteral("KELVARIS_BUNDLED_SDK.json");
const QString recordName = QStringLiteral("kelvaris-build.json");

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Size and times stand in for the contents, so stamping a large SDK tree reads no file data. On
// Unix the metadata change time also moves when a file is rewritten and its modification time is
// then set back.
QByteArray fileStamp(const QFileInfo &info)
{
    return QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' '
           + QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch());
}

// *ok tells only whether the file could be opened. Malformed JSON gives an empty object with *ok
// still true.
QJsonObject readConfig(const QString &path, bool *ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// A library name from a project's list: a name, optionally "@version"; never
// a path or an option.
bool isPlainLibraryEntry(const QString &entry)
{
    if (entry.startsWith(QLatin1Char('-')) || entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('\\')))
        return false;
    const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
    const QString name = at >= 1 ? entry.left(at) : entry;
    return name != QLatin1String(".") && name != QLatin1String("..");
}

// The compile's arguments before its libraries and the sketch.
QStringList compileArguments(const QString &fqbn, const QString &build, quint64 frequency)
{
    // "compile" has to stay the first argument, because startCompile() inserts its rebuild flag at
    // index 1, right behind it.
    QStringList args{QStringLiteral("compile"),
                     QStringLiteral("--fqbn"),
                     fqbn,
                     QStringLiteral("--build-path"),
                     build,
                     QStringLiteral("--warnings"),
                     QStringLiteral("all"),
                     QStringLiteral("--jobs"),
                     QStringLiteral("2"),
                     QStringLiteral("--json")};
    // Zero keeps the board's own clock setting; 8000000 gives build.f_cpu=8000000L.
    if (frequency != 0)
        args << QStringLiteral("--build-property") << QStringLiteral("build.f_cpu=%1L").arg(frequency);
    return args;
}

} // namespace

QString fqbnForBoard(const QString &board)
{
    // Both prefixes are stripped in turn, so " Arduino-Uno " becomes "uno". Full names such as
    // "arduino:avr:uno" contain neither prefix and are matched whole. An unknown board gives an
    // empty string, which compile() and upload() report as a failure.
    QString key = board.trimmed().toLower();
    if (key.startsWith(QLatin1String("arduino.")))
        key.remove(0, 8);
    if (key.startsWith(QLatin1String("arduino-")))
        key.remove(0, 8);
    static const QList<std::pair<QStringList, QString>> table{
        {{QStringLiteral("uno"), QStringLiteral("uno-r3"), QStringLiteral("arduino:avr:uno")},
         QStringLiteral("arduino:avr:uno")},
        {{QStringLiteral("nano"), QStringLiteral("nano-classic"), QStringLiteral("arduino:avr:nano"),
          QStringLiteral("arduino:avr:nano:cpu=atmega328")},
         QStringLiteral("arduino:avr:nano:cpu=atmega328")},
        {{QStringLiteral("nano-old"), QStringLiteral("nano-old-bootloader"),
          QStringLiteral("arduino:avr:nano:cpu=atmega328old")},
         QStringLiteral("arduino:avr:nano:cpu=atmega328old")},
        {{QStringLiteral("mega"), QStringLiteral("mega2560"), QStringLiteral("mega-2560"),
          QStringLiteral("arduino:avr:mega"), QStringLiteral("arduino:avr:mega:cpu=atmega2560")},
         QStringLiteral("arduino:avr:mega:cpu=atmega2560")}};
    for (const auto &[aliases, fqbn] : table)
        if (aliases.contains(key))
            return fqbn;
    return {};
}

bool directoryFingerprint(QCryptographicHash &digest, const QString &folder)
{
    // Adds one folder tree to the digest. A missing root, a symbolic link, an entry that is
    // neither file nor folder, or too many entries return false, and the digest is then untouched
    // because nothing is added before the walk has succeeded.
    const QFileInfo root(folder);
    if (!root.exists() || root.isSymLink() || !root.isDir())
        return false;
    QList<QByteArray> entries;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The size is tested before the append, so exactly 20000 entries still pass and one more
        // fails.
        if (entries.size() >= maxFingerprintEntries || info.isSymLink())
            return false;
        // A file contributes its relative path and stamp, a folder just its path, so even an empty
        // folder that appears or vanishes changes the digest.
        QByteArray entry = base.relativeFilePath(info.filePath()).toUtf8();
        entry.append('\0');
        if (info.isFile())
            entry.append(fileStamp(info));
        else if (!info.isDir())
            return false;
        entries.append(entry);
    }
    // The iterator promises no order; without sorting, an unchanged tree could give a different
    // digest.
    std::sort(entries.begin(), entries.end());
    // With the canonical root path included, equal contents in another place give another digest.
    digest.addData(root.canonicalFilePath().toUtf8());
    digest.addData(QByteArrayView("\0", 1));
    for (const QByteArray &e : entries) {
        digest.addData(e);
        digest.addData(QByteArrayView("\0", 1));
    }
    return true;
}

QJsonObject readBuildRecord(const QString &buildFolder)
{
    // Missing, oversized and malformed records all come back as an empty object, which callers
    // handle as no earlier build.
    QFile f(QDir(buildFolder).filePath(recordName));
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBuildRecord)
        return {};
    // Asking for one byte more than the limit catches a file that grew after the size check above.
    const QByteArray bytes = f.read(maxBuildRecord + 1);
    if (bytes.size() > maxBuildRecord)
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

bool sameBuildInputs(const QJsonObject &a, const QJsonObject &b)
{
    // Only the inputs known before a build are compared. The compile context and the firmware
    // hashes are costlier to check and are left to checkCachedBuild().
    for (const char *key : {"fqbn", "sketchDir", "sources", "libraries"})
        if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    return true;
}

ArduinoToolchain::ArduinoToolchain(QObject *parent)
    : QObject(parent)
{
    timeoutTimer.setSingleShot(true);
    continuationTimer.setSingleShot(true);
    connect(&continuationTimer, &QTimer::timeout, this, [this] {
        // Moved into a local first, because the work can emit signals whose handlers start another
        // compile and set a new continuation. The explicit reset is needed because a moved-from
        // std::function has no specified state.
        std::function<void()> work = std::move(continuation);
        continuation = nullptr;
        if (work)
            work();
    });
    connect(&process, &QProcess::readyReadStandardOutput, this, &ArduinoToolchain::readProcessOutput);
    connect(&process, &QProcess::readyReadStandardError, this, &ArduinoToolchain::readProcessOutput);
    connect(&process, &QProcess::finished, this, &ArduinoToolchain::finishOperation);
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits no finished() when a program cannot be started, so this handler has to
        // end the operation itself. A crash is left alone here because it still arrives through
        // finished().
        if (error != QProcess::FailedToStart || finished)
            return;
        errorText = operationError = process.errorString();
        finishOperation(-1, QProcess::CrashExit);
    });
    connect(&timeoutTimer, &QTimer::timeout, this, [this] {
        // The kill leads to finished(), and finishOperation() then reads this flag to report a
        // timeout instead of a crash.
        timedOut = true;
        process.kill();
    });

    QStringList candidates;
    // The order is the precedence: environment variable, saved setting, bundle variable, then the
    // folder beside the program. The first root that useSdkRoot() accepts wins. For a root with a
    // manifest, acceptance only means that preparation has begun; if that fails later, the
    // remaining candidates are not tried.
    for (const QString &c :
         {qEnvironmentVariable("KELVARIS_ARDUINO_SDK"), QSettings().value(QStringLiteral("Arduino/sdkRoot")).toString(),
          qEnvironmentVariable("KELVARIS_ARDUINO_BUNDLE"),
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("arduino-sdk"))})
        if (!c.isEmpty())
            candidates << c;
    for (const QString &c : candidates)
        if (useSdkRoot(c, false))
            return;
    errorText = tr("В поставке не найден Arduino SDK. Переустанови обновление целиком или выбери свой SDK.");
}

ArduinoToolchain::~ArduinoToolchain()
{
    if (prepareThread) {
        // Disconnected first so that preparationEnded() is not called for an object being
        // destroyed. The wait has no time limit, because deleting a QThread that still runs is
        // fatal.
        prepareThread->disconnect(this);
        prepareThread->requestInterruption();
        prepareThread->wait();
        delete prepareThread;
        prepareThread = nullptr;
    }
    // waitForFinished() can emit finished(), which would run finishOperation() and send signals
    // from the destructor; disconnecting first prevents that.
    process.disconnect(this);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1500);
    }
}

bool ArduinoToolchain::setSdkRoot(const QString &path)
{
    // Changing the root replaces the program and config paths and may start a new preparation
    // thread, so it has to wait until nothing uses the present ones.
    if (isBusy()) {
        errorText = tr("Дождись завершения текущей операции Arduino.");
        return false;
    }
    return useSdkRoot(path, true);
}

bool ArduinoToolchain::isAvailable() const
{
    // The disk is looked at on each call, so an SDK deleted after it was chosen is noticed before
    // the next operation.
    return !preparing && isExecutableFile(cliPath) && QFileInfo(configPath).isFile();
}

bool ArduinoToolchain::isBusy() const
{
    // The process state alone is not enough: a compile waiting for its cached-build check has no
    // process, and then the finished flag is what marks it as busy.
    return preparing || bool(queuedOperation) || !finished || process.state() != QProcess::NotRunning;
}

bool ArduinoToolchain::isMonitoring() const
{
    return !finished && operation == QLatin1String("monitor");
}

bool ArduinoToolchain::useSdkRoot(const QString &path, bool remember)
{
    // Accepts two kinds of SDK. A root with a manifest is handed to a preparation thread, and true
    // then means only that the work has begun; preparationEnded() brings the outcome. A root
    // without one must hold arduino-cli.yaml and is usable at once. A refused root changes nothing
    // but errorText, so the previous SDK stays selected.
    const QString root = QDir(path).absolutePath();
    const QString program = QDir(root).filePath(QStringLiteral("bin/") + cliName);
    if (!isExecutableFile(program)) {
        errorText = tr("В папке SDK нет bin/%1.").arg(cliName);
        return false;
    }
    const QString manifestPath = QDir(root).filePath(manifestName);
    if (QFileInfo::exists(manifestPath)) {
        QJsonObject manifest;
        switch (readKitManifest(manifestPath, &manifest)) {
        case ManifestCheck::Unreadable: errorText = tr("Не удалось прочитать сведения Arduino SDK."); return false;
        case ManifestCheck::WrongSystem: errorText = tr("Arduino SDK не подходит для этой системы."); return false;
        case ManifestCheck::Accepted: break;
        }
        sdkRoot = root;
        cliPath = program;
        // Cleared so that the former SDK's paths are not used during preparation; the thread's
        // result fills them in again.
        configPath.clear();
        userDirectory.clear();
        errorText.clear();
        preparedSdk = true;
        // Set before the thread starts, so that requests made from now on are queued instead of
        // run.
        preparing = true;
        QString stateHome = qEnvironmentVariable("KELVARIS_ARDUINO_STATE_HOME");
        if (stateHome.isEmpty())
            stateHome = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                            .filePath(QStringLiteral("arduino"));
        prepareThread = new SdkPrepareThread(root, QDir(stateHome).absolutePath(), manifest);
        // QThread emits finished() from the worker thread. The queued connection moves the
        // handling to this object's thread, where the members are used without locks.
        connect(prepareThread, &QThread::finished, this, &ArduinoToolchain::preparationEnded, Qt::QueuedConnection);
        if (remember)
            QSettings().setValue(QStringLiteral("Arduino/sdkRoot"), sdkRoot);
        prepareThread->start(QThread::InheritPriority);
        return true;
    }
    const QString yaml = QDir(root).filePath(QStringLiteral("arduino-cli.yaml"));
    if (!QFileInfo(yaml).isFile()) {
        errorText = tr("В папке SDK нужен arduino-cli.yaml.");
        return false;
    }
    sdkRoot = root;
    cliPath = program;
    configPath = yaml;
    userDirectory = QDir(root).filePath(QStringLiteral("user"));
    preparedSdk = false;
    if (remember)
        QSettings().setValue(QStringLiteral("Arduino/sdkRoot"), sdkRoot);
    errorText.clear();
    return true;
}

void ArduinoToolchain::preparationEnded()
{
    SdkPrepareThread *thread = prepareThread;
    if (!thread)
        return;
    // Copied because the thread object that holds it is released below.
    const SdkPrepareResult result = thread->result;
    prepareThread = nullptr;
    preparing = false;
    configPath = result.configPath;
    userDirectory = result.userDirectory;
    errorText = result.error;
    thread->deleteLater();
    // A handler of sdkReady may delete this object, so members must not be touched afterwards
    // without this check.
    QPointer<ArduinoToolchain> self(this);
    emit sdkReady(result.ok);
    if (!self)
        return;
    // The slot has to be empty before the replay: isBusy() counts a queued operation, so run() or
    // compile() would otherwise refuse the very request it held.
    std::function<void()> queued = std::move(queuedOperation);
    queuedOperation = nullptr;
    const QString name = std::exchange(queuedOperationName, QString());
    if (!queued)
        return;
    // After a failed preparation the waiting request still gets its completion signal, with the
    // preparation error as the message.
    if (result.ok)
        queued();
    else
        fail(name, errorText);
}

bool ArduinoToolchain::deferUntilPrepared(const QString &op, std::function<void()> action)
{
    // There is one slot, and a second request is refused instead of replacing the first. The
    // stored action calls the same method again with copied arguments, so its checks run anew once
    // the SDK is ready. True means accepted, not started.
    if (queuedOperation)
        return fail(op, tr("Дождись подготовки Arduino и завершения текущего запроса."));
    queuedOperationName = op;
    queuedOperation = std::move(action);
    emit output(tr("Подготовка Arduino и библиотек…") + QLatin1Char('\n'));
    return true;
}

bool ArduinoToolchain::fail(const QString &op, const QString &message)
{
    // Reports a refused request through the same signal as a finished one and returns false, so
    // that callers can write "return fail(...)". It leaves the finished flag alone, and so a
    // refusal does not end an operation that is still running.
    errorText = message;
    emit output(message + QLatin1Char('\n'));
    emit completed(op, false, QJsonObject{{QStringLiteral("error"), message}});
    return false;
}

bool ArduinoToolchain::run(const QString &op, const QStringList &arguments, int timeLimitMs)
{
    // This has to come before the busy check, since isBusy() is also true during preparation and
    // would turn a request that can wait into a failure.
    if (preparing)
        return deferUntilPrepared(op, [this, op, arguments, timeLimitMs] { run(op, arguments, timeLimitMs); });
    if (isBusy())
        return fail(op, tr("Уже выполняется операция Arduino. Останови монитор перед сборкой или загрузкой."));
    if (!isAvailable())
        return fail(op, !errorText.isEmpty()
                            ? errorText
                            : tr("Arduino SDK недоступен. Переустанови обновление целиком или выбери свой SDK."));
    operation = op;
    stdoutBuffer.clear();
    stderrBuffer.clear();
    errorText.clear();
    operationError.clear();
    // A chunk can end inside a UTF-8 character, and the decoder keeps the partial bytes for the
    // next one. New decoders stop such a remainder from leaking into the next operation's text.
    stdoutDecoder = QStringDecoder(QStringDecoder::Utf8);
    stderrDecoder = QStringDecoder(QStringDecoder::Utf8);
    cancelled = timedOut = false;
    finished = false;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The prepared config's folders are also passed as ARDUINO_DIRECTORIES_DATA, _DOWNLOADS and
    // _USER. They replace inherited values, because arduino-cli lets such variables override its
    // config file.
    if (preparedSdk) {
        bool ok = false;
        const QJsonObject dirs = readConfig(configPath, &ok).value(QStringLiteral("directories")).toObject();
        if (ok)
            for (const char *key : {"data", "downloads", "user"})
                env.insert(QStringLiteral("ARDUINO_DIRECTORIES_") + QString::fromLatin1(key).toUpper(),
                           dirs.value(QLatin1String(key)).toString());
    }
    // arduino-cli refuses to install from a ZIP file unless this setting is on. It is added to
    // this operation's environment alone.
    if (op == QLatin1String("install-library-zip"))
        env.insert(QStringLiteral("ARDUINO_LIBRARY_ENABLE_UNSAFE_INSTALL"), QStringLiteral("true"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(cliPath,
                  QStringList{QStringLiteral("--config-file"), configPath, QStringLiteral("--no-color")} + arguments,
                  QIODevice::ReadWrite);
    // A negative limit means the default in timeoutMs, zero means no limit, and a positive value
    // is in milliseconds: -1 takes the default, while the monitor passes 0 and can run on.
    const int limit = timeLimitMs >= 0 ? timeLimitMs : timeoutMs;
    if (limit > 0)
        timeoutTimer.start(scaledMs(limit));
    return true;
}

void ArduinoToolchain::readProcessOutput()
{
    // Both channels are drained on each call, whichever of them signalled, so finishOperation()
    // can use the same method for its last read.
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    // Monitor bytes are passed on raw and not collected, so a long session does not fill the
    // stdout buffer. They still go out as decoded text below.
    if (operation == QLatin1String("monitor")) {
        if (!out.isEmpty())
            emit monitorData(out);
    } else if (stdoutBuffer.size() < maxCollected) {
        stdoutBuffer.append(out.left(maxCollected - stdoutBuffer.size()));
    }
    stderrBuffer.append(err);
    // Dropping the front keeps the latest messages, which finishOperation() may use as the error
    // text.
    if (stderrBuffer.size() > maxCollected)
        stderrBuffer = stderrBuffer.right(maxCollected);
    if (!out.isEmpty()) {
        const QString text = stdoutDecoder.decode(out);
        // The text is empty when the chunk held just a part of a character; the rest follows with
        // the next chunk.
        if (!text.isEmpty())
            emit output(text);
    }
    if (!err.isEmpty()) {
        const QString text = stderrDecoder.decode(err);
        if (!text.isEmpty())
            emit output(text);
    }
}

void ArduinoToolchain::finishOperation(int exitCode, QProcess::ExitStatus status)
{
    // Several paths lead here: the process ending, a failed start and the cancelling of a pending
    // cached-build check. The flag lets the first one report and turns a second call into a no-op.
    if (finished)
        return;
    timeoutTimer.stop();
    // Bytes may still be waiting when the process ends, and the JSON below needs them.
    readProcessOutput();
    QJsonObject result;
    // Some commands may print a JSON array; it is wrapped under "items" so that receivers always
    // get an object. Output that is not JSON adds nothing.
    const QJsonDocument doc = QJsonDocument::fromJson(stdoutBuffer);
    if (doc.isObject())
        result = doc.object();
    else if (doc.isArray())
        result.insert(QStringLiteral("items"), doc.array());
    result.insert(QStringLiteral("exitCode"), exitCode);
    result.insert(QStringLiteral("cancelled"), cancelled);
    result.insert(QStringLiteral("timedOut"), timedOut);
    if (!stderrBuffer.isEmpty())
        result.insert(QStringLiteral("stderr"), QString::fromUtf8(stderrBuffer));
    bool success = exitCode == 0 && status == QProcess::NormalExit && !cancelled && !timedOut;
    const bool compiling = operation == QLatin1String("compile");
    // Exit code 0 does not settle a compile: finishCompile() checks the inputs again and writes
    // the record, and it can still turn the success into a failure.
    if (success && compiling)
        success = finishCompile(result);
    if (!success) {
        QString message;
        // The most specific cause wins: timeout, cancellation, an error noted by this class, the
        // CLI's own "error" field, then stderr, and at last the bare exit code.
        if (timedOut)
            message = tr("Превышено время ожидания Arduino CLI.");
        else if (cancelled)
            message = tr("Операция Arduino остановлена.");
        else
            message = !operationError.isEmpty() ? operationError : result.value(QStringLiteral("error")).toString();
        if (message.isEmpty())
            message = stderrBuffer.isEmpty() ? tr("Ошибка Arduino CLI, код %1.").arg(exitCode)
                                             : QString::fromUtf8(stderrBuffer).trimmed();
        errorText = message;
        result.insert(QStringLiteral("error"), message);
    }
    // Set before the signals so that a handler can start the next operation straight away;
    // isBusy() would refuse it otherwise.
    finished = true;
    if (success && compiling)
        reportFirmware(result);
    else
        emit completed(operation, success, result);
}

void ArduinoToolchain::cancel()
{
    // Preparation itself goes on; just the waiting request is dropped. Its name and action are
    // taken out before the signal, so a handler can queue a new request.
    if (preparing) {
        if (!queuedOperation)
            return;
        const QString name = std::exchange(queuedOperationName, QString());
        queuedOperation = nullptr;
        emit completed(name, false,
                       QJsonObject{{QStringLiteral("cancelled"), true},
                                   {QStringLiteral("error"), tr("Операция Arduino остановлена.")}});
        return;
    }
    if (!isBusy())
        return;
    // The kill below looks like a crash to QProcess; this flag makes finishOperation() report a
    // cancellation.
    cancelled = true;
    // A pending cached-build check has no process that could end, so the operation is finished
    // directly. Otherwise the report follows once the killed process has ended.
    if (continuation) {
        continuationTimer.stop();
        continuation = nullptr;
        finishOperation(-1, QProcess::NormalExit);
    } else {
        process.kill();
    }
}

QString ArduinoToolchain::compileContext() const
{
    // Hashes the surroundings of a build that the source hashes do not cover: the config, the CLI
    // program, some environment variables, and the installed packages and libraries. An empty
    // result means they cannot be pinned down, and a build recorded with it is not reused by
    // compile().
    if (!preparedSdk)
        return {};
    QFile configFile(configPath);
    if (!configFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray configBytes = configFile.readAll();
    const QJsonObject dirs =
        QJsonDocument::fromJson(configBytes).object().value(QStringLiteral("directories")).toObject();
    const QString data = dirs.value(QStringLiteral("data")).toString();
    const QString user = dirs.value(QStringLiteral("user")).toString();
    // A "hardware" folder in the user directory can bring further platforms that the digest below
    // does not cover. The link test is separate because exists() is false for a link whose target
    // is missing.
    if (data.isEmpty() || !QDir::isAbsolutePath(data) || QDir::cleanPath(user) != userDirectory
        || QFileInfo::exists(QDir(user).filePath(QStringLiteral("hardware")))
        || QFileInfo(QDir(user).filePath(QStringLiteral("hardware"))).isSymLink())
        return {};
    // GCC reads these variables to find headers, libraries and its own parts. The places they name
    // are not hashed, so a set one rules out a context.
    for (const char *name :
         {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH", "GCC_EXEC_PREFIX", "COMPILER_PATH"})
        if (!qEnvironmentVariable(name).isEmpty())
            return {};
    const QFileInfo cli(cliPath);
    if (cli.isSymLink() || !cli.isFile() || !cli.isExecutable())
        return {};
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(configBytes);
    digest.addData(cli.canonicalFilePath().toUtf8());
    // The zero byte keeps neighbouring fields apart; without it, different pairs of values could
    // join into the same bytes.
    digest.addData(QByteArrayView("\0", 1));
    digest.addData(fileStamp(cli));
    digest.addData(QByteArrayView("\0", 1));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList names;
    for (const QString &name : env.keys())
        if (name == QLatin1String("PATH") || name == QLatin1String("SOURCE_DATE_EPOCH")
            || name.startsWith(QLatin1String("ARDUINO_")))
            names << name;
    // Sorted so that the digest depends on the variables and not on the order in which they are
    // listed.
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        digest.addData(name.toUtf8());
        digest.addData("=");
        digest.addData(env.value(name).toUtf8());
        digest.addData(QByteArrayView("\0", 1));
    }
    if (!directoryFingerprint(digest, QDir(data).filePath(QStringLiteral("packages")))
        || !directoryFingerprint(digest, QDir(user).filePath(QStringLiteral("libraries"))))
        return {};
    return QString::fromLatin1(digest.result().toHex());
}

bool ArduinoToolchain::resolveLibrary(const QString &entry, bool trustedFolder, QString *folder,
                                      QJsonObject *libraryEntry)
{
    // With the flag set, the entry is an absolute folder and is used as it is. Otherwise it is a
    // name that is looked up among the installed libraries. On failure the completion signal has
    // already been sent through fail(), so callers just return false.
    if (trustedFolder) {
        if (!QDir::isAbsolutePath(entry) || !QFileInfo(entry).isDir())
            return fail(
                QStringLiteral("compile"),
                tr("Не установлена требуемая библиотека %1. Установи указанную версию через менеджер библиотек.")
                    .arg(entry));
        *folder = QDir(entry).absolutePath();
    } else {
        if (!isPlainLibraryEntry(entry))
            return fail(QStringLiteral("compile"), tr("Повреждён список библиотек проекта."));
        const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
        const QString name = at >= 1 ? entry.left(at) : entry;
        const QString version = at >= 1 ? entry.mid(at + 1) : QString();
        const QDir libraries(QDir(userDirectory).filePath(QStringLiteral("libraries")));
        QStringList matches;
        for (const QString &sub : libraries.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // The name is compared with the one in library.properties, because a library's folder
            // may be called something else.
            const QMap<QString, QString> props = readLibraryProperties(libraries.filePath(sub));
            if (props.value(QStringLiteral("name")) == name
                && (version.isEmpty() || props.value(QStringLiteral("version")) == version))
                matches << libraries.filePath(sub);
        }
        // Two matches are refused, because picking one would make the build depend on folder
        // names.
        if (matches.size() > 1)
            return fail(QStringLiteral("compile"),
                        tr("Найдено несколько установок библиотеки %1. Выбери точную папку.").arg(entry));
        if (matches.isEmpty())
            return fail(
                QStringLiteral("compile"),
                tr("Не установлена требуемая библиотека %1. Установи указанную версию через менеджер библиотек.")
                    .arg(entry));
        *folder = QDir(matches.first()).absolutePath();
    }
    // This repeats the read for a library found by name, but for a folder given directly it is the
    // first check that it holds a library at all.
    const QMap<QString, QString> props = readLibraryProperties(*folder);
    if (props.value(QStringLiteral("name")).isEmpty())
        return fail(QStringLiteral("compile"), tr("Нет library.properties в библиотеке: %1.").arg(*folder));
    *libraryEntry = {{QStringLiteral("name"), props.value(QStringLiteral("name"))},
                     {QStringLiteral("version"), props.value(QStringLiteral("version"))},
                     {QStringLiteral("path"), *folder},
                     {QStringLiteral("fingerprint"), libraryFingerprint(*folder)}};
    return true;
}

// Each entry's folder as a "--library" argument, and its record entry.
bool ArduinoToolchain::addLibraries(const QStringList &list, bool trusted, QStringList *args, QJsonArray *entries)
{
    for (const QString &entry : list) {
        QString folder;
        QJsonObject libraryEntry;
        if (!resolveLibrary(entry, trusted, &folder, &libraryEntry))
            return false;
        *args << QStringLiteral("--library") << folder;
        // The entries keep the order of the list. JSON arrays compare by position, so the same
        // libraries in another order count as changed build inputs.
        entries->append(libraryEntry);
    }
    return true;
}

bool ArduinoToolchain::compile(const QString &sketchFolder, const QString &board, const QString &buildFolder,
                               const QStringList &libraries, quint64 frequency, const QStringList &libraryFolders)
{
    // Tested before isBusy(), which is also true during preparation and would refuse a request
    // that can wait.
    if (preparing)
        return deferUntilPrepared(QStringLiteral("compile"),
                                  [this, sketchFolder, board, buildFolder, libraries, frequency, libraryFolders] {
                                      compile(sketchFolder, board, buildFolder, libraries, frequency, libraryFolders);
                                  });
    const QString op = QStringLiteral("compile");
    if (isBusy())
        return fail(op, tr("Уже выполняется операция Arduino."));
    if (!isAvailable())
        return fail(op, !errorText.isEmpty() ? errorText : tr("Arduino SDK недоступен."));
    const QString fqbn = fqbnForBoard(board);
    if (fqbn.isEmpty())
        return fail(op, tr("Неизвестная Arduino-плата: %1.").arg(board));
    const QString sketchDir = QDir(sketchFolder).absolutePath();
    const QString name = QFileInfo(sketchDir).fileName();
    // The CLI expects the main file to carry the folder's name: a folder "blink" needs
    // "blink.ino".
    if (!QFileInfo(QDir(sketchDir).filePath(name + QStringLiteral(".ino"))).isFile())
        return fail(op, tr("Основной скетч должен называться %1.ino и находиться в папке %1.").arg(name));
    const QString build = QDir(buildFolder).absolutePath();
    if (!QDir().mkpath(build))
        return fail(op, tr("Не удалось создать папку сборки."));
    QStringList args = compileArguments(fqbn, build, frequency);
    QJsonArray entries;
    if (!addLibraries(libraries, false, &args, &entries) || !addLibraries(libraryFolders, true, &args, &entries))
        return false;
    args << sketchDir;
    // Hashed before the build starts. The same hashes are taken again afterwards, so an edit made
    // while the compiler runs shows up as a difference.
    const QJsonObject sources = sketchSourceHashes(sketchDir);
    if (!sources.contains(name + QStringLiteral(".ino")))
        return fail(op, tr("Не удалось прочитать исходники Arduino."));
    buildPath = build;
    sketchName = name;
    pendingRecord = {{QStringLiteral("fqbn"), fqbn},
                     {QStringLiteral("sketchDir"), sketchDir},
                     {QStringLiteral("sources"), sources},
                     {QStringLiteral("libraries"), entries}};
    // Read now because startCompile() deletes the record file before it launches the CLI.
    const QJsonObject previous = readBuildRecord(buildPath);
    // The shortcut needs a recorded context to compare with, so an SDK without a manifest, or a
    // record whose context is empty, goes straight to a real compile.
    if (preparedSdk && !previous.value(QStringLiteral("compileContext")).toString().isEmpty()
        && sameBuildInputs(previous, pendingRecord)) {
        startCachedBuildCheck(previous, args);
        return true;
    }
    return startCompile(args, previous, compileContext());
}

// The compile operation begins, and its build is checked on the next turn
// of the event loop instead of being run again.
void ArduinoToolchain::startCachedBuildCheck(const QJsonObject &previous, const QStringList &args)
{
    operation = QStringLiteral("compile");
    // No process runs yet, so the state that run() would set is set here. With finished false,
    // isBusy() holds off other requests until the check has run.
    cancelled = timedOut = finished = false;
    stdoutBuffer.clear();
    stderrBuffer.clear();
    errorText.clear();
    operationError.clear();
    continuation = [this, previous, args] { checkCachedBuild(previous, args); };
    // A zero timer lets compile() return before a result is signalled, so callers see the same
    // order as with a real build.
    continuationTimer.start(0);
}

void ArduinoToolchain::checkCachedBuild(const QJsonObject &previous, const QStringList &arguments)
{
    const QString context = compileContext();
    const QString op = QStringLiteral("compile");
    // The event loop ran between compile() and this call, so the inputs are compared with the
    // hashes taken then.
    if (sketchSourceHashes(pendingRecord.value(QStringLiteral("sketchDir")).toString())
            != pendingRecord.value(QStringLiteral("sources")).toObject()
        || !librariesUnchanged(pendingRecord.value(QStringLiteral("libraries")).toArray())) {
        // No process will end this operation, so the flag is set by hand before the failure is
        // reported.
        finished = true;
        fail(op, tr("Исходники или библиотеки изменились во время сборки. Собери проект заново."));
        return;
    }
    const QString elf = QDir(buildPath).filePath(sketchName + QStringLiteral(".ino.elf"));
    const QString hex = QDir(buildPath).filePath(sketchName + QStringLiteral(".ino.hex"));
    // The recorded paths have to equal the present ones, so a build folder copied elsewhere is not
    // reused. The file hashes come last and are skipped once an earlier test has failed.
    const bool reuse = buildContextStillValid(previous, context)
                       && previous.value(QStringLiteral("elf")).toString() == elf
                       && previous.value(QStringLiteral("hex")).toString() == hex
                       && fileMatchesSha256(elf, previous.value(QStringLiteral("elfSha256")))
                       && fileMatchesSha256(hex, previous.value(QStringLiteral("hexSha256")));
    // Needed on both paths: a receiver of the result may start a new operation, and startCompile()
    // ends in run(), which refuses while isBusy() is true.
    finished = true;
    if (reuse) {
        reportFirmware({{QStringLiteral("elf"), previous.value(QStringLiteral("elf"))},
                        {QStringLiteral("hex"), previous.value(QStringLiteral("hex"))},
                        {QStringLiteral("fqbn"), previous.value(QStringLiteral("fqbn"))},
                        {QStringLiteral("exitCode"), 0},
                        {QStringLiteral("cancelled"), false},
                        {QStringLiteral("timedOut"), false},
                        {QStringLiteral("cached"), true}});
        return;
    }
    // The context just computed is passed on, which saves walking the SDK folders a second time.
    startCompile(arguments, previous, context);
}

bool ArduinoToolchain::startCompile(QStringList arguments, const QJsonObject &previous, const QString &context)
{
    pendingRecord.insert(QStringLiteral("compileContext"), context);
    // Decides whether the CLI may build on the objects already in the folder. A changed board,
    // sketch folder, library list or context forces a full rebuild; without an earlier record no
    // flag is added.
    if (!previous.isEmpty()) {
        bool keep = previous.value(QStringLiteral("fqbn")) == pendingRecord.value(QStringLiteral("fqbn"))
                    && previous.value(QStringLiteral("sketchDir")) == pendingRecord.value(QStringLiteral("sketchDir"))
                    && previous.value(QStringLiteral("libraries")) == pendingRecord.value(QStringLiteral("libraries"));
        const QJsonObject now = pendingRecord.value(QStringLiteral("sources")).toObject();
        // New or edited sources are fine for an incremental build, but a removed one is not: if
        // the record lists a.ino and b.cpp and only a.ino remains, objects of b.cpp could still
        // lie in the folder.
        for (const QString &key : previous.value(QStringLiteral("sources")).toObject().keys())
            keep = keep && now.contains(key);
        const QString previousContext = previous.value(QStringLiteral("compileContext")).toString();
        // An earlier record without a context does not force a rebuild by itself.
        keep = keep && (previousContext.isEmpty() || buildContextStillValid(previous, context));
        if (!keep)
            arguments.insert(1, QStringLiteral("--clean"));
    }
    // The old record and firmware go before the build starts, so a failed or cancelled compile
    // leaves no record that upload() could accept. A file that cannot be removed stops the compile
    // here.
    const QDir build(buildPath);
    for (const QString &file :
         {recordName, sketchName + QStringLiteral(".ino.elf"), sketchName + QStringLiteral(".ino.hex"),
          sketchName + QStringLiteral(".ino.eep"), sketchName + QStringLiteral(".ino.with_bootloader.hex")}) {
        const QString path = build.filePath(file);
        const QFileInfo info(path);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
            return fail(QStringLiteral("compile"),
                        tr("Не удалось обновить файлы прошивки. Закрой использующую их программу и повтори сборку."));
    }
    return run(QStringLiteral("compile"), arguments, 180000);
}

bool ArduinoToolchain::finishCompile(QJsonObject &result)
{
    // Runs after exit code 0 and decides whether the build counts. On success it writes the record
    // and adds the firmware paths to the result; on failure it leaves the message in
    // operationError, where finishOperation() picks it up.
    const QString elf = QDir(buildPath).filePath(sketchName + QStringLiteral(".ino.elf"));
    const QString hex = QDir(buildPath).filePath(sketchName + QStringLiteral(".ino.hex"));
    // An empty file gets an empty hash and so is handled like a missing one.
    const auto hashOf = [](const QString &path) { return QFileInfo(path).size() >= 1 ? fileSha256(path) : QString(); };
    const QString elfHash = hashOf(elf);
    const QString hexHash = hashOf(hex);
    const QString context = pendingRecord.value(QStringLiteral("compileContext")).toString();
    QString message;
    // Compares the inputs with their state before the build; a mismatch means the firmware may not
    // belong to the recorded sources. The context is computed again only if there was one at the
    // start.
    if (sketchSourceHashes(pendingRecord.value(QStringLiteral("sketchDir")).toString())
            != pendingRecord.value(QStringLiteral("sources")).toObject()
        || !librariesUnchanged(pendingRecord.value(QStringLiteral("libraries")).toArray())
        || (!context.isEmpty() && context != compileContext())) {
        message = tr("Исходники или библиотеки изменились во время сборки. Собери проект заново.");
    } else if (elfHash.isEmpty() || hexHash.isEmpty()) {
        message = tr("Arduino CLI завершился без ELF/HEX-файла прошивки.");
    } else {
        pendingRecord.insert(QStringLiteral("elf"), elf);
        pendingRecord.insert(QStringLiteral("hex"), hex);
        pendingRecord.insert(QStringLiteral("elfSha256"), elfHash);
        pendingRecord.insert(QStringLiteral("hexSha256"), hexHash);
        if (!context.isEmpty()) {
            const QJsonObject builder = result.value(QStringLiteral("builder_result")).toObject();
            const QJsonValue used = builder.value(QStringLiteral("used_libraries"));
            bool ok = false;
            QJsonArray entries;
            QJsonObject dependencies;
            // A missing library list is read as "none used" only when the CLI reports success for
            // the arduino:avr platform. A value of another type leaves ok false.
            if (used.isArray())
                entries = usedLibrariesFromCli(used.toArray(), &ok);
            else if (used.isUndefined() && result.value(QStringLiteral("success")).toBool(false)
                     && builder.value(QStringLiteral("board_platform"))
                                .toObject()
                                .value(QStringLiteral("id"))
                                .toString()
                            == QLatin1String("arduino:avr"))
                entries = usedLibrariesFromCli({}, &ok);
            if (ok)
                dependencies =
                    collectBuildDependencies(buildPath, pendingRecord.value(QStringLiteral("sketchDir")).toString());
            // The record is still written, just without its context. The firmware can then be
            // uploaded, but a later compile() will not take it from the cache.
            if (!ok || dependencies.isEmpty()) {
                pendingRecord.remove(QStringLiteral("compileContext"));
            } else {
                pendingRecord.insert(QStringLiteral("usedLibraries"), entries);
                pendingRecord.insert(QStringLiteral("dependencies"), dependencies);
            }
        }
        QString recordError;
        // Without a stored record, upload() would refuse the firmware, so a failed write fails the
        // whole compile.
        if (writeJsonFile(QDir(buildPath).filePath(recordName), pendingRecord, &recordError)) {
            result.insert(QStringLiteral("elf"), elf);
            result.insert(QStringLiteral("hex"), hex);
            result.insert(QStringLiteral("fqbn"), pendingRecord.value(QStringLiteral("fqbn")));
            return true;
        }
        message = tr("Не удалось сохранить сведения о сборке.") + QLatin1Char(' ') + recordError;
    }
    errorText = operationError = message;
    return false;
}

void ArduinoToolchain::reportFirmware(const QJsonObject &result)
{
    // A receiver of firmwareReady may delete this object, in which case the second signal must not
    // be sent.
    QPointer<ArduinoToolchain> self(this);
    emit firmwareReady(result.value(QStringLiteral("elf")).toString(), result.value(QStringLiteral("hex")).toString());
    if (self)
        emit completed(QStringLiteral("compile"), true, result);
}

bool ArduinoToolchain::upload(const QString &sketchFolder, const QString &board, const QString &port,
                              const QString &buildFolder)
{
    // Does not build anything: it sends firmware whose record still matches the board, the sketch,
    // its sources, the libraries and the hex file. Whether another operation is running is checked
    // last, in run().
    const QString op = QStringLiteral("upload");
    if (preparing)
        return deferUntilPrepared(
            op, [this, sketchFolder, board, port, buildFolder] { upload(sketchFolder, board, port, buildFolder); });
    const QString fqbn = fqbnForBoard(board);
    if (fqbn.isEmpty())
        return fail(op, tr("Неизвестная Arduino-плата."));
    if (port.trimmed().isEmpty())
        return fail(op, tr("Выбери порт физической Arduino-платы."));
    // readBuildRecord() gives an empty object for a missing file, which the next test would report
    // as a change. Checking first yields the message that the project has to be built.
    if (!QFileInfo(QDir(buildFolder).filePath(recordName)).isFile()
        || !QFile(QDir(buildFolder).filePath(recordName)).open(QIODevice::ReadOnly))
        return fail(op, tr("Перед загрузкой собери текущий проект для выбранной платы."));
    const QJsonObject record = readBuildRecord(buildFolder);
    const QString sketchDir = QDir(sketchFolder).absolutePath();
    // The isObject() test matters when the record has no sources: that reads as an empty object,
    // which would equal an empty set of current hashes.
    if (record.value(QStringLiteral("fqbn")).toString() != fqbn
        || record.value(QStringLiteral("sketchDir")).toString() != sketchDir
        || record.value(QStringLiteral("sources")).toObject() != sketchSourceHashes(sketchDir)
        || !record.value(QStringLiteral("sources")).isObject())
        return fail(op, tr("Плата или исходники изменились после сборки. Собери проект заново."));
    if (!librariesUnchanged(record.value(QStringLiteral("libraries")).toArray()))
        return fail(op, tr("Установленные библиотеки изменились после сборки. Собери проект заново."));
    // A record without a context skips this test; the recorded libraries have been compared above
    // in any case.
    const QJsonValue recordedContext = record.value(QStringLiteral("compileContext"));
    if (recordedContext.isString() && !recordedContext.toString().isEmpty()
        && !buildContextStillValid(record, compileContext()))
        return fail(op, tr("Установленные библиотеки изменились после сборки. Собери проект заново."));
    const QString hex =
        QDir(QDir(buildFolder).absolutePath()).filePath(QFileInfo(sketchDir).fileName() + QStringLiteral(".ino.hex"));
    // The path has to be the one this build folder and sketch name lead to, and the contents have
    // to match the recorded hash, so a hex file replaced after the build is refused.
    if (record.value(QStringLiteral("hex")).toString() != hex
        || !fileMatchesSha256(hex, record.value(QStringLiteral("hexSha256"))))
        return fail(op, tr("Файл прошивки изменён или отсутствует. Собери проект заново."));
    return run(op,
               {QStringLiteral("upload"), QStringLiteral("--fqbn"), fqbn, QStringLiteral("--port"), port,
                QStringLiteral("--input-file"), record.value(QStringLiteral("hex")).toString(),
                QStringLiteral("--verify"), QStringLiteral("--json"), sketchDir},
               -1);
}

bool ArduinoToolchain::listBoards()
{
    return run(QStringLiteral("boards"), {QStringLiteral("board"), QStringLiteral("list"), QStringLiteral("--json")},
               15000);
}

bool ArduinoToolchain::listLibraries()
{
    return run(QStringLiteral("libraries"), {QStringLiteral("lib"), QStringLiteral("list"), QStringLiteral("--json")},
               -1);
}

bool ArduinoToolchain::searchLibraries(const QString &query)
{
    const QString op = QStringLiteral("search-libraries");
    if (query.trimmed().isEmpty())
        return fail(op, tr("Введи название библиотеки."));
    // "--" ends the options: a query never reads as one.
    return run(op,
               {QStringLiteral("lib"), QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("--"), query},
               -1);
}

bool ArduinoToolchain::installLibrary(const QString &name, const QString &version)
{
    const QString op = QStringLiteral("install-library");
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('-')) || name.contains(QLatin1Char('@'))
        || version.startsWith(QLatin1Char('-')))
        return fail(op, tr("Укажи имя библиотеки и версию отдельно."));
    return run(op,
               {QStringLiteral("lib"), QStringLiteral("install"),
                version.isEmpty() ? name : name + QLatin1Char('@') + version, QStringLiteral("--json")},
               300000);
}

bool ArduinoToolchain::installLibraryZip(const QString &archivePath)
{
    const QString op = QStringLiteral("install-library-zip");
    const QFileInfo info(archivePath);
    // Only the file's existence and its extension are tested here; whether the archive holds a
    // library is left to the CLI.
    if (!info.isFile() || !archivePath.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return fail(op, tr("Выбери ZIP-архив Arduino-библиотеки."));
    return run(op,
               {QStringLiteral("lib"), QStringLiteral("install"), QStringLiteral("--zip-path"), info.absoluteFilePath(),
                QStringLiteral("--json")},
               300000);
}

bool ArduinoToolchain::listCores()
{
    return run(QStringLiteral("cores"), {QStringLiteral("core"), QStringLiteral("list"), QStringLiteral("--json")}, -1);
}

bool ArduinoToolchain::installCore(const QString &version)
{
    const QString op = QStringLiteral("install-core");
    if (version.contains(QLatin1Char('@')) || version.startsWith(QLatin1Char('-')))
        return fail(op, tr("Некорректная версия платформы."));
    const QString core = QStringLiteral("arduino:avr");
    return run(op,
               {QStringLiteral("core"), QStringLiteral("install"),
                version.isEmpty() ? core : core + QLatin1Char('@') + version, QStringLiteral("--json")},
               600000);
}

bool ArduinoToolchain::startMonitor(const QString &port, qint32 baudRate)
{
    const QString op = QStringLiteral("monitor");
    if (port.trimmed().isEmpty() || baudRate <= 0 || baudRate > 4000000)
        return fail(op, tr("Выбери последовательный порт и допустимую скорость."));
    // The limit of 0 means no timeout, so the monitor runs until cancel() is called or the process
    // ends by itself. Until then it occupies the single operation slot, and builds and uploads are
    // refused.
    return run(op,
               {QStringLiteral("monitor"), QStringLiteral("--port"), port, QStringLiteral("--config"),
                QStringLiteral("baudrate=") + QString::number(baudRate), QStringLiteral("--quiet")},
               0);
}

bool ArduinoToolchain::writeMonitor(const QByteArray &data)
{
    if (!isBusy() || operation != QLatin1String("monitor") || finished || process.state() != QProcess::Running)
        return false;
    // True means that QProcess took over all the bytes for writing, not that the board has
    // received them.
    return process.write(data) == data.size();
}

} // namespace studio::arduino
