// Device selection, short commands and program uploads of
// studio::QueltaConnection.

#include "connections/QueltaConnection.h"
#include "core/RobotKinds.h"
#include "core/FileWrite.h"

#include "core/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace studio {

namespace {

const QString kLDxuText = QStringLiteral("Контроллер L-DXU больше не поддерживается в Kelvaris.");
const QString kBusyText = QStringLiteral("Дождись завершения текущей команды QUELTA.");

// Reads four bytes, lowest first: 00 00 02 20 gives 0x20020000. The caller must make sure that at
// + 4 lies within the array. The cast to quint8 keeps bytes from 0x80 up from being sign-extended.
quint32 readU32(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(b[at + i])) << (8 * i);
    return v;
}

// Joins both names, so a match in either one is enough.
QString volumeLabel(const QueltaConnection::Volume &v)
{
    return v.displayName + QLatin1Char(' ') + v.name;
}

} // namespace

// Device selection ------------------------------------------------------------

QJsonArray QueltaConnection::storageDevices()
{
    // Reads the real volumes, whereas scan() passes the list of volumeProvider to the overload.
    return storageDevices(mountedVolumes());
}

// Keeps writable, ready volumes whose label hints at a controller. "L-DXU" also contains "DXU", so
// the support check is needed beside the label match. The volumeId returned here is what
// connectStorage() expects back as deviceIdentity.
QJsonArray QueltaConnection::storageDevices(const QList<Volume> &volumes)
{
    static const QRegularExpression label(QStringLiteral("T[23]|W2|DXU|TELMORA|QUELTA|MICROPY"),
                                          QRegularExpression::CaseInsensitiveOption);
    QJsonArray result;
    for (const Volume &v : volumes) {
        if (!v.valid || !v.ready || v.readOnly)
            continue;
        const QString text = volumeLabel(v);
        const QJsonObject probe{{QStringLiteral("name"), text}, {QStringLiteral("address"), v.rootPath}};
        if (!isSupportedModel(probe) || !label.match(text).hasMatch())
            continue;
        result.append(QJsonObject{
            {QStringLiteral("address"), v.rootPath},
            {QStringLiteral("mountpoint"), v.rootPath},
            {QStringLiteral("name"),
             v.displayName.isEmpty() ? Localization::tr("USB-диск контроллера") : v.displayName},
            {QStringLiteral("volumeId"), QString::fromLatin1(v.device)},
        });
    }
    return result;
}

// With "/" and "/media/T2" mounted, "/media/T2/a.py" belongs to the second. The result points into
// the list passed in, which must outlive it, and is null when no root fits.
const QueltaConnection::Volume *QueltaConnection::volumeHolding(const QList<Volume> &volumes, const QString &path) const
{
    // The volume whose root is the longest prefix of the path.
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const Volume *best = nullptr;
    for (const Volume &v : volumes) {
        const QString root = QDir::cleanPath(v.rootPath);
        // The added slash makes the comparison stop at a folder boundary, so "/media/T2" does not
        // hold "/media/T20/a.py".
        const bool holds =
            target == root || target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (holds && (!best || root.size() > QDir::cleanPath(best->rootPath).size()))
            best = &v;
    }
    return best;
}

// The disk list is answered at once, even while a command is pending, and leaves the current
// connection alone. The other transports answer later through handleResult().
void QueltaConnection::scan(Transport transport, bool refresh)
{
    if (transport == USBStorage) {
        emit devicesFound(storageDevices(volumeProvider()), USBStorage);
        return;
    }
    if (isBusy()) {
        emit errorOccurred(Localization::translate(kBusyText));
        return;
    }
    // A running bridge serves only the transport it was launched for. Stopping it also drops the
    // connected device.
    if (transport != currentTransport) {
        stopBridge();
        currentTransport = transport;
    }
    QJsonObject request;
    if (transport == Bluetooth)
        request.insert(QStringLiteral("refresh"), refresh);
    send(QStringLiteral("scan"), request);
}

// Takes all three transports: the disk is connected within this call, the others by a "connect"
// request whose answer comes later. The checks run before any field changes, so a refusal leaves
// the present connection as it was.
void QueltaConnection::connectStorage(Transport transport, const QString &address, const QString &mountPoint,
                                      const QString &deviceIdentity)
{
    // Only the disk reports "connect_storage", so only its refusals end that operation.
    const auto refuse = [&](const QString &text) {
        emit errorOccurred(text);
        if (transport == USBStorage)
            emit operationFinished(QStringLiteral("connect_storage"), false);
    };
    // The list is held in a local variable because volume points into it.
    const QList<Volume> volumes = transport == USBStorage ? volumeProvider() : QList<Volume>();
    const Volume *volume = transport == USBStorage ? volumeHolding(volumes, address) : nullptr;
    const QString label = volume ? volumeLabel(*volume) : QString();
    const QJsonObject probe{{QStringLiteral("address"), address},
                            {QStringLiteral("mountpoint"), mountPoint},
                            {QStringLiteral("name"), label}};
    // The address alone may not show the model, so the ids that the last scan refused are checked
    // too.
    if (!isSupportedModel(probe) || refusedIds.value(transport).contains(address))
        return refuse(Localization::translate(kLDxuText));
    if (isBusy())
        return refuse(Localization::translate(kBusyText));
    QString root;
    if (transport == USBStorage) {
        const QString trimmed = address.trimmed();
        if (trimmed.isEmpty() || QFileInfo(trimmed).isRelative())
            return refuse(Localization::tr("Выбери USB-диск контроллера из найденных устройств."));
        const QFileInfo folder(trimmed);
        if (!folder.isDir() || !folder.isWritable() || !volume || !volume->valid || !volume->ready || volume->readOnly)
            return refuse(Localization::tr("USB-диск контроллера недоступен для записи."));
        // Another disk may have been mounted at the same path since the list was made; the device
        // name tells them apart. An empty identity skips the comparison.
        if (!deviceIdentity.isEmpty() && deviceIdentity != QString::fromLatin1(volume->device))
            return refuse(Localization::tr("USB-диск контроллера изменился. Обнови список и выбери его снова."));
        root = folder.absoluteFilePath();
    }
    // Must come before storageRootPath is set, because stopBridge() clears the device state and
    // with it that path.
    if (transport != currentTransport)
        stopBridge();
    currentTransport = transport;
    reconnectAllowed = false;
    storageRootPath = mountPoint;
    if (transport == USBStorage) {
        storageRootPath = root;
        // The address is enough to make isConnected() true; no bridge takes part in a disk
        // connection.
        setDeviceState(
            {{QStringLiteral("address"), root}, {QStringLiteral("name"), Localization::tr("USB-диск QUELTA")}});
        emit operationFinished(QStringLiteral("connect_storage"), true);
        return;
    }
    // Without a given mount point, the scan result supplies it, but only if the port has exactly
    // one; with two, the choice would be a guess here. If the path is still empty,
    // setDeviceState() tries the state from the answer.
    if (storageRootPath.isEmpty() && transport == USBSerial) {
        for (const QJsonValue &v : foundDevices) {
            const QJsonObject device = v.toObject();
            const QJsonArray mounts = device.value(QStringLiteral("mountpoints")).toArray();
            if (device.value(QStringLiteral("address")).toString() == address && mounts.size() == 1) {
                storageRootPath = mounts.at(0).toString();
                break;
            }
        }
    }
    send(QStringLiteral("connect"), {{QStringLiteral("address"), address}});
}

// Other pending commands, such as an upload, are left running. The cancelled one ends without
// operationFinished, since stopBridge() drops it silently.
void QueltaConnection::cancelConnect()
{
    if (pendingAction == QLatin1String("scan") || pendingAction == QLatin1String("connect")
        || pendingAction == QLatin1String("reconnect"))
        stopBridge();
}

void QueltaConnection::disconnectDevice()
{
    if (isBusy()) {
        emit errorOccurred(Localization::translate(kBusyText));
        return;
    }
    // A disconnect asked for by the user must not be undone by a later reconnect().
    reconnectAllowed = false;
    if (currentTransport == USBStorage || !isConnected()) {
        setDeviceState(QJsonObject());
        return;
    }
    send(QStringLiteral("disconnect"), {});
}

// Works only after the bridge has reported a recoverable Bluetooth loss, and once for each such
// loss: the flag is cleared before sending, so a failed attempt is not repeated. A refusal by
// these conditions returns false without a signal.
bool QueltaConnection::reconnect(const QString &model)
{
    if (controllerOf(model.trimmed().toUpper()) != Controller::T3 || currentTransport != Bluetooth || isConnected()
        || isBusy() || !reconnectAllowed)
        return false;
    reconnectAllowed = false;
    return send(QStringLiteral("reconnect"), {});
}

void QueltaConnection::stopProgram()
{
    if (!isConnected() || currentTransport == USBStorage) {
        emit errorOccurred(Localization::tr("Для остановки подключись по Bluetooth или USB COM."));
        return;
    }
    // Uses the same single slot as all commands, so send() refuses it while another one is
    // pending.
    send(QStringLiteral("stop"), {});
}

void QueltaConnection::checkFirmware()
{
    if (!isConnected() || currentTransport != USBSerial) {
        emit errorOccurred(Localization::tr("Связь с контроллером по USB прервана. Подключись и повтори проверку."));
        return;
    }
    // While this or the install is pending, handleEvent() passes on "firmwareStatus"; the final
    // result comes as firmwareChecked.
    send(QStringLiteral("check_firmware"), {});
}

void QueltaConnection::installFirmware()
{
    if (!isConnected() || currentTransport != USBSerial) {
        emit errorOccurred(
            Localization::tr("USB-подключение к контроллеру потеряно. Подключись и проверь обновление снова."));
        return;
    }
    send(QStringLiteral("install_firmware"), {});
}

// These refusals return false without a signal. Once the request is recorded, the outcome comes
// through memoryFinished, even if the bridge then fails to start.
bool QueltaConnection::readMemory(const QJsonArray &addresses)
{
    if (currentTransport == USBStorage || isRunning() || controllerModel().isEmpty() || addresses.isEmpty())
        return false;
    return send(QStringLiteral("read_memory"), {{QStringLiteral("addresses"), addresses}});
}

bool QueltaConnection::writeMemory(const QJsonObject &cells)
{
    // Bound by the same conditions as reading: no disk, no running program, a known model and at
    // least one cell.
    if (currentTransport == USBStorage || isRunning() || controllerModel().isEmpty() || cells.isEmpty())
        return false;
    return send(QStringLiteral("write_memory"), {{QStringLiteral("cells"), cells}});
}

// Program uploads ---------------------------------------------------------------

QString QueltaConnection::checkProgramName(const QString &fileName, bool image)
{
    // Returns the error text, or an empty string for a good name, so callers test the result with
    // isEmpty().
    const QString error = image
                              ? Localization::tr("Укажи корректное имя файла .bin без пути и запрещённых символов.")
                              : Localization::tr("Укажи корректное имя Python-файла без пути и запрещённых символов.");
    // Ruling out both slashes and the colon keeps the name from becoming a path that leaves the
    // target folder.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x{0000}-\\x{001F}]"));
    // Windows reserves these device names even with an extension: "com1.py" is refused, while
    // "COM10.py" passes because a dot or the end must follow the digit.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\.|$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (fileName.isEmpty() || fileName.trimmed() != fileName
        || !fileName.endsWith(image ? QStringLiteral(".bin") : QStringLiteral(".py"), Qt::CaseInsensitive)
        || forbidden.match(fileName).hasMatch() || reserved.match(fileName).hasMatch())
        return error;
    return {};
}

// Strings and comments are blanked out first, so "# import gyro_lib" or a mention in a docstring
// does not count.
bool QueltaConnection::importsGyroLib(const QString &source)
{
    // The triple-quoted forms must come first, or ''' would be read as an empty string followed by
    // an opening quote.
    static const QRegularExpression literals(QStringLiteral(
        "'''[\\s\\S]*?'''|\"\"\"[\\s\\S]*?\"\"\"|'(?:\\\\.|[^'\\\\\\n])*'|\"(?:\\\\.|[^\"\\\\\\n])*\"|#[^\\n]*"));
    // Finds "from gyro_lib import x" and "import math, gyro_lib"; the word boundary leaves out
    // "gyro_lib_old".
    static const QRegularExpression imports(
        QStringLiteral("(?:\\bfrom\\s+gyro_lib\\s+import\\b|(?:^|[;\\n])\\s*import\\s+[^;\\n]*\\bgyro_lib\\b)"));
    QString code = source;
    code.replace(literals, QStringLiteral(" "));
    return imports.match(code).hasMatch();
}

// The first word of the image must equal the expected stack address, and the second must be an odd
// reset address inside the image. For a T2 image of 4096 bytes, reset 0x080E0101 has offset 257
// and passes, while 0x080E2001 has offset 8193 and is refused.
bool QueltaConnection::isAcceptableImage(const QByteArray &image, const QString &model)
{
    quint32 base = 0;
    quint32 largest = 0;
    quint32 stack = 0;
    if (controllerOf(model) == Controller::T3) {
        base = 0x081A0000u;
        largest = 0x40000u;
        stack = 0x24080000u;
    } else if (controllerOf(model) == Controller::T2 || controllerOf(model) == Controller::W2) {
        base = 0x080E0000u;
        largest = 0x20000u;
        stack = 0x20020000u;
    } else {
        return false;
    }
    // Eight bytes are the least that hold both words read below.
    if (image.size() < 8 || quint64(image.size()) > largest)
        return false;
    const quint32 reset = readU32(image, 4);
    // Testing reset >= base first keeps the unsigned subtraction from wrapping around to a huge
    // offset.
    return (reset & 1u) && reset >= base && reset - base < quint32(image.size()) && readU32(image, 0) == stack;
}

void QueltaConnection::uploadFailed(const QString &text)
{
    emit errorOccurred(text);
    emit uploadFinished(false);
}

void QueltaConnection::uploadBinary(const QString &fileName, const QByteArray &image, const QString &controller)
{
    if (isBusy() || !isConnected())
        return uploadFailed(Localization::tr("Подключись к QUELTA и дождись завершения текущей команды."));
    // Over the USB disk the connection knows no model: the request's holds.
    const QString model =
        currentTransport == USBStorage ? (isKnownModel(controller) ? controller : QString()) : controllerModel();
    // The name is checked alongside the image but its message wins, so the user hears about the
    // name first. An empty model fails the image check, which is how a disk upload without a known
    // controller argument is refused.
    const QString nameError = checkProgramName(fileName, true);
    if (!nameError.isEmpty() || !isAcceptableImage(image, model))
        return uploadFailed(nameError.isEmpty() ? Localization::tr("Проверь модель контроллера и файл программы C/C++.")
                                                : nameError);
    if (currentTransport == USBStorage) {
        QString error;
        if (!writeBinaryToDisk(fileName, image, error))
            return uploadFailed(error);
        emit operationFinished(QStringLiteral("uploadBinary"), true);
        emit uploadFinished(true);
        return;
    }
    if (currentTransport == Bluetooth) {
        // JSON text cannot carry raw bytes, so the image travels as Base64.
        if (!send(QStringLiteral("uploadBinary"), {{QStringLiteral("name"), fileName},
                                                   {QStringLiteral("base64"), QString::fromLatin1(image.toBase64())}}))
            emit uploadFinished(false);
        return;
    }
    uploadFailed(Localization::tr("Для C/C++ выбери USB-диск QUELTA или Bluetooth."));
}

void QueltaConnection::uploadPythonFile(const QString &fileName, const QString &source)
{
    // A busy connection gives errorOccurred alone, whereas the refusals below also emit
    // uploadFinished(false).
    if (isBusy()) {
        emit errorOccurred(Localization::translate(kBusyText));
        return;
    }
    const QString nameError = checkProgramName(fileName, false);
    if (!isConnected())
        return uploadFailed(Localization::tr("Подключись к контроллеру QUELTA."));
    if (!nameError.isEmpty())
        return uploadFailed(nameError);
    uploadPython(fileName, source, false);
}

// Refusals here emit errorOccurred only, because a run does not report through uploadFinished.
void QueltaConnection::runPythonProgram(const QString &fileName, const QString &source)
{
    if (isBusy()) {
        emit errorOccurred(Localization::translate(kBusyText));
        return;
    }
    if (!isConnected() || currentTransport == USBStorage) {
        emit errorOccurred(Localization::tr("Для запуска подключись по Bluetooth или USB COM."));
        return;
    }
    const QString nameError = checkProgramName(fileName, false);
    if (!nameError.isEmpty()) {
        emit errorOccurred(nameError);
        return;
    }
    uploadPython(fileName, source, true);
}

// A plain run sends just the source. Otherwise the files go to the mounted disk, or over Bluetooth
// in one request, together with gyro_lib.py if the program imports it.
void QueltaConnection::uploadPython(const QString &fileName, const QString &source, bool play)
{
    const auto fail = [&](const QString &text) {
        emit errorOccurred(text);
        if (!play)
            emit uploadFinished(false);
    };
    const bool gyro = importsGyroLib(source);
    if (play && !gyro) {
        send(QStringLiteral("play"), {{QStringLiteral("source"), source}});
        return;
    }
    QByteArray library;
    if (gyro) {
        // Under this name the program and the library would overwrite each other on the
        // controller.
        if (fileName.compare(QLatin1String("gyro_lib.py"), Qt::CaseInsensitive) == 0)
            return fail(
                Localization::tr("Выбери другое имя программы. gyro_lib.py используется для библиотеки гироскопа."));
        QFile file(queltaRuntimeDirectory() + QStringLiteral("/simulator/gyro_lib.py"));
        if (!file.open(QIODevice::ReadOnly))
            return fail(Localization::tr("В комплекте отсутствует gyro_lib.py."));
        library = file.readAll();
    }
    if (currentTransport != Bluetooth) {
        QString error;
        // The library goes first, so if it cannot be written the program that needs it is not
        // written either.
        if (gyro && !writeBinaryToDisk(QStringLiteral("gyro_lib.py"), library, error))
            return fail(error);
        if (!writeBinaryToDisk(fileName, source.toUtf8(), error))
            return fail(error);
        appendLog(Localization::tr("На USB-диск загружен %1").arg(fileName));
        // Only a gyro program over USB serial gets here with play set: a plain run has returned
        // above, and runPythonProgram() refuses the disk.
        if (play) {
            send(QStringLiteral("play"), {{QStringLiteral("source"), source}});
        } else {
            emit uploadFinished(true);
            emit operationFinished(QStringLiteral("upload"), true);
        }
        return;
    }
    QJsonObject request{{QStringLiteral("name"), fileName}, {QStringLiteral("source"), source}};
    QString action = QStringLiteral("upload");
    if (gyro) {
        request.insert(QStringLiteral("gyroSource"), QString::fromUtf8(library));
        // The library goes along in the same request, and the action name tells the bridge whether
        // to run the program as well. Both names have the longest reply limit.
        action = play ? QStringLiteral("play_gyro_program") : QStringLiteral("upload_gyro_program");
    }
    if (!send(action, request) && !play)
        emit uploadFinished(false);
}

// Also writes Python files. The ending picks the name rule, so a name with neither .bin nor .py is
// refused. error is empty on success and holds the reason on failure.
bool QueltaConnection::writeBinaryToDisk(const QString &fileName, const QByteArray &bytes, QString &error)
{
    error = checkProgramName(fileName, fileName.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive));
    if (!error.isEmpty())
        return false;
    // On USB serial the path stays empty if no mount point was found, and an unplugged disk leaves
    // a path that is no longer a folder.
    if (storageRootPath.isEmpty() || !QFileInfo(storageRootPath).isDir()) {
        error = Localization::tr("Не найден USB-диск выбранного контроллера. Подключи его и повтори поиск устройств.");
        return false;
    }
    const QString target = QDir(storageRootPath).filePath(fileName);
    // Writing through a link could change a file somewhere other than the chosen disk.
    if (QFileInfo(target).isSymLink()) {
        error = Localization::tr("Файл назначения является ссылкой. Выбери другое имя.");
        return false;
    }
    QString why;
    if (!writeFileInside(storageRootPath, target, bytes, &why)) {
        error = Localization::tr("Не удалось записать файл на USB-диск: ") + why;
        return false;
    }
    return true;
}

} // namespace studio
