// Reading the single-file archive: the document unpacked and checked, then
// its files staged and checked again before they take the target's place.
#include "projects/ProjectBundle.h"
#include "projects/BundleJsonScanner.h"
#include "projects/ProjectBundleFormat.h"
#include "core/FileRead.h"
#include "core/FileWrite.h"

#include "projects/BundlePaths.h"
#include "projects/Inflate.h"
#include "core/Localization.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace studio {

using Localization::tr;
using namespace bundle;

namespace {

// The process's umask. Read from /proc where it is shown, so that the mask
// is never cleared for a moment while other threads create files.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The mode a new folder gets from the user's umask (0777 masked).
QFileDevice::Permissions folderPermissions()
{
    const mode_t mode = 0777 & ~currentUmask();
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther},
        {S_IXOTH, QFileDevice::ExeOther}};
    for (const auto &[bit, flags] : bits)
        if (mode & bit)
            p |= flags;
    return p;
}

// Canonical base64 (RFC 4648, "=" fill, no line breaks) of exactly size
// bytes, decoded in pieces handed to the sink. Accepting only the canonical
// form is the same as requiring that encoding the decoded bytes again gives
// the text back.
template <typename Sink> bool decodeCanonicalBase64(const char *text, qsizetype length, qint64 size, Sink &&sink)
{
    static const auto table = [] {
        std::array<qint8, 256> t;
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[uchar(alphabet[i])] = qint8(i);
        return t;
    }();
    if (length % 4 != 0)
        return false;
    const qint64 groups = length / 4;
    if (groups != (size + 2) / 3)
        return false;
    const int tail = int(size % 3); // bytes in a last, padded group
    const qint64 fullGroups = tail ? groups - 1 : groups;
    constexpr qint64 kChunkGroups = 262144; // 768 KiB of output a piece
    QByteArray chunk(qsizetype(qMin(fullGroups, kChunkGroups) * 3 + 2), '\0');
    const uchar *t = reinterpret_cast<const uchar *>(text);
    for (qint64 done = 0; done < fullGroups;) {
        const qint64 n = qMin(kChunkGroups, fullGroups - done);
        uchar *o = reinterpret_cast<uchar *>(chunk.data());
        for (qint64 g = 0; g < n; ++g, t += 4, o += 3) {
            const int a = table[t[0]], b = table[t[1]], c = table[t[2]], d = table[t[3]];
            if ((a | b | c | d) < 0)
                return false;
            const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
            o[0] = uchar(v >> 16);
            o[1] = uchar(v >> 8);
            o[2] = uchar(v);
        }
        if (!sink(chunk.constData(), qsizetype(n * 3)))
            return false;
        done += n;
    }
    char last[2];
    if (tail == 1) {
        const int a = table[t[0]], b = table[t[1]];
        if ((a | b) < 0 || t[2] != '=' || t[3] != '=' || (b & 0x0F) != 0)
            return false;
        last[0] = char((a << 2) | (b >> 4));
        return sink(last, 1);
    }
    if (tail == 2) {
        const int a = table[t[0]], b = table[t[1]], c = table[t[2]];
        if ((a | b | c) < 0 || t[3] != '=' || (c & 0x03) != 0)
            return false;
        last[0] = char((a << 2) | (b >> 4));
        last[1] = char(((b & 0x0F) << 4) | (c >> 2));
        return sink(last, 2);
    }
    return true;
}

// A checked entry: its path and where its base64 text lies (in the
// document, or in ownText when the JSON string had escapes). The bytes are
// decoded twice, once for the checks and once while staging, so that the
// unpacked files are never all held at once.
struct Entry
{
    QString path;
    qint64 size = 0;
    const char *text = nullptr;
    qsizetype textLength = 0;
    QByteArray ownText;
    QByteArray sha256; // of the decoded bytes, as the archive records it
    const char *base64() const { return ownText.isNull() ? text : ownText.constData(); }
};

// Whether the file holds exactly size bytes with that SHA-256.
bool unpackedIntact(const QString &path, qint64 size, const QByteArray &sha256)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) && file.atEnd() && hash.result() == sha256;
}

} // namespace

bool isProjectBundle(const QString &path)
{
    if (!hasBundleSuffix(path))
        return false;
    QFile file;
    if (!openRegularFile(file, path, nullptr))
        return false;
    return file.read(8) == QByteArray(kMagic, 8);
}

namespace {

// The archive's document, unpacked and checked against its header's length
// and checksum.
bool readBundleDocument(const QString &archivePath, QByteArray *docOut, QString *error)
{
    QFile file;
    QString why;
    if (!openRegularFile(file, archivePath, &why))
        return fail(error, tr("Не удалось открыть .kelvaris: ") + why);
    if (file.size() < kMinArchive || file.size() > kMaxArchive)
        return fail(error, tr("Недопустимый размер файла .kelvaris."));
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() != kHeaderSize)
        return fail(error, tr("Файл .kelvaris обрезан."));
    if (!header.startsWith(QByteArray(kMagic, 8)))
        return fail(error, tr("Это не файл проекта .kelvaris."));
    if (qFromBigEndian<quint32>(header.constData() + 8) != 1)
        return fail(error, tr("Эта версия .kelvaris пока не поддерживается."));
    const quint64 docLength = qFromBigEndian<quint64>(header.constData() + 12);
    if (docLength < 1 || docLength > quint64(kMaxDocument))
        return fail(error, tr("Распакованный проект превышает 256 МиБ."));

    QByteArray rest = file.read(qMin(file.size(), kMaxArchive) - kHeaderSize + 1);
    if (file.error() != QFileDevice::NoError || !file.atEnd() || rest.size() > kMaxArchive || rest.size() <= 9)
        return fail(error, tr("Файл .kelvaris обрезан."));
    file.close();
    if (qFromBigEndian<quint32>(rest.constData()) != docLength || !zlibUncompress(rest, qint64(docLength)))
        return fail(error, tr("Повреждено сжатое содержимое или превышен размер проекта."));

    QByteArray doc = qUncompress(rest);
    rest = QByteArray();
    if (quint64(doc.size()) != docLength || sha256(doc) != header.mid(20, 32))
        return fail(error, tr("Проверка целостности .kelvaris не пройдена."));
    *docOut = std::move(doc);
    return true;
}

// The document's project object and entries array, in a document of this
// format and version.
bool scanBundleDocument(const QByteArray &doc, Span *projectSpan, Span *entriesSpan, QString *error)
{
    const QString badDocument = tr("Неверное описание проекта внутри .kelvaris.");
    const char *begin = doc.constData();
    const char *end = begin + doc.size();
    // A leading UTF-8 byte order mark, as other JSON writers leave it, is
    // skipped the way Qt's reader skips it.
    if (doc.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    if (!JsonScanner(begin, end).document())
        return fail(error, badDocument);
    Span format, version;
    JsonScanner s(begin, end);
    if (!s.eat('{'))
        return fail(error, badDocument);
    scanMembers(s, [&](const QString &name, const Span &value) {
        if (name == QLatin1String("format"))
            format = value;
        else if (name == QLatin1String("version"))
            version = value;
        else if (name == QLatin1String("project"))
            *projectSpan = value;
        else if (name == QLatin1String("entries"))
            *entriesSpan = value;
    });
    if (!isString(format) || spanValue(format).toString() != QLatin1String("kelvaris-project-bundle")
        || !isNumber(version) || spanNumber(version) != 1.0 || !projectSpan->valid() || *projectSpan->begin != '{'
        || !entriesSpan->valid() || *entriesSpan->begin != '[')
        return fail(error, badDocument);
    return true;
}

// The entries' spans, counted before any is kept.
bool entrySpansOf(const Span &entriesSpan, std::vector<Span> *entrySpans, QString *error)
{
    JsonScanner s(entriesSpan.begin, entriesSpan.end);
    s.eat('[');
    qint64 count = 0;
    if (!s.eat(']')) {
        do {
            const Span v = s.nextValue();
            if (++count > kMaxEntries)
                return fail(error, tr("В проекте слишком много файлов."));
            entrySpans->push_back(v);
        } while (s.eat(','));
    }
    return true;
}

// One file entry, its data checked against its size and checksum; the
// entry points into the document for its text. total is the size of the
// entries before it.
bool readBundleEntry(const Span &e, qint64 total, Entry *entryOut, QString *error)
{
    if (*e.begin != '{')
        return fail(error, tr("Неверная запись файла в .kelvaris."));
    Span pathSpan, sizeSpan, shaSpan, dataSpan;
    JsonScanner s(e.begin, e.end);
    s.eat('{');
    scanMembers(s, [&](const QString &name, const Span &value) {
        if (name == QLatin1String("path"))
            pathSpan = value;
        else if (name == QLatin1String("size"))
            sizeSpan = value;
        else if (name == QLatin1String("sha256"))
            shaSpan = value;
        else if (name == QLatin1String("data"))
            dataSpan = value;
    });
    const QString path = isString(pathSpan) ? spanValue(pathSpan).toString() : QString();
    const double size = isNumber(sizeSpan) ? spanNumber(sizeSpan) : -1;
    if (!(size >= 0 && size <= double(kMaxContent) && std::floor(size) == size))
        return fail(error, tr("Неверный размер файла в .kelvaris."));
    const qint64 bytes = qint64(size);
    if (bytes > kMaxContent - total)
        return fail(error, tr("Размер файлов проекта превышает 128 МиБ."));

    const QString badData = tr("Неверные данные файла в .kelvaris: ") + path;
    if (!isString(dataSpan))
        return fail(error, badData);
    Entry entry;
    entry.path = path;
    entry.size = bytes;
    const QByteArray plain = plainAsciiString(dataSpan);
    qsizetype textLength = plain.size();
    if (plain.isEmpty() && dataSpan.end - dataSpan.begin > 2) {
        // Escapes or non-ASCII characters: go through Qt's conversion.
        const QString decoded = spanValue(dataSpan).toString();
        textLength = decoded.size();
        entry.ownText = decoded.toLatin1();
        entry.textLength = entry.ownText.size();
    } else {
        entry.text = dataSpan.begin + 1;
        entry.textLength = plain.size();
    }
    if (textLength != 4 * ((bytes + 2) / 3))
        return fail(error, badData);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!decodeCanonicalBase64(entry.base64(), entry.textLength, bytes, [&](const char *p, qsizetype n) {
            hash.addData(QByteArrayView(p, n));
            return true;
        }))
        return fail(error, tr("Повреждено содержимое файла: ") + path);
    if (!isString(shaSpan) || spanValue(shaSpan).toString() != QString::fromLatin1(hash.result().toHex()))
        return fail(error, tr("Не совпадает контрольная сумма файла: ") + path);
    entry.sha256 = hash.result();
    *entryOut = std::move(entry);
    return true;
}

// The target folder, new or empty, not the root and reached through no
// symbolic link; its parent folder is made.
bool prepareBundleTarget(const QString &targetFolder, QString *targetOut, QString *parentOut, QString *error)
{
    const QString target = QDir::cleanPath(QFileInfo(targetFolder).absoluteFilePath());
    if (targetFolder.isEmpty() || target.isEmpty() || QDir(target).isRoot())
        return fail(error, tr("Нельзя распаковать проект в корневую папку."));
    if (!checkNoSymlinks(target, error))
        return false;
    const QFileInfo targetInfo(target);
    const bool existed = targetInfo.exists();
    if (existed
        && (!targetInfo.isDir()
            || !QDir(target)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty()))
        return fail(error, tr("Для открытия .kelvaris нужна новая или пустая рабочая папка."));
    const QString parent = targetInfo.absolutePath();
    if (!QDir().mkpath(parent) || !checkNoSymlinks(parent, nullptr))
        return fail(error, tr("Не удалось создать рабочую папку проекта."));
    *targetOut = target;
    *parentOut = parent;
    return true;
}

// Each file goes through the one writer, then is read back against the
// archive's size and checksum: a short write refuses the whole bundle, and
// the staging folder goes with it.
bool unpackBundleEntries(const QString &stage, const QList<Entry> &entries, QString *error)
{
    for (const Entry &entry : entries) {
        const QString joined = stage + QLatin1Char('/') + entry.path;
        const FileWriteResult written = replaceFile(stage, joined, [&entry](const auto &write, QString *) {
            return decodeCanonicalBase64(entry.base64(), entry.textLength, entry.size,
                                         [&write](const char *p, qsizetype n) { return write(p, n); });
        });
        if (!written.ok)
            return fail(error, tr("Не удалось распаковать ") + entry.path + QStringLiteral(": ") + written.error);
        if (!unpackedIntact(joined, entry.size, entry.sha256))
            return fail(error, tr("Не удалось распаковать ") + entry.path + QStringLiteral(": ")
                                   + fileWriteErrorText(joined, EIO));
    }
    return true;
}

// The staging folder becomes the target in one rename, in place of the
// empty folder that may stand there.
bool moveStageToTarget(QTemporaryDir &stage, const QString &target, QString *error)
{
    if (!checkNoSymlinks(target, error))
        return false;
    const bool existsNow = QFileInfo::exists(target);
    if (existsNow && !QDir().rmdir(target))
        return fail(error, tr("Рабочая папка изменилась во время открытия проекта."));
    if (!renameSynced(stage.path(), target, nullptr)) {
        if (existsNow)
            QDir().mkdir(target);
        return fail(error, tr("Не удалось завершить открытие .kelvaris."));
    }
    stage.setAutoRemove(false);
    // The staging folder was made private; the project folder gets the
    // user's normal folder mode.
    QFile::setPermissions(target, folderPermissions());
    return true;
}

} // namespace

bool readProjectBundle(const QString &archivePath, const QString &targetFolder, QJsonObject *projectOut, QString *error)
{
    if (error)
        error->clear();
    if (!hasBundleSuffix(archivePath))
        return fail(error, tr("Это не файл проекта .kelvaris."));
    // The entries point into the document: it lives to the end.
    QByteArray doc;
    Span projectSpan, entriesSpan;
    std::vector<Span> entrySpans;
    if (!readBundleDocument(archivePath, &doc, error) || !scanBundleDocument(doc, &projectSpan, &entriesSpan, error)
        || !entrySpansOf(entriesSpan, &entrySpans, error))
        return false;

    QList<Entry> entries;
    QStringList paths;
    qint64 total = 0;
    for (const Span &e : entrySpans) {
        Entry entry;
        if (!readBundleEntry(e, total, &entry, error))
            return false;
        paths << entry.path;
        total += entry.size;
        entries.append(std::move(entry));
    }
    const QJsonObject project = spanValue(projectSpan).toObject();
    if (!checkBundlePaths(paths, error) || !checkBundleManifest(project, paths, error))
        return false;

    // Unpacking: everything goes into a staging folder beside the target,
    // which becomes the target in one rename.
    QString target;
    QString parent;
    if (!prepareBundleTarget(targetFolder, &target, &parent, error))
        return false;
    QTemporaryDir stage(parent + QStringLiteral("/.kelvaris-stage-XXXXXX"));
    if (!stage.isValid())
        return fail(error, tr("Не удалось создать временную папку проекта."));
    if (!unpackBundleEntries(stage.path(), entries, error) || !moveStageToTarget(stage, target, error))
        return false;
    if (projectOut)
        *projectOut = project;
    return true;
}

} // namespace studio
