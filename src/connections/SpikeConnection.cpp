/*
 * Runs the SPIKE bridge as a child Python process and exchanges one JSON object per line with it.
 * send() holds a request and starts the bridge if needed; the request is written once the bridge
 * has reported "ready". readOutput sorts the incoming lines into readiness, hub state, log text
 * and the reply that carries the current id. Replies, timeouts and process failures end in
 * finishRequest, which frees the connection for the next request.
 */
#include "connections/SpikeConnection.h"

#include "connections/QueltaConnection.h"
#include "core/Localization.h"
#include "core/PythonInterpreter.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace studio {

SpikeConnection::SpikeConnection(QObject *parent)
    : QObject(parent)
{
    replyTimer.setSingleShot(true);
    // The bridge is killed before the request is finished, so a late reply cannot arrive for a
    // request already reported as failed.
    connect(&replyTimer, &QTimer::timeout, this, [this] {
        stopBridge();
        finishRequest(Localization::tr("Хаб SPIKE не ответил вовремя. Подключи его снова."), false, {});
    });
    connect(&bridge, &QProcess::readyReadStandardOutput, this, &SpikeConnection::readOutput);
    connect(&bridge, &QProcess::readyReadStandardError, this, &SpikeConnection::onStderr);
    connect(&bridge, &QProcess::errorOccurred, this, &SpikeConnection::onError);
    connect(&bridge, &QProcess::finished, this, &SpikeConnection::onFinished);
}

SpikeConnection::~SpikeConnection()
{
    // Disconnected first, so that killing the process does not call handlers of an object being
    // destroyed.
    bridge.disconnect(this);
    stopBridge();
}

// In milliseconds: three minutes for upload and play, 50 seconds for the other actions.
int SpikeConnection::actionTimeout(const QString &action)
{
    return action == QLatin1String("upload") || action == QLatin1String("play") ? 180000 : 50000;
}

void SpikeConnection::send(const QString &action, const QJsonObject &payload)
{
    // A request made while another is pending is dropped without a signal, so callers have to test
    // isBusy() first.
    if (isBusy())
        return;
    pendingAction = action;
    heldRequest = payload;
    // Inserted after the payload is copied, so these two fields replace entries of the same name
    // in it.
    heldRequest.insert(QStringLiteral("action"), action);
    heldRequest.insert(QStringLiteral("id"), ++requestId);
    if (bridge.state() == QProcess::NotRunning) {
        bridgeReady = false;
        outputBuffer.clear();
        QString error;
        const QString python = findPythonInterpreter(&error);
        const QString script = spikeRuntimeDirectory() + QStringLiteral("/ble_bridge.py");
        if (python.isEmpty() || !QFileInfo::exists(script)) {
            // This finishes the request inside send(), so the finished signal can reach the caller
            // before send() returns.
            finishRequest(python.isEmpty() ? error
                                           : Localization::tr("В комплекте отсутствует клиент подключения SPIKE."),
                          false, {});
            return;
        }
        QProcessEnvironment env = pythonProcessEnvironment();
        const QString language = Localization::currentLanguage();
        // Russian needs no message file, as the texts are written in it; for a language "en" the
        // variable points to en.json in the language directory.
        if (language == QLatin1String("ru"))
            env.remove(QStringLiteral("KELVARIS_SPIKE_MESSAGES"));
        else
            env.insert(QStringLiteral("KELVARIS_SPIKE_MESSAGES"),
                       Localization::languageDirectory().filePath(language + QStringLiteral(".json")));
        bridge.setProcessEnvironment(env);
        // -I isolates Python from the user's environment and site packages, -B writes no bytecode
        // files, and -u turns off output buffering, so reply lines arrive as they are printed.
        bridge.start(python, {QStringLiteral("-I"), QStringLiteral("-B"), QStringLiteral("-u"), script},
                     QIODevice::ReadWrite);
    }
    // The limit is at least 1 ms: a scale of 0.00001 would turn 50000 into 0.
    replyTimer.start(qMax(1, int(actionTimeout(action) * timeScale)));
    emit changed();
    // A bridge that is still starting gets the held request from readOutput when "ready" arrives.
    if (bridgeReady)
        writeMessage();
}

void SpikeConnection::writeMessage()
{
    if (heldRequest.isEmpty())
        return;
    // Compact JSON contains no line breaks, so the added newline marks the end of the message.
    bridge.write(QJsonDocument(heldRequest).toJson(QJsonDocument::Compact) + '\n');
}

void SpikeConnection::finishRequest(const QString &error, bool logged, const QJsonObject &result)
{
    replyTimer.stop();
    // The action is copied and the state cleared before any signal goes out, so a slot connected
    // to finished can call send() at once.
    const QString action = pendingAction;
    pendingAction.clear();
    heldRequest = QJsonObject();
    emit changed();
    if (!logged && !error.isEmpty() && (action == QLatin1String("scan") || action == QLatin1String("connect")))
        emit output(error);
    if (!action.isEmpty())
        emit finished(action, error, result);
}

void SpikeConnection::stopBridge()
{
    // waitForFinished can deliver process signals while it waits; the flag makes the handlers
    // ignore them. The pending request is left alone, so a caller that has one must finish it
    // afterwards.
    stopping = true;
    bridgeReady = false;
    hubState = QJsonObject();
    outputBuffer.clear();
    if (bridge.state() != QProcess::NotRunning) {
        bridge.kill();
        bridge.waitForFinished(500);
    }
    stopping = false;
}

// Killing the bridge is what interrupts the scan or connection. The request finishes with an empty
// error, so receivers do not show it as a failure. Other actions, such as an upload, are left
// running.
void SpikeConnection::cancelConnect()
{
    if (pendingAction != QLatin1String("scan") && pendingAction != QLatin1String("connect"))
        return;
    stopBridge();
    finishRequest(QString(), false, {});
}

void SpikeConnection::readOutput()
{
    if (stopping)
        return;
    outputBuffer.append(bridge.readAllStandardOutput());
    if (outputBuffer.size() > MaxOutputBytes) {
        // A bridge that floods without line ends is stopped, as the Quelta one is.
        stopBridge();
        finishRequest(Localization::tr("Некорректный ответ клиента SPIKE."), false, {});
        return;
    }
    // Takes out complete lines only. From '{"event":"ready"}\n{"ev' the first object is handled,
    // and '{"ev' waits in the buffer for the next read.
    for (;;) {
        const qsizetype newline = outputBuffer.indexOf('\n');
        if (newline < 0)
            return;
        const QByteArray line = outputBuffer.left(newline);
        outputBuffer.remove(0, newline + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject())
            continue;
        const QJsonObject message = doc.object();
        const QString event = message.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("ready")) {
            bridgeReady = true;
            if (isBusy())
                writeMessage();
        } else if (event == QLatin1String("state")) {
            hubState = message.value(QStringLiteral("state")).toObject();
            emit changed();
        } else if (event == QLatin1String("log")) {
            // Ids start at 1, so a message without an id, read as 0, does not match a request. A
            // reply to an earlier request fails the same test.
            emit output(message.value(QStringLiteral("text")).toString());
        } else if (isBusy() && message.value(QStringLiteral("id")).toInt(0) == requestId) {
            const QJsonValue errorValue = message.value(QStringLiteral("error"));
            const QString error =
                message.value(QStringLiteral("ok")).toBool(false)
                    ? QString()
                    : (errorValue.isString() ? errorValue.toString() : Localization::tr("Ошибка команды SPIKE."));
            // Emitted while the request is still pending, so receivers see isBusy() as true here
            // and as false in the finished signal that follows.
            if (error.isEmpty() && pendingAction == QLatin1String("scan"))
                emit devicesFound(message.value(QStringLiteral("result")).toArray());
            finishRequest(error, message.value(QStringLiteral("logged")).toBool(false),
                          message.value(QStringLiteral("result")).toObject());
            // A slot called by finishRequest may have stopped the bridge, and then there is
            // nothing more to read.
            if (stopping || bridge.state() == QProcess::NotRunning)
                return;
        }
    }
}

void SpikeConnection::onStderr()
{
    const QString text = QString::fromUtf8(bridge.readAllStandardError());
    if (!text.isEmpty())
        emit output(text);
}

void SpikeConnection::onError(QProcess::ProcessError error)
{
    // QProcess sends no finished signal when the start fails, so that case is handled here; a
    // crash after the start reaches onFinished.
    if (stopping || error != QProcess::FailedToStart)
        return;
    bridgeReady = false;
    finishRequest(Localization::tr("Не удалось запустить подключение SPIKE: ") + bridge.errorString(), false, {});
}

void SpikeConnection::onFinished()
{
    if (stopping)
        return;
    // Reads what is left first, so a reply sent just before the exit still completes its request
    // instead of being reported as a failure.
    readOutput();
    bridgeReady = false;
    hubState = QJsonObject();
    if (isBusy())
        finishRequest(Localization::tr("Подключение SPIKE завершилось раньше команды."), false, {});
    else
        emit changed();
}

} // namespace studio
