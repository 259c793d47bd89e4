// A translated BASIC program built like the desktop build does (runtime.cpp,
// launcher.cpp with the robot client compiled in, from the staged runtime
// folder) runs in the 2D world over the command server.

#include "translators/EV3BasicCompiler.h"

#include "BasicPrograms.h"

#include "RobotProgramEnvironment.h"
#include "TestServices.h"
#include "simulation/SimulationServer.h"

#include "../simulation/PacedField.h"
#include "../simulation/SimulationFixture.h"
#include "screen/Ev3Screen.h"

#include "../ev3vm/TestVm.h"

#include <functional>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;
using namespace fixture;

namespace {

// Runs g++ to its end and returns true only for a normal exit with code 0. A compiler that cannot
// be started, or one still busy after 180 seconds, makes waitForFinished() return false, so both
// count as failure. Output is appended to the log rather than assigned, so the compile and link
// steps share one log.
bool run(const QStringList &arguments, QString *log)
{
    QProcess p;
    // Compiler diagnostics go to standard error; without merging, readAll() would miss them and a
    // failed build would leave an empty log.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("g++"), arguments);
    const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *log += QString::fromUtf8(p.readAll());
    return ok;
}

// False if the file cannot be opened or fewer bytes are written than given. An existing file is
// overwritten. The QFile is destroyed on return, which flushes and closes it, so a process started
// afterwards reads the whole content.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Tests follow one pattern: a fresh World gets a scene and a reset, then runInWorld() executes a
// BASIC program for robot 0. Checks sit on two sides. Assert lines inside the program reach the
// test only through the exit code and the printed output, while the C++ checks read the
// RobotRuntime afterwards. That works because the World belongs to the test and keeps its last
// state after the server and the program are gone.
class EV3BasicWorldTest : public QObject
{
    Q_OBJECT

private slots:
    // The turned angle is checked twice, as the program reads it through GetCount and as the world
    // holds it, so a wrong conversion between the two would show.
    void moveLeavesEncoders()
    {
        // The 0.01 is the 10 ms step that paceByPrograms() relies on in runInWorld(). A world
        // without paced services would not match that way of advancing time.
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        QVERIFY(runInWorld(world, "Motor.ResetCount(\"BC\")\nMotor.Move(\"BC\", 50, 360, \"True\")\n"
                                  "Assert.Less(Math.Abs(Motor.GetCount(\"B\") - 360), 3, \"encoder B\")\n"));
        const RobotRuntime *r = world.findRobot(0);
        // Motors are indexed by port letter from A = 0, so B is 1 and C is 2.
        QVERIFY2(std::abs(r->motors[1].encoder - 360) <= 2, qPrintable(QString::number(r->motors[1].encoder)));
        QVERIFY2(std::abs(r->motors[2].encoder - 360) <= 2, qPrintable(QString::number(r->motors[2].encoder)));
    }

    void selfCheckingProgram()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        // Nothing is read from the world afterwards: the program's exit code is the whole verdict.
        QVERIFY(runInWorld(world, QByteArray(selfChecking)));
    }

    // The default robot: colour on 1, ultrasonic on 2, gyro on 3, touch on 4.
    void sensors()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 1500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        // Order matters in this program. A mode is set before the values of that mode are read,
        // and the gyro is read at rest before the turn so that the later reading is due to the
        // turn. ReadRaw(1, 6) asks for six values with indices 0 to 5, so rgb[5] is the sixth,
        // which must come back as 0. Steering 100 drives the wheels against each other, which
        // turns the robot on the spot.
        QVERIFY(runInWorld(world, R"(Assert.Equal(Sensor.GetType(1), 29, "colour type")
Assert.Equal(Sensor.GetType(2), 30, "ultrasonic type")
Assert.Equal(Sensor.GetType(3), 32, "gyro type")
Assert.Equal(Sensor.GetType(4), 16, "touch type")
Assert.Equal(Sensor.ReadPercent(4), 0, "touch free")
Assert.Equal(Sensor.GetMode(1), 0, "first mode")
Sensor.SetMode(1, 2)
Assert.Equal(Sensor.GetMode(1), 2, "mode kept")
colour = Sensor.ReadRawValue(1, 0)
Assert.GreaterEqual(colour, 0, "colour number")
Assert.LessEqual(colour, 7, "colour number")
Sensor.SetMode(1, 4)
rgb = Sensor.ReadRaw(1, 6)
Assert.GreaterEqual(rgb[2], 0, "blue")
Assert.Greater(rgb[3], 0, "ambient")
Assert.Equal(rgb[5], 0, "no sixth value")
Assert.Greater(Sensor.ReadRawValue(2, 0), 0, "distance in millimetres")
Assert.Equal(Sensor.ReadRawValue(3, 0), 0, "gyro at rest")
Motor.MoveSteer("BC", 40, 100, 360, "True")
Assert.Greater(Math.Abs(Sensor.ReadRawValue(3, 0)), 20, "gyro after a turn on the spot")
)"));
    }

    // A HiTechnic compass on port 2 follows the robot's heading; a compass
    // is no colour sensor.
    void compass()
    {
        World world(pacedServices(testServices(), 0.01));
        // The scene names its own sensors so that port 2 holds a compass where the default robot
        // has the ultrasonic sensor. The colour sensor on port 1 serves the failing read below.
        // With the robot at 90 degrees and the compass mounted at 0, the expected heading is 90.
        const QJsonArray sensors{QJsonObject{{"port", 1}, {"type", "color"}, {"x", 75}, {"y", 0}, {"angle", 0}},
                                 QJsonObject{{"port", 2}, {"type", "compass"}, {"x", 0}, {"y", 0}, {"angle", 0}}};
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 1500}, {"y", 1000}, {"angle", 90}, {"sensors", sensors}})})));
        world.reset();
        QVERIFY(runInWorld(world, R"(Assert.Near(Compass.ReadHeading(2), 90, "heading")
Assert.Equal(Sensor.GetType(2), 100, "an I2C sensor")
)"));
        QByteArray printed;
        // This run has to fail, hence the negation. A build error would also return false, so the
        // printed text is compared as well: it shows that the program was built, started and
        // stopped at its first line.
        QVERIFY(!runInWorld(world, "h = Compass.ReadHeading(1)\n", {}, {}, &printed));
        QCOMPARE(QString::fromUtf8(printed),
                 QStringLiteral("Ошибка выполнения: Выбери поддерживаемый датчик EV3 и его режим. (строка 1)\n"));
    }

    // Columns b and c are the final encoder angles of motors B and C in degrees. A motor the
    // program does not name is expected to stay at 0.
    void synchronisedMotors_data()
    {
        QTest::addColumn<QByteArray>("basic");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        // The faster motor turns the full angle and the other one a share in proportion to its
        // speed: 360 * 25 / 50 = 180 for C.
        QTest::newRow("move sync") << QByteArray("Motor.MoveSync(\"BC\", 50, 25, 360, \"True\")") << 360.0 << 180.0;
        QTest::newRow("move sync, second faster")
            << QByteArray("Motor.MoveSync(\"BC\", 20, -40, 360, \"True\")") << 180.0 << -360.0;
        // Steering lowers the speed of one motor: at 50 it drops to 40 * (100 - 2 * 50) / 100 = 0,
        // so C stands still while B turns the full 360.
        QTest::newRow("move steer") << QByteArray("Motor.MoveSteer(\"BC\", 40, 50, 360, \"True\")") << 360.0 << 0.0;
        // Schedule calls return while the motors still turn. Motor.Wait keeps the program alive
        // until they are done; without it the encoders could be read halfway.
        QTest::newRow("schedule sync then wait")
            << QByteArray("Motor.ScheduleSync(\"BC\", 40, 40, 270, \"True\")\nMotor.Wait(\"BC\")") << 270.0 << 270.0;
        // The three angles are speeding up, steady running and slowing down, and they add up: 30 +
        // 300 + 30 = 360.
        QTest::newRow("schedule then wait")
            << QByteArray("Motor.Schedule(\"B\", 50, 30, 300, 30, \"True\")\nMotor.Wait(\"B\")") << 360.0 << 0.0;
        // The angles 0, 180 and 0 are positive, so the minus in -180 comes from the power of -50.
        QTest::newRow("schedule power backwards")
            << QByteArray("Motor.SchedulePower(\"C\", -50, 0, 180, 0, \"True\")\nMotor.Wait(\"C\")") << 0.0 << -180.0;
        // Speed -50 with angle 90 ends at -90.
        QTest::newRow("move backwards") << QByteArray("Motor.Move(\"B\", -50, 90, \"True\")") << -90.0 << 0.0;
        // The speed alone gives the direction; the angle's sign is ignored, as the bytecode does.
        QTest::newRow("move, both negative") << QByteArray("Motor.Move(\"B\", -40, -45, \"True\")") << -45.0 << 0.0;
        // Speed 40 with angle -90 still runs forwards and ends at +90.
        QTest::newRow("move, negative angle") << QByteArray("Motor.Move(\"C\", 40, -90, \"True\")") << 0.0 << 90.0;
        QTest::newRow("move sync, both negative")
            << QByteArray("Motor.MoveSync(\"BC\", -30, -30, -120, \"True\")") << -120.0 << -120.0;
        QTest::newRow("move steer, negative angle")
            << QByteArray("Motor.MoveSteer(\"BC\", 40, 0, -180, \"True\")") << 180.0 << 180.0;
        // An angle of zero means no movement. It must neither run without end nor keep the program
        // waiting.
        QTest::newRow("move sync, no angle") << QByteArray("Motor.MoveSync(\"BC\", 40, 40, 0, \"True\")") << 0.0 << 0.0;
    }
    // A row starts in its own new world with encoders at 0, so the final encoder value equals the
    // angle turned. The tolerance of 6 degrees is wider than the 2 used for the plain Move.
    void synchronisedMotors()
    {
        QFETCH(QByteArray, basic);
        QFETCH(double, b);
        QFETCH(double, c);
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 1500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        QVERIFY(runInWorld(world, basic));
        const RobotRuntime *r = world.findRobot(0);
        QVERIFY2(std::abs(r->motors[1].encoder - b) <= 6, qPrintable(QString::number(r->motors[1].encoder)));
        QVERIFY2(std::abs(r->motors[2].encoder - c) <= 6, qPrintable(QString::number(r->motors[2].encoder)));
    }

    void speedAndSteering()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 1500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        // The delays give the motors time to reach their speed or to brake before GetSpeed is
        // read; reading at once would catch them still changing. Steering 50 leaves B at 40
        // percent and C at 0, as in the table of synchronised moves.
        QVERIFY(runInWorld(world, R"(Motor.Start("B", 50)
Program.Delay(500)
Assert.Less(Math.Abs(Motor.GetSpeed("B") - 50), 6, "speed in percent")
Motor.Stop("B", "True")
Program.Delay(200)
Assert.Equal(Motor.GetSpeed("B"), 0, "stopped")
Motor.StartSteer("BC", 40, 50)
Program.Delay(500)
Assert.Less(Math.Abs(Motor.GetSpeed("B") - 40), 6, "faster motor")
Assert.Less(Math.Abs(Motor.GetSpeed("C")), 3, "slower motor stands")
Motor.Stop("BC", "True")
)"));
    }

    void invertedMotor()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 1500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        // Speed and angle are both positive, so the expected -90 degrees comes from Invert alone.
        QVERIFY(runInWorld(world, "Motor.Invert(\"B\")\nMotor.Move(\"B\", 50, 90, \"True\")\n"));
        // The flag is still set in the world after the program has ended.
        QVERIFY(world.findRobot(0)->motors[1].reversed);
        // Adding 90 measures the distance from -90: an encoder at -89 gives 1 and passes, one at
        // +90 gives 180 and fails.
        QVERIFY2(std::abs(world.findRobot(0)->motors[1].encoder + 90) <= 3,
                 qPrintable(QString::number(world.findRobot(0)->motors[1].encoder)));
    }

    // The program mixes ordinary shapes with extreme ones. The circle with centre and radius of
    // 2000000000 and the rectangle at 2147483647 have edges beyond a 32-bit integer (2000000000 +
    // 2000000000 = 4000000000), and the program must still finish with exit code 0. The pixel
    // after StopUpdate has to stay out of the frame the world receives.
    void screenDrawing()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0)})));
        world.reset();
        // A 2 x 2 black square as a plain PBM picture.
        QVERIFY(runInWorld(world, R"(LCD.Clear()
LCD.Text(1, 0, 0, 0, "A")
LCD.Rect(1, 10, 20, 30, 10)
LCD.FillRect(1, 60, 20, 10, 10)
LCD.FillRect(0, 62, 22, 2, 2)
LCD.FillCircle(1, 100, 60, 5)
LCD.Circle(1, 140, 60, 8)
LCD.Line(1, 0, 120, 177, 120)
LCD.Pixel(1, 2, 100)
LCD.Circle(1, 2000000000, 5, 2000000000)
LCD.Rect(0, 2147483647, 2147483647, 10, 10)
LCD.InverseRect(150, 100, 4, 4)
LCD.BmpFile(1, 170, 0, "square")
LCD.StopUpdate()
LCD.Pixel(1, 3, 100)
)",
                           {}, {{"square.pbm", QByteArray("P1\n2 2\n1 1\n1 1\n")}}));
        const RobotRuntime &r = *world.findRobot(0);
        // Once something is drawn, the display is held as one picture in screenFrame and the list
        // of text lines is empty. Text without drawing stays in the list instead, as
        // screenTextStaysLines() checks.
        QVERIFY(!r.screenFrame.isEmpty());
        QVERIFY(r.screen.isEmpty());
        struct Expect
        {
            int x, y;
            bool black;
            const char *what;
        };
        // The points sit on edges where an error of one pixel shows. The rectangle at 10, 20 of
        // size 30 by 10 ends at 10 + 30 - 1 = 39 and 20 + 10 - 1 = 29. The circle's top is 60 - 8
        // = 52. The picture at x = 170 is two pixels wide, so 171 is black and 172 is white.
        const Expect expected[] = {
            {10, 20, true, "rectangle corner"},
            {25, 25, false, "rectangle inside"},
            {39, 29, true, "far corner"},
            {65, 25, true, "filled rectangle"},
            {62, 22, false, "white inside it"},
            {100, 60, true, "filled circle centre"},
            {140, 60, false, "circle centre"},
            {140, 52, true, "circle top"},
            {90, 120, true, "line"},
            {2, 100, true, "pixel"},
            {151, 101, true, "inverted"},
            {170, 0, true, "picture"},
            {171, 1, true, "picture"},
            {172, 0, false, "beside the picture"},
            {3, 100, false, "held back by StopUpdate"},
        };
        for (const Expect &e : expected)
            QVERIFY2(framePixel(r, e.x, e.y) == e.black, e.what);
        bool text = false;
        // One black pixel in the top left 8 by 9 area is enough; the shape of the letter is not
        // compared.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 8; ++x)
                text = text || framePixel(r, x, y);
        QVERIFY2(text, "the text shown before the drawing is in the picture");
    }

    void screenTextStaysLines()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0)})));
        world.reset();
        QVERIFY(runInWorld(world, "LCD.Clear()\nLCD.Text(1, 0, 10, 0, \"one\")\nLCD.Write(0, 20, \"two\")\n"));
        const RobotRuntime &r = *world.findRobot(0);
        QVERIFY(r.screenFrame.isEmpty());
        // Two entries for two texts also shows that LCD.Clear leaves no entry of its own.
        QCOMPARE(r.screen.size(), 2);
        QCOMPARE(r.screen.at(1).toObject().value("text").toString(), QStringLiteral("two"));
    }

    void buttonsAndSound()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0)})));
        world.reset();
        bool pressed = false;
        // The program shows "wait" before it waits; then Enter is clicked once.
        const auto during = [&] {
            // A text on the screen is the sign that Flush and the "nothing clicked yet" check are
            // over. A click made earlier would be flushed away or break that check.
            const RobotRuntime *r = world.findRobot(0);
            if (pressed || r->screen.isEmpty())
                return;
            // Press and release follow each other within one call, so the program must learn of
            // the click even though the button is never held. The pressed flag keeps it to a
            // single click, which the "read once" check needs.
            world.setButtonState(0, 2, true); // Enter
            world.setButtonState(0, 2, false);
            pressed = true;
        };
        QVERIFY(runInWorld(world, R"(Buttons.Flush()
Assert.Equal(Buttons.GetClicks(), "", "nothing clicked yet")
Speaker.Tone(50, 440, 1000)
Assert.Equal(Speaker.IsBusy(), "True", "tone playing")
Speaker.Wait()
Assert.Equal(Speaker.IsBusy(), "False", "tone over")
LCD.Text(1, 0, 0, 0, "wait")
Buttons.Wait()
Assert.Equal(Buttons.GetClicks(), "E", "the click")
Assert.Equal(Buttons.GetClicks(), "", "read once")
Speaker.Play(60, "beep")
)",
                           during, {{"beep.wav", silentWave()}}));
        QVERIFY(pressed);
        const RobotRuntime &r = *world.findRobot(0);
        // The program names the sound as "beep" only; the path in the world carries the .wav
        // ending.
        QVERIFY2(r.soundPath.endsWith("/beep.wav"), qPrintable(r.soundPath));
        // Speaker.Tone set a volume of 50 earlier, so 60 can only come from Speaker.Play.
        QCOMPARE(r.toneVolume, 60);
    }

    // Robot 0 sends to robot 1 ("EV3 2"); the test answers into robot 0's box.
    void mailboxes()
    {
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0), robot(1)})));
        world.reset();
        bool answered = false;
        const auto during = [&] {
            // The reply waits until both messages have arrived in robot 1's box, so the program's
            // Receive has to wait for a box that is still empty. Here value() is used because it
            // gives an empty array for a missing box without creating one, whereas the brackets
            // below do create the box.
            RobotRuntime *other = world.mutableRobot(1);
            if (answered || other->mailboxes.value("out").size() < 2)
                return;
            RobotRuntime *self = world.mutableRobot(0);
            self->mailboxes["box"].append(QJsonObject{{"type", "text"}, {"value", "reply"}});
            // Numbers are kept in a mailbox as text, marked by their type.
            self->mailboxes["numbers"].append(QJsonObject{{"type", "number"}, {"value", "2.5"}});
            answered = true;
        };
        QVERIFY(runInWorld(world, R"(box = Mailbox.Create("box")
numbers = Mailbox.CreateForNumber("numbers")
Assert.Equal(Mailbox.Create("box"), box, "same box")
Mailbox.Send("EV3 2", "out", "hello")
Mailbox.SendNumber("EV3 2", "out", 7)
Assert.Equal(Mailbox.Receive(box), "reply", "text")
Assert.Equal(Mailbox.ReceiveNumber(numbers), 2.5, "number")
)",
                           during));
        const QJsonArray out = world.findRobot(1)->mailboxes.value("out");
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).toObject().value("value").toString(), QStringLiteral("hello"));
        QCOMPARE(out.at(1).toObject().value("type").toString(), QStringLiteral("number"));
        // The text is converted before comparing, so both "7" and "7.0" would pass.
        QCOMPARE(out.at(1).toObject().value("value").toString().toDouble(), 7.0);
    }

    // A program of the fast subset shows the same texts as bytecode on the
    // test VM and as C++ in the 2D world.
    void bothRoutesShowTheSame_data()
    {
        QTest::addColumn<QByteArray>("basic");
        // Worked out by hand where given: the brick's seven significant digits.
        QTest::addColumn<QStringList>("expected");
        // An empty expected list means that only the two routes are compared with each other. By
        // hand, the first loop shows 2, 6, 12 and 20, the second 2, 1.5 and 1, and the rest 243,
        // 5, 7.25, 1027.5 and -3.5.
        QTest::newRow("loops and arithmetic") << QByteArray(R"(x = 0
For i = 1 To 4
  x = x + i * 2
  LCD.Text(1, 0, i * 10, 0, x)
EndFor
For k = 2 To 1 Step -0.5
  LCD.Text(1, 0, 0, 0, k)
EndFor
n = 1
While n < 100
  n = n * 3
EndWhile
LCD.Text(1, 0, 0, 0, n)
LCD.Text(1, 0, 0, 0, Math.Floor(7 / 2) + Math.Remainder(17, 5))
LCD.Text(1, 0, 0, 0, 2.5 * 3 - 0.25)
LCD.Text(1, 0, 0, 0, Math.Power(2, 10) + Math.Abs(-3.5))
LCD.Text(1, 0, 0, 0, -7 / 2)
)") << QStringList();
        // The variable total is never set before Show adds to it, so it has to start at 0 and
        // shows 10 and then 20; the line after the Sub gives 20 + -1 = 19. The Sub stands between
        // main program lines and must run only when called. The row shows exactly eight texts, the
        // least that bothRoutesShowTheSame() accepts.
        QTest::newRow("conditions, text, arrays and subs") << QByteArray(R"(a[1] = 4
a[2] = a[1] * 3
LCD.Text(1, 0, 0, 0, a[2])
flag = a[2] > 10
If flag And a[1] = 4 Then
  LCD.Text(1, 0, 0, 0, "big")
ElseIf a[2] > 5 Then
  LCD.Text(1, 0, 0, 0, "middle")
Else
  LCD.Text(1, 0, 0, 0, "small")
EndIf
LCD.Text(1, 0, 0, 0, Text.Append("a", 5))
LCD.Write(0, 0, Text.Append(Text.Append("n=", a[1]), "!"))
Show()
Show()
Sub Show
  total = total + 10
  LCD.Text(1, 0, 0, 0, total)
EndSub
LCD.Text(1, 0, 0, 0, Math.Max(total, 3) + Math.Min(-1, 2))
LCD.Text(1, 0, 0, 0, Text.GetLength("four"))
)") << QStringList();
        // Seven significant digits give 33333.33 for 100000 / 3, and 12345678 needs an exponent
        // because it has eight. The last text is 9, the length of "0.3333333".
        QTest::newRow("fractions") << QByteArray(R"(LCD.Text(1, 0, 0, 0, 1 / 3)
LCD.Text(1, 0, 0, 0, 2 / 3)
LCD.Text(1, 0, 0, 0, 10 / 7)
LCD.Text(1, 0, 0, 0, 0.1 + 0.2)
LCD.Text(1, 0, 0, 0, 100000 / 3)
LCD.Text(1, 0, 0, 0, -1 / 6)
LCD.Text(1, 0, 0, 0, 12345678)
x = 22 / 7
LCD.Write(0, 0, Text.Append("x=", x))
LCD.Text(1, 0, 0, 0, Text.GetLength(1 / 3))
)") << QStringList{"0.3333333",  "0.6666667",    "1.428571",   "0.3", "33333.33",
                   "-0.1666667", "1.234568e+07", "x=3.142857", "9"};
    }
    void bothRoutesShowTheSame()
    {
        QFETCH(QByteArray, basic);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("fast.bas"), basic));
        QString error;
        const EV3BasicCompiler::Result fast =
            EV3BasicCompiler::compile(dir.filePath("fast.bas"), dir.path(), World::defaultEv3Robot(0), true, &error);
        // No bytecode means the program is outside the fast subset, and then there would be
        // nothing to compare.
        QVERIFY2(!fast.bytecode.isEmpty(), "the program is in the fast subset");
        ev3test::Vm vm;
        QVERIFY(vm.load(fast.bytecode, &error));
        QVERIFY2(vm.run(), qPrintable(vm.fault));
        QStringList byBytecode;
        for (const QString &line : vm.traffic) {
            // The shown text is what stands between the first and the last quote of a draw line.
            // Taking the fields from 1 to -2 keeps quotes inside the text intact.
            if (line.startsWith(QLatin1String("DRAW 5 ")))
                byBytecode.append(line.section(QLatin1Char('"'), 1, -2));
        }

        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0)})));
        world.reset();
        QVERIFY(runInWorld(world, basic));
        QStringList byCpp;
        // The screen list keeps texts in the order shown, even when they are written to the same
        // position, so it can be compared entry by entry with the draw lines.
        for (const QJsonValue &item : world.findRobot(0)->screen)
            byCpp.append(item.toObject().value("text").toString());
        // Two empty lists would compare as equal; the minimum ensures that texts were really
        // collected.
        QVERIFY(byBytecode.size() >= 8);
        QCOMPARE(byCpp, byBytecode);
        if (!expected.isEmpty())
            QCOMPARE(byCpp, expected);
    }

private:
    // 0.1 s of 8-bit mono silence at 8 kHz.
    static QByteArray silentWave()
    {
        // In unsigned 8-bit samples 0x80 is the middle level, hence silence; 800 samples at 8000 a
        // second last 0.1 s.
        QByteArray data(800, char(0x80));
        QByteArray wave("RIFF");
        // Writes the lowest byte first, as WAV requires: 8000 is 0x1F40 and becomes 40 1F 00 00.
        auto le = [](quint32 v, int bytes) {
            QByteArray out;
            for (int i = 0; i < bytes; ++i)
                out.append(char(v >> (8 * i)));
            return out;
        };
        auto le32 = [&](quint32 v) { return le(v, 4); };
        auto le16 = [&](quint16 v) { return le(v, 2); };
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data header make 36, plus 800 samples gives 836. The format fields are
        // PCM, one channel, 8000 samples and 8000 bytes a second, one byte per sample frame and 8
        // bits.
        wave += le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1)
                + le16(8) + "data" + le32(quint32(data.size())) + data;
        return wave;
    }

    // Translates (with the robot as the port configuration), builds and runs
    // the program against the world; true when it exits 0. While it runs,
    // during() is called again and again; files are put into its folder first.
    bool runInWorld(World &world, const QByteArray &basic, const std::function<void()> &during = {},
                    const QMap<QString, QByteArray> &files = {}, QByteArray *printed = nullptr)
    {
        // Source, binary and extra files all live here and vanish when the function returns, so a
        // test can look only at the world and the printed output.
        QTemporaryDir dir;
        if (!writeFile(dir.filePath("program.bas"), basic))
            return false;
        for (auto it = files.begin(); it != files.end(); ++it)
            if (!writeFile(dir.filePath(it.key()), it.value()))
                return false;
        QString error;
        // Robot 0 must already be in the world, because the pointer is used without a check; tests
        // therefore load the scene first.
        const QString program =
            EV3BasicCompiler::translate(dir.filePath("program.bas"), dir.path(), world.findRobot(0)->robot, &error);
        if (program.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        const QString runtime = QStringLiteral(KV_STAGE_DIR "/runtime");
        QString log;
        // The define renames the program's main to ev3_user_main, leaving the name main free for
        // the runtime sources. It belongs to this step alone: in the second command it would
        // rename the runtime's own main too, and the link would fail. If compiling fails, the link
        // is not tried.
        if (!run({"-std=c++17", "-O1", "-Dmain=ev3_user_main", "-I" + runtime, "-c", program, "-o",
                  dir.filePath("program.o")},
                 &log)
            || !run({"-std=c++17", "-O1", "-I" + runtime, "-I" + runtime + "/sim-client", dir.filePath("program.o"),
                     runtime + "/runtime.cpp", runtime + "/launcher.cpp", "-pthread", "-o", dir.filePath("robot")},
                    &log)) {
            qWarning("%s", qPrintable(log));
            return false;
        }
        // The world 10 ms on at each time the program asks (a world of pacedServices).
        SimulationServer server(&world);
        // Pacing is set up before the server starts, so no program can connect to a server that is
        // not yet paced.
        if (!paceByPrograms(server) || !server.start())
            return false;
        QProcess robotProgram;
        // Port and token are read after the server has started and are passed to the program
        // through its environment, together with 0, the robot it drives.
        robotProgram.setProcessEnvironment(robotProgramEnvironment(
            server.port(), server.token(), 0, dir.filePath("config.json"), dir.path(), dir.path()));
        robotProgram.setWorkingDirectory(dir.path());
        robotProgram.setProcessChannelMode(QProcess::MergedChannels);
        robotProgram.start(dir.filePath("robot"), {});
        if (!robotProgram.waitForStarted())
            return false;
        // The wait polls the process instead of blocking in waitForFinished(), so that during()
        // can act on the world while the program runs. It gives up after 60 seconds.
        const bool ended = waitFor(
            [&] {
                if (during)
                    during();
                return robotProgram.state() == QProcess::NotRunning;
            },
            60000);
        const QByteArray output = robotProgram.readAll();
        // Handed over before the exit code is judged, because compass() needs the text of a
        // program that fails.
        if (printed)
            *printed = output;
        if (!ended || robotProgram.exitStatus() != QProcess::NormalExit || robotProgram.exitCode() != 0) {
            qWarning("exit %d: %s", robotProgram.exitCode(), output.constData());
            if (!ended) {
                // A program that hangs is ended and waited for here, before the server and the
                // temporary folder it uses are destroyed.
                robotProgram.kill();
                robotProgram.waitForFinished();
            }
            return false;
        }
        return true;
    }

    // Decodes the whole frame again for one pixel and returns true for black. A frame that cannot
    // be decoded also gives false, the same as white, so only the points expected to be black
    // reveal a broken frame.
    static bool framePixel(const RobotRuntime &r, int x, int y)
    {
        Ev3ScreenFrame frame;
        return decodeScreenRows(frame, r.screenFrame.toStdString()) && screenPixel(frame, x, y);
    }
};

// Supplies main with an application object, which the event handling of QProcess and the server
// relies on. The moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(EV3BasicWorldTest)
#include "tst_EV3BasicWorld.moc"
