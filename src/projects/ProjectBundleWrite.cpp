// Writing the single-file archive: every file's entry and the project in one
// document, deflated on several threads and written behind its header.
#include "projects/ProjectBundle.h"
#include "projects/ProjectBundleFormat.h"
#include "core/FileWrite.h"

#include "projects/BundlePaths.h"
#include "core/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <zlib.h>

namespace studio {

using Localization::tr;
using namespace bundle;

namespace {

// Standard base64 with "=" fill, appended in place.
void appendBase64(QByteArray &doc, const QByteArray &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype n = bytes.size();
    const qsizetype start = doc.size();
    doc.resize(start + 4 * ((n + 2) / 3));
    char *o = doc.data() + start;
    const uchar *in = reinterpret_cast<const uchar *>(bytes.constData());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
        o[3] = alphabet[v & 63];
    }
    if (n - i == 1) {
        const quint32 v = quint32(in[i]) << 16;
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = o[3] = '=';
    } else if (n - i == 2) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
        o[3] = '=';
    }
}

// The document as qCompress writes it at level 9 (its length, then one zlib
// stream), deflated once, in slices on several threads: each slice is primed
// with the 32 KiB before it, so that matches reach back as in one pass, and
// ends in a sync flush (the last one finishes the stream); the Adler-32s are
// joined in order. The parts, written in order, are the compressed document.
constexpr qsizetype kDeflateSlice = 1 << 20;
constexpr qsizetype kDeflateWindow = 32768;

bool deflateSlice(const QByteArray &doc, qsizetype begin, qsizetype end, QByteArray *out)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const auto *base = reinterpret_cast<const Bytef *>(doc.constData());
    bool ok = true;
    if (begin > 0) {
        const qsizetype from = std::max<qsizetype>(0, begin - kDeflateWindow);
        ok = deflateSetDictionary(&z, base + from, uInt(begin - from)) == Z_OK;
    }
    const bool last = end == doc.size();
    out->resize(qsizetype(deflateBound(&z, uLong(end - begin))) + 16);
    z.next_in = const_cast<Bytef *>(base + begin);
    z.avail_in = uInt(end - begin);
    z.next_out = reinterpret_cast<Bytef *>(out->data());
    z.avail_out = uInt(out->size());
    if (ok) {
        const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = (last ? status == Z_STREAM_END : status == Z_OK) && z.avail_in == 0 && z.avail_out > 0;
    }
    out->resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return ok;
}

bool compressDocument(const QByteArray &doc, std::vector<QByteArray> *parts)
{
    const qsizetype slices = std::max<qsizetype>(1, (doc.size() + kDeflateSlice - 1) / kDeflateSlice);
    std::vector<QByteArray> deflated(static_cast<size_t>(slices));
    std::vector<uLong> adlers(static_cast<size_t>(slices));
    std::atomic<qsizetype> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (qsizetype i = next++; i < slices && !failed; i = next++) {
            const qsizetype begin = i * kDeflateSlice;
            const qsizetype end = std::min(doc.size(), begin + kDeflateSlice);
            adlers[size_t(i)] = adler32(1, reinterpret_cast<const Bytef *>(doc.constData()) + begin, uInt(end - begin));
            if (!deflateSlice(doc, begin, end, &deflated[size_t(i)]))
                failed = true;
        }
    };
    const int helpers = int(std::min<qsizetype>(slices, std::clamp(QThread::idealThreadCount(), 1, 8))) - 1;
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    if (failed)
        return false;

    uLong adler = adlers[0];
    for (qsizetype i = 1; i < slices; ++i) {
        const qsizetype length = std::min(doc.size(), (i + 1) * kDeflateSlice) - i * kDeflateSlice;
        adler = adler32_combine(adler, adlers[size_t(i)], z_off_t(length));
    }
    QByteArray head(6, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(doc.size()), head.data());
    head[4] = char(0x78); // deflate, 32 KiB window
    head[5] = char(0xDA); // level 9; the header check makes 0x78DA a multiple of 31
    QByteArray tail(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(adler), tail.data());
    parts->clear();
    parts->reserve(deflated.size() + 2);
    parts->push_back(head);
    for (QByteArray &slice : deflated)
        parts->push_back(std::move(slice));
    parts->push_back(tail);
    return true;
}

// The JSON text of one string, escaped as Qt writes it.
QByteArray jsonString(const QString &s)
{
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace

namespace {

// One listed file's bytes: a regular file inside the folder, not the archive itself, within what is left of the
// content limit after `total`.
bool readBundleFile(const QString &folder, const QString &relative, const QString &archiveKey, qint64 total,
                    QByteArray *bytes, QString *error)
{
    const QString joined = folder + QLatin1Char('/') + relative;
    if (!checkNoSymlinks(joined, error))
        return false;
    std::error_code ec;
    const bool regular = std::filesystem::symlink_status(std::filesystem::path(joined.toStdString()), ec).type()
                         == std::filesystem::file_type::regular;
    const QFileInfo info(joined);
    if (!regular || !isInsideFolder(folder, info.canonicalFilePath()))
        return fail(error, tr("Файл находится вне рабочей папки или недоступен: ") + relative);
    if (bundlePathKey(QDir::cleanPath(info.absoluteFilePath())) == archiveKey)
        return fail(error, tr("Файл .kelvaris не может содержать сам себя."));
    if (info.size() > kMaxContent || info.size() > kMaxContent - total)
        return fail(error, tr("Размер файлов проекта превышает 128 МиБ."));
    QFile file(joined);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, tr("Не удалось прочитать ") + relative + QStringLiteral(": ") + file.errorString());
    // Ask for one byte more than the file holds (QIODevice::read reserves
    // what it is asked for); a file that grew meanwhile is then not at
    // its end and is refused.
    *bytes = file.read(qMin(info.size(), kMaxContent) + 1);
    if (file.error() != QFileDevice::NoError || !file.atEnd())
        return fail(error, tr("Не удалось полностью прочитать файл: ") + relative);
    if (bytes->size() > kMaxContent - total)
        return fail(error, tr("Размер файлов проекта превышает 128 МиБ."));
    return true;
}

// Appends one file's entry to the document's entry list.
void appendBundleEntry(QByteArray &doc, const QString &relative, const QByteArray &bytes, bool first)
{
    if (!first)
        doc.append(',');
    doc.append("{\"data\":\"");
    appendBase64(doc, bytes);
    doc.append("\",\"path\":").append(jsonString(relative));
    doc.append(",\"sha256\":\"").append(sha256(bytes).toHex()).append("\",\"size\":");
    doc.append(QByteArray::number(bytes.size())).append('}');
}

// The uncompressed document: every file's entry, then the project.
bool buildBundleDocument(const QString &folder, const QStringList &sorted, const QString &archiveKey,
                         const QJsonObject &project, QByteArray &doc, QString *error)
{
    // The document is written directly in compact form, keys in the order
    // QJsonDocument would give them.
    // Reserve the whole document up front (files by their size now) so it
    // grows without copies; base64 is written straight into it.
    const QByteArray projectJson = QJsonDocument(project).toJson(QJsonDocument::Compact);
    qint64 estimate = projectJson.size() + 128;
    for (const QString &relative : std::as_const(sorted))
        estimate += 4 * ((qMax<qint64>(0, QFileInfo(folder + QLatin1Char('/') + relative).size()) + 2) / 3)
                    + relative.size() * 6 + 128;
    doc.reserve(qsizetype(qMin(estimate, kMaxDocument + 1)));
    doc.append("{\"entries\":[");
    qint64 total = 0;
    bool first = true;
    for (const QString &relative : std::as_const(sorted)) {
        QByteArray bytes;
        if (!readBundleFile(folder, relative, archiveKey, total, &bytes, error))
            return false;
        total += bytes.size();
        appendBundleEntry(doc, relative, bytes, first);
        first = false;
        if (doc.size() > kMaxDocument)
            return fail(error, tr("Описание проекта превышает 256 МиБ."));
    }
    doc.append("],\"format\":\"kelvaris-project-bundle\",\"project\":");
    doc.append(projectJson);
    doc.append(",\"version\":1}");
    if (doc.size() > kMaxDocument)
        return fail(error, tr("Описание проекта превышает 256 МиБ."));
    return true;
}

// Compresses the document (freed once packed) and writes it behind its header.
bool writeBundleArchive(const QString &archivePath, QByteArray &doc, QString *error)
{
    // The digest runs beside the compression.
    QByteArray digest;
    std::thread hashing([&] { digest = sha256(doc); });
    std::vector<QByteArray> packed;
    const bool compressed = compressDocument(doc, &packed);
    hashing.join();
    if (!compressed)
        return fail(error, tr("Не удалось сжать проект."));

    QByteArray header(kMagic, 8);
    header.resize(kHeaderSize);
    qToBigEndian<quint32>(1, header.data() + 8);
    qToBigEndian<quint64>(quint64(doc.size()), header.data() + 12);
    std::memcpy(header.data() + 20, digest.constData(), 32);
    doc = QByteArray();

    const FileWriteResult written = replaceFile(
        QString(), archivePath,
        [&](const auto &write, QString *) {
            if (!write(header.constData(), header.size()))
                return false;
            for (const QByteArray &part : packed) {
                if (!write(part.constData(), part.size()))
                    return false;
            }
            return true;
        },
        false);
    if (!written.ok)
        return fail(error, tr("Не удалось сохранить .kelvaris: ") + written.error);
    return true;
}

} // namespace

bool writeProjectBundle(const QString &archivePath, const QJsonObject &project, const QString &workingFolder,
                        const QStringList &files, QString *error)
{
    if (error)
        error->clear();
    if (!hasBundleSuffix(archivePath))
        return fail(error, tr("Это не файл проекта .kelvaris."));
    if (files.size() > kMaxEntries)
        return fail(error, tr("В одном проекте допускается не более 4096 файлов."));
    if (!checkBundlePaths(files, error) || !checkBundleManifest(project, files, error)
        || !checkNoSymlinks(workingFolder, error))
        return false;
    const QFileInfo folderInfo(workingFolder);
    const QString folder = folderInfo.canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return fail(error, tr("Рабочая папка проекта не найдена."));

    QStringList sorted = files;
    std::sort(sorted.begin(), sorted.end());
    const QString archiveKey = bundlePathKey(QDir::cleanPath(QFileInfo(archivePath).absoluteFilePath()));

    QByteArray doc;
    if (!buildBundleDocument(folder, sorted, archiveKey, project, doc, error))
        return false;
    return writeBundleArchive(archivePath, doc, error);
}

} // namespace studio
