// One corpus of small ordinary programs, each run through every route it may
// take: the bytecode image on the test VM, the desktop build in a headless
// World over the command server, the brick build under qemu and the real
// nbc. Every route must give the results worked out by hand below.

#include "builds/BuildManager.h"
#include "ev3vm/EV3Python.h"
#include "ev3vm/EV3VmCompiler.h"
#include "translators/EV3BasicCompiler.h"
#include "translators/EV3VisualCode.h"
#include "translators/NbcCompiler.h"
#include "translators/NxcTranslator.h"

#include "RobotProgramEnvironment.h"
#include "TestServices.h"
#include "TestShard.h"
#include "simulation/SimulationServer.h"

#include "../builds/BuildFixture.h"
#include "../ev3vm/TestVm.h"
#include "../simulation/PacedField.h"
#include "../simulation/SimulationFixture.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <optional>

using namespace studio;

namespace {

// Block programs come as the C++ the blocks editor generates and are rendered
// as Python or BASIC first, as their builds do.
enum Kind { Cpp, Basic, Nxc, Python, BlocksPython, BlocksBasic };
// The values are separate bits so that one program can name several routes in a single int:
// Bytecode | Desktop is 1 + 2 = 3. addRows tests one bit of it with &, so 3 & 4 gives 0 and such a
// program gets no row in the brick test. A new route has to take the next free power of two, 16;
// any value made of bits already used would select programs of other routes.
enum Route { Bytecode = 1, Desktop = 2, Brick = 4, Nbc = 8 };

// Marks an encoder whose reading doesn't matter for the program. NaN equals nothing, itself
// included, so it can't be found with ==; closeTurn asks std::isnan before it compares. It differs
// from an expected 0, which demands that the motor stayed within 5 degrees of its start.
constexpr double unchecked = std::numeric_limits<double>::quiet_NaN();

// One row of the corpus, filled as an aggregate: the values in corpus() go to the fields by
// position alone. The order of the fields is therefore part of the format, and a new field belongs
// at the end with a default, or the later values of the existing rows move into the wrong places.
// The defaults let a row of a program that succeeds stop after its two encoder values.
struct Program
{
    // Labels the test row on each route the program takes, so one name finds the same program in
    // the results of several test functions. Keep the names distinct, or a failing row can't be
    // told from its namesake.
    const char *name;
    // Decides the file suffix, the translator that buildSource and bytecodeImage pick, and through
    // robotFor whether the robot has an NXT controller.
    Kind kind;
    // An OR of Route bits. For Cpp and Python a missing Bytecode bit is a claim too:
    // fastBuildFallsBack takes exactly those programs and requires the fast build to refuse them.
    // When the bytecode compiler learns something new, a program it now accepts fails there until
    // the bit is added here.
    int routes;
    const char *source;
    // For the desktop route these are the texts the screen still holds at the end. In "text lines
    // and formats" the text "first" is replaced by "again" and the x=42 line is cleared, so
    // neither is listed. The bytecode and brick routes instead collect each text as it is drawn,
    // so a program that shares those routes gives one list only if it doesn't draw over or clear
    // what it has shown.
    QStringList screen;  // the texts shown, in order
    // Compared on the desktop and brick routes; bytecodeImage doesn't look at it. Empty lines at
    // the end of the output are dropped before the comparison, but one in the middle counts, as
    // the "" in "Python print options" shows.
    QStringList printed; // the lines of the program's output
    // Compared on the desktop and brick routes. The programs that end with a run-time error expect
    // 1 here, and other values come from main itself, such as the 7 of "numbers as text".
    int exitCode;
    // Degrees turned by the motor on port B, with the sign of the direction, compared on the
    // bytecode and desktop routes. The value is worked out from the source: in "Python integer
    // arithmetic on every route" 7 // -2 is -4 and -7 % 3 is 2, so the motor turns -4 * 30 + 2 *
    // 100 = 80. Several moves add up: "BASIC sync and steer backwards" goes back 120 and then 90,
    // which makes -210.
    double encoderB;
    // The same for port C. Rows with different values for the two ports, such as 180 and -90 in
    // "Python turn", also show that the ports haven't been swapped.
    double encoderC;
    // Compared as a whole, with prefix and line number, and used only while error is empty. Left
    // empty as well, it demands that the program write nothing but blank lines to its error
    // output. For a Python program on the bytecode route the exception's name and its line are cut
    // out of this text, so there it has to keep the form that bytecodeImage matches.
    const char *endMessage = ""; // the last line of the error output, for a program that fails
    // A run-time error: its name as the runtime writes it ("Деление на ноль",
    // the end message "Ошибка выполнения: <error> (строка <errorLine>)"), and
    // the text the bytecode shows on the brick's screen with "line <errorLine>".
    const char *error = "";
    // Counts lines of source from 1. With 0 expectedEnd leaves the line part out of the message,
    // while the bytecode check writes the number whenever brickError is set, so a program with a
    // brickError needs its line here.
    int errorLine = 0;
    // Read by bytecodeImage alone, which expects it and then the line as two more texts after
    // those in screen. A program off the bytecode route can leave it empty, as "C++ negative wait
    // constant" does, although its error is set.
    const char *brickError = "";
    bool withoutSensors = false; // the robot has no sensors configured
};

// The end message of a program that fails with a run-time error.
QString expectedEnd(const Program &p)
{
    // Looks at the first character, so the pointer has to lead to a text, if an empty one, and not
    // be null. A program that succeeds has both texts empty and gets an empty string, which
    // matches what lastLine gives for an empty error output.
    if (!*p.error)
        return QString::fromUtf8(p.endMessage);
    // Puts together what the desktop and brick runs write: the error "Деление на ноль" with
    // errorLine 5 becomes "Ошибка выполнения: Деление на ноль (строка 5)".
    QString end = QStringLiteral("Ошибка выполнения: ") + QString::fromUtf8(p.error);
    if (p.errorLine > 0)
        end += QStringLiteral(" (строка %1)").arg(p.errorLine);
    return end;
}

// Holds the programs for all the test functions. The list is built at the first call and lives
// until the process ends, so a reference to an element, as the tests keep in p, stays valid. The
// data functions pass an index into it as the row's value, which spares Program a registration as
// a Qt meta type.
const QList<Program> &corpus()
{
    // The expected results are worked out by hand, not copied from a run. In "Python text and
    // numbers" the squares 1 + 4 + 9 give 14, 14 / 4 gives 3.5, and "шаги" has 4 letters though
    // UTF-8 stores it in 8 bytes. In "NXC flags and names" one flag is set, so the numbers are 1 +
    // 1000 = 1001 and 262 + 500 = 762. Reordering the rows is harmless, since an index is made and
    // used within one run.
    static const QList<Program> programs = {
        {"drive and report",
         Cpp,
         Bytecode | Desktop,
         R"(int main()
{
    ClearScreen();
    ScreenText(0, 0, "go");
    SetMotorDegrees(B, C, 50, 360);
    ScreenText(0, 20, "done");
    return 0;
}
)",
         {"go", "done"},
         {},
         0,
         360,
         360},
        {"main with arguments",
         Cpp,
         Desktop | Brick,
         R"(int main(int argc, char **argv)
{
    Print("argc ", argc);
    Print("named ", argv[0][0] != '\0' ? "yes" : "no");
    return argc == 1 ? 0 : 3;
}
)",
         {},
         {"argc 1", "named yes"},
         0,
         unchecked,
         unchecked},
        {"numbers as text",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    double third = 1.0 / 3;
    Print("third ", third);
    Print("sum ", 2 + 3 * 4);
    int total = 0;
    for (int i = 1; i <= 10; ++i)
        total += i;
    Print("total ", total);
    return 7;
}
)",
         {},
         {"third 0.333333", "sum 14", "total 55"},
         7,
         unchecked,
         unchecked},
        {"text lines and formats",
         Cpp,
         Desktop,
         R"(int main()
{
    ScreenTextLine(0, "first");
    ScreenTextLine(1, "x=%d", 42);
    ScreenTextLine(0, "again");
    ScreenCenteredTextLine(2, "%.1f %s", 2.5, std::string("cm"));
    ClearScreenLine(1);
    ScreenText(0, 100, "100%");
    return 0;
}
)",
         {"again", "2.5 cm", "100%"},
         {},
         0,
         unchecked,
         unchecked},
        {"question answered with the buttons",
         Cpp,
         Desktop,
         R"(std::atomic<bool> asking{false};

int main()
{
    // The presses start once the question is about to be asked, however slow the start.
    Task pupil = StartTask([] {
        while (!asking)
            Wait(10);
        Wait(100);
        GenerateButtonPress(Right);
        Wait(50);
        GenerateButtonRelease(Right);
        Wait(50);
        GenerateButtonPress(Enter);
        Wait(50);
        GenerateButtonRelease(Enter);
    });
    asking = true;
    const bool yes = ScreenQuestion("Go?");
    WaitTask(pupil);
    Print("answer ", yes, " pressed ", GetButtonPressCount(Enter));
    return 0;
}
)",
         {"Go?", "  Нет", "> Да"},
         {"answer 1 pressed 1"},
         0,
         unchecked,
         unchecked},
        {"motor targets and task stop",
         Cpp,
         Desktop,
         R"(int main()
{
    SetMotorTarget(B, 90, 40, true);
    SetMotorTarget(C, -180, 50, true);
    Print("target ", GetMotorTarget(B));
    SetMotorBrakeMode(B, false);
    Print("brake ", GetMotorBrakeMode(B));
    Task t = StartTask([] {
        while (!TaskShouldStop())
            Wait(10);
    });
    Wait(50);
    StopTask(t);
    WaitTask(t);
    Print("running ", TaskRunning(t), " outside ", TaskShouldStop());
    return 0;
}
)",
         {},
         {"target 90", "brake 0", "running 0 outside 0"},
         0,
         90,
         -180},
        {"BASIC fractions",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Clear()
LCD.Text(1, 0, 0, 0, 1 / 3)
LCD.Text(1, 0, 10, 0, 10 / 4)
x = 0
For i = 1 To 5
  x = x + i
EndFor
LCD.Text(1, 0, 20, 0, Text.Append("x=", x))
LCD.Text(1, 0, 30, 0, 2 / 3 * 100)
)",
         {"0.3333333", "2.5", "x=15", "66.66667"},
         {},
         0,
         unchecked,
         unchecked},
        {"BASIC motor",
         Basic,
         Bytecode | Desktop,
         R"(Motor.Move("B", 50, 180, "True")
LCD.Text(1, 0, 0, 0, "moved")
)",
         {"moved"},
         {},
         0,
         180,
         0},
        {"NXC backwards turns",
         Nxc,
         Desktop | Nbc,
         R"(task main()
{
  RotateMotor(OUT_B, -50, 360);
  RotateMotor(OUT_C, 50, -180);
  TextOut(0, LCD_LINE1, "back");
}
)",
         {"back"},
         {},
         0,
         -360,
         -180},
        {"NXC flags and names",
         Nxc,
         Desktop | Nbc,
         R"(bool seen[4];

task main()
{
  seen[2] = true;
  int n = 0;
  for (int i = 0; i < 4; i++) {
    if (seen[i])
      n++;
  }
  NumOut(0, LCD_LINE1, n + SEC_1);
  NumOut(0, LCD_LINE2, TONE_C4 + MS_500);
  Wait(MS_20);
}
)",
         {"1001", "762"},
         {},
         0,
         0,
         0},
        {"brake flag",
         Cpp,
         Bytecode | Desktop,
         R"(int main()
{
    SetMotorDegrees(B, 50, 90, false);
    StopMotor(B);
    ScreenText(0, 0, "stopped");
    return 0;
}
)",
         {"stopped"},
         {},
         0,
         90,
         0},
        {"files, volume and reversal",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    const std::string path = FileDataPath("notes.txt");
    Print("before ", FileExists(path) ? "yes" : "no");
    WriteTextFile(path, "one\n");
    WriteTextFile(path, "two\n", true);
    Print("after ", FileExists(path) ? "yes" : "no");
    Print(ReadTextFile(path), "end");
    Print("missing [", ReadTextFile(FileDataPath("none.txt")), "]");
    Print("volume ", GetSoundVolume());
    SetSoundVolume(140);
    Print("volume ", GetSoundVolume());
    SetMotorReversed(C, true);
    Print("reversed ", GetMotorReversed(C), GetMotorReversed(B));
    return 0;
}
)",
         {},
         {"before no", "after yes", "one", "two", "end", "missing []", "volume 50", "volume 100", "reversed 10"},
         0,
         unchecked,
         unchecked},
        {"Python turn",
         Python,
         Bytecode | Desktop,
         R"(import ev3
ev3.SetMotorDegrees(ev3.B, 40, 180)
ev3.SetMotorDegrees(ev3.C, 40, -90)
ev3.ScreenText(0, 0, "turned")
)",
         {"turned"},
         {},
         0,
         180,
         -90},
        {"Python text and numbers",
         Python,
         Desktop | Brick,
         R"(import ev3
n = 3
total = 0
for i in range(1, n + 1):
    total += i * i
ev3.ScreenText(0, 0, "total=" + str(total))
ev3.ScreenText(0, 10, str(total / 4) + " " + str(len("шаги")))
d = 0
try:
    r = total // d
except ZeroDivisionError:
    ev3.ScreenText(0, 20, "no zero")
)",
         {"total=14", "3.5 4", "no zero"},
         {},
         0,
         unchecked,
         unchecked},
        {"Python zero division ends",
         Python,
         Bytecode | Desktop,
         R"(import ev3
ev3.ScreenText(0, 0, "before")
d = 0
x = 5 // d
ev3.ScreenText(0, 10, "after")
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: ZeroDivisionError: integer division or modulo by zero (строка 4)"},
        {"blocks as Python",
         BlocksPython,
         Bytecode | Desktop,
         R"(int count = 0;
void bump() { count = count + 1; }
int main() { bump(); bump(); SetMotorDegrees(B, 50, 90 * count); ScreenText(0, 0, "blocks"); }
)",
         {"blocks"},
         {},
         0,
         180,
         0},
        {"blocks as BASIC",
         BlocksBasic,
         Bytecode | Desktop,
         R"(int main() { SetMotorDegrees(C, 40, 120); Wait(100); }
)",
         {},
         {},
         0,
         0,
         120},
        // EV3 BASIC: one sign rule for moves, 32-bit numbers, run-time errors with their line.
        {"BASIC move against the angle's sign",
         Basic,
         Bytecode | Desktop,
         R"(Motor.Move("B", -40, -45, "True")
Motor.Move("C", 40, -90, "True")
LCD.Text(1, 0, 0, 0, "moved")
)",
         {"moved"},
         {},
         0,
         -45,
         90},
        {"BASIC sync and steer backwards",
         Basic,
         Bytecode | Desktop,
         R"(Motor.MoveSync("BC", -30, -30, -120, "True")
Motor.MoveSteer("BC", -30, 0, 90, "True")
LCD.Text(1, 0, 0, 0, "synced")
)",
         {"synced"},
         {},
         0,
         -210,
         -210},
        {"blocks as BASIC, negative angle",
         BlocksBasic,
         Bytecode | Desktop,
         R"(int main() { SetMotorDegrees(B, 40, -90); SetMotorDegrees(C, 40, 90); }
)",
         {},
         {},
         0,
         -90,
         90},
        {"BASIC remainder by a run-time zero",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
d = 0
x = 7 Mod d
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Деление на ноль в программе BASIC.",
         3,
         "Division by zero"},
        {"BASIC division by a run-time zero",
         Basic,
         Bytecode | Desktop | Brick,
         R"(d = 0
LCD.Text(1, 0, 0, 0, "before")
If d = 0 Then
  x = 7 / d
EndIf
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Деление на ноль в программе BASIC.",
         4,
         "Division by zero"},
        {"BASIC For with step 0",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "start")
s = 0
For i = 1 To 3 Step s
  LCD.Text(1, 0, 10, 0, i)
EndFor
LCD.Text(1, 0, 20, 0, "after")
)",
         {"start"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Укажи конечные границы и ненулевой шаг цикла For.",
         3,
         "Invalid For range"},
        {"BASIC For with a constant step 0",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "start")
For i = 1 To 3 Step 0
  LCD.Text(1, 0, 10, 0, i)
EndFor
)",
         {"start"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Укажи конечные границы и ненулевой шаг цикла For.",
         2,
         "Invalid For range"},
        // 16777216 + 0.5 rounds back to 16777216: the first step ends the loop before its pass.
        {"BASIC For step lost in 32 bits",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "start")

For i = 16777216 To 16777220 Step 0.5
  LCD.Text(1, 0, 10, 0, "pass")
EndFor
LCD.Text(1, 0, 20, 0, "after")
)",
         {"start"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Шаг цикла For слишком мал для текущего значения счётчика.",
         3,
         "For step too small"},
        // A steer turn from -100 to 100 runs; outside it the program ends there with its error.
        {"BASIC steer turn out of range",
         Basic,
         Bytecode | Desktop,
         R"(LCD.Text(1, 0, 0, 0, "before")
Motor.MoveSteer("BC", 40, 0, 90, "True")
LCD.Text(1, 0, 10, 0, "straight")
Motor.MoveSteer("BC", 40, 100.5, 90, "True")
LCD.Text(1, 0, 20, 0, "after")
)",
         {"before", "straight"},
         {},
         1,
         90,
         90,
         "",
         "Укажи поворот пары моторов от -100 до 100.",
         4,
         "Invalid steer turn"},
        {"BASIC steer below -100",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
Motor.StartSteer("BC", 40, -100.5)
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Укажи поворот пары моторов от -100 до 100.",
         2,
         "Invalid steer turn"},
        {"BASIC steer turn not a number",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
t = Math.SquareRoot(-1)
Motor.ScheduleSteer("BC", 40, t, 90, "True")
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Укажи поворот пары моторов от -100 до 100.",
         3,
         "Invalid steer turn"},
        // A speed or angle that is not a number, or an angle beyond 32 bits, ends the program there.
        {"BASIC speed not a number",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
s = Math.SquareRoot(-1)

Motor.Start("B", s)
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         4,
         "Invalid motor value"},
        {"BASIC move angle not a number",
         Basic,
         Bytecode | Desktop | Brick,
         R"(a = Math.SquareRoot(-1)
LCD.Text(1, 0, 0, 0, "before")
Motor.Move("B", 50, a, "True")
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         3,
         "Invalid motor value"},
        {"BASIC sync speed not a number",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
s = Math.SquareRoot(-1)
Motor.MoveSync("BC", s, 30, 90, "True")
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         3,
         "Invalid motor value"},
        {"BASIC sync angle beyond 32 bits",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
d = 3000000000
Motor.MoveSync("BC", 30, 30, d, "True")
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         3,
         "Invalid motor value"},
        {"C++ motor speed not a number",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    double big = 1e308 * 10;
    ScreenText(0, 0, "before");
    SetMotorSpeed(B, big - big);
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         5,
         "Invalid motor value"},
        {"C++ motor angle beyond 32 bits",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    ScreenText(0, 0, "before");
    double far = 3000000000.0;
    SetMotorDegrees(B, 50, far);
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         5,
         "Invalid motor value"},
        {"Python motor speed not a number",
         Python,
         Bytecode | Desktop | Brick,
         R"(import ev3
big = 1e308 * 10
ev3.ScreenText(0, 0, "before")
ev3.SetMotorSpeed(ev3.B, big - big)
ev3.ScreenText(0, 10, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         4,
         "Invalid motor value"},
        {"Python motor angle not a number",
         Python,
         Bytecode | Desktop | Brick,
         R"(import ev3
big = 1e308 * 10
ev3.ScreenText(0, 0, "before")
ev3.SetMotorDegrees(ev3.B, 40, big - big)
ev3.ScreenText(0, 10, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Некорректная скорость или угол мотора EV3.",
         4,
         "Invalid motor value"},
        // A negative time held in a variable ends the program with its line, as a constant one is refused.
        {"C++ negative wait in a variable",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    ScreenText(0, 0, "before");
    int t = -5;
    Wait(t);
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Отрицательное время ожидания",
         5,
         "Negative wait"},
        {"C++ negative motor time in a variable",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    ScreenText(0, 0, "before");
    int t = -5;
    SetMotorTime(B, 50, t);
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Отрицательное время мотора",
         5,
         "Negative motor time"},
        {"C++ negative wait constant",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    ScreenText(0, 0, "before");
    Wait(-5);
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Отрицательное время ожидания",
         4},
        {"Python negative wait in a variable",
         Python,
         Bytecode | Desktop | Brick,
         R"(import ev3
ev3.ScreenText(0, 0, "before")
t = -5
ev3.Wait(t)
ev3.ScreenText(0, 10, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Отрицательное время ожидания",
         4,
         "Negative wait"},
        {"Python negative motor time in a variable",
         Python,
         Bytecode | Desktop | Brick,
         R"(import ev3
ev3.ScreenText(0, 0, "before")
t = -5
ev3.SetMotorTime(ev3.B, 50, t)
ev3.ScreenText(0, 10, "after")
)",
         {"before"},
         {},
         1,
         0,
         0,
         "",
         "Отрицательное время мотора",
         4,
         "Negative motor time"},
        // BASIC's Program.Delay holds a negative time at 0.
        {"BASIC negative delay goes on",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
t = -5
Program.Delay(t)
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before", "after"},
         {},
         0,
         unchecked,
         unchecked},
        // A port without a sensor: the bytecode looks 16 times, the others know it has none.
        {"BASIC sensor not found",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
x = Sensor.ReadPercent(1)
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Выбери датчик EV3 с известным типом.",
         2,
         "Sensor not found",
         true},
        {"BASIC vector size not whole",
         Basic,
         Bytecode | Desktop | Brick,
         R"(LCD.Text(1, 0, 0, 0, "before")
n = 2.5
v = Vector.Init(n, 1)
LCD.Text(1, 0, 10, 0, "after")
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Недопустимый размер вектора или матрицы.",
         3,
         "Invalid vector size"},
        {"BASIC missing element",
         Basic,
         Bytecode | Desktop | Brick,
         R"(a[1] = 5
LCD.Text(1, 0, 0, 0, a[2])
LCD.Text(1, 0, 10, 0, a[1] + a[3])
)",
         {"0", "5"},
         {},
         0,
         unchecked,
         unchecked},
        {"BASIC 32-bit numbers",
         Basic,
         Bytecode | Desktop | Brick,
         R"(n = 0
For x = 0 To 1 Step 0.1
  n = n + 1
EndFor
LCD.Text(1, 0, 0, 0, n)
LCD.Text(1, 0, 10, 0, x)
big = 16777217
LCD.Text(1, 0, 20, 0, big - 16777216)
)",
         {"10", "0.9000001", "0"},
         {},
         0,
         unchecked,
         unchecked},
        // EV3 Python beyond the bytecode subset: printed results as CPython gives them.
        {"Python factorial in 64 bits",
         Python,
         Desktop | Brick,
         R"(def fact(n):
    r = 1
    for i in range(2, n + 1):
        r = r * i
    return r
print(fact(13))
print(fact(20))
print(2 ** 62 + (2 ** 62 - 1))
print(-7 // 2, -7 % 3, 7 // -2)
)",
         {},
         {"6227020800", "2432902008176640000", "9223372036854775807", "-4 2 -4"},
         0,
         unchecked,
         unchecked},
        {"Python integer beyond 64 bits ends",
         Python,
         Desktop | Brick,
         R"(n = 1
for i in range(70):
    n = n * 2
    if i > 60:
        print(i, n)
print("never")
)",
         {},
         {"61 4611686018427387904"},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: OverflowError: integer does not fit in 64 bits (строка 3)"},
        // Ints that may leave the bytecode's 32 bits take the native route, as CPython computes them.
        {"Python factorial beyond 32 bits as motor degrees",
         Python,
         Desktop,
         R"(import ev3
p = 1
for i in range(2, 16):
    p = p * i
print(p // 10**9)
ev3.SetMotorDegrees(ev3.B, 50, p // 10**9)
)",
         {},
         {"1307"},
         0,
         1307,
         0},
        {"Python product beyond 64 bits with motors ends",
         Python,
         Desktop | Brick,
         R"(import ev3
n = 1
for i in range(70):
    n = n * 2
ev3.Wait(n)
)",
         {},
         {},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: OverflowError: integer does not fit in 64 bits (строка 4)"},
        {"Python list methods of a first lesson",
         Python,
         Desktop | Brick,
         R"(b = [4, 8, 2]
b.sort()
print(b[0], b[-1])
b.append(5)
b.insert(1, 7)
b.insert(-1, 1)
b.insert(100, 9)
b.insert(-100, 0)
print(b)
print(b.pop(), b.pop(0), b.pop(-2), b)
print(b.index(8), b.count(7), b.count(3))
b.reverse()
print(b)
names = ["Вера", "Анна", "Борис"]
names.sort()
print(names, names.index("Вера"), names.pop())
mixed = [2.5, 1, -3]
mixed.sort()
print(mixed)
e = []
e.insert(0, 3)
print(e.pop(), len(e))
print(b.index(42))
)",
         {},
         {"2 8", "[0, 2, 7, 4, 8, 1, 5, 9]", "9 0 1 [2, 7, 4, 8, 5]", "3 1 0", "[5, 8, 4, 7, 2]",
          "['Анна', 'Борис'] 2 Вера", "[-3, 1, 2.5]", "3 0"},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: ValueError: 42 is not in list (строка 23)"},
        {"Python round",
         Python,
         Desktop | Brick,
         R"(print(round(2.5), round(-2.5), round(0.5), round(7.45, 1))
print(round(1.5), round(-0.5), round(2.675, 2), round(1234.5, -2), round(17, -1))
x = round(3.7) + 1
print(x, round(-3.5))
)",
         {},
         {"2 -2 0 7.5", "2 0 2.67 1200.0 20", "5 -4"},
         0,
         unchecked,
         unchecked},
        {"Python lists",
         Python,
         Desktop | Brick,
         R"(marks = [5, 3, 4]
marks.append(2)
print(marks, len(marks), marks[0], marks[-1])
total = 0
for m in marks:
    total += m
print(total, sorted(marks), marks)
marks[1] = 10
marks[2] += 1
print(marks[1:3], marks[::-1], marks[:-1], marks[5:])
names = []
names.append("Оля")
names.append("Ян")
print(names, sorted(names))
grid = [[0] * 3, [1, 2]]
print(grid, len(grid[0]) + len(grid[1]))
same = marks
same.append(7)
print(marks == same, len(marks), marks + [1])
)",
         {},
         {"[5, 3, 4, 2] 4 5 2", "14 [2, 3, 4, 5] [5, 3, 4, 2]", "[10, 5] [2, 5, 10, 5] [5, 10, 5] []",
          "['Оля', 'Ян'] ['Оля', 'Ян']", "[[0, 0, 0], [1, 2]] 5", "True 5 [5, 10, 5, 2, 7, 1]"},
         0,
         unchecked,
         unchecked},
        {"Python text methods and slices",
         Python,
         Desktop | Brick,
         R"(s = "Привет, робот"
print(s.upper(), s.lower(), len(s))
print(s[0], s[-1], s[0:6], s[8:], s[::-1], s[::2])
print(s.find("робот"), s.count("о"), s.replace("робот", "мир"))
words = "  раз два  три ".split()
print(words, "-".join(words), "a,b,,c".split(","))
print("  x  ".strip(), "[" + "  x  ".lstrip() + "]", "xxhixx".strip("x"))
print(s.startswith("При"), s.endswith("!"), "123".isdigit(), "12a".isdigit(), "шаг".isalpha())
)",
         {},
         {"ПРИВЕТ, РОБОТ привет, робот 13", "П т Привет робот тобор ,тевирП Пие,рбт", "8 2 Привет, мир",
          "['раз', 'два', 'три'] раз-два-три ['a', 'b', '', 'c']", "x [x  ] hi", "True False True False True"},
         0,
         unchecked,
         unchecked},
        {"Python int of a text",
         Python,
         Desktop | Brick,
         R"(n = int("42") + 1
print(n, int(" -7 "), int(3.9), int(-3.9), float("2.5") * 2, int("1_000"))
try:
    k = int("4x")
except ValueError:
    print("не число")
print(str(n) + "!", str(2.5), str(True), str([1, 2]))
k = int("сорок")
print("never")
)",
         {},
         {"43 -7 3 -3 5.0 1000", "не число", "43! 2.5 True [1, 2]"},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: ValueError: invalid literal for int() with base 10: 'сорок' (строка 8)"},
        {"Python index out of range ends",
         Python,
         Desktop | Brick,
         R"(a = [1, 2, 3]
print(a[2])
i = 3
print(a[i])
)",
         {},
         {"3"},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: IndexError: list index out of range (строка 4)"},
        {"Python zero division in a function ends",
         Python,
         Desktop | Brick,
         R"(def share(total, parts):
    return total // parts
print(share(10, 3))
try:
    share(1, 0)
except ZeroDivisionError:
    print("caught")
print(share(5, 0))
)",
         {},
         {"3", "caught"},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: ZeroDivisionError: integer division or modulo by zero (строка 2)"},
        {"Python print options",
         Python,
         Desktop | Brick,
         R"(print("a", "b", 3, sep="-")
print("no newline", end="")
print(" then", 1.0, 0.1 + 0.2, 1e16, 2.5e-5)
print()
print(True, False, 3 > 2)
)",
         {},
         {"a-b-3", "no newline then 1.0 0.30000000000000004 1e+16 2.5e-05", "", "True False True"},
         0,
         unchecked,
         unchecked},
        {"Python names that C++ uses",
         Python,
         Desktop | Brick,
         R"(index = 2
y1 = 3
time = 4
new = [index, y1, time]
def round2(double):
    return double * 2
for int_ in new:
    print(round2(int_), end=" ")
print()
)",
         {},
         {"4 6 8 "},
         0,
         unchecked,
         unchecked},
        {"Python truth of texts and lists, min and max",
         Python,
         Desktop | Brick,
         R"(import math
x = 5
print(max(x, 2), min(3, x, 1), max([4, 9, 2]), min(["b", "a"]), math.floor(2.7), math.ceil(-2.5), math.floor(-0.5))
s = ""
if not s:
    print("empty")
items = [1]
while items:
    print("has", items)
    items = []
if s == "" and items == []:
    print("both")
print(abs(-3), abs(-2.5), math.sqrt(16))
print(max(items[1:]))
)",
         {},
         {"5 1 9 a 2 -2 -1", "empty", "has [1]", "both", "3 2.5 4.0"},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: ValueError: max() arg is an empty sequence (строка 14)"},
        {"Python function that reads the program's list",
         Python,
         Desktop | Brick,
         R"(log = []
name = "robot"
def note(x):
    log.append(x * 2)
    return name.upper() + str(len(log))
print(note(1), note(5), log)
)",
         {},
         {"ROBOT1 ROBOT2 [2, 10]"},
         0,
         unchecked,
         unchecked},
        {"Python operands from left to right",
         Python,
         Desktop | Brick,
         R"(log = []
def take(x):
    log.append(x)
    return x
a = take(10) - take(3)
b = [take(1), take(2)]
c = max(take(5), take(6))
if take(1) < take(2) < take(3):
    print("chain")
print(a, b, c, log)
def two(p, q):
    return p * 10 + q
print(two(take(4), take(7)), log[-2:])
)",
         {},
         {"chain", "7 [1, 2] 6 [10, 3, 1, 2, 5, 6, 1, 2, 3]", "47 [4, 7]"},
         0,
         unchecked,
         unchecked},
        {"Python integer arithmetic on every route",
         Python,
         Bytecode | Desktop,
         R"(import ev3
a = 7 // -2
b = -7 % 3
c = int(-3.7)
ev3.SetMotorDegrees(ev3.B, 40, a * 30 + b * 100)
ev3.SetMotorDegrees(ev3.C, 40, c * -50 + 2147483000 - 2147483000)
ev3.ScreenText(0, 0, "done")
)",
         {"done"},
         {},
         0,
         80,
         150},
        {"Python numbers whose kind the run decides",
         Python,
         Desktop | Brick,
         R"(x = max(5, 2.5)
y = min(1, 2.0)
print(x, y, max(1, 1.0), max(2.0, 3), abs(-x))
t = 1
print(t)
t = t / 2
print(t)
t = 3
print(t, t * 2.0, t * 2, 2 ** t, 2 ** (t - 4))
)",
         {},
         {"5 1 1 3 5", "1", "0.5", "3 6.0 6 8 0.5"},
         0,
         unchecked,
         unchecked},
        {"Python conditional values, mixed lists and returns",
         Python,
         Desktop | Brick,
         R"(def pick(a, b):
    return a if a > b else b
print(pick(5, 2.5), pick(1, 1.5), pick(2.5, 1))
z = 7 if pick(5, 2.5) > 3 else 0.5
print(z, z // 2, z % 2, -z, z * 0.5, z == 7.0)
z = 0.5 if z else 7
print(z, z // 2, z % 2, -z)
marks = [1, 2.5, True]
marks.append(4)
print(marks, sorted([3, 1.5, 2]), max(marks), min([2, 1.0]))
speed = 50
for k in range(2):
    speed = speed * 0.8
print(speed, k)
)",
         {},
         {"5 1.5 2.5", "7 3 1 -7 3.5 True", "0.5 0.0 0.5 -0.5", "[1, 2.5, True, 4] [1.5, 2, 3] 4 1.0", "32.0 1"},
         0,
         unchecked,
         unchecked},
        {"Python floats, exact comparisons and the loop variable",
         Python,
         Desktop | Brick,
         R"(print(0.1 + 0.2, 1e20, -0.0, 1e16, 1e22, 1 / 3, 10 / 4, 9 / 3)
print(str(2.0 ** 70), str(-0.0), 1e-5, 0.0001, 123456789.123, -7 / 2, 7.5 // 2, -7.5 % 2)
print(2 ** 53 + 1 == 2.0 ** 53, 2 ** 53 + 1 > 2.0 ** 53, 1 == 1.0, 2 < 2.5, 3 >= 3.0)
i = 7
for i in range(0):
    pass
print(i)
for i in range(4):
    pass
print(i)
)",
         {},
         {"0.30000000000000004 1e+20 -0.0 1e+16 1e+22 0.3333333333333333 2.5 3.0",
          "1.1805916207174113e+21 -0.0 1e-05 0.0001 123456789.123 -3.5 3.0 0.5", "False True True True True", "7", "3"},
         0,
         unchecked,
         unchecked},
        {"Python zero division of mixed numbers ends",
         Python,
         Desktop | Brick,
         R"(d = min(0, 0.5)
try:
    print(1 / d)
except ZeroDivisionError:
    print("caught")
print(2.5 // max(-1, 2), 7 // max(d, 2.5), 7 // min(d + 3, 3.5))
f = max(d, 0.0) * 1.0
print(7 % f)
)",
         {},
         {"caught", "1.0 2.0 2"},
         1,
         unchecked,
         unchecked,
         "Ошибка выполнения: ZeroDivisionError: float modulo (строка 8)"},
        {"Python function that widens the program's variable",
         Python,
         Desktop | Brick,
         R"(g = 1
def bump():
    global g
    g = g * 2.5
print(g)
bump()
print(g, g > 2)
c = 3
c *= 1.5
print(c, c // 1)
)",
         {},
         {"1", "2.5 True", "4.5 4.0"},
         0,
         unchecked,
         unchecked},
        {"Python variable that only a function assigns",
         Python,
         Desktop | Brick,
         R"(def show():
    print(speed, speed * 2)
def setup():
    global speed
    speed = 5
    speed = speed / 2
setup()
show()
)",
         {},
         {"2.5 5.0"},
         0,
         unchecked,
         unchecked},
        {"Python bools and list items of either kind",
         Python,
         Desktop | Brick,
         R"(a = [1, 2]
a[0] = 2.5
b = [1, 2]
b[1] /= 4
print(a, b, b[0] * 2)
t = True
t &= False
print(True & False, True | False, 6 & 3, t, -True, +True, ~True)
print(7 / 2 * 2, int(True), float(True), 3 == 3.0 == 3, round(0.5, 0), abs(True), 2 ** -1)
)",
         {},
         {"[2.5, 2] [1, 0.5] 2", "False True 2 False -1 1 -2", "7.0 1 1.0 True 0.0 1 0.5"},
         0,
         unchecked,
         unchecked},
        {"Python annotations change no result",
         Python,
         Desktop | Brick,
         R"(def scale(x: float, k: int):
    return x * k
def half(n: int) -> float:
    return n // 2
def fact(n: int) -> int:
    if n <= 1:
        return 1
    return n * fact(n - 1)
x: float = 1
y: int = 2.5
print(x, y, scale(3, 2), scale(1.5, 2), half(7), fact(5))
z: int
z = 4
print(z / 2)
)",
         {},
         {"1 2.5 6 3.0 3 120", "2.0"},
         0,
         unchecked,
         unchecked},
        {"Python numbers of two kinds on every route",
         Python,
         Bytecode | Desktop,
         R"(import ev3
x = 5
x = x / 2
ev3.SetMotorDegrees(ev3.B, 40, x * 36)
for i in range(3):
    pass
ev3.SetMotorDegrees(ev3.C, 40, max(i, 0.5) * 45)
ev3.ScreenText(0, 0, "done")
)",
         {"done"},
         {},
         0,
         90,
         90},
        // C++ and NXC: run-time errors and the brick's 32-bit floats on every route.
        {"C++ zero divisor",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    ScreenText(0, 0, "before");
    int d = 0;
    int x = 10 / d;
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Деление на ноль",
         5,
         "Division by zero"},
        {"C++ smallest int by -1 on every route",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    int low = -2147483647 - 1;
    int minusOne = -1;
    ScreenText(0, 0, "before");
    low = low / minusOne;
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Целочисленное переполнение при делении",
         6,
         "Integer overflow in division"},
        {"C++ remainder by zero",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    int d = 0;
    ScreenText(0, 0, "before");
    d += 7 % d;
    ScreenText(0, 10, "after");
    return 0;
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Деление на ноль",
         5,
         "Division by zero"},
        // Both builds name the line of the innermost call under way.
        {"C++ deep recursion",
         Cpp,
         Desktop | Brick,
         R"(int depth(int n)
{
    return n <= 0 ? 0 : 1 + depth(n - 1);
}

int main()
{
    Print("deep");
    Print(depth(100000000));
    return 0;
}
)",
         {},
         {"deep"},
         1,
         unchecked,
         unchecked,
         "",
         "Переполнение стека",
         3},
        // Out of stack inside the C library, whose code keeps no frame pointers.
        {"C++ deep recursion through the library",
         Cpp,
         Desktop | Brick,
         R"(#include <cstdio>

int walk(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    return walk(n + 1) + text[0];
}

int main()
{
    Print("walk");
    return walk(0);
}
)",
         {},
         {"walk"},
         1,
         unchecked,
         unchecked,
         "",
         "Переполнение стека",
         6},
        {"C++ deep recursion in a task",
         Cpp,
         Desktop | Brick,
         R"(int depth(int n) { return n <= 0 ? 0 : 1 + depth(n - 1); }

int main()
{
    Task t = StartTask([] { Print(depth(100000000)); });
    WaitTask(t);
    return 0;
}
)",
         {},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Переполнение стека",
         1},
        // INT_MIN / -1 does not fit; the arithmetic around it still wraps.
        {"C++ smallest int divided by -1",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    int low = -2147483647 - 1;
    int big = 2147483647;
    int minusOne = -1;
    Print("wrapped ", big + 1, " ", low * minusOne, " ", low - 1);
    Print(low / minusOne);
    Print("after");
    return 0;
}
)",
         {},
         {"wrapped -2147483648 -2147483648 2147483647"},
         1,
         unchecked,
         unchecked,
         "",
         "Целочисленное переполнение при делении",
         7},
        {"C++ smallest long long remainder by -1",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    long long low = -9223372036854775807LL - 1;
    long long minusOne = -1;
    Print("before");
    Print(low % minusOne);
    Print("after");
    return 0;
}
)",
         {},
         {"before"},
         1,
         unchecked,
         unchecked,
         "",
         "Целочисленное переполнение при делении",
         6},
        {"C++ long long zero divisor",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    long long big = 100000000000LL;
    long long zero = 0;
    Print("before");
    Print(big / zero);
    return 0;
}
)",
         {},
         {"before"},
         1,
         unchecked,
         unchecked,
         "",
         "Деление на ноль",
         6},
        {"C++ index past the array",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    int marks[3] = {5, 4, 3};
    int sum = 0;
    for (int i = 0; i <= 3; ++i)
        sum += marks[i];
    Print("sum ", sum);
    return 0;
}
)",
         {},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Индекс вне границ массива",
         6},
        // An exception that leaves main, and abort, end as run-time errors at the program's line.
        {"C++ vector at past the end",
         Cpp,
         Desktop | Brick,
         R"(#include <vector>

int main()
{
    std::vector<int> marks = {5, 4, 3};
    Print("before");
    Print(marks.at(5));
    Print("after");
    return 0;
}
)",
         {},
         {"before"},
         1,
         unchecked,
         unchecked,
         "",
         "Индекс вне границ массива",
         7},
        {"C++ exception thrown in a function",
         Cpp,
         Desktop | Brick,
         R"(#include <stdexcept>

void check(int v)
{
    if (v < 0)
        throw std::runtime_error("negative");
}

int main()
{
    Print("before");
    check(-1);
    Print("after");
    return 0;
}
)",
         {},
         {"before"},
         1,
         unchecked,
         unchecked,
         "",
         "Необработанное исключение",
         6},
        {"C++ text to a number that is none",
         Cpp,
         Desktop | Brick,
         R"(#include <string>

int main()
{
    Print("before");
    int n = std::stoi("abc");
    Print(n);
    return 0;
}
)",
         {},
         {"before"},
         1,
         unchecked,
         unchecked,
         "",
         "Недопустимый аргумент (std::invalid_argument)",
         6},
        {"C++ abort",
         Cpp,
         Desktop | Brick,
         R"(#include <cstdlib>

int main()
{
    Print("before");
    std::abort();
    Print("after");
    return 0;
}
)",
         {},
         {"before"},
         1,
         unchecked,
         unchecked,
         "",
         "Аварийное завершение программы (abort)",
         6},
        {"C++ exception caught by the program",
         Cpp,
         Desktop | Brick,
         R"(#include <stdexcept>
#include <vector>

int main()
{
    std::vector<int> marks = {5, 4, 3};
    try {
        Print(marks.at(3));
    } catch (const std::out_of_range &) {
        Print("caught");
    }
    return 0;
}
)",
         {},
         {"caught"},
         0,
         unchecked,
         unchecked},
        // NaN prints without its sign, which differs between machines.
        {"C++ not a number printed",
         Cpp,
         Desktop | Brick,
         R"(int main()
{
    double zero = 0.0;
    double nan = zero / zero;
    float small = nan;
    Print(0.0 / 0.0, " ", nan, " ", -nan, " ", small);
    ScreenTextLine(0, "%.1f %g", nan, -nan);
    double low = -2147483648.9;
    double high = 2147483647.9;
    Print((int)low, " ", (int)high);
    return 0;
}
)",
         {"nan nan"},
         {"nan nan nan nan", "-2147483648 2147483647"},
         0,
         unchecked,
         unchecked},
        // A float whose whole part no int holds has no int value in C++: an error with its line.
        {"C++ float to int out of range",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    ScreenText(0, 0, "before");
    double big = 3e9;
    int n = (int)big;
    ScreenText(0, 10, "after");
    return n;
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Преобразование в целое вне диапазона",
         5,
         "Integer out of range"},
        {"C++ not a number to int",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    ScreenText(0, 0, "before");
    double zero = 0.0;
    int n = 0;
    n = zero / zero;
    ScreenText(0, 10, "after");
    return n;
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Преобразование в целое вне диапазона",
         6,
         "Integer out of range"},
        {"C++ tenths in floats",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    int n = 0;
    for (double x = 0; x <= 1; x += 0.1)
        n++;
    if (n == 10)
        ScreenText(0, 0, "ten steps");
    else
        ScreenText(0, 0, "other");
    return 0;
}
)",
         {"ten steps"},
         {},
         0,
         unchecked,
         unchecked},
        {"C++ 24 bits of a float",
         Cpp,
         Bytecode | Desktop | Brick,
         R"(int main()
{
    double big = 16777216;
    big = big + 1;
    if (big == 16777216)
        ScreenText(0, 0, "lost");
    else
        ScreenText(0, 0, "kept");
    double tenth = 0.1;
    if (tenth == 0.1)
        ScreenText(0, 10, "same");
    else
        ScreenText(0, 10, "differs");
    return 0;
}
)",
         {"lost", "same"},
         {},
         0,
         unchecked,
         unchecked},
        {"NXC zero divisor",
         Nxc,
         Desktop | Nbc,
         R"(task main()
{
  int d = 0;
  TextOut(0, LCD_LINE1, "before");
  NumOut(0, LCD_LINE2, 7 / d);
  TextOut(0, LCD_LINE3, "after");
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Деление на ноль",
         5},
        {"NXC remainder by zero",
         Nxc,
         Desktop | Nbc,
         R"(int d;

task main()
{
  TextOut(0, LCD_LINE1, "before");
  d = 7 % d;
  TextOut(0, LCD_LINE2, "after");
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Деление на ноль",
         6},
        {"NXC smallest long divided by -1",
         Nxc,
         Desktop | Nbc,
         R"(task main()
{
  long low = -2147483647 - 1;
  long m = -1;
  TextOut(0, LCD_LINE1, "before");
  NumOut(0, LCD_LINE2, low / m);
  TextOut(0, LCD_LINE3, "after");
}
)",
         {"before"},
         {},
         1,
         unchecked,
         unchecked,
         "",
         "Целочисленное переполнение при делении",
         6},
        {"NXC tenths in floats",
         Nxc,
         Desktop | Nbc,
         R"(task main()
{
  int n = 0;
  float x = 0;
  while (x <= 1) {
    n++;
    x += 0.1;
  }
  NumOut(0, LCD_LINE1, n);
  float tenth = 0.1;
  if (tenth == 0.1)
    TextOut(0, LCD_LINE2, "same");
  else
    TextOut(0, LCD_LINE2, "differs");
}
)",
         {"10", "same"},
         {},
         0,
         0,
         0},
    };
    return programs;
}

// The suffix of the language that gets built, so a block program takes that of its rendered text
// and not .cpp, though its source is C++. Whatever the tests don't name ends as .py: that is right
// for Python and BlocksPython, but a kind added to the enum would land there as well unless it
// gets its own case.
const char *suffix(Kind kind)
{
    return kind == Cpp ? ".cpp" : kind == Basic || kind == BlocksBasic ? ".bas" : kind == Nxc ? ".nxc" : ".py";
}

// Declared ahead because the overload for a Program comes first and calls this one. Without the
// declaration that call would see only its own overload, and a Kind doesn't convert to a Program.
QJsonObject robotFor(Kind kind);

// The tests use this overload, since it adds what a single program asks for to the robot of its
// kind. Calling the one for a Kind directly would give "BASIC sensor not found" a robot that keeps
// its default sensors.
QJsonObject robotFor(const Program &p)
{
    QJsonObject robot = robotFor(p.kind);
    // Inserting under a key that exists replaces its value, so the default sensors give way to an
    // empty list and the other settings stay as they were.
    if (p.withoutSensors)
        robot.insert("sensors", QJsonArray());
    return robot;
}

// Starts from the simulation's own default robot and overrides a few keys. The position and
// heading are fixed, so each desktop run begins at the same place on the field, and the same
// description serves the compilers and the World, which keeps the ports of both in agreement.
QJsonObject robotFor(Kind kind)
{
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("x", 500);
    robot.insert("y", 1000);
    robot.insert("angle", 0);
    // NXC is the language of the NXT, so its programs need that controller; the other kinds keep
    // the one the default EV3 robot comes with.
    if (kind == Nxc)
        robot.insert("controller", "NXT");
    return robot;
}

// Makes the rows of one test function: the programs whose routes contain the given bit, thinned
// out to those this shard runs. Each row carries the program's index in corpus(), and the test
// function gets the program back from it.
void addRows(int route)
{
    // Name and type have to agree with QFETCH(int, index) in the test functions, which looks the
    // column up by this text at run time.
    QTest::addColumn<int>("index");
    // Numbers the rows of this route, not the programs of the corpus. Shards thus divide what the
    // route really runs, however its programs are spread over the list.
    int row = 0;
    // The order of the two conditions matters: && stops at a program of another route, so row++
    // counts only programs that fit. For Brick, program 0 has routes 3 and is passed over with row
    // still 0, program 1 has 2 + 4 = 6 and becomes row 0, and program 2 becomes row 1. With
    // takesRow asked first, programs of other routes would use up numbers and the shards would get
    // uneven shares.
    for (int i = 0; i < corpus().size(); ++i)
        if ((corpus()[i].routes & route) && testshard::takesRow(row++))
            QTest::newRow(corpus()[i].name) << i;
}

// Within 5° and 3 % of the turn.
bool closeTurn(double actual, double expected)
{
    // For 360 the margin is 5 + 10.8 = 15.8, so 344.2 to 375.8 passes; for 0 it is 5 either way.
    // The margin takes the size of the expected turn without its sign: for -210 it is 11.3, where
    // the signed value would give 5 - 6.3, below zero, and nothing could pass. The direction still
    // counts, as 90 against -90 is 180 apart. NaN has to be asked for first, because a comparison
    // with it is false and would fail the row.
    return std::isnan(expected) || std::abs(actual - expected) <= 5 + 0.03 * std::abs(expected);
}

// Turns the output of a process into a list that compares directly with the lists in the corpus.
// "a\n\nb\n" splits into four parts, the last one empty, and becomes "a", "", "b". Empty output
// splits into one empty part and becomes an empty list, equal to the {} of a program that prints
// nothing.
QStringList lines(const QByteArray &output)
{
    QStringList out = QString::fromUtf8(output).split(QLatin1Char('\n'));
    // A loop and not a single removal, since output may end in several line breaks. The test for
    // an empty list has to come first: last() must not be called on a list without elements.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Only the end of the error output is compared, so a program that fails may write other lines
// before its message. With no output the result is a null string, which Qt treats as equal to an
// empty one, and that is what expectedEnd gives for a program that succeeds.
QString lastLine(const QByteArray &output)
{
    const QStringList all = lines(output);
    return all.isEmpty() ? QString() : all.last();
}

// The result of one build, whose defaults describe a failed one. If the manager never reports the
// end, success stays false and log still holds the output that had arrived, which the tests show
// as the reason.
struct Built
{
    bool success = false;
    // The path the manager reports with its finished signal; desktopBuild starts it directly and
    // brickBuild hands it to qemu.
    QString executable;
    QString log;
};

// Makes a plain call out of the manager's signals: it starts the build, lets events run until
// finished arrives and returns what the signals carried. programText is passed on unchanged and is
// set only for Python programs, where source is the path of the .py file and the C++ to compile
// comes in this text.
Built build(BuildManager &manager, const QString &source, const QString &folder, BuildManager::Target target,
            const std::optional<QString> &programText)
{
    Built result;
    // Ties the connection below to this call. The manager belongs to the caller and outlives the
    // function, so without a context object a later output signal would append to a result that is
    // gone. It is declared after result and so destroyed before it, and the connection ends with
    // it.
    QObject context;
    QObject::connect(&manager, &BuildManager::output, &context, [&](const QString &t) { result.log += t; });
    // The spy has to exist before build() is called, or a build that fails at once and emits
    // finished during the call would go unseen.
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, folder, target, programText);
    // Waits only if the signal hasn't come yet. QSignalSpy::wait looks for a new emission, so
    // after a build that ended inside build() it would sit out the full 300000 ms, five minutes,
    // for a second one.
    if (finished.isEmpty())
        finished.wait(300000);
    // Exactly one report counts. None means the time ran out, and more than one would leave it
    // open which of them holds; in both cases the result stays a failure.
    if (finished.size() == 1) {
        // The signal's first argument is the outcome and the second the path of the executable.
        // They come as QVariants by position, so a change to the signal's parameters wouldn't be
        // noticed by the compiler here.
        result.success = finished.at(0).at(0).toBool();
        result.executable = finished.at(0).at(1).toString();
    }
    return result;
}

// The full path of the interpreter that EV3Python::build is given, looked up in PATH at each call.
// It is empty when python3 isn't installed, a case that realComponents reports under its own name.
QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The program's text in its route language: block programs rendered.
QString routeText(const Program &p, QString *error)
{
    // The C++ of a block program is rendered with the same generator for both block kinds, which
    // differ only in the language asked for. Callers take an empty text as failure and then show
    // *error.
    if (p.kind == BlocksPython || p.kind == BlocksBasic)
        return EV3VisualCode::generate(QString::fromUtf8(p.source), {}, p.kind == BlocksPython ? "python" : "basic",
                                       error);
    // The other kinds are written in their route's language already, so their text passes through
    // and *error isn't touched.
    return QString::fromUtf8(p.source);
}

// The source the build manager gets, as the 2D run and the brick build
// hand it over: NXC and BASIC translated first; for Python, the native
// route's C++ goes in *programText.
QString buildSource(const Program &p, const QString &folder, const QJsonObject &robot, QString *error,
                    std::optional<QString> *programText)
{
    // The path serves three purposes: it is the input of the NXC and BASIC translators, the result
    // for a C++ program, and the name a Python program's C++ is tied to through its line
    // directives.
    const QString path = QDir(folder).filePath(QStringLiteral("program") + QLatin1String(suffix(p.kind)));
    const QString text = routeText(p, error);
    // An empty path tells the caller that this step failed. The file isn't written in that case,
    // and *error holds what routeText left there.
    if (text.isEmpty())
        return QString();
    // The file has to be on disk before the branches below run, since the translators are given
    // its path and not the text. The bytes are UTF-8, which the Cyrillic texts in the corpus
    // depend on.
    if (!buildfixture::writeFile(path, text.toUtf8())) {
        *error = QStringLiteral("cannot write ") + path;
        return QString();
    }
    // The translator's own result goes straight back: the path of the translated source or, on
    // failure, an empty string with the message in *error, which is the same rule this function
    // follows.
    if (p.kind == Nxc)
        return translateNxcFile(path, folder, robot, error);
    if (p.kind == Basic || p.kind == BlocksBasic)
        return EV3BasicCompiler::translate(path, folder, robot, error);
    if (p.kind == Python || p.kind == BlocksPython) {
        // Python is compiled from the text and not from the file. The last argument is 1 here and
        // 0 in bytecodeImage and fastBuildFallsBack, and only the C++ of the result is used on
        // this path.
        const EV3Python::BuildResult r = EV3Python::build(text, robot, python(), 1);
        // Without C++ there is nothing to build, so the compiler's message becomes the error and
        // *programText stays unset. Otherwise the generated C++ goes out through *programText
        // while the path returned still names the .py file; the caller has to pass both on to the
        // manager.
        if (r.cpp.isEmpty()) {
            *error = r.error;
            return QString();
        }
        *programText = EV3Python::fixLineDirectives(r.cpp, path);
    }
    // Reached by C++ and Python programs. For C++ this file is itself the source and *programText
    // stays without a value.
    return path;
}

// Copies the runtime folder of the source tree with its subfolders, so that a test can point the
// runtime setting at a folder of its own. It stops at the first file that can't be written and
// returns false, leaving the files copied so far. Hidden files aren't copied, because QDir::Files
// alone doesn't list them.
bool copyRuntime(const QString &to)
{
    const QString from = QStringLiteral(KV_SOURCE_DIR "/runtime");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // next() both steps on and returns the path, so it is called once per turn and its result
        // kept; a second call in the same turn would skip a file.
        const QString path = it.next();
        // Cutting off the length of from leaves the part below the runtime folder with its leading
        // slash: from + "/ev3/a.h" becomes to + "/ev3/a.h". That is why to is given without a
        // slash at its end.
        if (!buildfixture::writeFile(to + path.mid(from.size()), buildfixture::readFile(path)))
            return false;
    }
    return true;
}

} // namespace

// Qt Test finds the private slots by name through the meta object. For each test function it first
// calls the slot with the same name and _data, then the function once for each row that slot made.
// The rows share nothing but the corpus and the Python runtime folder set at the start, so a
// single row can be run alone.
class RouteCorpusTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first row of any test, so that each EV3Python::build call below works
    // with the runtime in the source tree.
    void initTestCase() { EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python")); }
    void cleanupTestCase() { EV3Python::setRuntimeFolderForTests(QString()); }

    // The outside programs the routes run; a missing one fails by name.
    void realComponents_data()
    {
        QTest::addColumn<QString>("program");
        int row = 0;
        // The row number grows with each name, as there is no other condition, and takesRow then
        // gives the shard its part. The names are looked up in PATH exactly as written here.
        for (const char *name : {"nbc", "python3", "arm-linux-gnueabi-g++", "qemu-arm-static", "g++"})
            if (testshard::takesRow(row++))
                QTest::newRow(name) << QString::fromLatin1(name);
    }
    void realComponents()
    {
        QFETCH(QString, program);
        // A missing tool is a failure and not a skip: skipped rows would let a run pass in which a
        // route was never tried.
        if (QStandardPaths::findExecutable(program).isEmpty())
            QFAIL(qPrintable(program + QStringLiteral(" is missing: run scripts/install-deps")));
    }

    void bytecodeImage_data() { addRows(Bytecode); }
    // Compiles the program to an image, runs it on the test VM and works out from the commands in
    // vm.traffic what was shown and how far the motors were told to turn. Nothing moves here, so
    // the angles are sums of commanded steps. Exit code and printed lines aren't compared on this
    // route; a program that fails is known by the two texts its error leaves on the screen.
    void bytecodeImage()
    {
        QFETCH(int, index);
        const Program &p = corpus()[index];
        QByteArray image;
        QString error;
        // C++ is compiled straight from the text, so no file or folder is needed. The error is
        // only shown if the image turns out empty.
        if (p.kind == Cpp) {
            const EV3VmCompiler::Result r = EV3VmCompiler::compileCpp(QString::fromUtf8(p.source), robotFor(p));
            error = r.error;
            image = r.image;
        } else if (p.kind == Python || p.kind == BlocksPython) {
            const QString text = routeText(p, &error);
            QVERIFY2(!text.isEmpty(), qPrintable(error));
            // A refusal may be explained in error or in reason, so the two are joined and the
            // failure message below shows whichever is filled.
            const EV3Python::BuildResult r = EV3Python::build(text, robotFor(p), python(), 0);
            error = r.error + r.reason;
            image = r.image;
        } else {
            // Takes BASIC and block programs rendered as BASIC, whose compiler reads a file. NXC
            // programs would end up here too and be compiled as BASIC, so they must not carry the
            // Bytecode bit; the ones in the corpus have Desktop and Nbc. The folder vanishes at
            // the end of this block, but the image has been taken into memory by then.
            QTemporaryDir dir;
            const QString text = routeText(p, &error);
            QVERIFY2(!text.isEmpty(), qPrintable(error));
            QVERIFY(buildfixture::writeFile(dir.filePath("program.bas"), text.toUtf8()));
            image =
                EV3BasicCompiler::compile(dir.filePath("program.bas"), dir.path(), robotFor(p), true, &error).bytecode;
        }
        // One check for all three compilers: a program with the Bytecode bit has to yield an image
        // here, and falling back to the native build counts as a failure.
        QVERIFY2(!image.isEmpty(), qPrintable("the fast build refuses the program: " + error));
        ev3test::Vm vm;
        QVERIFY2(vm.load(image, &error), qPrintable(error));
        QVERIFY2(vm.run(), qPrintable(vm.fault));
        // Checked apart from the result of run(), so a run that returns without a fault but
        // doesn't set ended fails as well.
        QVERIFY(vm.ended);
        QStringList screen;
        // Degrees summed per output port, with index 0 for A, 1 for B, 2 for C and 3 for D, the
        // same order as the bits of the masks below.
        double turn[4] = {0, 0, 0, 0};
        // Goes through the commands in the order the program gave them, which keeps the texts in
        // order too. A text is whatever stands between the first and the last quote of its line:
        // section() from field 1 to -2 joins the inner fields again with their quotes, so a shown
        // text that contains quotes itself comes out whole.
        for (const QString &line : vm.traffic) {
            if (line.startsWith(QLatin1String("DRAW 5 ")))
                screen.append(line.section(QLatin1Char('"'), 1, -2));
            // A synchronised pair without a turn: both motors by the step, the power's way.
            if (line.startsWith(QLatin1String("STEP_SYNC "))) {
                // The fields after the name are the port mask, the power, the turn ratio and the
                // step. The step gives the size and the power the direction: with mask 6, power
                // -30 and step 90, bits 1 and 2 are set and both B and C go back by 90.
                const QStringList f = line.split(QLatin1Char(' '));
                // The sum below adds the same angle to both motors, which holds only for a pair
                // that runs straight. A program whose pair really turns fails at this point
                // instead of giving a wrong angle.
                QCOMPARE(f[3], QStringLiteral("0"));
                for (int port = 0; port < 4; ++port)
                    if (f[1].toInt() & (1 << port))
                        turn[port] += f[4].toDouble() * (f[2].toDouble() < 0 ? -1 : 1);
            }
            if (line.startsWith(QLatin1String("STEP_SPEED "))) {
                const QStringList f = line.split(QLatin1Char(' '));
                const int mask = f[1].toInt();
                // A speed step comes in three parts that follow each other in one move, so the
                // angle is their sum, and its sign is that of the speed. Parts of 0, 180 and 0 at
                // speed -40 make -180.
                const double degrees =
                    (f[3].toDouble() + f[4].toDouble() + f[5].toDouble()) * (f[2].toDouble() < 0 ? -1 : 1);
                for (int port = 0; port < 4; ++port)
                    if (mask & (1 << port))
                        turn[port] += degrees;
            }
        }
        // A Python error the program does not catch shows on the brick's screen: its name and line.
        if (*p.endMessage && (p.kind == Python || p.kind == BlocksPython)) {
            static const QRegularExpression form(QStringLiteral("^Ошибка выполнения: (\\w+):.* \\(строка (\\d+)\\)$"));
            const QRegularExpressionMatch m = form.match(QString::fromUtf8(p.endMessage));
            // A message in the corpus that doesn't have this form is a mistake in the row itself,
            // so it is reported with the text that failed to match.
            QVERIFY2(m.hasMatch(), p.endMessage);
            // Makes sure there are two texts to take off; with fewer, the index and the new size
            // below would be negative.
            QVERIFY2(screen.size() >= 2, qPrintable(screen.join(QLatin1Char('|'))));
            QCOMPARE(screen.mid(screen.size() - 2),
                     (QStringList{m.captured(1), QStringLiteral("line ") + m.captured(2)}));
            // Once checked, the two error texts are removed, so the comparison further down sees
            // only what the program drew, such as "before". Python programs that use error and
            // brickError don't enter this block and are handled by the next step.
            screen.resize(screen.size() - 2);
        }
        // A run-time error shows itself and its line on the brick's screen.
        QStringList expectedScreen = p.screen;
        if (*p.brickError)
            expectedScreen << QString::fromUtf8(p.brickError) << QStringLiteral("line %1").arg(p.errorLine);
        QCOMPARE(screen, expectedScreen);
        // Index 1 is port B and index 2 port C. The steps are counted in full when they are
        // commanded, so "brake flag" gives 90 whatever the later StopMotor does.
        QVERIFY2(closeTurn(turn[1], p.encoderB), qPrintable(QString::number(turn[1])));
        QVERIFY2(closeTurn(turn[2], p.encoderC), qPrintable(QString::number(turn[2])));
    }

    // A program the image route does not take is refused with a located
    // message of its own, and the build falls back to the native one: C++ to
    // the ARM build, Python to the native C++ with its line and reason.
    void fastBuildFallsBack_data()
    {
        QTest::addColumn<int>("index");
        int row = 0;
        // The opposite choice to addRows: programs without the Bytecode bit, and of those only C++
        // and Python, the two kinds the test below has a branch for. As there, takesRow comes last
        // so that row++ counts only the programs that qualify.
        for (int i = 0; i < corpus().size(); ++i)
            if (!(corpus()[i].routes & Bytecode) && (corpus()[i].kind == Cpp || corpus()[i].kind == Python)
                && testshard::takesRow(row++))
                QTest::newRow(corpus()[i].name) << i;
    }
    // Checks how a refusal looks from outside. For C++ it is an error message, for Python a
    // success of another sort: no image, but C++ for the native build and the reason for the
    // change of route. An image for any of these programs is a failure and means that its row in
    // the corpus needs another look.
    void fastBuildFallsBack()
    {
        QFETCH(int, index);
        const Program &p = corpus()[index];
        if (p.kind == Cpp) {
            const EV3VmCompiler::Result r = EV3VmCompiler::compileCpp(QString::fromUtf8(p.source), robotFor(p));
            QVERIFY(r.image.isEmpty());
            QVERIFY2(!r.error.isEmpty(), "refused without a message");
            // Compilers such as GCC mark their messages with "error:". Finding it here would mean
            // that raw compiler output was passed on in place of a message written for the user.
            QVERIFY2(!r.error.contains(QLatin1String("error:")), qPrintable(r.error));
        } else {
            // The source is passed as it stands, since block programs, the ones that need
            // rendering, have no rows here.
            const EV3Python::BuildResult r = EV3Python::build(QString::fromUtf8(p.source), robotFor(p), python(), 0);
            QVERIFY(r.image.isEmpty());
            // The program is valid Python, so error has to be empty even though there is no image;
            // why the image was given up stands in reason. The C++ has to be there already,
            // because the build goes on with it.
            QVERIFY2(r.error.isEmpty() && !r.cpp.isEmpty(), qPrintable(r.error));
            // A line of 0 would leave the reason without a place in the program, so both are
            // required.
            QVERIFY2(!r.reason.isEmpty() && r.line > 0, qPrintable(r.reason));
        }
    }

    void desktopBuild_data() { addRows(Desktop); }
    // Builds the program for this computer and runs it as a process of its own against a World and
    // a server that live in the test. The robot in the World is the judge of the screen and the
    // motors, while exit code, output and error message come from the process. Since the motors
    // really move in the simulation, the encoders are compared with a margin.
    void desktopBuild()
    {
        QFETCH(int, index);
        const Program &p = corpus()[index];
        // Declared first and so destroyed last, after the process, the server and the manager that
        // use the paths below it.
        buildfixture::Home home;
        // An installation's own runtime folder, as a user sets it.
        QVERIFY(copyRuntime(home.path("runtime")));
        // Written before the BuildManager exists, so the manager finds the copied runtime whether
        // it reads the setting when made or when it builds. QSettings objects of the same
        // application in one process see each other's values at once, so a temporary one is
        // enough.
        QSettings().setValue("runtime/path", home.path("runtime"));
        const QString folder = home.path("robot");
        QDir().mkpath(folder);
        // Kept in a variable because it is used twice: the translators need it for the ports, and
        // the scene below puts the same robot on the field.
        const QJsonObject robot = robotFor(p);
        QString error;
        std::optional<QString> programText;
        // The folder has to exist by now, as the program's file is written into it. An empty
        // result stops the row with the translator's message before a build is tried.
        const QString source = buildSource(p, folder, robot, &error, &programText);
        QVERIFY2(!source.isEmpty(), qPrintable(error));
        BuildManager manager;
        const Built built = build(manager, source, folder, BuildManager::Desktop, programText);
        QVERIFY2(built.success, qPrintable(built.log));

        // The field 2 ms on at each time the program asks, as often as its
        // waits poll it: a motor left coasting turns on only while it waits.
        World world(fixture::pacedServices(testServices(), 0.002));
        QVERIFY(world.loadScene(fixture::scene({robot})));
        // The scene has to be loaded and reset before the server is made and started, so that the
        // program meets the robot in its starting state with the encoders at rest.
        world.reset();
        // Keeps a pointer to the World and is declared after it, so it is destroyed first and
        // never outlives what it points to.
        SimulationServer server(&world);
        QVERIFY(fixture::paceByPrograms(server));
        QVERIFY(server.start());
        QProcess program;
        // Port and token are read after start(), when the server is running, and reach the program
        // through its environment together with the folders it works in. The robot number 0 is the
        // one findRobot(0) looks up at the end.
        program.setProcessEnvironment(robotProgramEnvironment(
            server.port(), server.token(), 0, QDir(folder).filePath("studio-config.txt"), folder, folder));
        program.setWorkingDirectory(folder);
        program.start(built.executable, {});
        QVERIFY(program.waitForStarted());
        // Waits on a condition with a limit of two minutes. QProcess::waitForFinished would block
        // this thread's event loop, and the server and the World belong to this thread, so the
        // program could wait for answers that never come.
        const bool ended = fixture::waitFor([&] { return program.state() == QProcess::NotRunning; }, 120000);
        // kill() only asks for the end, so the wait after it is needed before the output is read
        // and the QProcess goes out of scope. What the program wrote until then still reaches the
        // failure message.
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        // Read before the first check, so that each way of failing can show what the program
        // reported.
        const QByteArray errors = program.readAllStandardError();
        // Also demanded of programs that are meant to fail: a run-time error has to end in a
        // regular exit with its code and message, not in a crash by a signal.
        QVERIFY2(ended && program.exitStatus() == QProcess::NormalExit, errors.constData());
        QCOMPARE(program.exitCode(), p.exitCode);
        QCOMPARE(lastLine(errors), expectedEnd(p));
        QCOMPARE(lines(program.readAllStandardOutput()), p.printed);
        const RobotRuntime *r = world.findRobot(0);
        QStringList screen;
        // Reads the texts that stand on the robot's screen after the end, in the order the World
        // keeps them. Texts that were overwritten or cleared are gone by now.
        for (const QJsonValue &item : r->screen)
            screen.append(item.toObject().value("text").toString());
        QCOMPARE(screen, p.screen);
        // The encoders are indexed like the ports, so 1 is B and 2 is C. These are angles the
        // simulated motors reached, which is why "motor targets and task stop" can check -180 on C
        // although the program only set a target.
        QVERIFY2(closeTurn(r->motors[1].encoder, p.encoderB), qPrintable(QString::number(r->motors[1].encoder)));
        QVERIFY2(closeTurn(r->motors[2].encoder, p.encoderC), qPrintable(QString::number(r->motors[2].encoder)));
    }

    // Programs that need no devices, as the ARM build makes them for the brick.
    void brickBuild_data() { addRows(Brick); }
    // Cross-compiles the program for ARM and runs it under qemu's user mode, with an empty folder
    // in place of the device files. No server or World takes part, so screen texts are read from
    // the output and the encoders aren't compared; a program that needs to see its motors move
    // can't carry the Brick bit.
    void brickBuild()
    {
        QFETCH(int, index);
        const Program &p = corpus()[index];
        // Looked up first, so a missing emulator is named at once and not discovered after a long
        // build as a process that didn't start.
        const QString qemu = QStandardPaths::findExecutable("qemu-arm-static");
        if (qemu.isEmpty())
            QFAIL("qemu-arm-static is missing: run scripts/install-deps");
        buildfixture::Home home;
        QVERIFY(copyRuntime(home.path("runtime")));
        QSettings settings;
        settings.setValue("runtime/path", home.path("runtime"));
        // The brick back-end looks for its device files in a folder of the test.
        settings.setValue("compiler/armFlags", "-DPELLAMY_DEVICE_ROOT_FROM_ENV");
        const QString folder = home.path("ev3");
        QDir().mkpath(folder);
        QString error;
        std::optional<QString> programText;
        // Same translation step as on the desktop, so a difference between the two routes comes
        // from the build target or the runtime, not from another source.
        const QString source = buildSource(p, folder, robotFor(p), &error, &programText);
        QVERIFY2(!source.isEmpty(), qPrintable(error));
        BuildManager manager;
        // The products go to a subfolder of the one that holds the source, where desktopBuild uses
        // a single folder for both.
        const Built built = build(manager, source, home.path("ev3/build"), BuildManager::Brick, programText);
        QVERIFY2(built.success, qPrintable(built.log));
        QDir().mkpath(home.path("no-devices"));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Works together with the compiler flag set above: the flag builds a back-end that asks
        // this variable for its device folder. The folder exists but is empty, so the program
        // finds no motors or sensors and can't touch those of the computer running the test.
        env.insert("PELLAMY_DEVICE_ROOT", home.path("no-devices"));
        // A value inherited from the shell would send the program's data files somewhere else.
        // With it removed they go to the working directory, as on the brick.
        env.remove("PELLAMY_DATA_DIR");
        run.setProcessEnvironment(env);
        // On the brick the program's folder holds its data.
        QDir().mkpath(home.path("brick-program"));
        // The directory has to exist, or QProcess can't start the program in it. "files, volume
        // and reversal" expects "before no", so its notes.txt must not be left over from an
        // earlier run in the folder it writes to.
        run.setWorkingDirectory(home.path("brick-program"));
        run.start(qemu, {built.executable});
        // Blocking is fine here, unlike in desktopBuild, as the program doesn't need anything from
        // this thread. The check fails both when two minutes pass and when qemu couldn't be
        // started.
        QVERIFY(run.waitForFinished(120000));
        const QByteArray errors = run.readAllStandardError();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, errors.constData());
        QCOMPARE(run.exitCode(), p.exitCode);
        // The message has to be the same as on the desktop, line number included, so one
        // expectation serves both builds.
        QCOMPARE(lastLine(errors), expectedEnd(p));
        // The brick's output carries the screen's texts as "[x,y] text".
        static const QRegularExpression screenLine(QStringLiteral("^\\[-?\\d+,-?\\d+\\] (.*)$"));
        QStringList printed;
        QStringList screen;
        // Sorts the lines of one stream into two lists: "[0,10] after" is the screen text "after",
        // anything else was printed. How the two kinds were interleaved is lost. A printed Python
        // list isn't mistaken for a screen text, because it has a space after its comma, as in
        // "[10, 5] [2, 5, 10, 5]", and the pattern allows none there.
        for (const QString &line : lines(run.readAllStandardOutput())) {
            const QRegularExpressionMatch m = screenLine.match(line);
            if (m.hasMatch())
                screen.append(m.captured(1));
            else
                printed.append(line);
        }
        QCOMPARE(printed, p.printed);
        QCOMPARE(screen, p.screen);
    }

    void nbc_data() { addRows(Nbc); }
    // Checks that the real compiler accepts the program; the result isn't run. What an NXC program
    // shows and how its motors turn is checked by its Desktop row, so a program with the Nbc bit
    // alone would have its expected results compared nowhere.
    void nbc()
    {
        QFETCH(int, index);
        const Program &p = corpus()[index];
        QTemporaryDir dir;
        QVERIFY(buildfixture::writeFile(dir.filePath("program.nxc"),
                                        QByteArray("#include \"KelvarisNXT.h\"\n") + p.source));
        QString rxe;
        QString log;
        QVERIFY2(compileRxe(dir.filePath("program.nxc"), dir.filePath("out"), &rxe, &log, true), qPrintable(log));
        // QFileInfo gives size 0 for a file that doesn't exist, so this catches a missing result
        // as well as an empty one, even when the compiler reported success.
        QVERIFY(QFileInfo(rxe).size() > 0);
    }
};

// Supplies main() with the application object that the event loop, the signal spies and the
// processes above depend on. The moc file is included after it because a class with Q_OBJECT
// defined in a .cpp file needs its meta-object code compiled in the same file, where the class is
// visible.
QTEST_MAIN(RouteCorpusTest)
#include "tst_RouteCorpus.moc"
