// Translated BASIC built with the real g++ against runtime/ev3basic.h and run:
// self-checking programs exit 0, failures end with their message.

#include "translators/EV3BasicCompiler.h"

#include "BasicPrograms.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {

const QString runtimeDir = QStringLiteral(KV_SOURCE_DIR "/runtime");

struct Run
{
    QString error;
    int exitCode = -1;
    QByteArray output;
};

QString writeProgram(const QTemporaryDir &dir, const QString &name, const QString &basic, QString *error)
{
    QFile file(dir.filePath(name + ".bas"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(basic.toUtf8());
    file.close();
    return EV3BasicCompiler::translate(file.fileName(), dir.filePath(name), QJsonObject{}, error);
}

Run buildAndRun(const QString &basic, const QString &standard = QStringLiteral("-std=c++17"))
{
    Run run;
    QTemporaryDir dir;
    const QString program = writeProgram(dir, QStringLiteral("p"), basic, &run.error);
    if (program.isEmpty())
        return run;
    QProcess compiler;
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start(QStringLiteral("g++"), {standard, "-O0", "-I" + runtimeDir, program, "-o", dir.filePath("prog")});
    if (!compiler.waitForFinished(120000) || compiler.exitCode() != 0) {
        run.error = QString::fromUtf8(compiler.readAll());
        return run;
    }
    QProcess prog;
    prog.setProcessChannelMode(QProcess::MergedChannels);
    prog.start(dir.filePath("prog"), {});
    if (!prog.waitForFinished(30000)) {
        run.error = QStringLiteral("timed out");
        prog.kill();
        prog.waitForFinished();
        return run;
    }
    run.exitCode = prog.exitStatus() == QProcess::NormalExit ? prog.exitCode() : -2;
    run.output = prog.readAll();
    return run;
}


// Brick commands: built here only for their syntax (they run against the robot).
const char *brickCommands = R"(Motor.Start("BC", 50)
Motor.StartPower("A", -20)
Motor.StartSync("BC", 50, 30)
Motor.Move("BC", 50, 360, "True")
Motor.MovePower("B", 30, -90, "False")
Motor.Stop("ABCD", "True")
Motor.ResetCount("B")
Motor.Wait("C")
busy = Motor.IsBusy("BC")
count = Motor.GetCount("B")
LCD.Clear()
LCD.Text(1, 10, 20, 2, "count " + count)
LCD.Update()
EV3.SetLEDColor("red", "flash")
Speaker.Tone(50, 440, 100)
Speaker.Note(50, "E4", 100)
Speaker.Stop()
b = Buttons.Current
t = EV3.Time
Program.Delay(10)
)";

bool syntaxOk(const QString &compiler, const QString &program, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(compiler, {"-std=c++17", "-fsyntax-only", "-Wall", "-I" + runtimeDir, program});
    const bool finished = process.waitForFinished(120000);
    *output = QString::fromUtf8(process.readAll());
    return finished && process.exitCode() == 0;
}

} // namespace

class EV3BasicRuntimeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("g++")).isEmpty())
            QSKIP("g++ is not installed");
    }

    void selfCheckingProgram()
    {
        const Run run = buildAndRun(QString::fromUtf8(selfChecking));
        QCOMPARE(run.error, QString());
        QCOMPARE(QString::fromUtf8(run.output), QString());
        QCOMPARE(run.exitCode, 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("basic");
        QTest::addColumn<QString>("output");
        QTest::newRow("assert") << "Assert.Equal(1, 2, \"one is not two\")" << "Assert: one is not two\n";
        QTest::newRow("zero step") << "For i = 1 To 3 Step 0\nEndFor"
                                   << "Укажи конечные границы и ненулевой шаг цикла For.\n";
        QTest::newRow("tiny step") << "For i = 1e17 To 2e17 Step 1\nEndFor"
                                   << "Шаг цикла For слишком мал для текущего значения счётчика.\n";
        QTest::newRow("division by zero") << "x = 1 / 0" << "Деление на ноль в программе BASIC.\n";
        QTest::newRow("vector size") << "v = Vector.Init(-1, 0)" << "Недопустимый размер вектора или матрицы.\n";
        QTest::newRow("character") << "c = Text.GetCharacter(0)" << "Некорректный символ или код Unicode.\n";
    }
    void failures()
    {
        QFETCH(QString, basic);
        QFETCH(QString, output);
        const Run run = buildAndRun(basic);
        QCOMPARE(run.error, QString());
        QCOMPARE(QString::fromUtf8(run.output), output);
        QCOMPARE(run.exitCode, 1);
    }

    // The same file builds as C++20 (Program.Directory's u8string).
    void cpp20()
    {
        const Run run = buildAndRun(QStringLiteral("d = Program.Directory\nAssert.NotEqual(d, \"\", \"directory\")\n"
                                                   "Assert.Equal(2 ^ 3 ^ 2, 512, \"power\")"),
                                    QStringLiteral("-std=c++20"));
        QCOMPARE(run.error, QString());
        QCOMPARE(run.exitCode, 0);
    }

    void syntax_data()
    {
        QTest::addColumn<QString>("compiler");
        QTest::addColumn<QString>("basic");
        QTest::newRow("g++ self-checking") << "g++" << QString::fromUtf8(selfChecking);
        QTest::newRow("g++ brick") << "g++" << QString::fromUtf8(brickCommands);
        QTest::newRow("arm self-checking") << "arm-linux-gnueabi-g++" << QString::fromUtf8(selfChecking);
        QTest::newRow("arm brick") << "arm-linux-gnueabi-g++" << QString::fromUtf8(brickCommands);
    }
    void syntax()
    {
        QFETCH(QString, compiler);
        QFETCH(QString, basic);
        if (QStandardPaths::findExecutable(compiler).isEmpty())
            QSKIP("the compiler is not installed");
        QTemporaryDir dir;
        QString error;
        const QString program = writeProgram(dir, QStringLiteral("p"), basic, &error);
        QVERIFY2(!program.isEmpty(), qPrintable(error));
        QString output;
        QVERIFY2(syntaxOk(compiler, program, &output), qPrintable(output));
        QCOMPARE(output, QString());
    }
};

QTEST_GUILESS_MAIN(EV3BasicRuntimeTest)
#include "tst_EV3BasicRuntime.moc"
