/*
 * Exercises writing, sniffing and reading of project bundles against archives packed by Qt and
 * zlib directly, so the byte format is checked independently of the code that produces it. The
 * helpers build a bundle in layers: entry() makes one JSON file record, document() joins records
 * into the JSON text, and archive() puts the header in front of the compressed text. Tests damage
 * one layer at a time and compare the exact error text, which also pins down which check reports
 * first. All files live in a temporary folder that init() replaces before each test function and
 * each data row, so rows share no state on disk.
 */
#include "projects/ProjectBundle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <QRandomGenerator>

#include <sys/stat.h>
#include <zlib.h>

using namespace studio;

namespace {

// Here u8 is an ordinary function, not the string literal prefix: the parenthesis after the name
// makes the difference, so u8("...") yields a QString decoded from UTF-8.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Returns the raw 32-byte digest. archive() copies it as it is into the header, while entry()
// turns it into lower-case hex for the JSON record.
QByteArray sha(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}

// The object is serialised as the only element of an array, then mid(1) and chopped(1) cut off the
// surrounding brackets, leaving a bare object that document() can join with others. Size, digest
// and base64 are all derived from the bytes, so such an entry is consistent and a test that uses
// it can fail only for its path or its surroundings.
QByteArray entry(const QString &path, const QByteArray &bytes)
{
    return QJsonDocument(QJsonArray{QJsonObject{{"path", path},
                                                {"size", bytes.size()},
                                                {"sha256", QString::fromLatin1(sha(bytes).toHex())},
                                                {"data", QString::fromLatin1(bytes.toBase64())}}})
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1);
}

// Both the entries and the project are pasted in as raw text without parsing. That lets a test
// pass invalid JSON, wrong types or broken UTF-8 and still get a bundle whose outer layers are
// sound.
QByteArray document(const QList<QByteArray> &entries, const QByteArray &project = "{}")
{
    return R"({"format":"kelvaris-project-bundle","version":1,"project":)" + project + R"(,"entries":[)"
           + entries.join(',') + "]}";
}

// Big-endian layout: 8 bytes of magic, the version at 8, the document length at 12, the SHA-256 of
// the uncompressed document at 20, and the compressed data from 52. A negative declared length
// means the real one; any other value, including 0, goes into the header unchanged.
QByteArray archive(const QByteArray &doc, quint32 version = 1, qint64 declared = -1)
{
    QByteArray header("KELVRIS\n");
    // The bytes added by resize() have no defined value, but the three writes below cover 8 to 51
    // without a gap (4 + 8 + 32 = 44 bytes).
    header.resize(52);
    qToBigEndian<quint32>(version, header.data() + 8);
    qToBigEndian<quint64>(quint64(declared < 0 ? doc.size() : declared), header.data() + 12);
    std::memcpy(header.data() + 20, sha(doc).constData(), 32);
    // qCompress puts its own 4-byte big-endian length before the zlib stream, so the stream itself
    // starts at offset 56.
    return header + qCompress(doc, 9);
}

// Creates missing parent folders first, so callers can write nested paths directly. The file is
// closed when f goes out of scope, so the data is flushed before the caller hands the path on.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that can't be opened gives a marker text instead of an empty array; otherwise a missing
// file would compare equal to an expected empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists staging leftovers directly inside dir, without descending. QDir::Hidden is required
// because the names start with a dot and would otherwise be left out of the listing.
QStringList stageFolders(const QString &dir)
{
    return QDir(dir).entryList({".kelvaris-stage-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Each private slot is a test that Qt Test finds by name through the meta-object; a slot with the
// suffix _data supplies the rows for the slot of the same name without it. init() is the exception
// and runs as the set-up step.
class TestProjectBundle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip();
    void largeRoundTrip_data();
    void largeRoundTrip();
    void sniff();
    void readRefusals_data();
    void readRefusals();
    void writeRefusals();
    void targetRules();
    void failedWriteLeavesNoStage();
    void unpackedModesFollowUmask_data();
    void unpackedModesFollowUmask();

private:
    // Returns an empty string if the reader kept its general promises, otherwise a description of
    // the broken one. Whether the bundle was accepted is told only by error, which is empty on
    // success.
    QString read(const QByteArray &bytes, QString *error, QJsonObject *project = nullptr);
    // Owns the folder of the current test; replacing or destroying it removes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProjectBundle::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Reads the bytes into the not yet existing folder "out" and checks what must hold for good and
// bad bundles alike. Works once per init(), since a successful read leaves "out" filled.
QString TestProjectBundle::read(const QByteArray &bytes, QString *error, QJsonObject *project)
{
    const QString path = m_dir->filePath("in.kelvaris");
    writeFile(path, bytes);
    const QString target = m_dir->filePath("out");
    const bool ok = readProjectBundle(path, target, project, error);
    // Success must clear the error and failure must set it. Callers put "stale" in beforehand so
    // that an untouched string is noticed too.
    if (ok != error->isEmpty())
        return "result and error text disagree";
    if (!ok && QFileInfo::exists(target))
        return "target created on failure";
    // Looks in the parent of the target, after success as well as after failure, as staging must
    // leave nothing behind in either case.
    if (!stageFolders(m_dir->path()).isEmpty())
        return "staging folder left behind";
    return {};
}

void TestProjectBundle::roundTrip()
{
    const QString work = m_dir->filePath("work");
    const QByteArray binary = [] {
        QByteArray b;
        for (int i = 0; i < 70000; ++i)
            b.append(char((i * 7919) >> 3));
        return b;
    }();
    // The set covers a nested folder, a non-ASCII path with an empty file, binary data and a name
    // starting with an upper-case letter, which matters for the order check further down.
    const QMap<QString, QByteArray> files = {
        {"main.py", "import dxu\n"},
        {"lib/util.h", "#pragma once\n"},
        {u8("данные/пустой.txt"), QByteArray()},
        {"assets/blob.bin", binary},
        {"Zeta.txt", "z"},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(writeFile(work + "/" + it.key(), it.value()));
    // Each path the project mentions is among the packed files; a reference to a file outside the
    // bundle would make the writer refuse it.
    const QJsonObject project = QJsonDocument::fromJson(R"({"format":"pellamy-project","entry":"main.py",
        "files":["main.py","lib/util.h"],"assets":[{"path":"assets/blob.bin"}],
        "programs":[{"kind":"text","file":"main.py"}],"name":"Робот"})")
                                    .object();
    const QString archivePath = m_dir->filePath("p.KELVARIS");
    QString error = "stale";
    QVERIFY2(writeProjectBundle(archivePath, project, work, files.keys(), &error), qPrintable(error));
    QVERIFY(error.isEmpty());

    // Header and document.
    const QByteArray bytes = readFile(archivePath);
    QCOMPARE(bytes.left(8), QByteArray("KELVRIS\n"));
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 8), 1u);
    const QByteArray doc = qUncompress(bytes.mid(52));
    QCOMPARE(qFromBigEndian<quint64>(bytes.constData() + 12), quint64(doc.size()));
    QCOMPARE(bytes.mid(20, 32), sha(doc));
    // 0x78 0xDA is the two-byte zlib header for a 32 KiB window and the best compression level. It
    // follows the 52-byte header and the 4-byte length.
    QCOMPARE(uchar(bytes[56]), uchar(0x78));
    QCOMPARE(uchar(bytes[57]), uchar(0xDA));
    // Parsing and serialising again must give the same bytes. This demands no extra white space
    // and also the member order that QJsonObject produces, which is sorted by key.
    QCOMPARE(QJsonDocument::fromJson(doc).toJson(QJsonDocument::Compact), doc); // compact form
    const QJsonObject root = QJsonDocument::fromJson(doc).object();
    QCOMPARE(root.value("format").toString(), QString("kelvaris-project-bundle"));
    QCOMPARE(root.value("version").toInt(), 1);
    QCOMPARE(root.value("project").toObject(), project);
    QStringList order;
    for (const QJsonValue &e : root.value("entries").toArray())
        order << e.toObject().value("path").toString();
    QStringList sorted = files.keys();
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(order, sorted);
    // 'Z' is 0x5A and 'a' is 0x61, so "Zeta.txt" comes before "assets/blob.bin"; a locale-aware or
    // case-insensitive sort would put it later.
    QCOMPARE(order.first(), QString("Zeta.txt")); // code-unit order, upper case first

    // And back.
    QJsonObject back;
    // None of the three folder levels exists yet, so the reader has to create the parents as well.
    // Staging is then looked for in "deep/er", the direct parent of the target.
    const QString target = m_dir->filePath("deep/er/target");
    QVERIFY2(readProjectBundle(archivePath, target, &back, &error), qPrintable(error));
    QCOMPARE(back, project);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(readFile(target + "/" + it.key()), it.value());
    QVERIFY(stageFolders(m_dir->filePath("deep/er")).isEmpty());

    // An existing empty target is fine; the null out parameter too.
    const QString empty = m_dir->filePath("empty");
    QVERIFY(QDir().mkpath(empty));
    QVERIFY2(readProjectBundle(archivePath, empty, nullptr, &error), qPrintable(error));
    QCOMPARE(readFile(empty + "/main.py"), QByteArray("import dxu\n"));
}

// Documents of many megabytes, text and noise: the archive inflates (zlib's
// own uncompress as the oracle, and qUncompress) to the document its header
// names, compresses about as well as qCompress at level 9, and reads back
// equal.
void TestProjectBundle::largeRoundTrip_data()
{
    QTest::addColumn<QList<int>>("textSizes");
    QTest::addColumn<QList<int>>("noiseSizes");
    QTest::newRow("one small file") << QList<int>{100} << QList<int>{};
    QTest::newRow("text over several megabytes") << QList<int>{3 << 20, 700000, 1} << QList<int>{};
    QTest::newRow("noise and text mixed") << QList<int>{1 << 20, 12345} << QList<int>{(2 << 20) + 7, 5};
    QTest::newRow("an empty file among large ones") << QList<int>{0, 1500000} << QList<int>{786432};
}

void TestProjectBundle::largeRoundTrip()
{
    QFETCH(QList<int>, textSizes);
    QFETCH(QList<int>, noiseSizes);
    const QString work = m_dir->filePath("large");
    // The fixed seed makes the contents the same on each run, so a failing row can be repeated.
    QRandomGenerator random(11);
    const QList<QByteArray> words{"motor", "sensor", "Wait(", "int ", "return", "{", "}", ";\n", "while (", "100"};
    QMap<QString, QByteArray> files;
    for (int i = 0; i < textSizes.size(); ++i) {
        QByteArray text;
        // Whole words are added until the size is reached or passed, then the surplus is cut off.
        // For size 0 the loop doesn't run and the file is empty.
        while (text.size() < textSizes.at(i))
            text += words.at(int(random.bounded(quint32(words.size())))) + ' ';
        text.truncate(textSizes.at(i));
        files.insert(QString("text/%1.c").arg(i), text);
    }
    for (int i = 0; i < noiseSizes.size(); ++i) {
        // The buffer starts with undefined contents, but the loop below sets each byte.
        QByteArray noise(noiseSizes.at(i), Qt::Uninitialized);
        for (char &c : noise)
            c = char(random.bounded(256));
        files.insert(QString("noise/%1.bin").arg(i), noise);
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(writeFile(work + "/" + it.key(), it.value()));
    const QJsonObject project{{"format", "pellamy-project"}, {"name", u8("Большой")}};
    const QString archivePath = m_dir->filePath("large.kelvaris");
    QString error;
    QVERIFY2(writeProjectBundle(archivePath, project, work, files.keys(), &error), qPrintable(error));

    const QByteArray bytes = readFile(archivePath);
    const quint64 length = qFromBigEndian<quint64>(bytes.constData() + 12);
    // The length stands twice in the archive, as 64 bits in the header and as 32 bits in front of
    // the zlib stream, where qUncompress expects it. Both must agree.
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 52), quint32(length));
    QByteArray doc(qsizetype(length), Qt::Uninitialized);
    // In and out parameter: it gives uncompress the room in doc and returns the bytes written.
    // With a buffer of exactly the declared length, a longer document gives an error instead of
    // Z_OK, and a shorter one shows up in the comparison of produced with length.
    uLongf produced = uLongf(length);
    QCOMPARE(uncompress(reinterpret_cast<Bytef *>(doc.data()), &produced,
                        reinterpret_cast<const Bytef *>(bytes.constData()) + 56, uLong(bytes.size() - 56)),
             Z_OK);
    QCOMPARE(quint64(produced), length);
    QCOMPARE(bytes.mid(20, 32), sha(doc));
    QCOMPARE(qUncompress(bytes.mid(52)), doc);
    const qsizetype alone = qCompress(doc, 9).size();
    // Allows 2 percent plus 64 bytes over qCompress: if that needs 1000000 bytes, up to 1020064
    // pass. The 52 header bytes are not counted, while the 4-byte length is included on both
    // sides.
    QVERIFY2(bytes.size() - 52 <= alone + alone / 50 + 64,
             qPrintable(QString("%1 compressed bytes, qCompress %2").arg(bytes.size() - 52).arg(alone)));

    const QString target = m_dir->filePath("large-back");
    QJsonObject back;
    QVERIFY2(readProjectBundle(archivePath, target, &back, &error), qPrintable(error));
    QCOMPARE(back, project);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY2(readFile(target + "/" + it.key()) == it.value(), qPrintable(it.key()));
}

// Both the name and the first bytes must match. The extension is compared without regard to case
// and must be the last one, so a sound archive named .bak is rejected.
void TestProjectBundle::sniff()
{
    const QByteArray good = archive(document({}));
    QVERIFY(writeFile(m_dir->filePath("a.kelvaris"), good));
    QVERIFY(writeFile(m_dir->filePath("b.KELVARIS"), good));
    QVERIFY(writeFile(m_dir->filePath("c.kelvaris.bak"), good));
    // Seven bytes, one short of the magic, because the line feed at its end is missing.
    QVERIFY(writeFile(m_dir->filePath("d.kelvaris"), "KELVRIS"));
    QVERIFY(writeFile(m_dir->filePath("e.kelvaris"), "{\"format\":1}"));
    QVERIFY(isProjectBundle(m_dir->filePath("a.kelvaris")));
    QVERIFY(isProjectBundle(m_dir->filePath("b.KELVARIS")));
    QVERIFY(!isProjectBundle(m_dir->filePath("c.kelvaris.bak")));
    QVERIFY(!isProjectBundle(m_dir->filePath("d.kelvaris")));
    QVERIFY(!isProjectBundle(m_dir->filePath("e.kelvaris")));
    QVERIFY(!isProjectBundle(m_dir->filePath("missing.kelvaris")));
}

// An empty expected error marks a bundle that must be accepted. Most other rows carry one fault,
// and where several are present the expected text shows which check comes first.
void TestProjectBundle::readRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray hello = entry("a.txt", "hello");
    const QByteArray good = archive(document({hello}));
    const QString corrupt = u8("Повреждено сжатое содержимое или превышен размер проекта.");
    const QString integrity = u8("Проверка целостности .kelvaris не пройдена.");
    const QString badDoc = u8("Неверное описание проекта внутри .kelvaris.");
    const QString badSize = u8("Неверный размер файла в .kelvaris.");

    QTest::newRow("sound") << good << QString();
    // 52 + 9 bytes fails the size check although the header is sound. The next row has one byte
    // more, passes that check and fails only when the body is decompressed.
    QTest::newRow("61 bytes") << good.left(52) + QByteArray(9, '\0') << u8("Недопустимый размер файла .kelvaris.");
    QTest::newRow("62 bytes, sound header") << archive("{}").left(52) + QByteArray(10, '\0') << corrupt;
    QTest::newRow("bad magic") << "KELVRIX\n" + good.mid(8) << u8("Это не файл проекта .kelvaris.");
    QTest::newRow("version 2") << archive(document({hello}), 2) << u8("Эта версия .kelvaris пока не поддерживается.");
    // A declared length of 0 gets the same message as one above the limit; 268435457 in the next
    // row is 256 MiB plus one byte.
    QTest::newRow("length 0") << archive(document({hello}), 1, 0) << u8("Распакованный проект превышает 256 МиБ.");
    QTest::newRow("length over 256 MiB") << archive(document({hello}), 1, 268435457)
                                         << u8("Распакованный проект превышает 256 МиБ.");
    // The header promises one byte more than the stream yields. The text must be the one for
    // damaged data, not the one for a failed digest.
    QTest::newRow("declared length differs") << archive(document({hello}), 1, document({hello}).size() + 1) << corrupt;
    QTest::newRow("byte appended") << good + 'x' << corrupt;
    QTest::newRow("cut short") << good.chopped(1) << corrupt;
    {
        QByteArray b = good;
        // The last byte belongs to the Adler-32 checksum that ends the zlib stream. The document
        // before it is intact, and the fault must be reported as an integrity failure, like a
        // wrong digest.
        b[b.size() - 1] = char(b.back() ^ 0x55);
        QTest::newRow("bad adler-32") << b << integrity;
    }
    {
        QByteArray b = good;
        // Offset 25 lies within the digest, which takes up bytes 20 to 51.
        b[25] = char(b[25] ^ 1);
        QTest::newRow("bad digest") << b << integrity;
    }
    {
        QByteArray b = good;
        // A zlib header read as a 16-bit number must be divisible by 31. 0x78DA is 31 * 998, so
        // 0x78DB is invalid and decompression can't start.
        b[57] = char(0xDB);
        QTest::newRow("bad zlib header") << b << corrupt;
    }
    // One byte order mark at the very start is skipped; a second one, or one after a space, makes
    // the document invalid. The mark counts towards the length and the digest in the header.
    QTest::newRow("leading byte order mark") << archive("\xEF\xBB\xBF" + document({hello})) << QString();
    QTest::newRow("byte order mark twice") << archive("\xEF\xBB\xBF\xEF\xBB\xBF" + document({hello})) << badDoc;
    QTest::newRow("byte order mark after a space") << archive(" \xEF\xBB\xBF" + document({hello})) << badDoc;
    QTest::newRow("not json") << archive("{\"format\":") << badDoc;
    QTest::newRow("array document") << archive("[1,2]") << badDoc;
    QTest::newRow("trailing garbage") << archive(document({hello}) + "x") << badDoc;
    QTest::newRow("wrong format") << archive(R"({"format":"x","version":1,"project":{},"entries":[]})") << badDoc;
    QTest::newRow("version 1.5") << archive(
        R"({"format":"kelvaris-project-bundle","version":1.5,"project":{},"entries":[]})")
                                 << badDoc;
    QTest::newRow("version as text") << archive(
        R"({"format":"kelvaris-project-bundle","version":"1","project":{},"entries":[]})")
                                     << badDoc;
    // The version is compared as a number, so 1.0 equals 1, while 1.5 and the text "1" are
    // refused. Unknown members such as "x" are ignored.
    QTest::newRow("version 1.0 and extra members")
        << archive(R"({"format":"kelvaris-project-bundle","version":1.0,"project":{},"entries":[],"x":[{}]})")
        << QString();
    QTest::newRow("project not object") << archive(
        R"({"format":"kelvaris-project-bundle","version":1,"project":[],"entries":[]})")
                                        << badDoc;
    QTest::newRow("entries missing") << archive(R"({"format":"kelvaris-project-bundle","version":1,"project":{}})")
                                     << badDoc;
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
    QTest::newRow("bad utf-8") << archive(document({hello}, "{\"n\":\"\xC3\x28\"}")) << badDoc;
    {
        QList<QByteArray> many;
        for (int i = 0; i < 4097; ++i)
            many << "0";
        QTest::newRow("4097 entries") << archive(document(many)) << u8("В проекте слишком много файлов.");
    }
    QTest::newRow("entry not object") << archive(document({"\"a.txt\""})) << u8("Неверная запись файла в .kelvaris.");
    QTest::newRow("size negative") << archive(document({R"({"path":"a","size":-1,"data":"","sha256":""})"})) << badSize;
    QTest::newRow("size fraction") << archive(document({R"({"path":"a","size":1.5,"data":"","sha256":""})"}))
                                   << badSize;
    QTest::newRow("size as text") << archive(document({R"({"path":"a","size":"5","data":"","sha256":""})"})) << badSize;
    // One byte over 128 MiB, the limit for a single file.
    QTest::newRow("size over limit") << archive(document({R"({"path":"a","size":134217729,"data":"","sha256":""})"}))
                                     << badSize;
    // 5e0 is the whole number 5, so the notation of the size doesn't matter, only its value.
    QTest::newRow("size in exponent form") << archive(document({R"({"path":"a.txt","size":5e0,"data":"aGVsbG8=",
        "sha256":"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"})"}))
                                           << QString();
    // 134217728 is exactly the limit for one file, so the size of "a" is accepted and the refusal
    // comes from its data, whose empty text doesn't fit that size.
    QTest::newRow("budget") << archive(document({R"({"path":"a","size":134217728,"data":"","sha256":""})",
                                                 R"({"path":"b","size":134217728,"data":"","sha256":""})"}))
                            << u8("Неверные данные файла в .kelvaris: a");
    // Five bytes need 8 base64 characters including padding, and here there are 7. The length of
    // the text is compared with the size before decoding, hence a different message from the one
    // for damaged contents.
    QTest::newRow("data wrong length") << archive(
        document({R"({"path":"a.txt","size":5,"data":"aGVsbG8","sha256":""})"}))
                                       << u8("Неверные данные файла в .kelvaris: a.txt");
    // In the raw string, \n stays a JSON escape and becomes a real line feed only when parsed. The
    // text then has 9 characters instead of 8; line breaks are not skipped.
    QTest::newRow("data with line break")
        << archive(document({R"({"path":"a.txt","size":5,"data":"aGVs\nbG8=","sha256":""})"}))
        << u8("Неверные данные файла в .kelvaris: a.txt");
    QTest::newRow("data not string") << archive(document({R"({"path":"a.txt","size":0,"data":0,"sha256":""})"}))
                                     << u8("Неверные данные файла в .kelvaris: a.txt");
    // Eight characters match size 5, but the double padding means only 4 bytes are encoded, so the
    // fault is found at decoding.
    QTest::newRow("data padding for wrong size")
        << archive(document({R"({"path":"a.txt","size":5,"data":"aGVsbA==","sha256":""})"}))
        << u8("Повреждено содержимое файла: a.txt");
    // "QR==" decodes to the single byte 0x41 with leftover bits 0001. The canonical form is "QQ=="
    // with those bits zero, and no other spelling is accepted.
    QTest::newRow("data not canonical") << archive(document({R"({"path":"a.txt","size":1,"data":"QR==","sha256":""})"}))
                                        << u8("Повреждено содержимое файла: a.txt");
    // '-' belongs to the URL variant of base64, not to the standard alphabet that is required
    // here.
    QTest::newRow("data bad character") << archive(document({R"({"path":"a.txt","size":3,"data":"ab-c","sha256":""})"}))
                                        << u8("Повреждено содержимое файла: a.txt");
    QTest::newRow("data with escapes") << archive(document({R"({"path":"a.txt","size":5,"data":"aGVs\u0062G8=",
        "sha256":"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"})"}))
                                       << QString();
    // The digest is right apart from its letter case: only lower-case hex is accepted.
    QTest::newRow("sha256 upper case") << archive(document({R"({"path":"a.txt","size":5,"data":"aGVsbG8=",
            "sha256":"2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824"})"}))
                                       << u8("Не совпадает контрольная сумма файла: a.txt");
    QTest::newRow("sha256 missing") << archive(document({R"({"path":"a.txt","size":5,"data":"aGVsbG8="})"}))
                                    << u8("Не совпадает контрольная сумма файла: a.txt");
    // Size, data and digest are those of an empty file, so the missing path is the only fault. It
    // is treated as an empty path, and therefore the message ends after the colon.
    QTest::newRow("path missing") << archive(document({R"({"size":0,"data":"",
        "sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})"}))
                                  << u8("Недопустимый относительный путь в проекте: ");
    QTest::newRow("path escapes the folder")
        << archive(document({entry("../evil", "x")})) << u8("Недопустимый относительный путь в проекте: ../evil");
    // Paths that differ only in case count as the same, since they would collide on a
    // case-insensitive file system. The message names the second one.
    QTest::newRow("case duplicate") << archive(document({entry("Prog/a.txt", "1"), entry("prog/A.TXT", "2")}))
                                    << u8("Повторяющийся путь в проекте: prog/A.TXT");
    QTest::newRow("file and folder") << archive(document({entry("lib", "1"), entry("lib/x.h", "2")}))
                                     << u8("Путь одновременно обозначает файл и папку: lib");
    QTest::newRow("manifest reference missing")
        << archive(document({hello}, R"({"entry":"main.py"})"))
        << u8("Основной файл проекта не включён в .kelvaris или содержит недопустимый путь.");
    // A program of kind "blocks" may have an empty file name, so the check of the manifest
    // references must not treat it as a missing file.
    QTest::newRow("blocks program without file")
        << archive(document({}, R"({"programs":[{"kind":"blocks","file":"","blockProject":{}}]})")) << QString();
    QTest::newRow("deep nesting") << archive(document({hello}, QByteArray(2000, '[') + QByteArray(2000, ']')))
                                  << badDoc;
}

void TestProjectBundle::readRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QString got = "stale";
    const QString problem = read(bytes, &got);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(got, error);
}

// Each case differs from a valid call in one respect and is checked by its message. As error is
// reused throughout, each call must set it anew.
void TestProjectBundle::writeRefusals()
{
    const QString work = m_dir->filePath("work");
    QVERIFY(writeFile(work + "/a.txt", "a"));
    QVERIFY(writeFile(work + "/sub/b.txt", "b"));
    QString error;
    const QString out = m_dir->filePath("out.kelvaris");

    QVERIFY(!writeProjectBundle(m_dir->filePath("out.zip"), {}, work, {"a.txt"}, &error));
    QCOMPARE(error, u8("Это не файл проекта .kelvaris."));

    QStringList many;
    // None of these files exists, so the message shows that the count is checked before files are
    // looked up. The limit is the same 4096 that the reader enforces.
    for (int i = 0; i < 4097; ++i)
        many << QString("f%1").arg(i);
    QVERIFY(!writeProjectBundle(out, {}, work, many, &error));
    QCOMPARE(error, u8("В одном проекте допускается не более 4096 файлов."));

    // Only "a.txt" was created. The duplicate is reported rather than a missing file, so names are
    // compared before the disk is consulted.
    QVERIFY(!writeProjectBundle(out, {}, work, {"a.txt", "A.TXT"}, &error));
    QCOMPARE(error, u8("Повторяющийся путь в проекте: A.TXT"));

    QVERIFY(!writeProjectBundle(out, QJsonObject{{"entry", "missing.py"}}, work, {"a.txt"}, &error));
    QCOMPARE(error, u8("Основной файл проекта не включён в .kelvaris или содержит недопустимый путь."));

    QVERIFY(!writeProjectBundle(out, {}, m_dir->filePath("nowhere"), {"a.txt"}, &error));
    QCOMPARE(error, u8("Рабочая папка проекта не найдена."));

    QVERIFY(!writeProjectBundle(out, {}, work, {"missing.txt"}, &error));
    QCOMPARE(error, u8("Файл находится вне рабочей папки или недоступен: missing.txt"));

    // "sub" exists but is a folder; only files can be packed, and the message is the same as for a
    // missing one.
    QVERIFY(!writeProjectBundle(out, {}, work, {"sub"}, &error));
    QCOMPARE(error, u8("Файл находится вне рабочей папки или недоступен: sub"));

    // A link inside the working folder, and a working folder below a link.
    QVERIFY(QFile::link(work + "/a.txt", work + "/link.txt"));
    QVERIFY(!writeProjectBundle(out, {}, work, {"link.txt"}, &error));
    // The message gives the absolute path of the link itself. In the next case that is the working
    // folder and not the file requested in it.
    QCOMPARE(error, u8("Символические ссылки в пути проекта не допускаются: ") + work + "/link.txt");
    QVERIFY(QFile::link(work, m_dir->filePath("worklink")));
    QVERIFY(!writeProjectBundle(out, {}, m_dir->filePath("worklink"), {"a.txt"}, &error));
    QCOMPARE(error, u8("Символические ссылки в пути проекта не допускаются: ") + m_dir->filePath("worklink"));

    // The archive may not pack itself, whatever the letter case.
    const QString inside = work + "/Self.kelvaris";
    QVERIFY(writeFile(inside, "old"));
    QVERIFY(!writeProjectBundle(inside, {}, work, {"Self.kelvaris"}, &error));
    QCOMPARE(error, u8("Файл .kelvaris не может содержать сам себя."));
    QVERIFY(writeFile(work + "/self.kelvaris.x", ""));
    // The output name and the packed name differ only in case, so comparing them exactly would
    // miss that they may be the same file.
    QVERIFY(!writeProjectBundle(work + "/SELF.KELVARIS", {}, work, {"Self.kelvaris"}, &error));
    QCOMPARE(error, u8("Файл .kelvaris не может содержать сам себя."));
    QCOMPARE(readFile(inside), QByteArray("old")); // untouched by a failed write

    // A failed save leaves an existing archive as it was.
    QVERIFY(writeFile(out, "previous"));
    // A folder occupies the output path, so the archive can't be saved there. Only the start of
    // the message is compared, as a detail text follows it.
    QVERIFY(QDir().mkpath(m_dir->filePath("dir.kelvaris")));
    QVERIFY(!writeProjectBundle(m_dir->filePath("dir.kelvaris"), {}, work, {"a.txt"}, &error));
    QVERIFY(error.startsWith(u8("Не удалось сохранить .kelvaris: ")));
    QVERIFY(writeProjectBundle(out, {}, work, {"a.txt"}, &error));
    QVERIFY(readFile(out).startsWith("KELVRIS\n"));
}

// Covers the rules for the source name and the target folder with a sound bundle, so that each
// refusal is due to the paths alone.
void TestProjectBundle::targetRules()
{
    const QByteArray good = archive(document({entry("a.txt", "hello")}));
    const QString path = m_dir->filePath("p.kelvaris");
    QVERIFY(writeFile(path, good));
    QString error;

    QVERIFY(!readProjectBundle(m_dir->filePath("p.kelvaris.bak"), m_dir->filePath("t"), nullptr, &error));
    QCOMPARE(error, u8("Это не файл проекта .kelvaris."));
    QVERIFY(!readProjectBundle(m_dir->filePath("none.kelvaris"), m_dir->filePath("t"), nullptr, &error));
    QVERIFY(error.startsWith(u8("Не удалось открыть .kelvaris: ")));

    QVERIFY(!readProjectBundle(path, "/", nullptr, &error));
    QCOMPARE(error, u8("Нельзя распаковать проект в корневую папку."));

    const QString hidden = m_dir->filePath("hidden");
    // The folder holds nothing but a dot file. It must still count as not empty, so the check has
    // to include hidden entries.
    QVERIFY(writeFile(hidden + "/.keep", ""));
    QVERIFY(!readProjectBundle(path, hidden, nullptr, &error));
    QCOMPARE(error, u8("Для открытия .kelvaris нужна новая или пустая рабочая папка."));
    QVERIFY(writeFile(m_dir->filePath("plainfile"), "x"));
    QVERIFY(!readProjectBundle(path, m_dir->filePath("plainfile"), nullptr, &error));
    QCOMPARE(error, u8("Для открытия .kelvaris нужна новая или пустая рабочая папка."));

    QVERIFY(QDir().mkpath(m_dir->filePath("real")));
    QVERIFY(QFile::link(m_dir->filePath("real"), m_dir->filePath("link")));
    // The link is a parent of the target, not the target itself, so each component of the path has
    // to be examined. The check that "real" is empty shows that nothing was created through the
    // link before the refusal.
    QVERIFY(!readProjectBundle(path, m_dir->filePath("link/target"), nullptr, &error));
    QCOMPARE(error, u8("Символические ссылки в пути проекта не допускаются: ") + m_dir->filePath("link"));
    QVERIFY(QDir(m_dir->filePath("real")).isEmpty());
    QVERIFY(stageFolders(m_dir->path()).isEmpty());
}

void TestProjectBundle::failedWriteLeavesNoStage()
{
    // An entry path far beyond the file system's path limit fails while
    // staging; the staging folder must go with it.
    QString longPath;
    const QString component(85, QChar(0x4E2D)); // 255 UTF-8 bytes
    // Stops at 23 components, which makes 1978 characters but 5888 bytes in UTF-8 with the
    // slashes. That exceeds the usual Linux limit of 4096 bytes for a path, although no single
    // component is longer than the permitted 255 bytes.
    while (longPath.size() + component.size() + 1 < 2040)
        longPath += component + "/";
    longPath += "f.txt";
    const QByteArray bytes = archive(document({entry("ok.txt", "fine"), entry(longPath, "x")}));
    QString error;
    const QString problem = read(bytes, &error);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Depending on the system, the failure occurs when creating the folder or when writing the
    // file, so either message is accepted. read() has already checked that neither target nor
    // staging folder remains.
    QVERIFY2(error.startsWith(u8("Не удалось создать папку для ")) || error.startsWith(u8("Не удалось распаковать ")),
             qPrintable(error));
}

void TestProjectBundle::unpackedModesFollowUmask_data()
{
    QTest::addColumn<int>("mask");
    // The leading zero makes these octal. For 027, folders are expected as 0777 & ~027 = 0750 and
    // files as 0666 & ~027 = 0640.
    QTest::newRow("022") << 022;
    QTest::newRow("027") << 027;
    QTest::newRow("002") << 002;
}

// Unpacked files and folders must get the permissions that ordinary creation would give them.
// Restrictive modes from the staging step must not remain on the finished project.
void TestProjectBundle::unpackedModesFollowUmask()
{
    QFETCH(int, mask);
    const QString path = m_dir->filePath("p.kelvaris");
    QVERIFY(writeFile(path, archive(document({entry("a.txt", "hello"), entry("sub/b.txt", "bye")}))));
    // The mask applies to the whole process, and umask() returns the previous one for restoring.
    const mode_t saved = ::umask(mode_t(mask));
    QString error;
    const QString target = m_dir->filePath("new/project");
    // The result is kept and checked only after the mask is restored. QVERIFY2 returns from the
    // function on failure, which would otherwise leave the changed mask in force for the tests
    // that follow.
    const bool ok = readProjectBundle(path, target, nullptr, &error);
    ::umask(saved);
    QVERIFY2(ok, qPrintable(error));
    const auto modeOf = [](const QString &file) {
        struct stat st
        {};
        // 07777 drops the file type and keeps the permission bits with setuid, setgid and sticky.
        // If stat fails, -1 is returned, which can't equal an expected mode.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(modeOf(target), 0777 & ~mask);
    QCOMPARE(modeOf(target + "/sub"), 0777 & ~mask);
    QCOMPARE(modeOf(target + "/a.txt"), 0666 & ~mask);
    QCOMPARE(modeOf(target + "/sub/b.txt"), 0666 & ~mask);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectBundle)
#include "tst_ProjectBundle.moc"
