// SPIKE (App 3 and Pybricks), VEX IQ and Quelta Python programs in the field: the
// installation's robot workers under the real python3 run the new-project
// starters and their edits against a World with the studio's own command
// sets, its waits answered on the world's clock.

#include "connections/PythonRunner.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "world/CommandSet.h"
#include "world/World.h"

#include "TestServices.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <memory>

using namespace studio;

namespace {

constexpr int kRobot = 1;

// testServices() is extended here: the factory supplies the command set that Field wires to the
// worker, and the sensor models belong to the readings that the programs print.
Services fieldServices()
{
    Services s = testServices();
    s.commandSetFactory = robotCommandSetFactory();
    s.sensorModels = std::make_shared<PlatformSensorModels>();
    return s;
}

// Overrides whatever place a platform's record brings. On the 4000 by 2000 field this leaves 2500
// mm ahead of the robot along x, so the drives below, 352 mm at the longest, end far from the
// edge.
QJsonObject placed(QJsonObject robot)
{
    robot.insert("id", kRobot);
    robot.insert("x", 1500);
    robot.insert("y", 1000);
    robot.insert("angle", 0);
    return robot;
}

// A SPIKE Prime robot as the new-project dialog makes one: drive motors on
// A and B, a colour sensor on D, a distance sensor on E and a force sensor
// on F (the record's ports count from 1).
QJsonObject spikeRobot(const QString &firmware)
{
    // The record starts as an EV3 one and keeps the platform "ev3"; "controller" and the spike
    // fields make it a SPIKE hub. Port C has a motor but drives no wheel, so programs can turn it
    // while the robot stands still.
    QJsonObject r = World::defaultEv3Robot(kRobot);
    r.insert("platform", "ev3");
    r.insert("controller", "SPIKE");
    r.insert("spikeModel", "Prime");
    r.insert("spikeFirmware", firmware);
    r.insert("leftPort", "A");
    r.insert("rightPort", "B");
    r.insert("motorTypes", QJsonObject{{"A", "large"}, {"B", "large"}, {"C", "medium"}});
    r.insert("sensors", QJsonArray{QJsonObject{{"port", 4}, {"type", "color"}, {"x", 75}, {"y", 0}},
                                   QJsonObject{{"port", 5}, {"type", "ultrasonic"}, {"x", 90}, {"y", 0}},
                                   QJsonObject{{"port", 6}, {"type", "touch"}, {"x", 100}, {"y", 0}}});
    return placed(r);
}

// "spike" has no branch of its own: it is the fallback with LEGO firmware, and so is a mistyped
// family, which would run without a complaint.
QJsonObject robotOf(const QString &family)
{
    if (family == QLatin1String("vex"))
        return placed(vexStandardRobot(QStringLiteral("IQ2"), kRobot));
    if (family == QLatin1String("quelta"))
        return placed(createQueltaRobot(QStringLiteral("T2"), QStringLiteral("t2-standard"), kRobot));
    if (family == QLatin1String("essential")) { // two ports, medium motors
        // Built from the Prime record and then narrowed. The sensors have to go because they sit
        // on ports 4 to 6, which a two-port hub does not have.
        QJsonObject r = spikeRobot(QStringLiteral("pybricks"));
        r.insert("spikeModel", "Essential");
        r.insert("motorTypes", QJsonObject{{"A", "medium"}, {"B", "medium"}});
        r.insert("sensors", QJsonArray());
        return r;
    }
    return spikeRobot(family == QLatin1String("pybricks") ? QStringLiteral("pybricks") : QStringLiteral("lego"));
}

// One robot and its program on a field of their own. The runner holds a pointer to `world`, so
// world is declared first and destroyed last.
class Field
{
public:
    explicit Field(const QString &family)
        : world(fieldServices())
    {
        QString error;
        const QJsonObject scene{
            {"width", 4000}, {"height", 2000}, {"items", QJsonArray()}, {"robots", QJsonArray{robotOf(family)}}};
        // A constructor cannot hand back a failure, so the result waits in `loaded`, which the
        // tests check before they start a program.
        loaded = world.loadScene(scene, &error);
        if (!loaded)
            qWarning() << "scene:" << error;
        runner = std::make_unique<PythonRunner>(&world);
        // As the main window wires it: the field's own command sets.
        CommandSet *commands = world.commandSet();
        // The calls go to the world's command set, so a worker's command acts on this robot.
        // moduleCalls() later replaces the whole table by a recorder.
        RobotCommandApi api;
        api.quelta = [commands](int id, const QString &op, const QJsonArray &args, QString *error) {
            return commands->callQueltaCommand(id, op, args, error);
        };
        api.spike = [commands](int id, const QString &op, const QJsonArray &args, QString *error) {
            return commands->callSpikeCommand(id, op, args, error);
        };
        api.vex = [commands](int id, const QString &op, const QJsonArray &args, QString *error) {
            return commands->callVexCommand(id, op, args, error);
        };
        api.queltaRobotConfig = [commands](int id) { return commands->queltaRobotConfig(id); };
        api.spikeRobotConfig = [commands](int id) { return commands->spikeRobotConfig(id); };
        runner->setCommandApi(api);
        QObject::connect(runner.get(), &PythonRunner::output, [this](int, const QString &text) { logs << text; });
        QObject::connect(runner.get(), &PythonRunner::errorOccurred,
                         [this](int, const QString &text) { errors << text; });
        start = pose();
    }

    // Advances the world in lockstep with the worker until it ends or the
    // world reaches the limit.
    void runUntilDone(double limit)
    {
        QElapsedTimer wall;
        wall.start();
        // Three ways out: the worker ended, the field's clock reached the limit, or two minutes of
        // real time passed, which covers a worker that does not let the clock move. The caller is
        // not told which; it has to look for the finished signal.
        while (runner->isRunning(-1) && world.time() < limit && wall.elapsed() < 120000) {
            // A positive delay is how far the clock may go now. Zero or less means that the worker
            // is still computing: the field then stands still, so times and distances do not
            // depend on how fast the host is.
            const double step = runner->nextWakeDelay(true, 0.02);
            if (step > 0)
                world.advance(step);
            else
                QTest::qWait(1); // the worker computes; let its lines in
        }
    }

    QPointF pose() const
    {
        const QJsonObject t = world.robotTelemetry(kRobot);
        return {t.value("x").toDouble(), t.value("y").toDouble()};
    }

    // Straight line between the start and the present place, not the length of the way: a robot
    // that drove out and came back counts as 0.
    double travelled() const
    {
        const QPointF d = pose() - start;
        return std::hypot(d.x(), d.y());
    }

    double turned() const { return world.robotTelemetry(kRobot).value("angle").toDouble(); }

    World world;
    bool loaded = false;
    std::unique_ptr<PythonRunner> runner;
    QStringList logs;
    QStringList errors;
    QPointF start;
};

// spikeEdit() looks for the line with pass, indentation and newline included, so a change to it
// here has to be made there too.
const QString kSpikeStarter = "import runloop\n\nasync def main():\n    pass\n\nrunloop.run(main())\n";
const QString kPrimeStarter = "from pybricks.hubs import PrimeHub\n\nhub = PrimeHub()\n";
const QString kVexStarter = "from vex import *\n\nbrain = Brain()\n";

// The device section the code page writes for the standard VEX IQ robot.
const QString kVexDevices =
    "import vex\n"
    "motor_1 = vex.Motor(vex.Ports.PORT1, False)\n"
    "motor_6 = vex.Motor(vex.Ports.PORT6, True)\n"
    "controller_1 = vex.Controller()\n"
    "inertial_1 = vex.Inertial()\n"
    "drive = vex.DriveTrain(motor_1, motor_6, 200, 145.3966, 101.6, vex.MM, 1)\n"
    "smart_drive = vex.SmartDrive(motor_1, motor_6, inertial_1, 200, 145.3966, 101.6, vex.MM, 1)\n";

// `imports` go in front of the starter and `body` takes the place of pass, so it must be indented
// by four spaces and end in a newline. QString::replace does nothing when the text is not found:
// the program would then run without its body.
QString spikeEdit(const QString &imports, const QString &body)
{
    QString program = kSpikeStarter;
    program.replace("    pass\n", body);
    return imports + program;
}

} // namespace

// programs() and runningMotion() use the real field and judge by output and motion; moduleCalls()
// cuts the field's commands off and judges by what the Python modules ask for.
class TestFieldWorkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programs_data();
    void programs();
    void runningMotion();
    void moduleCalls_data();
    void moduleCalls();
};

void TestFieldWorkers::initTestCase()
{
    // The names are set before the QSettings object is made, because it takes its storage place
    // from them. The process id in the name keeps runs side by side from sharing settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_fieldworkers-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
}

// Each program: its family, the text, whether it ends well, what it prints,
// the first line of its error, and how far the robot went (mm, within
// `slack`; a negative distance is not checked).
void TestFieldWorkers::programs_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("slack");

    QTest::newRow("SPIKE App 3 starter") << "spike" << kSpikeStarter << true << QStringList() << "" << 0.0 << 0.001;
    // velocity() is read after a second of field time, while the motor still turns. With one wheel
    // driven the robot goes in a curve, so its distance is left out with -1.
    QTest::newRow("SPIKE App 3: one motor and a sleep")
        << "spike"
        << spikeEdit(
               "import motor\nfrom hub import port\n",
               "    motor.run(port.A, 500)\n    await runloop.sleep_ms(1000)\n    print(motor.velocity(port.A))\n")
        << true << QStringList{"500"} << "" << -1.0 << 0.0;
    // The first call is not awaited, so both wheels turn at once. One turn of a 56 mm wheel is 56
    // * pi, about 175.9 mm.
    QTest::newRow("SPIKE App 3: both wheels one turn")
        << "spike"
        << spikeEdit("import motor\nfrom hub import port\n",
                     "    motor.run_for_degrees(port.A, 360, 500)\n"
                     "    await motor.run_for_degrees(port.B, 360, 500)\n"
                     "    print(motor.relative_position(port.A), motor.relative_position(port.B))\n")
        << true << QStringList{"360 360"} << "" << 56 * M_PI << 3.0;
    QTest::newRow("SPIKE App 3: a motor pair straight on")
        << "spike"
        << spikeEdit("import motor_pair\nfrom hub import port\n",
                     "    motor_pair.pair(motor_pair.PAIR_1, port.A, port.B)\n"
                     "    await motor_pair.move_for_degrees(motor_pair.PAIR_1, 720, 0, velocity=600)\n")
        << true << QStringList() << "" << 2 * 56 * M_PI << 6.0;
    // 650 ms on the field's clock: two letters at 100 ms each, 200 ms of tone and 250 ms of sleep.
    // The distance of -1 is this module's answer when nothing is in range.
    QTest::newRow("SPIKE App 3: the hub, the sensors and time")
        << "spike"
        << spikeEdit(
               "import color_sensor, distance_sensor, force_sensor, time\n"
               "from hub import port, light_matrix, sound, motion_sensor\n",
               "    await light_matrix.write('Hi', 100, 100)\n"
               "    await sound.beep(440, 200)\n"
               "    time.sleep_ms(250)\n"
               "    print(time.ticks_ms())\n"
               "    print(distance_sensor.distance(port.E), force_sensor.pressed(port.F),\n"
               "          motion_sensor.tilt_angles())\n"
               "    print(color_sensor.color(port.D) in range(-1, 11), 0 <= color_sensor.reflection(port.D) <= 100)\n")
        << true << QStringList{"650", "-1 False (0, 0, 0)", "True True"} << "" << 0.0 << 0.001;
    // Port A carries a motor and no sensor. The field's own message becomes the error text as it
    // stands, and the program counts as failed.
    QTest::newRow("SPIKE App 3: a field refusal ends the run")
        << "spike" << spikeEdit("import color_sensor\nfrom hub import port\n", "    color_sensor.color(port.A)\n")
        << false << QStringList() << "К порту S1 не подключён датчик. Настрой подключение порта." << 0.0 << 0.001;
    // The first line of the error is the exception itself, not the head of the traceback.
    QTest::newRow("SPIKE App 3: a Python error ends the run")
        << "spike"
        << "import runloop\nrunloop.run(main())\n"
        << false << QStringList() << "NameError: name 'main' is not defined" << 0.0 << 0.001;

    QTest::newRow("Pybricks Prime starter")
        << "pybricks" << kPrimeStarter << true << QStringList() << "" << 0.0 << 0.001;
    // The drive base is told the wheel diameter (56) and the axle track (112); for a straight
    // drive the first is enough to turn 200 mm into a wheel angle.
    QTest::newRow("Pybricks: a drive base straight on")
        << "pybricks"
        << kPrimeStarter
               + "from pybricks.pupdevices import Motor\nfrom pybricks.parameters import Port\n"
                 "from pybricks.robotics import DriveBase\n"
                 "base = DriveBase(Motor(Port.A), Motor(Port.B), 56, 112)\n"
                 "base.straight(200)\n"
                 "print(base.distance())\n"
        << true << QStringList{"200"} << "" << 200.0 << 6.0;
    // The second Motor object for port C passes reset_angle=False; otherwise making it would set
    // the count of 180 back to 0. Nothing is in range, which this module reports as 2000 and not
    // as -1.
    QTest::newRow("Pybricks: a motor by an angle, a wait and the stopwatch")
        << "pybricks"
        << kPrimeStarter
               + "from pybricks.pupdevices import Motor, UltrasonicSensor\nfrom pybricks.parameters import Port\n"
                 "from pybricks.tools import wait, StopWatch\n"
                 "clock = StopWatch()\n"
                 "Motor(Port.C).run_angle(500, 180)\n"
                 "wait(500)\n"
                 "print(Motor(Port.C, reset_angle=False).angle(), UltrasonicSensor(Port.E).distance())\n"
        << true << QStringList{"180 2000"} << "" << 0.0 << 0.001;
    // multitask() waits for its longest task, so both angles are complete when they are printed,
    // although wait(100) is over long before.
    QTest::newRow("Pybricks: tasks side by side")
        << "pybricks"
        << kPrimeStarter
               + "from pybricks.pupdevices import Motor\nfrom pybricks.parameters import Port\n"
                 "from pybricks.tools import wait, multitask, run_task, StopWatch\n"
                 "left, right = Motor(Port.A), Motor(Port.B)\n"
                 "clock = StopWatch()\n"
                 "async def main():\n"
                 "    await multitask(left.run_angle(500, 360), right.run_angle(500, 360), wait(100))\n"
                 "    print(left.angle(), right.angle())\n"
                 "run_task(main())\n"
        << true << QStringList{"360 360"} << "" << 56 * M_PI << 3.0;
    QTest::newRow("Pybricks Essential starter") << "essential"
                                                << "from pybricks.hubs import EssentialHub\n\nhub = EssentialHub()\n"
                                                << true << QStringList() << "" << 0.0 << 0.001;
    // wait=False lets motor A start and B follow at once, so one second covers both: 1000 ms on
    // the clock and 500 degrees of wheel, about 244 mm. This hub object has no display, unlike the
    // Prime one.
    QTest::newRow("Pybricks Essential: two motors and the hub's light")
        << "essential"
        << "from pybricks.hubs import EssentialHub\n\nhub = EssentialHub()\n"
           "from pybricks.pupdevices import Motor\nfrom pybricks.parameters import Port, Color\n"
           "from pybricks.tools import wait\nimport utime\n"
           "hub.light.on(Color.BLUE)\n"
           "Motor(Port.A).run_time(500, 1000, wait=False)\nMotor(Port.B).run_time(500, 1000)\n"
           "print(utime.ticks_ms(), hasattr(hub, 'display'))\n"
        << true << QStringList{"1000 False"} << "" << 500 * 56 * M_PI / 360 << 25.0;
    QTest::newRow("Pybricks: a wrong port")
        << "pybricks" << kPrimeStarter + "from pybricks.pupdevices import Motor\nMotor(9)\n"
        << false << QStringList() << "Значение SPIKE вне допустимого диапазона." << 0.0 << 0.001;

    // The block and flowchart pages write time.sleep for a wait.
    QTest::newRow("Quelta: a page's wait is the field's")
        << "quelta"
        << "import time\nimport quelta\nimport kelvaris\n\nquelta.motor(1, 60)\ntime.sleep(1.5)\nquelta.motor(1, 0)\n"
           "print(round(kelvaris.call('system_time'), 3), time.time() > 1e9)\n"
        << true << QStringList{"1.5 True"} << "" << -1.0 << 0.0;
    // The row above sleeps in field time while time.time() stays the real clock. The redirected
    // sleep still has to refuse a negative length in Python's own words.
    QTest::newRow("Quelta: a negative sleep")
        << "quelta"
        << "import time\ntime.sleep(-1)\n"
        << false << QStringList() << "ValueError: sleep length must be non-negative" << 0.0 << 0.001;

    QTest::newRow("VEX IQ starter") << "vex" << kVexStarter << true << QStringList() << "" << 0.0 << 0.001;
    // The wheel travel of 200 in the device section makes 200 mm one full turn. Motor 6 is
    // declared reversed, and its position still counts up when the robot drives forwards.
    QTest::newRow("VEX IQ: the drivetrain 200 mm")
        << "vex"
        << kVexDevices + kVexStarter + "drive.drive_for(FORWARD, 200, MM)\nprint(round(motor_6.position(DEGREES)))\n"
        << true << QStringList{"360"} << "" << 200.0 << 6.0;
    // spin_for() waits for its 90 degrees before the timer is cleared, so the timer shows just the
    // second of waiting. Text for the brain's screen does not appear among the printed lines.
    QTest::newRow("VEX IQ: a motor, a wait, the screen and the timer")
        << "vex"
        << kVexDevices + kVexStarter
               + "motor_1.spin_for(FORWARD, 90, DEGREES)\n"
                 "brain.timer.clear()\n"
                 "vex.wait(1, SECONDS)\n"
                 "brain.screen.print('t', brain.timer.time(SECONDS))\n"
                 "print(round(motor_1.position(DEGREES)), round(brain.timer.time(MSEC)))\n"
        << true << QStringList{"90 1000"} << "" << -1.0 << 0.0;
    QTest::newRow("VEX IQ: a port past 12")
        << "vex" << kVexStarter + "Motor(Ports.PORT12 + 1)\n"
        << false << QStringList() << "ValueError: Motor: укажи порт Ports.PORT1 … Ports.PORT12" << 0.0 << 0.001;
}

void TestFieldWorkers::programs()
{
    QFETCH(QString, family);
    QFETCH(QString, program);
    QFETCH(bool, ok);
    QFETCH(QStringList, printed);
    QFETCH(QString, error);
    QFETCH(double, distance);
    QFETCH(double, slack);
    Field f(family);
    QVERIFY(f.loaded);
    // Made before the start, so that the end of even the shortest program is caught.
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QString refusal;
    // The path does not have to exist, because the program text is passed along with it.
    QVERIFY2(f.runner->start(kRobot, "/nowhere/main.py", program, &refusal), qPrintable(refusal));
    f.runUntilDone(20.0);
    // The worker may have stopped before its finished signal is delivered; this wait handles
    // events until it is. A program still running after its 20 seconds of field time fails here.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY2(finished.at(0).at(1).toBool() == ok, qPrintable((f.errors + f.logs).join('\n')));
    QCOMPARE(f.logs, printed);
    // Just the first line is compared, since a traceback has more of them. Without an error this
    // gives an empty string, as the rows that succeed expect.
    QCOMPARE(f.errors.isEmpty() ? QString() : f.errors.first().section('\n', 0, 0), error);
    if (distance >= 0)
        QVERIFY2(std::abs(f.travelled() - distance) <= slack,
                 qPrintable(QStringLiteral("went %1 mm").arg(f.travelled())));
}

// An awaited motion waits for the field: the program goes on only once the
// motor is there, and the world's clock has moved by the motion's time.
void TestFieldWorkers::runningMotion()
{
    Field f("spike");
    QVERIFY(f.loaded);
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    // 900 degrees at 300 per second take 3 seconds, and the 2900 ms leave some room. A call that
    // came back at once would print False. Port A is started last and left turning for the check
    // at the end.
    const QString program = spikeEdit("import motor, time\nfrom hub import port\n",
                                      "    start = time.ticks_ms()\n"
                                      "    await motor.run_for_degrees(port.C, 900, 300)\n"
                                      "    print(motor.relative_position(port.C), time.ticks_ms() - start >= 2900)\n"
                                      "    motor.run(port.A, 300)\n");
    QVERIFY(f.runner->start(kRobot, "/nowhere/main.py", program));
    f.runUntilDone(20.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY2(finished.at(0).at(1).toBool(), qPrintable((f.errors + f.logs).join('\n')));
    QCOMPARE(f.logs, (QStringList{"900 True"}));
    // The same 3 seconds seen from outside, less the 0.02 that runUntilDone() passes for a step.
    QVERIFY(f.world.time() >= 3.0 - 0.02);
    // The program's end stops its motors.
    const QJsonArray speeds = f.world.robotTelemetry(kRobot).value("motorSpeeds").toArray();
    // Index 0 is port A, which was still turning when main() returned.
    QCOMPARE(speeds.at(0).toDouble(), 0.0);
}

// What each module call asks of the field: a recording stand-in answers as
// a hub or brain would (motors idle and done, readings 7 and 254 mm); the
// robot's left wheel is mounted reversed. The clock, the done-polls and the
// session's closing stop are left out of the record.
void TestFieldWorkers::moduleCalls_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("printed");
    const QString app3 =
        "import motor, motor_pair, color\nfrom hub import port, button, light, light_matrix, motion_sensor\n";
    QTest::newRow("App 3: stop modes")
        << "spike" << app3 + "motor.stop(port.A, stop=motor.COAST)\nmotor.stop(port.B, stop=motor.SMART_BRAKE)\n"
        << QStringList{"motor.stop [0,\"coast\"]", "motor.stop [1,\"smart_brake\"]"} << QStringList();
    // The sign of the velocity moves into the angle: 90 at -300 goes out as -90 at 300.
    QTest::newRow("App 3: degrees backwards by the velocity")
        << "spike" << app3 + "motor.run_for_degrees(port.C, 90, -300)\n"
        << QStringList{"motor.target [2,-90,300,\"relative\",0,\"brake\",null,null]"} << QStringList();
    // Here the velocity just loses its sign and the target stays 10, because `direction` chooses
    // the way: clockwise is sent as 1, counterclockwise as 2, shortest as 0 and longest as 3.
    QTest::newRow("App 3: the ways to an absolute position")
        << "spike"
        << app3
               + "for way in (motor.CLOCKWISE, motor.COUNTERCLOCKWISE, motor.SHORTEST_PATH, motor.LONGEST_PATH):\n"
                 "    motor.run_to_absolute_position(port.A, 10, -200, direction=way, stop=motor.HOLD)\n"
        << QStringList{"motor.target [0,10,200,\"absolute\",1,\"hold\",null,null]",
                       "motor.target [0,10,200,\"absolute\",2,\"hold\",null,null]",
                       "motor.target [0,10,200,\"absolute\",0,\"hold\",null,null]",
                       "motor.target [0,10,200,\"absolute\",3,\"hold\",null,null]"}
        << QStringList();
    // Steering 50 leaves the left wheel at full speed and gives the right one 400 * (100 - 2 * 50)
    // / 100 = 0; at -100 the left turns against the right. The left value then changes sign for
    // the mirrored wheel, so 400 goes out as -400 and -400 as 400.
    QTest::newRow("App 3: steering a pair, the left wheel mirrored")
        << "spike"
        << app3
               + "motor_pair.pair(motor_pair.PAIR_2, port.C, port.D)\n"
                 "motor_pair.move(motor_pair.PAIR_2, 50, velocity=400)\n"
                 "motor_pair.move(motor_pair.PAIR_2, -100, velocity=400)\n"
                 "motor_pair.move_tank(motor_pair.PAIR_2, 100, 200, acceleration=500)\n"
        << QStringList{"motor.run [2,-400,null]", "motor.run [3,0,null]",   "motor.run [2,400,null]",
                       "motor.run [3,400,null]",  "motor.run [2,-100,500]", "motor.run [3,200,500]"}
        << QStringList();
    // At steering 25 the right wheel gets half of both angle and speed, 180 at 150 against 360 at
    // 300, so both arrive after the same 1.2 seconds. The minus on the left is its mirroring.
    QTest::newRow("App 3: a pair by degrees, the slow wheel its share")
        << "spike"
        << app3
               + "motor_pair.pair(motor_pair.PAIR_1, port.A, port.B)\n"
                 "motor_pair.move_for_degrees(motor_pair.PAIR_1, 360, 25, velocity=300)\n"
        << QStringList{"motor.target [0,-360,300,\"relative\",0,\"brake\",null,null]",
                       "motor.target [1,180,150,\"relative\",0,\"brake\",null,null]"}
        << QStringList();
    // The module refuses this by itself: no command is recorded, and the program can catch the
    // error and go on.
    QTest::newRow("App 3: an unpaired pair")
        << "spike"
        << app3 + "try:\n    motor_pair.move(motor_pair.PAIR_3, 0)\nexcept RuntimeError as e:\n    print(e)\n"
        << QStringList() << QStringList{"motor_pair.move: сначала задай пару моторов вызовом motor_pair.pair"};
    // The printed 7 is the recorder's answer to hub.button_duration, passed through unchanged.
    QTest::newRow("App 3: the hub")
        << "spike"
        << app3
               + "print(button.pressed(button.RIGHT))\nlight.color(light.POWER, color.RED)\n"
                 "light_matrix.set_pixel(1, 2, 80)\nmotion_sensor.reset_yaw(0)\n"
        << QStringList{"hub.button_duration [1]", "hub.light [0,9]", "hub.display [\"pixel\",1,2,80]",
                       "hub.motion [\"reset_yaw\",0]"}
        << QStringList{"7"};
    QTest::newRow("App 3: a word for a number")
        << "spike" << app3 + "try:\n    motor.run(port.A, 'fast')\nexcept TypeError as e:\n    print(e)\n"
        << QStringList() << QStringList{"motor.run: ожидается число"};

    // These rows use the Pybricks modules on the "spike" family, so the import must not depend on
    // the firmware in the robot's record.
    const QString pybricks = "from pybricks.hubs import PrimeHub\nfrom pybricks.pupdevices import Motor\n"
                             "from pybricks.parameters import Port, Direction, Stop, Color\n"
                             "from pybricks.robotics import DriveBase\n";
    // A counterclockwise motor changes the sign of what goes out and of what comes back: 90 is
    // sent as -90, -100 as 100, and the reading 7 is printed as -7. Making the object asks whether
    // a motor is connected.
    QTest::newRow("Pybricks: a motor turning the other way")
        << "spike"
        << pybricks
               + "m = Motor(Port.B, Direction.COUNTERCLOCKWISE, reset_angle=False)\n"
                 "m.run_angle(200, 90, Stop.COAST, wait=False)\nm.run(-100)\nm.dc(50)\nprint(m.angle())\n"
        << QStringList{"motor.connected [1]", "motor.target [1,-90,200,\"relative\",0,\"coast\"]", "motor.run [1,100]",
                       "motor.duty_cycle_set [1,-50]", "motor.relative_position [1]"}
        << QStringList{"-7"};
    // A target is a place on the motor's own count, so the speed loses its sign while -45 stays as
    // it is.
    QTest::newRow("Pybricks: a target angle")
        << "spike" << pybricks + "Motor(Port.A, reset_angle=False).run_target(-300, -45, Stop.HOLD, False)\n"
        << QStringList{"motor.connected [0]", "motor.target [0,-45,300,\"relative_position\",0,\"hold\"]"}
        << QStringList();
    // Green is 0x00FF00, which is 65280. pixel() takes the row before the column while the command
    // has the column first, so (0, 4) goes out as 4,0. The heading is sent in tenths of a degree,
    // 90 as 900.
    QTest::newRow("Pybricks: the hub's light, display and heading")
        << "spike"
        << pybricks
               + "hub = PrimeHub()\nhub.light.on(Color.GREEN)\nhub.display.pixel(0, 4)\nhub.imu.reset_heading(90)\n"
        << QStringList{"hub.display [\"status\",65280,100]", "hub.display [\"pixel\",4,0,100]",
                       "hub.motion [\"reset_yaw\",900]"}
        << QStringList();
    // On the spot each wheel turns by the robot's angle times track over wheel diameter, 45 * 112
    // / 56 = 90, one forwards and one back. The recorder's left_pair_sign does not reach a drive
    // base: the left wheel keeps its plus.
    QTest::newRow("Pybricks: a drive base turn")
        << "spike"
        << pybricks
               + "base = DriveBase(Motor(Port.A, reset_angle=False), Motor(Port.B, reset_angle=False), 56, 112)\n"
                 "base.turn(45, wait=False)\n"
        << QStringList{"motor.connected [0]",
                       "motor.connected [1]",
                       "motor.relative_position [0]",
                       "motor.relative_position [1]",
                       "motor.target [0,90,500,\"relative\",0,\"brake\"]",
                       "motor.target [1,-90,500,\"relative\",0,\"brake\"]"}
        << QStringList();

    const QString vex = "import vex\nfrom vex import *\nbrain = Brain()\n";
    // Velocities go out in percent: 60 rpm become 50, which puts full speed at 120 rpm. Two turns
    // in reverse become -720 degrees, and 30 percent passes as it is.
    QTest::newRow("VEX: velocity and rotation units")
        << "vex"
        << vex + "m = Motor(Ports.PORT2)\nm.spin(FORWARD, 60, RPM)\nm.spin_for(REVERSE, 2, TURNS, 30, PERCENT)\nm.stop(COAST)\n"
        << QStringList{"vex_motor [2,50]", "vex_motor_for [2,30,-720,\"brake\"]", "vex_motor_stop [2,\"coast\"]"}
        << QStringList();
    // The recorder reports motor 6 as mounted reversed. Declared reversed as well, the two cancel
    // and 50 goes out; declared plain, it gets -50.
    QTest::newRow("VEX: the mirrored right motor")
        << "vex" << vex + "Motor(Ports.PORT6, True).spin(FORWARD)\nMotor(Ports.PORT6).spin(FORWARD)\n"
        << QStringList{"vex_motor [6,50]", "vex_motor [6,-50]"} << QStringList();
    // With 200 mm of travel per turn, 100 mm are 180 degrees, and motor 6 gets a plus because its
    // two reversals cancel. A left turn runs the left wheel back and the right one forwards.
    QTest::newRow("VEX: a drivetrain drives and turns")
        << "vex"
        << vex
               + "drive = DriveTrain(Motor(Ports.PORT1), Motor(Ports.PORT6, True), 200, 176, 130, MM, 1)\n"
                 "drive.drive_for(FORWARD, 100, MM, 40, PERCENT, wait=False)\ndrive.turn(LEFT)\n"
        << QStringList{"vex_motor_for [1,40,180,\"brake\"]", "vex_motor_for [6,40,180,\"brake\"]", "vex_motor [1,-50]",
                       "vex_motor [6,50]"}
        << QStringList();
    // print() joins its arguments with a space and gives the fraction two decimals; the whole
    // number stays bare.
    QTest::newRow("VEX: the screen")
        << "vex" << vex + "brain.screen.set_cursor(2, 3)\nbrain.screen.print('v', 1.5, 2)\nbrain.screen.next_row()\n"
        << QStringList{"vex_screen_cursor [2,3]", "vex_screen_print [\"v 1.50 2\"]", "vex_screen_next []"}
        << QStringList();
    // The reading comes in millimetres: 254 / 25.4 = 10.
    QTest::newRow("VEX: distance in inches") << "vex" << vex + "print(Distance(Ports.PORT7).object_distance(INCHES))\n"
                                             << QStringList{"vex_sensor [7,\"distance\"]"} << QStringList{"10.0"};
    // A length is no angle, and the module notices this before a motor command goes out.
    QTest::newRow("VEX: a unit of the wrong kind")
        << "vex"
        << vex + "try:\n    Motor(Ports.PORT1).spin_for(FORWARD, 90, MM)\nexcept TypeError as e:\n    print(e)\n"
        << QStringList() << QStringList{"spin_for: ожидается единица RotationUnits"};
}

void TestFieldWorkers::moduleCalls()
{
    QFETCH(QString, family);
    QFETCH(QString, statements);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, printed);
    // The field is still needed for its clock and its runner, but its robot stays where it is.
    Field f(family);
    QVERIFY(f.loaded);
    QStringList seen;
    // Stands in for both the SPIKE and the VEX table. It answers at once, so a module goes on as
    // if the hub had obeyed, and `seen` keeps the order of the requests.
    const auto record = [&f, &seen](int, const QString &op, const QJsonArray &args, QString *) -> QJsonValue {
        // How often the modules poll depends on timing, so recording these calls would make the
        // lists vary from run to run.
        static const QStringList unrecorded{
            "system_time", "motor.status", "vex_time", "vex_motor_busy", "vex_motor_mount_reverse", "stop_all"};
        if (!unrecorded.contains(op))
            seen << op + ' ' + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        // The field's own clock answers, so waits inside the modules end as runUntilDone() moves
        // it. vex_time gives the same time in milliseconds.
        if (op == QLatin1String("system_time"))
            return f.world.time();
        if (op == QLatin1String("vex_time"))
            return f.world.time() * 1000;
        // Not busy means that an awaited motion is over at the first look.
        if (op == QLatin1String("motor.status"))
            return QJsonObject{{"serial", 1}, {"busy", false}, {"stalled", false}};
        if (op == QLatin1String("motor.connected"))
            return true;
        if (op == QLatin1String("vex_motor_busy"))
            return false;
        if (op == QLatin1String("vex_motor_mount_reverse"))
            return args.at(0).toInt() == 6;
        if (op == QLatin1String("vex_sensor"))
            return 254;
        // Position readings of the motors give 7, and so do names that match none of these
        // prefixes, such as hub.button_duration.
        return op.startsWith(QLatin1String("motor.")) || op.startsWith(QLatin1String("hub.display"))
                       || op.startsWith(QLatin1String("hub.light")) || op.startsWith(QLatin1String("hub.motion"))
                       || op.startsWith(QLatin1String("vex_"))
                   ? QJsonValue(op.contains(QLatin1String("position")) ? 7 : QJsonValue::Null)
                   : QJsonValue(7);
    };
    RobotCommandApi api;
    api.spike = record;
    api.vex = record;
    // The sign of -1 is what mirrors the left wheel in the motor_pair rows.
    api.spikeRobotConfig = [](int) { return QJsonObject{{"motorPorts", QJsonArray()}, {"left_pair_sign", -1}}; };
    // Has to come before start(), so that even the first command reaches the recorder and not the
    // field.
    f.runner->setCommandApi(api);
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QVERIFY(f.runner->start(kRobot, "/nowhere/main.py", statements));
    f.runUntilDone(5.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // The rows that provoke an exception end well too, because their statements catch it.
    QVERIFY2(finished.at(0).at(1).toBool(), qPrintable((f.errors + f.logs).join('\n')));
    QCOMPARE(seen, calls);
    QCOMPARE(f.logs, printed);
}

QTEST_MAIN(TestFieldWorkers)
#include "tst_fieldworkers.moc"
