// The T2 builder runs: the runner against a stand-in script, and the real
// builder script compiling with arm-none-eabi-gcc into controller images.

#include "builds/T2cBuilder.h"
#include "connections/QueltaConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {

// init() points the builder at this folder before each test and each data row. A test that needs
// realFolder switches to it in its own body, and the next init() switches back.
const QString fakeFolder = QStringLiteral(KV_SOURCE_DIR "/tests/builds/t2c-fake");
const QString realFolder = QStringLiteral(KV_STAGE_DIR "/runtime/quelta/t2c");

// Text that is not a JSON object parses to an empty object here, so bad output shows up as a
// failed comparison of arguments in operationArguments() and not as a parse error.
QJsonObject echoed(const QString &output)
{
    return QJsonDocument::fromJson(output.toUtf8()).object();
}

} // namespace

// Two pieces of process-wide state steer these tests: the builder folder and the KV_FAKE_T2C
// variable, whose value picks how the script in fakeFolder behaves. init() sets both to known
// values, and tests override them afterwards. The tests named real* use the staged builder, and
// those that cross-compile skip when the toolchain or the firmware library is absent.
class TestT2cBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void runner_data();
    void runner();
    void timeOutEndsTheTools();
    void missingScript();
    void noInterpreter();
    void operationArguments_data();
    void operationArguments();
    void playLineEnds();
    void brickOutput_data();
    void brickOutput();
    void boardCatalogue();
    void starterProgram();
    void realBrick_data();
    void realBrick();
    void realBrickCompileError();
    void realVisualAndPlay();
};

void TestT2cBuilder::initTestCase()
{
    // The default QSettings constructor finds its store by organization and application name, so
    // both must be set before the removal below. The process id in the name keeps parallel runs
    // from sharing settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KelvarisTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_t2cbuilder-%1").arg(QCoreApplication::applicationPid()));
    // A process id can come round again, so an interpreter path left by an earlier run is dropped
    // before it can decide which Python the builder starts.
    QSettings().remove(QStringLiteral("tools/python"));
}

void TestT2cBuilder::init()
{
    setT2cBuilderFolderForTests(fakeFolder);
    // The variable outlives the test that sets it, so it goes back to "echo" each time.
    // operationArguments() relies on this mode: the script's reply carries the arguments and the
    // standard input it received.
    qputenv("KV_FAKE_T2C", "echo");
}

void TestT2cBuilder::runner_data()
{
    // Each row gives the script's mode, the limit handed to runT2cBuilder(), and the exact output
    // and message expected back. The 300 in the last row is meant to run out; the 20000 in the
    // others only has to be long enough.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    QTest::newRow("silent crash") << QByteArray("crash") << 20000 << QString()
                                  << QStringLiteral("Ошибка компиляции C/C++ для QUELTA.");
    // When the script gives its own reason, that text comes back unchanged. The general compile
    // error is for the rows on either side, where the script ends badly without a word.
    QTest::newRow("exit 1 with message") << QByteArray("fail") << 20000 << QString() << QStringLiteral("msg");
    QTest::newRow("non-zero exit, no message")
        << QByteArray("fail-silent") << 20000 << QString() << QStringLiteral("Ошибка компиляции C/C++ для QUELTA.");
    // Text on standard error is no failure by itself: with exit code 0 the output is returned and
    // the message is empty.
    QTest::newRow("stderr with exit 0") << QByteArray("stderr-ok") << 20000 << QStringLiteral("fine") << QString();
    QTest::newRow("time-out") << QByteArray("sleep") << 300 << QString()
                              << QStringLiteral("Компиляция C/C++ для QUELTA заняла слишком много времени.");
}

void TestT2cBuilder::runner()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, limit);
    QFETCH(QString, output);
    QFETCH(QString, error);
    qputenv("KV_FAKE_T2C", mode);
    // A non-empty start value proves that the runner overwrites the message on success too. In the
    // "stderr with exit 0" row the expected message is empty, so an untouched "stale" would fail.
    QString message = QStringLiteral("stale");
    QCOMPARE(runT2cBuilder({QStringLiteral("play"), QStringLiteral("x.c")}, {}, &message, limit), output);
    QCOMPARE(message, error);
}

// A run ended at its limit takes the tool it started and its temporary
// folder with it.
void TestT2cBuilder::timeOutEndsTheTools()
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.json"));
    qputenv("KV_FAKE_T2C", "compiler-hangs");
    // The script writes its report to this path, which lies in the test's own directory so that it
    // survives the removal of the builder's temporary folder.
    qputenv("KV_FAKE_T2C_REPORT", report.toUtf8());
    QString message;
    // The limit must be long enough for the script to start its tool and write the report before
    // it is ended; otherwise opening the report below fails.
    QVERIFY(runT2cBuilder({QStringLiteral("brick"), QStringLiteral("a.c"), QStringLiteral("a.bin")}, {}, &message, 3000)
                .isEmpty());
    QCOMPARE(message, QStringLiteral("Компиляция C/C++ для QUELTA заняла слишком много времени."));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject seen = QJsonDocument::fromJson(file.readAll()).object();
    const QString folder = seen.value(QStringLiteral("folder")).toString();
    // A report without this key would give an empty path, and an empty path does not exist either,
    // so the next check would pass without having tested anything.
    QVERIFY(!folder.isEmpty());
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    // Gone, or at most a zombie waiting for its new parent.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(seen.value(QStringLiteral("tool")).toInt()));
    // A process that is gone has no stat entry, so a failed open is the good outcome and needs no
    // further check.
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // search runs from the end. In "123 (gcc) Z 1" the last parenthesis is at index 8, and the
        // state letter two places on, at index 10.
        const qsizetype close = text.lastIndexOf(')');
        QVERIFY(close > 0);
        QCOMPARE(text.mid(close + 2, 1), QByteArray("Z"));
    }
}

void TestT2cBuilder::missingScript()
{
    QTemporaryDir empty;
    // The folder exists but holds no script, so the failure concerns the missing builder and not a
    // bad path.
    setT2cBuilderFolderForTests(empty.path());
    QString message;
    QVERIFY(runT2cBuilder({QStringLiteral("visual")}, "x", &message, 5000).isEmpty());
    QCOMPARE(message, QStringLiteral("В комплекте отсутствует компилятор C/C++ для QUELTA."));
    // The message pointer may be null, on a failing build as well.
    QVERIFY(buildT2cBrick(QStringLiteral("a.c"), empty.filePath(QStringLiteral("a.bin")), nullptr, QStringLiteral("T2"))
                .isEmpty());
}

void TestT2cBuilder::noInterpreter()
{
    // The path is stored where the builder looks up the chosen interpreter. The builder folder is
    // still the one from init(), so the missing Python is the only obstacle.
    QSettings().setValue(QStringLiteral("tools/python"), QStringLiteral("/no/such/python"));
    QString message;
    QVERIFY(t2cVisualSource(QStringLiteral("x"), &message, QStringLiteral("T2")).isEmpty());
    // Removed before the message is compared, because a failing QCOMPARE leaves the function at
    // once and the bad path would then spoil the tests that follow.
    QSettings().remove(QStringLiteral("tools/python"));
    QCOMPARE(message, QStringLiteral("Не найден выбранный Python: /no/such/python"));
}

void TestT2cBuilder::operationArguments_data()
{
    // The number selects a call in the switch of operationArguments(); the list is the complete
    // command line the script must see, in order.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stdinText");
    // t2cPlayProgram() takes no board, yet the script must receive one: it is always T2 for this
    // operation. The source travels as a path, so standard input stays empty.
    QTest::newRow("play") << 0 << QStringList{"play", "/p/a.c", "--board", "T2", "--language", "cpp"} << QString();
    QTest::newRow("visual") << 1 << QStringList{"visual", "--board", "W2"} << QStringLiteral("quelta.motor(1, 5)\n");
    // An empty language drops the whole --language option; passing it with an empty value would
    // fail the comparison. The source text goes in on standard input while the path is only an
    // argument.
    QTest::newRow("launcher, no language")
        << 2 << QStringList{"launcher", "/p/a.c", "--board", "T3"} << QStringLiteral("void task1(void) {}\n");
    // The Cyrillic letter checks that text outside ASCII reaches the script and comes back intact.
    QTest::newRow("launcher, language") << 3 << QStringList{"launcher", "/p/a.c", "--board", "T3", "--language", "c"}
                                        << QStringLiteral("// я\n");
}

void TestT2cBuilder::operationArguments()
{
    QFETCH(int, operation);
    QFETCH(QStringList, arguments);
    QFETCH(QString, stdinText);
    QString message = QStringLiteral("stale");
    QString output;
    switch (operation) {
    case 0: output = t2cPlayProgram(QStringLiteral("/p/a.c"), QStringLiteral("cpp"), &message); break;
    case 1: output = t2cVisualSource(stdinText, &message, QStringLiteral("W2")); break;
    case 2: output = t2cLauncherSource(QStringLiteral("/p/a.c"), stdinText, &message, QStringLiteral("T3"), {}); break;
    default:
        output =
            t2cLauncherSource(QStringLiteral("/p/a.c"), stdinText, &message, QStringLiteral("T3"), QStringLiteral("c"));
    }
    // Checked before the reply is parsed, so that a failed run is not mistaken for wrong
    // arguments.
    QVERIFY(message.isEmpty());
    const QJsonObject run = echoed(output);
    QStringList seen;
    for (const QJsonValue &v : run.value(QStringLiteral("args")).toArray())
        seen << v.toString();
    QCOMPARE(seen, arguments);
    QCOMPARE(run.value(QStringLiteral("stdin")).toString(), stdinText);
}

void TestT2cBuilder::playLineEnds()
{
    qputenv("KV_FAKE_T2C", "crlf");
    // The expected text ends its lines with a bare line feed but keeps the carriage return inside
    // the second line. Removing every \r would therefore fail here. The null message pointer is
    // allowed on success too.
    QCOMPARE(t2cPlayProgram(QStringLiteral("a.c"), QStringLiteral("c"), nullptr),
             QStringLiteral("# Kelvaris T2 Play\nline\rkept\n"));
}

void TestT2cBuilder::brickOutput_data()
{
    // The size is that of the returned bytes. In the silent row it is 0 although the message is
    // empty and the output file exists, so a caller cannot take an empty message as proof that it
    // got an image.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("imageSize");
    QTest::newRow("prints a line") << QByteArray("brick") << 8;
    QTest::newRow("prints nothing") << QByteArray("brick-silent") << 0;
}

void TestT2cBuilder::brickOutput()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, imageSize);
    qputenv("KV_FAKE_T2C", mode);
    QTemporaryDir dir;
    QString message = QStringLiteral("stale");
    // No a.c is ever written: in these modes the script needs only the path.
    const QByteArray image = buildT2cBrick(dir.filePath(QStringLiteral("a.c")), dir.filePath(QStringLiteral("a.bin")),
                                           &message, QStringLiteral("T2"));
    QCOMPARE(image.size(), imageSize);
    QVERIFY(message.isEmpty());
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("a.bin"))));
}

void TestT2cBuilder::boardCatalogue()
{
    setT2cBuilderFolderForTests(realFolder);
    const QJsonArray t2 = t2cBoardCommandsPath(QStringLiteral("T2"));
    QVERIFY(!t2.isEmpty());
    // The order of the catalogue counts, since the first entry is checked by name.
    QCOMPARE(t2.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("motorSetSpeed"));
    // An unknown board yields an empty array, which a caller can treat like a board without
    // commands.
    QVERIFY(t2cBoardCommandsPath(QStringLiteral("Z9")).isEmpty());
}

void TestT2cBuilder::starterProgram()
{
    // The prefix checked next takes 19 + 20 = 39 of these characters, line feeds included, which
    // leaves 22 for the rest of the starter. Any edit to the starter text has to update this
    // number.
    QCOMPARE(t2cDefaultSource().size(), 61);
    QVERIFY(t2cDefaultSource().startsWith(QStringLiteral("#define _TASK_1_ 1\n#include \"quelta.h\"\n")));
}

void TestT2cBuilder::realBrick_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("source");
    // The initialized static makes the program carry data as well as code, and the loop reads it
    // at run time.
    const QString c = QStringLiteral("#define _TASK_1_ 1\n#include \"quelta.h\"\n\nstatic int turns = 3;\n"
                                     "void task1(void) {\n    for (int i = 0; i < turns; ++i) {\n"
                                     "        motorSetSpeed(1, 50);\n        delayMs(200);\n    }\n"
                                     "    displayPrint(1, \"done\");\n}\n");
    // This one adds a global object with its own constructor and a const member function; extern
    // "C" keeps the name task1 unmangled for the linker.
    const QString cpp = QStringLiteral("#include \"quelta.h\"\n\nstruct Drive {\n    int port;\n"
                                       "    explicit Drive(int p) : port(p) {}\n"
                                       "    void go(int speed) const { motorSetSpeed(port, speed); }\n};\n"
                                       "static Drive left(2);\n\nextern \"C\" void task1(void) { left.go(40); }\n");
    // buildT2cBrick() is given no language, so the suffix of the file name is what tells C from
    // C++ in these rows.
    QTest::newRow("T2, C") << "T2"
                           << "prog.c" << c;
    QTest::newRow("W2, C") << "W2"
                           << "prog.c" << c;
    QTest::newRow("T3, C") << "T3"
                           << "prog.c" << c;
    QTest::newRow("T2, C++") << "T2"
                             << "prog.cpp" << cpp;
    QTest::newRow("T3, C++") << "T3"
                             << "prog.cpp" << cpp;
}

void TestT2cBuilder::realBrick()
{
    QFETCH(QString, board);
    QFETCH(QString, fileName);
    QFETCH(QString, source);
    if (QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc")).isEmpty()
        || !QFileInfo::exists(realFolder + QStringLiteral("/firmware/lib/libt2-firmware.a")))
        QSKIP("no ARM cross compiler or staged T2 firmware library in this build");
    setT2cBuilderFolderForTests(realFolder);
    QTemporaryDir dir;
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(source.toUtf8());
    // Closing flushes the buffered source; the compiler is another process and would otherwise
    // read an empty or partial file.
    file.close();
    QString message;
    const QByteArray image =
        buildT2cBrick(file.fileName(), dir.filePath(QStringLiteral("out/prog.bin")), &message, board);
    QVERIFY2(!image.isEmpty(), qPrintable(message));
    QVERIFY(message.isEmpty());
    QVERIFY(QueltaConnection::isAcceptableImage(image, board));
    // The other family's layout refuses it.
    QVERIFY(!QueltaConnection::isAcceptableImage(image, board == QLatin1String("T3") ? QStringLiteral("T2")
                                                                                     : QStringLiteral("T3")));
}

void TestT2cBuilder::realBrickCompileError()
{
    if (QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc")).isEmpty()
        || !QFileInfo::exists(realFolder + QStringLiteral("/firmware/lib/libt2-firmware.a")))
        QSKIP("no ARM cross compiler or staged T2 firmware library in this build");
    setT2cBuilderFolderForTests(realFolder);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("bad.c")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The empty argument sits on the third line of the source, which is the line the message must
    // name.
    file.write("#include \"quelta.h\"\nvoid task1(void) {\n    motorSetSpeed(1, )\n}\n");
    file.close();
    QString message;
    QVERIFY(buildT2cBrick(file.fileName(), dir.filePath(QStringLiteral("bad.bin")), &message, QStringLiteral("T2"))
                .isEmpty());
    // The pupil's file name and line number must come through unshifted, whatever the builder adds
    // around the source.
    QVERIFY2(message.contains(QStringLiteral("bad.c:3:")), qPrintable(message));
    // A failed build must not leave a file that could be taken for a finished image.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("bad.bin"))));
}

void TestT2cBuilder::realVisualAndPlay()
{
    setT2cBuilderFolderForTests(realFolder);
    QString message;
    // The comparison below is on the exact text. range(2) becomes a loop with the bound 2 and a
    // generated counter i0, and 0.5 seconds becomes 0.5 * 1000 = 500 milliseconds, so a change in
    // indentation or naming also breaks it.
    const QString c =
        t2cVisualSource(QStringLiteral("import time\nimport quelta\n\nfor _ in range(2):\n"
                                       "    quelta.motor(1, 50)\n    time.sleep(0.5)\nquelta.motor(1, 0)\n"),
                        &message, QStringLiteral("T2"));
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(c, QStringLiteral("#define _TASK_1_ 1\n#include \"quelta.h\"\n\nvoid task1(void) {\n"
                               "    for (int i0 = 0; i0 < 2; ++i0) {\n        motorSetSpeed(1, 50);\n"
                               "        delayMs(500u);\n    }\n    motorSetSpeed(1, 0);\n}\n"));
    // A call that cannot be translated gives no source at all, not a partial program, and the
    // message quotes the call.
    QVERIFY(t2cVisualSource(QStringLiteral("quelta.fly()\n"), &message, QStringLiteral("T2")).isEmpty());
    QVERIFY(message.contains(QStringLiteral("quelta.fly()")));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.c")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The play operation reads its program from a path, so the starter text has to be on disk and
    // closed first.
    file.write(t2cDefaultSource().toUtf8());
    file.close();
    const QString play = t2cPlayProgram(file.fileName(), QStringLiteral("c"), &message);
    QVERIFY(play.startsWith(QStringLiteral("# Kelvaris T2 Play\n")));
}

// Only a core application object is created, so the test needs no display. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestT2cBuilder)
#include "tst_t2cbuilder.moc"
