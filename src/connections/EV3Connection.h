#pragma once

// studio::EV3Connection: the link to one EV3 brick with the stock firmware,
// over a Linux hidraw device (USB) or the serial port of a paired brick
// (Bluetooth). Commands are framed, matched to their replies by the message
// counter and block the calling thread until the reply or the time-out.

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDeadlineTimer;

namespace studio {

class EV3Connection : public QObject
{
    Q_OBJECT

public:
    enum class Transport { None = 0, USB = 1, Bluetooth = 2 };
    Q_ENUM(Transport)

    struct ProjectFolder
    {
        QString name;
        QString relativePath;
        QString absolutePath;
        QString imagePath;
        bool created = false;
    };

    // Largest payload of one frame, data block of a download, path limit.
    static constexpr int MaxPayload = 1012;
    static constexpr int BlockSize = 900;
    static constexpr int MaxPathBytes = 400;

    explicit EV3Connection(QObject *parent = nullptr);
    ~EV3Connection() override;

    static QStringList findUsbDevices();
    // The same search under another sysfs class folder and device folder.
    static QStringList findUsbDevices(const QString &sysfsRoot, const QString &devPrefix);
    // Points findUsbDevices() at other folders (tests); empty roots restore the system's.
    static void setUsbSearchRootsForTests(const QString &sysfsRoot, const QString &devPrefix);
    static QStringList bluetoothPorts();
    static QStringList bluetoothPorts(const QString &devFolder);

    bool connectUsb(const QString &devicePath = QString());
    bool connectBluetooth(const QString &port);
    // Takes an open descriptor (hidraw semantics: one report per read) as the
    // USB link; the connection owns it from now on. For tests.
    bool adoptUsbDescriptor(int fd, const QString &devicePath);
    void close();
    void takeConnection(EV3Connection *other);

    bool isConnected() const { return m_transport != Transport::None; }
    Transport transport() const { return m_transport; }
    QString connectionLabel() const { return m_label; }
    QString lastError() const { return m_lastError; }
    QString devicePath() const { return m_devicePath; }
    int timeout() const { return m_timeoutMs; }
    void setTimeout(int ms);

    QString nativeProgramFolder() const { return m_nativeProgramFolder; }
    QString lastProgramPath() const { return m_lastProgramPath; }
    QString projectFolderName() const { return m_projectFolderName; }

    QByteArray command(const QByteArray &payload, bool system, int globals, int locals);

    // File transfer.
    bool writeFile(const QByteArray &data, const QString &brickPath);
    bool uploadFile(const QString &localPath, const QString &brickPath);
    bool createDirectory(const QString &path, bool *created = nullptr);
    void closeHandle(quint8 handle);
    QStringList listFiles(const QString &folder);
    QByteArray readFile(const QString &brickPath, qint64 maxBytes);

    // Brick projects and program control.
    bool uploadRbf(const QByteArray &image, const QString &projectName);
    bool uploadNative(const QString &elfPath, const QString &projectName, const QMap<QString, QString> &resources);
    bool uploadNativeAndRun(const QString &elfPath, const QString &projectName,
                            const QMap<QString, QString> &resources);
    bool runProgram(const QString &brickPath);
    bool stopNativeProcess(const QString &folder);
    bool stopProgram();
    double batteryVoltage();

    static QByteArray brickProjectFolder(const QString &projectName);
    static QByteArray nativeLauncherCommands(const QString &folder);
    static QByteArray launcherImage(const QString &startLine, const QString &checkLine);
    // The two shell lines of the launcher for a folder.
    static QString launcherStartLine(const QString &folder);
    static QString launcherCheckLine(const QString &folder);
    static QString nativeStopLine(const QString &folder);
    // The 84 bytes of "owner.id" for a project.
    static QByteArray ownerFileBytes(const QString &projectName);
    // Candidate folder name of attempt i (0..31) for a project.
    static QString projectFolderCandidate(const QString &projectName, int attempt);

signals:
    void log(const QString &text);
    void transferDetail(const QString &text);
    void uploadProgress(qint64 sent, qint64 total);
    void connectionChanged(bool connected);

private:
    bool setError(const QString &text);
    QByteArray buildFrame(quint16 counter, const QByteArray &payload, bool system, int globals, int locals) const;
    bool sendFrame(const QByteArray &frame);
    QByteArray readReply(const QDeadlineTimer &deadline);
    // Steps of readReply, each with a value when the read ends (an empty one
    // on failure, the error set): a whole reply at the buffer's front; one
    // read of the port (a damaged USB report is noted and skipped).
    std::optional<QByteArray> bufferedReply();
    std::optional<QByteArray> readChunk(bool &damagedReport);
    // Waits up to 100 ms for bytes: 1 when there are, 0 when not yet, -1 on
    // failure (the error set).
    int waitReadable(const QDeadlineTimer &deadline);
    // Drops the receive buffer and what the serial port holds unread.
    void dropUnread();
    QByteArray transact(const QByteArray &payload, bool system, int globals, int locals);
    bool checkSystemReply(const QByteArray &reply, quint8 commandByte, bool endOfFileIsSuccess, const QString &context);
    bool runShell(const QString &line);
    bool prepareProjectFolder(const QString &projectName, ProjectFolder &folder);
    bool claimProjectFolder(const QString &relativePath, const QByteArray &marker);
    void rememberProgram(const ProjectFolder &folder, bool native);
    bool opened(Transport kind, const QString &path, const QString &label);
    bool deviceGoneError(int error) const;

    std::unique_ptr<int> m_fd;
    QMutex m_commandLock;
    Transport m_transport = Transport::None;
    QString m_label;
    QString m_devicePath;
    QString m_lastError;
    QString m_nativeProgramFolder;
    QString m_lastProgramPath;
    QString m_projectFolderName;
    QSet<QString> m_preparedFolders;
    quint16 m_counter = 0;
    int m_timeoutMs = 4000;
    QByteArray m_receiveBuffer;
};

// Text of a system reply status of the firmware.
QString ev3SystemStatusText(quint8 status);
// Folder stem of a project name: Russian letters transliterated, the rest "_".
QString safeProjectName(const QString &name);
QString safeBrickName(const QString &text);
// A shell word in single quotes.
QString shellQuote(const QString &text);
bool isValidRbfImage(const QByteArray &bytes);

} // namespace studio
