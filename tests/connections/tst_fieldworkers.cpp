// SPIKE (App 3 and Pybricks) and VEX IQ Python programs in the field: the
// installation's robot workers under the real python3 run the new-project
// starters and their edits against a World with the studio's own command
// sets, its waits answered on the world's clock.

#include "connections/PythonRunner.h"
#include "devices/VexPresets.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "world/CommandSet.h"
#include "world/World.h"

#include "TestServices.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <memory>

using namespace studio;

namespace {

constexpr int kRobot = 1;

Services fieldServices()
{
    Services s = testServices();
    s.commandSetFactory = robotCommandSetFactory();
    s.sensorModels = std::make_shared<PlatformSensorModels>();
    return s;
}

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
    QJsonObject r = World::defaultEv3Robot(kRobot);
    r.insert("platform", "ev3");
    r.insert("controller", "SPIKE");
    r.insert("spikeModel", "Prime");
    r.insert("spikeFirmware", firmware);
    r.insert("leftPort", "A");
    r.insert("rightPort", "B");
    r.insert("motorTypes", QJsonObject {{"A", "large"}, {"B", "large"}, {"C", "medium"}});
    r.insert("sensors", QJsonArray {QJsonObject {{"port", 4}, {"type", "color"}, {"x", 75}, {"y", 0}},
                                    QJsonObject {{"port", 5}, {"type", "ultrasonic"}, {"x", 90}, {"y", 0}},
                                    QJsonObject {{"port", 6}, {"type", "touch"}, {"x", 100}, {"y", 0}}});
    return placed(r);
}

QJsonObject robotOf(const QString &family)
{
    if (family == QLatin1String("vex"))
        return placed(vexStandardRobot(QStringLiteral("IQ2"), kRobot));
    return spikeRobot(family == QLatin1String("pybricks") ? QStringLiteral("pybricks") : QStringLiteral("lego"));
}

class Field
{
public:
    explicit Field(const QString &family) : world(fieldServices())
    {
        QString error;
        const QJsonObject scene {{"width", 4000}, {"height", 2000}, {"items", QJsonArray()},
                                 {"robots", QJsonArray {robotOf(family)}}};
        loaded = world.loadScene(scene, &error);
        if (!loaded)
            qWarning() << "scene:" << error;
        runner = std::make_unique<PythonRunner>(&world);
        // As the main window wires it: the field's own command sets.
        CommandSet *commands = world.commandSet();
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
        while (runner->isRunning(-1) && world.time() < limit && wall.elapsed() < 30000) {
            const double step = runner->nextWakeDelay(true, 0.02);
            if (step > 0)
                world.advance(step);
            else
                QTest::qWait(1);   // the worker computes; let its lines in
        }
    }

    QPointF pose() const
    {
        const QJsonObject t = world.robotTelemetry(kRobot);
        return {t.value("x").toDouble(), t.value("y").toDouble()};
    }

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

const QString kSpikeStarter = "import runloop\n\nasync def main():\n    pass\n\nrunloop.run(main())\n";
const QString kPrimeStarter = "from pybricks.hubs import PrimeHub\n\nhub = PrimeHub()\n";
const QString kVexStarter = "from vex import *\n\nbrain = Brain()\n";

// The device section the code page writes for the standard VEX IQ robot.
const QString kVexDevices = "import vex\n"
                            "motor_1 = vex.Motor(vex.Ports.PORT1, False)\n"
                            "motor_6 = vex.Motor(vex.Ports.PORT6, True)\n"
                            "controller_1 = vex.Controller()\n"
                            "inertial_1 = vex.Inertial()\n"
                            "drive = vex.DriveTrain(motor_1, motor_6, 200, 145.3966, 101.6, vex.MM, 1)\n"
                            "smart_drive = vex.SmartDrive(motor_1, motor_6, inertial_1, 200, 145.3966, 101.6, vex.MM, 1)\n";

QString spikeEdit(const QString &imports, const QString &body)
{
    QString program = kSpikeStarter;
    program.replace("    pass\n", body);
    return imports + program;
}

} // namespace

class TestFieldWorkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programs_data();
    void programs();
    void runningMotion();
};

void TestFieldWorkers::initTestCase()
{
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
    QTest::newRow("SPIKE App 3: one motor and a sleep")
        << "spike"
        << spikeEdit("import motor\nfrom hub import port\n",
                     "    motor.run(port.A, 500)\n    await runloop.sleep_ms(1000)\n    print(motor.velocity(port.A))\n")
        << true << QStringList {"500"} << "" << -1.0 << 0.0;
    QTest::newRow("SPIKE App 3: both wheels one turn")
        << "spike"
        << spikeEdit("import motor\nfrom hub import port\n",
                     "    motor.run_for_degrees(port.A, 360, 500)\n"
                     "    await motor.run_for_degrees(port.B, 360, 500)\n"
                     "    print(motor.relative_position(port.A), motor.relative_position(port.B))\n")
        << true << QStringList {"360 360"} << "" << 56 * M_PI << 3.0;
    QTest::newRow("SPIKE App 3: a motor pair straight on")
        << "spike"
        << spikeEdit("import motor_pair\nfrom hub import port\n",
                     "    motor_pair.pair(motor_pair.PAIR_1, port.A, port.B)\n"
                     "    await motor_pair.move_for_degrees(motor_pair.PAIR_1, 720, 0, velocity=600)\n")
        << true << QStringList() << "" << 2 * 56 * M_PI << 6.0;
    QTest::newRow("SPIKE App 3: the hub, the sensors and time")
        << "spike"
        << spikeEdit("import color_sensor, distance_sensor, force_sensor, time\n"
                     "from hub import port, light_matrix, sound, motion_sensor\n",
                     "    await light_matrix.write('Hi', 100, 100)\n"
                     "    await sound.beep(440, 200)\n"
                     "    time.sleep_ms(250)\n"
                     "    print(time.ticks_ms())\n"
                     "    print(distance_sensor.distance(port.E), force_sensor.pressed(port.F),\n"
                     "          motion_sensor.tilt_angles())\n"
                     "    print(color_sensor.color(port.D) in range(-1, 11), 0 <= color_sensor.reflection(port.D) <= 100)\n")
        << true << QStringList {"650", "-1 False (0, 0, 0)", "True True"} << "" << 0.0 << 0.001;
    QTest::newRow("SPIKE App 3: a field refusal ends the run")
        << "spike"
        << spikeEdit("import color_sensor\nfrom hub import port\n", "    color_sensor.color(port.A)\n")
        << false << QStringList() << "К порту S1 не подключён датчик. Настрой подключение порта." << 0.0 << 0.001;
    QTest::newRow("SPIKE App 3: a Python error ends the run")
        << "spike" << "import runloop\nrunloop.run(main())\n" << false << QStringList()
        << "NameError: name 'main' is not defined" << 0.0 << 0.001;

    QTest::newRow("Pybricks Prime starter") << "pybricks" << kPrimeStarter << true << QStringList() << "" << 0.0 << 0.001;
    QTest::newRow("Pybricks: a drive base straight on")
        << "pybricks"
        << kPrimeStarter
               + "from pybricks.pupdevices import Motor\nfrom pybricks.parameters import Port\n"
                 "from pybricks.robotics import DriveBase\n"
                 "base = DriveBase(Motor(Port.A), Motor(Port.B), 56, 112)\n"
                 "base.straight(200)\n"
                 "print(base.distance())\n"
        << true << QStringList {"200"} << "" << 200.0 << 6.0;
    QTest::newRow("Pybricks: a motor by an angle, a wait and the stopwatch")
        << "pybricks"
        << kPrimeStarter
               + "from pybricks.pupdevices import Motor, UltrasonicSensor\nfrom pybricks.parameters import Port\n"
                 "from pybricks.tools import wait, StopWatch\n"
                 "clock = StopWatch()\n"
                 "Motor(Port.C).run_angle(500, 180)\n"
                 "wait(500)\n"
                 "print(Motor(Port.C, reset_angle=False).angle(), UltrasonicSensor(Port.E).distance())\n"
        << true << QStringList {"180 2000"} << "" << 0.0 << 0.001;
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
        << true << QStringList {"360 360"} << "" << 56 * M_PI << 3.0;
    QTest::newRow("Pybricks: a wrong port") << "pybricks"
                                            << kPrimeStarter + "from pybricks.pupdevices import Motor\nMotor(9)\n"
                                            << false << QStringList()
                                            << "Значение SPIKE вне допустимого диапазона." << 0.0 << 0.001;

    QTest::newRow("VEX IQ starter") << "vex" << kVexStarter << true << QStringList() << "" << 0.0 << 0.001;
    QTest::newRow("VEX IQ: the drivetrain 200 mm")
        << "vex" << kVexDevices + kVexStarter + "drive.drive_for(FORWARD, 200, MM)\nprint(round(motor_6.position(DEGREES)))\n"
        << true << QStringList {"360"} << "" << 200.0 << 6.0;
    QTest::newRow("VEX IQ: a motor, a wait, the screen and the timer")
        << "vex"
        << kVexDevices + kVexStarter
               + "motor_1.spin_for(FORWARD, 90, DEGREES)\n"
                 "brain.timer.clear()\n"
                 "vex.wait(1, SECONDS)\n"
                 "brain.screen.print('t', brain.timer.time(SECONDS))\n"
                 "print(round(motor_1.position(DEGREES)), round(brain.timer.time(MSEC)))\n"
        << true << QStringList {"90 1000"} << "" << -1.0 << 0.0;
    QTest::newRow("VEX IQ: a port past 12") << "vex" << kVexStarter + "Motor(Ports.PORT12 + 1)\n" << false
                                            << QStringList() << "ValueError: Motor: укажи порт Ports.PORT1 … Ports.PORT12"
                                            << 0.0 << 0.001;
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
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QString refusal;
    QVERIFY2(f.runner->start(kRobot, "/nowhere/main.py", program, &refusal), qPrintable(refusal));
    f.runUntilDone(20.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY2(finished.at(0).at(1).toBool() == ok, qPrintable((f.errors + f.logs).join('\n')));
    QCOMPARE(f.logs, printed);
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
    const QString program = spikeEdit("import motor, time\nfrom hub import port\n",
                                      "    start = time.ticks_ms()\n"
                                      "    await motor.run_for_degrees(port.C, 900, 300)\n"
                                      "    print(motor.relative_position(port.C), time.ticks_ms() - start >= 2900)\n"
                                      "    motor.run(port.A, 300)\n");
    QVERIFY(f.runner->start(kRobot, "/nowhere/main.py", program));
    f.runUntilDone(20.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY2(finished.at(0).at(1).toBool(), qPrintable((f.errors + f.logs).join('\n')));
    QCOMPARE(f.logs, (QStringList {"900 True"}));
    QVERIFY(f.world.time() >= 3.0 - 0.02);
    // The program's end stops its motors.
    const QJsonArray speeds = f.world.robotTelemetry(kRobot).value("motorSpeeds").toArray();
    QCOMPARE(speeds.at(0).toDouble(), 0.0);
}

QTEST_MAIN(TestFieldWorkers)
#include "tst_fieldworkers.moc"
