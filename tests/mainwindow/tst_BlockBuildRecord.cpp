// The block build cache's keys and the record of a generated program in
// the user's cache.
#include "mainwindow/blocks/BlockBuildRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Truncation lets a second call replace a program's text with a shorter one and leave no old tail.
// QVERIFY returns from this helper alone, so a failed open marks the test failed while its caller
// goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives the raw 32 bytes of the digest, not hex; the tests that spell out a record by hand call
// toHex() on it first.
QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

class BlockBuildRecordTest : public QObject
{
    Q_OBJECT
private slots:
    // Test mode moves QStandardPaths to separate test folders, so the records written below stay
    // out of the real user's cache. It has to be on before a cache path is asked for.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void keysFollowTheirInputs()
    {
        const QJsonObject document{{"controller", "EV3"}, {"blocks", QJsonArray{1, 2}}};
        const QJsonObject robot{{"id", 0}, {"controller", "EV3"}};
        const QByteArray key = blockBuildKey("/p/a.kvdiagram", document, robot);
        QCOMPARE(key.size(), 32);
        // Sorted keys, no white space: the serialisation is fixed.
        QCOMPARE(key, sha("{\"file\":\"/p/a.kvdiagram\",\"project\":{\"blocks\":[1,2],\"controller\":\"EV3\"},"
                          "\"robot\":{\"controller\":\"EV3\",\"id\":0}}"));
        // A different file path, and in the next check a different robot object, must each change
        // the key on its own.
        QVERIFY(blockBuildKey("/p/b.kvdiagram", document, robot) != key);
        QVERIFY(blockBuildKey("/p/a.kvdiagram", document, QJsonObject{{"id", 1}}) != key);
        // Without a fingerprint there is no combined key, and an empty key neither writes nor
        // finds a record, so nothing is reused in that case.
        QCOMPARE(combinedBuildKey(key, {}), QByteArray());
        QCOMPARE(combinedBuildKey(key, "fp"), sha(key + "fp"));
    }

    void fingerprintNeedsEveryCompilerFile()
    {
        QTemporaryDir dir;
        const QStringList names{
            "diagram.html",   "ev3-diagram.js", "ev3-diagram-generator.js", "ev3-diagram-expressions.js",
            "ev3-catalog.js", "ev3-blocks.js"};
        // The hashed input is the version text and then the raw digest of each file in the order
        // of names: 3 bytes for 1.2 plus 6 times 32, so 195 bytes. Another order would give
        // another fingerprint.
        QByteArray expected = QByteArray("1.2");
        for (const QString &name : names) {
            writeFile(dir.filePath(name), name.toUtf8());
            expected += sha(name.toUtf8());
        }
        QCOMPARE(blocksCompilerFingerprint("1.2", dir.path()), sha(expected));
        QVERIFY(blocksCompilerFingerprint("1.3", dir.path()) != sha(expected));
        QCOMPARE(blocksCompilerFingerprint("1.2", QString()), QByteArray());
        // One of the six files gone is enough to empty the whole fingerprint; a hash over the
        // other five would pass for a usable one.
        QFile::remove(dir.filePath("ev3-catalog.js"));
        QCOMPARE(blocksCompilerFingerprint("1.2", dir.path()), QByteArray());
    }

    void recordVouchesOnlyForTheSameProgramAndKey()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("robot_1.cpp");
        writeFile(program, "int main() {}\n");
        const QByteArray key = sha("key");
        writeBlockBuildRecord(program, key, sha("int main() {}\n"));
        QCOMPARE(readBlockBuildRecord(program, key), sha("int main() {}\n"));
        QCOMPARE(readBlockBuildRecord(program, sha("other")), QByteArray());
        QCOMPARE(readBlockBuildRecord(program, QByteArray()), QByteArray());

        // The program changed after the build.
        writeFile(program, "int main() { return 1; }\n");
        // The key still matches; the record is refused because the program's bytes no longer hash
        // to the stored source digest.
        QCOMPARE(readBlockBuildRecord(program, key), QByteArray());

        // Another version of the record is not read.
        writeFile(blockBuildRecordPath(program), QByteArray("{\"version\":2,\"key\":\"") + key.toHex()
                                                     + "\",\"sourceSha256\":\""
                                                     + sha("int main() { return 1; }\n").toHex() + "\"}");
        // Key and source digest both fit the program as it now stands, which leaves the version
        // number as the one reason to refuse the record.
        QCOMPARE(readBlockBuildRecord(program, key), QByteArray());
    }

    void emptyKeyWritesNothing()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("p.cpp");
        writeFile(program, "x");
        writeBlockBuildRecord(program, QByteArray(), sha("x"));
        QVERIFY(!QFileInfo::exists(blockBuildRecordPath(program)));
    }

    // A record that arrived with a project (beside the program, or copied
    // from another path's record) vouches for nothing.
    void recordsComeOnlyFromTheUsersCache()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("robot_2.cpp");
        const QByteArray text = "int main() {}\n";
        writeFile(program, text);
        const QByteArray key = sha("key");
        const QByteArray beside = QByteArray("{\"version\":1,\"key\":\"") + key.toHex() + "\",\"sourceSha256\":\""
                                  + sha(text).toHex() + "\"}";
        // The content is a version 1 record with the right key and digest; only its place beside
        // the program makes it count for nothing.
        writeFile(program + ".diagram-build.json", beside);
        QCOMPARE(readBlockBuildRecord(program, key), QByteArray());

        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QVERIFY(blockBuildRecordPath(program).startsWith(cache + "/"));
        QVERIFY(!blockBuildRecordPath(program).startsWith(dir.path()));
        QVERIFY(blockBuildRecordPath(program) != blockBuildRecordPath(dir.filePath("robot_3.cpp")));

        const QString other = dir.filePath("robot_3.cpp");
        writeFile(other, text);
        writeBlockBuildRecord(other, key, sha(text));
        QCOMPARE(readBlockBuildRecord(other, key), sha(text));
        // QFile::copy creates no folders, and no record has been written for this program yet, so
        // the folder is made first.
        QDir().mkpath(QFileInfo(blockBuildRecordPath(program)).absolutePath());
        QVERIFY(QFile::copy(blockBuildRecordPath(other), blockBuildRecordPath(program)));
        // Both programs have the same text and the same key, so the copied record is refused
        // because it was made for another program path.
        QCOMPARE(readBlockBuildRecord(program, key), QByteArray());
        // The records lie in the cache, outside the temporary folder, and would outlive the test
        // if they were not removed here.
        QFile::remove(blockBuildRecordPath(other));
        QFile::remove(blockBuildRecordPath(program));
    }
};

QTEST_MAIN(BlockBuildRecordTest)
#include "tst_BlockBuildRecord.moc"
