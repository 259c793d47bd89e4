// The archive at its limits: 4096 entries holding exactly 128 MiB pass both
// ways; one byte more is refused by the writer and by the reader.

#include "projects/ProjectBundle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace studio;

namespace {

// 128 × 1024 × 1024 bytes. The writer case sizes its files to this sum, and the reader case
// declares it as the size of its first entry.
constexpr qint64 kBudget = 134217728;

// Thousands of committed files: keep them on a memory file system when
// there is one.
std::unique_ptr<QTemporaryDir> scratchDir()
{
    const QString shm = QStringLiteral("/dev/shm");
    if (QFileInfo(shm).isWritable())
        return std::make_unique<QTemporaryDir>(shm + QStringLiteral("/kv-test-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

// Creates the parent folders first and replaces an existing file, which lets a case write the same
// path twice. A short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestProjectBundleLimits : public QObject
{
    Q_OBJECT

private slots:
    void fullArchive();
    void readerBudget();
};

void TestProjectBundleLimits::fullArchive()
{
    auto dir = scratchDir();
    QVERIFY(dir->isValid());
    const QString work = dir->filePath("work");
    QStringList files;
    // Gives f/0000.txt to f/4094.txt, one byte each, with the letters a to z repeating. big.bin
    // then makes the 4096th entry.
    for (int i = 0; i < 4095; ++i) {
        const QString name = QString("f/%1.txt").arg(i, 4, 10, QChar('0'));
        QVERIFY(writeFile(work + "/" + name, QByteArray(1, char('a' + i % 26))));
        files << name;
    }
    // 134217728 - 4095 = 134213633 bytes, so together with the one-byte files the sum is the
    // budget to the byte.
    QByteArray big(kBudget - 4095, '\0');
    // Marks the start of each 4096-byte block with the low byte of its number, so the data are not
    // one run of zeros: offset 8192 gets 2.
    for (qsizetype i = 0; i < big.size(); i += 4096)
        big[i] = char(i >> 12);
    QVERIFY(writeFile(work + "/big.bin", big));
    files << "big.bin";

    QString error;
    const QString archive = dir->filePath("full.kelvaris");
    QVERIFY2(writeProjectBundle(archive, {}, work, files, &error), qPrintable(error));
    const QString target = dir->filePath("out");
    QVERIFY2(readProjectBundle(archive, target, nullptr, &error), qPrintable(error));
    QCOMPARE(QFileInfo(target + "/big.bin").size(), big.size());
    QCOMPARE(QDir(target + "/f").entryList(QDir::Files).size(), 4095);

    // One byte more.
    QVERIFY(writeFile(work + "/big.bin", big + 'x'));
    QVERIFY(!writeProjectBundle(dir->filePath("over.kelvaris"), {}, work, files, &error));
    QCOMPARE(error, QString::fromUtf8("Размер файлов проекта превышает 128 МиБ."));
    // A refused write must leave no archive at the requested path.
    QVERIFY(!QFileInfo::exists(dir->filePath("over.kelvaris")));
}

void TestProjectBundleLimits::readerBudget()
{
    // The first entry takes the whole budget; a second one of one byte is
    // refused before its data are looked at.
    const QByteArray bytes(kBudget, '\0');
    QByteArray doc = R"({"format":"kelvaris-project-bundle","version":1,"project":{},"entries":[{"path":"a","size":)"
                     + QByteArray::number(kBudget) + R"(,"sha256":")"
                     + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + R"(","data":")"
                     + bytes.toBase64() + R"("},{"path":"b","size":1,"sha256":"","data":""}]})";
    QByteArray header("KELVRIS\n");
    // The 8 magic bytes are followed by a 4-byte number at 8, an 8-byte length at 12 and a 32-byte
    // hash at 20, which ends at 52. The writes below fill every byte that resize() adds.
    header.resize(52);
    qToBigEndian<quint32>(1, header.data() + 8);
    qToBigEndian<quint64>(quint64(doc.size()), header.data() + 12);
    // Both the length and the hash describe the document before qCompress().
    std::memcpy(header.data() + 20, QCryptographicHash::hash(doc, QCryptographicHash::Sha256).constData(), 32);
    auto dir = scratchDir();
    QVERIFY(writeFile(dir->filePath("b.kelvaris"), header + qCompress(doc, 1)));
    // Releases about 179 million characters of Base64 text before the read starts.
    doc.clear();
    QString error;
    QVERIFY(!readProjectBundle(dir->filePath("b.kelvaris"), dir->filePath("out"), nullptr, &error));
    QCOMPARE(error, QString::fromUtf8("Размер файлов проекта превышает 128 МиБ."));
    QVERIFY(!QFileInfo::exists(dir->filePath("out")));
}

QTEST_GUILESS_MAIN(TestProjectBundleLimits)
#include "tst_ProjectBundleLimits.moc"
