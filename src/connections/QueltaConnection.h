#pragma once

// studio::QueltaConnection: the link to one Quelta controller (T2, W2, T3)
// through the installation's Python bridge (USB serial, Bluetooth), spoken
// to in JSON lines with one request at a time, or through the controller's
// mounted USB disk.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <functional>

namespace studio {

class QueltaConnection : public QObject
{
    Q_OBJECT

public:
    enum Transport { USBSerial = 0, Bluetooth = 1, USBStorage = 2 };
    Q_ENUM(Transport)

    // One mounted volume as the USB-disk list sees it.
    struct Volume
    {
        QString displayName;
        QString name;
        QString rootPath;
        QByteArray device;
        bool valid = false;
        bool ready = false;
        bool readOnly = true;
    };
    using VolumeProvider = std::function<QList<Volume>()>;

    static constexpr qsizetype MaxOutputBytes = 1048576;

    explicit QueltaConnection(QObject *parent = nullptr);
    ~QueltaConnection() override;

    bool isConnected() const;
    bool isBusy() const { return pendingId != 0; }
    bool isRunning() const;
    QString deviceName() const;
    QString deviceAddress() const;
    QString controllerModel() const;
    Transport transport() const { return currentTransport; }
    QString storageRoot() const { return storageRootPath; }
    static bool isSupportedModel(const QJsonObject &device);
    static bool isKnownModel(const QString &model);
    static int actionTimeout(const QString &action);

    // Device selection and short commands.
    void scan(Transport transport, bool refresh);
    static QJsonArray storageDevices();
    static QList<Volume> mountedVolumes();
    static QJsonArray storageDevices(const QList<Volume> &volumes);
    void connectStorage(Transport transport, const QString &address, const QString &mountPoint,
                        const QString &deviceIdentity);
    void cancelConnect();
    void disconnectDevice();
    bool reconnect(const QString &model);
    void stopProgram();
    void checkFirmware();
    void installFirmware();
    bool readMemory(const QJsonArray &addresses);
    bool writeMemory(const QJsonObject &cells);

    // Program uploads and runs.
    static QString checkProgramName(const QString &fileName, bool image);
    static bool importsGyroLib(const QString &source);
    // Image check against a model; empty model: never acceptable.
    static bool isAcceptableImage(const QByteArray &image, const QString &model);
    // `controller`: the model the image was built for, checked over the USB
    // disk where the connection knows no model.
    void uploadBinary(const QString &fileName, const QByteArray &image, const QString &controller = QString());
    void uploadPythonFile(const QString &fileName, const QString &source);
    void runPythonProgram(const QString &fileName, const QString &source);

    // The mounted volumes (QStorageInfo by default) and a factor for every
    // reply limit, for tests.
    void setVolumeProvider(VolumeProvider provider) { volumeProvider = std::move(provider); }
    void setTimeScale(double scale) { timeScale = scale; }

signals:
    void devicesFound(const QJsonArray &devices, studio::QueltaConnection::Transport transport);
    void connectedChanged(bool connected, const QString &name);
    void runningChanged(bool running);
    void output(const QString &text);
    void errorOccurred(const QString &text);
    void uploadFinished(bool success);
    void firmwareChecked(const QJsonObject &update);
    void firmwareInstalled(const QJsonObject &update);
    void firmwareStatus(const QJsonObject &status);
    void memoryFinished(const QString &action, const QJsonObject &cells, const QString &error);
    void progress(int percent);
    void pairingRequired(const QString &message);
    void operationFinished(const QString &action, bool success);

private:
    bool send(const QString &action, QJsonObject request);
    bool startBridge();
    void writeMessage();
    void readOutput();
    // What one message of the bridge was: an event handled here, an event
    // after which the bridge is stopped, or not an event (a command's result).
    enum class BridgeEvent { Handled, Stopped, NotAnEvent };
    BridgeEvent handleEvent(const QJsonObject &message);
    // A device state outside a connect: taken when its model is supported,
    // else the pending command fails and the bridge stops (false).
    bool takeState(const QJsonObject &message);
    // The serial ports the bridge lists now, of supported models only.
    void takeUpdatedDevices(const QJsonObject &message);
    void handleResult(const QJsonObject &message, bool &endReading);
    void failPending(const QString &text);
    void stopBridge();
    void setDeviceState(const QJsonObject &state);
    void appendLog(const QString &text);
    void onReplyTimeout();
    void onBridgeError(QProcess::ProcessError error);
    void onBridgeFinished(int exitCode, QProcess::ExitStatus status);
    void onBridgeStderr();
    int scaled(int ms) const;

    void uploadPython(const QString &fileName, const QString &source, bool play);
    bool writeBinaryToDisk(const QString &fileName, const QByteArray &bytes, QString &error);
    void uploadFailed(const QString &text);
    const Volume *volumeHolding(const QList<Volume> &volumes, const QString &path) const;

    QProcess bridge;
    QTimer replyTimer;
    QByteArray outputBuffer;
    QJsonObject deviceState;
    QJsonObject heldRequest;
    QJsonArray foundDevices;
    QHash<int, QSet<QString>> refusedIds;
    QString storageRootPath;
    QString pendingAction;
    Transport currentTransport = USBSerial;
    int nextId = 1;
    int pendingId = 0;
    bool bridgeReady = false;
    bool stopping = false;
    bool reconnectAllowed = false;
    VolumeProvider volumeProvider;
    double timeScale = 1.0;
};

// The installation's Quelta and SPIKE runtime folders.
QString queltaRuntimeDirectory();
QString spikeRuntimeDirectory();

} // namespace studio
