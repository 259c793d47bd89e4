/*
 * Declares a QObject that drives arduino-cli through a single QProcess member. Requests return a
 * bool straight away, while output, results and monitor bytes come back through signals, so the
 * owning thread needs a running event loop. The operation name, the buffers, the timers and the
 * build paths exist once and are shared by the operations, which is why two of them cannot
 * overlap. SDK preparation has a thread of its own, and a request made meanwhile can be held in
 * one slot until it ends.
 */
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace studio::arduino {

class SdkPrepareThread;

QString fqbnForBoard(const QString &board);
// Feeds a digest the caller owns, so several folders can go into one hash. The order of the calls
// is part of the result: A then B hashes differently from B then A.
bool directoryFingerprint(QCryptographicHash &digest, const QString &folder);
QJsonObject readBuildRecord(const QString &buildFolder);
bool sameBuildInputs(const QJsonObject &a, const QJsonObject &b);

// The studio's driver of arduino-cli: picks and prepares the SDK, runs one
// operation at a time and reports each through exactly one `completed`.
class ArduinoToolchain : public QObject
{
    Q_OBJECT
public:
    explicit ArduinoToolchain(QObject *parent = nullptr);
    ~ArduinoToolchain() override;

    bool setSdkRoot(const QString &path);
    bool isAvailable() const;
    bool isBusy() const;
    bool isPreparing() const { return preparing; }
    bool isMonitoring() const;
    QString lastError() const { return errorText; }
    void cancel();
    QString compileContext() const;

    // `libraries` come from the project: names, optionally with "@version".
    // `libraryFolders` are folders the user chose (absolute paths).
    bool compile(const QString &sketchFolder, const QString &board, const QString &buildFolder,
                 const QStringList &libraries, quint64 frequency, const QStringList &libraryFolders = {});
    bool upload(const QString &sketchFolder, const QString &board, const QString &port, const QString &buildFolder);
    bool listBoards();
    bool listLibraries();
    bool searchLibraries(const QString &query);
    bool installLibrary(const QString &name, const QString &version);
    bool installLibraryZip(const QString &archivePath);
    bool listCores();
    bool installCore(const QString &version);
    bool startMonitor(const QString &port, qint32 baudRate);
    bool writeMonitor(const QByteArray &data);

signals:
    void output(const QString &text);
    void completed(const QString &operation, bool success, const QJsonObject &result);
    void firmwareReady(const QString &elfPath, const QString &hexPath);
    void monitorData(const QByteArray &data);
    void sdkReady(bool success);

private:
    // The parameter hides the member of the same name; inside the body the member is reached only
    // as this->operation.
    bool run(const QString &operation, const QStringList &arguments, int timeLimitMs);
    // The action may run after the request has returned, so it must capture the request's
    // arguments by value; references would dangle.
    bool deferUntilPrepared(const QString &operation, std::function<void()> action);
    bool fail(const QString &operation, const QString &message);
    void finishOperation(int exitCode, QProcess::ExitStatus status);
    void readProcessOutput();
    bool useSdkRoot(const QString &path, bool remember);
    void preparationEnded();
    bool resolveLibrary(const QString &entry, bool trustedFolder, QString *folder, QJsonObject *libraryEntry);

    bool addLibraries(const QStringList &list, bool trusted, QStringList *args, QJsonArray *entries);
    void startCachedBuildCheck(const QJsonObject &previous, const QStringList &args);
    void checkCachedBuild(const QJsonObject &previous, const QStringList &arguments);
    // The arguments come by value, so changes made to them here do not reach the caller's list.
    bool startCompile(QStringList arguments, const QJsonObject &previous, const QString &context);
    bool finishCompile(QJsonObject &result);
    void reportFirmware(const QJsonObject &result);

    QString sdkRoot;
    QString cliPath;
    QString configPath;
    QString userDirectory;
    QString errorText;
    QString operation;
    QString buildPath;
    QString sketchName;
    QProcess process;
    QTimer timeoutTimer;
    QTimer continuationTimer;
    QByteArray stdoutBuffer;
    QByteArray stderrBuffer;
    QJsonObject pendingRecord;
    SdkPrepareThread *prepareThread = nullptr;
    // Holds one action: storing another replaces the first. Empty until set, and calling an empty
    // std::function throws, so test it first.
    std::function<void()> queuedOperation;
    std::function<void()> continuation;
    QString queuedOperationName;
    bool preparing = false;
    bool preparedSdk = false;
    bool cancelled = false;
    bool timedOut = false;
    // Starts true because no operation is open yet.
    bool finished = true;
    // In milliseconds: 180000 / 1000 / 60 = 3 minutes.
    qint32 timeoutMs = 180000;
    // The running operation's own error (a start failure or a compile test);
    // refusals of other requests set only errorText.
    QString operationError;
    // Keeps an incomplete UTF-8 sequence between reads: if one chunk ends in C3 and the next
    // begins with A9, the second yields é. Each stream has its own decoder, as a shared one would
    // join bytes of both.
    QStringDecoder stdoutDecoder{QStringDecoder::Utf8};
    QStringDecoder stderrDecoder{QStringDecoder::Utf8};
};

} // namespace studio::arduino
