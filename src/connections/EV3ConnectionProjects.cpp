// Brick projects and program control of studio::EV3Connection: the project
// folder with its owner file, bytecode and native uploads, the launcher
// image, shell lines, run, stop and the battery.

#include "connections/EV3Connection.h"

#include "core/Localization.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstring>

namespace studio {

namespace {

// Two spellings of the projects folder: the absolute one goes into shell lines, the relative one
// into file commands and the path of the program image.
const QString kProjectsRoot = QStringLiteral("/home/root/lms2012/prjs/");
const QString kProjectsRelative = QStringLiteral("../prjs/");

void appendU32(QByteArray &bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

void appendU16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

quint32 readU32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(bytes[at + i])) << (8 * i);
    return value;
}

// The line is stored as UTF-8 ended by a zero, so it must not contain one itself. The length is
// line bytes + 4, which launcherImage() relies on for its span.
void appendSystemCall(QByteArray &code, const QString &line)
{
    code.append(char(0x60));
    code.append(char(0x84));
    code.append(line.toUtf8());
    code.append('\0');
    code.append(char(0x40));
}

// Gives 64 lower-case hex characters; ownerFileBytes() depends on that length.
QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Works in two passes: each character is mapped to ASCII, then runs of "_" are merged and trimmed
// at both ends. "Мой робот 2" becomes "Moy_robot_2". Different names can share a stem ("a b" and
// "a_b"), so the stem alone doesn't identify a project.
QString safeProjectName(const QString &name)
{
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    // Runs parallel to "letters", 33 entries each; the index found there is used here unchecked,
    // so both must change together. The hard and soft signs map to empty strings.
    static const char *const translit[] = {"a",  "b",  "v",  "g",  "d",   "e", "yo", "zh", "z", "i",  "y",
                                           "k",  "l",  "m",  "n",  "o",   "p", "r",  "s",  "t", "u",  "f",
                                           "kh", "ts", "ch", "sh", "sch", "",  "y",  "",   "e", "yu", "ya"};
    const QString simple = name.simplified();
    QString stem;
    for (const QChar c : simple) {
        const qsizetype index = letters.indexOf(c.toLower());
        if (index >= 0) {
            QString t = QString::fromLatin1(translit[index]);
            // Only the first Latin letter is raised, so "Щ" gives "Sch". The empty test protects
            // t[0] for the two signs without a sound.
            if (c.isUpper() && !t.isEmpty())
                t[0] = t[0].toUpper();
            stem += t;
        } else if (c.unicode() > 0x7F) {
            stem += QLatin1Char('_');
        } else if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                   || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                   || c == QLatin1Char('-')) {
            stem += c;
        } else {
            stem += QLatin1Char('_');
        }
    }
    static const QRegularExpression underscores(QStringLiteral("_+"));
    stem.replace(underscores, QStringLiteral("_"));
    while (stem.startsWith(QLatin1Char('_')))
        stem.remove(0, 1);
    while (stem.endsWith(QLatin1Char('_')))
        stem.chop(1);
    // A name made only of replaced characters, such as "!!!", is trimmed to nothing and falls back
    // to "Project".
    return stem.isEmpty() ? QStringLiteral("Project") : stem;
}

// Simpler than safeProjectName(): no transliteration, merging or trimming, so "!!" stays "__".
// Only empty input gives "Project".
QString safeBrickName(const QString &text)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    QString result = text;
    result.replace(other, QStringLiteral("_"));
    result = result.left(40);
    return result.isEmpty() ? QStringLiteral("Project") : result;
}

// Inside single quotes the shell has no escape for a quote, so each one closes the word, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Checks the frame of the image, not its bytecode: signature, exact total size, and an object
// table that lies inside the file with code after it.
bool isValidRbfImage(const QByteArray &bytes)
{
    const qsizetype length = bytes.size();
    if (length < 16 || !bytes.startsWith("LEGO") || readU32(bytes, 4) != quint32(length))
        return false;
    const quint32 count = quint8(bytes[10]) | (quint8(bytes[11]) << 8);
    // The header takes 16 bytes and each object 12, so one object puts the table's end at 28.
    // Testing this against the length first keeps the reads in the loop within the array.
    const qint64 table = 16 + 12 * qint64(count);
    if (count == 0 || table >= length)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        const qint64 offset = readU32(bytes, 16 + 12 * i);
        // Offset 0 is accepted as an object without its own code; any other offset must lie behind
        // the table and before the end of the file.
        if (offset != 0 && (offset < table || offset >= length))
            return false;
    }
    return true;
}

// 19 bytes of text, 64 of hash and a line feed make 84. The hash covers the unchanged project
// name, so names that share a folder stem still get different markers.
QByteArray EV3Connection::ownerFileBytes(const QString &projectName)
{
    return QByteArrayLiteral("KLVR-EV3-PROJECT\n1\n") + sha256Hex(projectName.toUtf8()) + '\n';
}

// Both forms are at most 23 characters: 5 + 18 for attempt 0, 5 + 11 + 1 + 6 for the others. The
// digest depends only on name and attempt, so a project finds the same candidates in the same
// order every time.
QString EV3Connection::projectFolderCandidate(const QString &projectName, int attempt)
{
    const QString stem = safeProjectName(projectName);
    if (attempt == 0)
        return QStringLiteral("KLVR_") + stem.left(18);
    const QByteArray digest = sha256Hex(projectName.toUtf8() + '/' + QByteArray::number(attempt));
    return QStringLiteral("KLVR_") + stem.left(11) + QLatin1Char('_') + QString::fromLatin1(digest.left(6));
}

QString EV3Connection::launcherStartLine(const QString &folder)
{
    // The cd must come first, as all later paths are relative to the folder. The program runs in
    // the background, so the shell doesn't wait for it, and its process number goes to program.pid
    // for the check and stop lines.
    return QStringLiteral("cd %1 || exit 1; chmod +x ./program.elf || exit 1; nohup ./program.elf </dev/null "
                          ">./output.log 2>&1 & echo $! >./program.pid")
        .arg(shellQuote(folder));
}

QString EV3Connection::launcherCheckLine(const QString &folder)
{
    // A live process number isn't enough, since the number may belong to another program by now;
    // its executable must be this folder's program.elf. pwd -P resolves symbolic links because
    // readlink on /proc gives the real path.
    return QStringLiteral("cd %1 || exit 1; p=$(cat ./program.pid 2>/dev/null); e=$(pwd -P)/program.elf; "
                          "test -n \"$p\" && test \"$(readlink \"/proc/$p/exe\")\" = \"$e\"")
        .arg(shellQuote(folder));
}

QString EV3Connection::nativeStopLine(const QString &folder)
{
    // Without a pid file, or when the number belongs to another program, the line ends with status
    // 0: nothing to stop. Otherwise it sends TERM and polls up to 25 times at 20 ms, about half a
    // second. The last test fails if the program still runs, which runShell() reports as an error.
    return QStringLiteral("if test -f %1; then p=$(cat %1); e=$(cd %2 && pwd -P)/program.elf; if test -n \"$e\" && "
                          "test \"$(readlink \"/proc/$p/exe\")\" = \"$e\"; then kill -TERM \"$p\" 2>/dev/null || true; "
                          "i=0; while test \"$(readlink \"/proc/$p/exe\")\" = \"$e\" && test \"$i\" -lt 25; do "
                          "usleep 20000; i=$((i+1)); done; test \"$(readlink \"/proc/$p/exe\")\" != \"$e\"; fi; fi")
        .arg(shellQuote(folder + QStringLiteral("/program.pid")), shellQuote(folder));
}

QByteArray EV3Connection::nativeLauncherCommands(const QString &folder)
{
    return launcherImage(launcherStartLine(folder), launcherCheckLine(folder));
}

// Returns the launcher image bytes, not a path. The folder inside is the attempt 0 candidate, so
// it doesn't follow a project that was given a later candidate name.
QByteArray EV3Connection::brickProjectFolder(const QString &projectName)
{
    return nativeLauncherCommands(kProjectsRoot + QStringLiteral("KLVR_") + safeProjectName(projectName).left(18));
}

// Builds an RBF image with one object: the start line, then, if a check line is given, a block
// that runs the check, and a closing byte.
QByteArray EV3Connection::launcherImage(const QString &startLine, const QString &checkLine)
{
    QByteArray code;
    appendSystemCall(code, startLine);
    if (!checkLine.isEmpty()) {
        // The distance from behind the first offset to behind the second: 5 + 2 + (line + 4) + 4 +
        // 4. A check line of 100 bytes gives 119. Any change to the bytes between the two offsets
        // must change the 19 as well.
        const qint32 span = qint32(checkLine.toUtf8().size()) + 19;
        // The explicit lengths here are needed because the sequences contain zero bytes, which
        // would end a plain C string.
        code.append("\x72\x40\x00\x83", 4);
        appendU32(code, quint32(span));
        code.append("\x85\x82\x64\x00\x44", 5);
        code.append("\x86\x44", 2);
        appendSystemCall(code, checkLine);
        code.append("\x6E\x40\x00\x83", 4);
        // The same distance backwards, as two's complement: -119 is written as 89 FF FF FF.
        appendU32(code, quint32(-span));
    }
    code.append(char(0x0A));

    // 16 header bytes and one 12-byte object entry put the code at 28, the value written as the
    // object's offset. The total size and the object count 1 match what isValidRbfImage() checks.
    QByteArray image("LEGO");
    appendU32(image, quint32(28 + code.size()));
    appendU16(image, 104);
    appendU16(image, 1);
    appendU32(image, 0);
    appendU32(image, 28);
    appendU16(image, 0);
    appendU16(image, 0);
    appendU32(image, 8);
    return image + code;
}

// True only if owner.id holds exactly the expected marker. False covers a foreign folder, a
// missing file and a failed link alike; the caller separates them by m_lastError.
bool EV3Connection::claimProjectFolder(const QString &relativePath, const QByteArray &marker)
{
    QByteArray request(1, char(0x94));
    // 256 bytes leave room for the 84-byte marker in a single reply, so no further block is
    // requested.
    appendU16(request, 256);
    request.append((relativePath + QStringLiteral("/owner.id")).toUtf8());
    request.append('\0');
    const QByteArray reply = command(request, true, 0, 0);
    if (reply.size() < 7 || quint8(reply[0]) != 0x94 || (quint8(reply[1]) != 0 && quint8(reply[1]) != 8))
        return false;
    const qint64 size = readU32(reply, 2);
    const QByteArray data = reply.mid(7);
    // A longer file stays open on the brick after a partial read, so its handle is released here.
    if (quint8(reply[1]) == 0 && data.size() < size)
        closeHandle(quint8(reply[6]));
    return size == marker.size() && data.left(marker.size()) == marker && data.size() >= marker.size();
}

// Tries up to 32 names and takes the first folder that is new or carries this project's marker. A
// foreign folder is left untouched and the next name is tried; a command error ends the search.
bool EV3Connection::prepareProjectFolder(const QString &projectName, ProjectFolder &folder)
{
    const QByteArray owner = ownerFileBytes(projectName);
    for (int attempt = 0; attempt < 32; ++attempt) {
        ProjectFolder candidate;
        candidate.name = projectFolderCandidate(projectName, attempt);
        candidate.relativePath = kProjectsRelative + candidate.name;
        candidate.absolutePath = kProjectsRoot + candidate.name;
        candidate.imagePath = candidate.relativePath + QLatin1Char('/') + candidate.name + QStringLiteral(".rbf");

        // A folder this connection has already filled is checked again, since its contents may
        // have changed since then. If the marker no longer fits, the entry is dropped and the
        // folder is treated like an unknown one.
        if (m_preparedFolders.contains(candidate.relativePath)) {
            if (claimProjectFolder(candidate.relativePath, owner)) {
                folder = candidate;
                return true;
            }
            if (!m_lastError.isEmpty())
                return false;
            m_preparedFolders.remove(candidate.relativePath);
        }
        bool created = false;
        if (!createDirectory(candidate.relativePath, &created))
            return false;
        // A new folder gets its marker before anything else, so that a later search recognises it
        // as this project's.
        if (created) {
            if (!writeFile(owner, candidate.relativePath + QStringLiteral("/owner.id")))
                return false;
            candidate.created = true;
            folder = candidate;
            return true;
        }
        if (claimProjectFolder(candidate.relativePath, owner)) {
            folder = candidate;
            return true;
        }
        // With an error set, the owner is unknown, so moving on to another name could give the
        // project a second folder.
        if (!m_lastError.isEmpty())
            return false;
        emit log(
            Localization::tr("Каталог «%1» занят другим проектом; подбираем отдельное имя KLVR.").arg(candidate.name));
    }
    return setError(
        Localization::tr("Не удалось выделить отдельный каталог KLVR для этого проекта. Выбери другое имя проекта."));
}

void EV3Connection::rememberProgram(const ProjectFolder &folder, bool native)
{
    // Left empty for bytecode, which makes stopProgram() skip the shell line for native programs.
    m_nativeProgramFolder = native ? folder.absolutePath : QString();
    m_lastProgramPath = folder.imagePath;
    m_projectFolderName = folder.name;
}

bool EV3Connection::uploadRbf(const QByteArray &image, const QString &projectName)
{
    if (!isValidRbfImage(image))
        return setError(Localization::tr("Некорректная программа EV3: повреждён заголовок RBF."));
    ProjectFolder folder;
    if (!prepareProjectFolder(projectName, folder))
        return false;
    // An existing folder not yet in m_preparedFolders may still have a native program running from
    // before. After a successful upload the folder is in the set, and later bytecode uploads skip
    // this step.
    if (!folder.created && !m_preparedFolders.contains(folder.relativePath) && !stopNativeProcess(folder.absolutePath))
        return false;
    if (writeFile(image, folder.imagePath)) {
        m_preparedFolders.insert(folder.relativePath);
        rememberProgram(folder, false);
        return true;
    }
    // The image on the brick may now be incomplete, so it is no longer offered as the last
    // program. Another project's remembered path is left alone.
    if (m_lastProgramPath == folder.imagePath) {
        m_lastProgramPath.clear();
        m_projectFolderName.clear();
    }
    return false;
}

bool EV3Connection::uploadNative(const QString &elfPath, const QString &projectName,
                                 const QMap<QString, QString> &resources)
{
    {
        // The inner block closes the file before uploadFile() opens it again.
        QFile elf(elfPath);
        if (!elf.open(QIODevice::ReadOnly))
            return setError(Localization::tr("Не удалось открыть программу EV3: ") + elf.errorString());
        const QByteArray head = elf.read(20);
        // ELF header fields: byte 4 is 1 for 32-bit, byte 5 is 1 for little-endian, and bytes 18
        // and 19 give machine 40, which is ARM. The signature is split in two literals because "E"
        // would otherwise be read as part of the hex escape.
        if (head.size() != 20
            || !head.startsWith("\x7F"
                                "ELF")
            || head[4] != 1 || head[5] != 1 || (quint8(head[18]) | (quint8(head[19]) << 8)) != 40) {
            return setError(Localization::tr("Для EV3 нужен 32-битный ARM/Linux ELF-файл. Выбранный файл собран для "
                                             "другой платформы."));
        }
    }
    ProjectFolder folder;
    if (!prepareProjectFolder(projectName, folder))
        return false;
    // Membership means the last upload here was bytecode, so there is no native program to stop.
    // It is removed because the folder now receives a native one, which the next upload has to
    // stop first.
    const bool wasPrepared = m_preparedFolders.remove(folder.relativePath);
    if (!folder.created && !wasPrepared) {
        emit log(Localization::tr("Останавливаем предыдущую программу этого проекта перед заменой файлов."));
        if (!stopNativeProcess(folder.absolutePath))
            return false;
    }
    // Names used by the upload, the launcher and the owner check; a resource with one of them
    // would overwrite or be overwritten. The project's own .rbf is tested separately, as its name
    // varies.
    static const QStringList reserved{QStringLiteral("program.elf"), QStringLiteral("program.rbf"),
                                      QStringLiteral("program.pid"), QStringLiteral("output.log"),
                                      QStringLiteral("owner.id")};
    for (auto it = resources.cbegin(); it != resources.cend(); ++it) {
        const QString path = QDir::fromNativeSeparators(it.key());
        const QString clean = QDir::cleanPath(path);
        // Keys must be clean relative paths: "img/a.rgf" passes, while "/a", "../a", "./a" and
        // "a//b" are refused. Keys are tested one by one, so resources before a bad one are
        // already on the brick.
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char(':'))
            || path.contains(QChar(0)) || path != clean || clean == QStringLiteral("..")
            || clean.startsWith(QStringLiteral("../")) || reserved.contains(clean)
            || clean == folder.name + QStringLiteral(".rbf")) {
            return setError(Localization::tr("Недопустимый путь ресурса: ") + path);
        }
        const QStringList parts = path.split(QLatin1Char('/'));
        QString dir = folder.relativePath;
        // Creates parents first and leaves out the file name: "a/b/c.rsf" makes "a", then "a/b".
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            dir += QLatin1Char('/') + parts[i];
            if (!createDirectory(dir))
                return false;
        }
        if (!uploadFile(it.value(), folder.relativePath + QLatin1Char('/') + path))
            return false;
    }
    if (!uploadFile(elfPath, folder.relativePath + QStringLiteral("/program.elf")))
        return false;
    // The launcher is written last, once the files it starts are in place, and it takes the
    // absolute path because its shell lines change into that folder.
    if (!writeFile(nativeLauncherCommands(folder.absolutePath), folder.imagePath))
        return false;
    rememberProgram(folder, true);
    return true;
}

bool EV3Connection::uploadNativeAndRun(const QString &elfPath, const QString &projectName,
                                       const QMap<QString, QString> &resources)
{
    // The right side is evaluated only after a successful upload, when lastProgramPath() already
    // names the new launcher.
    return uploadNative(elfPath, projectName, resources) && runProgram(lastProgramPath());
}

// Runs the line on the brick and asks for four reply bytes, which hold the exit status; anything
// but 0 becomes an error. The limit counts UTF-8 bytes.
bool EV3Connection::runShell(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    if (bytes.size() > 900)
        return setError(Localization::tr("Системная команда слишком длинная."));
    QByteArray payload("\x60\x84", 2);
    payload.append(bytes);
    payload.append('\0');
    payload.append(char(0x60));
    const QByteArray reply = command(payload, false, 4, 0);
    if (!m_lastError.isEmpty() || reply.size() < 4)
        return false;
    const quint32 status = readU32(reply, 0);
    if (status != 0)
        return setError(Localization::tr("Системная команда EV3 завершилась с кодом %1.").arg(status));
    return true;
}

bool EV3Connection::stopNativeProcess(const QString &folder)
{
    // No folder means no native program was uploaded, which counts as stopped.
    if (folder.isEmpty())
        return true;
    return runShell(nativeStopLine(folder));
}

// Success means the brick took the command, not that the program is running or has finished.
bool EV3Connection::runProgram(const QString &brickPath)
{
    const QByteArray path = brickPath.toUtf8();
    if (brickPath.contains(QChar(0)) || path.size() > MaxPathBytes)
        return setError(Localization::tr("Недопустимый путь программы."));
    QByteArray payload("\xC0\x08\x82\x01\x00\x84", 6);
    payload.append(path);
    payload.append('\0');
    payload.append("\x60\x64", 2);
    payload.append("\x03\x01\x60\x64\x00", 5);
    command(payload, false, 8, 0);
    if (!m_lastError.isEmpty())
        return false;
    emit transferDetail(Localization::tr("Команда запуска отправлена: ") + brickPath);
    return true;
}

bool EV3Connection::stopProgram()
{
    if (!isConnected())
        return setError(Localization::tr("EV3 не подключён."));
    const bool nativeStopped = stopNativeProcess(m_nativeProgramFolder);
    const QString savedError = m_lastError;
    // Sent even if the native program didn't stop, so the motors are handled in either case. The
    // earlier error is saved first because this command can replace it.
    command(QByteArray("\x02\x01\xA3\x00\x0F\x01", 6), false, 0, 0);
    if (!m_lastError.isEmpty())
        return false;
    if (nativeStopped) {
        emit log(Localization::tr("Остановлены программа и моторы EV3."));
        return true;
    }
    // Only the native stop failed, so its error is put back for the caller.
    m_lastError = savedError;
    emit log(Localization::tr("Моторы заторможены, но завершение native-процесса не подтверждено."));
    return false;
}

// Returns volts, or -1 on failure.
double EV3Connection::batteryVoltage()
{
    const QByteArray reply = command(QByteArray("\x81\x01\x60", 3), false, 4, 0);
    if (reply.size() != 4)
        return -1;
    const quint32 bits = readU32(reply, 0);
    float value;
    // Copies the bit pattern instead of converting the number: reply bytes 00 00 00 41 are
    // 0x41000000, which is 8.0.
    std::memcpy(&value, &bits, sizeof value);
    // The comparison also rejects NaN, as every ordered comparison with it is false.
    if (value > 0 && value < 20)
        return double(value);
    setError(Localization::tr("Некорректное напряжение батареи EV3."));
    return -1;
}

} // namespace studio
