// The compile: arguments, sketch and library checks, the build record, reuse
// of an unchanged build and when "--clean" is added.
#include "arduino/toolchain/Fingerprints.h"

#include "ToolchainFixture.h"

#include <QRegularExpression>

using studio::arduino::ArduinoToolchain;
using namespace kvtest;

class TestToolchainCompile : public QObject
{
    Q_OBJECT
    QTemporaryDir shared;
    // Folder of the bundled kit, filled by initTestCase(). An empty path means that there is no
    // AVR core to build it from.
    QString kit;
    // Folder of a separate SDK with the specially named test libraries. Builds with it have an
    // empty compile context.
    QString own;

    // Members are destroyed in reverse order, so the toolchain goes before the temporary folder
    // that it works in.
    struct Setup
    {
        QTemporaryDir dir;
        std::unique_ptr<ArduinoToolchain> tc;
        QString log;
        QString sketch;
        QString build;
    };
    // A toolchain on the own SDK, or on the kit prepared into a fresh state home.
    bool setUp(Setup &s, bool onKit, bool realTool)
    {
        // The variables are set before the toolchain is constructed, so that both the object and
        // the tool it starts later find them. A separate log and state home keep runs and prepared
        // files of one test out of the next.
        s.log = s.dir.filePath(QStringLiteral("cli.log"));
        qputenv("KV_CLI_LOG", s.log.toLocal8Bit());
        if (realTool)
            qputenv("KV_CLI_REAL", standIn.toLocal8Bit());
        else
            qputenv("KV_CLI_STDOUT", "{}");
        qputenv("KELVARIS_ARDUINO_STATE_HOME", s.dir.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", (onKit ? kit : own).toLocal8Bit());
        s.tc = std::make_unique<ArduinoToolchain>();
        if (onKit) {
            // A kit has to be unpacked into the fresh home first. The spy is attached right after
            // construction, and wait() runs the event loop until sdkReady arrives, whose first
            // argument says whether the preparation succeeded.
            QSignalSpy ready(s.tc.get(), &ArduinoToolchain::sdkReady);
            if (!ready.wait(60000) || !ready.first().first().toBool())
                return false;
        }
        s.sketch = makeSketch(s.dir.filePath(QStringLiteral("work")), QStringLiteral("Blink"), blinkSketch());
        s.build = s.dir.filePath(QStringLiteral("work/build"));
        return s.tc->isAvailable();
    }
    // Drops the three leading entries of the logged command, so index 0 is "compile" and index 1
    // is where "--clean" would stand. It needs at least one logged run, since last() may not be
    // called on an empty list.
    QStringList lastArgs(const Setup &s) { return argvOf(readLog(s.log).last()).mid(3); }
    // One log entry stands for one start of the tool, so 0 proves that a request was refused
    // before any process ran.
    int runs(const Setup &s) { return int(readLog(s.log).size()); }

    // The header is named after the folder, not after the name in the properties: folder Led1 gets
    // src/Led1.h although the library calls itself Led.
    void writeLibrary(const QString &folder, const QByteArray &properties)
    {
        writeFile(folder + QStringLiteral("/library.properties"), properties);
        writeFile(folder + QStringLiteral("/src/") + QFileInfo(folder).fileName() + QStringLiteral(".h"),
                  "#pragma once\n");
    }

private slots:
    void initTestCase()
    {
        kit = startWithKit(shared);
        // QSKIP inside initTestCase() skips every test of the class, including those that use only
        // the own SDK.
        if (kit.isEmpty())
            QSKIP("no AVR core (arduino-core-avr) for a kit");
        own = makeOwnSdk(shared.filePath(QStringLiteral("own")));
        const QString libs = own + QStringLiteral("/user/libraries/");
        // Led1 and Led2 share a name but differ in version, so a version can tell them apart. DupA
        // and DupB agree in both, so no entry by name and version can choose between them.
        writeLibrary(libs + QStringLiteral("Led1"), "name=Led\nversion=1.0\n");
        writeLibrary(libs + QStringLiteral("Led2"), "name=Led\nversion=2.0\n");
        writeLibrary(libs + QStringLiteral("DupA"), "name=Dup\nversion=1.0\n");
        writeLibrary(libs + QStringLiteral("DupB"), "name=Dup\nversion=1.0\n");
        writeLibrary(libs + QStringLiteral("Solo"), "name=Solo\nversion=3\n");
        writeLibrary(libs + QStringLiteral(".Hidden"), "name=Hidden\nversion=1\n");
        // Lies outside the SDK's library folder and has no name line, so it can be reached only as
        // an explicit folder.
        writeLibrary(shared.filePath(QStringLiteral("NoName")), "version=1\n");
    }
    // Variables set with qputenv() last for the whole process, so without this step those of one
    // test or data row would reach the next.
    void init() { cleanEnvironment(); }

    void arguments_data()
    {
        QTest::addColumn<quint64>("frequency");
        QTest::addColumn<QStringList>("libraries");
        QTest::addColumn<QStringList>("extra");
        // Frequency 0 means that the board's own clock is kept and no build property is passed.
        QTest::newRow("board clock") << quint64(0) << QStringList() << QStringList();
        QTest::newRow("8 MHz") << quint64(8000000) << QStringList()
                               << QStringList{QStringLiteral("--build-property"),
                                              QStringLiteral("build.f_cpu=8000000L")};
        QTest::newRow("libraries in order")
            << quint64(0) << QStringList{QStringLiteral("Solo"), QStringLiteral("Led@1.0")}
            << QStringList{QStringLiteral("--library"), QStringLiteral("@Solo"), QStringLiteral("--library"),
                           QStringLiteral("@Led1")};
    }
    void arguments()
    {
        QFETCH(quint64, frequency);
        QFETCH(QStringList, libraries);
        QFETCH(QStringList, extra);
        Setup s;
        QVERIFY(setUp(s, false, false));
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, libraries, frequency));
        const Completion c = waitCompleted(done);
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Arduino CLI завершился без ELF/HEX-файла прошивки."));
        QStringList expected{QStringLiteral("compile"),
                             QStringLiteral("--fqbn"),
                             QStringLiteral("arduino:avr:uno"),
                             QStringLiteral("--build-path"),
                             s.build,
                             QStringLiteral("--warnings"),
                             QStringLiteral("all"),
                             QStringLiteral("--jobs"),
                             QStringLiteral("2"),
                             QStringLiteral("--json")};
        // Expands the marker, so "@Led1" becomes the full path of that folder, while entries such
        // as "--library" pass unchanged. The sketch path comes last, after all options.
        for (QString e : extra)
            expected << (e.startsWith(QLatin1Char('@')) ? own + QStringLiteral("/user/libraries/") + e.mid(1) : e);
        expected << s.sketch;
        QCOMPARE(lastArgs(s), expected);
        QVERIFY(!QFileInfo::exists(s.build + QStringLiteral("/kelvaris-build.json")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("libraries");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("message");
        // The %1 placeholder is filled here for most rows. The row with a folder keeps it, because
        // the full path is known only in refusals().
        const QString notInstalled = QStringLiteral(
            "Не установлена требуемая библиотека %1. Установи указанную версию через менеджер библиотек.");
        const QString ambiguous = QStringLiteral("Найдено несколько установок библиотеки %1. Выбери точную папку.");
        const QString corrupt = QStringLiteral("Повреждён список библиотек проекта.");
        QTest::newRow("bare name, two versions")
            << QStringList{QStringLiteral("Led")} << QStringList() << ambiguous.arg(QStringLiteral("Led"));
        // An empty version after "@" counts as no version, so this is as ambiguous as the bare
        // name. The message still repeats the entry as it was written.
        QTest::newRow("ends with @") << QStringList{QStringLiteral("Led@")} << QStringList()
                                     << ambiguous.arg(QStringLiteral("Led@"));
        QTest::newRow("same version twice")
            << QStringList{QStringLiteral("Dup@1.0")} << QStringList() << ambiguous.arg(QStringLiteral("Dup@1.0"));
        // A leading "@" does not separate a name from a version: the entry is looked up whole and
        // not found.
        QTest::newRow("starts with @") << QStringList{QStringLiteral("@Solo")} << QStringList()
                                       << notInstalled.arg(QStringLiteral("@Solo"));
        // Solo is installed, but one missing entry refuses the whole request, and the message
        // names that entry.
        QTest::newRow("missing") << QStringList{QStringLiteral("Solo"), QStringLiteral("Missing@1")} << QStringList()
                                 << notInstalled.arg(QStringLiteral("Missing@1"));
        QTest::newRow("case-sensitive") << QStringList{QStringLiteral("solo")} << QStringList()
                                        << notInstalled.arg(QStringLiteral("solo"));
        QTest::newRow("hidden folder") << QStringList{QStringLiteral("Hidden")} << QStringList()
                                       << notInstalled.arg(QStringLiteral("Hidden"));
        // Entries must be library names. A path, a dot entry, a backslash or a leading dash is
        // answered as a damaged list, before the question whether such a library is installed.
        QTest::newRow("path entry") << QStringList{QStringLiteral("/usr/share")} << QStringList() << corrupt;
        QTest::newRow("parent entry") << QStringList{QStringLiteral("..")} << QStringList() << corrupt;
        QTest::newRow("dot entry") << QStringList{QStringLiteral(".")} << QStringList() << corrupt;
        QTest::newRow("backslash") << QStringList{QStringLiteral("a\\b")} << QStringList() << corrupt;
        QTest::newRow("option") << QStringList{QStringLiteral("-x")} << QStringList() << corrupt;
        QTest::newRow("folder without name") << QStringList() << QStringList{QStringLiteral("@NoName")}
                                             << QStringLiteral("Нет library.properties в библиотеке: %1.");
        // The row passes the name without the marker, so it stays relative and is not resolved
        // against any folder, although a folder called NoName exists.
        QTest::newRow("relative folder") << QStringList() << QStringList{QStringLiteral("NoName")}
                                         << notInstalled.arg(QStringLiteral("NoName"));
    }
    void refusals()
    {
        QFETCH(QStringList, libraries);
        QFETCH(QStringList, folders);
        QFETCH(QString, message);
        Setup s;
        QVERIFY(setUp(s, false, false));
        // A marked folder becomes an absolute path under the shared directory. This has to happen
        // before the message is completed, because the message quotes the expanded path.
        for (QString &f : folders)
            if (f.startsWith(QLatin1Char('@')))
                f = shared.filePath(f.mid(1));
        if (message.contains(QStringLiteral("%1")))
            message = message.arg(folders.value(0));
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(!s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, libraries, 0, folders));
        // No event loop has run since the call, so completed was emitted from inside compile().
        // Argument 2 is the result object, and it holds the error and nothing else.
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(2).toJsonObject(), (QJsonObject{{QStringLiteral("error"), message}}));
        QCOMPARE(runs(s), 0);
    }

    void sketchChecks()
    {
        Setup s;
        QVERIFY(setUp(s, false, false));
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        // Folder "blink" with file "Blink.ino": the main sketch must match the folder name
        // including case, also on file systems that ignore case.
        const QString blink = s.dir.filePath(QStringLiteral("w2/blink"));
        writeFile(blink + QStringLiteral("/Blink.ino"), "void setup(){}\nvoid loop(){}\n");
        QVERIFY(!s.tc->compile(blink, QStringLiteral("uno"), s.build, {}, 0));
        QCOMPARE(waitCompleted(done).result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Основной скетч должен называться blink.ino и находиться в папке blink."));
        QVERIFY(!s.tc->compile(s.sketch, QStringLiteral("due"), s.build, {}, 0));
        QCOMPARE(waitCompleted(done).result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Неизвестная Arduino-плата: due."));
        // A plain file stands where the parent of the build folder should be, so the folder cannot
        // be created.
        writeFile(s.dir.filePath(QStringLiteral("file")), "x");
        QVERIFY(!s.tc->compile(s.sketch, QStringLiteral("uno"), s.dir.filePath(QStringLiteral("file/build")), {}, 0));
        QCOMPARE(waitCompleted(done).result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Не удалось создать папку сборки."));
        // A dangling link among the sources cannot be read, and compile() refuses instead of
        // leaving it out. This step comes last because the link stays in the sketch and would
        // disturb any later check that uses it.
        QVERIFY(QFile::link(s.dir.filePath(QStringLiteral("gone")), s.sketch + QStringLiteral("/broken.h")));
        QVERIFY(!s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        QCOMPARE(waitCompleted(done).result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Не удалось прочитать исходники Arduino."));
        QCOMPARE(runs(s), 0);
    }

    void cleanDecision_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("clean");
        // The own SDK has an empty context, and the record holds an empty one too, so nothing
        // differs. The tool still runs, but without "--clean".
        QTest::newRow("same inputs, no context") << QString() << false;
        // Objects of a deleted source could remain in the build folder, so a removed file asks for
        // a clean build, while an added one does not.
        QTest::newRow("source removed") << QStringLiteral("removed") << true;
        QTest::newRow("source added") << QStringLiteral("added") << false;
        QTest::newRow("board changed") << QStringLiteral("board") << true;
        QTest::newRow("libraries changed") << QStringLiteral("libraries") << true;
        QTest::newRow("stale context") << QStringLiteral("context") << true;
        QTest::newRow("record over 2 MiB") << QStringLiteral("big") << false;
    }
    void cleanDecision()
    {
        QFETCH(QString, change);
        QFETCH(bool, clean);
        Setup s;
        QVERIFY(setUp(s, false, false));
        // Hashes are taken before new.h is written, so the record lacks it and the file counts as
        // added. For "removed" it is the other way round: old.h is put into the record but does
        // not exist in the sketch.
        QJsonObject sources = studio::arduino::sketchSourceHashes(s.sketch);
        if (change == QLatin1String("removed"))
            sources.insert(QStringLiteral("old.h"), QString(64, QLatin1Char('0')));
        if (change == QLatin1String("added"))
            writeFile(s.sketch + QStringLiteral("/new.h"), "//\n");
        QJsonObject record{{QStringLiteral("fqbn"), change == QLatin1String("board")
                                                        ? QStringLiteral("arduino:avr:mega:cpu=atmega2560")
                                                        : QStringLiteral("arduino:avr:uno")},
                           {QStringLiteral("sketchDir"), s.sketch},
                           {QStringLiteral("sources"), sources},
                           {QStringLiteral("libraries"),
                            change == QLatin1String("libraries") ? QJsonArray{QJsonObject()} : QJsonArray()},
                           {QStringLiteral("compileContext"),
                            change == QLatin1String("context") ? QStringLiteral("stale") : QString()}};
        // 2100000 characters of padding alone exceed 2 MiB, which is 2097152 bytes.
        if (change == QLatin1String("big"))
            record.insert(QStringLiteral("pad"), QString(2100000, QLatin1Char('x')));
        // The build folder does not exist yet. If the first write fails for that reason, mkpath()
        // creates the folder, and the write below must then succeed.
        QVERIFY(studio::arduino::writeJsonFile(s.build + QStringLiteral("/kelvaris-build.json"), record)
                || QDir().mkpath(s.build));
        QVERIFY(studio::arduino::writeJsonFile(s.build + QStringLiteral("/kelvaris-build.json"), record));
        writeFile(s.build + QStringLiteral("/Blink.ino.eep"), "old");
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        waitCompleted(done);
        // The flag has to stand directly after "compile", and the count below makes sure that it
        // is not given twice.
        QCOMPARE(lastArgs(s).at(1) == QStringLiteral("--clean"), clean);
        QCOMPARE(lastArgs(s).count(QStringLiteral("--clean")), clean ? 1 : 0);
        // the old record and firmware were removed before the run
        QVERIFY(!QFileInfo::exists(s.build + QStringLiteral("/kelvaris-build.json")));
        QVERIFY(!QFileInfo::exists(s.build + QStringLiteral("/Blink.ino.eep")));
    }

    void ownSdkBuildsAreNeverReused()
    {
        Setup s;
        QVERIFY(setUp(s, false, true));
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QSignalSpy ready(s.tc.get(), &ArduinoToolchain::firmwareReady);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        Completion c = waitCompleted(done);
        QVERIFY2(c.success, qPrintable(c.result.value(QStringLiteral("error")).toString()));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().at(0).toString(), s.build + QStringLiteral("/Blink.ino.elf"));
        QCOMPARE(ready.first().at(1).toString(), s.build + QStringLiteral("/Blink.ino.hex"));
        const QJsonObject record = studio::arduino::readBuildRecord(s.build);
        // With an own SDK the context is an empty string, and the record also lacks usedLibraries
        // and dependencies, which kitBuildIsReused() finds in a record made with the kit.
        QCOMPARE(record.value(QStringLiteral("compileContext")), QJsonValue(QString()));
        QVERIFY(!record.contains(QStringLiteral("usedLibraries")));
        QVERIFY(!record.contains(QStringLiteral("dependencies")));
        QCOMPARE(record.value(QStringLiteral("hexSha256")).toString(),
                 studio::arduino::fileSha256(s.build + QStringLiteral("/Blink.ino.hex")));
        QCOMPARE(c.result.value(QStringLiteral("fqbn")).toString(), QStringLiteral("arduino:avr:uno"));
        // Nothing has changed since the first build, yet the tool must run again. The second run
        // is incremental: two log entries, no "cached" key and no "--clean".
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        c = waitCompleted(done);
        QVERIFY(c.success);
        QVERIFY(!c.result.contains(QStringLiteral("cached")));
        QCOMPARE(runs(s), 2);
        QVERIFY(!lastArgs(s).contains(QStringLiteral("--clean")));
    }

    void kitBuildIsReused()
    {
        Setup s;
        QVERIFY(setUp(s, true, true));
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {QStringLiteral("KelvarisLed")}, 0));
        Completion c = waitCompleted(done);
        QVERIFY2(c.success, qPrintable(c.result.value(QStringLiteral("error")).toString()));
        const QJsonObject record = studio::arduino::readBuildRecord(s.build);
        // The record stores the toolchain's current context. Together with the dependencies it
        // gives a later compile() something to compare before it reuses the firmware.
        QCOMPARE(record.value(QStringLiteral("compileContext")).toString(), s.tc->compileContext());
        QVERIFY(!record.value(QStringLiteral("dependencies")).toObject().isEmpty());
        QVERIFY(record.value(QStringLiteral("usedLibraries")).isArray());
        QCOMPARE(record.value(QStringLiteral("libraries"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("name"))
                     .toString(),
                 QStringLiteral("KelvarisLed"));

        // Created after the first build, so it counts only the signal of the reused one.
        QSignalSpy ready(s.tc.get(), &ArduinoToolchain::firmwareReady);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {QStringLiteral("KelvarisLed")}, 0));
        // compile() must return before the outcome is announced, also when no process is started.
        // Until then the toolchain reports itself busy, so a second request cannot slip in
        // between.
        QVERIFY(done.isEmpty() && ready.isEmpty()); // the signals follow from the event loop
        QVERIFY(s.tc->isBusy());
        c = waitCompleted(done);
        QVERIFY(c.success);
        // Compared as a whole object, so an additional key would fail the test too. firmwareReady
        // is still emitted once, which lets receivers treat a reused build like a new one, and the
        // log stays at one run.
        QCOMPARE(c.result, (QJsonObject{{QStringLiteral("elf"), s.build + QStringLiteral("/Blink.ino.elf")},
                                        {QStringLiteral("hex"), s.build + QStringLiteral("/Blink.ino.hex")},
                                        {QStringLiteral("fqbn"), QStringLiteral("arduino:avr:uno")},
                                        {QStringLiteral("exitCode"), 0},
                                        {QStringLiteral("cancelled"), false},
                                        {QStringLiteral("timedOut"), false},
                                        {QStringLiteral("cached"), true}}));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(runs(s), 1);

        // a changed dependency of the used core forces a new, clean run
        const QString dep = record.value(QStringLiteral("dependencies")).toObject().keys().first();
        QVERIFY(QFileInfo(dep).isFile());
        // This is the copy in the prepared state home, the one the build uses, not the original in
        // the kit.
        const QString libHeader = s.dir.filePath(QStringLiteral("home/user/libraries/KelvarisLed/src/KelvarisLed.h"));
        QFile f(libHeader);
        // Appending a comment line keeps the header valid, so the build still succeeds while the
        // file content differs from what was recorded.
        QVERIFY(f.open(QIODevice::Append));
        f.write("// changed\n");
        f.close();
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {QStringLiteral("KelvarisLed")}, 0));
        c = waitCompleted(done);
        QVERIFY(c.success);
        QVERIFY(!c.result.contains(QStringLiteral("cached")));
        QCOMPARE(runs(s), 2);
        QCOMPARE(lastArgs(s).at(1), QStringLiteral("--clean"));
    }

    void cancelDuringCacheCheck()
    {
        Setup s;
        QVERIFY(setUp(s, true, true));
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        QVERIFY(waitCompleted(done).success);
        // The second request is still in its deferred check when cancel() follows, because no
        // event loop has run in between.
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        s.tc->cancel();
        // cancel() reports at once, so the signal is there without waiting. The spy holds one
        // entry because waitCompleted() took the first build's signal out.
        QCOMPARE(done.size(), 1);
        const Completion c = waitCompleted(done);
        QVERIFY(!c.success);
        QVERIFY(c.result.value(QStringLiteral("cancelled")).toBool());
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(), QStringLiteral("Операция Arduino остановлена."));
        QVERIFY(!s.tc->isBusy());
        // Still the single run of the first build: after the cancellation no process may start.
        QCOMPARE(runs(s), 1);
        // the earlier record and firmware stay
        QVERIFY(QFileInfo(s.build + QStringLiteral("/kelvaris-build.json")).isFile());
    }

    void firmwareReceiverDestroysToolchain()
    {
        Setup s;
        QVERIFY(setUp(s, false, true));
        // Kept because s.tc becomes null inside the handler. The plain pointer may be used only
        // before the event loop delivers firmwareReady.
        ArduinoToolchain *raw = s.tc.get();
        QSignalSpy done(raw, &ArduinoToolchain::completed);
        bool got = false;
        // Sender and receiver live in one thread, so the handler runs directly inside the emission
        // and destroys the emitting object. The toolchain must not touch its own members after
        // emitting; whether completed still arrives is not checked.
        connect(raw, &ArduinoToolchain::firmwareReady, this, [&] {
            got = true;
            s.tc.reset();
        });
        QVERIFY(raw->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        QTRY_VERIFY_WITH_TIMEOUT(got, 60000);
        QVERIFY(!s.tc);
    }

    void emptyHexLeavesNoRecord()
    {
        Setup s;
        QVERIFY(setUp(s, false, true));
        // Set after setUp() but before compile(), in time for the tool's process to inherit it.
        // The HEX file then exists but is empty, which must count as no firmware at all.
        qputenv("KV_CLI_EMPTY_HEX", "1");
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QSignalSpy ready(s.tc.get(), &ArduinoToolchain::firmwareReady);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        const Completion c = waitCompleted(done);
        QVERIFY(!c.success);
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Arduino CLI завершился без ELF/HEX-файла прошивки."));
        QVERIFY(ready.isEmpty());
        QVERIFY(!QFileInfo::exists(s.build + QStringLiteral("/kelvaris-build.json")));
    }

    void sourceEditedDuringRun()
    {
        Setup s;
        QVERIFY(setUp(s, false, true));
        qputenv("KV_CLI_TOUCH", (s.sketch + QStringLiteral("/Blink.ino")).toLocal8Bit());
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        const Completion c = waitCompleted(done);
        QVERIFY(!c.success);
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Исходники или библиотеки изменились во время сборки. Собери проект заново."));
        QVERIFY(!QFileInfo::exists(s.build + QStringLiteral("/kelvaris-build.json")));
    }

    void compilerErrorsNameTheSketch()
    {
        Setup s;
        QVERIFY(setUp(s, false, true));
        writeFile(s.sketch + QStringLiteral("/Blink.ino"),
                  "void setup() {\n}\n\nvoid loop() {\n  undefinedCall();\n}\n");
        QSignalSpy done(s.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(s.tc->compile(s.sketch, QStringLiteral("uno"), s.build, {}, 0));
        const Completion c = waitCompleted(done);
        QVERIFY(!c.success);
        const QRegularExpression where(QRegularExpression::escape(s.sketch + QStringLiteral("/Blink.ino:5:"))
                                       + QStringLiteral("\\d+: error:"));
        // The output is cut to 2000 characters, so a failed check stays readable in the test log.
        QVERIFY2(c.result.value(QStringLiteral("stderr")).toString().contains(where),
                 qPrintable(c.result.value(QStringLiteral("stderr")).toString().left(2000)));
    }
};

// A QCoreApplication is enough here: the spies and the tool's process need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestToolchainCompile)
#include "tst_ToolchainCompile.moc"
