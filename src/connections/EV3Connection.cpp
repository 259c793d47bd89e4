/*
 * Carries commands to an EV3 brick over a USB hidraw node or a Bluetooth serial port and matches
 * each reply to its command. A connect method sets the descriptor and publishes the state through
 * opened(); command() then takes the lock and transact() builds a frame, sends it and reads until
 * a reply with the same counter arrives. Both transports use non-blocking descriptors, so the
 * waiting and time limits live in this code. Failures go through setError(), which keeps the text
 * in m_lastError and logs it. close() resets everything tied to the connection and is also called
 * from inside an exchange when the USB device disappears.
 */
#include "connections/EV3Connection.h"

#include "core/Localization.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace studio {

namespace {

// Held as narrow bytes, so each use has to go through QString::fromUtf8.
const char *const kMiddleDot = " \u00B7 ";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Only the low byte is shown, padded to two digits: 9 gives "09" and 0x1AB gives "AB".
QString hex2(unsigned value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// The descriptor sits behind a pointer, which lets takeConnection() hand it over by a swap; -1
// means not open.
EV3Connection::EV3Connection(QObject *parent)
    : QObject(parent)
    , m_fd(std::make_unique<int>(-1))
{}

EV3Connection::~EV3Connection()
{
    close();
}

namespace {

// Guards both strings together, so a search can't combine a new sysfs root with an old device
// prefix.
QMutex usbRootsLock;
QString usbSysfsRoot;
QString usbDevPrefix;

} // namespace

QStringList EV3Connection::findUsbDevices()
{
    QString sysfs;
    QString dev;
    {
        // The lock covers just the copying; the directory search below runs without it.
        const QMutexLocker locked(&usbRootsLock);
        sysfs = usbSysfsRoot;
        dev = usbDevPrefix;
    }
    // An empty sysfs root selects the system folders, so setting an empty one also undoes an
    // earlier override.
    if (sysfs.isEmpty())
        return findUsbDevices(QStringLiteral("/sys/class/hidraw"), QStringLiteral("/dev"));
    return findUsbDevices(sysfs, dev);
}

void EV3Connection::setUsbSearchRootsForTests(const QString &sysfsRoot, const QString &devPrefix)
{
    const QMutexLocker locked(&usbRootsLock);
    usbSysfsRoot = sysfsRoot;
    usbDevPrefix = devPrefix;
}

// Recognises a brick by the vendor and product pair in the uevent text of each hidraw entry,
// without opening the device itself. The text is upper-cased before the search, and entries whose
// uevent can't be opened are skipped. A match on hidraw3 with prefix /dev gives /dev/hidraw3. The
// order is unsorted, so with several bricks connected the first result isn't a fixed choice.
QStringList EV3Connection::findUsbDevices(const QString &sysfsRoot, const QString &devPrefix)
{
    QStringList result;
    const QDir root(sysfsRoot);
    const QStringList entries =
        root.entryList({QStringLiteral("hidraw*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : entries) {
        QFile uevent(root.filePath(name + QStringLiteral("/device/uevent")));
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = uevent.readAll().toUpper();
        if (content.contains("00000694:00000005"))
            result << devPrefix + QLatin1Char('/') + name;
    }
    return result;
}

QStringList EV3Connection::bluetoothPorts()
{
    return bluetoothPorts(QStringLiteral("/dev"));
}

QStringList EV3Connection::bluetoothPorts(const QString &devFolder)
{
    QStringList result;
    const QDir dev(devFolder);
    // QDir::System is needed because device nodes aren't regular files. The match is by name
    // alone, so a listed port may still fail to open.
    const QStringList entries =
        dev.entryList({QStringLiteral("rfcomm*"), QStringLiteral("tty.EV3*"), QStringLiteral("cu.EV3*")},
                      QDir::Files | QDir::System, QDir::Unsorted);
    for (const QString &name : entries)
        result << devFolder + QLatin1Char('/') + name;
    return result;
}

// The result is always false, so that a failing method can report and return in one statement.
bool EV3Connection::setError(const QString &text)
{
    m_lastError = text;
    emit log(text);
    return false;
}

// The descriptor must already be in *m_fd: listeners of connectionChanged may use the connection
// at once, which is also why the fields are set before the signal.
bool EV3Connection::opened(Transport kind, const QString &path, const QString &label)
{
    m_transport = kind;
    m_devicePath = path;
    m_label = label;
    emit connectionChanged(true);
    emit log(Localization::tr("Подключено: ") + m_label);
    return true;
}

bool EV3Connection::connectUsb(const QString &devicePath)
{
    // An open USB connection is kept when the caller names the same path or none at all; any other
    // request closes the current connection first, even if the new one then fails to open.
    if (m_transport == Transport::USB && (devicePath.isEmpty() || devicePath == m_devicePath)) {
        m_lastError.clear();
        return true;
    }
    close();
    m_lastError.clear();
    QString path = devicePath;
    if (path.isEmpty()) {
        const QStringList found = findUsbDevices();
        if (found.isEmpty())
            return setError(Localization::tr("EV3 по USB не найден. Проверь кабель, питание и штатную прошивку LEGO."));
        path = found.first();
    }
    // O_NONBLOCK lets sendFrame() and readReply() enforce their own time limits, and O_CLOEXEC
    // keeps child programs from inheriting the descriptor.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return setError(Localization::tr("Не удалось открыть USB EV3: ") + systemError(errno));
    *m_fd = fd;
    return opened(Transport::USB, path, QStringLiteral("EV3") + QString::fromUtf8(kMiddleDot) + QStringLiteral("USB"));
}

// Takes ownership of a descriptor opened elsewhere: close() will close it. The previous connection
// is dropped even when fd is negative.
bool EV3Connection::adoptUsbDescriptor(int fd, const QString &devicePath)
{
    close();
    m_lastError.clear();
    if (fd < 0)
        return setError(Localization::tr("Не удалось открыть USB EV3: ") + systemError(EBADF));
    // Adds non-blocking mode while keeping the other flags, since the send and read loops expect a
    // call with nothing to do to return at once.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    *m_fd = fd;
    return opened(Transport::USB, devicePath,
                  QStringLiteral("EV3") + QString::fromUtf8(kMiddleDot) + QStringLiteral("USB"));
}

// The port name is compared and stored trimmed, so asking again for the open port with stray
// spaces keeps the connection.
bool EV3Connection::connectBluetooth(const QString &port)
{
    const QString trimmed = port.trimmed();
    if (m_transport == Transport::Bluetooth && trimmed == m_devicePath) {
        m_lastError.clear();
        return true;
    }
    close();
    m_lastError.clear();
    if (trimmed.isEmpty())
        return setError(Localization::tr("Выбери исходящий Bluetooth COM-порт сопряжённого EV3."));
    // O_NOCTTY prevents the port from becoming the controlling terminal of the process.
    const int fd = ::open(trimmed.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return setError(Localization::tr("Не удалось открыть Bluetooth-порт: ") + systemError(errno));
    termios settings;
    std::memset(&settings, 0, sizeof settings);
    // Frames are binary, so raw mode is needed: otherwise the terminal layer could translate or
    // swallow bytes such as carriage returns. If the settings can't be read, the port is used as
    // it is.
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B115200);
        ::cfsetospeed(&settings, B115200);
        // CLOCAL ignores the modem control lines and CREAD enables receiving.
        settings.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    *m_fd = fd;
    return opened(Transport::Bluetooth, trimmed,
                  QStringLiteral("EV3") + QString::fromUtf8(kMiddleDot) + QStringLiteral("Bluetooth")
                      + QString::fromUtf8(kMiddleDot) + trimmed);
}

// May be called repeatedly; the signal goes out just when something was open, and last, so
// listeners see the cleared state. m_lastError and m_counter are left alone: callers report the
// cause after closing, and numbering continues over a reconnect.
void EV3Connection::close()
{
    const bool wasOpen = isConnected();
    if (*m_fd >= 0) {
        ::close(*m_fd);
        *m_fd = -1;
    }
    m_receiveBuffer.clear();
    m_label.clear();
    m_devicePath.clear();
    m_nativeProgramFolder.clear();
    m_lastProgramPath.clear();
    m_projectFolderName.clear();
    m_preparedFolders.clear();
    m_transport = Transport::None;
    if (wasOpen)
        emit connectionChanged(false);
}

// Moves a live connection between objects without reopening the device. It does nothing unless
// this object is closed and the other is open, so the swaps leave the other with this one's closed
// state. The counter and receive buffer move along because they belong to the exchange in progress
// on that descriptor. The timeout isn't moved.
void EV3Connection::takeConnection(EV3Connection *other)
{
    if (!other || other == this || isConnected() || !other->isConnected())
        return;
    std::swap(m_fd, other->m_fd);
    std::swap(m_transport, other->m_transport);
    std::swap(m_counter, other->m_counter);
    std::swap(m_receiveBuffer, other->m_receiveBuffer);
    std::swap(m_label, other->m_label);
    std::swap(m_devicePath, other->m_devicePath);
    std::swap(m_nativeProgramFolder, other->m_nativeProgramFolder);
    std::swap(m_lastProgramPath, other->m_lastProgramPath);
    std::swap(m_projectFolderName, other->m_projectFolderName);
    std::swap(m_preparedFolders, other->m_preparedFolders);
    m_lastError.clear();
    emit other->connectionChanged(false);
    emit connectionChanged(true);
    emit log(Localization::tr("Подключено: ") + m_label);
}

void EV3Connection::setTimeout(int ms)
{
    // Out-of-range requests are pulled to the nearest limit: 5 becomes 100 ms.
    m_timeoutMs = qBound(100, ms, 60000);
}

// These codes mean a vanished device only for USB; on a serial port the same errors are reported
// but leave the connection open.
bool EV3Connection::deviceGoneError(int error) const
{
    return m_transport == Transport::USB && (error == ENODEV || error == ENXIO || error == EIO);
}

// Lays out length, counter, type, the memory sizes for direct commands, and the payload, with
// two-byte numbers low byte first. The length doesn't count its own two bytes. A direct command
// with counter 5, 4 globals, no locals and payload 01 becomes 06 00 05 00 00 04 00 01. An empty
// result means a size was out of range.
QByteArray EV3Connection::buildFrame(quint16 counter, const QByteArray &payload, bool system, int globals,
                                     int locals) const
{
    if (globals < 0 || globals > 1023 || locals < 0 || locals > 63 || payload.size() > MaxPayload)
        return {};
    QByteArray body;
    body.append(char(counter & 0xFF));
    body.append(char(counter >> 8));
    body.append(char(system ? 0x01 : 0x00));
    if (!system) {
        // Globals take the low 10 bits and locals the 6 above, hence the limits 1023 and 63. With
        // 4 globals and 2 locals the value is 0x0804, sent as 04 08.
        const quint16 sizes = quint16((locals << 10) | globals);
        body.append(char(sizes & 0xFF));
        body.append(char(sizes >> 8));
    }
    body.append(payload);
    QByteArray frame;
    frame.append(char(body.size() & 0xFF));
    frame.append(char((body.size() >> 8) & 0xFF));
    frame.append(body);
    return frame;
}

bool EV3Connection::sendFrame(const QByteArray &frame)
{
    if (!isConnected())
        return setError(Localization::tr("EV3 не подключён."));
    QByteArray bytes = frame;
    // hidraw takes the first written byte as the report number, 0 for a device without numbered
    // reports; it isn't part of the frame.
    if (m_transport == Transport::USB)
        bytes.prepend('\0');
    QElapsedTimer elapsed;
    elapsed.start();
    qsizetype position = 0;
    // A write may accept only part of the bytes, so position advances by what was taken. The time
    // limit is checked when a write makes no progress, with a 1 ms pause before the next try.
    while (position < bytes.size()) {
        const ssize_t n = ::write(*m_fd, bytes.constData() + position, size_t(bytes.size() - position));
        if (n > 0) {
            position += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // errno is saved first because close() may overwrite it.
            const int error = errno;
            if (deviceGoneError(error))
                close();
            return setError(Localization::tr("Ошибка отправки: ") + systemError(error));
        }
        if (elapsed.elapsed() > m_timeoutMs)
            return setError(Localization::tr("Истекло время отправки на EV3."));
        QThread::msleep(1);
    }
    return true;
}

// Clears the buffer and, for Bluetooth, also the bytes waiting in the port. Late USB reports are
// not read here; transact() passes over them by their counter.
void EV3Connection::dropUnread()
{
    m_receiveBuffer.clear();
    if (m_transport != Transport::Bluetooth || !m_fd || *m_fd < 0)
        return;
    // The port is non-blocking: read until it has nothing more right now.
    char chunk[2048];
    // The bound stops a device that keeps sending from holding the loop: at most 1024 reads of
    // 2048 bytes.
    for (int i = 0; i < 1024; ++i) {
        const ssize_t n = ::read(*m_fd, chunk, sizeof chunk);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
}

// Returns one whole frame including its length field, or an empty array with the error already
// set. Buffered bytes are tried before the port, since one Bluetooth read can bring several
// frames. A damaged USB report doesn't end the wait; it only changes the text given on expiry.
QByteArray EV3Connection::readReply(const QDeadlineTimer &deadline)
{
    // A USB report whose length field does not fit in it was dropped.
    bool damagedReport = false;
    for (;;) {
        if (deadline.hasExpired()) {
            // A part of a reply left in the stream would be read as the
            // front of the next one.
            dropUnread();
            setError(damagedReport
                         ? Localization::tr("Повреждён заголовок ответа EV3.")
                         : Localization::tr("EV3 не ответил за %1 мс. Проверь соединение и выбранный COM-порт.")
                               .arg(m_timeoutMs));
            return {};
        }
        if (std::optional<QByteArray> reply = bufferedReply())
            return *reply;
        if (!isConnected()) {
            setError(Localization::tr("EV3 не подключён."));
            return {};
        }
        const int ready = waitReadable(deadline);
        if (ready < 0)
            return {};
        // Nothing arrived in this slice, so the loop goes back to check the deadline.
        if (ready == 0)
            continue;
        if (std::optional<QByteArray> reply = readChunk(damagedReport))
            return *reply;
    }
}

// No value means more bytes are needed, an empty array means a damaged header, and anything else
// is a complete frame taken off the front of the buffer.
std::optional<QByteArray> EV3Connection::bufferedReply()
{
    if (m_receiveBuffer.size() < 2)
        return std::nullopt;
    const int total = (quint8(m_receiveBuffer[0]) | (quint8(m_receiveBuffer[1]) << 8)) + 2;
    // A frame needs at least a counter and a type after the length, 5 bytes in total, so callers
    // can read reply[4] without a size check. A length field of 2 gives total 4 and is refused;
    // the rest is dropped because the start of the next frame is no longer known.
    if (total <= 4) {
        dropUnread();
        setError(Localization::tr("Повреждён заголовок ответа EV3."));
        return QByteArray();
    }
    if (m_receiveBuffer.size() < total)
        return std::nullopt;
    const QByteArray reply = m_receiveBuffer.left(total);
    m_receiveBuffer.remove(0, total);
    return reply;
}

int EV3Connection::waitReadable(const QDeadlineTimer &deadline)
{
    pollfd p{*m_fd, POLLIN, 0};
    // Waits in slices of 1 to 100 ms, so the caller looks at its deadline regularly. An
    // interrupted wait counts as nothing ready.
    const int wait = int(qBound(qint64(1), deadline.remainingTime(), qint64(100)));
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0) {
        if (errno == EINTR)
            return 0;
        setError(Localization::tr("Ошибка ожидания EV3: ") + systemError(errno));
        return -1;
    }
    return ready;
}

// No value tells readReply() to continue, and an empty array tells it to give up with the error
// set. USB replies are returned directly, while Bluetooth bytes go into m_receiveBuffer for
// bufferedReply() to cut into frames.
std::optional<QByteArray> EV3Connection::readChunk(bool &damagedReport)
{
    char chunk[2048];
    const ssize_t n = ::read(*m_fd, chunk, sizeof chunk);
    if (n > 0) {
        if (m_transport == Transport::USB) {
            // One read is one whole report, judged alone: the reply at its
            // front, zero padding behind. Nothing carries over to the next.
            const qsizetype total = n >= 2 ? (quint8(chunk[0]) | (quint8(chunk[1]) << 8)) + 2 : 0;
            if (n >= 2 && total <= 4) {
                setError(Localization::tr("Повреждён заголовок ответа EV3."));
                return QByteArray();
            }
            // The length field claims more than the report holds, or the report is too short to
            // have one. It is skipped, as a good report may still follow before the deadline.
            if (total > n || n < 2) {
                damagedReport = true;
                return std::nullopt;
            }
            return QByteArray(chunk, total);
        }
        m_receiveBuffer.append(chunk, n);
        return std::nullopt;
    }
    if (n < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EINTR)
            return std::nullopt;
        if (deviceGoneError(error))
            close();
        setError(Localization::tr("Ошибка чтения EV3: ") + systemError(error));
        return QByteArray();
    }
    // A readable USB node that yields zero bytes is treated as the end of the connection.
    if (m_transport == Transport::USB) {
        close();
        setError(Localization::tr("Соединение USB с EV3 разорвано."));
        return QByteArray();
    }
    // A serial port at end of data: wait again, without spinning.
    QThread::msleep(1);
    return std::nullopt;
}

QByteArray EV3Connection::command(const QByteArray &payload, bool system, int globals, int locals)
{
    // One exchange at a time: the counter, receive buffer and error text are shared, and a second
    // caller could consume the first one's reply. The lock is held until the reply or the timeout.
    QMutexLocker locker(&m_commandLock);
    return transact(payload, system, globals, locals);
}

// Returns the reply without its 5 header bytes, or an empty array on failure. A successful direct
// command with no globals is empty too, so m_lastError, cleared at the start, tells the two apart.
QByteArray EV3Connection::transact(const QByteArray &payload, bool system, int globals, int locals)
{
    m_lastError.clear();
    // The counter has 16 bits on the wire, so 65535 is followed by 0.
    const quint16 counter = ++m_counter;
    const QString description = Localization::tr("%1 0x%2, счётчик %3")
                                    .arg(system ? QStringLiteral("SYSTEM") : QStringLiteral("DIRECT"),
                                         payload.isEmpty() ? QStringLiteral("--") : hex2(quint8(payload[0])))
                                    .arg(counter);
    const QByteArray frame = buildFrame(counter, payload, system, globals, locals);
    if (frame.isEmpty()) {
        setError(description + Localization::tr(": недопустимый размер команды EV3."));
        return {};
    }
    // Whatever is still unread belongs to earlier exchanges.
    dropUnread();
    if (!sendFrame(frame)) {
        // The new text is built from the sender's error before it replaces it, so the command and
        // the cause end up in one message.
        setError(description + Localization::tr("; отправка: ") + m_lastError);
        return {};
    }
    // One deadline covers all the replies read below, so a run of stale ones can't extend the
    // wait.
    const QDeadlineTimer deadline(m_timeoutMs);
    for (;;) {
        if (deadline.hasExpired()) {
            dropUnread();
            setError(description + Localization::tr(": не удалось сопоставить счётчик ответа EV3."));
            return {};
        }
        const QByteArray reply = readReply(deadline);
        if (reply.isEmpty()) {
            setError(description + Localization::tr("; чтение ответа: ") + m_lastError);
            return {};
        }
        const quint16 replyCounter = quint16(quint8(reply[2]) | (quint8(reply[3]) << 8));
        // A different counter marks a late reply to an earlier command; it is passed over and
        // reading continues.
        if (replyCounter != counter)
            continue;
        const quint8 type = quint8(reply[4]);
        // Both system types are returned, whether or not the command succeeded; checkSystemReply()
        // judges the status byte.
        if (system && (type == 0x03 || type == 0x05))
            return reply.mid(5);
        if (!system && type == 0x02) {
            // A direct reply carries exactly the global bytes asked for.
            if (reply.size() - 5 == globals)
                return reply.mid(5);
            dropUnread();
            setError(description
                     + Localization::tr(": длина ответа EV3 не совпадает с запросом: %1 байт вместо %2.")
                           .arg(reply.size() - 5)
                           .arg(globals));
            return {};
        }
        if (type == 0x04) {
            setError(description + Localization::tr(": EV3 отклонил прямую команду."));
            return {};
        }
        setError(description + Localization::tr(": неожиданный тип ответа EV3: %1.").arg(type));
        return {};
    }
}

// Expects a system reply as transact() returns it: the command byte, then the status. On success
// it clears m_lastError and returns true.
bool EV3Connection::checkSystemReply(const QByteArray &reply, quint8 commandByte, bool endOfFileIsSuccess,
                                     const QString &context)
{
    const QString prefix = Localization::tr("Команда 0x") + hex2(commandByte)
                           + (context.isEmpty() ? QString() : QStringLiteral("; ") + context);
    // An empty reply comes from a failed exchange, so that exchange's error text is reused when
    // there is one.
    if (reply.size() <= 1) {
        return setError(prefix + QStringLiteral(": ")
                        + (m_lastError.isEmpty() ? Localization::tr("Неполный системный ответ EV3.") : m_lastError));
    }
    if (quint8(reply[0]) != commandByte)
        return setError(prefix + Localization::tr(": ответ EV3 относится к другой команде."));
    const quint8 status = quint8(reply[1]);
    // Reaching the end of the file is a normal outcome for some commands, so the caller decides
    // whether status 8 passes.
    if (status == 0 || (status == 8 && endOfFileIsSuccess)) {
        m_lastError.clear();
        return true;
    }
    return setError(prefix + Localization::tr("; статус 0x%1: %2").arg(hex2(status), ev3SystemStatusText(status)));
}

// Status 0 gives an empty string. Codes not listed are shown in decimal, so 0x20 appears as 32.
QString ev3SystemStatusText(quint8 status)
{
    switch (status) {
    case 0x00: return QString();
    case 0x01: return Localization::tr("Неизвестный дескриптор файла или путь не существует");
    case 0x02: return Localization::tr("Файл ещё не готов");
    case 0x03: return Localization::tr("Повреждённый файл");
    case 0x04: return Localization::tr("Нет свободных дескрипторов");
    case 0x05: return Localization::tr("Нет доступа к файлу");
    case 0x06: return Localization::tr("Недопустимый путь");
    case 0x07: return Localization::tr("Имя файла уже используется");
    case 0x08: return Localization::tr("Конец файла");
    case 0x09: return Localization::tr("EV3 отклонил размер файла (SIZE_ERROR)");
    case 0x0A: return Localization::tr("Неизвестная ошибка EV3");
    case 0x0B: return Localization::tr("Недопустимое имя файла");
    case 0x0C: return Localization::tr("Недопустимое соединение");
    default: return Localization::tr("Код ошибки EV3: %1").arg(status);
    }
}

} // namespace studio
