/*
 * Runs a Python child process as the bridge to the controller and trades JSON lines with it, one
 * request at a time. send() records the request under an id and starts the process if needed, and
 * writeMessage() releases the request once the bridge has reported "ready". readOutput() splits
 * the incoming bytes into lines, offers each object to handleEvent() and passes the answer with
 * the pending id to handleResult(). The held device state decides what counts as connected, and
 * setDeviceState() signals its changes. Error paths call failPending() before stopBridge(),
 * because the latter erases the name of the pending action.
 */
#include "connections/QueltaConnection.h"
#include "core/RobotKinds.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PythonInterpreter.h"
#include "core/FileWrite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

namespace studio {

namespace {

// Both texts are untranslated source strings; each use passes them through
// Localization::translate() at the moment of emission.
const QString kLDxuText = QStringLiteral("Контроллер L-DXU больше не поддерживается в Kelvaris.");
const QString kBusyText = QStringLiteral("Дождись завершения текущей команды QUELTA.");

} // namespace

// Copies the fields out of QStorageInfo into plain structs, so a replaced volumeProvider can
// supply the same data without real disks.
QList<QueltaConnection::Volume> QueltaConnection::mountedVolumes()
{
    QList<QueltaConnection::Volume> result;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes()) {
        QueltaConnection::Volume v;
        v.displayName = info.displayName();
        v.name = info.name();
        v.rootPath = info.rootPath();
        v.device = info.device();
        v.valid = info.isValid();
        v.ready = info.isReady();
        v.readOnly = info.isReadOnly();
        result << v;
    }
    return result;
}

QString queltaRuntimeDirectory()
{
    return applicationFolder() + QStringLiteral("/runtime/quelta");
}

QString spikeRuntimeDirectory()
{
    return applicationFolder() + QStringLiteral("/runtime/spike");
}

QueltaConnection::QueltaConnection(QObject *parent)
    : QObject(parent)
    , volumeProvider(&QueltaConnection::mountedVolumes)
{
    replyTimer.setSingleShot(true);
    connect(&replyTimer, &QTimer::timeout, this, &QueltaConnection::onReplyTimeout);
    connect(&bridge, &QProcess::readyReadStandardOutput, this, &QueltaConnection::readOutput);
    connect(&bridge, &QProcess::readyReadStandardError, this, &QueltaConnection::onBridgeStderr);
    connect(&bridge, &QProcess::errorOccurred, this, &QueltaConnection::onBridgeError);
    connect(&bridge, &QProcess::finished, this, &QueltaConnection::onBridgeFinished);
}

QueltaConnection::~QueltaConnection()
{
    // The slots are cut off before the kill, as the signals of the dying process would otherwise
    // run them on an object already being destroyed. The wait blocks for at most one second.
    stopping = true;
    bridge.disconnect(this);
    if (bridge.state() != QProcess::NotRunning) {
        bridge.closeWriteChannel();
        bridge.kill();
        bridge.waitForFinished(1000);
    }
}

// A non-empty address in the device state is the only mark of a connection, so assigning an empty
// object is how the other methods disconnect.
bool QueltaConnection::isConnected() const
{
    return !deviceAddress().isEmpty();
}

bool QueltaConnection::isRunning() const
{
    return deviceState.value(QStringLiteral("running")).toBool(false);
}

QString QueltaConnection::deviceName() const
{
    return deviceState.value(QStringLiteral("name")).toString();
}

QString QueltaConnection::deviceAddress() const
{
    return deviceState.value(QStringLiteral("address")).toString();
}

// Empty for the USB disk, without a connection, and for a name that isKnownModel() does not
// accept. readMemory() and writeMemory() treat empty as a reason to refuse.
QString QueltaConnection::controllerModel() const
{
    if (!isConnected() || (currentTransport != USBSerial && currentTransport != Bluetooth))
        return {};
    const QString model = deviceState.value(QStringLiteral("controller")).toString();
    return isKnownModel(model) ? model : QString();
}

bool QueltaConnection::isKnownModel(const QString &model)
{
    return controllerOf(model) == Controller::T2 || controllerOf(model) == Controller::W2
           || controllerOf(model) == Controller::T3;
}

// Checks in two passes: exact names in the model fields, then the pattern in free text such as
// names and paths. A bare "L" counts only in the first pass, since it would be far too common in
// text. An object with none of these keys is supported, which lets the empty state after a
// disconnect through.
bool QueltaConnection::isSupportedModel(const QJsonObject &device)
{
    for (const char *key : {"controller", "model"}) {
        const QString value = device.value(QLatin1String(key)).toString().trimmed().toUpper();
        if (value == QLatin1String("L") || value == QLatin1String("L-DXU"))
            return false;
    }
    // The letters must stand apart from other letters and digits: "my_L-DXU" and "DXU L" match,
    // while "XL-DXU" and "T2 DXU" do not.
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|[^A-Za-z0-9])(?:L[-_ ]?DXU|DXU[-_ ]?L)(?:$|[^A-Za-z0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    for (const char *key : {"name", "address", "port", "path", "mountpoint"}) {
        if (pattern.match(device.value(QLatin1String(key)).toString()).hasMatch())
            return false;
    }
    return true;
}

// Limits in milliseconds for the wait between writing a request and its answer. Names not listed,
// such as "stop" and "disconnect", get 15 seconds, so a new slow action needs its own entry here.
int QueltaConnection::actionTimeout(const QString &action)
{
    static const QSet<QString> longest{QStringLiteral("upload"), QStringLiteral("uploadBinary"),
                                       QStringLiteral("upload_gyro_program"), QStringLiteral("play_gyro_program"),
                                       QStringLiteral("install_firmware")};
    if (longest.contains(action))
        return 180000;
    if (action == QLatin1String("read_memory") || action == QLatin1String("write_memory"))
        return 90000;
    if (action == QLatin1String("check_firmware"))
        return 65000;
    if (action == QLatin1String("connect") || action == QLatin1String("reconnect") || action == QLatin1String("play"))
        return 45000;
    if (action == QLatin1String("scan"))
        return 35000;
    return 15000;
}

int QueltaConnection::scaled(int ms) const
{
    // A small factor could round down to 0 ms and time out at once: 15000 * 0.00001 is 0.15, which
    // becomes 0 and is raised to 1.
    return qMax(1, int(ms * timeScale));
}

// True means only that the request was accepted; its outcome arrives later through signals. False
// means another command is pending, which then goes on undisturbed, or that the bridge could not
// be launched, which failPending() has already reported.
bool QueltaConnection::send(const QString &action, QJsonObject request)
{
    if (pendingId != 0) {
        emit errorOccurred(Localization::translate(kBusyText));
        return false;
    }
    // Ids start at 1, which leaves 0 free to mean that nothing is pending.
    const int id = nextId++;
    pendingId = id;
    pendingAction = action;
    request.insert(QStringLiteral("action"), action);
    request.insert(QStringLiteral("id"), id);
    heldRequest = request;
    if (!startBridge())
        return false;
    // Until the bridge is ready the timer limits its start, and writeMessage() then restarts it
    // for the action. An "upload" to a cold bridge thus has 15 seconds for "ready" and a further
    // 180 seconds for the answer.
    replyTimer.start(scaled(bridgeReady ? actionTimeout(action) : 15000));
    if (bridgeReady)
        writeMessage();
    return true;
}

// Called from send() and again on "ready", so whichever comes last does the writing. Emptying
// heldRequest afterwards keeps a repeated "ready" from sending the same command twice.
void QueltaConnection::writeMessage()
{
    if (pendingId == 0 || !bridgeReady || heldRequest.isEmpty())
        return;
    replyTimer.start(scaled(actionTimeout(pendingAction)));
    // The newline ends the message for the reader, so the JSON itself must stay on one line, hence
    // the compact form.
    bridge.write(QJsonDocument(heldRequest).toJson(QJsonDocument::Compact) + '\n');
    heldRequest = QJsonObject();
}

bool QueltaConnection::startBridge()
{
    // A process that is still starting counts as running too. The script is picked from
    // currentTransport only at launch, so a change of transport has to stop the old bridge first.
    if (bridge.state() != QProcess::NotRunning)
        return true;
    QString error;
    const QString python = findPythonInterpreter(&error);
    const QString script = queltaRuntimeDirectory() + QStringLiteral("/transport/bridge_launcher.py");
    if (python.isEmpty() || !QFileInfo::exists(script)) {
        failPending(python.isEmpty() ? error : Localization::tr("В комплекте отсутствует клиент подключения QUELTA."));
        return false;
    }
    bridgeReady = false;
    outputBuffer.clear();
    QProcessEnvironment env = pythonProcessEnvironment();
    env.insert(QStringLiteral("KELVARIS_UI_LANGUAGE"), Localization::currentLanguage());
    bridge.setProcessEnvironment(env);
    // -I isolates Python from the user's packages and PYTHON* variables, -B writes no bytecode
    // files, and -u turns off output buffering, without which answers could sit in the child's
    // pipe buffer.
    bridge.start(
        python,
        {QStringLiteral("-I"), QStringLiteral("-B"), QStringLiteral("-u"), script,
         currentTransport == Bluetooth ? QStringLiteral("bluetooth_bridge.py") : QStringLiteral("usb_bridge.py")},
        QIODevice::ReadWrite);
    return true;
}

// A read may end in the middle of a line. The loop takes out whole lines only, and the rest stays
// in outputBuffer for the next call.
void QueltaConnection::readOutput()
{
    outputBuffer.append(bridge.readAllStandardOutput());
    // The limit applies to everything buffered, before any line is taken out, and keeps a bridge
    // that never sends a newline from filling the memory.
    if (outputBuffer.size() > MaxOutputBytes) {
        failPending(Localization::tr("Некорректный ответ клиента QUELTA."));
        stopBridge();
        return;
    }
    for (;;) {
        const qsizetype newline = outputBuffer.indexOf('\n');
        if (newline < 0)
            return;
        const QByteArray line = outputBuffer.left(newline).trimmed();
        outputBuffer.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // Text that is not a JSON object, such as a plain print from Python, is shown as output
        // and does not end the pending command.
        if (!doc.isObject()) {
            emit output(QString::fromUtf8(line));
            continue;
        }
        const QJsonObject message = doc.object();
        const BridgeEvent event = handleEvent(message);
        // The bridge was stopped and the buffer cleared, so there is nothing left to read.
        if (event == BridgeEvent::Stopped)
            return;
        if (event == BridgeEvent::Handled)
            continue;
        // Only the answer to the current request counts: with 8 pending, an answer for 7 is
        // dropped, and so is an object without an id, which reads as 0.
        const int id = message.value(QStringLiteral("id")).toInt(0);
        if (pendingId == 0 || id != pendingId)
            continue;
        bool endReading = false;
        handleResult(message, endReading);
        if (endReading)
            return;
    }
}

// Some events count only in their context: "firmwareStatus" during a firmware command and
// "devicesUpdated" on USB serial. Elsewhere they come back as NotAnEvent, and readOutput() then
// judges them by their id.
QueltaConnection::BridgeEvent QueltaConnection::handleEvent(const QJsonObject &message)
{
    const QString event = message.value(QStringLiteral("event")).toString();
    const QString text = message.value(QStringLiteral("message")).toString();
    if (event == QLatin1String("ready")) {
        bridgeReady = true;
        writeMessage();
    } else if (event == QLatin1String("fatal")) {
        failPending(text);
        stopBridge();
        return BridgeEvent::Stopped;
    } else if (event == QLatin1String("state")) {
        if (!takeState(message))
            return BridgeEvent::Stopped;
    } else if (event == QLatin1String("disconnected")) {
        // Set before the state is cleared, because a listener of connectedChanged may call
        // reconnect() straight away, and that checks this flag.
        reconnectAllowed = currentTransport == Bluetooth && message.value(QStringLiteral("recoverable")).toBool(false);
        setDeviceState(QJsonObject());
        emit output(text);
    } else if (event == QLatin1String("pairing")) {
        emit pairingRequired(text);
    } else if (event == QLatin1String("progress")) {
        emit progress(message.value(QStringLiteral("percent")).toInt(0));
    } else if (event == QLatin1String("firmwareStatus")
               && (pendingAction == QLatin1String("check_firmware")
                   || pendingAction == QLatin1String("install_firmware"))) {
        emit firmwareStatus(message);
    } else if (event == QLatin1String("log")) {
        appendLog(text);
    } else if (event == QLatin1String("devicesUpdated") && currentTransport == USBSerial) {
        takeUpdatedDevices(message);
    } else if (event == QLatin1String("t2Play")) {
        if (message.value(QStringLiteral("stage")).toString() == QLatin1String("missing"))
            emit output(Localization::tr("T2 · нет подтверждения завершения. Проверь состояние робота."));
    } else if (event == QLatin1String("runtimeError")) {
        emit errorOccurred(text);
    } else {
        return BridgeEvent::NotAnEvent;
    }
    return BridgeEvent::Handled;
}

bool QueltaConnection::takeState(const QJsonObject &message)
{
    if (pendingAction == QLatin1String("connect") || pendingAction == QLatin1String("reconnect"))
        return true; // the result carries the state
    if (isSupportedModel(message)) {
        setDeviceState(message);
        return true;
    }
    failPending(Localization::translate(kLDxuText));
    stopBridge();
    return false;
}

void QueltaConnection::takeUpdatedDevices(const QJsonObject &message)
{
    // The list is replaced as a whole; connectStorage() later looks up the mount point of a chosen
    // port in it.
    foundDevices = QJsonArray();
    for (const QJsonValue &d : message.value(QStringLiteral("devices")).toArray()) {
        if (isSupportedModel(d.toObject()))
            foundDevices.append(d);
    }
    emit devicesFound(foundDevices, currentTransport);
}

// The pending fields are cleared before any signal goes out, so a listener can send the next
// command from its slot. endReading is set only when the bridge was stopped here and the caller
// must leave its loop.
void QueltaConnection::handleResult(const QJsonObject &message, bool &endReading)
{
    replyTimer.stop();
    const QString action = pendingAction;
    pendingId = 0;
    pendingAction.clear();
    if (!message.value(QStringLiteral("ok")).toBool(false)) {
        // Put back for a moment, since failPending() takes the action from here to choose its
        // signals.
        pendingAction = action;
        const QJsonValue error = message.value(QStringLiteral("error"));
        failPending(error.isString() ? error.toString() : Localization::tr("Ошибка команды QUELTA."));
        return;
    }
    const QJsonValue result = message.value(QStringLiteral("result"));
    if (action == QLatin1String("scan")) {
        foundDevices = QJsonArray();
        // A later connect call brings an address but no model, so the ids of unsupported devices
        // are remembered per transport for connectStorage() to refuse. Each scan starts the set
        // afresh.
        QSet<QString> &refused = refusedIds[currentTransport];
        refused.clear();
        for (const QJsonValue &v : result.toArray()) {
            const QJsonObject device = v.toObject();
            if (isSupportedModel(device)) {
                foundDevices.append(device);
                continue;
            }
            for (const char *key : {"address", "port", "path"}) {
                const QString id = device.value(QLatin1String(key)).toString();
                if (!id.isEmpty())
                    refused.insert(id);
            }
        }
        emit devicesFound(foundDevices, currentTransport);
    } else if (action == QLatin1String("connect") || action == QLatin1String("reconnect")
               || action == QLatin1String("disconnect")) {
        const QJsonObject state = result.toObject();
        if (!isSupportedModel(state)) {
            pendingAction = action;
            failPending(Localization::translate(kLDxuText));
            stopBridge();
            endReading = true;
            return;
        }
        setDeviceState(state);
    } else if (action == QLatin1String("check_firmware")) {
        emit firmwareChecked(result.toObject());
    } else if (action == QLatin1String("install_firmware")) {
        emit firmwareInstalled(result.toObject());
    } else if (action == QLatin1String("read_memory") || action == QLatin1String("write_memory")) {
        // An answer with "ok" may still carry a "failed" text beside the cells, and both are
        // passed on.
        const QJsonObject r = result.toObject();
        emit memoryFinished(action, r.value(QStringLiteral("cells")).toObject(),
                            r.value(QStringLiteral("failed")).toString());
    }
    emit operationFinished(action, true);
    if (action == QLatin1String("upload") || action == QLatin1String("uploadBinary")
        || action == QLatin1String("upload_gyro_program")) {
        const QJsonObject r = result.toObject();
        // The controller may store the program under another name, which the user needs in order
        // to find it there.
        if (r.value(QStringLiteral("translated")).toBool(false)) {
            emit output(Localization::tr("Имя программы на контроллере: %1")
                            .arg(r.value(QStringLiteral("fileName")).toString()));
        }
        emit uploadFinished(true);
    }
}

// Ends the pending command with the signals its listeners wait for; with none pending, only
// errorOccurred goes out. The fields are reset before the first signal, so isBusy() is already
// false in the slots.
void QueltaConnection::failPending(const QString &text)
{
    replyTimer.stop();
    const QString action = pendingAction;
    pendingId = 0;
    pendingAction.clear();
    heldRequest = QJsonObject();
    emit errorOccurred(text);
    if (action == QLatin1String("read_memory") || action == QLatin1String("write_memory"))
        emit memoryFinished(action, QJsonObject(), text);
    if (action == QLatin1String("upload") || action == QLatin1String("uploadBinary")
        || action == QLatin1String("upload_gyro_program"))
        emit uploadFinished(false);
    if (!action.isEmpty())
        emit operationFinished(action, false);
}

// Drops the pending command without reporting it, so a caller whose listeners await a result must
// call failPending() first. It can block for up to a second.
void QueltaConnection::stopBridge()
{
    replyTimer.stop();
    bridgeReady = false;
    pendingId = 0;
    reconnectAllowed = false;
    heldRequest = QJsonObject();
    pendingAction.clear();
    outputBuffer.clear();
    // The kill makes QProcess emit its error and finished signals during the wait; the flag keeps
    // the two slots from reporting an intended stop as a failure.
    stopping = true;
    if (bridge.state() != QProcess::NotRunning) {
        bridge.kill();
        bridge.waitForFinished(1000);
    }
    stopping = false;
    // Comes last, so listeners of connectedChanged find the bridge fields already reset.
    setDeviceState(QJsonObject());
}

// Signals only real changes, so repeated equal states stay silent. The old values must be read
// before the assignment, because the getters look into deviceState.
void QueltaConnection::setDeviceState(const QJsonObject &state)
{
    const bool wasConnected = isConnected();
    const bool wasRunning = isRunning();
    const QString oldName = deviceName();
    const QString oldAddress = deviceAddress();
    deviceState = state;
    if (!isConnected()) {
        storageRootPath.clear();
    } else if (currentTransport == USBSerial && storageRootPath.isEmpty()) {
        // Takes the first non-empty entry: ["", "/media/T2"] gives "/media/T2". A path already set
        // by connectStorage() is kept.
        for (const QJsonValue &v : deviceState.value(QStringLiteral("mountpoints")).toArray()) {
            if (!v.toString().isEmpty()) {
                storageRootPath = v.toString();
                break;
            }
        }
    }
    if (wasConnected != isConnected() || oldName != deviceName() || oldAddress != deviceAddress())
        emit connectedChanged(isConnected(), deviceName());
    if (wasRunning != isRunning())
        emit runningChanged(isRunning());
}

void QueltaConnection::appendLog(const QString &text)
{
    if (text.isEmpty())
        return;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty() || !QDir().mkpath(base + QStringLiteral("/logs")))
        return;
    // The log starts again once it reaches 512 KiB; each line replaces the
    // file whole, so a failed write keeps the lines before it.
    const QString path = base + QStringLiteral("/logs/quelta.log");
    QByteArray bytes;
    QFile old(path);
    // A missing log has size 0 and fails to open, which leaves bytes empty just as a full log
    // does, and a new file begins with this one entry.
    if (old.size() < 524288 && old.open(QIODevice::ReadOnly))
        bytes = old.readAll();
    // Closed before the replacement, since Windows may refuse to replace a file that is still
    // open.
    old.close();
    bytes +=
        (QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + text.left(4000) + QLatin1Char('\n'))
            .toUtf8();
    writeFileAtomically(path, bytes, nullptr);
}

// Serves both waits, for "ready" and for the answer. The process is stopped as well, so the next
// command starts with a fresh one.
void QueltaConnection::onReplyTimeout()
{
    failPending(
        Localization::tr("Истекло время команды QUELTA «%1». Проверь подключение и журнал.").arg(pendingAction));
    stopBridge();
}

void QueltaConnection::onBridgeError(QProcess::ProcessError error)
{
    // After a crash QProcess also emits finished, which onBridgeFinished() reports; only a failed
    // start has no such signal and must be handled here.
    if (stopping || error != QProcess::FailedToStart)
        return;
    failPending(Localization::tr("Не удалось запустить клиент подключения: ") + bridge.errorString());
    stopBridge();
}

void QueltaConnection::onBridgeFinished(int exitCode, QProcess::ExitStatus)
{
    if (stopping)
        return;
    // The last output is read first, so an answer written just before the exit still completes its
    // command. What remains pending or connected after that is reported as lost, while an idle
    // exit passes quietly.
    readOutput();
    if (isBusy() || isConnected())
        failPending(Localization::tr("Клиент подключения завершён, код %1.").arg(exitCode));
    bridgeReady = false;
    setDeviceState(QJsonObject());
}

void QueltaConnection::onBridgeStderr()
{
    // Error output of the bridge goes to the log only and never ends a command.
    appendLog(QString::fromUtf8(bridge.readAllStandardError()).trimmed());
}

} // namespace studio
