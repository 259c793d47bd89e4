// A Quelta program turned into a pending send: the block program's checks,
// a Python file read and checked, the T2 play script; the installation's
// check script under the real python3, the boxes through the prompt
// interface.

#include "connections/PythonRunner.h"
#include "connections/QueltaProgramSend.h"
#include "core/Prompts.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {

// Collects what the checks report, one list per channel. The order inside a channel is kept, the
// order between channels is not.
struct Seen
{
    QStringList status;
    QStringList output;
    QStringList label;
};

// The returned struct holds the addresses of the runner and the prompts, and its lambdas capture
// seen by reference, so all three must outlive every use of it. The number passed along with a
// status text is dropped.
QueltaSendChecks checksFor(PythonRunner &runner, Prompts &prompts, Seen &seen)
{
    QueltaSendChecks checks;
    checks.runner = &runner;
    checks.prompts = &prompts;
    checks.report.status = [&seen](const QString &t, int) { seen.status << t; };
    checks.report.output = [&seen](const QString &t) { seen.output << t; };
    checks.statusLabel = [&seen](const QString &t) { seen.label << t; };
    return checks;
}

} // namespace

class TestQueltaSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blocks_data();
    void blocks();
    void pythonRun();
    void t2Play();
};

void TestQueltaSend::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    // The process id gives each run settings of its own. Both names must be set before the first
    // default QSettings object, which finds its storage by them.
    QCoreApplication::setApplicationName(QStringLiteral("tst_queltasend-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
}

void TestQueltaSend::blocks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("request");
    QTest::addColumn<QStringList>("status");
    // An empty box means that no prompt may appear. Otherwise the text is the title, a line break
    // and the beginning of the message, because the rest may vary with the interpreter.
    QTest::addColumn<QString>("box"); // title and start of its text
    const QString ok = "from quelta import *\nforward(10)\n";
    QTest::newRow("compile") << 0 << "drive.py" << ok << false << QStringList{"Блок-схема проверена."} << "";
    // Mode 0 ends with the check and makes no request, so a name that could not be uploaded does
    // no harm here.
    QTest::newRow("compile ignores the name")
        << 0 << "bad name?.py" << ok << false << QStringList{"Блок-схема проверена."} << "";
    QTest::newRow("upload") << 1 << "drive.py" << ok << true << QStringList{"Загрузка «drive.py» на контроллер…"} << "";
    QTest::newRow("run") << 2 << "drive.py" << ok << true << QStringList() << "";
    // A source of blanks alone is answered in the status line; a syntax error or a refused name
    // opens a box instead.
    QTest::newRow("no blocks") << 1 << "drive.py"
                               << "  \n"
                               << false << QStringList{"В программе нет исполняемых блоков."} << "";
    QTest::newRow("syntax error") << 2 << "drive.py"
                                  << "if x\n"
                                  << false << QStringList() << "Python\nСинтаксическая ошибка: ";
    QTest::newRow("file name refused") << 1 << "a/b.py" << ok << false << QStringList()
                                       << "Файл для загрузки\nУкажи корректное имя Python-файла";
}

void TestQueltaSend::blocks()
{
    QFETCH(int, mode);
    QFETCH(QString, fileName);
    QFETCH(QString, source);
    QFETCH(bool, request);
    QFETCH(QStringList, status);
    QFETCH(QString, box);
    PythonRunner runner(nullptr);
    ScriptedPrompts prompts;
    Seen seen;
    // The first argument is a temporary, but the objects it points to are locals that live until
    // the end of the test.
    const auto result = prepareQueltaBlocksSend(checksFor(runner, prompts, seen), mode, "/work/p/drive.qlblocks",
                                                fileName, "T3", source);
    QCOMPARE(result.has_value(), request);
    QCOMPARE(seen.status, status);
    if (box.isEmpty())
        QVERIFY(prompts.requests().isEmpty());
    else
        QVERIFY2(prompts.texts().value(0).startsWith(box), qPrintable(prompts.texts().value(0)));
    // The blocks route reports a finished check on three channels in mode 0: status, output and
    // label.
    if (mode == 0 && !status.isEmpty()) {
        QCOMPARE(seen.output, QStringList{"Python: синтаксис проверен."});
        QCOMPARE(seen.label, QStringList{"Python: проверка завершена"});
    }
    // The comparison of has_value() with request above has already left the function on a
    // mismatch, so result can be dereferenced here.
    if (request) {
        QCOMPARE(result->path, QStringLiteral("/work/p/drive.qlblocks"));
        QCOMPARE(result->controller, QStringLiteral("T3"));
        // Modes 1 and 2 build the same request apart from this flag: 1 gives false, 2 gives true.
        QCOMPARE(result->play, mode == 2);
        QCOMPARE(result->uploadFileName(), fileName);
        QCOMPARE(result->source, source);
    }
}

void TestQueltaSend::pythonRun()
{
    PythonRunner runner(nullptr);
    ScriptedPrompts prompts;
    Seen seen;
    // One set of checks serves all three calls below, so seen.output gathers their messages in
    // call order.
    const QueltaSendChecks checks = checksFor(runner, prompts, seen);
    QTemporaryDir dir;
    QFile good(dir.filePath("main.py"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write("print('привет')\n");
    // Closing writes the buffered bytes out; without it the check could read an empty file.
    good.close();
    const auto request = prepareQueltaPythonRun(checks, good.fileName(), "W2");
    QVERIFY(request.has_value());
    // The Cyrillic text shows that the file's bytes are decoded as UTF-8 and reach the request
    // unchanged.
    QCOMPARE(request->source, QStringLiteral("print('привет')\n"));
    QVERIFY(request->play);
    QCOMPARE(request->uploadFileName(), QStringLiteral("main.py"));
    QCOMPARE(request->controller, QStringLiteral("W2"));

    QVERIFY(!prepareQueltaPythonRun(checks, dir.filePath("missing.py"), "W2"));
    QFile bad(dir.filePath("bad.py"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("while True\n");
    bad.close();
    // The loop head lacks its colon, so the file can be read but fails the syntax check.
    QVERIFY(!prepareQueltaPythonRun(checks, bad.fileName(), "W2"));
    // The good file adds nothing, the missing one adds its error string and the bad one its syntax
    // error: 0 + 1 + 1 = 2.
    QCOMPARE(seen.output.size(), 2);
    QVERIFY(!seen.output.at(0).isEmpty()); // the file's error string
    QVERIFY(seen.output.at(1).startsWith("Синтаксическая ошибка: "));
    // This route reports failures as output text, whereas the blocks route shows a box for a
    // syntax error.
    QVERIFY(prompts.requests().isEmpty());
}

void TestQueltaSend::t2Play()
{
    PythonRunner runner(nullptr);
    ScriptedPrompts prompts;
    Seen seen;
    const QueltaSendChecks checks = checksFor(runner, prompts, seen);
    // The last argument carries an error text from before this call; here it is null, and the
    // script has its heading line followed by a body.
    const auto request = prepareT2PlayRun(checks, "/p/robot.cpp", "# Kelvaris T2 Play\nrun()\n", QString());
    QVERIFY(request.has_value());
    // The uploaded name is fixed and does not follow robot.cpp.
    QCOMPARE(request->fileName, QStringLiteral("T2Play.py"));
    QCOMPARE(request->controller, QStringLiteral("T2"));
    QVERIFY(request->play);
    const QString refused = "Запуск через отладчик T2 недоступен. Проверь код. Для полной версии используй F6 и меню "
                            "контроллера.";
    QVERIFY(!prepareT2PlayRun(checks, "/p/robot.cpp", "# kelvaris t2 play\nrun()\n", "robot.cpp:3: ошибка"));
    // A heading with no line after it is refused even though no error text came with it.
    QVERIFY(!prepareT2PlayRun(checks, "/p/robot.cpp", "# Kelvaris T2 Play", QString()));
    // The first refusal writes the given error and then the general text, the second only the
    // general text, which makes three entries. The status line gets the general text alone, once
    // per refusal. The extra parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    QCOMPARE(seen.output, (QStringList{"robot.cpp:3: ошибка", refused, refused}));
    QCOMPARE(seen.status, (QStringList{refused, refused}));
}

QTEST_GUILESS_MAIN(TestQueltaSend)
#include "tst_queltasend.moc"
