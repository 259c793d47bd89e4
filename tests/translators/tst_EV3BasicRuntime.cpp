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

// KV_SOURCE_DIR has to be defined as a string literal by the build, since it is joined to the next
// literal at compile time.
const QString runtimeDir = QStringLiteral(KV_SOURCE_DIR "/runtime");

// How far one program got. Translation, compilation and a timeout leave their text in error, so a
// test checks error first and only then output and exitCode.
struct Run
{
    QString error;
    // Stays -1 unless the program ended by itself or crashed; a crash is stored as -2. Neither can
    // be mistaken for the 0 and 1 that the tests expect.
    int exitCode = -1;
    QByteArray output;
};

// Saves the BASIC text as name.bas in dir and translates it there. The result is the path of the
// generated C++ file, ready to be passed to a compiler; an empty one means there is nothing to
// compile.
QString writeProgram(const QTemporaryDir &dir, const QString &name, const QString &basic, QString *error)
{
    QFile file(dir.filePath(name + ".bas"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(basic.toUtf8());
    // The translator is given the file by name, so buffered text has to reach the disk before the
    // call below.
    file.close();
    return EV3BasicCompiler::translate(file.fileName(), dir.filePath(name), QJsonObject{}, error);
}

// The desktop runtime (runtime.cpp, launcher.cpp) as one object, built once:
// programs that reach the robot link it and run without a simulation.
QString runtimeObject()
{
    // Static, because the object file lives in this folder and is linked by many later tests. The
    // folder is removed when the test program exits.
    static QTemporaryDir dir;
    static QString object;
    // Only a successful build fills the path, so after a failure the next call tries again.
    if (!object.isEmpty())
        return object;
    const QString runtime = QStringLiteral(KV_STAGE_DIR "/runtime");
    QProcess compiler;
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    // -r makes a relocatable link: both sources end up in one object file with no complete program
    // required, as the user's main function is still to come.
    compiler.start(QStringLiteral("g++"),
                   {"-std=c++17", "-O0", "-I" + runtime, "-I" + runtime + "/sim-client", "-r", runtime + "/runtime.cpp",
                    runtime + "/launcher.cpp", "-o", dir.filePath("runtime.o")});
    // A failed or overlong build prints the compiler's output as a warning and returns an empty
    // path; the test that asked for the object then fails at its own link step.
    if (compiler.waitForFinished(180000) && compiler.exitCode() == 0)
        object = dir.filePath("runtime.o");
    else
        qWarning("%s", compiler.readAll().constData());
    return object;
}

// Translates, compiles with g++ and runs one BASIC program in a temporary folder that disappears
// on return. A stage that fails ends the function early, with exitCode still at -1. withRobot
// links the desktop runtime for programs whose commands the header alone does not cover.
Run buildAndRun(const QString &basic, const QString &standard = QStringLiteral("-std=c++17"), bool withRobot = false)
{
    Run run;
    QTemporaryDir dir;
    const QString program = writeProgram(dir, QStringLiteral("p"), basic, &run.error);
    if (program.isEmpty())
        return run;
    QStringList arguments = {standard, "-O0", "-I" + runtimeDir, program, "-o", dir.filePath("prog")};
    // The macro renames the generated main to ev3_user_main, which leaves the name main to the
    // launcher inside the object. That object is already compiled, so the macro does not touch it.
    if (withRobot)
        arguments << "-Dmain=ev3_user_main" << runtimeObject() << "-pthread";
    QProcess compiler;
    // g++ writes its diagnostics to standard error; merging the channels lets readAll() below pick
    // them up.
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start(QStringLiteral("g++"), arguments);
    if (!compiler.waitForFinished(120000) || compiler.exitCode() != 0) {
        run.error = QString::fromUtf8(compiler.readAll());
        return run;
    }
    QProcess prog;
    // Files that the program creates under relative names land in the temporary folder and are
    // removed with it.
    prog.setWorkingDirectory(dir.path());
    prog.setProcessChannelMode(QProcess::MergedChannels);
    prog.start(dir.filePath("prog"), {});
    if (!prog.waitForFinished(30000)) {
        run.error = QStringLiteral("timed out");
        prog.kill();
        // After kill() the process still has to be waited for, so that it is gone before QProcess
        // and the folder are destroyed.
        prog.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, so exitStatus() is asked first.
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
Motor.Invert("A")
Motor.MoveSteer("BC", 50, 20, 360, "True")
Motor.MoveSync("BC", 50, 30, 360, "True")
Motor.ScheduleSteer("BC", 50, -20, 90, "False")
Motor.ScheduleSync("BC", 50, 30, 90, "False")
Motor.StartSteer("BC", 40, 10)
s = Motor.GetSpeed("B")
Motor.Schedule("B", 40, 30, 300, 30, "True")
Motor.SchedulePower("B", 40, 30, 300, 30, "False")
Sensor.SetMode(1, 0)
p = Sensor.ReadPercent(1)
r = Sensor.ReadRawValue(1, 0)
a = Sensor.ReadRaw(1, 3)
m = Sensor.GetMode(1)
ty = Sensor.GetType(1)
h = Compass.ReadHeading(2)
LCD.BmpFile(1, 0, 0, "picture")
LCD.Circle(1, 50, 50, 10)
LCD.FillCircle(0, 50, 50, 5)
LCD.Rect(1, 0, 0, 20, 10)
LCD.FillRect(0, 2, 2, 5, 5)
LCD.InverseRect(0, 0, 10, 10)
LCD.Line(1, 0, 0, 177, 127)
LCD.Pixel(1, 5, 5)
LCD.StopUpdate()
LCD.Write(0, 0, "hi")
f = EV3File.OpenWrite("data.txt")
EV3File.WriteLine(f, "line")
EV3File.WriteByte(f, 65)
EV3File.Close(f)
f = EV3File.OpenRead("data.txt")
l = EV3File.ReadLine(f)
by = EV3File.ReadByte(f)
n = EV3File.TableLookup("data.txt", 2, 1, 0)
EV3File.WriteText("t.txt", 5, "True")
Speaker.Wait()
sb = Speaker.IsBusy()
Speaker.Play(50, "beep")
id = Mailbox.Create("box")
Mailbox.Send("EV3 2", "box", "hello")
Mailbox.SendNumber("EV3 2", "box", 5)
x = Mailbox.Receive(id)
y = Mailbox.ReceiveNumber(Mailbox.CreateForNumber("numbers"))
Buttons.Flush()
Buttons.Wait()
c = Buttons.GetClicks()
)";

// EV3File inside the program's folder, with the 64 KiB line cap.
const char *fileCommands = R"(f = EV3File.OpenWrite("data.txt")
Assert.Greater(f, 0, "opened")
EV3File.WriteLine(f, "first")
EV3File.WriteLine(f, 42)
EV3File.WriteByte(f, 65)
EV3File.WriteByte(f, 10)
EV3File.Close(f)
g = EV3File.OpenAppend("data.txt")
Assert.NotEqual(g, f, "a new handle")
EV3File.WriteLine(g, "добавлено")
EV3File.Close(g)
f = EV3File.OpenRead("data.txt")
Assert.Equal(EV3File.ReadLine(f), "first", "line 1")
Assert.Equal(EV3File.ConvertToNumber(EV3File.ReadLine(f)) + 1, 43, "line 2 as a number")
Assert.Equal(EV3File.ReadByte(f), 65, "byte")
Assert.Equal(EV3File.ReadByte(f), 10, "line end byte")
Assert.Equal(EV3File.ReadLine(f), "добавлено", "appended")
Assert.Equal(EV3File.ReadByte(f), -1, "end of file")
Assert.Equal(EV3File.ReadLine(f), "", "nothing more")
EV3File.Close(f)
Assert.Equal(EV3File.TableLookup("data.txt", 3, 1, 1), 116, "row 1 column 1")
Assert.Equal(EV3File.TableLookup("data.txt", 3, 1000, 0), 0, "beyond the end")
EV3File.WriteText("t.txt", "one", "False")
EV3File.WriteText("t.txt", "two", "True")
f = EV3File.OpenRead("t.txt")
Assert.Equal(EV3File.ReadLine(f), "one", "text written")
Assert.Equal(EV3File.ReadLine(f), "two", "text appended")
EV3File.Close(f)
EV3File.WriteText("t.txt", "three", "False")
f = EV3File.OpenRead("t.txt")
Assert.Equal(EV3File.ReadLine(f), "three", "text replaced")
EV3File.Close(f)
Assert.Equal(EV3File.OpenRead("missing.txt"), 0, "missing file")
Assert.Equal(EV3File.OpenRead("/etc/hostname"), 0, "absolute name")
Assert.Equal(EV3File.OpenWrite("../escape.txt"), 0, "parent folder")
Assert.Equal(EV3File.OpenWrite("sub\..\escape.txt"), 0, "parent folder, backslashes")
Assert.Equal(EV3File.OpenWrite(""), 0, "empty name")
s = "x"
For i = 1 To 17
  s = s + s
EndFor
f = EV3File.OpenWrite("long.txt")
EV3File.WriteLine(f, s)
EV3File.WriteLine(f, "after")
EV3File.Close(f)
f = EV3File.OpenRead("long.txt")
Assert.Equal(Text.GetLength(EV3File.ReadLine(f)), 65536, "first 64 KiB")
Assert.Equal(Text.GetLength(EV3File.ReadLine(f)), 65536, "the rest of the line")
Assert.Equal(EV3File.ReadLine(f), "after", "the next line")
EV3File.Close(f)
)";

// Lets the compiler check the generated file without producing anything. Warnings from -Wall do
// not change the exit code, so a true result may come with text in output, and the caller has to
// look at both.
bool syntaxOk(const QString &compiler, const QString &program, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(compiler, {"-std=c++17", "-fsyntax-only", "-Wall", "-I" + runtimeDir, program});
    // Kept in a variable because the exit code is meaningful only if the compiler finished within
    // its two minutes.
    const bool finished = process.waitForFinished(120000);
    *output = QString::fromUtf8(process.readAll());
    return finished && process.exitCode() == 0;
}

} // namespace

// Each test goes from BASIC text through writeProgram() to a compiler. Most then run the result on
// the desktop, brickDevices() runs an ARM build under qemu, and syntax() stops once the compiler
// has accepted the file.
class EV3BasicRuntimeTest : public QObject
{
    Q_OBJECT

private slots:
    // A skip here skips the whole class, so the other tests can take g++ for granted. The ARM
    // tools are looked up where they are needed.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("g++")).isEmpty())
            QSKIP("g++ is not installed");
    }

    void selfCheckingProgram()
    {
        // Built without the robot runtime, so this program has to link from the header alone.
        const Run run = buildAndRun(QString::fromUtf8(selfChecking));
        QCOMPARE(run.error, QString());
        // Compared before the exit code, so that a failed Assert shows its message in the report
        // and not just a number.
        QCOMPARE(QString::fromUtf8(run.output), QString());
        QCOMPARE(run.exitCode, 0);
    }

    // Each row gives a program and everything it must print, final newline included. Some messages
    // come with a prefix and the BASIC line number, others are bare, and the rows pin which form
    // each error has.
    void failures_data()
    {
        QTest::addColumn<QString>("basic");
        QTest::addColumn<QString>("output");
        QTest::newRow("assert") << "Assert.Equal(1, 2, \"one is not two\")"
                                << "Assert: one is not two\n";
        // Errors of the program's own arithmetic name its line.
        QTest::newRow("zero step")
            << "For i = 1 To 3 Step 0\nEndFor"
            << "Ошибка выполнения: Укажи конечные границы и ненулевой шаг цикла For. (строка 1)\n";
        // Near 1e17 even neighbouring 64-bit floating-point numbers are 16 apart, so adding 1
        // leaves the counter where it was and the loop would never end.
        QTest::newRow("tiny step")
            << "For i = 1e17 To 2e17 Step 1\nEndFor"
            << "Ошибка выполнения: Шаг цикла For слишком мал для текущего значения счётчика. (строка 1)\n";
        // 16777216 + 1 rounds back to 16777216 in 32-bit floats: the first pass does not start.
        QTest::newRow("step lost in 32 bits")
            << "x = 0\nFor i = 16777216 To 16777300 Step 1\n  x = i\nEndFor"
            << "Ошибка выполнения: Шаг цикла For слишком мал для текущего значения счётчика. (строка 2)\n";
        QTest::newRow("division by zero") << "x = 1 / 0"
                                          << "Ошибка выполнения: Деление на ноль в программе BASIC. (строка 1)\n";
        QTest::newRow("remainder by zero") << "d = 0\n\nx = 7 Mod d"
                                           << "Ошибка выполнения: Деление на ноль в программе BASIC. (строка 3)\n";
        QTest::newRow("remainder in a command") << "d = 0\nx = Math.Remainder(7, d)"
                                                << "Ошибка выполнения: Деление на ноль в программе BASIC. (строка 2)\n";
        QTest::newRow("division in a Sub") << "Sub f\n  y = 1 / 0\nEndSub\nf()"
                                           << "Ошибка выполнения: Деление на ноль в программе BASIC. (строка 2)\n";
        QTest::newRow("vector size") << "v = Vector.Init(-1, 0)"
                                     << "Ошибка выполнения: Недопустимый размер вектора или матрицы. (строка 1)\n";
        // A size has to be a whole number; 2.5 is refused and not rounded.
        QTest::newRow("vector sort size") << "n = 2.5\nv = Vector.Sort(n, v)"
                                          << "Ошибка выполнения: Недопустимый размер вектора или матрицы. (строка 2)\n";
        QTest::newRow("character") << "c = Text.GetCharacter(0)"
                                   << "Некорректный символ или код Unicode.\n";
        // Commands that reach the robot, run without a simulation.
        QTest::newRow("no such handle") << "x = EV3File.ReadLine(7)"
                                        << "Файл с этим номером не открыт.\n";
        // Closing a file ends the life of its number, even though the variable f still holds it.
        QTest::newRow("closed handle") << "f = EV3File.OpenWrite(\"a.txt\")\nEV3File.Close(f)\nEV3File.WriteLine(f, 1)"
                                       << "Файл с этим номером не открыт.\n";
        // OpenRead does not fail on a name it refuses: it returns 0, as fileCommands checks. The
        // error comes from the next command, which finds no open file under that number.
        QTest::newRow("absolute name, then read") << "f = EV3File.OpenRead(\"/etc/hostname\")\nx = EV3File.ReadByte(f)"
                                                  << "Файл с этим номером не открыт.\n";
        // A name that leads out of the program's folder gives the same message as a table that
        // does not exist, as in the next row.
        QTest::newRow("table outside") << "v = EV3File.TableLookup(\"../x\", 1, 0, 0)"
                                       << "Не удалось прочитать файл изображения.\n";
        QTest::newRow("missing table") << "v = EV3File.TableLookup(\"none\", 1, 0, 0)"
                                       << "Не удалось прочитать файл изображения.\n";
        QTest::newRow("text outside") << "EV3File.WriteText(\"/tmp/x.txt\", 1, \"False\")"
                                      << "Не удалось записать данные в файл.\n";
        QTest::newRow("picture outside") << "LCD.BmpFile(1, 0, 0, \"../picture\")"
                                         << "Не удалось прочитать файл изображения.\n";
        QTest::newRow("missing picture") << "LCD.BmpFile(1, 0, 0, \"picture\")"
                                         << "Не удалось прочитать файл изображения.\n";
        QTest::newRow("sound outside") << "Speaker.Play(50, \"/usr/share/sounds/x\")"
                                       << "Не удалось прочитать файл изображения.\n";
        QTest::newRow("mailbox") << "x = Mailbox.Receive(0)"
                                 << "Почтовый ящик с этим номером не создан.\n";
        // One mailbox exists, so b + 1 is the first number that was not handed out.
        QTest::newRow("second mailbox") << "b = Mailbox.Create(\"a\")\nx = Mailbox.ReceiveNumber(b + 1)"
                                        << "Почтовый ящик с этим номером не создан.\n";
        QTest::newRow("sensor port") << "x = Sensor.ReadPercent(5)"
                                     << "Ошибка выполнения: Укажи номер порта датчика EV3 от 1 до 4. (строка 1)\n";
        QTest::newRow("sensor mode") << "Sensor.SetMode(1, 8)"
                                     << "Ошибка выполнения: Некорректный режим датчика EV3. (строка 1)\n";
        QTest::newRow("sensor index") << "x = Sensor.ReadRawValue(1, 8)"
                                      << "Ошибка выполнения: Некорректный индекс показания датчика EV3. (строка 1)\n";
        // The port number is valid here, unlike in "sensor port"; with no simulation there is no
        // sensor of a known type on it.
        QTest::newRow("no sensor") << "x = Sensor.ReadPercent(1)"
                                   << "Ошибка выполнения: Выбери датчик EV3 с известным типом. (строка 1)\n";
        QTest::newRow("no sensor for an array")
            << "x = 1\na = Sensor.ReadRaw(2, 3)"
            << "Ошибка выполнения: Выбери датчик EV3 с известным типом. (строка 2)\n";
        QTest::newRow("no compass") << "x = Compass.ReadHeading(3)"
                                    << "Ошибка выполнения: Выбери датчик EV3 с известным типом. (строка 1)\n";
        // Steering needs two different motors, while the next row has a command that takes exactly
        // one.
        QTest::newRow("pair") << "Motor.StartSteer(\"B\", 50, 0)"
                              << "Укажи два разных порта моторов EV3.\n";
        QTest::newRow("one motor") << "x = Motor.GetSpeed(\"BC\")"
                                   << "Укажи один порт мотора EV3.\n";
        QTest::newRow("motor port") << "Motor.Schedule(\"BE\", 50, 0, 90, 0, \"True\")"
                                    << "Укажи порт мотора EV3 от A до D.\n";
        // A steer turn outside -100 … 100 (or none at all), a speed or an angle
        // that is not a number: the error and its line, before any motor moves.
        const QString turn = QStringLiteral("Укажи поворот пары моторов от -100 до 100.");
        const QString motor = QStringLiteral("Некорректная скорость или угол мотора EV3.");
        // Filled in two steps: the first arg() replaces %1 with the message, the second %2 with
        // the line. The messages above contain no place markers of their own, so the order holds.
        const QString form = QStringLiteral("Ошибка выполнения: %1 (строка %2)\n");
        // Half a unit past the limit is already an error; the value is not rounded or clipped to
        // 100.
        QTest::newRow("steer above 100") << "Motor.StartSteer(\"BC\", 50, 100.5)" << form.arg(turn).arg(1);
        QTest::newRow("steer below -100")
            << "x = 1\nMotor.MoveSteer(\"BC\", 50, -101, 90, \"True\")" << form.arg(turn).arg(2);
        // The square root of -1 is not a number, and every ordering comparison with such a value
        // is false. A check that only asks whether the turn is below -100 or above 100 would let
        // it through.
        QTest::newRow("steer not a number")
            << "Motor.ScheduleSteer(\"BC\", 50, Math.SquareRoot(-1), 90, \"True\")" << form.arg(turn).arg(1);
        QTest::newRow("speed not a number") << "Motor.Start(\"B\", Math.SquareRoot(-1))" << form.arg(motor).arg(1);
        QTest::newRow("power not a number") << "Motor.StartPower(\"B\", Math.Log(-1))" << form.arg(motor).arg(1);
        QTest::newRow("sync speed not a number")
            << "Motor.StartSync(\"BC\", 20, Math.SquareRoot(-1))" << form.arg(motor).arg(1);
        QTest::newRow("move angle not a number")
            << "Motor.Move(\"B\", 50, Math.SquareRoot(-1), \"True\")" << form.arg(motor).arg(1);
        // -2147483648 itself fits in 32 signed bits, but its size without the sign does not: the
        // largest value is 2147483647.
        QTest::newRow("move angle beyond 32 bits")
            << "Motor.MovePower(\"B\", 50, -2147483648, \"True\")" << form.arg(motor).arg(1);
        QTest::newRow("sync angle not a number")
            << "Motor.MoveSync(\"BC\", 50, 30, Math.SquareRoot(-1), \"True\")" << form.arg(motor).arg(1);
        QTest::newRow("schedule speed not a number")
            << "Motor.Schedule(\"B\", Math.SquareRoot(-1), 0, 90, 0, \"True\")" << form.arg(motor).arg(1);
    }
    // Each row is linked with the robot runtime, including those that only do arithmetic. The
    // standard is spelled out just to reach the third parameter.
    void failures()
    {
        QFETCH(QString, basic);
        QFETCH(QString, output);
        const Run run = buildAndRun(basic, QStringLiteral("-std=c++17"), true);
        // An empty error shows that the program was translated, built and ended in time, so the
        // output below is the program's own.
        QCOMPARE(run.error, QString());
        QCOMPARE(QString::fromUtf8(run.output), output);
        QCOMPARE(run.exitCode, 1);
    }

    // Runs fileCommands, which checks itself. Its long line is "x" doubled 17 times, 131072
    // characters or twice 65536, so it takes two ReadLine calls before "after" is reached. The
    // table lookup with rows of 3 bytes reads row 1, column 1 at offset 1 * 3 + 1 = 4, the "t" of
    // "first", which is 116.
    void files()
    {
        const Run run = buildAndRun(QString::fromUtf8(fileCommands));
        QCOMPARE(run.error, QString());
        QCOMPARE(QString::fromUtf8(run.output), QString());
        QCOMPARE(run.exitCode, 0);
    }

    // Built for the brick as its CMake project builds it and run under qemu
    // against plain device files: the motor commands the firmware gets.
    void brickDevices()
    {
        const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-arm-static"));
        if (QStandardPaths::findExecutable(QStringLiteral("arm-linux-gnueabi-g++")).isEmpty() || qemu.isEmpty())
            QSKIP("the ARM compiler or qemu is not installed");
        QTemporaryDir dir;
        QString error;
        const QString program = writeProgram(dir, QStringLiteral("p"), QStringLiteral(R"(Motor.Invert("A")
Motor.ScheduleSync("BC", 50, 25, 360, "True")
Motor.Schedule("D", 40, 30, 300, 30, "False")
LCD.Pixel(1, 0, 0)
)"),
                                             &error);
        QVERIFY2(!program.isEmpty(), qPrintable(error));
        const QString runtime = QStringLiteral(KV_STAGE_DIR "/runtime");
        QProcess compiler;
        compiler.setProcessChannelMode(QProcess::MergedChannels);
        // Compiled on its own with -c, because -Dmain applies to every source in a command:
        // together with launcher.cpp it would rename the launcher's main as well.
        compiler.start(QStringLiteral("arm-linux-gnueabi-g++"),
                       {"-std=c++17", "-O0", "-static", "-pthread", "-DPELLAMY_DEVICE_ROOT_FROM_ENV",
                        "-Dmain=ev3_user_main", "-I" + runtime, program, "-o", dir.filePath("program.o"), "-c"});
        QVERIFY(compiler.waitForFinished(300000));
        QVERIFY2(compiler.exitCode() == 0, compiler.readAll().constData());
        // The same QProcess can be started again because the first compilation has finished. This
        // step has no -Dmain, so the launcher keeps its main and the program is linked statically
        // for qemu.
        compiler.start(QStringLiteral("arm-linux-gnueabi-g++"),
                       {"-std=c++17", "-O0", "-static", "-pthread", "-DPELLAMY_DEVICE_ROOT_FROM_ENV", "-I" + runtime,
                        dir.filePath("program.o"), runtime + "/launcher.cpp", runtime + "/brick/brick_backend.cpp",
                        "-o", dir.filePath("program.elf")});
        QVERIFY(compiler.waitForFinished(300000));
        QVERIFY2(compiler.exitCode() == 0, compiler.readAll().constData());

        const QDir devices(dir.filePath("devices"));
        QVERIFY(QDir().mkpath(devices.path()));
        // The files stand in for the devices and have to exist before the program starts. lms_pwm
        // and fb0 begin empty, so what is read from them afterwards was written by the program.
        const QMap<QString, QByteArray> files = {{"lms_pwm", {}},
                                                 {"lms_ui", {}},
                                                 {"lms_sound", {}},
                                                 {"fb0", {}},
                                                 {"lms_motor", QByteArray(48, 0)},
                                                 {"lms_analog", QByteArray(64, 0)},
                                                 {"lms_uart", QByteArray(40000, 0)}};
        // Each QFile closes at the end of its pass, which puts its bytes on disk before qemu
        // starts.
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile file(devices.filePath(it.key()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        QProcess run;
        // Starts from a copy of the current environment, so that everything else qemu sees is
        // unchanged, and adds the folder that replaces the real device root.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PELLAMY_DEVICE_ROOT", devices.path());
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(dir.path());
        run.start(qemu, {dir.filePath("program.elf")});
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
        // Called only after the program has ended. A file that cannot be opened gives an empty
        // array, which then fails the comparison.
        auto bytes = [&](const char *name) {
            QFile file(devices.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Program start; polarity of A reversed; B and C in step (speed 50,
        // turn 50 of the firmware's 200, 360 degrees, brake); D in three
        // stretches 30, 300, 30 at speed 40, coasting at the end.
        QCOMPARE(bytes("lms_pwm").toHex(), QByteArray("03"
                                                      "a701ff"
                                                      "b0063232006801000001"
                                                      "ae08281e0000002c0100001e00000000"));
        const QByteArray frame = bytes("fb0");
        // The size is checked first because at(0) below needs at least one byte.
        QCOMPARE(frame.size(), 2944);
        // Pixel 0, 0 is the lowest bit of the first byte. The cast to quint8 avoids a negative
        // value where char is signed.
        QCOMPARE(int(quint8(frame.at(0))), 1);
        // 2943 zero bytes plus the one above make 2944, so a single pixel is lit on the whole
        // screen.
        QCOMPARE(frame.count(char(0)), 2943);
    }

    // The same file builds as C++20 (Program.Directory's u8string).
    void cpp20()
    {
        // In C++20 u8string() returns std::u8string and no longer std::string, so code that takes
        // it for a std::string stops compiling. The power adds a check of the result: 2 ^ (3 ^ 2)
        // = 512.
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
        // The small programs whose text the C++ tests fix byte for byte, and the big ones.
        const QList<std::pair<const char *, QString>> programs = {
            {"empty", QString()},
            {"power", QStringLiteral("x = 2 ^ 3 ^ 2")},
            {"elements", QStringLiteral("i = 2\na[i] = a[i] + 1")},
            {"escaping", QStringLiteral("t = \"tab\there \\ \"\"quoted\"\" Жук\"")},
            {"self-checking", QString::fromUtf8(selfChecking)},
            {"brick", QString::fromUtf8(brickCommands)},
        };
        // Pairs each compiler with each program, 2 * 6 = 12 rows, and puts both names in the row's
        // title so that a failure tells which pair broke.
        for (const char *compiler : {"g++", "arm-linux-gnueabi-g++"})
            for (const auto &[name, basic] : programs)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(compiler), QLatin1String(name))))
                    << compiler << basic;
    }
    void syntax()
    {
        QFETCH(QString, compiler);
        QFETCH(QString, basic);
        // Skips just the current row, so without the ARM compiler the g++ rows still run.
        if (QStandardPaths::findExecutable(compiler).isEmpty())
            QSKIP("the compiler is not installed");
        QTemporaryDir dir;
        QString error;
        const QString program = writeProgram(dir, QStringLiteral("p"), basic, &error);
        // Holds for the row "empty" too: a BASIC text with nothing in it still has to give a C++
        // file.
        QVERIFY2(!program.isEmpty(), qPrintable(error));
        QString output;
        QVERIFY2(syntaxOk(compiler, program, &output), qPrintable(output));
        // Any text from the compiler fails the row, so generated code has to be free of -Wall
        // warnings as well as errors.
        QCOMPARE(output, QString());
    }
};

// The main function runs without a GUI application. The .moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(EV3BasicRuntimeTest)
#include "tst_EV3BasicRuntime.moc"
