// Block programs as Python and BASIC: the rendered Python is compiled by
// py_compile and run against a recording ev3 module; the rendered BASIC goes
// through the BASIC translator and its program.cpp is built with g++.

#include "translators/EV3BasicCompiler.h"
#include "translators/EV3VisualCode.h"

#include "ev3vm/EV3Python.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {

// Include root that basic() passes to g++. KV_SOURCE_DIR has to be a macro holding a string
// literal, because it is joined to "/runtime" by literal concatenation at compile time.
const QString runtimeDir = QStringLiteral(KV_SOURCE_DIR "/runtime");
const QString installedCommands = QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python/commands.json");

// Every command of the module prints its call; the names the renderer
// itself emits are real.
const char recordingModule[] = R"py(import sys
A, B, C, D = "A", "B", "C", "D"
S1, S2, S3, S4 = 1, 2, 3, 4
GreenColor = 3
class SharedValue:
    def __init__(self, value):
        self.value = value
    def Get(self):
        return self.value
    def Set(self, value):
        self.value = value
def fabs(x):
    return abs(x)
def minimum(a, b):
    return min(a, b)
def maximum(a, b):
    return max(a, b)
def __getattr__(name):
    def record(*arguments):
        print(name + "(" + ", ".join(repr(a) for a in arguments) + ")")
        return 0
    return record
)py";

// Standard error is merged into standard output, so the text a test prints on failure holds the
// tool's diagnostics. The output is stored on failure too, so the pointer must be valid.
bool runProcess(const QString &program, const QStringList &arguments, const QString &folder, QByteArray *output)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // The wait comes first because exit status and exit code mean something only once the process
    // has ended. A program that can't be started, runs past 120 seconds, crashes or exits with a
    // code other than zero gives false.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *output = p.readAll();
    return ok;
}

// A short write counts as failure because the written count is compared with the size. The file is
// closed when the function returns, so a process started afterwards sees the whole content. The
// folder must already exist.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Loop over 0, 1, 2 with 3 excluded, shared by python_data and basic_data so that both languages
// are held to the same source. The class body is a stub; the loop is recognised without real range
// code.
const char rangeLoop[] =
    "class kv_ForRange { int a; };\nint main() {\n"
    "  for (kv_ForRange r(0, 3, 1); Visual::advance(r); ) { auto i = Visual::value(r); Wait(i); }\n}\n";

} // namespace

class EV3VisualCodeTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before each test function and each data row, so the path to a nonexistent
    // file set in withoutCommandFile is replaced before portNames runs.
    void init() { EV3VisualCode::setPythonCommandsFileForTests(installedCommands); }
    void cleanupTestCase() { EV3VisualCode::setPythonCommandsFileForTests(QString()); }

    // A language that isn't known falls back to the C++ title, yet generating for it gives empty
    // text. For "cpp" the source comes back unparsed, which is why text that is not C++ at all
    // goes through.
    void titlesAndPassThrough()
    {
        QCOMPARE(EV3VisualCode::languageTitle("python"), QStringLiteral("Python"));
        QCOMPARE(EV3VisualCode::languageTitle("basic"), QStringLiteral("BASIC"));
        QCOMPARE(EV3VisualCode::languageTitle("lua"), QStringLiteral("C++"));
        // Filled in beforehand so that the last comparison can tell an error left alone from one
        // that was cleared.
        QString error = QStringLiteral("kept");
        QCOMPARE(EV3VisualCode::generate("not C++ {", {}, "cpp", &error), QStringLiteral("not C++ {"));
        QCOMPARE(EV3VisualCode::generate("int main() {}", {}, "lua", &error), QString());
        QCOMPARE(error, QStringLiteral("kept"));
    }

    // Each row gives the source, the exact Python text and the lines that the recording module
    // prints when that Python runs. An empty trace means no command of the module was called.
    void python_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("trace");
        QTest::newRow("empty program") << "int main() {\n}\n"
                                       << "import ev3\n"
                                       << "";
        // The global is used by main alone, whose body sits at module level, so a plain variable
        // is enough. Each assignment is wrapped in int() to keep the C++ type: int(0), then int((0
        // + 1)) gives Wait(1).
        QTest::newRow("global only main uses")
            << "int count = 0;\nint main() { count = count + 1; Wait(count); }\n"
            << "import ev3\nkv_count = int(0)\nkv_count = int((kv_count + 1))\nev3.Wait(kv_count)\n"
            << "Wait(1)\n";
        // A second function writes the global here. A plain assignment inside a Python function
        // would create a local name, so the value lives in a SharedValue object: kv_bump sets 0 +
        // 1, and the main part reads 1 back.
        QTest::newRow("shared global")
            << "int count = 0;\nvoid bump() { count = count + 1; }\nint main() { bump(); Wait(count); }\n"
            << "import ev3\nkv_count = ev3.SharedValue(0)\ndef kv_bump():\n"
               "    kv_count.Set(int((kv_count.Get() + 1)))\n\nkv_bump()\nev3.Wait(kv_count.Get())\n"
            << "Wait(1)\n";
        // Definitions come out ordered by character code, with upper case before lower case, not
        // in source order. The calls keep their own order, hence the trace 1, 2.
        QTest::newRow("Beta before alpha")
            << "void alpha() { Wait(1); }\nvoid Beta() { Wait(2); }\nint main() { alpha(); Beta(); }\n"
            << "import ev3\ndef kv_Beta():\n    ev3.Wait(2)\n\ndef kv_alpha():\n    ev3.Wait(1)\n\nkv_alpha()\nkv_Beta()\n"
            << "Wait(1)\nWait(2)\n";
        // A negative number is written in parentheses in the Python text. The trace shows 'A'
        // because the recording module defines that port as a string, printed through repr.
        QTest::newRow("SetMotorDegrees -360") << "int main() { SetMotorDegrees(A, 50, -360); }\n"
                                              << "import ev3\nev3.SetMotorDegrees(ev3.A, 50, (-360))\n"
                                              << "SetMotorDegrees('A', 50, -360)\n";
        QTest::newRow("PlayTone") << "int main() { PlayTone(440, 500); }\n"
                                  << "import ev3\nev3.PlayTone(440, 500)\n"
                                  << "PlayTone(440, 500)\n";
        // The value is computed as start + index * step instead of being added up, so rounding
        // does not pile up. The index rises before the body runs. Here 0.0, 1.0 and 2.0 are
        // printed and 3.0 >= 3.0 breaks; a step of zero would break at once.
        QTest::newRow("counted loop")
            << rangeLoop
            << "import ev3\nkv_range_start_1 = float(0)\nkv_range_limit_1 = float(3)\nkv_range_step_1 = float(1)\n"
               "kv_range_index_1 = 0\nwhile True:\n"
               "    kv_i = kv_range_start_1 + kv_range_index_1 * kv_range_step_1\n"
               "    if kv_range_step_1 == 0 or (kv_range_step_1 > 0 and kv_i >= kv_range_limit_1) or "
               "(kv_range_step_1 < 0 and kv_i <= kv_range_limit_1):\n"
               "        break\n"
               "    kv_range_index_1 = kv_range_index_1 + 1\n    ev3.Wait(kv_i)\n"
            << "Wait(0.0)\nWait(1.0)\nWait(2.0)\n";
        // Python forbids return at module level, so a main that returns early is wrapped in a
        // function. The condition is true, so Wait(5) is not reached and the trace stays empty.
        QTest::newRow("return inside if wraps main")
            << "int main() { if (true) { return 0; } Wait(5); }\n"
            << "import ev3\ndef kv_run_program():\n    if True:\n        return\n    ev3.Wait(5)\nkv_run_program()\n"
            << "";
        // A conditional that is the whole right side of an assignment unfolds into if and else;
        // refusals_data has one inside a call, which is refused. The double without an initialiser
        // starts at 0.0.
        QTest::newRow("conditional value and text")
            << "int main() { double d; d = true ? 1 : 2; ScreenText(0, 0, \"a\\\"b\"); }\n"
            << "import ev3\nkv_d = float(0.0)\nif True:\n    kv_d = float(1)\nelse:\n    kv_d = float(2)\n"
               "ev3.ScreenText(0, 0, \"a\\\"b\")\n"
            << "ScreenText(0, 0, 'a\"b')\n";
        // An else with no statements would be a syntax error in Python, so the branch is dropped.
        QTest::newRow("empty else") << "int main() { if (true) { Wait(1); } else { } }\n"
                                    << "import ev3\nif True:\n    ev3.Wait(1)\n"
                                    << "Wait(1)\n";
    }

    // Checks a row in stages: exact text, syntax, behaviour, then the studio's own builds. The
    // recording module is saved as ev3.py beside the program because Python searches the script's
    // folder first on import.
    void python()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QFETCH(QString, trace);
        QString error;
        const QString text = EV3VisualCode::generate(source, {}, "python", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(text, expected);
        const QString python = QStandardPaths::findExecutable("python3");
        QVERIFY(!python.isEmpty());
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("program.py"), text.toUtf8()));
        QVERIFY(writeFile(dir.filePath("ev3.py"), recordingModule));
        QByteArray output;
        // Compiling alone does not import ev3, so a failure here is a syntax error in the
        // generated text and not a problem in the recording module.
        QVERIFY2(runProcess(python, {"-m", "py_compile", "program.py"}, dir.path(), &output), output.constData());
        QVERIFY2(runProcess(python, {"program.py"}, dir.path(), &output), output.constData());
        QCOMPARE(QString::fromUtf8(output), trace);
        // The studio's own lowering takes it on both routes.
        EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python"));
        // The builds differ in the last argument alone. With 0 either an image or C++ is accepted
        // as the result; with 1 there has to be C++.
        const EV3Python::BuildResult fast = EV3Python::build(text, QJsonObject(), python, 0);
        const EV3Python::BuildResult native = EV3Python::build(text, QJsonObject(), python, 1);
        // Restored before the checks below, since a failing QVERIFY2 returns from the function at
        // once and would leave the override in place for later tests.
        EV3Python::setRuntimeFolderForTests(QString());
        QVERIFY2(fast.error.isEmpty() && (!fast.image.isEmpty() || !fast.cpp.isEmpty()),
                 qPrintable(fast.error + QStringLiteral(" line ") + QString::number(fast.line)));
        QVERIFY2(native.error.isEmpty() && !native.cpp.isEmpty(), qPrintable(native.error));
    }

    // There is no trace column: basic() compiles these programs but does not run them.
    void basic_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty program") << "int main() {\n}\n"
                                       << "";
        // Unlike the Python rows, assignments carry no int() conversion. An explicit return from
        // main turns into Program.End(), while a main that simply runs out, as in the other rows,
        // gets no such line.
        QTest::newRow("global and return")
            << "int count = 0;\nint main() { count = count + 1; Wait(count); return 0; }\n"
            << "kv_count = 0\nkv_count = (kv_count + 1)\nProgram.Delay(kv_count)\nProgram.End()\n";
        // Subs follow the main statements, whereas the Python definitions must come before the
        // calls that use them.
        QTest::newRow("Beta before alpha")
            << "void alpha() { Wait(1); }\nvoid Beta() { Wait(2); }\nint main() { alpha(); Beta(); }\n"
            << "kv_alpha()\nkv_Beta()\nSub kv_Beta\n    Program.Delay(2)\nEndSub\n\nSub kv_alpha\n    Program.Delay(1)\nEndSub\n\n";
        // The sign of a literal angle is known during generation, so the speed gets its minus
        // directly and no If is written; compare the row with a variable angle.
        QTest::newRow("SetMotorDegrees -360") << "int main() { SetMotorDegrees(A, 50, -360); }\n"
                                              << "Motor.Move(\"A\", -Math.Abs(50), (-360), True)\n";
        QTest::newRow("SetMotorDegrees 360") << "int main() { SetMotorDegrees(B, 50, 360); StopMotor(B); }\n"
                                             << "Motor.Move(\"B\", Math.Abs(50), 360, True)\nMotor.Stop(\"B\", True)\n";
        // Speaker.Tone takes a volume as its first argument, which PlayTone has no counterpart
        // for, so the generator supplies 50.
        QTest::newRow("PlayTone") << "int main() { PlayTone(440, 500); }\n"
                                  << "Speaker.Tone(50, 440, 500)\n";
        // One pair command becomes two Motor.Start calls, the colour name is replaced by its
        // number 3, and == turns into the single = of BASIC. An If with an empty body is kept as
        // it is.
        QTest::newRow("motor pair and colour")
            << "int main() { SetMotorSpeedPair(A, 50, B, -50); double c = GreenColor; if (c == 3) { } }\n"
            << "Motor.Start(\"A\", 50)\nMotor.Start(\"B\", (-50))\nkv_c = 3\nIf (kv_c = 3) Then\nEndIf\n";
        QTest::newRow("empty else") << "int main() { if (true) { Wait(1); } else { } Wait(2); }\n"
                                    << "If True Then\n    Program.Delay(1)\nEndIf\nProgram.Delay(2)\n";
        // The nested empty block adds nothing, but Wait(2) after it still needs the Else. The
        // check for an empty branch therefore has to look past the first statement.
        QTest::newRow("else with a nested empty block") << "int main() { if (true) { } else { { } Wait(2); } }\n"
                                                        << "If True Then\nElse\n    Program.Delay(2)\nEndIf\n";
        QTest::newRow("counted loop")
            << rangeLoop
            << "kv_range_start_1 = 0\nkv_range_limit_1 = 3\nkv_range_step_1 = 1\nkv_range_index_1 = 0\nWhile True\n"
               "    kv_i = kv_range_start_1 + kv_range_index_1 * kv_range_step_1\n"
               "    If kv_range_step_1 = 0 Or (kv_range_step_1 > 0 And kv_i >= kv_range_limit_1) Or "
               "(kv_range_step_1 < 0 And kv_i <= kv_range_limit_1) Then\n"
               "        Break\n    EndIf\n"
               "    kv_range_index_1 = kv_range_index_1 + 1\n    Program.Delay(kv_i)\nEndWhile\n";
        // The angle's sign, read once, gives the speed's: Motor.Move turns by the angle's size.
        QTest::newRow("degrees from a variable")
            << "int main() { double d = 3; SetMotorDegrees(A, B, 50, d * 2); }"
            << "kv_d = 3\nkvMoveDegrees = (kv_d * 2)\nIf kvMoveDegrees < 0 Then\n"
               "    Motor.Move(\"AB\", -Math.Abs(50), kvMoveDegrees, True)\nElse\n"
               "    Motor.Move(\"AB\", Math.Abs(50), kvMoveDegrees, True)\nEndIf\n";
    }

    // The text must match and also be accepted by the BASIC translator, whose C++ is then compiled
    // to an object file. Nothing is linked or run, so this proves that the program builds, not
    // what it does.
    void basic()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QString error;
        const QString text = EV3VisualCode::generate(source, {}, "basic", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(text, expected);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("program.bas"), text.toUtf8()));
        const QString program =
            EV3BasicCompiler::translate(dir.filePath("program.bas"), dir.filePath("out"), QJsonObject{}, &error);
        QVERIFY2(!program.isEmpty(), qPrintable(error));
        QByteArray output;
        QVERIFY2(runProcess("g++", {"-std=c++17", "-O0", "-I" + runtimeDir, "-c", program, "-o", dir.filePath("p.o")},
                            dir.path(), &output),
                 output.constData());
    }

    // The last column is the construct as the message names it: an operator, an identifier or a
    // Russian phrase. The compound %= is reported as plain %.
    void refusals_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("construct");
        QTest::newRow("%= python") << "python"
                                   << "int main() { int x = 5; x %= 3; }"
                                   << "%";
        QTest::newRow("%= basic") << "basic"
                                  << "int main() { int x = 5; x %= 3; }"
                                  << "%";
        QTest::newRow("BASIC int cast") << "basic"
                                        << "int main() { double d = 2.5; int x = (int)d; }"
                                        << "int";
        // The same kind of global is accepted in python_data when it starts from the literal 0; a
        // sum as the starting value is refused under the variable's name.
        QTest::newRow("shared global from a sum") << "python"
                                                  << "int a = 1 + 2;\nvoid f() { Wait(a); }\nint main() { f(); }"
                                                  << "a";
        QTest::newRow("BASIC sub with parameter") << "basic"
                                                  << "void f(int v) { Wait(v); }\nint main() { f(1); }"
                                                  << "f";
        QTest::newRow("BASIC sub returning int") << "basic"
                                                 << "int g() { return 1; }\nint main() { g(); }"
                                                 << "g";
        QTest::newRow("BASIC line break") << "basic"
                                          << "int main() { ScreenText(0, 0, \"a\\nb\"); }"
                                          << "текст с переносом строки";
        QTest::newRow("bit operator") << "python"
                                      << "int main() { int x = 1 & 2; }"
                                      << "&";
        QTest::newRow("unknown name") << "python"
                                      << "int main() { Wait(nowhere); }"
                                      << "nowhere";
        // Only the value matters: return 0 in main is accepted by a row of python_data, return 1
        // is not.
        QTest::newRow("return value from main") << "python"
                                                << "int main() { return 1; }"
                                                << "return из main";
        QTest::newRow("do-while") << "basic"
                                  << "int main() { do { Wait(1); } while (true); }"
                                  << "структура программы C++";
        QTest::newRow("conditional inside") << "python"
                                            << "int main() { Wait(true ? 1 : 2); }"
                                            << "?:";
    }

    void refusals()
    {
        QFETCH(QString, language);
        QFETCH(QString, source);
        QFETCH(QString, construct);
        QString error;
        QCOMPARE(EV3VisualCode::generate(source, {}, language, &error), QString());
        // Both values go into a single arg() call, which fills the places in one pass. A construct
        // that is itself a percent sign is therefore not taken for a place to fill.
        QCOMPARE(error, QStringLiteral("Не удалось сгенерировать %1 для этой программы. Конструкция: %2")
                            .arg(EV3VisualCode::languageTitle(language), construct));
    }

    // Wait is known through the command file, so without the file it is refused by name. The
    // helpers for std::abs and std::min are written by the renderer itself and still work.
    void withoutCommandFile()
    {
        QTemporaryDir dir;
        EV3VisualCode::setPythonCommandsFileForTests(dir.filePath("missing.json"));
        QString error;
        QCOMPARE(EV3VisualCode::generate("int main() { Wait(1); }", {}, "python", &error), QString());
        QVERIFY2(error.endsWith(QStringLiteral("Конструкция: Wait")), qPrintable(error));
        QCOMPARE(EV3VisualCode::generate("int main() { double d = std::abs(-2); d = std::min(d, 3); }", {}, "python"),
                 QStringLiteral(
                     "import ev3\nkv_d = float(ev3.fabs((-2)))\nkv_d = float(ev3.minimum(float(kv_d), float(3)))\n"));
    }

    // Names come from two places: arm and wall from the robot, touch from the declaration in the
    // source. A sensor entry may hold several names split by commas, so both eye and wall mean
    // port 2. The declaration block leaves no trace in the output.
    void portNames()
    {
        const QJsonObject names{{"motorNames", QJsonObject{{"C", "arm"}}},
                                {"sensorNames", QJsonObject{{"2", "eye,wall"}}}};
        const QString source =
            "#ifndef PELLAMY_PORT_DECLARATIONS\n#define PELLAMY_PORT_DECLARATIONS\n// <PELLAMY-PORTS>\n"
            "inline constexpr SensorPort touch = S1;\n\n#endif\nint main() { StopMotor(arm); Wait(GetTouch(touch)); "
            "Wait(GetColorReflected(wall)); }\n";
        QCOMPARE(EV3VisualCode::generate(source, names, "basic"),
                 QStringLiteral("Motor.Stop(\"C\", True)\nProgram.Delay((Sensor.ReadPercent(1) > 0))\n"
                                "Program.Delay(Sensor.ReadPercent(2))\n"));
        QCOMPARE(
            EV3VisualCode::generate(source, names, "python"),
            QStringLiteral(
                "import ev3\nev3.StopMotor(ev3.C)\nev3.Wait(ev3.GetTouch(ev3.S1))\nev3.Wait(ev3.GetColorReflected(ev3.S2))\n"));
    }
};

// No window is needed, so the guiless main is enough. The class with Q_OBJECT is defined in this
// .cpp, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(EV3VisualCodeTest)
#include "tst_EV3VisualCode.moc"
