#include "projects/ProjectBundle.h"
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
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include <zlib.h>

#include <sys/stat.h>

namespace studio {

using Localization::tr;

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

constexpr char kMagic[] = "KELVRIS\n";
constexpr int kHeaderSize = 52;
constexpr qint64 kMinArchive = 62;
constexpr qint64 kMaxArchive = 314572800;
constexpr qint64 kMaxDocument = 268435456;
constexpr qint64 kMaxContent = 134217728;
constexpr int kMaxEntries = 4096;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool hasBundleSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive);
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// ---------------------------------------------------------------------------
// A validating JSON scanner over the document bytes. The document can hold
// up to 256 MiB of base64 text; scanning it in place (instead of building a
// QJsonDocument, whose strings become UTF-16 copies) keeps the reader's peak
// memory near the document plus the unpacked files.

struct Span
{
    const char *begin = nullptr;
    const char *end = nullptr;
    bool valid() const { return begin != nullptr; }
};

class JsonScanner
{
public:
    JsonScanner(const char *begin, const char *end)
        : m_p(begin)
        , m_end(end)
    {}

    // Validates one complete JSON text.
    bool document()
    {
        ws();
        if (!value(0))
            return false;
        ws();
        return m_p == m_end;
    }

    // Walking a text known to be valid.
    const char *pos() const { return m_p; }
    void ws()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool eat(char c)
    {
        ws();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool peekIs(char c)
    {
        ws();
        return m_p < m_end && *m_p == c;
    }
    Span nextValue()
    {
        ws();
        const char *b = m_p;
        value(0);
        return {b, m_p};
    }

private:
    static constexpr int kMaxDepth = 1024;

    bool value(int depth)
    {
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return string();
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    bool object(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p;
        ws();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            ws();
            if (m_p >= m_end || *m_p != '"' || !string())
                return false;
            ws();
            if (m_p >= m_end || *m_p++ != ':')
                return false;
            ws();
            if (!value(depth))
                return false;
            ws();
            if (m_p >= m_end)
                return false;
            const char c = *m_p++;
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    bool array(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p;
        ws();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            ws();
            if (!value(depth))
                return false;
            ws();
            if (m_p >= m_end)
                return false;
            const char c = *m_p++;
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    static bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool string()
    {
        ++m_p; // opening quote
        while (m_p < m_end) {
            const uchar c = uchar(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_end - m_p < 2)
                    return false;
                const char e = m_p[1];
                if (e == 'u') {
                    if (m_end - m_p < 6 || !isHex(m_p[2]) || !isHex(m_p[3]) || !isHex(m_p[4]) || !isHex(m_p[5]))
                        return false;
                    m_p += 6;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r'
                           || e == 't') {
                    m_p += 2;
                } else {
                    return false;
                }
                continue;
            }
            if (c < 0x80) {
                ++m_p;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
        return false;
    }

    bool utf8Sequence()
    {
        const uchar c = uchar(*m_p);
        int n;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (m_end - m_p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            const uchar t = uchar(m_p[i]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        m_p += n + 1;
        return true;
    }

    bool digits()
    {
        const char *b = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > b;
    }

    bool number()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end)
            return false;
        if (*m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return true;
    }

    bool literal(const char *word)
    {
        const qsizetype n = qsizetype(qstrlen(word));
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

// The value of a valid JSON text span, through Qt's own conversion.
QJsonValue spanValue(const Span &span)
{
    QByteArray wrapped;
    wrapped.reserve(span.end - span.begin + 2);
    wrapped.append('[').append(span.begin, span.end - span.begin).append(']');
    return QJsonDocument::fromJson(wrapped).array().at(0);
}

// Calls `member` with each name and value span of an object whose '{' the
// scanner has just eaten, up to and including its '}'.
template <typename Member> void scanMembers(JsonScanner &s, Member member)
{
    if (s.eat('}'))
        return;
    do {
        const Span key = s.nextValue();
        s.eat(':');
        const Span value = s.nextValue();
        member(spanValue(key).toString(), value);
    } while (s.eat(','));
}

bool isString(const Span &s)
{
    return s.valid() && *s.begin == '"';
}
bool isNumber(const Span &s)
{
    return s.valid() && (*s.begin == '-' || (*s.begin >= '0' && *s.begin <= '9'));
}

double spanNumber(const Span &s)
{
    return QByteArray::fromRawData(s.begin, s.end - s.begin).toDouble();
}

// A string span whose text is plain ASCII without escapes, or empty.
QByteArray plainAsciiString(const Span &s)
{
    for (const char *p = s.begin + 1; p < s.end - 1; ++p)
        if (*p == '\\' || uchar(*p) >= 0x80)
            return {};
    return QByteArray::fromRawData(s.begin + 1, s.end - s.begin - 2);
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(8) == QByteArray(kMagic, 8);
}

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

namespace {

// The archive's document, unpacked and checked against its header's length
// and checksum.
bool readBundleDocument(const QString &archivePath, QByteArray *docOut, QString *error)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, tr("Не удалось открыть .kelvaris: ") + file.errorString());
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
    if (!QDir().rename(stage.path(), target)) {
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
