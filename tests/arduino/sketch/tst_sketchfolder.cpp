// Sketch folders from circuit-project tabs: checks, names, writer, export
// and the content-addressed cache.
#include "arduino/components/CircuitDocument.h"
#include "arduino/sketch/SketchFolder.h"

#include <QCryptographicHash>
#include <QProcess>

#include <cerrno>
#include <thread>

#include <utime.h>

using namespace studio::arduino;

namespace {

// QMap keeps its keys sorted, so the order in which a test lists its tabs never reaches the code
// under test. Only `sources` is set; the other fields keep their defaults.
CircuitDocument documentWith(const QMap<QString, QString> &sources)
{
    CircuitDocument d;
    d.sources = sources;
    return d;
}

// The marker text keeps a file that can't be opened apart from an empty one, so a comparison with
// an empty string can't pass by accident.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

// Hidden entries are listed too, so a leftover dot-named temporary file would fail a comparison.
// Names come back sorted with capitals first, which is why "Robot.ino" precedes "motor.h" in the
// expected lists. A folder that doesn't exist gives an empty list.
QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The tests share no fields: each one that touches the disk makes its own QTemporaryDir, so they
// can run alone or in any order.
class TestSketchFolder : public QObject
{
    Q_OBJECT

private slots:
    // Each row expects either a tab name or a message, never both; the other column stays empty.
    void mainTab_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");

        // The list starts with b.ino, but the map yields a.ino first, so the answer shows that map
        // order decides.
        QTest::newRow("first .ino in map order") << QStringList{"b.ino", "a.ino"} << "a.ino" << QString();
        QTest::newRow("headers sort first") << QStringList{"c.ino", "a.h", "b.ino"} << "b.ino" << QString();
        // 'A' sorts before 'a', so A.ino is met first and the message names the second tab, a.ino.
        QTest::newRow("folded duplicate")
            << QStringList{"A.ino", "a.ino"} << QString() << QString("Проверь имя вкладки: a.ino");
        QTest::newRow("no .ino") << QStringList{"motor.cpp", "motor.h"} << QString()
                                 << QString("В проекте Arduino нет основной вкладки .ino.");
        // A usable main tab doesn't excuse another tab's name: x.ino alone would be accepted.
        QTest::newRow("invalid name") << QStringList{"x.ino", "bad name.h"} << QString()
                                      << QString("Проверь имя вкладки: bad name.h");
        QTest::newRow("dot-dot") << QStringList{"a..b.ino"} << QString() << QString("Проверь имя вкладки: a..b.ino");
        QTest::newRow("empty project") << QStringList{} << QString()
                                       << QString("В проекте Arduino нет основной вкладки .ino.");
    }

    void mainTab()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        QMap<QString, QString> sources;
        for (const QString &n : names)
            sources.insert(n, "// " + n);
        // QCOMPARE treats a null and an empty QString as equal, so success rows only need the
        // message to stay empty.
        QString error;
        QCOMPARE(sketchMainTab(documentWith(sources), &error), expected);
        QCOMPARE(error, message);
    }

    // `extra` is the number of bytes by which the tabs together exceed the limit.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("extra");
        QTest::addColumn<bool>("ok");
        QTest::newRow("exactly 16 MiB") << qint64(0) << true;
        QTest::newRow("one byte more") << qint64(1) << false;
    }

    void sizeLimit()
    {
        QFETCH(qint64, extra);
        QFETCH(bool, ok);
        // Two tabs, one with a two-byte UTF-8 character, so the total counts bytes.
        const QString first = QString(1000, QChar(0x0436));
        // The first tab is 1000 characters of two bytes each, 2000 bytes, so both tabs together
        // make the limit plus `extra`. Counting characters would give 1000 less, and the "one byte
        // more" row would wrongly be accepted. The exact row also shows that tab names don't count
        // towards the total.
        const QString second(kSketchSourceLimit - 2000 + extra, QLatin1Char('x'));
        QString error;
        const QString main = sketchMainTab(documentWith({{"a.ino", first}, {"b.cpp", second}}), &error);
        QCOMPARE(!main.isEmpty(), ok);
        QCOMPARE(error, ok ? QString() : QString("Исходники скетча превышают 16 МБ."));
    }

    void folderName_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("expected");

        // The main tab takes the folder's name when written, so its own old name is no clash.
        QTest::newRow("plain") << "Robot" << QStringList{"Robot.ino"} << "Robot";
        // The space becomes an underscore, and a name starting with a digit gets the prefix
        // "Sketch_".
        QTest::newRow("leading digit, space") << "1st sketch" << QStringList{"1st sketch.ino"} << "Sketch_1st_sketch";
        // When no usable letter or digit is left, a fixed fallback name is used; the next two rows
        // reach it too.
        QTest::newRow("cyrillic only") << "скетч" << QStringList{"x.ino"} << "KelvarisSketch";
        QTest::newRow("underscores only") << "___" << QStringList{"x.ino"} << "KelvarisSketch";
        QTest::newRow("empty") << "" << QStringList{"x.ino"} << "KelvarisSketch";
        QTest::newRow("cut to 48") << QString(60, 'a') << QStringList{"x.ino"} << QString(48, 'a');
        // Robot.ino would be renamed to RobotSketch.ino, which another tab already holds, so the
        // folder gets a number.
        QTest::newRow("clash with another tab")
            << "RobotSketch" << QStringList{"Robot.ino", "RobotSketch.ino"} << "RobotSketch_2";
        // robot.INO blocks "Robot" despite its case and Robot_2.ino blocks the next try, which
        // leaves "Robot_3".
        QTest::newRow("clash ignoring case, twice")
            << "Robot" << QStringList{"Main.ino", "robot.INO", "Robot_2.ino"} << "Robot_3";
    }

    void folderName()
    {
        QFETCH(QString, wanted);
        QFETCH(QStringList, tabs);
        QFETCH(QString, expected);
        QMap<QString, QString> sources;
        for (const QString &t : tabs)
            sources.insert(t, QString());
        const CircuitDocument d = documentWith(sources);
        // The main tab is the first one in the row's list, not in the map, which may have sorted
        // another tab ahead of it.
        QCOMPARE(sketchFolderName(wanted, tabs.first(), d), expected);
    }

    void writerWritesEveryTab()
    {
        QTemporaryDir dir;
        const CircuitDocument d = documentWith({{"Main.ino", "void setup(){}\n// ж"}, {"motor.h", "#pragma once\n"}});
        QString error;
        // Neither level of this path exists yet, so the writer has to create the whole chain.
        const QString parent = dir.filePath("deep/parent");
        const QString path = writeSketchFolder(d, "Main.ino", parent, "Robot", &error);
        QCOMPARE(error, QString());
        QCOMPARE(path, QDir(parent).filePath("Robot/Robot.ino"));
        QCOMPARE(readText(path), QString("void setup(){}\n// ж"));
        QCOMPARE(readText(QDir(parent).filePath("Robot/motor.h")), QString("#pragma once\n"));
        // The main tab appears only under the folder's name; no Main.ino is left beside it.
        QCOMPARE(entries(QDir(parent).filePath("Robot")), QStringList({"Robot.ino", "motor.h"}));
        QCOMPARE(entries(parent), QStringList({"Robot"}));
    }

    void writerRefusesAnExistingFolder()
    {
        QTemporaryDir dir;
        const CircuitDocument d = documentWith({{"a.ino", "new"}});
        QVERIFY(QDir().mkpath(dir.filePath("Robot")));
        QFile old(dir.filePath("Robot/Robot.ino"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QString error;
        QCOMPARE(writeSketchFolder(d, "a.ino", dir.path(), "Robot", &error), QString());
        QCOMPARE(error, QString("Не удалось сохранить папку скетча."));
        QCOMPARE(readText(dir.filePath("Robot/Robot.ino")), QString("old"));
        // The refusal must also leave no half-written folder next to the old one.
        QCOMPARE(entries(dir.path()), QStringList({"Robot"}));
    }

    // A plain file stands where a parent folder is needed, so creation fails with ENOTDIR. Unlike
    // a missing write permission, this also fails for root.
    void writerReportsAnUnwritableParent()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QCOMPARE(writeSketchFolder(documentWith({{"a.ino", ""}}), "a.ino", dir.filePath("file/sub"), "S", &error),
                 QString());
        // The message is a fixed sentence followed by the system's reason, whose wording is taken
        // from Qt instead of being spelled out here.
        QVERIFY2(error.startsWith("Не удалось создать папку скетча. ") && error.contains(qt_error_string(ENOTDIR)),
                 qPrintable(error));
    }

    void exportTwiceTakesFreeNames()
    {
        QTemporaryDir dir;
        // The Cyrillic tab name is accepted as a source name but gives no usable folder name, so
        // the fallback name is exported and then numbered from 2 as earlier exports occupy the
        // disk.
        const CircuitDocument d = documentWith({{"скетч.ino", "x"}});
        QString error;
        QCOMPARE(exportSketchFolder(d, dir.path(), &error), dir.filePath("KelvarisSketch/KelvarisSketch.ino"));
        QCOMPARE(exportSketchFolder(d, dir.path(), &error), dir.filePath("KelvarisSketch_2/KelvarisSketch_2.ino"));
        QCOMPARE(exportSketchFolder(d, dir.path(), &error), dir.filePath("KelvarisSketch_3/KelvarisSketch_3.ino"));
        QCOMPARE(error, QString());
    }

    void exportDerivesFromTheMainTab_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("name");
        QTest::newRow("leading digit") << "1st sketch.ino"
                                       << "Sketch_1st_sketch";
        // Only the last suffix is dropped, leaving "robot.v2", whose dot then becomes an
        // underscore.
        QTest::newRow("two dots") << "robot.v2.ino"
                                  << "robot_v2";
        // The stem is cut to 42 characters before the name rule, which by itself would keep 48.
        QTest::newRow("long") << QString(50, 'b') + ".ino" << QString(42, 'b');
    }

    void exportDerivesFromTheMainTab()
    {
        QFETCH(QString, tab);
        QFETCH(QString, name);
        QTemporaryDir dir;
        // "1st sketch.ino" is no valid tab name: the writer refuses it, the name rule alone is checked.
        const CircuitDocument d = documentWith({{tab, "x"}});
        QCOMPARE(sketchFolderName(QFileInfo(tab).completeBaseName().left(42), tab, d), name);
        if (isValidSourceFileName(tab))
            QCOMPARE(exportSketchFolder(d, dir.path()), dir.filePath(name + "/" + name + ".ino"));
    }

    void exportFailsWithoutMainTab()
    {
        QTemporaryDir dir;
        QString error;
        QCOMPARE(exportSketchFolder(documentWith({{"x.cpp", ""}}), dir.path(), &error), QString());
        QCOMPARE(error, QString("В проекте Arduino нет основной вкладки .ino."));
        // The main tab is checked before anything is created in the target folder.
        QCOMPARE(entries(dir.path()), QStringList());
    }

    // An outside tool computes the expected value, so the digest isn't compared with itself. The
    // test needs `sha256sum` on the PATH and fails without it.
    void cacheDigestIsTheSha256OfTheTabs()
    {
        const CircuitDocument d = documentWith({{"b.h", "B"}, {"a.ino", "A\n"}});
        QProcess sha;
        sha.start("sha256sum", {"-"});
        QVERIFY(sha.waitForStarted());
        // The hashed text is compact JSON with sorted keys: a.ino comes first although b.h was
        // given first. In the raw string, \n is a backslash and an n, the JSON escape, not a line
        // break.
        sha.write(R"({"a.ino":"A\n","b.h":"B"})");
        // sha256sum prints its result only after end of input, so without this the wait below
        // would time out.
        sha.closeWriteChannel();
        QVERIFY(sha.waitForFinished());
        // The output is the digest, spaces and a dash for standard input; the part before the
        // first space is the digest.
        const QString expected = QString::fromLatin1(sha.readAllStandardOutput()).section(' ', 0, 0);
        QCOMPARE(sketchCacheDigest(d), expected);
    }

    void cacheWritesOnceAndReuses()
    {
        QTemporaryDir dir;
        const CircuitDocument d = documentWith({{"Robot.ino", "void setup(){}"}, {"RobotSketch.ino", "// other"}});
        QString error;
        const QString first = cachedSketchFolder(d, dir.path(), &error);
        QCOMPARE(error, QString());
        const QString digest = sketchCacheDigest(d);
        // The cache asks for "RobotSketch" whatever the main tab is called. Here another tab holds
        // that name, hence "_2".
        QCOMPARE(first, dir.filePath(digest + "/RobotSketch_2/RobotSketch_2.ino"));
        QCOMPARE(readText(first), QString("void setup(){}"));
        QCOMPARE(readText(dir.filePath(digest + "/RobotSketch_2/RobotSketch.ino")), QString("// other"));
        // A marker in the folder survives the second call: nothing is written again.
        QFile marker(QFileInfo(first).dir().filePath("marker"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QCOMPARE(cachedSketchFolder(d, dir.path(), &error), first);
        QVERIFY(marker.exists());
        // One added space in the text changes the digest and so the folder.
        const CircuitDocument changed = documentWith({{"Robot.ino", "void setup(){ }"}});
        QVERIFY(cachedSketchFolder(changed, dir.path()) != first);
    }

    void cacheLosingWriterTakesTheWinnersFolder()
    {
        // Two writers race for each fresh cache; both must end with the one folder.
        const CircuitDocument d = documentWith({{"a.ino", "void loop(){}"}, {"b.h", "x"}});
        // Each round starts with an empty cache, since the writers can only collide while the
        // folder doesn't exist yet; repeating makes an overlap more likely.
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir dir;
            QString results[2];
            QString errors[2];
            std::thread other([&] { results[1] = cachedSketchFolder(d, dir.path(), &errors[1]); });
            results[0] = cachedSketchFolder(d, dir.path(), &errors[0]);
            // The join must come before the first QCOMPARE: it makes the other thread's results
            // readable here, and a failing QCOMPARE returns at once, which would destroy a running
            // std::thread and end the process.
            other.join();
            QCOMPARE(results[0], results[1]);
            QCOMPARE(errors[0], QString());
            QCOMPARE(errors[1], QString());
            QCOMPARE(readText(results[0]), QString("void loop(){}"));
            // The losing writer must leave no folder of its own behind, hidden or not.
            QCOMPARE(entries(dir.filePath(sketchCacheDigest(d))), QStringList({"RobotSketch"}));
        }
    }

    void cacheTrimDropsOldestButKeepsTheOneInUse()
    {
        QTemporaryDir dir;
        QStringList digests;
        // Each folder holds 1000 bytes of source, and the differing letter gives each its own
        // digest.
        for (int i = 0; i < 3; ++i) {
            const CircuitDocument d = documentWith({{"a.ino", QString(1000, QChar('a' + i))}});
            QVERIFY(!cachedSketchFolder(d, dir.path()).isEmpty());
            digests << sketchCacheDigest(d);
            // The stamps are 100, 99 and 98 seconds in the past, so digests[0] is the oldest. They
            // are set after writing, because writing into the folder would renew its time.
            const time_t stamp = time(nullptr) - 100 + i;
            const struct utimbuf times
            {
                stamp, stamp
            };
            QCOMPARE(utime(QFile::encodeName(dir.filePath(digests.last())).constData(), &times), 0);
        }
        // Something not named like a cache folder is never touched.
        QVERIFY(QDir().mkpath(dir.filePath("other")));
        // The three folders hold 3000 bytes against a limit of 2000. The oldest is named as in use
        // and stays, so the next oldest, digests[1], goes; the remaining 2000 bytes fit and
        // digests[2] stays.
        trimSketchCache(dir.path(), digests[0], 2000);
        QVERIFY(QFileInfo::exists(dir.filePath(digests[0])));
        QVERIFY(!QFileInfo::exists(dir.filePath(digests[1])));
        QVERIFY(QFileInfo::exists(dir.filePath(digests[2])));
        QVERIFY(QFileInfo::exists(dir.filePath("other")));
    }
};

QTEST_GUILESS_MAIN(TestSketchFolder)
#include "tst_sketchfolder.moc"
