// The EV3 Python route: the reply table against scripted stand-in scripts,
// the installation's lower.py on real programs, and the text helpers.

#include "Ev3VmRun.h"

#include "ev3vm/EV3Python.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ev3test;

namespace {

QString python()
{
    // Empty when the PATH holds no python3; initTestCase turns that into a failure before any
    // other test runs.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// A stand-in lowering script in a folder of its own.
struct FakeScript
{
    // Removed together with the object, so the object has to live until build() has returned.
    QTemporaryDir dir;
    explicit FakeScript(const QByteArray &body)
    {
        // Local to the constructor, so the file is flushed and closed before an interpreter reads
        // it. The body follows the import line directly and must be valid Python at the top level.
        QFile file(dir.filePath(QStringLiteral("lower.py")));
        if (file.open(QIODevice::WriteOnly))
            file.write("import sys, json, time\n" + body);
        EV3Python::setRuntimeFolderForTests(dir.path());
    }
    // Withdraws the override, so that no later test looks for lower.py in a folder that is already
    // deleted.
    ~FakeScript() { EV3Python::setRuntimeFolderForTests(QString()); }
};

// Points at the script in the source tree for as long as the object lives. KV_SOURCE_DIR has to be
// a string literal, as it is joined with its neighbour at compile time.
struct RealScript
{
    RealScript() { EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python")); }
    ~RealScript() { EV3Python::setRuntimeFolderForTests(QString()); }
};

} // namespace

class TestEV3Python : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the remaining tests if it fails, so they can use python()
    // without checking it.
    void initTestCase() { QVERIFY2(!python().isEmpty(), "python3 is needed"); }

    void replies_data()
    {
        // script is the body given to FakeScript, image says only whether bytecode must come out,
        // and the other columns are compared exactly with the fields of the result.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("cpp");
        // A reply with an error object is believed even though the script exits with 3. The
        // argument 3 replaces %1, and the line is passed on.
        QTest::newRow("error with any exit code") << QByteArray(
            "sys.stdin.read(); print(json.dumps({'error': {'message': 'Ошибка %1', 'arguments': [3], 'line': 7}})); sys.exit(3)")
                                                  << "Ошибка 3" << 7 << false << "";
        QTest::newRow("not json") << QByteArray("sys.stdin.read(); print('hello')")
                                  << "Модуль сборки Python для EV3 вернул некорректный ответ." << 0 << false << "";
        // The same reply with exit code 0 is accepted in "empty main" below, so here the exit code
        // alone makes the difference.
        QTest::newRow("exit 1 with main")
            << QByteArray("sys.stdin.read(); print(json.dumps({'main': []})); sys.exit(1)")
            << "Модуль сборки Python для EV3 вернул некорректный ответ." << 0 << false << "";
        QTest::newRow("neither main nor cpp")
            << QByteArray("sys.stdin.read(); print(json.dumps({'sensors': {}}))")
            << "Модуль сборки Python для EV3 вернул некорректный ответ." << 0 << false << "";
        // A native reply is no failure: error stays empty, there is no image, and line and reason
        // come from the "native" object.
        QTest::newRow("native") << QByteArray(
            "sys.stdin.read(); print(json.dumps({'cpp': 'int main() {}', 'native': {'line': 12, 'reason': 'R'}}))")
                                << "" << 12 << false << "int main() {}";
        // An empty program is still a program: it must give an image, and replies() runs it.
        QTest::newRow("empty main") << QByteArray("sys.stdin.read(); print(json.dumps({'main': []}))") << "" << 0
                                    << true << "";
        // An unknown statement kind, with an unknown expression inside it, does not fail the
        // build. The image must still run to its end.
        QTest::newRow("unknown kinds") << QByteArray(
            "sys.stdin.read(); print(json.dumps({'main': [{'kind': 'odd', 'body': [{'kind': 'expression', "
            "'expression': {'kind': 'weird'}}]}]}))")
                                       << "" << 0 << true << "";
        // The reply itself is well formed, and the failure comes from compiling it. The line is
        // that of the statement, because the call carries none of its own.
        QTest::newRow("compile error with line") << QByteArray(
            "sys.stdin.read(); print(json.dumps({'main': [{'kind': 'expression', 'line': 4, 'expression': "
            "{'kind': 'call', 'text': 'Nope'}}]}))")
                                                 << "команда Nope" << 4 << false << "";
        // Sleeps without reading its input or writing anything, for longer than the time limit.
        QTest::newRow("slow script") << QByteArray("time.sleep(5)")
                                     << "Разбор программы Python для EV3 превысил время ожидания." << 0 << false << "";
        // The whole reply is there and the output is closed, but the process lives on. The time
        // limit must therefore cover the exit of the script and not just the end of its output.
        QTest::newRow("slow after closing its output")
            << QByteArray("sys.stdin.read(); print(json.dumps({'main': []})); sys.stdout.close(); time.sleep(5)")
            << "Разбор программы Python для EV3 превысил время ожидания." << 0 << false << "";
        // 17 MiB of output must end as an invalid reply, not as a time-out or a hang.
        QTest::newRow("huge output") << QByteArray("sys.stdin.read(); sys.stdout.write('x' * (17 * 1024 * 1024))")
                                     << "Модуль сборки Python для EV3 вернул некорректный ответ." << 0 << false << "";
    }
    void replies()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        QFETCH(int, line);
        QFETCH(bool, image);
        QFETCH(QString, cpp);
        FakeScript fake(script);
        // Only the slow scripts meet the time limit, scaled down so the test does not wait 4 s.
        EV3Python::setTimeScaleForTests(QByteArray(QTest::currentDataTag()).startsWith("slow") ? 0.25 : 1.0);
        // An empty object stands for a project without any configuration, so whatever
        // r.configuration holds would come from the build.
        const EV3Python::BuildResult r = EV3Python::build(QStringLiteral("pass\n"), QJsonObject(), python(), 0);
        // Reset before the first comparison: a failing QCOMPARE leaves the function at once, and
        // the shorter limit would stay on for the following rows.
        EV3Python::setTimeScaleForTests(1.0);
        QCOMPARE(r.error, error);
        QCOMPARE(r.line, line);
        QCOMPARE(!r.image.isEmpty(), image);
        QCOMPARE(r.cpp, cpp);
        // Only the native row has C++, and its script gives the reason "R".
        if (!cpp.isEmpty())
            QCOMPARE(r.reason, QStringLiteral("R"));
        // A refused reply must leave no configuration behind. The compile error is exempt,
        // recognised by the first word of its message, as its reply was valid.
        if (!error.isEmpty() && !image && cpp.isEmpty() && !error.startsWith(QStringLiteral("команда")))
            QVERIFY(r.configuration.isEmpty());
        // Being non-empty is not enough: the image must also load and run.
        if (image) {
            Vm vm;
            QVERIFY(runImage(vm, r.image));
        }
    }

    void earlyFailures()
    {
        // Answers with the number of bytes it received, using the error text as the way back. This
        // shows what actually arrives on the script's input.
        FakeScript fake(
            "data = sys.stdin.buffer.read(); print(json.dumps({'error': {'message': '%1', 'arguments': [len(data)]}}))");
        // 262144 is 256 * 1024, the largest source accepted. It arrives complete and with nothing
        // added; one character more is refused with a message of its own.
        QCOMPARE(EV3Python::build(QString(262144, 'a'), QJsonObject(), python(), 0).error, QStringLiteral("262144"));
        QCOMPARE(EV3Python::build(QString(262145, 'a'), QJsonObject(), python(), 0).error,
                 QStringLiteral("Исходник Python для EV3 превышает 256 КиБ."));
        // An empty interpreter path gets its own message, which sends the user to the settings
        // instead of reporting a failed start.
        QCOMPARE(EV3Python::build(QStringLiteral("x"), QJsonObject(), QString(), 0).error,
                 QStringLiteral("Для сборки Python на EV3 выбери Python 3 на компьютере в настройках программы."));
        // Only the beginning is compared, because the rest is the reason for the failed start and
        // depends on the system.
        QVERIFY(EV3Python::build(QStringLiteral("x"), QJsonObject(), QStringLiteral("/nonexistent/python3"), 0)
                    .error.startsWith(QStringLiteral("Не удалось запустить Python: ")));
        // The interpreter is valid here, so the missing folder is the only thing that can fail.
        // The destructor of fake withdraws this override too.
        EV3Python::setRuntimeFolderForTests(fake.dir.filePath(QStringLiteral("missing")));
        QCOMPARE(EV3Python::build(QStringLiteral("x"), QJsonObject(), python(), 0).error,
                 QStringLiteral("Не найден модуль сборки Python для EV3."));
    }

    void onlyTheInstallationFolder()
    {
        // With no override the script is looked up beside the executable, not in the working
        // directory or the source tree.
        EV3Python::setRuntimeFolderForTests(QString());
        QCOMPARE(EV3Python::runtimeFile(QStringLiteral("lower.py")),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/runtime/ev3-python/lower.py"));
    }

    void sensorMerge()
    {
        // The script reports port 2, which the configuration already has, port 3 in two spellings,
        // and a key that is no number.
        FakeScript fake(
            "sys.stdin.read(); print(json.dumps({'main': [], 'sensors': {'2': 'ultrasonic', '3': 'touch', '03': 'color', 'x': 'ir'}}))");
        // The project says "color" for port 2 while the script says "ultrasonic"; the project's
        // entry must win.
        const QJsonObject cfg = QJsonDocument::fromJson(R"({"sensors": [{"port": 2, "type": "color"}]})").object();
        const EV3Python::BuildResult r = EV3Python::build(QStringLiteral("pass"), cfg, python(), 0);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const QJsonArray sensors = r.configuration.value("sensors").toArray();
        // One entry from the project, one for port 3 and one for "x". The reported port 2 and the
        // second spelling of port 3 add nothing.
        QCOMPARE(sensors.size(), 3);
        QCOMPARE(sensors[0].toObject().value("type").toString(), QStringLiteral("color"));
        // Keys come in the object's (sorted) order: "03" before "3", and the first one wins.
        QCOMPARE(sensors[1].toObject().value("port").toInt(), 3);
        QCOMPARE(sensors[1].toObject().value("type").toString(), QStringLiteral("color"));
        // "x" does not convert to a number, so it becomes port 0 and is kept as an entry.
        QCOMPARE(sensors[2].toObject().value("port").toInt(), 0);
    }

    void boundedReply()
    {
        // 120 loops inside each other, each adding an array and an object, so the JSON is about
        // 240 levels deep. It is well formed, and it is the depth that must be refused.
        QByteArray deep = "{\"main\": ";
        for (int i = 0; i < 120; ++i)
            deep += "[{\"kind\": \"while\", \"expression\": {\"kind\": \"boolean\", \"text\": \"true\"}, \"body\": ";
        deep += "[]";
        for (int i = 0; i < 120; ++i)
            deep += "}]";
        deep += "}";
        // Hands the reply over directly, so neither an interpreter nor a script folder takes part.
        QCOMPARE(EV3Python::buildFromReply(deep, true, 0, QJsonObject()).error,
                 QStringLiteral("Модуль сборки Python для EV3 вернул некорректный ответ."));
        // An error object without a message is still a failure with a text.
        const EV3Python::BuildResult silent =
            EV3Python::buildFromReply(R"({"error": {"line": 2}})", true, 0, QJsonObject());
        QCOMPARE(silent.error, QStringLiteral("Модуль сборки Python для EV3 вернул некорректный ответ."));
        // The line survives although the message had to be replaced by the general one.
        QCOMPARE(silent.line, 2);
    }

    void textHelpers()
    {
        // Two directives with the placeholder name and one for another file, which must stay as it
        // is.
        const QString cpp = QStringLiteral(
            "#line 3 \"KELVARIS_PYTHON_SOURCE\"\nx;\n#line 9 \"KELVARIS_PYTHON_SOURCE\"\n#line 2 \"other.cpp\"\n");
        // The quote in the path has to be escaped with a backslash, or the string in the #line
        // directive would end early.
        const QString fixed = EV3Python::fixLineDirectives(cpp, QStringLiteral("/tmp/a\"b/prog.py"));
        QCOMPARE(fixed,
                 QStringLiteral(
                     "#line 3 \"/tmp/a\\\"b/prog.py\"\nx;\n#line 9 \"/tmp/a\\\"b/prog.py\"\n#line 2 \"other.cpp\"\n"));
        // The second element, 5, is not an object and must not upset the translation of the first.
        const QJsonArray in = {
            QJsonObject{{"message", "Ошибка %1"}, {"arguments", QJsonArray{true}}, {"line", 4}, {"file", "p.py"}}, 5};
        const QJsonArray out = EV3Python::translateDiagnostics(in);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].toObject().value("message").toString(), QStringLiteral("Ошибка true"));
        QCOMPARE(out[0].toObject().value("line").toInt(), 4);
        QCOMPARE(out[0].toObject().value("file").toString(), QStringLiteral("p.py"));
        // An element that is no object still gives an entry with a message, but without an
        // invented line or file.
        QCOMPARE(out[1].toObject().keys(), QStringList{"message"});
        // With four arguments nothing is filled in, and the message comes back with all its
        // placeholders.
        QCOMPARE(
            EV3Python::translateMessage(QJsonObject{{"message", "%1 %2 %3 %4"}, {"arguments", QJsonArray{1, 2, 3, 4}}}),
            QStringLiteral("%1 %2 %3 %4"));
    }

    // The installation's script on real programs, run on the VM.
    void realScript_data()
    {
        // The cpp column selects the check in realScript(): "cpp" expects C++ that compiles,
        // "native:N" C++ because of an integer at line N, "image" bytecode that is not run,
        // "error" a syntax error, and "text|N" that message at line N. An empty value runs the
        // bytecode and compares its traffic.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("traffic");
        QTest::addColumn<QString>("cpp");
        // Port B has number 1 and so mask 2. The power is 20 for i = 0 and 30 for i = 1, and the
        // last STOP comes although the program never asks for it.
        QTest::newRow("motors")
            << "import ev3\nfor i in range(2):\n    ev3.SetMotorPower(ev3.B, 20 + i * 10)\n    ev3.Wait(100)\n"
            << QStringList{"POLARITY 2 1", "POWER 2 20", "START 2",  "WAIT 100", "POLARITY 2 1",
                           "POWER 2 30",   "START 2",    "WAIT 100", "STOP 2 1"}
            << "";
        // 61 / 2 is 30.5 and becomes 31, halves going away from zero. Python's own round() would
        // give 30.
        QTest::newRow("functions") << "import ev3\ndef half(x):\n    return x / 2\nev3.SetMotorSpeed(ev3.A, half(61))\n"
                                   << QStringList{"POLARITY 1 1", "SPEED 1 31", "START 1", "STOP 1 1"} << "";
        QTest::newRow("native for shifts") << "x = 1 << 3\n" << QStringList{} << "cpp";
        // Ports written directly in a call stay on the bytecode, as in "motors"; one kept in a
        // variable takes the native route.
        QTest::newRow("native for a port variable") << "port = ev3.B\nev3.SetMotorPower(port, 50)\n"
                                                    << QStringList{} << "cpp";
        QTest::newRow("syntax error") << "x = (\n" << QStringList{} << "error";
        QTest::newRow("native for text") << "s = \"n=\" + str(4)\nev3.ScreenText(0, 0, s)\n" << QStringList{} << "cpp";
        QTest::newRow("native for try") << "try:\n    x = 1 // 0\nexcept ZeroDivisionError:\n    x = 0\n"
                                        << QStringList{} << "cpp";
        QTest::newRow("native for len") << "n = len(\"abc\")\n" << QStringList{} << "cpp";
        // Numbers on the screen in the native C++ too.
        QTest::newRow("native numbers on the screen")
            << "n = len(\"abc\")\nev3.ScreenText(0, 0, n)\nev3.ScreenText(0, 10, n / 2)\nev3.ScreenText(0, 20, 2 ** n)\n"
            << QStringList{} << "cpp";
        // The function changes the shared value without a global statement, since it only calls
        // methods. Get then returns 0 + 1.
        QTest::newRow("shared value")
            << "import ev3\nkv_count = ev3.SharedValue(0)\ndef kv_bump():\n"
               "    kv_count.Set(int((kv_count.Get() + 1)))\n\nkv_bump()\nev3.Wait(kv_count.Get())\n"
            << QStringList{"WAIT 1"} << "";
        QTest::newRow("unknown method") << "import ev3\nx = ev3.SharedValue(0)\nx.Fly()\n"
                                        << QStringList{} << "Неизвестная команда: x.Fly|3";
        QTest::newRow("method of another object") << "import ev3\ny = 1\n\ny.Fly()\n"
                                                  << QStringList{} << "Неизвестная команда: y.Fly|4";
        // A handler for ZeroDivisionError is accepted in "native for try"; this one is refused at
        // the line of the except, not of the try.
        QTest::newRow("handler of another error")
            << "try:\n    x = 1\nexcept KeyError:\n    x = 2\n"
            << QStringList{} << "Конструкция Python не поддерживается: except KeyError|3";
        // No configuration is passed, so the program's own UseSensor has to be enough. The branch
        // is taken because realScript() lets each sensor reading return 1.
        QTest::newRow("sensor declared by the program")
            << "import ev3\nev3.UseSensor(ev3.S1, \"touch\")\nif ev3.GetTouch(ev3.S1):\n    ev3.SetMotorPower(ev3.A, 50)\n"
            << QStringList{"POLARITY 1 1", "POWER 1 50", "START 1", "STOP 1 1"} << "";
        QTest::newRow("class") << "class A:\n    pass\n"
                               << QStringList{} << "Конструкция Python не поддерживается: ClassDef|1";
        // The message drops the "ev3." prefix, unlike the ones for methods, which keep the name of
        // the object.
        QTest::newRow("unknown command") << "import ev3\n\nev3.Fly(3)\n"
                                         << QStringList{} << "Неизвестная команда: Fly|3";
        QTest::newRow("native for a list") << "x = [1, 2]\nx.append(len(x))\n" << QStringList{} << "cpp";
        QTest::newRow("native for list methods")
            << "b = [4, 8, 2]\nb.sort()\nb.insert(0, b.pop())\nb.reverse()\nn = b.index(8) + b.count(2)\n"
            << QStringList{} << "cpp";
        QTest::newRow("unknown list method") << "b = [1]\n\nb.clear()\n"
                                             << QStringList{} << "Конструкция Python не поддерживается: list.clear|3";
        // A list index must be an integer: 0.5 is refused while building instead of being cut to
        // 0.
        QTest::newRow("list pop at a float") << "b = [1]\nx = b.pop(0.5)\n"
                                             << QStringList{} << "Конструкция Python не поддерживается: list.pop|2";
        // The list holds integers, so looking for a text in it is refused at build time.
        QTest::newRow("list index of another kind")
            << "b = [1]\nx = b.index(\"a\")\n"
            << QStringList{} << "Конструкция Python не поддерживается: list.index|2";
        QTest::newRow("native for print") << "print(\"a\", 2.5, [\"b\"], sep=\"\")\n" << QStringList{} << "cpp";
        QTest::newRow("native for int of a text") << "n = int(\"42\") + 1\n" << QStringList{} << "cpp";
        // 6227020800 is above 2147483647, so the literal alone is enough to leave the bytecode.
        QTest::newRow("native for an integer beyond 32 bits") << "n = 6227020800\n" << QStringList{} << "cpp";
        QTest::newRow("native for text methods and slices")
            << "s = \"a b\".upper()\nw = s.split()\nt = \"-\".join(w)[1:]\nfor c in t:\n    n = t.find(c)\n"
            << QStringList{} << "cpp";
        // The bytecode's integers have 32 bits, CPython's and the native route's more: a program whose int
        // may leave them takes the native route, at the first line where one may.
        QTest::newRow("product beyond 32 bits") << "import ev3\nn = 65536\nev3.Wait(1)\nn = n * n\nev3.Wait(2)\n"
                                                << QStringList{} << "native:4";
        // 2147483642 + 10 is 2147483652, five above the largest 32-bit integer. The augmented
        // assignment is checked like a plain addition.
        QTest::newRow("sum beyond 32 bits") << "import ev3\nn = 2147483642\nn += 10\nev3.Wait(2)\n"
                                            << QStringList{} << "native:3";
        // -2147483647 - 2 is one below the smallest 32-bit integer. The subtraction is inside an
        // argument, and no variable ever holds its result.
        QTest::newRow("difference beyond 32 bits") << "import ev3\nn = -2147483647\nev3.Wait(1)\nev3.Wait(n - 2)\n"
                                                   << QStringList{} << "native:4";
        QTest::newRow("negation beyond 32 bits") << "import ev3\nn = -2147483647 - 1\nm = -n\nev3.Wait(3)\n"
                                                 << QStringList{} << "native:3";
        QTest::newRow("int of a float beyond 32 bits")
            << "import ev3\nx = 3000000000.0\nev3.Wait(1)\nn = int(x)\nev3.Wait(2)\n"
            << QStringList{} << "native:4";
        // The products reach 15!, and 13! = 6227020800 is already too large. The line reported is
        // the multiplication, not the loop or the later use of p.
        QTest::newRow("factorial in a loop")
            << "import ev3\np = 1\nfor i in range(2, 16):\n    p = p * i\nev3.SetMotorDegrees(ev3.B, 50, p // 10**9)\n"
            << QStringList{} << "native:4";
        // The limit of the loop is the argument 13, so the range of r follows from the call, while
        // the line reported is the one inside the function.
        QTest::newRow("factorial in a function")
            << "import ev3\ndef fact(n):\n    r = 1\n    for i in range(2, n + 1):\n        r = r * i\n    return r\n"
               "ev3.Wait(fact(13) // 1000000)\n"
            << QStringList{} << "native:5";
        // The condition depends on the clock and says nothing about x, so no bound can be derived
        // for it.
        QTest::newRow("doubling without a limit")
            << "import ev3\nx = 1\nwhile ev3.Time() >= 0:\n    x = x * 2\nev3.Wait(x)\n"
            << QStringList{} << "native:4";
        // c grows by one doubling per call and reaches 2 to the power of 40. The growth shows only
        // across the calls, not within the function.
        QTest::newRow("doubling through a global")
            << "import ev3\nc = 1\ndef bump():\n    global c\n    c = c * 2\nfor i in range(40):\n    bump()\nev3.Wait(c)\n"
            << QStringList{} << "native:5";
        // The body sees 0, 1000000000 and 2000000000, which all fit. The next step, 3000000000,
        // does not, so the for line itself is reported.
        QTest::newRow("loop counter past the limit")
            << "import ev3\nfor i in range(0, 2147483647, 1000000000):\n    ev3.Wait(1)\n"
            << QStringList{} << "native:2";
        // Ints that stay within 32 bits keep the bytecode, also where a condition holds them there.
        QTest::newRow("doubling below a limit") << "import ev3\nx = 1\nwhile x < 1000:\n    x = x * 2\nev3.Wait(x)\n"
                                                << QStringList{"WAIT 1024"} << "";
        // x is at most 500 whenever the loop goes round again, so the product is at most 1500. The
        // values run 3, 9, 27, 81, 243, 729, and 729 leaves the loop.
        QTest::newRow("tripling until a break")
            << "import ev3\nx = 1\nwhile True:\n    x = x * 3\n    if x > 500:\n        break\nev3.Wait(x)\n"
            << QStringList{"WAIT 729"} << "";
        // The bound from the break holds only for staying in the loop. Inside the if, x is above
        // 500, and 501 * 100000000 is already too large.
        QTest::newRow("growth past a break") << "import ev3\nx = 1\nwhile True:\n    x = x * 3\n    if x > 500:\n"
                                                "        x = x * 100000000\n        break\nev3.Wait(x)\n"
                                             << QStringList{} << "native:6";
        // range(2, 13) ends at 12, and 12! = 479001600 fits; divided by 1000000 it gives 479. One
        // more round would take the native route.
        QTest::newRow("factorial within 32 bits")
            << "import ev3\np = 1\nfor i in range(2, 13):\n    p = p * i\nev3.Wait(p // 1000000)\n"
            << QStringList{"WAIT 479"} << "";
        // The sum of readings stays small because the loop runs three times, so the program must
        // keep the bytecode. Only the existence of the image is checked.
        QTest::newRow("counter and readings in a loop")
            << "import ev3\nev3.UseSensor(ev3.S1, \"color\")\nn = 0\nt = 0\nwhile n < 3:\n    n += 1\n    t = t + ev3.GetColorReflected(ev3.S1)\n"
               "ev3.Wait(n + ev3.Time() - ev3.Time())\n"
            << QStringList{} << "image";
        // 46340 * 46340 is 2147395600, with remainder 600. -65536 * 32768 is exactly -2147483648,
        // and dividing by 65536 and negating gives 32768. k is 2147483647, which leaves 47, and
        // the last line adds up to 0 + 0 + 5.
        QTest::newRow("results at the 32-bit edges")
            << "import ev3\nn = 46340 * 46340\nev3.Wait(n % 1000)\nm = -65536 * 32768\nev3.Wait(-(m // 65536))\n"
               "k = -1 * -2147483647\nev3.Wait(k - 2147483600)\nj = 0 * n\nev3.Wait(j + (2147483647 + -2147483647) + 5)\n"
            << QStringList{"WAIT 600", "WAIT 32768", "WAIT 47", "WAIT 5"} << "";
        QTest::newRow("list of values of two kinds")
            << "x = 1\ny = [x, \"a\"]\n"
            << QStringList{} << "Конструкция Python не поддерживается: список из значений разных типов|2";
        QTest::newRow("unknown text method") << "s = \"a\"\n\nn = s.zfill(3)\n"
                                             << QStringList{} << "Конструкция Python не поддерживается: str.zfill|3";
        // The message gives the two types and the operator by its name in Python's syntax tree,
        // "Add".
        QTest::newRow("text and number added")
            << "n = 2\ns = \"a\" + n\n"
            << QStringList{} << "Конструкция Python не поддерживается: str Add int|2";
        // Reported at the def line, since the conflict lies between two returns and belongs to
        // neither of them.
        QTest::newRow("function returning two kinds")
            << "def f(x):\n    if x:\n        return \"a\"\n    return 0\nprint(f(1))\n"
            << QStringList{} << "Конструкция Python не поддерживается: функция f возвращает значения разных типов|1";
        QTest::newRow("comparison of a text with a number")
            << "s = \"a\"\n\nif s == 1:\n    s = \"b\"\n"
            << QStringList{} << "Конструкция Python не поддерживается: сравнение str и int|3";
        // Calling the result of a call is refused, and "Call" is the syntax tree's name for what
        // stands in front of the second pair of parentheses.
        QTest::newRow("call of a call") << "def f():\n    return 1\nx = f()()\n"
                                        << QStringList{} << "Конструкция Python не поддерживается: вызов Call|3";
        // As a value, "or" would have to give one of its operands, here 5, and is refused. The
        // next row shows that the operators work in a condition.
        QTest::newRow("or as a value") << "y = 0\nx = y or 5\n"
                                       << QStringList{} << "Конструкция Python не поддерживается: and/or|2";
        // y stands alone as an operand and counts as true because it is not zero; then 2 > 1
        // decides.
        QTest::newRow("and in a condition") << "import ev3\ny = 2\nif y and y > 1:\n    ev3.SetMotorPower(ev3.A, 5)\n"
                                            << QStringList{"POLARITY 1 1", "POWER 1 5", "START 1", "STOP 1 1"} << "";
        // A number that is an int and later a float is a float on the bytecode; the loop variable keeps its last value.
        QTest::newRow("number of two kinds")
            << "import ev3\nx = 5\nx = x / 2\nev3.Wait(x * 4)\nev3.Wait(max(3, 2.5) * 2)\n"
            << QStringList{"WAIT 10", "WAIT 6"} << "";
        // True counts as 1, so b + 1 is 2. After b = 3 the same name holds an int, and max(3,
        // True) is 3.
        QTest::newRow("bool and later int") << "import ev3\nb = True\nev3.Wait(b + 1)\nb = 3\nev3.Wait(max(b, True))\n"
                                            << QStringList{"WAIT 2", "WAIT 3"} << "";
        // i keeps 2, the last value of the range, and not 3. A loop over an empty range assigns
        // nothing, so j is still 7.
        QTest::newRow("loop variable after the loop")
            << "import ev3\nfor i in range(3):\n    ev3.Wait(i + 10)\nev3.Wait(i)\nj = 7\n"
               "for j in range(0):\n    pass\nev3.Wait(j)\n"
            << QStringList{"WAIT 10", "WAIT 11", "WAIT 12", "WAIT 2", "WAIT 7"} << "";
        QTest::newRow("native for a conditional value") << "x = 1 if 2 > 1 else 2.5\n" << QStringList{} << "cpp";
        // max and min mix int and float here, so the generated C++ must find a common type for
        // each call and still compile.
        QTest::newRow("native for a number of two kinds")
            << "print(2 ** max(5, 2.5), max(1, 1.0) * 2, -max(2, 0.5) // 3, abs(min(-1, 0.5)), round(max(2, 0.5), 1))\n"
            << QStringList{} << "cpp";
        QTest::newRow("conditional value of two kinds")
            << "y = 1\nx = 1 if y else \"a\"\n"
            << QStringList{} << "Конструкция Python не поддерживается: условное выражение со значениями разных типов|2";
        // Refused at the line of the loop, where the float is used, not where n gets its value.
        QTest::newRow("range of a float") << "n = 2.5\nfor i in range(n):\n    pass\n"
                                          << QStringList{} << "Конструкция Python не поддерживается: range|2";
        QTest::newRow("bits of a float") << "x = 5 & 2.0\n"
                                         << QStringList{} << "Конструкция Python не поддерживается: int BitAnd float|1";
        QTest::newRow("screen text of a truth value")
            << "import ev3\n\nev3.ScreenText(0, 0, True)\n"
            << QStringList{} << "Конструкция Python не поддерживается: ScreenText со значением bool|3";
        // 6 / 3 is a float and would print as 2.0 in Python; the brick's screen shows "2". A
        // separate DRAW 0 follows each text.
        QTest::newRow("screen text of numbers")
            << "import ev3\n\nev3.ScreenText(0, 0, 5)\nev3.ScreenText(0, 10, 7 / 2)\nev3.ScreenText(0, 20, 6 / 3)\n"
            << QStringList{"DRAW 5 1 0 0 \"5\"",  "DRAW 0", "DRAW 5 1 0 10 \"3.5\"", "DRAW 0",
                           "DRAW 5 1 0 20 \"2\"", "DRAW 0"}
            << "";
        // x is known and passes; y is reported at the line that reads it.
        QTest::newRow("name never assigned") << "x = 1\n\nprint(x, y)\n" << QStringList{} << "Неизвестное имя: y|3";
        // Annotations are hints: the value given decides the type, as if unannotated.
        QTest::newRow("annotated int given a float") << "import ev3\nn: int = 2.5\nev3.Wait(n * 2)\n"
                                                     << QStringList{"WAIT 5"} << "";
        // 2.5 * 2 is 5. Had the annotation cut the argument to an int, the result would be 4.
        QTest::newRow("annotated parameter given a float")
            << "import ev3\ndef f(x: int):\n    ev3.Wait(x * 2)\nf(2.5)\n"
            << QStringList{"WAIT 5"} << "";
        // The same for a return value: 2.5 must leave the function uncut.
        QTest::newRow("annotated return of a float")
            << "import ev3\ndef g() -> int:\n    return 2.5\nev3.Wait(g() * 2)\n"
            << QStringList{"WAIT 5"} << "";
        QTest::newRow("annotation without a value") << "x: int\n\nprint(x)\n"
                                                    << QStringList{} << "Неизвестное имя: x|3";
        QTest::newRow("global never assigned") << "def show():\n    global q\n    print(q)\nshow()\n"
                                               << QStringList{} << "Неизвестное имя: q|2";
    }
    void realScript()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, traffic);
        QFETCH(QString, cpp);
        RealScript real;
        const EV3Python::BuildResult r = EV3Python::build(source, QJsonObject(), python(), 0);
        // Each branch below ends with a return, so only rows with an empty cpp column reach the
        // run on the VM at the end.
        if (cpp == QLatin1String("cpp")) {
            QVERIFY(r.image.isEmpty());
            QVERIFY(r.cpp.contains(QStringLiteral("#line 1 \"KELVARIS_PYTHON_SOURCE\"")));
            QCOMPARE(r.line, 1);
            QVERIFY(!r.reason.isEmpty());
            // The C++ builds against the studio's own ev3.h.
            QProcess gpp;
            // "-" makes g++ read the program from its input, and "-x c++" is needed because there
            // is no file name to tell the language. With -fsyntax-only nothing is written.
            gpp.start(QStringLiteral("g++"), {QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"),
                                              QStringLiteral("-I" KV_SOURCE_DIR "/runtime"), QStringLiteral("-x"),
                                              QStringLiteral("c++"), QStringLiteral("-")});
            gpp.write(EV3Python::fixLineDirectives(r.cpp, QStringLiteral("/tmp/prog.py")).toUtf8());
            // g++ reads until the end of its input; without closing it, the wait below would run
            // into its limit.
            gpp.closeWriteChannel();
            QVERIFY(gpp.waitForFinished(120000));
            // Passes what the compiler wrote, so a failing row shows the errors in the generated
            // C++.
            QVERIFY2(gpp.exitCode() == 0, gpp.readAllStandardError().constData());
            return;
        }
        if (cpp.startsWith(QLatin1String("native:"))) {
            QVERIFY(r.image.isEmpty());
            QVERIFY(!r.cpp.isEmpty());
            QCOMPARE(r.reason, QStringLiteral("целое число больше 32 бит"));
            // mid(7) skips "native:", so "native:4" leaves 4, the first line where an integer may
            // leave 32 bits.
            QCOMPARE(r.line, cpp.mid(7).toInt());
            return;
        }
        // Checked without running, so the row's traffic column stays empty and is not compared.
        if (cpp == QLatin1String("image")) {
            QVERIFY2(!r.image.isEmpty(), qPrintable(r.error));
            return;
        }
        if (cpp.contains(QLatin1Char('|'))) {
            QCOMPARE(r.error, cpp.section(QLatin1Char('|'), 0, 0));
            QCOMPARE(r.line, cpp.section(QLatin1Char('|'), 1).toInt());
            return;
        }
        if (cpp == QLatin1String("error")) {
            // The rest is not compared, as the interpreter's wording of a syntax error differs
            // between Python versions. For the same reason the line only has to be positive.
            QVERIFY(r.error.startsWith(QStringLiteral("Синтаксическая ошибка Python: ")));
            QVERIFY(r.line > 0);
            return;
        }
        QVERIFY2(!r.image.isEmpty(), qPrintable(r.error));
        Vm vm;
        // Each reading gives 1 whatever is asked, so a touch sensor counts as pressed. Set before
        // the run, as the program may read a sensor at once.
        vm.readSi = [](int, int, int, int) { return 1.0; };
        QVERIFY(runImage(vm, r.image));
        // Compares the complete list in order, so an extra, missing or swapped command fails the
        // row.
        QCOMPARE(vm.traffic, traffic);
    }

    void commandList()
    {
        RealScript real;
        const QJsonArray list = EV3Python::commands();
        // A lower bound only, so new commands do not break the test. The checks on the first entry
        // do fix its place in the list.
        QVERIFY(list.size() > 40);
        QCOMPARE(list.first().toObject().value("name").toString(), QStringLiteral("Wait"));
        QCOMPARE(list.first().toObject().value("catalog").toString(), QStringLiteral("Wait"));
    }
};

// The QCoreApplication created here is also what applicationDirPath() in onlyTheInstallationFolder
// relies on.
QTEST_GUILESS_MAIN(TestEV3Python)
#include "tst_EV3Python.moc"
