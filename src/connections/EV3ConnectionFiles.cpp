// File transfer of studio::EV3Connection: the firmware's system commands for
// downloads, uploads, folders and listings.

#include "connections/EV3Connection.h"

#include "core/FileRead.h"
#include "core/Localization.h"

#include <QFile>

namespace studio {

namespace {

// Each request starts with its command byte, and a valid reply repeats it, followed by a status
// byte: 0 for success, EndOfFile when the data is at its end. Replies to ListFiles and BeginUpload
// go on with a four-byte size at byte 2, the handle at byte 6 and the first data at byte 7.
constexpr quint8 BeginDownload = 0x92;
constexpr quint8 ContinueDownload = 0x93;
constexpr quint8 BeginUpload = 0x94;
constexpr quint8 ContinueUpload = 0x95;
constexpr quint8 CloseFileHandle = 0x98;
constexpr quint8 ListFiles = 0x99;
constexpr quint8 CreateDir = 0x9B;
constexpr quint8 NoHandle = 0xFF;
constexpr quint8 EndOfFile = 0x08;

// Numbers travel low byte first: the block size 900 is 0x0384 and goes out as 84 03.
void appendU16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

void appendU32(QByteArray &bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Needs four bytes from "at" on; there is no range check here, so callers test the reply size
// first. The quint8 cast stops a byte above 0x7F from being sign-extended into the higher bits.
quint32 readU32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(bytes[at + i])) << (8 * i);
    return value;
}

void appendPath(QByteArray &bytes, const QString &path)
{
    bytes.append(path.toUtf8());
    bytes.append('\0');
}

// The limit counts UTF-8 bytes, not characters, so a Cyrillic letter uses two of the 400. A zero
// inside the path would end it early, because appendPath() marks the end with a zero.
bool badPath(const QString &path)
{
    return path.contains(QChar(0)) || path.toUtf8().size() > EV3Connection::MaxPathBytes;
}

QString transferContext(const char *name, const QString &path, qint64 total, qint64 confirmed)
{
    return Localization::tr("%1, файл «%2», размер %3 байт, подтверждено %4 байт")
        .arg(QString::fromLatin1(name), path)
        .arg(total)
        .arg(confirmed);
}

} // namespace

// One BeginDownload announces size and path and yields a handle, then ContinueDownload sends
// blocks under that handle until the size is reached. False means m_lastError is set.
bool EV3Connection::writeFile(const QByteArray &data, const QString &brickPath)
{
    if (brickPath.isEmpty() || badPath(brickPath))
        return setError(Localization::tr("Недопустимый путь файла EV3."));
    const qint64 total = data.size();
    emit transferDetail(Localization::tr("Передача на EV3: %1 (%2 байт)").arg(brickPath).arg(total));
    emit uploadProgress(0, total);

    QByteArray begin(1, char(BeginDownload));
    appendU32(begin, quint32(total));
    appendPath(begin, brickPath);
    const QByteArray reply = command(begin, true, 0, 0);
    const QString beginContext = transferContext("BEGIN_DOWNLOAD", brickPath, total, 0);
    // End of file is a success at this point only for empty data; with bytes still to send it is
    // an error.
    if (!checkSystemReply(reply, BeginDownload, data.isEmpty(), beginContext)) {
        if (reply.size() >= 2 && quint8(reply[0]) == BeginDownload && quint8(reply[1]) == 0x09) {
            // The size is rounded up to whole KiB before the reserve is added: 2000 bytes give
            // (2000 + 1023) / 1024 = 2, so the message asks for 302 KiB.
            return setError(
                m_lastError
                + Localization::tr(". Штатная прошивка LEGO проверяет свободную внутреннюю память до открытия файла: "
                                   "для этого файла требуется не менее %1 КиБ, включая резерв 300 КиБ.")
                      .arg((total + 1023) / 1024 + 300));
        }
        return false;
    }
    // An empty file can be complete after the first reply. If the status was 0 instead, the loop
    // below sends one empty block and ends.
    if (data.isEmpty() && quint8(reply[1]) == EndOfFile) {
        emit transferDetail(Localization::tr("Загружено: %1 (0 байт)").arg(brickPath));
        return true;
    }
    if (reply.size() < 3 || quint8(reply[2]) == NoHandle)
        return setError(beginContext + Localization::tr(": EV3 не вернул допустимый дескриптор файла."));
    const quint8 handle = quint8(reply[2]);

    qint64 sent = 0;
    // 2000 bytes go out as blocks of 900, 900 and 200. The end is tested after sending, so the
    // loop body runs at least once.
    for (;;) {
        const QByteArray block = data.mid(sent, BlockSize);
        QByteArray next(1, char(ContinueDownload));
        next.append(char(handle));
        next.append(block);
        const QByteArray answer = command(next, true, 0, 0);
        // Built before "sent" grows, so an error text counts only the blocks the brick has already
        // acknowledged.
        const QString context = transferContext("CONTINUE_DOWNLOAD", brickPath, total, sent);
        if (!checkSystemReply(answer, ContinueDownload, true, context)) {
            closeHandle(handle);
            return false;
        }
        const bool endOfFile = quint8(answer[1]) == EndOfFile;
        // End of file is valid only with the last block: for 2000 bytes, the status after the
        // second block would mean 1800 of 2000 and fails.
        if (endOfFile && sent + block.size() != total)
            return setError(context + Localization::tr(": EV3 сообщил конец файла до передачи всех данных."));
        sent += block.size();
        emit uploadProgress(sent, total);
        if (sent >= total) {
            // A close is sent only when the last status was 0; after end of file none is sent.
            if (!endOfFile)
                closeHandle(handle);
            emit transferDetail(Localization::tr("Загружено: %1 (%2 байт)").arg(brickPath).arg(total));
            return true;
        }
    }
}

bool EV3Connection::uploadFile(const QString &localPath, const QString &brickPath)
{
    QFile file(localPath);
    QString openError;
    if (!openRegularFile(file, localPath, &openError))
        return setError(Localization::tr("Не удалось открыть файл: ") + openError);
    // BeginDownload carries the size in four bytes, so a larger value would be cut when converted
    // to quint32.
    if (file.size() > qint64(0xFFFFFFFFu))
        return setError(Localization::tr("Файл больше допустимого размера EV3."));
    const qint64 size = file.size();
    const QByteArray bytes = file.readAll();
    // The size taken before reading must match the bytes read, so a file that grows or shrinks
    // meanwhile is refused rather than sent in part.
    if (bytes.size() != size || file.error() != QFileDevice::NoError)
        return setError(
            Localization::tr("Не удалось полностью прочитать файл «%1»: %2").arg(localPath, file.errorString()));
    return writeFile(bytes, brickPath);
}

// Succeeds for a new folder and for one that exists already; only "created" tells them apart, and
// it stays false on failure.
bool EV3Connection::createDirectory(const QString &path, bool *created)
{
    if (created)
        *created = false;
    QByteArray request(1, char(CreateDir));
    appendPath(request, path);
    const QByteArray reply = command(request, true, 0, 0);
    if (reply.size() >= 2 && quint8(reply[0]) == CreateDir) {
        const quint8 status = quint8(reply[1]);
        if (status == 0) {
            if (created)
                *created = true;
            return true;
        }
        if (status == 0x05 || status == 0x07) {
            // The folder may exist already: a listing tells.
            QByteArray probe(1, char(ListFiles));
            appendU16(probe, BlockSize);
            appendPath(probe, path);
            const QByteArray listing = command(probe, true, 0, 0);
            if (listing.size() >= 7 && quint8(listing[0]) == ListFiles
                && (quint8(listing[1]) == 0 || quint8(listing[1]) == EndOfFile)) {
                const quint8 handle = quint8(listing[6]);
                // Fewer data bytes than announced mean the listing is unfinished and its handle
                // still open, for example 1500 announced and 893 received.
                if (quint8(listing[1]) == 0 && listing.size() - 7 < qint64(readU32(listing, 2)) && handle != NoHandle)
                    closeHandle(handle);
                // The folder is usable, so no error may remain: prepareProjectFolder() reads a
                // non-empty m_lastError after its next step as a failure.
                m_lastError.clear();
                return true;
            }
        }
    }
    // Reports the reply to CreateDir, not that of the probe, so the text names the command that
    // was refused.
    return checkSystemReply(reply, CreateDir, false, Localization::tr("CREATE_DIR, каталог «%1»").arg(path));
}

// Meant for clean-up after another result is settled: the caller's m_lastError is kept, and an
// unconfirmed close is only logged. Statuses 0 and 1 both count as closed.
void EV3Connection::closeHandle(quint8 handle)
{
    if (handle == NoHandle || !isConnected())
        return;
    const QString saved = m_lastError;
    QByteArray request(1, char(CloseFileHandle));
    request.append(char(handle));
    const QByteArray reply = command(request, true, 0, 0);
    m_lastError = saved;
    if (reply.size() < 2 || quint8(reply[0]) != CloseFileHandle || (quint8(reply[1]) != 0 && quint8(reply[1]) != 1))
        emit log(Localization::tr("Не подтверждено закрытие дескриптора %1 после передачи файла.").arg(handle));
}

// Sends a single request, so a long folder gives only its first part, with a log entry. An empty
// list can mean an empty folder or a failure.
QStringList EV3Connection::listFiles(const QString &folder)
{
    if (badPath(folder)) {
        setError(Localization::tr("Недопустимый каталог EV3."));
        return {};
    }
    QByteArray request(1, char(ListFiles));
    appendU16(request, BlockSize);
    appendPath(request, folder);
    const QByteArray reply = command(request, true, 0, 0);
    if (!checkSystemReply(reply, ListFiles, true, QString()))
        return {};
    if (reply.size() <= 6) {
        // Status 0 without size and handle is a cut reply, not an empty folder.
        if (quint8(reply[1]) == 0)
            setError(Localization::tr("Команда 0x99: Неполный системный ответ EV3."));
        return {};
    }
    const QByteArray text = reply.mid(7);
    if (quint8(reply[1]) == 0 && text.size() < qint64(readU32(reply, 2)))
        emit log(Localization::tr("Список файлов обрезан: штатная прошивка EV3 ограничивает выдачу каталога."));
    QStringList lines;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// Returns the whole file or nothing: a failure on a later block drops what was read before. An
// empty file gives an empty array too, so the result alone doesn't show an error.
QByteArray EV3Connection::readFile(const QString &brickPath, qint64 maxBytes)
{
    if (badPath(brickPath) || maxBytes < 0) {
        setError(Localization::tr("Недопустимые параметры чтения файла EV3."));
        return {};
    }
    QByteArray request(1, char(BeginUpload));
    appendU16(request, BlockSize);
    appendPath(request, brickPath);
    const QByteArray reply = command(request, true, 0, 0);
    if (!checkSystemReply(reply, BeginUpload, true, QString()))
        return {};
    if (reply.size() <= 6) {
        // Status 0 without size and handle is a cut reply, not an empty file.
        if (quint8(reply[1]) == 0)
            setError(Localization::tr("Команда 0x94: Неполный системный ответ EV3."));
        return {};
    }
    const qint64 size = readU32(reply, 2);
    const quint8 handle = quint8(reply[6]);
    // The announced size is checked before further blocks are requested. The error is set after
    // the close command, so that command can't replace it.
    if (maxBytes < size) {
        QByteArray close(1, char(CloseFileHandle));
        close.append(char(handle));
        command(close, true, 0, 0);
        setError(Localization::tr("Файл EV3 превышает установленный предел чтения."));
        return {};
    }
    QByteArray data = reply.mid(7);
    // The first reply already carried data, so this loop fetches only the rest. In these replies
    // the handle is byte 2 and the data starts at byte 3.
    while (data.size() < size) {
        QByteArray next(1, char(ContinueUpload));
        next.append(char(handle));
        appendU16(next, BlockSize);
        const QByteArray answer = command(next, true, 0, 0);
        if (!checkSystemReply(answer, ContinueUpload, true, QString()))
            return {};
        if (answer.size() <= 2) {
            if (quint8(answer[1]) == 0)
                setError(Localization::tr("Команда 0x95: Неполный системный ответ EV3."));
            return {};
        }
        // Three bytes are command, status and handle without data. Going on would leave
        // data.size() unchanged and could repeat the request without end.
        if (answer.size() == 3) {
            setError(Localization::tr("EV3 вернул пустой блок файла до конца данных."));
            return {};
        }
        data.append(answer.mid(3));
    }
    // Drops bytes beyond the announced size, should the last block carry more.
    data.truncate(size);
    return data;
}

} // namespace studio
