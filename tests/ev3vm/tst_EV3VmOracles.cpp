// Differential tests: the same programs under host g++ (with a recording
// ev3.h) or CPython (with a recording ev3 module) and through the fast build
// on the test VM give the same values and the same device traffic.

#include "Ev3VmRun.h"

#include "ev3vm/EV3Python.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ev3test;

namespace {

// Runs each small program twice, once on the host under g++ or CPython and once through the
// compiler under test, and requires both runs to agree. The host run loads a recording device
// module from the oracle folder, which prints one line per device call. The helpers write the
// program into a temporary folder, start the tools and turn the output into traffic lines and
// variable values. The tests then compare traffic exactly and, on the VM routes, the final
// variables read from VM memory. The last test compares raw output, exit code and error text
// instead.
const QString oracleDir = QStringLiteral(KV_SOURCE_DIR "/tests/ev3vm/oracle");

// Result of one host run. A non-empty error means the run gave nothing to compare, so callers
// check it before they look at traffic or values.
struct Outcome
{
    QStringList traffic;
    QList<double> values;
    QString error;
};

// Variables are named r* (int) or f* (float); the VM finds them at 4-byte steps.
QList<double> vmValues(const Vm &vm, const QStringList &names)
{
    // The first letter alone picks the type: f reads a 4-byte float, anything else a 4-byte
    // integer. Position in the list gives the address, so names must follow the order in which the
    // program first introduces its variables. With r0, r1, f0 the reads are at 0, 4 and 8; a name
    // listed out of order would read its neighbour's bytes.
    QList<double> values;
    for (int i = 0; i < names.size(); ++i)
        values.append(names[i].startsWith('f') ? double(vm.floatAt(4 * i)) : double(vm.intAt(4 * i, 4)));
    return values;
}

Outcome parseOutput(const QByteArray &out, int count)
{
    // Splits the mixed output by prefix: "VALUE 12" becomes the number 12, and other non-empty
    // lines stay as traffic in their printed order.
    Outcome o;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("VALUE "))
            o.values.append(line.mid(6).toDouble());
        else
            o.traffic.append(QString::fromUtf8(line));
    }
    // A program that dies early prints too few VALUE lines, so the count reveals it. The whole
    // output goes into the error to show how far it got.
    if (o.values.size() != count)
        o.error = QStringLiteral("values: ") + QString::fromUtf8(out);
    return o;
}

Outcome runGpp(const QString &source, const QStringList &names, QTemporaryDir &dir)
{
    // The compiler is told to rename main to kv_user_main, which turns the program's own main into
    // a plain function. The macro has to be undefined here, or the real main added below would be
    // renamed too and clash with it.
    QString footer =
        QStringLiteral("\n#undef main\n#include <cstdio>\nint main() {\n    kv_user_main();\n    kv_finish();\n");
    // Nine significant digits are enough to bring a float back unchanged, and they show an int
    // exactly as long as it has at most nine digits. The order of names fixes the order of the
    // VALUE lines.
    for (const QString &n : names)
        footer += QStringLiteral("    std::printf(\"VALUE %.9g\\n\", double(%1));\n").arg(n);
    footer += QStringLiteral("}\n");
    QFile file(dir.filePath(QStringLiteral("prog.cpp")));
    if (!file.open(QIODevice::WriteOnly))
        return {{}, {}, QStringLiteral("write")};
    file.write((source + footer).toUtf8());
    // Closing flushes the text to disk before g++ opens the file.
    file.close();
    QProcess gpp;
    gpp.start(QStringLiteral("g++"), {QStringLiteral("-std=c++20"), QStringLiteral("-O0"),
                                      QStringLiteral("-I") + oracleDir, QStringLiteral("-Dmain=kv_user_main"),
                                      file.fileName(), QStringLiteral("-o"), dir.filePath(QStringLiteral("prog"))});
    if (!gpp.waitForFinished(120000) || gpp.exitCode() != 0)
        return {{}, {}, QString::fromUtf8(gpp.readAllStandardError())};
    QProcess run;
    run.start(dir.filePath(QStringLiteral("prog")), {});
    run.waitForFinished(30000);
    // The exit code is not consulted here; missing VALUE lines mark a broken run. With an empty
    // name list none are expected, and only the traffic carries information.
    return parseOutput(run.readAllStandardOutput(), int(names.size()));
}

// brickScreen: an uncaught ZeroDivisionError shows on the screen as the bytecode's trap shows it.
Outcome runCPython(const QString &source, const QStringList &names, QTemporaryDir &dir, bool brickScreen = false)
{
    QFile file(dir.filePath(QStringLiteral("prog.py")));
    if (!file.open(QIODevice::WriteOnly))
        return {{}, {}, QStringLiteral("write")};
    file.write(source.toUtf8());
    file.close();
    // The program is compiled under the name prog.py, so its frames can be told apart from the
    // runner's own, and the last such frame is the innermost program line. A ZeroDivisionError is
    // swallowed in both modes, so traffic and values are still printed and the exit code stays 0.
    // Other exceptions end with a non-zero code. A variable that was never assigned prints as 0.
    const QString runner = QStringLiteral(
        "import sys, traceback\nsys.path.insert(0, sys.argv[1])\nimport ev3\nns = {'__name__': '__main__'}\n"
        "try:\n    exec(compile(open(sys.argv[2], encoding='utf-8').read(), 'prog.py', 'exec'), ns)\n"
        "except ZeroDivisionError as e:\n    if len(sys.argv) > 3 and sys.argv[3] == 'screen':\n"
        "        line = [f.lineno for f in traceback.extract_tb(e.__traceback__) if f.filename == 'prog.py'][-1]\n"
        "        ev3.traffic += ['DRAW 9 0 0 104 178 24', 'DRAW 5 1 0 104 \"ZeroDivisionError\"', "
        "'DRAW 5 1 0 116 \"line %d\"' % line, 'DRAW 0']\n"
        "ev3.finish()\nfor t in ev3.traffic:\n    print(t)\n"
        "for n in sys.argv[4:]:\n    print('VALUE %.9g' % float(ns.get(n, 0)))\n");
    QProcess py;
    // Isolated mode ignores environment settings and keeps the current folder off the module path,
    // which is why the runner inserts the oracle folder itself. -B stops Python from writing
    // bytecode caches there. After -c, sys.argv[1] is the oracle folder, [2] the program, [3] the
    // mode, and the names start at [4].
    QStringList arguments = {QStringLiteral("-I"),
                             QStringLiteral("-B"),
                             QStringLiteral("-c"),
                             runner,
                             oracleDir,
                             file.fileName(),
                             brickScreen ? QStringLiteral("screen") : QStringLiteral("plain")};
    arguments += names;
    py.start(QStandardPaths::findExecutable(QStringLiteral("python3")), arguments);
    py.waitForFinished(60000);
    if (py.exitCode() != 0)
        return {{}, {}, QString::fromUtf8(py.readAllStandardError())};
    return parseOutput(py.readAllStandardOutput(), int(names.size()));
}

// Integers must match exactly. Floats match when equal in single precision or within 1e-5, taken
// relative to the first value once that exceeds 1. Near zero the limit is therefore an absolute
// 0.00001, while at 200 it is 0.002. This lets CPython's doubles be compared with the VM's 4-byte
// floats. The size check comes first because the loop indexes both lists.
bool sameValues(const QList<double> &a, const QList<double> &b, const QStringList &names)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (names[i].startsWith('f')) {
            if (float(a[i]) != float(b[i]) && qAbs(a[i] - b[i]) > 1e-5 * qMax(1.0, qAbs(a[i])))
                return false;
        } else if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// Formats values for failure messages with the same nine digits the host programs print.
QString show(const QList<double> &values)
{
    QStringList parts;
    for (double v : values)
        parts.append(QString::number(v, 'g', 9));
    return parts.join(' ');
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. Each run
// makes its own temporary folder, and its own VM where it needs one, so rows share no files or
// memory.
class TestEV3VmOracles : public QObject
{
    Q_OBJECT

private slots:
    void cppAgainstGpp_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("names");
        // C++ division truncates toward zero: r0 is 3 + 6 - (-3) = 12 and r1 is -2. r2 is 1 | 10 =
        // 11.
        QTest::newRow("integer arithmetic")
            << "r0 = 17 / 5 + 17 % 5 * 3 - (2 - 9) / 2;\nr1 = -17 % 5;\nr2 = (5 & 3) | (8 ^ 2);"
            << QStringList{"r0", "r1", "r2"};
        QTest::newRow("float arithmetic")
            << "f0 = 1.0f / 3.0f;\nf1 = f0 * 3 - 1;\nr0 = (int)(f0 * 100);" << QStringList{"f0", "f1", "r0"};
        // r0 adds 1, 2, 4, 5, 7 and 8 to reach 27, so the break is compiled but not taken. r1 adds
        // 4, 16, 36 and 64 to reach 120, with the last pass ending the do loop at k = 8.
        QTest::newRow("loops")
            << "for (int i = 0; i < 10; i++) { if (i % 3 == 0) continue; r0 += i; if (r0 > 30) break; }\n"
               "int k = 0;\ndo { k += 2; r1 = r1 + k * k; } while (k < 8);"
            << QStringList{"r0", "r1"};
        QTest::newRow("conditions")
            << "int a = 4;\nr0 = a > 3 && a < 10 ? 1 : 2;\nr1 = !(a == 4) || a != 5;\nf0 = a > 5 ? 1.5 : -0.5;"
            << QStringList{"r0", "r1", "f0"};
        QTest::newRow("maths")
            << "f0 = std::sqrt(17.0f);\nf1 = std::floor(-2.5f) + std::ceil(2.25f);\nr0 = std::max(3, -4) * std::min(2, 9);"
            << QStringList{"f0", "f1", "r0"};
        // Powers run -20, 25, 70 with waits of 0, 100 and 200. r0 is compared exactly, so the
        // host's clock and the VM's must agree to the unit.
        QTest::newRow("motors") << "for (int i = 0; i < 3; i++) { SetMotorPower(A, i * 45 - 20); Wait(100 * i); }\n"
                                   "SetMotorSpeed(B, 150);\nStopMotor(A, false);\nr0 = Time();"
                                << QStringList{"r0"};
        QTest::newRow("sound and light")
            << "PlayTone(440, 200);\nPlayTone(880, 100, 0);\nSetLED(Orange);\nClearScreen();\nr0 = 1;"
            << QStringList{"r0"};
        // Passes fractional powers, 37.5 and -12.5, that come from a variable, so the conversion
        // of the argument is compared as well.
        QTest::newRow("run-time power") << "float p = 12.5;\nSetMotorPower(C, p * 3);\nSetMotorPower(C, -p);\nf0 = p;"
                                        << QStringList{"f0"};
    }
    void cppAgainstGpp()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, names);
        // Declaring the globals in name order gives the layout that vmValues relies on.
        QString globals;
        for (const QString &n : names)
            globals += QStringLiteral("%1 %2 = 0;\n").arg(n.startsWith('f') ? "float" : "int", n);
        const QString source = QStringLiteral("#include \"ev3.h\"\n%1int main() {\n%2\n}\n").arg(globals, body);
        QTemporaryDir dir;
        const Outcome host = runGpp(source, names, dir);
        QVERIFY2(host.error.isEmpty(), qPrintable(host.error));
        Vm vm;
        KV_RUN(vm, EV3VmCompiler::compileCpp(source, QJsonObject()));
        QCOMPARE(vm.traffic, host.traffic);
        QVERIFY2(sameValues(vmValues(vm, names), host.values, names),
                 qPrintable(show(vmValues(vm, names)) + " vs " + show(host.values)));
    }

    void pythonAgainstCPython_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("names");
        // Python floors where C++ truncates: 7 // -2 is -4, -7 % 3 is 2 and -7.5 // 2 is -4.0.
        // int(-3.7) still truncates, to -3.
        QTest::newRow("division family")
            << "r0 = 7 // -2\nr1 = -7 % 3\nf0 = 7.5 % 2\nf1 = -7.5 // 2\nf2 = 7 / 4\nr2 = int(-3.7)\n"
            << QStringList{"r0", "r1", "f0", "f1", "f2", "r2"};
        QTest::newRow("chained comparisons") << "r0 = 0\nfor i in range(10):\n    if 2 < i <= 6:\n        r0 += i\n"
                                             << QStringList{"r0"};
        QTest::newRow("functions")
            << "def area(w, h):\n    return w * h\ndef grow(x):\n    return x * 1.5\nr0 = area(3, 4)\nf0 = grow(area(2, 2))\n"
            << QStringList{"r0", "f0"};
        QTest::newRow("while and break")
            << "r0 = 1\nr1 = 0\nwhile True:\n    r0 = r0 * 3\n    r1 += 1\n    if r0 > 500:\n        break\n"
            << QStringList{"r0", "r1"};
        QTest::newRow("motors")
            << "import ev3\nr0 = 0\nfor i in range(4, 0, -1):\n    ev3.SetMotorPower(ev3.B, i * 30)\n    ev3.Wait(i * 10)\n"
               "    r0 += i\nev3.StopMotor(ev3.B, False)\n"
            << QStringList{"r0"};
        QTest::newRow("zero division ends")
            << "import ev3\nr0 = 5\nz = 0\nev3.SetMotorSpeed(ev3.C, 40)\nr0 = r0 // z\nev3.Wait(10)\n"
            << QStringList{"r0"};
        QTest::newRow("globals in functions")
            << "r0 = 0\ndef bump(n):\n    global r0\n    r0 = r0 + n\nbump(4)\nbump(5)\n"
            << QStringList{"r0"};
    }
    void pythonAgainstCPython()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        // Screen mode is needed because the VM draws the trap message itself, and those draw lines
        // are part of the compared traffic.
        const Outcome host = runCPython(source, names, dir, true);
        QVERIFY2(host.error.isEmpty(), qPrintable(host.error));
        EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python"));
        const EV3Python::BuildResult r =
            EV3Python::build(source, QJsonObject(), QStandardPaths::findExecutable(QStringLiteral("python3")), 0);
        // The folder setting outlives this call, so it is put back before the checks: a failing
        // QVERIFY2 returns at once and would leave it set for later tests.
        EV3Python::setRuntimeFolderForTests(QString());
        QVERIFY2(!r.image.isEmpty(), qPrintable(r.error + r.reason));
        Vm vm;
        QVERIFY(runImage(vm, r.image));
        QCOMPARE(vm.traffic, host.traffic);
        QVERIFY2(sameValues(vmValues(vm, names), host.values, names),
                 qPrintable(show(vmValues(vm, names)) + " vs " + show(host.values)));
    }

    // The native route's C++ under host g++ does what CPython does.
    void nativeRouteAgainstCPython_data() { pythonAgainstCPython_data(); }
    void nativeRouteAgainstCPython()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        // Plain mode: here an uncaught zero division is not expected to draw anything.
        const Outcome host = runCPython(source, names, dir);
        QVERIFY2(host.error.isEmpty(), qPrintable(host.error));
        EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python"));
        const EV3Python::BuildResult r =
            EV3Python::build(source, QJsonObject(), QStandardPaths::findExecutable(QStringLiteral("python3")), 1);
        EV3Python::setRuntimeFolderForTests(QString());
        QVERIFY2(!r.cpp.isEmpty(), qPrintable(r.error));
        const QString cpp = EV3Python::fixLineDirectives(r.cpp, dir.filePath(QStringLiteral("prog.py")));
        // No names are passed, so this route is judged by its traffic alone.
        const Outcome native = runGpp(cpp, {}, dir);
        QVERIFY2(native.error.isEmpty(), qPrintable(native.error));
        QCOMPARE(native.traffic, host.traffic);
    }

    // Programs with text values, try and zero divisors take the native route;
    // their C++ prints, fails and ends as CPython does.
    void nativeTextAndErrorsAgainstCPython_data()
    {
        QTest::addColumn<QString>("source");
        // Covers the forms of CPython's float text: 0.3333333333333333, 2.0, 1e+16, 1.5e-05, and
        // 1.152921504606847e+18 for 2.0 ** 60.
        QTest::newRow("str and text +")
            << "import ev3\nn = 7\nev3.ScreenText(0, 0, \"n=\" + str(n))\nf = 1 / 3\n"
               "ev3.ScreenText(0, 10, str(f) + \" \" + str(2.0) + \" \" + str(1e16) + \" \" + str(1.5e-05))\n"
               "ev3.ScreenText(0, 20, str(True) + str(-0.1) + str(123456789.0) + str(2.0 ** 60))\n";
        // The joined text has 5 characters but 8 UTF-8 bytes, so a length counted in bytes would
        // show.
        QTest::newRow("len and comparison")
            << "import ev3\ns = \"абв\" + \"de\"\nev3.ScreenText(0, 0, str(len(s)))\n"
               "if s == \"абвde\" and \"a\" < \"b\":\n    ev3.ScreenText(0, 10, \"same\")\n"
               "t = s\nt += \"!\"\nev3.ScreenText(0, 20, t)\n";
        QTest::newRow("caught zero division")
            << "import ev3\nd = 0\ntry:\n    x = 10 // d\n    ev3.ScreenText(0, 0, \"no\")\n"
               "except ZeroDivisionError:\n    ev3.ScreenText(0, 0, \"caught\")\nelse:\n"
               "    ev3.ScreenText(0, 10, \"else\")\ntry:\n    y = 1.5 / 2\nexcept:\n"
               "    ev3.ScreenText(0, 20, \"bare\")\nelse:\n    ev3.ScreenText(0, 20, str(y))\n";
        QTest::newRow("integer floor division")
            << "import ev3\nd = 0\nev3.SetMotorSpeed(ev3.C, 40)\nx = 10 // d\nev3.Wait(10)\n";
        QTest::newRow("integer modulo") << "d = 0\nx = 10 % d\n";
        QTest::newRow("true division") << "d = 0\nx = 1 / d\n";
        QTest::newRow("float division") << "d = 0.0\nx = 1.5 / d\n";
        QTest::newRow("float floor division") << "d = 0\nx = 2.5 // d\n";
        QTest::newRow("float modulo") << "d = 0.0\nx = 7.5 % d\n";
        QTest::newRow("in a function")
            << "import ev3\ndef ratio(a, b):\n    return a / b\nev3.ScreenText(0, 0, str(ratio(1, 4)))\n"
               "ev3.ScreenText(0, 10, str(ratio(1, 0)))\n";
    }
    void nativeTextAndErrorsAgainstCPython()
    {
        QFETCH(QString, source);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("prog.py")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(source.toUtf8());
        file.close();
        // Unlike the runner in runCPython, this one lets the exception through: the finally block
        // prints the traffic, then Python writes its traceback and exits with a non-zero code.
        const QString runner = QStringLiteral(
            "import sys\nsys.path.insert(0, sys.argv[1])\nimport ev3\ntry:\n"
            "    exec(compile(open(sys.argv[2], encoding='utf-8').read(), 'prog.py', 'exec'), {'__name__': '__main__'})\n"
            "finally:\n    ev3.finish()\n    for t in ev3.traffic:\n        print(t)\n");
        QProcess py;
        py.start(
            QStandardPaths::findExecutable(QStringLiteral("python3")),
            {QStringLiteral("-I"), QStringLiteral("-B"), QStringLiteral("-c"), runner, oracleDir, file.fileName()});
        QVERIFY(py.waitForFinished(60000));
        // Trimming removes the final newline, so the last element is the exception's own line.
        // Empty output still splits into one empty string.
        const QStringList pythonErrors =
            QString::fromUtf8(py.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
        const QByteArray pythonOut = py.readAllStandardOutput();

        EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python"));
        const EV3Python::BuildResult r =
            EV3Python::build(source, QJsonObject(), QStandardPaths::findExecutable(QStringLiteral("python3")), 1);
        EV3Python::setRuntimeFolderForTests(QString());
        QVERIFY2(!r.cpp.isEmpty(), qPrintable(r.error + QStringLiteral(" line ") + QString::number(r.line)));
        QVERIFY(!r.reason.isEmpty());
        QFile cpp(dir.filePath(QStringLiteral("prog.cpp")));
        QVERIFY(cpp.open(QIODevice::WriteOnly));
        // Returning the program's status lets the exit codes be compared, which runGpp's footer
        // does not allow. kv_finish runs first, as finish does in the Python runner.
        cpp.write(
            (EV3Python::fixLineDirectives(r.cpp, file.fileName())
             + QStringLiteral("\n#undef main\nint main() {\n    const int status = kv_user_main();\n    kv_finish();\n"
                              "    return status;\n}\n"))
                .toUtf8());
        cpp.close();
        QProcess gpp;
        gpp.start(QStringLiteral("g++"), {QStringLiteral("-std=c++20"), QStringLiteral("-O0"),
                                          QStringLiteral("-I") + oracleDir, QStringLiteral("-Dmain=kv_user_main"),
                                          cpp.fileName(), QStringLiteral("-o"), dir.filePath(QStringLiteral("prog"))});
        QVERIFY(gpp.waitForFinished(120000));
        QVERIFY2(gpp.exitCode() == 0, gpp.readAllStandardError().constData());
        QProcess run;
        run.start(dir.filePath(QStringLiteral("prog")), {});
        QVERIFY(run.waitForFinished(30000));
        // Output is compared whole, so the order and number of lines count too.
        QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()), QString::fromUtf8(pythonOut));
        QCOMPARE(run.exitCode(), py.exitCode());
        // An uncaught error: CPython's last line with the program's line of its innermost frame.
        QString expected;
        if (py.exitCode() != 0) {
            static const QRegularExpression frame(QStringLiteral("File \"prog.py\", line (\\d+)"));
            QString line;
            for (const QString &l : pythonErrors)
                if (const QRegularExpressionMatch m = frame.match(l); m.hasMatch())
                    line = m.captured(1);
            expected = QStringLiteral("Ошибка выполнения: %1 (строка %2)").arg(pythonErrors.last(), line);
        }
        const QString nativeErrors = QString::fromUtf8(run.readAllStandardError()).trimmed();
        QCOMPARE(nativeErrors, expected);
    }
};

// A core application without a GUI is enough for QProcess. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEV3VmOracles)
#include "tst_EV3VmOracles.moc"
