#pragma once

// studio::SpikeConnection: the link to one SPIKE hub through the
// installation's bridge runtime/spike/ble_bridge.py, spoken to in JSON lines
// with one request at a time.

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QTimer>

namespace studio {

class SpikeConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxOutputBytes = 1048576;

    explicit SpikeConnection(QObject *parent = nullptr);
    ~SpikeConnection() override;

    void send(const QString &action, const QJsonObject &payload);
    void cancelConnect();
    void stopBridge();
    const QJsonObject &hub() const { return hubState; }
    bool isConnected() const { return !hubState.isEmpty(); }
    bool isBusy() const { return !pendingAction.isEmpty(); }
    static int actionTimeout(const QString &action);
    // A factor for every reply limit, for tests.
    void setTimeScale(double scale) { timeScale = scale; }

signals:
    void changed();
    void devicesFound(const QJsonArray &devices);
    void output(const QString &text);
    void finished(const QString &action, const QString &error, const QJsonObject &result);

private:
    void finishRequest(const QString &error, bool logged, const QJsonObject &result);
    void writeMessage();
    void readOutput();
    void onStderr();
    void onError(QProcess::ProcessError error);
    void onFinished();

    QProcess bridge;
    QTimer replyTimer;
    QJsonObject hubState;
    QJsonObject heldRequest;
    QByteArray outputBuffer;
    QString pendingAction;
    int requestId = 0;
    bool bridgeReady = false;
    bool stopping = false;
    double timeScale = 1.0;
};

} // namespace studio
