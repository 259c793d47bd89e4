// 2D Python robot sessions: the installation's robot workers under the real
// python3 drive robots of a studio::World, their waits answered on the
// world's clock. The command vocabulary is a recording stand-in.

#include "connections/PythonRunner.h"
#include "world/World.h"

#include "TestServices.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

// Three parallel lists: index i in each describes the same command. restartIsSilent clears ops
// alone, so the indices stop matching from there on in that test.
struct Calls
{
    QStringList ops;
    QList<QJsonArray> args;
    QList<double> times;
};

// Turns the default EV3 robot into one of another kind by setting a single key. The fixture uses
// it with "platform" for robot 1 and with "controller" for robot 2.
QJsonObject robotWith(int id, const QString &key, const QString &value)
{
    QJsonObject robot = World::defaultEv3Robot(id);
    robot.remove("sensors"); // EV3 sensors belong to EV3 robots
    robot.insert(key, value);
    return robot;
}

// A world with three robots, a runner on it and a recording command API. Robot 1 is a Quelta
// robot, robot 2 a SPIKE robot, and robot 3 stays an EV3 robot, which the runner refuses. The
// world moves only when a test advances it, so each test decides how much time passes.
class Fixture
{
public:
    Fixture()
        : world(testServices())
    {
        QJsonObject scene = World::builtInScene(QStringLiteral("free"));
        scene.insert("robots", QJsonArray{robotWith(1, "platform", "quelta"), robotWith(2, "controller", "SPIKE"),
                                          World::defaultEv3Robot(3)});
        QString error;
        // The outcome is kept in loaded and does not fail the test by itself; drivesOnWorldClock
        // checks it.
        loaded = world.loadScene(scene, &error);
        if (!loaded)
            qWarning() << "scene:" << error;
        runner = std::make_unique<PythonRunner>(&world);
        RobotCommandApi api;
        api.quelta = [this](int, const QString &op, const QJsonArray &args, QString *error) -> QJsonValue {
            // Recording comes before any answer is chosen, so commands that fail are listed too.
            calls.ops << op;
            calls.args << args;
            calls.times << world.time();
            // A failure is an error text together with an empty value.
            if (op == QLatin1String("fail")) {
                *error = QStringLiteral("Нет такого порта");
                return {};
            }
            // Readings are ten times the port number, so port 2 gives 20. Port 3 gives null, which
            // stands for a sensor without a number.
            if (op == QLatin1String("read"))
                return args.at(0).toInt() == 3 ? QJsonValue() : QJsonValue(10.0 * args.at(0).toInt());
            return 1;
        };
        // All three command sets share one function, so the commands of every robot land in the
        // same list.
        api.spike = api.quelta;
        api.vex = api.quelta;
        // The count decides how many motors are stopped when a session ends: motors 1 and 2. The
        // name is what a program sees as kelvaris.robot['name'].
        api.queltaRobotConfig = [](int) { return QJsonObject{{"count", 2}, {"name", "T2"}}; };
        // SPIKE motors are named by port, and each port listed here gets its own stop at the end
        // of a session.
        api.spikeRobotConfig = [](int) { return QJsonObject{{"motorPorts", QJsonArray{"A", "B"}}}; };
        runner->setCommandApi(api);
    }

    // Advances the world in lockstep steps until the runner has no session
    // or the time limit of the world is reached.
    void runUntilDone(double limit)
    {
        QElapsedTimer wall;
        wall.start();
        // The id -1 asks about any session. The wall clock limit of two minutes ends the loop if
        // the world's time stands still because a worker never gets to a wait.
        while (runner->isRunning(-1) && world.time() < limit && wall.elapsed() < 120000) {
            // A step of 0 means that some worker has not asked to wait yet. Advancing then would
            // let its next command arrive at a later world time than the program meant.
            const double step = runner->nextWakeDelay(true, 0.02);
            if (step > 0)
                world.advance(step);
            else
                QTest::qWait(1); // the worker computes; let its lines in
        }
    }

    // The runner is given this object's address. Members are destroyed in reverse order, so the
    // world must stay declared before the runner.
    World world;
    bool loaded = false;
    std::unique_ptr<PythonRunner> runner;
    Calls calls;
};

} // namespace

class TestRobotSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drivesOnWorldClock();
    void waitLengths();
    void wakeDelay();
    void lightsInLockstep();
    void refusals();
    void programError();
    void malformedLine();
    void restartIsSilent();
    void spikeSession();
    void controlScanOnWorldClock();
    void controlScanRefused_data();
    void controlScanRefused();
    void controlScanFailure();
    void controllerModules_data();
    void controllerModules();
};

void TestRobotSessions::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(
        QStringLiteral("tst_robotsessions-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
}

void TestRobotSessions::drivesOnWorldClock()
{
    Fixture f;
    QVERIFY(f.loaded);
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QSignalSpy variables(f.runner.get(), &PythonRunner::variablesChanged);
    QList<QPair<QString, double>> logs;
    // A failed comparison in here returns from the lambda only; it marks the test as failed, but
    // the test goes on.
    QObject::connect(f.runner.get(), &PythonRunner::output, [&](int id, const QString &text) {
        QCOMPARE(id, 1);
        // The world's time at arrival shows when the worker printed, because the world stands
        // still while the worker computes.
        logs << qMakePair(text, f.world.time());
    });
    const QString program = "import kelvaris\n"
                            "kelvaris.call('motor', 1, 50)\n"
                            "print('start', kelvaris.robot['name'])\n"
                            "kelvaris.wait(0.5)\n"
                            "kelvaris.show_variables(speed=50)\n"
                            "kelvaris.drive(1, 0)\n"
                            "print('after')\n";
    QString error;
    // The runner executes the text it is given; the path does not have to lead to a file.
    QVERIFY2(f.runner->start(1, "/nowhere/drive.py", program, &error), qPrintable(error));
    QVERIFY(f.runner->isRunning(1) && f.runner->isRunning(-1));
    // This holds as soon as the session exists; wakeDelay checks that it is false once no session
    // is left.
    QVERIFY(f.runner->isSettled(false));
    f.runUntilDone(5.0);
    // The loop ends when the session is gone, and this wait keeps the event loop turning in case
    // the signal comes later.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(logs.size(), 2);
    QCOMPARE(logs.at(0).first, QStringLiteral("start T2"));
    QCOMPARE(logs.at(0).second, 0.0);
    QCOMPARE(logs.at(1).first, QStringLiteral("after"));
    // Half a second is 25 steps of 0.02, whose sum may miss 0.5 by a rounding error, hence the
    // small tolerance.
    QVERIFY(logs.at(1).second >= 0.5 - 1e-9);
    QVERIFY(logs.at(1).second < 0.5 + 1e-6); // the step never passes the wake time
    QCOMPARE(variables.at(0).at(1).toJsonObject(), (QJsonObject{{"speed", 50}}));
    // The calls, the drive, then the motors stopped at the end.
    QCOMPARE(f.calls.ops, (QStringList{"motor", "motor", "motor", "motor"}));
    // The four commands are one from call(), one from drive() and two stops, since the description
    // counts two motors. The last is therefore motor 2 set to 0.
    QCOMPARE(f.calls.args.at(0), (QJsonArray{1, 50}));
    QCOMPARE(f.calls.args.at(1), (QJsonArray{1, 0}));
    QCOMPARE(f.calls.args.at(3), (QJsonArray{2, 0}));
    QVERIFY(!f.runner->isRunning(-1));
}

// Checks the limits of a wait: above 3600 seconds, below zero, not a number, or missing is refused
// as an error the program can catch, while exactly 0 and exactly 3600 are accepted.
void TestRobotSessions::waitLengths()
{
    Fixture f;
    QStringList logs;
    QObject::connect(f.runner.get(), &PythonRunner::output, [&](int, const QString &t) { logs << t; });
    const QString program = "import kelvaris\n"
                            "for d in (3600.5, -0.1, 'x', [1]):\n"
                            "    try:\n"
                            "        kelvaris.wait(d)\n"
                            "    except kelvaris.RobotError as e:\n"
                            "        print(repr(d), e)\n"
                            "try:\n"
                            "    kelvaris.call('advance')\n"
                            "except kelvaris.RobotError as e:\n"
                            "    print('none', e)\n"
                            "kelvaris.wait(0)\n"
                            "print('zero done')\n"
                            "kelvaris.wait(3600)\n"
                            "print('never')\n";
    // Nothing advances the world in this test, so the six lines can arrive only if refused waits
    // and the zero wait are answered without world time passing.
    QVERIFY(f.runner->start(1, "w.py", program));
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 6, 10000);
    const QString bad = QStringLiteral("Некорректная длительность ожидания.");
    // The prefix is Python's repr of the value, which is why the text argument appears in quotes.
    // The fifth line comes from a direct 'advance' call with no length at all.
    QCOMPARE(logs.mid(0, 5), (QStringList{"3600.5 " + bad, "-0.1 " + bad, "'x' " + bad, "[1] " + bad, "none " + bad}));
    QCOMPARE(logs.at(5), QStringLiteral("zero done"));
    QCOMPARE(f.world.time(), 0.0); // a zero wait does not move the world
    // 3600 is accepted: the worker now waits, one hour of world time away.
    QTRY_COMPARE_WITH_TIMEOUT(f.runner->nextWakeDelay(true, 0.02), 0.02, 10000);
    // Ending the session during the wait must not let the program run on, or 'never' would become
    // a seventh line.
    f.runner->stop();
    QVERIFY(!f.runner->isRunning(-1));
    QCOMPARE(logs.size(), 6);
}

// Follows nextWakeDelay through a session. The first argument selects lockstep, where every wait
// shortens the step; in relaxed mode only a very short one does.
void TestRobotSessions::wakeDelay()
{
    Fixture f;
    QVERIFY(
        f.runner->start(1, "w.py", "import kelvaris\nkelvaris.wait(0.01)\nkelvaris.wait(0.004)\nkelvaris.wait(1)\n"));
    // Until the worker waits the world may not move in lockstep.
    QCOMPARE(f.runner->nextWakeDelay(true, 0.02), 0.0);
    // The answer changes from 0 to 0.01 only when the worker's request has come in, so it has to
    // be polled.
    QTRY_COMPARE_WITH_TIMEOUT(f.runner->nextWakeDelay(true, 0.02), 0.01, 10000);
    // The same wait has 10 ms left in both modes. Together with the 4 ms below this places the
    // relaxed threshold somewhere between the two.
    QCOMPARE(f.runner->nextWakeDelay(false, 0.02), 0.02); // a long wait does not shorten a relaxed step
    // Advancing by exactly the length of the first wait answers it, and the worker goes on to ask
    // for the second one.
    f.world.advance(0.01);
    // The short wait of 4 ms shortens even a relaxed step.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(f.runner->nextWakeDelay(false, 0.02) - 0.004) < 1e-9, 10000);
    f.runner->stop();
    // With no session there is nothing to wake, so the full step comes back even in lockstep.
    QCOMPARE(f.runner->nextWakeDelay(true, 0.02), 0.02); // no sessions
    QVERIFY(!f.runner->isSettled(true));
    QVERIFY(!f.runner->isSettled(false));
}

// A wait can carry a list of light ports, and its answer is then a map from port to reading. Ports
// that cannot be read are left out and do not fail the wait.
void TestRobotSessions::lightsInLockstep()
{
    Fixture f;
    QStringList logs;
    QObject::connect(f.runner.get(), &PythonRunner::output, [&](int, const QString &t) { logs << t; });
    QVERIFY(f.runner->start(1, "w.py",
                            "import kelvaris, json\n"
                            "print(json.dumps(kelvaris.wait(0.02, lights=[0, 1, 3, 9, 2]), sort_keys=True))\n"
                            "print(json.dumps(kelvaris.wait(0.02, lights=list(range(1, 10))), sort_keys=True))\n"));
    f.runUntilDone(5.0);
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 2, 10000);
    // Ports 0 and 9 never, port 3 fails its reading; 9 ports are ignored.
    QCOMPARE(logs.at(0), QStringLiteral("{\"1\": 10, \"2\": 20}"));
    // range(1, 10) has nine entries, among them ports 1 and 2, which the first list could read;
    // the long list is dropped as a whole.
    QCOMPARE(logs.at(1), QStringLiteral("{}"));
}

void TestRobotSessions::refusals()
{
    Fixture f;
    QString error;
    // Robot 3 is the unchanged EV3 robot, so the program is refused because of the robot and not
    // its text.
    QVERIFY(!f.runner->start(3, "a.py", "pass\n", &error));
    QCOMPARE(error, QStringLiteral("Python-программа должна быть назначена роботу QUELTA или SPIKE."));
    QVERIFY(!f.runner->start(1, "a.py", QString(PythonRunner::MaxSource + 1, 'x'), &error));
    QCOMPARE(error, QStringLiteral("Python-программа превышает 2 МиБ."));
    // A refused start leaves no session behind.
    QVERIFY(!f.runner->isRunning(-1));
    // MaxSource - 1 characters and the line break make exactly MaxSource, the largest accepted
    // size. The '#' turns the long line into a comment, so the program is still valid Python.
    QVERIFY(f.runner->start(1, "a.py", QString(PythonRunner::MaxSource - 1, '#') + "\n", &error));
    f.runner->stop();
}

// An error that the program does not catch ends the session as failed. The message joins the
// command's own error text with the line of the program it came from, here the third.
void TestRobotSessions::programError()
{
    Fixture f;
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QSignalSpy errors(f.runner.get(), &PythonRunner::errorOccurred);
    QSignalSpy out(f.runner.get(), &PythonRunner::output);
    QVERIFY(
        f.runner->start(1, "/p/bad.py", "import sys, kelvaris\nsys.stderr.write('warn\\n')\nkelvaris.call('fail')\n"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Нет такого порта\nСтрока 3."));
    // The text written to stderr travels apart from the end of the session and may arrive after
    // finished, so it is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!out.isEmpty(), 60000);
    QCOMPARE(out.at(0).at(1).toString(), QStringLiteral("warn\n"));
}

// Lines written to sys.__stdout__ reach the runner as if they were the worker's messages. The
// second one is valid JSON but an array. Nobody advances the world, so the wait of 100 seconds
// cannot end the session; it ends because of the input.
void TestRobotSessions::malformedLine()
{
    Fixture f;
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QSignalSpy errors(f.runner.get(), &PythonRunner::errorOccurred);
    QVERIFY(f.runner->start(1, "m.py",
                            "import sys\nsys.__stdout__.write('   \\n[1, 2]\\n')\nsys.__stdout__.flush()\n"
                            "import kelvaris\nkelvaris.wait(100)\n"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Некорректный ответ Python-клиента 2D."));
}

// Starting a program for a robot that already runs one replaces the old session without a finished
// signal for it, so a listener never takes the old end for the new one.
void TestRobotSessions::restartIsSilent()
{
    Fixture f;
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QVERIFY(f.runner->start(1, "a.py", "import kelvaris\nkelvaris.wait(100)\n"));
    // A delay above zero shows that the first worker is in its wait, with its start-up behind it.
    QTRY_COMPARE_WITH_TIMEOUT(f.runner->nextWakeDelay(true, 0.02), 0.02, 10000);
    // From here on the list holds only what the restart itself causes.
    f.calls.ops.clear();
    QVERIFY(f.runner->start(1, "a.py", "print('second')\n"));
    // There was no turn of the event loop since start(), so the stops were issued inside that
    // call, before the new program could send any command.
    QCOMPARE(f.calls.ops, (QStringList{"motor", "motor"})); // the old session's motors stopped
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1); // only the second session reports
    QCOMPARE(finished.at(0).at(1).toBool(), true);
}

void TestRobotSessions::spikeSession()
{
    Fixture f;
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QVERIFY(f.runner->start(2, "s.py", "import kelvaris\nkelvaris.drive(1, 2)\nkelvaris.call('motor.run', 'A', 50)\n"));
    // A SPIKE session is not settled in lockstep.
    QVERIFY(!f.runner->isSettled(true));
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.at(0).at(1).toBool());
    // The drive is ignored; the motors of the description are stopped at the end.
    QCOMPARE(f.calls.ops, (QStringList{"motor.run", "motor.stop", "motor.stop"}));
    QCOMPARE(f.calls.args.at(1), (QJsonArray{"A", "brake"}));
}

// A control scan hands the runner a small program that it repeats at a fixed period without going
// back to the worker. Entries refer to earlier ones by index: entry 0 reads 20, entry 1 is 0.5,
// entry 2 multiplies them to 10, and entry 3 sends 10 to motor 1.
void TestRobotSessions::controlScanOnWorldClock()
{
    Fixture f;
    QList<QPair<QString, double>> logs;
    QObject::connect(f.runner.get(), &PythonRunner::output,
                     [&](int, const QString &t) { logs << qMakePair(t, f.world.time()); });
    QSignalSpy ready(f.runner.get(), &PythonRunner::scanReady);
    QVERIFY(f.runner->start(1, "scan.py",
                            "import kelvaris, json\n"
                            "code = [['light', 2], ['num', 0.5], ['*', 0, 1], ['motor', 1, 2]]\n"
                            "print(json.dumps(kelvaris.call('control_scan', 0.004, 4, code, [], [2, 0])))\n"
                            "kelvaris.wait(0.01)\n"
                            "print('after')\n"));
    // The scan needs lockstep, which runUntilDone asks for on each pass.
    f.runUntilDone(5.0);
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 2, 10000);
    QVERIFY(ready.count() >= 2); // the scan's first wait and the program's own
    // Four steps at 0, 4, 8 and 12 ms: a reading and a motor each.
    QCOMPARE(f.calls.ops.mid(0, 8), (QStringList{"read", "motor", "read", "motor", "read", "motor", "read", "motor"}));
    QCOMPARE(f.calls.args.at(0), (QJsonArray{2, "light"}));
    QCOMPARE(f.calls.args.at(1), (QJsonArray{1, 10}));
    // Commands alternate between reading and motor, so the motor commands are at 1, 3, 5 and 7,
    // expected at 0, 4, 8 and 12 ms.
    for (int step = 0; step < 4; ++step)
        QVERIFY(std::abs(f.calls.times.at(2 * step + 1) - 0.004 * step) < 1e-9);
    // The answer comes at t + n·p; a later wait runs as without a scan.
    QCOMPARE(logs.at(0).first, QStringLiteral("[10, 20]"));
    QVERIFY(std::abs(logs.at(0).second - 0.016) < 1e-9);
    QCOMPARE(logs.at(1).first, QStringLiteral("after"));
    // The scan takes 4 · 0.004 = 0.016 s, and the wait of 0.01 s after it ends at 0.026 s.
    QVERIFY(std::abs(logs.at(1).second - 0.026) < 1e-9);
}

void TestRobotSessions::controlScanRefused_data()
{
    QTest::addColumn<int>("robot");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("lockstep");
    // A scan is accepted only for a single Quelta session in lockstep; each row breaks one of
    // these conditions.
    QTest::newRow("two sessions") << 1 << true << true;
    QTest::newRow("spike session") << 2 << false << true;
    QTest::newRow("not in lockstep") << 1 << false << false;
}

// A refused scan is no error for the program: the call returns 0 and the program goes on.
void TestRobotSessions::controlScanRefused()
{
    QFETCH(int, robot);
    QFETCH(bool, second);
    QFETCH(bool, lockstep);
    Fixture f;
    QStringList logs;
    QObject::connect(f.runner.get(), &PythonRunner::output, [&](int id, const QString &t) {
        // In the row with two sessions the other program's output must not count as the scan's
        // answer.
        if (id == robot)
            logs << t;
    });
    if (second)
        QVERIFY(f.runner->start(2, "other.py", "import kelvaris\nkelvaris.wait(100)\n"));
    QVERIFY(f.runner->start(robot, "scan.py",
                            "import kelvaris\n"
                            "print(kelvaris.call('control_scan', 0.002, 1, [['num', 1]], [], [0]))\n"
                            "kelvaris.wait(100)\n"));
    // The delay itself is not needed. The call tells the runner which stepping mode is in use, and
    // for the last row it is the only difference from an accepted scan.
    f.runner->nextWakeDelay(lockstep, 0.02);
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 1, 10000);
    QCOMPARE(logs.at(0), QStringLiteral("0"));
    QCOMPARE(f.world.time(), 0.0);
    // The programs are still in their waits of 100 seconds, so the sessions have to be ended by
    // hand.
    f.runner->stop();
}

// Entry 1 sends 60 to motor 2 before entry 2 reads port 3, which has no number. The failure
// reaches the program as an error it can catch, and commands already sent in that step are not
// taken back.
void TestRobotSessions::controlScanFailure()
{
    Fixture f;
    QStringList logs;
    QObject::connect(f.runner.get(), &PythonRunner::output, [&](int, const QString &t) { logs << t; });
    QVERIFY(f.runner->start(
        1, "scan.py",
        "import kelvaris\n"
        "try:\n"
        "    kelvaris.call('control_scan', 0.001, 3, [['num', 60], ['motor', 2, 0], ['light', 3]], [], [0])\n"
        "except kelvaris.RobotError as e:\n"
        "    print(e)\n"
        "print(kelvaris.call('control_scan', 0.001, 1, [['num', 5]], [], [0, 0]))\n"));
    f.runUntilDone(5.0);
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 2, 10000);
    // Port 3 gives no number: the first step fails, the motor it set stays set.
    QCOMPARE(logs.at(0), QStringLiteral("Invalid control scan"));
    QCOMPARE(f.calls.ops.mid(0, 2), (QStringList{"motor", "read"}));
    // The record is empty again: a new scan is accepted and answered.
    QCOMPARE(logs.at(1), QStringLiteral("[5, 5]"));
}

QTEST_MAIN(TestRobotSessions)
#include "tst_robotsessions.moc"

// The controller's own modules in the field: each statement becomes the
// studio's Quelta commands. The stand-in answers as a T2 would.
void TestRobotSessions::controllerModules_data()
{
    // Each row gives the statements, the commands they must cause with their arguments as compact
    // JSON, and the lines they must print.
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("motor power and stop")
        << "motor.SetMotor(2, 70)\nmotor.SetMotorConstSpeed(2, -40)\nmotor.SetMotorStop(2)"
        << QStringList{"motor [2,70]", "motor [2,-40]", "motor [2,0]"} << QStringList();
    // The target is the encoder's 100 plus or minus the angle: 100 + 90 = 190 and 100 - 45 = 55.
    // Going back, the power is sent as a positive 30 and the direction lies in the target alone.
    // The last command of each turn asks whether the target is still pending.
    QTest::newRow("turn by an angle, forward and back")
        << "motor.SetMotorAngle(1, 50, 90)\nmotor.SetMotorAngle(1, -30, 45)"
        << QStringList{"get [\"encoders\",1]", "motor [1,50]", "set [\"targets\",1,190]", "contains [\"targets\",1]",
                       "get [\"encoders\",1]", "motor [1,30]", "set [\"targets\",1,55]",  "contains [\"targets\",1]"}
        << QStringList();
    QTest::newRow("encoder") << "print(motor.GetMotorCode(1))\nmotor.SetMotorCode(1, 0)"
                             << QStringList{"get [\"encoders\",1]", "set [\"encoders\",1,0]"} << QStringList{"100"};
    // Without SetMoveInitialize the wheels come from the robot's description: left is 1 and right
    // is 3.
    QTest::newRow("drive on the described wheels")
        << "move.SetMoveSpeed(40, 60)\nmove.SetMoveStop()"
        << QStringList{"motor [1,40]", "motor [3,60]", "motor [1,0]", "motor [3,0]"} << QStringList();
    // Choosing the wheels sends no command; it only changes which motors the next speed goes to.
    QTest::newRow("drive on chosen wheels") << "move.SetMoveInitialize(2, 4)\nmove.SetMoveSpeed(-30, 30)"
                                            << QStringList{"motor [2,-30]", "motor [4,30]"} << QStringList();
    // Only the light sensor asks for a threshold as well: a reading of 1000 with a threshold of
    // 2000 prints as 25. The other three print the 7 they were given.
    QTest::newRow("sensors")
        << "print(sensor.GetLightSensor(2), sensor.GetColorSensor(1), sensor.GetTouch(1), sensor.GetUltrasound(4))"
        << QStringList{"read [2,\"light\",null]", "light_threshold [2]", "read [1,\"color\",4]",
                       "read [1,\"touch\",null]", "read [4,\"sonar\",null]"}
        << QStringList{"25 7 7 7"};
    // No kind is passed, so it is taken from the description, where port 5 holds a sonar.
    QTest::newRow("the mounted sensor's own reading")
        << "print(sensor.read(5))" << QStringList{"read [5,\"sonar\",null]"} << QStringList{"7"};
    QTest::newRow("buttons") << "print(dxu.GetLeftButton(), dxu.GetRightButton())"
                             << QStringList{"device [\"button\",0]", "device [\"button\",1]"} << QStringList{"1 1"};
    QTest::newRow("memory cells") << "dxu.SetData(5, 12)\nprint(dxu.GetData(5))"
                                  << QStringList{"set [\"cells\",5,12]", "get_default [\"cells\",5,0]"}
                                  << QStringList{"7"};
    // Milliseconds become seconds: 200 is sent as 0.2 and 50 as 0.05. The pitch of 440 is not
    // sent, and the wait in between causes no command.
    QTest::newRow("beep and wait") << "dxu.SetInBeep(200)\ndxu.SetWaitForTime(0.05)\nsound.beep(440, 50)"
                                   << QStringList{"device [\"sound\",\"beep\",0.2]", "device [\"sound\",\"beep\",0.05]"}
                                   << QStringList();
    // The type is checked before anything is sent, so the list of commands stays empty.
    QTest::newRow("a word for a number") << "try:\n    motor.SetMotor(1, 'fast')\nexcept TypeError as e:\n    print(e)"
                                         << QStringList() << QStringList{"SetMotor: ожидается число"};
}

void TestRobotSessions::controllerModules()
{
    QFETCH(QString, statements);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, printed);
    Fixture f;
    RobotCommandApi api;
    QStringList seen;
    api.quelta = [&seen](int, const QString &op, const QJsonArray &args, QString *) -> QJsonValue {
        seen << op + ' ' + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        if (op == QLatin1String("get") && args.at(0) == QJsonValue("encoders"))
            return 100;
        if (op == QLatin1String("contains"))
            return false; // the motor is already at its target
        if (op == QLatin1String("read") && args.at(1) == QJsonValue("light"))
            return 1000;
        if (op == QLatin1String("light_threshold"))
            return 2000;
        if (op == QLatin1String("device"))
            return args.at(0) == QJsonValue("button") ? QJsonValue(1) : QJsonValue();
        return 7;
    };
    // A count of 0 leaves no motors to stop at the end, so seen holds only what the statements
    // caused.
    api.queltaRobotConfig = [](int) {
        return QJsonObject{{"count", 0},
                           {"left", 1},
                           {"right", 3},
                           {"left_mount_sign", 1},
                           {"sensors", QJsonObject{{"5", QJsonArray{"sonar", 0, 0, 0, 1, "forward"}}}}};
    };
    f.runner->setCommandApi(api);
    QStringList logs;
    QObject::connect(f.runner.get(), &PythonRunner::output, [&](int, const QString &t) { logs << t; });
    QSignalSpy finished(f.runner.get(), &PythonRunner::finished);
    QVERIFY(f.runner->start(1, "c.py", "import dxu, motor, move, sensor, sound\n" + statements + "\n"));
    f.runUntilDone(5.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // On failure the program's output is shown, as it may hold the reason.
    QVERIFY2(finished.at(0).at(1).toBool(), qPrintable(logs.join('\n')));
    QCOMPARE(seen, calls);
    QCOMPARE(logs, printed);
}
