// Kit manifests, the path rule, the verified copy and the preparation of a
// state home (rebuild, repair, libraries, lock, interruption).
#include "arduino/toolchain/Fingerprints.h"
#include "arduino/toolchain/SdkPrepare.h"

#include "ToolchainFixture.h"

#include <QLockFile>

using namespace studio::arduino;
using kvtest::readFile;
using kvtest::writeFile;

namespace {

// A small kit: the program, two data files, one library.
struct Kit
{
    // Owns the whole tree, kit and state home alike, so everything a test wrote goes away with the
    // Kit object.
    QTemporaryDir dir;
    QString root;
    QJsonObject manifest;

    // Files go to disk before the manifest is built, because entry() reads sizes and digests from
    // disk. The order of the list matters too: tests address the program as entry 0 and data/a.txt
    // as entry 1.
    Kit()
    {
        root = dir.filePath(QStringLiteral("kit"));
        writeFile(root + QStringLiteral("/bin/arduino-cli"), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(root + QStringLiteral("/bin/arduino-cli"),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        writeFile(root + QStringLiteral("/data/a.txt"), "alpha");
        writeFile(root + QStringLiteral("/data/sub/b.bin"), QByteArray(3000000, 'b')); // three pieces
        writeFile(root + QStringLiteral("/user/libraries/Led/library.properties"), "name=Led\nversion=1\n");
        writeFile(root + QStringLiteral("/user/libraries/Led/src/Led.h"), "led");
        // README is listed in the manifest although it lies outside bin, data and user.
        // firstPreparation() checks that it is not copied, and other tests repeat its entry as
        // cheap padding for long lists.
        writeFile(root + QStringLiteral("/README"), "other files are ignored");
        QJsonArray files;
        for (const QString &rel :
             {QStringLiteral("bin/arduino-cli"), QStringLiteral("data/a.txt"), QStringLiteral("data/sub/b.bin"),
              QStringLiteral("user/libraries/Led/library.properties"), QStringLiteral("user/libraries/Led/src/Led.h"),
              QStringLiteral("README")})
            files.append(entry(rel));
        // QJsonArray::at() returns a copy, so the changed entry has to be put back with replace().
        // The program is the one entry that carries the executable flag here.
        QJsonObject e = files.at(0).toObject();
        e.insert(QStringLiteral("executable"), true);
        files.replace(0, e);
        manifest = {{QStringLiteral("format"), QStringLiteral("kelvaris-bundled-arduino-sdk")},
                    {QStringLiteral("schemaVersion"), 1},
                    {QStringLiteral("platform"), QStringLiteral("linux-x64")},
                    {QStringLiteral("bundleId"), QString(64, QLatin1Char('a'))},
                    {QStringLiteral("files"), files}};
    }
    // Describes the file as it is on disk at the moment of the call. A file changed afterwards no
    // longer matches its entry, which is how the "digest" refusal is produced.
    QJsonObject entry(const QString &rel) const
    {
        const QString path = root + QLatin1Char('/') + rel;
        return {{QStringLiteral("path"), rel},
                {QStringLiteral("size"), double(QFileInfo(path).size())},
                {QStringLiteral("sha256"), fileSha256(path)}};
    }
    QString home() const { return dir.filePath(QStringLiteral("home")); }
    // The folder name carries 24 characters of the 64-character bundleId. The id is one repeated
    // letter, so the expected name is simply 24 times 'a'.
    QString prepared() const { return home() + QStringLiteral("/sdk-") + QString(24, QLatin1Char('a')); }
    // Uses the manifest as it stands now, so a test edits it first and then calls this. A second
    // call meets the same home and therefore exercises repair or rebuild instead of a first copy.
    SdkPrepareResult prepare() const { return prepareSdkKit(root, manifest, home()); }
    void setFiles(const QJsonArray &files) { manifest.insert(QStringLiteral("files"), files); }
};

} // namespace

// Each test builds its own Kit, changes the manifest, the kit files or the state home, and then
// looks at the result and at what is left on disk. Expected error texts are compared in full, so
// rewording a message in the code under test means changing it here as well.
class TestSdkPrepare : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and data row. It undoes the shortened wait set
    // by lockHeldByAnotherWindow(), which would otherwise carry over into the tests after it.
    void init() { studio::arduino::setWaitScale(1.0); }

    void manifestAcceptance_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("check");
        const QByteArray good = R"({"format":"kelvaris-bundled-arduino-sdk","schemaVersion":1,"platform":"linux-x64"})";
        QTest::newRow("good") << good << int(ManifestCheck::Accepted);
        // JSON has one number type, so 1.0 equals 1 and must be accepted.
        QTest::newRow("schema 1.0") << QByteArray(
            R"({"format":"kelvaris-bundled-arduino-sdk","schemaVersion":1.0,"platform":"linux-x64"})")
                                    << int(ManifestCheck::Accepted);
        QTest::newRow("platform case") << QByteArray(
            R"({"format":"kelvaris-bundled-arduino-sdk","schemaVersion":1,"platform":"Linux-x64"})")
                                       << int(ManifestCheck::WrongSystem);
        QTest::newRow("schema 2") << QByteArray(
            R"({"format":"kelvaris-bundled-arduino-sdk","schemaVersion":2,"platform":"linux-x64"})")
                                  << int(ManifestCheck::WrongSystem);
        // Valid JSON whose root is an array counts as a manifest of the wrong kind, not as an
        // unreadable one.
        QTest::newRow("not an object") << QByteArray("[1]") << int(ManifestCheck::WrongSystem);
        QByteArray exact = good;
        // Pads the object to the exact limit. The comma, the seven characters of "pad":" and the
        // closing quote make 9 bytes, so 16777216 - good.size() - 9 filler bytes bring the total
        // to 16777216.
        exact.insert(exact.size() - 1,
                     "," + QByteArray("\"pad\":\"") + QByteArray(16777216 - good.size() - 9, 'x') + "\"");
        QTest::newRow("exactly 16 MiB") << exact << int(ManifestCheck::Accepted);
        QByteArray over = exact;
        // The extra byte goes in before the closing quote and brace, inside the pad string. The
        // text stays valid JSON, so its length of 16777217 is the sole reason for the refusal.
        over.insert(over.size() - 2, 'x');
        QTest::newRow("one byte more") << over << int(ManifestCheck::Unreadable);
    }
    void manifestAcceptance()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, check);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.json"));
        writeFile(path, text);
        QJsonObject manifest;
        // The enum is compared as int because the data column holds an int; custom enums would
        // need a metatype declaration to travel through QFETCH.
        QCOMPARE(int(readKitManifest(path, &manifest)), check);
        QCOMPARE(int(readKitManifest(dir.filePath(QStringLiteral("none.json")), &manifest)),
                 int(ManifestCheck::Unreadable));
    }

    void pathRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << QStringLiteral("data/a.txt") << true;
        // A doubled slash is accepted: an empty segment in the middle does not lead out of the
        // folder, unlike a leading slash, which makes the path absolute.
        QTest::newRow("empty segment") << QStringLiteral("a//b") << true;
        QTest::newRow("dotdot") << QStringLiteral("data/../x") << false;
        QTest::newRow("dot") << QStringLiteral("./x") << false;
        QTest::newRow("leading slash") << QStringLiteral("/etc/passwd") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("colon") << QStringLiteral("c:x") << false;
        QTest::newRow("empty") << QString() << false;
        // Dots matter only when they form a whole segment. "..b" and "c." are ordinary names, so a
        // plain search for ".." in the path would be too strict.
        QTest::newRow("dots in a name") << QStringLiteral("a/..b/c.") << true;
    }
    void pathRule()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(isSafeKitPath(path), safe);
    }

    void firstPreparation()
    {
        Kit kit;
        const SdkPrepareResult r = kit.prepare();
        QVERIFY2(r.ok, qPrintable(r.error));
        const QString shortId = QString(24, QLatin1Char('a'));
        QCOMPARE(r.configPath, kit.home() + QStringLiteral("/arduino-cli-") + shortId + QStringLiteral(".yaml"));
        QCOMPARE(r.userDirectory, kit.home() + QStringLiteral("/user"));
        QCOMPARE(readFile(kit.prepared() + QStringLiteral("/data/a.txt")), QByteArray("alpha"));
        QCOMPARE(QFileInfo(kit.prepared() + QStringLiteral("/data/sub/b.bin")).size(), 3000000);
        // Neither README nor the program is copied into the prepared folder. Only the data tree
        // goes there, while libraries go to the user folder of the home.
        QVERIFY(!QFileInfo::exists(kit.prepared() + QStringLiteral("/README")));
        QVERIFY(!QFileInfo::exists(kit.prepared() + QStringLiteral("/bin")));
        // Compared as parsed objects, so spacing and key order in ready.json do not matter here.
        // The configuration below is compared byte for byte instead.
        QCOMPARE(QJsonDocument::fromJson(readFile(kit.prepared() + QStringLiteral("/ready.json"))).object(),
                 (QJsonObject{{QStringLiteral("bundleId"), QString(64, QLatin1Char('a'))},
                              {QStringLiteral("format"), QStringLiteral("kelvaris-owned-arduino-cache")}}));
        QCOMPARE(readFile(kit.home() + QStringLiteral("/user/libraries/Led/src/Led.h")), QByteArray("led"));
        QVERIFY(QFileInfo(kit.home() + QStringLiteral("/staging")).isDir());
        // %1 is the prepared folder and %2 the home. The two-argument arg() fills both in a single
        // pass, so a percent sequence inside the first path is not taken for a placeholder.
        const QByteArray expected =
            QStringLiteral("{\n    \"directories\": {\n        \"data\": \"%1/data\",\n"
                           "        \"downloads\": \"%2/staging\",\n        \"user\": \"%2/user\"\n    },\n"
                           "    \"updater\": {\n        \"enable_notification\": false\n    }\n}\n")
                .arg(kit.prepared(), kit.home())
                .toUtf8();
        QCOMPARE(readFile(r.configPath), expected);
        // Qt keeps owner, user, group and other bits in separate hex digits. The mask 0x7077 drops
        // the user digit, which depends on who runs the test, and 0x6044 then reads as rw-r--r--.
        QCOMPARE(int(QFileInfo(kit.prepared() + QStringLiteral("/data/a.txt")).permissions() & 0x7077), 0x6044);
        // The names begin with a dot, so without QDir::Hidden the list would be empty even if a
        // working folder had been left behind.
        const QStringList leftovers =
            QDir(kit.home()).entryList({QStringLiteral(".prepare-*")}, QDir::Dirs | QDir::Hidden);
        QVERIFY(leftovers.isEmpty());
    }

    void executableMode()
    {
        Kit kit;
        QJsonArray files = kit.manifest.value(QStringLiteral("files")).toArray();
        // Gives a plain text file the executable flag while its mode in the kit is left alone. The
        // copy must become 0x7055 (rwxr-xr-x) from the manifest entry, and b.bin without the flag
        // must stay 0x6044.
        QJsonObject a = kit.entry(QStringLiteral("data/a.txt"));
        a.insert(QStringLiteral("executable"), true);
        files.replace(1, a);
        kit.setFiles(files);
        QVERIFY(kit.prepare().ok);
        QCOMPARE(int(QFileInfo(kit.prepared() + QStringLiteral("/data/a.txt")).permissions() & 0x7077), 0x7055);
        QCOMPARE(int(QFileInfo(kit.prepared() + QStringLiteral("/data/sub/b.bin")).permissions() & 0x7077), 0x6044);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("upper-case id") << QStringLiteral("id") << QStringLiteral("Повреждены сведения Arduino SDK.");
        QTest::newRow("no files") << QStringLiteral("none") << QStringLiteral("Повреждён перечень Arduino SDK.");
        QTest::newRow("20001 files") << QStringLiteral("many") << QStringLiteral("Повреждён перечень Arduino SDK.");
        QTest::newRow("dotdot path") << QStringLiteral("dotdot") << QStringLiteral("Некорректный путь в Arduino SDK.");
        QTest::newRow("library file without folder")
            << QStringLiteral("shallow") << QStringLiteral("Некорректный путь в Arduino SDK.");
        QTest::newRow("program digest") << QStringLiteral("program")
                                        << QStringLiteral("Повреждён Arduino CLI в комплекте приложения.");
        QTest::newRow("program missing") << QStringLiteral("noprogram")
                                         << QStringLiteral("Повреждён Arduino CLI в комплекте приложения.");
        QTest::newRow("data digest") << QStringLiteral("digest")
                                     << QStringLiteral("Повреждён файл комплекта Arduino: data/a.txt");
        QTest::newRow("data source link")
            << QStringLiteral("link") << QStringLiteral("Не удалось прочитать файл Arduino SDK: data/a.txt");
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Kit kit;
        QJsonArray files = kit.manifest.value(QStringLiteral("files")).toArray();
        if (kind == QLatin1String("id")) {
            // Still 64 hexadecimal digits, but in upper case: the id has to be written in lower
            // case.
            kit.manifest.insert(QStringLiteral("bundleId"), QString(64, QLatin1Char('A')));
        } else if (kind == QLatin1String("none")) {
            kit.setFiles({});
        } else if (kind == QLatin1String("many")) {
            // Grows the six entries to 20001 by repeating README, one more than the count that
            // twentyThousandFilesPass() shows to be accepted.
            while (files.size() < 20001)
                files.append(kit.entry(QStringLiteral("README")));
            kit.setFiles(files);
        } else if (kind == QLatin1String("dotdot") || kind == QLatin1String("shallow")) {
            // These entries have a path and nothing else, yet the expected message is about the
            // path, not about a missing size or digest. "user/libraries/Led" names a library
            // folder without a file inside it.
            files.append(QJsonObject{{QStringLiteral("path"), kind == QLatin1String("dotdot")
                                                                  ? QStringLiteral("data/../../x")
                                                                  : QStringLiteral("user/libraries/Led")}});
            kit.setFiles(files);
        } else if (kind == QLatin1String("program")) {
            QJsonObject p = files.at(0).toObject();
            p.insert(QStringLiteral("sha256"), QString(64, QLatin1Char('0')));
            files.replace(0, p);
            kit.setFiles(files);
        } else if (kind == QLatin1String("noprogram")) {
            // The program file stays in the kit; only its entry goes. A program that the manifest
            // does not list is reported with the same text as one whose digest differs.
            files.removeAt(0);
            kit.setFiles(files);
        } else if (kind == QLatin1String("digest")) {
            writeFile(kit.root + QStringLiteral("/data/a.txt"), "alphA"); // same size, other bytes
        } else if (kind == QLatin1String("link")) {
            // The original is removed first because QFile::link() does not replace an existing
            // file. The link target holds the same five bytes, so size and digest would match and
            // the refusal comes from the link itself.
            QFile::remove(kit.root + QStringLiteral("/data/a.txt"));
            writeFile(kit.dir.filePath(QStringLiteral("real.txt")), "alpha");
            QFile::link(kit.dir.filePath(QStringLiteral("real.txt")), kit.root + QStringLiteral("/data/a.txt"));
        }
        const SdkPrepareResult r = kit.prepare();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, message);
        // Whatever the reason for the refusal, no prepared folder may appear and no working folder
        // may remain. If the home was not created at all, the listing is empty as well.
        QVERIFY(!QFileInfo::exists(kit.prepared()));
        QVERIFY(QDir(kit.home()).entryList({QStringLiteral(".prepare-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    }

    void twentyThousandFilesPass()
    {
        Kit kit;
        QJsonArray files = kit.manifest.value(QStringLiteral("files")).toArray();
        // 20000 is the largest accepted count. The repeated README entries also show that
        // duplicate paths do not lead to a refusal.
        while (files.size() < 20000)
            files.append(kit.entry(QStringLiteral("README")));
        kit.setFiles(files);
        QVERIFY(kit.prepare().ok);
    }

    void copyLeavesOldFileOnDigestMismatch()
    {
        Kit kit;
        const QString dest = kit.dir.filePath(QStringLiteral("out/a.txt"));
        writeFile(dest, "old");
        QJsonObject e = kit.entry(QStringLiteral("data/a.txt"));
        // A well-formed digest that differs from the real one. The destination already holds "old"
        // and must keep it, so the new bytes may not reach that name before the digest is
        // confirmed.
        e.insert(QStringLiteral("sha256"), QString(64, QLatin1Char('1')));
        QString error;
        QVERIFY(!copyVerifiedFile(kit.root, e, dest, &error));
        QCOMPARE(error, QStringLiteral("Повреждён файл комплекта Arduino: data/a.txt"));
        QCOMPARE(readFile(dest), QByteArray("old"));
        // The same bad entry with no earlier file at the destination: after the failure the name
        // must still be free.
        const QString fresh = kit.dir.filePath(QStringLiteral("out/none.txt"));
        QVERIFY(!copyVerifiedFile(kit.root, e, fresh, &error));
        QVERIFY(!QFileInfo::exists(fresh));
        // Now the digest is right and the size is wrong, 4 instead of 5, which is enough to
        // refuse. The correct entry then succeeds at the same destination, so the failed attempts
        // left nothing in its way.
        e = kit.entry(QStringLiteral("data/a.txt"));
        e.insert(QStringLiteral("size"), 4);
        QVERIFY(!copyVerifiedFile(kit.root, e, fresh, &error));
        QVERIFY(copyVerifiedFile(kit.root, kit.entry(QStringLiteral("data/a.txt")), fresh, &error));
        QCOMPARE(readFile(fresh), QByteArray("alpha"));
    }

    void repairCopiesOnlyTheMissingFile()
    {
        Kit kit;
        QVERIFY(kit.prepare().ok);
        const QString a = kit.prepared() + QStringLiteral("/data/a.txt");
        const QString b = kit.prepared() + QStringLiteral("/data/sub/b.bin");
        // ready.json keeps its matching id, so the next call repairs the folder in place. A full
        // rebuild would also bring b.bin back, but it would restore "alpha" over the marked a.txt
        // as well.
        QVERIFY(QFile::remove(b));
        // a file of the right size is not read again: mark it
        writeFile(a, "ALPHA");
        QVERIFY(kit.prepare().ok);
        QCOMPARE(readFile(a), QByteArray("ALPHA"));
        QCOMPARE(QFileInfo(b).size(), 3000000);
        // a file of the wrong size is copied again
        writeFile(a, "al");
        QVERIFY(kit.prepare().ok);
        QCOMPARE(readFile(a), QByteArray("alpha"));
    }

    void otherIdRebuilds()
    {
        Kit kit;
        QVERIFY(kit.prepare().ok);
        // The stray file belongs to no manifest entry, so it can vanish only when the whole folder
        // is replaced. The foreign id in ready.json is what asks for that.
        writeFile(kit.prepared() + QStringLiteral("/stray.txt"), "old copy");
        writeFile(kit.prepared() + QStringLiteral("/ready.json"), R"({"bundleId":"other"})");
        QVERIFY(kit.prepare().ok);
        QVERIFY(!QFileInfo::exists(kit.prepared() + QStringLiteral("/stray.txt")));
        QVERIFY(QFileInfo::exists(kit.prepared() + QStringLiteral("/data/a.txt")));
        // A folder that was moved aside during the rebuild must be deleted by the end, or old
        // copies would pile up in the home.
        const QStringList aside =
            QDir(kit.home()).entryList({QStringLiteral("*.incomplete-*")}, QDir::AllEntries | QDir::Hidden);
        QVERIFY(aside.isEmpty());
    }

    void userLibraryStaysUntouched()
    {
        Kit kit;
        QVERIFY(kit.prepare().ok);
        const QString h = kit.home() + QStringLiteral("/user/libraries/Led/src/Led.h");
        // "mine" has four bytes against three in the kit, so the size comparison used for data
        // files would overwrite it. Libraries in the user folder follow another rule: an installed
        // one is neither refreshed nor completed, even when a file is missing.
        writeFile(h, "mine");
        QVERIFY(QFile::remove(kit.home() + QStringLiteral("/user/libraries/Led/library.properties")));
        QVERIFY(kit.prepare().ok);
        QCOMPARE(readFile(h), QByteArray("mine"));
        QVERIFY(!QFileInfo::exists(kit.home() + QStringLiteral("/user/libraries/Led/library.properties")));
    }

    void lockHeldByAnotherWindow()
    {
        studio::arduino::setWaitScale(0.001); // 600 attempts of 50 µs
        Kit kit;
        // QLockFile does not create folders, so the home must exist before the lock can be taken.
        // Two QLockFile objects on one path exclude each other even inside one process, which lets
        // the test play the second window itself.
        QDir().mkpath(kit.home());
        QLockFile other(kit.home() + QStringLiteral("/prepare.lock"));
        QVERIFY(other.tryLock(0));
        const SdkPrepareResult r = kit.prepare();
        QCOMPARE(r.error, QStringLiteral("Подготовка Arduino уже выполняется в другом окне."));
        other.unlock();
        QVERIFY(kit.prepare().ok);
    }

    // QLockFile stores the process id, the application name and the host name on separate lines.
    // The id is looked up only when the host is this one, so the real host name is needed for the
    // lock to count as stale.
    void lockOfADeadOwnerIsTaken()
    {
        Kit kit;
        QDir().mkpath(kit.home());
        // A lock file left by a process that is gone (a pid that cannot run).
        writeFile(kit.home() + QStringLiteral("/prepare.lock"),
                  "2147483646\nkelvaris\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        QVERIFY(kit.prepare().ok);
    }

    void interruptionEndsTheCopy()
    {
        Kit kit;
        // A big file: the thread is stopped within one piece of it.
        writeFile(kit.root + QStringLiteral("/data/big.bin"), QByteArray(64 * 1048576, 'z'));
        QJsonArray files = kit.manifest.value(QStringLiteral("files")).toArray();
        files.append(kit.entry(QStringLiteral("data/big.bin")));
        kit.setFiles(files);
        // Asked to stop before the first lock attempt.
        SdkPrepareResult early;
        // The request is made inside the thread because requestInterruption() does nothing on a
        // thread that is not yet running. Nobody holds the lock here, yet the expected text is the
        // one for a busy lock: giving up the wait early ends the same way as using up the
        // attempts.
        QThread *preparer = QThread::create([&] {
            QThread::currentThread()->requestInterruption();
            early = prepareSdkKit(kit.root, kit.manifest, kit.home());
        });
        preparer->start();
        // wait() must come before early is read: the thread writes it through a captured
        // reference, and joining makes that write visible here. The thread object may be deleted
        // only once it has finished.
        QVERIFY(preparer->wait(30000));
        delete preparer;
        QCOMPARE(early.error, QStringLiteral("Подготовка Arduino уже выполняется в другом окне."));

        QString error;
        // Stop while copying: run the copy on a thread that is already asked to stop.
        QThread *copier = QThread::create([&] {
            QThread::currentThread()->requestInterruption();
            copyVerifiedFile(kit.root, kit.entry(QStringLiteral("data/big.bin")),
                             kit.dir.filePath(QStringLiteral("o/big.bin")), &error);
        });
        copier->start();
        QVERIFY(copier->wait(30000));
        delete copier;
        QCOMPARE(error, QStringLiteral("Подготовка Arduino остановлена."));
        // An interrupted copy leaves no partial file under the final name.
        QVERIFY(!QFileInfo::exists(kit.dir.filePath(QStringLiteral("o/big.bin"))));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSdkPrepare)
#include "tst_SdkPrepare.moc"
