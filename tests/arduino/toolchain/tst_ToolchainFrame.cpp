// The toolchain frame: SDK choice, preparation and queueing, one operation at
// a time, result shaping, environment, limits, cancel, compileContext.
#include "ToolchainFixture.h"

using studio::arduino::ArduinoToolchain;
using namespace kvtest;

// Runs ArduinoToolchain against a small command-line program and checks what comes back through
// the completed, output and sdkReady signals. A test sets environment variables first, since the
// constructor chooses the SDK from them; the KV_CLI_ ones steer what the program prints, how it
// exits, how long it sleeps and where it logs. With the kit, the constructor starts a background
// preparation and a request waits for it; with an own SDK, a request starts the program at once.
// The kit and the own SDK folders live in one shared directory for the whole run, while state
// homes are fresh for the tests that prepare. Results arrive through the event loop, but refusals
// arrive before the refused call returns.
class TestToolchainFrame : public QObject
{
    Q_OBJECT
    QTemporaryDir shared;
    // Set once by initTestCase and read by the tests that need a preparation. A test that damages
    // a kit makes its own copy, because a change here would reach the tests after it.
    QString kit;

    // The folder stays in shared until the run ends, so the same name gives the same path in later
    // tests and data rows.
    QString ownSdk(const QString &name) { return makeOwnSdk(shared.filePath(name)); }

    // A toolchain on a fresh state home, its preparation finished.
    struct Prepared
    {
        // Declared before tc on purpose: members are destroyed in reverse order, so the toolchain
        // goes first, while its state folder still exists.
        QTemporaryDir home;
        std::unique_ptr<ArduinoToolchain> tc;
        bool ok = false;
    };
    // Reports failure through p.ok instead of QVERIFY, which would leave just this helper and let
    // the test run on. Callers check p.ok before they use p.tc.
    void prepare(Prepared &p)
    {
        // Both variables must be set before the constructor runs, because it picks the SDK and
        // begins the preparation.
        qputenv("KELVARIS_ARDUINO_STATE_HOME", p.home.path().toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", kit.toLocal8Bit());
        p.tc = std::make_unique<ArduinoToolchain>();
        QSignalSpy ready(p.tc.get(), &ArduinoToolchain::sdkReady);
        // isPreparing() comes first, so a toolchain that began no preparation fails at once
        // instead of waiting out the 60 seconds. The argument of sdkReady tells whether the
        // preparation succeeded.
        p.ok = p.tc->isPreparing() && ready.wait(60000) && ready.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        kit = startWithKit(shared);
        // A skip inside initTestCase skips the whole class, so the tests below can count on a kit
        // being there.
        if (kit.isEmpty())
            QSKIP("no AVR core (arduino-core-avr) for a kit");
    }
    // Qt Test calls this before each test function and each data row. The tests leave their
    // qputenv values behind, so the next one depends on this call for a known start.
    void init() { cleanEnvironment(); }

    void noCandidate()
    {
        ArduinoToolchain tc;
        QVERIFY(!tc.isAvailable());
        QCOMPARE(
            tc.lastError(),
            QStringLiteral("В поставке не найден Arduino SDK. Переустанови обновление целиком или выбери свой SDK."));
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        // The refused call returns false and also emits completed before it returns: the count is
        // 1 with no turn of the event loop. A caller that listens to the signal alone still learns
        // of the failure.
        QVERIFY(!tc.listBoards());
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(2).toJsonObject().value(QStringLiteral("error")).toString(), tc.lastError());
    }

    // The kind column selects how folderTexts() builds the folder, and message is the exact text
    // expected in lastError().
    void folderTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no program") << QStringLiteral("nobin") << QStringLiteral("В папке SDK нет bin/arduino-cli.");
        QTest::newRow("no yaml") << QStringLiteral("noyaml") << QStringLiteral("В папке SDK нужен arduino-cli.yaml.");
        QTest::newRow("wrong platform") << QStringLiteral("platform")
                                        << QStringLiteral("Arduino SDK не подходит для этой системы.");
        QTest::newRow("manifest a folder")
            << QStringLiteral("unreadable") << QStringLiteral("Не удалось прочитать сведения Arduino SDK.");
    }
    // "noyaml" has no branch of its own: the program is copied and nothing else is added, which is
    // just the case that row needs.
    void folderTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("sdk"));
        if (kind != QLatin1String("nobin"))
            copyExecutable(wrapper, root + QStringLiteral("/bin/arduino-cli"));
        // This folder has no arduino-cli.yaml either, yet the platform text is expected, so the
        // manifest must be judged before a missing yaml is reported. The same holds for the
        // "unreadable" row.
        if (kind == QLatin1String("platform"))
            writeFile(root + QStringLiteral("/KELVARIS_BUNDLED_SDK.json"),
                      R"({"format":"kelvaris-bundled-arduino-sdk","schemaVersion":1,"platform":"linux-arm64"})");
        // A directory in the manifest's place exists but cannot be read as a file, which keeps
        // "there but unreadable" apart from "not there".
        if (kind == QLatin1String("unreadable"))
            QDir().mkpath(root + QStringLiteral("/KELVARIS_BUNDLED_SDK.json"));
        // Needed for "nobin", where nothing above has created the folder; for the other kinds it
        // does nothing.
        QDir().mkpath(root);
        ArduinoToolchain tc;
        QVERIFY(!tc.setSdkRoot(root));
        QCOMPARE(tc.lastError(), message);
        // A refused folder must not be remembered, or the next start would take it as a candidate.
        QVERIFY(QSettings().value(QStringLiteral("Arduino/sdkRoot")).toString().isEmpty());
    }

    // The columns name folders under shared. "bad" is an existing but empty folder, and an empty
    // name leaves that source without a value. In the last row the environment is empty and the
    // setting is bad, so the choice falls through to "c".
    void candidateOrder_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("environment first")
            << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("c") << QStringLiteral("a");
        QTest::newRow("bad environment, setting")
            << QStringLiteral("bad") << QStringLiteral("b") << QStringLiteral("c") << QStringLiteral("b");
        QTest::newRow("bundle last") << QString() << QStringLiteral("bad") << QStringLiteral("c")
                                     << QStringLiteral("c");
    }
    void candidateOrder()
    {
        QFETCH(QString, env);
        QFETCH(QString, setting);
        QFETCH(QString, bundle);
        QFETCH(QString, chosen);
        // The rows share these three folders: the first row creates them, and the later ones find
        // them and skip the copy.
        for (const QString &n : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            if (!QFileInfo::exists(shared.filePath(n)))
                ownSdk(n);
        QDir().mkpath(shared.filePath(QStringLiteral("bad")));
        // An empty name must stay empty, because filePath() of an empty name gives the shared
        // folder itself, which would then count as a candidate.
        const auto path = [&](const QString &n) { return n.isEmpty() ? QString() : shared.filePath(n); };
        qputenv("KELVARIS_ARDUINO_SDK", path(env).toLocal8Bit());
        QSettings().setValue(QStringLiteral("Arduino/sdkRoot"), path(setting));
        qputenv("KELVARIS_ARDUINO_BUNDLE", path(bundle).toLocal8Bit());
        QTemporaryDir dir;
        qputenv("KV_CLI_LOG", dir.filePath(QStringLiteral("log")).toLocal8Bit());
        qputenv("KV_CLI_STDOUT", "{}");
        ArduinoToolchain tc;
        QVERIFY(tc.isAvailable());
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QVERIFY(tc.listBoards());
        QVERIFY(waitCompleted(done).success);
        const QStringList argv = argvOf(readLog(dir.filePath(QStringLiteral("log"))).first());
        // The configuration path shows which candidate won: for the row "bad environment, setting"
        // it must lie in folder "b". These three arguments come before the command, so the command
        // itself starts at index 3, here and in environmentPerOperation().
        QCOMPARE(argv.mid(0, 3),
                 QStringList({QStringLiteral("--config-file"), path(chosen) + QStringLiteral("/arduino-cli.yaml"),
                              QStringLiteral("--no-color")}));
        QCOMPARE(argv.mid(3), QStringList({QStringLiteral("board"), QStringLiteral("list"), QStringLiteral("--json")}));
        // a folder chosen by the user is remembered; the constructor's choice is not
        QCOMPARE(QSettings().value(QStringLiteral("Arduino/sdkRoot")).toString(), path(setting));
        QVERIFY(tc.setSdkRoot(path(QStringLiteral("c"))));
        QCOMPARE(QSettings().value(QStringLiteral("Arduino/sdkRoot")).toString(), path(QStringLiteral("c")));
    }

    // Follows one waiting request from its acceptance to its result. There is a single waiting
    // place: the first call takes it and the second is refused without disturbing it.
    void queuedUntilPrepared()
    {
        QTemporaryDir home;
        qputenv("KELVARIS_ARDUINO_STATE_HOME", home.path().toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", kit.toLocal8Bit());
        qputenv("KV_CLI_STDOUT", R"({"detected_ports":[]})");
        ArduinoToolchain tc;
        QVERIFY(tc.isPreparing());
        // While preparing, the toolchain is busy and not yet available, but it still accepts one
        // request. Callers therefore cannot use isAvailable() alone to decide whether a call will
        // be taken.
        QVERIFY(tc.isBusy());
        QVERIFY(!tc.isAvailable());
        QSignalSpy out(&tc, &ArduinoToolchain::output);
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QSignalSpy ready(&tc, &ArduinoToolchain::sdkReady);
        QVERIFY(tc.listBoards());
        // The notice is emitted inside listBoards(), so it is there before the event loop runs.
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().first().toString(), QStringLiteral("Подготовка Arduino и библиотек…\n"));
        QVERIFY(done.isEmpty());
        // a second request while one waits is refused at once
        QVERIFY(!tc.listLibraries());
        QCOMPARE(done.size(), 1);
        // The refusal carries the name of the refused operation, "libraries", so a listener can
        // tell it from the waiting "boards" request.
        QCOMPARE(done.first().at(0).toString(), QStringLiteral("libraries"));
        QCOMPARE(done.first().at(2).toJsonObject(),
                 (QJsonObject{{QStringLiteral("error"),
                               QStringLiteral("Дождись подготовки Arduino и завершения текущего запроса.")}}));
        // Drops the refusal, so that waitCompleted() picks up the completion of the waiting
        // request.
        done.clear();
        const Completion c = waitCompleted(done);
        // By the time the waiting request completes, sdkReady has already been emitted, and just
        // once.
        QCOMPARE(ready.size(), 1);
        QVERIFY(ready.first().first().toBool());
        QCOMPARE(c.operation, QStringLiteral("boards"));
        QVERIFY(c.success);
        QVERIFY(c.result.value(QStringLiteral("detected_ports")).isArray());
        QVERIFY(tc.isAvailable());
        // The preparation also puts the KelvarisLed library into the user folder of the state
        // home; compileContextRules() relies on it being there.
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("user/libraries/KelvarisLed/library.properties"))).isFile());
    }

    // A request accepted during a preparation that then fails must still complete, with the reason
    // of that failure.
    void failedPreparationFailsTheQueued()
    {
        QTemporaryDir dir;
        // A separate copy, since the test spoils it and the shared kit has to stay whole.
        QVERIFY(makeKit(dir.filePath(QStringLiteral("kit"))));
        // break the kit's program after the manifest was written
        QFile::setPermissions(dir.filePath(QStringLiteral("kit/bin/arduino-cli")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // One appended line changes the program's content while its path and the manifest stay the
        // same, so the two no longer agree.
        QFile f(dir.filePath(QStringLiteral("kit/bin/arduino-cli")));
        QVERIFY(f.open(QIODevice::Append));
        f.write("# changed\n");
        // Closing writes the added bytes out before the toolchain looks at the file.
        f.close();
        qputenv("KELVARIS_ARDUINO_STATE_HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", dir.filePath(QStringLiteral("kit")).toLocal8Bit());
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QSignalSpy ready(&tc, &ArduinoToolchain::sdkReady);
        QVERIFY(tc.listCores());
        const Completion c = waitCompleted(done);
        QVERIFY(!ready.first().first().toBool());
        QCOMPARE(c.operation, QStringLiteral("cores"));
        // The whole object is compared: there is no exitCode, cancelled or timedOut as after a
        // run, because the program was not started for this request.
        QCOMPARE(c.result, (QJsonObject{{QStringLiteral("error"),
                                         QStringLiteral("Повреждён Arduino CLI в комплекте приложения.")}}));
        QCOMPARE(tc.lastError(), QStringLiteral("Повреждён Arduino CLI в комплекте приложения."));
    }

    void cancelWhilePreparing()
    {
        QTemporaryDir home;
        qputenv("KELVARIS_ARDUINO_STATE_HOME", home.path().toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", kit.toLocal8Bit());
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QSignalSpy ready(&tc, &ArduinoToolchain::sdkReady);
        // Accepted although the paths are made up: a waiting upload is not checked against the
        // disk at this point.
        QVERIFY(tc.upload(QStringLiteral("/nowhere/s"), QStringLiteral("uno"), QStringLiteral("/dev/null"),
                          QStringLiteral("/nowhere/b")));
        tc.cancel();
        // Cancelling a waiting request completes it inside cancel(), and the result has no exit
        // code, since nothing ran.
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(0).toString(), QStringLiteral("upload"));
        QCOMPARE(done.first().at(2).toJsonObject(),
                 (QJsonObject{{QStringLiteral("cancelled"), true},
                              {QStringLiteral("error"), QStringLiteral("Операция Arduino остановлена.")}}));
        // cancel() drops the waiting request but leaves the preparation going, so the toolchain
        // can still become ready.
        QVERIFY(tc.isPreparing());
        QVERIFY(ready.wait(60000));
        QCOMPARE(done.size(), 1); // nothing ran after the preparation
    }

    // Destruction in the middle of the preparation must neither report the waiting request nor
    // leave work files behind.
    void destroyedWhilePreparing()
    {
        QTemporaryDir home;
        qputenv("KELVARIS_ARDUINO_STATE_HOME", home.path().toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", kit.toLocal8Bit());
        auto tc = std::make_unique<ArduinoToolchain>();
        // The spy outlives the toolchain; its recorded signals stay readable after reset().
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        QVERIFY(tc->listBoards());
        tc.reset(); // joins the thread; no completion for the queued call
        QCOMPARE(done.size(), 0);
        // The name filter needs QDir::Hidden, because names that begin with a dot are left out of
        // a listing otherwise.
        QVERIFY(QDir(home.path()).entryList({QStringLiteral(".prepare-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    }

    // expected is the complete result, so a missing or surplus key fails the row. The rows also
    // fix the order in which the error text is chosen: the tool's own "error" first, then the
    // trimmed stderr, then a message made from the exit code.
    void resultShaping_data()
    {
        QTest::addColumn<QByteArray>("stdoutText");
        QTest::addColumn<QByteArray>("stderrText");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QJsonObject>("expected");
        // A result is a JSON object, so a top-level array has to go under a key: [1,2] becomes
        // items: [1,2], next to the three status keys.
        QTest::newRow("array under items") << QByteArray("[1,2]") << QByteArray() << 0
                                           << QJsonObject{{QStringLiteral("items"), QJsonArray{1, 2}},
                                                          {QStringLiteral("exitCode"), 0},
                                                          {QStringLiteral("cancelled"), false},
                                                          {QStringLiteral("timedOut"), false}};
        // Text that is not JSON adds nothing to the result, and with exit code 0 it is not an
        // error either.
        QTest::newRow("not json") << QByteArray("hello") << QByteArray() << 0
                                  << QJsonObject{{QStringLiteral("exitCode"), 0},
                                                 {QStringLiteral("cancelled"), false},
                                                 {QStringLiteral("timedOut"), false}};
        // stderr is kept exactly as written, spaces and line break included; trimming applies to
        // the copy under error.
        QTest::newRow("stderr trimmed") << QByteArray() << QByteArray("  broken board \n") << 2
                                        << QJsonObject{{QStringLiteral("exitCode"), 2},
                                                       {QStringLiteral("cancelled"), false},
                                                       {QStringLiteral("timedOut"), false},
                                                       {QStringLiteral("stderr"), QStringLiteral("  broken board \n")},
                                                       {QStringLiteral("error"), QStringLiteral("broken board")}};
        // With both streams empty there is no stderr key, and the error is built from the code: 7
        // gives a text ending in "код 7.".
        QTest::newRow("no text") << QByteArray() << QByteArray() << 7
                                 << QJsonObject{
                                        {QStringLiteral("exitCode"), 7},
                                        {QStringLiteral("cancelled"), false},
                                        {QStringLiteral("timedOut"), false},
                                        {QStringLiteral("error"), QStringLiteral("Ошибка Arduino CLI, код 7.")}};
        // stderr holds "x", but the error found in the JSON wins over it; "x" is still kept under
        // stderr.
        QTest::newRow("tool's own error")
            << QByteArray(R"({"error":"Platform not found"})") << QByteArray("x") << 1
            << QJsonObject{{QStringLiteral("exitCode"), 1},
                           {QStringLiteral("cancelled"), false},
                           {QStringLiteral("timedOut"), false},
                           {QStringLiteral("stderr"), QStringLiteral("x")},
                           {QStringLiteral("error"), QStringLiteral("Platform not found")}};
    }
    void resultShaping()
    {
        QFETCH(QByteArray, stdoutText);
        QFETCH(QByteArray, stderrText);
        QFETCH(int, exitCode);
        QFETCH(QJsonObject, expected);
        // An own SDK needs no preparation, so the request goes straight to the program and the
        // variables below act on that very run.
        qputenv("KELVARIS_ARDUINO_SDK", ownSdk(QStringLiteral("own")).toLocal8Bit());
        qputenv("KV_CLI_STDOUT", stdoutText);
        qputenv("KV_CLI_STDERR", stderrText);
        qputenv("KV_CLI_EXIT", QByteArray::number(exitCode));
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QVERIFY(tc.listCores());
        const Completion c = waitCompleted(done);
        QCOMPARE(c.operation, QStringLiteral("cores"));
        // For these rows success follows the exit code: the row with unreadable output succeeds,
        // while the one with valid JSON and code 1 fails.
        QCOMPARE(c.success, exitCode == 0);
        QCOMPARE(c.result, expected);
        // waitCompleted() has taken its completion out of the spy, so anything left here would be
        // a second completion for the same request.
        QVERIFY(done.isEmpty());
    }

    void busyRefusalCompletesFirst()
    {
        qputenv("KELVARIS_ARDUINO_SDK", ownSdk(QStringLiteral("own")).toLocal8Bit());
        // Keeps the first operation running long enough for the second call to meet a busy
        // toolchain.
        qputenv("KV_CLI_SLEEP_MS", "300");
        qputenv("KV_CLI_STDERR", "tool broke");
        qputenv("KV_CLI_EXIT", "2");
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QVERIFY(tc.listBoards());
        QVERIFY(tc.isBusy());
        QVERIFY(!tc.listLibraries());
        QCOMPARE(done.size(), 1);
        // The text differs from the one in queuedUntilPrepared(): here an operation is running,
        // there the preparation was still under way.
        QCOMPARE(done.first().at(2).toJsonObject().value(QStringLiteral("error")).toString(),
                 QStringLiteral("Уже выполняется операция Arduino. Останови монитор перед сборкой или загрузкой."));
        // lastError() follows the latest failure: first it holds the refusal, then "tool broke"
        // once the running operation ends. The result of the running operation must not pick up
        // the refusal's text.
        QCOMPARE(tc.lastError(),
                 QStringLiteral("Уже выполняется операция Arduino. Останови монитор перед сборкой или загрузкой."));
        done.clear();
        // the running operation keeps its own error
        const Completion c = waitCompleted(done);
        QCOMPARE(c.operation, QStringLiteral("boards"));
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(), QStringLiteral("tool broke"));
        QCOMPARE(tc.lastError(), QStringLiteral("tool broke"));
    }

    // Each of these six letters takes two bytes in UTF-8, so a piece of output can end in the
    // middle of a letter. The first half has to be held until the second arrives.
    void splitCharactersArriveWhole()
    {
        qputenv("KELVARIS_ARDUINO_SDK", ownSdk(QStringLiteral("own")).toLocal8Bit());
        qputenv("KV_CLI_STDERR", "Привет");
        qputenv("KV_CLI_TRICKLE", "1");
        ArduinoToolchain tc;
        QSignalSpy out(&tc, &ArduinoToolchain::output);
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QVERIFY(tc.listBoards());
        waitCompleted(done);
        QString all;
        for (const QList<QVariant> &o : out) {
            // A piece decoded on its own would turn half a letter into the replacement character.
            QVERIFY(!o.first().toString().contains(QChar::ReplacementCharacter));
            all += o.first().toString();
        }
        QCOMPARE(all, QStringLiteral("Привет"));
        // More than one output signal shows that the text did come in pieces; had it come whole,
        // the checks above would prove nothing.
        QVERIFY(out.size() > 1);
    }

    void environmentPerOperation()
    {
        Prepared p;
        prepare(p);
        QVERIFY(p.ok);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log"));
        // Set after the preparation has finished, so nothing from before the first operation can
        // be in the log and the count of two below holds.
        qputenv("KV_CLI_LOG", log.toLocal8Bit());
        qputenv("KV_CLI_STDOUT", "{}");
        QSignalSpy done(p.tc.get(), &ArduinoToolchain::completed);
        QVERIFY(p.tc->listBoards());
        waitCompleted(done);
        // The extension in capitals must be accepted, and the path must reach the program
        // unchanged.
        const QString zip = dir.filePath(QStringLiteral("Lib.ZIP"));
        // Two bytes are not a usable archive, yet the request is accepted; the log shows the path
        // being handed on to the program.
        writeFile(zip, "PK");
        QVERIFY(p.tc->installLibraryZip(zip));
        waitCompleted(done);
        const QList<QJsonObject> lines = readLog(log);
        QCOMPARE(lines.size(), 2);
        const QJsonObject env = lines[0].value(QStringLiteral("env")).toObject();
        QCOMPARE(env.value(QStringLiteral("ARDUINO_DIRECTORIES_USER")).toString(),
                 p.home.filePath(QStringLiteral("user")));
        QCOMPARE(env.value(QStringLiteral("ARDUINO_DIRECTORIES_DOWNLOADS")).toString(),
                 p.home.filePath(QStringLiteral("staging")));
        QVERIFY(env.value(QStringLiteral("ARDUINO_DIRECTORIES_DATA")).toString().endsWith(QStringLiteral("/data")));
        // The permission to install from a zip belongs to that one operation and must not show up
        // in an ordinary board list.
        QVERIFY(!env.contains(QStringLiteral("ARDUINO_LIBRARY_ENABLE_UNSAFE_INSTALL")));
        QCOMPARE(lines[1]
                     .value(QStringLiteral("env"))
                     .toObject()
                     .value(QStringLiteral("ARDUINO_LIBRARY_ENABLE_UNSAFE_INSTALL"))
                     .toString(),
                 QStringLiteral("true"));
        QCOMPARE(argvOf(lines[1]).mid(3), QStringList({QStringLiteral("lib"), QStringLiteral("install"),
                                                       QStringLiteral("--zip-path"), zip, QStringLiteral("--json")}));

        // an own SDK gets no directory variables
        qputenv("KELVARIS_ARDUINO_SDK", ownSdk(QStringLiteral("own")).toLocal8Bit());
        // The constructor reads the variable, so a second toolchain is needed; p.tc keeps the SDK
        // it was made with.
        ArduinoToolchain own;
        QSignalSpy ownDone(&own, &ArduinoToolchain::completed);
        QVERIFY(own.listBoards());
        waitCompleted(ownDone);
        // The log is appended to, so the newest run is the last line, after the two made with the
        // kit.
        const QJsonObject ownEnv = readLog(log).last().value(QStringLiteral("env")).toObject();
        QVERIFY(!ownEnv.contains(QStringLiteral("ARDUINO_DIRECTORIES_USER")));
    }

    void timeLimits()
    {
        qputenv("KELVARIS_ARDUINO_SDK", ownSdk(QStringLiteral("own")).toLocal8Bit());
        // Far longer than both scaled limits, so it is the limit that ends each run and not the
        // program.
        qputenv("KV_CLI_SLEEP_MS", "3000");
        studio::arduino::setWaitScale(0.0005); // 180 s -> 90 ms, 15 s -> 8 ms
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QVERIFY(tc.listCores()); // the default limit
        Completion c = waitCompleted(done);
        QVERIFY(!c.success);
        // A run stopped by its limit is marked by timedOut and has its own error text, in place of
        // the one made from an exit code.
        QVERIFY(c.result.value(QStringLiteral("timedOut")).toBool());
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Превышено время ожидания Arduino CLI."));
        // a limit of 15 s for the board list
        QVERIFY(tc.listBoards());
        // The same object took a new request after a timeout, so the stopped run no longer keeps
        // it busy.
        c = waitCompleted(done);
        QVERIFY(c.result.value(QStringLiteral("timedOut")).toBool());
    }

    void cancelRunning()
    {
        qputenv("KELVARIS_ARDUINO_SDK", ownSdk(QStringLiteral("own")).toLocal8Bit());
        qputenv("KV_CLI_SLEEP_MS", "5000");
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QVERIFY(tc.listLibraries());
        // Called straight after the start, before any event is handled; without it the program
        // would sleep for five seconds.
        tc.cancel();
        const Completion c = waitCompleted(done);
        // The result is awaited through the event loop here, unlike a waiting request, for which
        // cancelWhilePreparing() sees the completion inside cancel(). The error text is the same
        // in both cases.
        QVERIFY(c.result.value(QStringLiteral("cancelled")).toBool());
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(), QStringLiteral("Операция Arduino остановлена."));
        QVERIFY(!tc.isBusy());
        tc.cancel(); // idle: nothing
        QVERIFY(done.isEmpty());
    }

    void programThatCannotStart()
    {
        const QString root = ownSdk(QStringLiteral("nostart"));
        // an executable file that the system cannot run
        QFile::remove(root + QStringLiteral("/bin/arduino-cli"));
        // The file exists and may be executed, so the folder passes as an SDK, but its first line
        // names an interpreter that is not there and the system refuses to start it.
        writeFile(root + QStringLiteral("/bin/arduino-cli"), "#!/nonexistent/interpreter\n");
        QFile::setPermissions(root + QStringLiteral("/bin/arduino-cli"),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("KELVARIS_ARDUINO_SDK", root.toLocal8Bit());
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        // The call still returns true: a program that cannot start is reported through completed,
        // not through the return value.
        QVERIFY(tc.listBoards());
        const Completion c = waitCompleted(done);
        QVERIFY(!c.success);
        // toInt() gives 0 for a missing key, so -1 proves that the key is there. It stands for a
        // program that never ran.
        QCOMPARE(c.result.value(QStringLiteral("exitCode")).toInt(), -1);
        QVERIFY(!c.result.value(QStringLiteral("error")).toString().isEmpty());
        // A failed start must be reported just once.
        QVERIFY(done.isEmpty());
    }

    // An empty fqbn means the board is not known. Names are matched without regard to case or
    // outer spaces, so " Uno " gives arduino:avr:uno.
    void boards_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("fqbn");
        QTest::newRow("uno") << QStringLiteral(" Uno ") << QStringLiteral("arduino:avr:uno");
        QTest::newRow("arduino.uno-r3") << QStringLiteral("arduino.uno-r3") << QStringLiteral("arduino:avr:uno");
        QTest::newRow("arduino-nano") << QStringLiteral("Arduino-Nano")
                                      << QStringLiteral("arduino:avr:nano:cpu=atmega328");
        // A full name without a processor is completed too, so the short and the full name of a
        // Nano lead to the same value; the mega rows expect the same.
        QTest::newRow("nano fqbn") << QStringLiteral("arduino:avr:nano")
                                   << QStringLiteral("arduino:avr:nano:cpu=atmega328");
        QTest::newRow("nano-old") << QStringLiteral("nano-old-bootloader")
                                  << QStringLiteral("arduino:avr:nano:cpu=atmega328old");
        QTest::newRow("mega") << QStringLiteral("MEGA-2560") << QStringLiteral("arduino:avr:mega:cpu=atmega2560");
        QTest::newRow("mega fqbn") << QStringLiteral("arduino:avr:mega")
                                   << QStringLiteral("arduino:avr:mega:cpu=atmega2560");
        // An unknown board gives an empty string, not a default board.
        QTest::newRow("leonardo") << QStringLiteral("leonardo") << QString();
        // Both prefixes come off in turn: "arduino.arduino-uno" becomes "arduino-uno" and then
        // "uno".
        QTest::newRow("both prefixes") << QStringLiteral("arduino.arduino-uno") << QStringLiteral("arduino:avr:uno");
    }
    void boards()
    {
        QFETCH(QString, board);
        QFETCH(QString, fqbn);
        QCOMPARE(studio::arduino::fqbnForBoard(board), fqbn);
    }

    // The context is a text that stays equal while nothing that matters to a build has changed. An
    // empty text means that no context can be given for the present state.
    void compileContextRules()
    {
        Prepared p;
        prepare(p);
        QVERIFY(p.ok);
        const QString first = p.tc->compileContext();
        // 64 characters is the length of a SHA-256 written in hex; the second call must repeat the
        // value exactly.
        QCOMPARE(first.size(), 64);
        QCOMPARE(p.tc->compileContext(), first);
        // touching a packages file changes it
        const QString data =
            QJsonDocument::fromJson(
                readFile(p.home.filePath(
                    QStringLiteral("arduino-cli-")
                    + QJsonDocument::fromJson(readFile(kit + QStringLiteral("/KELVARIS_BUNDLED_SDK.json")))
                          .object()
                          .value(QStringLiteral("bundleId"))
                          .toString()
                          .left(24)
                    + QStringLiteral(".yaml"))))
                .object()
                .value(QStringLiteral("directories"))
                .toObject()
                .value(QStringLiteral("data"))
                .toString();
        // The data folder was read from the configuration the preparation wrote, whose name holds
        // the first 24 characters of the bundleId. That yaml file is written as JSON, which is why
        // QJsonDocument can read it.
        const QString boards = data + QStringLiteral("/packages/arduino/hardware/avr/1.8.8/boards.txt");
        QFile f(boards);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The content stays the same and just the modification time moves, by a full hour, so the
        // change shows however coarse the file system's clock is.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        const QString touched = p.tc->compileContext();
        QCOMPARE(touched.size(), 64);
        QVERIFY(touched != first);

        // GCC takes extra header folders from CPATH and extra library folders from LIBRARY_PATH.
        // Either can change a build from outside the SDK, so the context is empty while one is
        // set.
        qputenv("CPATH", "/usr/include");
        QVERIFY(p.tc->compileContext().isEmpty());
        qunsetenv("CPATH");
        qputenv("LIBRARY_PATH", "/usr/lib");
        QVERIFY(p.tc->compileContext().isEmpty());
        qunsetenv("LIBRARY_PATH");
        // Comparing with touched, and not merely checking for some text, shows that the two
        // refusals left no trace.
        QCOMPARE(p.tc->compileContext(), touched);

        const QString libs = p.home.filePath(QStringLiteral("user/libraries"));
        // A link among the libraries makes the context empty, even though its target lies in the
        // same folder.
        QVERIFY(QFile::link(libs + QStringLiteral("/KelvarisLed"), libs + QStringLiteral("/Alias")));
        QVERIFY(p.tc->compileContext().isEmpty());
        // Removes the link itself; the KelvarisLed folder it points to stays.
        QFile::remove(libs + QStringLiteral("/Alias"));
        // An empty hardware folder in the user directory is already enough to withhold the
        // context.
        QVERIFY(QDir().mkpath(p.home.filePath(QStringLiteral("user/hardware"))));
        QVERIFY(p.tc->compileContext().isEmpty());
        QDir(p.home.filePath(QStringLiteral("user/hardware"))).removeRecursively();
        // With the link and the folder gone a context is given again; its value is not compared
        // with the earlier one.
        QVERIFY(!p.tc->compileContext().isEmpty());
    }

    void directoryFingerprintLimit()
    {
        QTemporaryDir dir;
        // 19999 files and their folder: 20000 entries pass, one more fails
        const QString root = dir.filePath(QStringLiteral("t"));
        QDir().mkpath(root + QStringLiteral("/sub"));
        // The root itself does not count: 19999 files plus "sub" make exactly 20000. Each QFile
        // closes at the end of its turn, so the loop does not pile up open files.
        for (int i = 0; i < 19999; ++i) {
            QFile f(root + QStringLiteral("/sub/f%1").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCryptographicHash h(QCryptographicHash::Sha256);
        QVERIFY(studio::arduino::directoryFingerprint(h, root));
        // Entry 20001, placed directly in the root, shows that the limit covers the whole tree and
        // not a single folder.
        QFile extra(root + QStringLiteral("/one-more"));
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.close();
        // A fresh hash for each call, since the object keeps adding to whatever it was fed before.
        QCryptographicHash h2(QCryptographicHash::Sha256);
        QVERIFY(!studio::arduino::directoryFingerprint(h2, root));
        QFile::remove(root + QStringLiteral("/one-more"));
        QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {root + QStringLiteral("/pipe")}) == 0);
        // The pipe had brought the count to 20001; removing one file returns it to 20000, so the
        // refusal below is due to the kind of file and not to the limit.
        QFile::remove(root + QStringLiteral("/sub/f0"));
        QCryptographicHash h3(QCryptographicHash::Sha256);
        QVERIFY(!studio::arduino::directoryFingerprint(h3, root)); // a special file
    }
};

// Makes a main() with a QCoreApplication, whose event loop the signals, timers and processes need,
// without a display. The moc file is included after it because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TestToolchainFrame)
#include "tst_ToolchainFrame.moc"
