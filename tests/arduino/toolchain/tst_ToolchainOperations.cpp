// Upload with its record checks (and for real: avrdude to a stand-in board on
// a pty), boards, libraries, cores and the serial monitor.
#include "arduino/toolchain/Fingerprints.h"

#include "ToolchainFixture.h"

#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using studio::arduino::ArduinoToolchain;
using namespace kvtest;

namespace {

// Flash bytes of an Intel HEX file: address -> byte.
QMap<int, quint8> parseHex(const QByteArray &text)
{
    // Record lines go in file order because the address of a data line depends on the last base
    // line before it. Record types other than 0, 2 and 4, such as the end record, add nothing to
    // the map.
    QMap<int, quint8> out;
    int base = 0;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        // Splitting on newlines leaves an empty piece after the last one, and indexing its bytes
        // below would run past the end, so only lines with a colon are decoded.
        if (!line.startsWith(':'))
            continue;
        // A decoded line holds count, two address bytes, type, data and checksum. For example,
        // :00000001FF gives count 0, address 0, type 1 and checksum FF.
        const QByteArray b = QByteArray::fromHex(line.mid(1));
        const int n = quint8(b[0]);
        // The casts to quint8 matter where char is signed: without them a byte of 0x80 would turn
        // into -128 and spoil the sum. Bytes 01 and 80 give address 0x0180, which is 384.
        const int addr = (quint8(b[1]) << 8) | quint8(b[2]);
        const int type = quint8(b[3]);
        // Data lands at base plus address. Type 2 scales its value by 16 and type 4 shifts it by
        // 16 bits, so a type 2 value of 0x1000 and a type 4 value of 0x0001 both give base 65536
        // for the data lines that follow.
        if (type == 0)
            for (int i = 0; i < n; ++i)
                out.insert(base + addr + i, quint8(b[4 + i]));
        else if (type == 2)
            base = ((quint8(b[4]) << 8) | quint8(b[5])) * 16;
        else if (type == 4)
            base = ((quint8(b[4]) << 8) | quint8(b[5])) << 16;
    }
    return out;
}

// A pseudo-terminal pair: the monitor opens the slave, the test the master.
struct PtyPair
{
    int master = -1;
    // Stays open as long as the pair does. On Linux a read from the master fails once the last
    // slave descriptor is closed, so this one keeps the pair usable before the monitor opens its
    // end and after it closes it.
    int slaveKeep = -1;
    QString slave;
    PtyPair()
    {
        // O_NOCTTY stops the terminal from becoming the controlling terminal of the test process,
        // here and when the slave is opened.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave can be opened only after grantpt and unlockpt have run on the master, so these
        // two calls come before the open below.
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
        slaveKeep = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        // Raw mode turns off echo and newline translation. Otherwise bytes written to the master
        // could be echoed back to it, and the five bytes of "ping\n" could arrive as six, with a
        // carriage return added.
        termios t;
        tcgetattr(slaveKeep, &t);
        cfmakeraw(&t);
        tcsetattr(slaveKeep, TCSANOW, &t);
        // The other flags are read first and kept. With O_NONBLOCK a read that finds no data
        // returns at once instead of hanging the test.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        ::close(slaveKeep);
        ::close(master);
    }
    // Collects until the wanted count is reached or the time is up, so the result may be shorter
    // than asked. It may also be longer, because one read takes up to 256 bytes.
    QByteArray readFor(int bytes, int timeoutMs)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < bytes && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(); // the process's input is written from the event loop
            pollfd p{master, POLLIN, 0};
            // Waits at most 50 ms at a time, so the event loop above gets regular turns even when
            // nothing arrives. A failed or empty read adds nothing, and the loop goes on until the
            // timeout.
            if (poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        return got;
    }
};

} // namespace

// One real compile in initTestCase supplies the sketch and build folder for the upload tests,
// which work on copies and may damage them freely. Tests start a request, then read its outcome
// from a spy on the completed signal. The own SDK folder is shared by all tests, so a test that
// installs into it must tidy up after itself.
class TestToolchainOperations : public QObject
{
    Q_OBJECT
    QTemporaryDir shared;
    QString own;
    // Given to the tests that let the toolchain prepare its SDK themselves, each with a fresh
    // state home. An empty value means no kit could be made, and then nothing in the class runs.
    QString kit;
    QString builtSketch; // a sketch compiled once with the Solo library
    QString builtFolder;

    std::unique_ptr<ArduinoToolchain> ownToolchain(const QString &log = QString())
    {
        // The variables are set before the toolchain is constructed, so it and the processes it
        // starts can see them from the beginning. Without a log path KV_CLI_LOG is left as it is.
        qputenv("KELVARIS_ARDUINO_SDK", own.toLocal8Bit());
        if (!log.isEmpty())
            qputenv("KV_CLI_LOG", log.toLocal8Bit());
        return std::make_unique<ArduinoToolchain>();
    }

    // A copy of the built sketch and build folder, the record's paths moved along.
    void copyBuild(const QString &to, QString *sketch, QString *build)
    {
        *sketch = to + QStringLiteral("/Blink");
        *build = to + QStringLiteral("/build");
        // Neither target exists yet, so cp makes it the copy itself rather than putting the copy
        // inside it. The call waits for cp to finish, which the read of the record below relies
        // on.
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), builtSketch, *sketch});
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), builtFolder, *build});
        QByteArray record = readFile(*build + QStringLiteral("/kelvaris-build.json"));
        // The record holds absolute paths. If they still pointed to the shared build, the copy
        // would look like the "hex elsewhere" case of uploadChecks and be refused.
        record.replace(builtFolder.toUtf8(), build->toUtf8());
        record.replace(builtSketch.toUtf8(), sketch->toUtf8());
        writeFile(*build + QStringLiteral("/kelvaris-build.json"), record);
    }

private slots:
    void initTestCase()
    {
        kit = startWithKit(shared);
        // A skip inside initTestCase makes Qt Test skip all the test functions of the class, not
        // only this one.
        if (kit.isEmpty())
            QSKIP("no AVR core (arduino-core-avr) for a kit");
        own = makeOwnSdk(shared.filePath(QStringLiteral("own")));
        // Solo has to be installed before the compile so that it gets into the build record with
        // version 3. The "library" change in uploadChecks later rewrites that entry to version 2.
        writeFile(own + QStringLiteral("/user/libraries/Solo/library.properties"), "name=Solo\nversion=3\n");
        writeFile(own + QStringLiteral("/user/libraries/Solo/src/Solo.h"), "#pragma once\n");
        builtSketch = makeSketch(shared.filePath(QStringLiteral("built")), QStringLiteral("Blink"), blinkSketch());
        builtFolder = shared.filePath(QStringLiteral("built/build"));
        qputenv("KV_CLI_REAL", standIn.toLocal8Bit());
        auto tc = ownToolchain();
        // The spy is connected before the call, so a completion sent while compile is still
        // running its first steps is not missed.
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        QVERIFY(tc->compile(builtSketch, QStringLiteral("uno"), builtFolder, {QStringLiteral("Solo")}, 0));
        QVERIFY(waitCompleted(done).success);
        cleanEnvironment();
    }
    // Qt Test calls this before each data row as well as before each plain test, so rows of one
    // table start from the same environment.
    void init() { cleanEnvironment(); }

    // The change column picks the damage done to the copied build, and an empty one leaves it
    // intact. An empty message means that the upload must start; otherwise it is the exact refusal
    // text.
    void uploadChecks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        const QString build = QStringLiteral("Перед загрузкой собери текущий проект для выбранной платы.");
        const QString sources = QStringLiteral("Плата или исходники изменились после сборки. Собери проект заново.");
        const QString libraries =
            QStringLiteral("Установленные библиотеки изменились после сборки. Собери проект заново.");
        const QString firmware = QStringLiteral("Файл прошивки изменён или отсутствует. Собери проект заново.");
        // The leading blank and the capital letter are deliberate: the passing row expects this to
        // end up as arduino:avr:uno, so the board name must be matched without regard to either.
        const QString uno = QStringLiteral(" Uno");
        QTest::newRow("unknown board") << QString() << QStringLiteral("due") << QStringLiteral("/dev/x")
                                       << QStringLiteral("Неизвестная Arduino-плата.");
        QTest::newRow("blank port") << QString() << uno << QStringLiteral("   ")
                                    << QStringLiteral("Выбери порт физической Arduino-платы.");
        QTest::newRow("no record") << QStringLiteral("norecord") << uno << QStringLiteral("/dev/x") << build;
        // A folder with the record's name counts as no record at all, so the message is the same
        // as for a missing file.
        QTest::newRow("record a folder") << QStringLiteral("recordfolder") << uno << QStringLiteral("/dev/x") << build;
        // Here the record file exists but yields nothing that matches the board or sources, so the
        // refusal speaks of changes since the build and not of a missing build.
        QTest::newRow("record not json") << QStringLiteral("notjson") << uno << QStringLiteral("/dev/x") << sources;
        QTest::newRow("other board") << QString() << QStringLiteral("mega") << QStringLiteral("/dev/x") << sources;
        QTest::newRow("sketch edited") << QStringLiteral("edited") << uno << QStringLiteral("/dev/x") << sources;
        QTest::newRow("library updated") << QStringLiteral("library") << uno << QStringLiteral("/dev/x") << libraries;
        QTest::newRow("context differs") << QStringLiteral("context") << uno << QStringLiteral("/dev/x") << libraries;
        QTest::newRow("hex rebuilt by hand") << QStringLiteral("hex") << uno << QStringLiteral("/dev/x") << firmware;
        QTest::newRow("hex deleted") << QStringLiteral("nohex") << uno << QStringLiteral("/dev/x") << firmware;
        // The recorded checksum fits the recorded file in this row, so what is left to refuse is
        // that the file lies outside the given build folder.
        QTest::newRow("hex elsewhere") << QStringLiteral("elsewhere") << uno << QStringLiteral("/dev/x") << firmware;
        // Blanks are ignored when deciding whether a port was chosen, yet the port is handed on
        // exactly as given, blanks included.
        QTest::newRow("passes, port untrimmed") << QString() << uno << QStringLiteral(" /dev/x ") << QString();
    }
    void uploadChecks()
    {
        QFETCH(QString, change);
        QFETCH(QString, board);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString sketch, build;
        copyBuild(dir.path(), &sketch, &build);
        const QString recordPath = build + QStringLiteral("/kelvaris-build.json");
        // Read before any damage is done, so the cases below can change single fields of a valid
        // record and write it back.
        QJsonObject record = studio::arduino::readBuildRecord(build);
        if (change == QLatin1String("norecord"))
            QFile::remove(recordPath);
        if (change == QLatin1String("recordfolder")) {
            // mkpath cannot make a folder where a file of that name stands, so the file goes
            // first.
            QFile::remove(recordPath);
            QDir().mkpath(recordPath);
        }
        if (change == QLatin1String("notjson"))
            writeFile(recordPath, "not json");
        // The added line is only a comment: the program stays the same, but the source text
        // differs, and that is enough to refuse the upload.
        if (change == QLatin1String("edited"))
            writeFile(sketch + QStringLiteral("/Blink.ino"), blinkSketch() + "// edited\n");
        if (change == QLatin1String("library")) {
            // Qt's JSON arrays and objects are values, so the changed entry has to be put back
            // into the array and the array back into the record before it is written.
            QJsonArray libs = record.value(QStringLiteral("libraries")).toArray();
            QJsonObject lib = libs.first().toObject();
            lib.insert(QStringLiteral("version"), QStringLiteral("2"));
            libs.replace(0, lib);
            record.insert(QStringLiteral("libraries"), libs);
            QVERIFY(studio::arduino::writeJsonFile(recordPath, record));
        }
        if (change == QLatin1String("context")) {
            record.insert(QStringLiteral("compileContext"), QStringLiteral("older setup"));
            QVERIFY(studio::arduino::writeJsonFile(recordPath, record));
        }
        // This is a well-formed HEX file with only an end record, so the refusal must come from
        // comparing it with the record and not from a broken format.
        if (change == QLatin1String("hex"))
            writeFile(build + QStringLiteral("/Blink.ino.hex"), ":00000001FF\n");
        if (change == QLatin1String("nohex"))
            QFile::remove(build + QStringLiteral("/Blink.ino.hex"));
        if (change == QLatin1String("elsewhere")) {
            // The checksum is taken from the other folder's file so that it is right for the new
            // path. Otherwise a checksum mismatch could hide whether the location is checked.
            record.insert(QStringLiteral("hex"), builtFolder + QStringLiteral("/Blink.ino.hex"));
            record.insert(QStringLiteral("hexSha256"),
                          studio::arduino::fileSha256(builtFolder + QStringLiteral("/Blink.ino.hex")));
            QVERIFY(studio::arduino::writeJsonFile(recordPath, record));
        }
        const QString log = dir.filePath(QStringLiteral("log"));
        qputenv("KV_CLI_STDOUT", "{}");
        auto tc = ownToolchain(log);
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        QSignalSpy out(tc.get(), &ArduinoToolchain::output);
        const bool started = tc->upload(sketch, board, port, build);
        QCOMPARE(started, message.isEmpty());
        if (!message.isEmpty()) {
            // Read straight after the call without running the event loop, so a refusal must be
            // reported before upload returns, and exactly once.
            QCOMPARE(done.size(), 1);
            QCOMPARE(done.first().at(0).toString(), QStringLiteral("upload"));
            QCOMPARE(done.first().at(2).toJsonObject(), (QJsonObject{{QStringLiteral("error"), message}}));
            QCOMPARE(out.first().first().toString(), message + QLatin1Char('\n'));
            // An empty log shows that the refusal came before any command was started.
            QVERIFY(readLog(log).isEmpty());
            return;
        }
        QVERIFY(waitCompleted(done).success);
        // The first three arguments are left out of the comparison; the rest must match in order.
        // The HEX file is named explicitly, and the port still has its blanks.
        QCOMPARE(argvOf(readLog(log).first()).mid(3),
                 QStringList({QStringLiteral("upload"), QStringLiteral("--fqbn"), QStringLiteral("arduino:avr:uno"),
                              QStringLiteral("--port"), port, QStringLiteral("--input-file"),
                              build + QStringLiteral("/Blink.ino.hex"), QStringLiteral("--verify"),
                              QStringLiteral("--json"), sketch}));
    }

    void uploadToBoard_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::newRow("written and verified") << false;
        QTest::newRow("a bit flipped on read-back") << true;
    }
    void uploadToBoard()
    {
        QFETCH(bool, flip);
        if (QStandardPaths::findExecutable(QStringLiteral("avrdude")).isEmpty())
            QSKIP("avrdude is not installed");
        QTemporaryDir dir;
        QString sketch, build;
        copyBuild(dir.path(), &sketch, &build);
        const QString flash = dir.filePath(QStringLiteral("flash.bin"));
        QProcess board;
        QStringList args{QStringLiteral(KV_TEST_DATA_DIR "/stk500_board.py"), flash};
        if (flip)
            args << QStringLiteral("--flip");
        board.start(QStringLiteral("python3"), args);
        // The script prints the name of its port as its first line. Waiting for that line also
        // ensures the port exists before the upload tries to open it.
        QVERIFY(board.waitForReadyRead(10000));
        const QString port = QString::fromLocal8Bit(board.readLine()).trimmed();
        QVERIFY(port.startsWith(QStringLiteral("/dev/")));
        qputenv("KV_CLI_REAL", standIn.toLocal8Bit());
        auto tc = ownToolchain();
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        QVERIFY(tc->upload(sketch, QStringLiteral("uno"), port, build));
        const Completion c = waitCompleted(done, 60000);
        // The board process is ended before its flash file is read, so the file can no longer
        // change under the comparison.
        board.kill();
        board.waitForFinished(60000);
        // With a flipped bit the writing itself goes through and the fault shows only on
        // read-back. The upload must then fail and pass on the mismatch text in its error.
        if (flip) {
            QVERIFY(!c.success);
            QVERIFY2(
                c.result.value(QStringLiteral("error")).toString().contains(QStringLiteral("verification mismatch")),
                qPrintable(c.result.value(QStringLiteral("error")).toString()));
            return;
        }
        QVERIFY2(c.success, qPrintable(c.result.value(QStringLiteral("error")).toString()));
        const QByteArray image = readFile(flash);
        const QMap<int, quint8> hex = parseHex(readFile(build + QStringLiteral("/Blink.ino.hex")));
        // Without this check an empty map would let the loop below pass with nothing compared.
        QVERIFY(hex.size() > 500);
        // Only addresses named in the HEX file are compared, so what the flash holds elsewhere
        // does not matter.
        for (auto it = hex.begin(); it != hex.end(); ++it)
            QCOMPARE(quint8(image.at(it.key())), it.value());
    }

    // The call column selects the method, operation is the name expected in the completed signal,
    // and argv is the command after its first three arguments.
    void arguments_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("argv");
        QTest::newRow("boards") << QStringLiteral("boards") << QStringLiteral("boards")
                                << QStringList{QStringLiteral("board"), QStringLiteral("list"),
                                               QStringLiteral("--json")};
        QTest::newRow("libraries") << QStringLiteral("libraries") << QStringLiteral("libraries")
                                   << QStringList{QStringLiteral("lib"), QStringLiteral("list"),
                                                  QStringLiteral("--json")};
        // The lone "--" ends the options, so a query that starts with a dash is still taken as
        // text.
        QTest::newRow("search keeps blanks")
            << QStringLiteral("search") << QStringLiteral("search-libraries")
            << QStringList{QStringLiteral("lib"), QStringLiteral("search"), QStringLiteral("--json"),
                           QStringLiteral("--"), QStringLiteral(" wire ")};
        QTest::newRow("install with version") << QStringLiteral("install") << QStringLiteral("install-library")
                                              << QStringList{QStringLiteral("lib"), QStringLiteral("install"),
                                                             QStringLiteral("Name@1.2.3"), QStringLiteral("--json")};
        QTest::newRow("install bare") << QStringLiteral("install-bare") << QStringLiteral("install-library")
                                      << QStringList{QStringLiteral("lib"), QStringLiteral("install"),
                                                     QStringLiteral("Name"), QStringLiteral("--json")};
        QTest::newRow("cores") << QStringLiteral("cores") << QStringLiteral("cores")
                               << QStringList{QStringLiteral("core"), QStringLiteral("list"), QStringLiteral("--json")};
        QTest::newRow("core version") << QStringLiteral("core") << QStringLiteral("install-core")
                                      << QStringList{QStringLiteral("core"), QStringLiteral("install"),
                                                     QStringLiteral("arduino:avr@1.8.6"), QStringLiteral("--json")};
        QTest::newRow("core bare") << QStringLiteral("core-bare") << QStringLiteral("install-core")
                                   << QStringList{QStringLiteral("core"), QStringLiteral("install"),
                                                  QStringLiteral("arduino:avr"), QStringLiteral("--json")};
    }
    void arguments()
    {
        QFETCH(QString, call);
        QFETCH(QString, operation);
        QFETCH(QStringList, argv);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log"));
        qputenv("KV_CLI_STDOUT", "{}");
        auto tc = ownToolchain(log);
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        // Starts as false so that a call name matching no branch fails the test instead of passing
        // unnoticed.
        bool ok = false;
        if (call == QLatin1String("boards"))
            ok = tc->listBoards();
        else if (call == QLatin1String("libraries"))
            ok = tc->listLibraries();
        else if (call == QLatin1String("search"))
            ok = tc->searchLibraries(QStringLiteral(" wire "));
        else if (call == QLatin1String("install"))
            ok = tc->installLibrary(QStringLiteral("Name"), QStringLiteral("1.2.3"));
        else if (call == QLatin1String("install-bare"))
            ok = tc->installLibrary(QStringLiteral("Name"), QString());
        else if (call == QLatin1String("cores"))
            ok = tc->listCores();
        else if (call == QLatin1String("core"))
            ok = tc->installCore(QStringLiteral("1.8.6"));
        else if (call == QLatin1String("core-bare"))
            ok = tc->installCore(QString());
        QVERIFY(ok);
        const Completion c = waitCompleted(done);
        QCOMPARE(c.operation, operation);
        QVERIFY(c.success);
        QCOMPARE(argvOf(readLog(log).first()).mid(3), argv);
    }

    // Columns a and b are the method's arguments in order. A leading "@" in a is a marker for a
    // path inside the temporary folder, which does not exist yet when the table is built.
    void refusals_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("message");
        const QString names = QStringLiteral("Укажи имя библиотеки и версию отдельно.");
        const QString port = QStringLiteral("Выбери последовательный порт и допустимую скорость.");
        // A name or version with a leading dash would be read as an option on the command line, so
        // it is refused.
        QTest::newRow("option name") << QStringLiteral("install") << QStringLiteral("-x") << QString() << names;
        // The "@" separates name from version in the command, so a name such as a@b would bring in
        // a version of its own.
        QTest::newRow("name with @") << QStringLiteral("install") << QStringLiteral("a@b") << QString() << names;
        QTest::newRow("option version") << QStringLiteral("install") << QStringLiteral("a") << QStringLiteral("-1")
                                        << names;
        QTest::newRow("blank name") << QStringLiteral("install") << QStringLiteral("  ") << QString() << names;
        // The two ZIP rows fail for opposite reasons: folder.zip has the right ending but is a
        // folder, while file.tar is a file with the wrong ending.
        QTest::newRow("zip folder") << QStringLiteral("zip") << QStringLiteral("@folder.zip") << QString()
                                    << QStringLiteral("Выбери ZIP-архив Arduino-библиотеки.");
        QTest::newRow("not a zip") << QStringLiteral("zip") << QStringLiteral("@file.tar") << QString()
                                   << QStringLiteral("Выбери ZIP-архив Arduino-библиотеки.");
        QTest::newRow("core with @") << QStringLiteral("core") << QStringLiteral("1@2") << QString()
                                     << QStringLiteral("Некорректная версия платформы.");
        QTest::newRow("core option") << QStringLiteral("core") << QStringLiteral("-v") << QString()
                                     << QStringLiteral("Некорректная версия платформы.");
        // The values 0 and 4000001 lie just outside the two ends of the accepted speeds.
        QTest::newRow("baud 0") << QStringLiteral("monitor") << QStringLiteral("/dev/x") << QStringLiteral("0") << port;
        QTest::newRow("baud 4000001") << QStringLiteral("monitor") << QStringLiteral("/dev/x")
                                      << QStringLiteral("4000001") << port;
        QTest::newRow("blank port") << QStringLiteral("monitor") << QStringLiteral(" ") << QStringLiteral("9600")
                                    << port;
        QTest::newRow("blank query") << QStringLiteral("search") << QStringLiteral("   ") << QString()
                                     << QStringLiteral("Введи название библиотеки.");
    }
    void refusals()
    {
        QFETCH(QString, call);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("file.tar")), "x");
        QDir().mkpath(dir.filePath(QStringLiteral("folder.zip")));
        // "@folder.zip" becomes the full path of folder.zip in this row's folder. The library row
        // "a@b" is untouched because its "@" is not at the start.
        if (a.startsWith(QLatin1Char('@')))
            a = dir.filePath(a.mid(1));
        auto tc = ownToolchain();
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        // Starts as true, the reverse of arguments(), so that an unmatched call name fails here as
        // well.
        bool ok = true;
        if (call == QLatin1String("install"))
            ok = tc->installLibrary(a, b);
        else if (call == QLatin1String("zip"))
            ok = tc->installLibraryZip(a);
        else if (call == QLatin1String("core"))
            ok = tc->installCore(a);
        else if (call == QLatin1String("monitor"))
            ok = tc->startMonitor(a, b.toInt());
        else if (call == QLatin1String("search"))
            ok = tc->searchLibraries(a);
        QVERIFY(!ok);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(2).toJsonObject(), (QJsonObject{{QStringLiteral("error"), message}}));
        // A refused request must not leave the toolchain busy, or later requests would be turned
        // away.
        QVERIFY(!tc->isBusy());
    }

    void libraryManagement()
    {
        QTemporaryDir home;
        qputenv("KELVARIS_ARDUINO_STATE_HOME", home.path().toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", kit.toLocal8Bit());
        qputenv("KV_CLI_REAL", standIn.toLocal8Bit());
        ArduinoToolchain tc;
        QSignalSpy ready(&tc, &ArduinoToolchain::sdkReady);
        // The requests below follow one another directly, so the SDK must be ready first; a
        // request made during preparation is only queued, as uploadQueuedWhilePreparing shows.
        QVERIFY(ready.wait(60000));
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QVERIFY(tc.searchLibraries(QStringLiteral("tone")));
        Completion c = waitCompleted(done);
        QVERIFY(c.success);
        QCOMPARE(c.result.value(QStringLiteral("libraries"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("latest"))
                     .toObject()
                     .value(QStringLiteral("version"))
                     .toString(),
                 QStringLiteral("1.1.0"));
        // The search has just named 1.1.0 as the latest, so asking for 1.0.0 proves that the given
        // version is used and not the newest.
        QVERIFY(tc.installLibrary(QStringLiteral("KelvarisTone"), QStringLiteral("1.0.0")));
        c = waitCompleted(done);
        QVERIFY2(c.success, qPrintable(c.result.value(QStringLiteral("error")).toString()));
        // Reads the version from the installed files in the state home, independently of what the
        // command reported.
        QCOMPARE(studio::arduino::readLibraryProperties(home.filePath(QStringLiteral("user/libraries/KelvarisTone")))
                     .value(QStringLiteral("version")),
                 QStringLiteral("1.0.0"));
        QVERIFY(tc.listLibraries());
        c = waitCompleted(done);
        QStringList installed;
        // Each entry is flattened to name@version so that one list comparison checks names,
        // versions, order and the absence of extras.
        for (const QJsonValue v : c.result.value(QStringLiteral("installed_libraries")).toArray())
            installed
                << v.toObject().value(QStringLiteral("library")).toObject().value(QStringLiteral("name")).toString()
                       + QLatin1Char('@')
                       + v.toObject()
                             .value(QStringLiteral("library"))
                             .toObject()
                             .value(QStringLiteral("version"))
                             .toString();
        // The kit's own libraries (our Servo among them) and the one installed.
        QCOMPARE(installed, QStringList({QStringLiteral("KelvarisLed@1.0.0"), QStringLiteral("KelvarisTone@1.0.0"),
                                         QStringLiteral("Servo@1.0.0")}));
        // The version is well formed, so the call is accepted and returns true. That it does not
        // exist comes out only in the completion, and the core listing after it shows that the
        // toolchain still takes requests.
        QVERIFY(tc.installLibrary(QStringLiteral("KelvarisTone"), QStringLiteral("9.9")));
        QVERIFY(!waitCompleted(done).success);
        QVERIFY(tc.listCores());
        c = waitCompleted(done);
        QCOMPARE(c.result.value(QStringLiteral("platforms"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("id"))
                     .toString(),
                 QStringLiteral("arduino:avr"));
    }

    // The entry column is the path under which library.properties is stored in the archive. The
    // other file is always in Zipped/src, so the refused archives also contain a proper entry.
    void zipInstall_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("ok");
        QTest::newRow("one library folder") << QStringLiteral("Zipped/library.properties") << true;
        QTest::newRow("parent path") << QStringLiteral("../evil/library.properties") << false;
        QTest::newRow("absolute path") << QStringLiteral("/tmp/evil/library.properties") << false;
    }
    void zipInstall()
    {
        QFETCH(QString, entry);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("lib.zip"));
        QProcess py;
        // Python's writestr stores the name as given, which makes the parent and absolute paths
        // possible. The doubled backslashes reach Python as \n inside its string, while the single
        // ones separate its statements.
        py.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr(sys.argv[2],'name=Zipped\\nversion=1\\n')\n"
                 "z.writestr('Zipped/src/Zipped.h','')\nz.close()"),
             zip, entry});
        QVERIFY(py.waitForFinished(10000) && py.exitCode() == 0);
        qputenv("KV_CLI_REAL", standIn.toLocal8Bit());
        const QString libs = own + QStringLiteral("/user/libraries");
        auto tc = ownToolchain();
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        // All rows are accepted at this point, since the call returns true even for bad entry
        // paths; those fail later, in the completion.
        QVERIFY(tc->installLibraryZip(zip));
        const Completion c = waitCompleted(done);
        QCOMPARE(c.success, ok);
        QCOMPARE(QFileInfo::exists(libs + QStringLiteral("/Zipped/library.properties")), ok);
        // Taken from user/libraries, "../evil" would land in user/evil, so that is where an
        // escaped file would show up.
        QVERIFY(!QFileInfo::exists(own + QStringLiteral("/user/evil")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil")));
        // Temporary install folders must be gone after success and failure alike. Their names
        // start with a dot, so without QDir::Hidden the listing would leave them out and the check
        // would prove nothing.
        QVERIFY(QDir(libs).entryList({QStringLiteral(".install-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
        // The libraries folder is shared between rows. If the first row's Zipped folder stayed,
        // the refused rows would find its library.properties and fail.
        QDir(libs + QStringLiteral("/Zipped")).removeRecursively();
    }

    void monitorBothWays()
    {
        PtyPair pty;
        qputenv("KV_CLI_REAL", standIn.toLocal8Bit());
        auto tc = ownToolchain();
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        QSignalSpy data(tc.get(), &ArduinoToolchain::monitorData);
        QSignalSpy out(tc.get(), &ArduinoToolchain::output);
        QVERIFY(!tc->writeMonitor("early"));
        QVERIFY(tc->startMonitor(pty.slave, 9600));
        QVERIFY(tc->isMonitoring());
        QCOMPARE(::write(pty.master, "hello", 5), 5);
        QTRY_VERIFY_WITH_TIMEOUT(!data.isEmpty(), 20000);
        // Serial data may arrive in several signals, for example "he" and "llo", so the pieces are
        // joined. The lambda is run again on each retry and sees what has come in since.
        const auto received = [&] {
            QByteArray all;
            for (const QList<QVariant> &d : data)
                all += d.first().toByteArray();
            return all;
        };
        QTRY_COMPARE_WITH_TIMEOUT(received(), QByteArray("hello"), 20000);
        QString texts;
        for (const QList<QVariant> &o : out)
            texts += o.first().toString();
        // The exact match shows that the received text also goes out through the output signal,
        // with no extra lines around it.
        QCOMPARE(texts, QStringLiteral("hello"));
        // other operations are refused while the monitor runs
        QVERIFY(!tc->listBoards());
        // The refused listing gets its own completion under its own name, while the monitor keeps
        // running and can still be written to.
        QCOMPARE(waitCompleted(done).operation, QStringLiteral("boards"));
        QVERIFY(tc->writeMonitor("ping\n"));
        // readFor runs the event loop while it waits; a plain blocking read would keep the text
        // from ever being sent to the monitor process.
        QCOMPARE(pty.readFor(5, 60000), QByteArray("ping\n"));
        // Ending the monitor this way gives a completion marked as cancelled, after which
        // isMonitoring is false and writing is refused again.
        tc->cancel();
        const Completion c = waitCompleted(done);
        QCOMPARE(c.operation, QStringLiteral("monitor"));
        QVERIFY(c.result.value(QStringLiteral("cancelled")).toBool());
        QVERIFY(!c.result.contains(QStringLiteral("items")));
        QVERIFY(!tc->isMonitoring());
        QVERIFY(!tc->writeMonitor("late"));
    }

    // Nothing here waits for sdkReady, so both uploads meet a toolchain that is still preparing.
    void uploadQueuedWhilePreparing()
    {
        QTemporaryDir home;
        qputenv("KELVARIS_ARDUINO_STATE_HOME", home.path().toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", kit.toLocal8Bit());
        ArduinoToolchain tc;
        QSignalSpy done(&tc, &ArduinoToolchain::completed);
        QSignalSpy out(&tc, &ArduinoToolchain::output);
        // an unknown board would be refused at once; queued, the tests wait
        QVERIFY(tc.upload(home.filePath(QStringLiteral("s")), QStringLiteral("due"), QString(),
                          home.filePath(QStringLiteral("b"))));
        QCOMPARE(out.first().first().toString(), QStringLiteral("Подготовка Arduino и библиотек…\n"));
        // Only one request can wait. The second is refused at once without disturbing the first,
        // so its completion arrives before that of the queued one.
        QVERIFY(!tc.upload(home.filePath(QStringLiteral("s")), QStringLiteral("uno"), QStringLiteral("p"),
                           home.filePath(QStringLiteral("b"))));
        QCOMPARE(waitCompleted(done).result.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Дождись подготовки Arduino и завершения текущего запроса."));
        // Once preparation is over the queued upload goes through the usual checks. The board is
        // judged first, so the empty port and the missing folders are not what it reports.
        const Completion c = waitCompleted(done);
        QCOMPARE(c.operation, QStringLiteral("upload"));
        QCOMPARE(c.result.value(QStringLiteral("error")).toString(), QStringLiteral("Неизвестная Arduino-плата."));
    }
};

// The guiless main creates a QCoreApplication, which gives the signals and processes an event loop
// without needing a display. The moc file is included below because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestToolchainOperations)
#include "tst_ToolchainOperations.moc"
