// Arduino Uno robots in the 2D run through the real window: the host under
// node builds the sketch with the kit and runs it on the AVR helper, and its
// frames drive the World's clock.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/Prompts.h"

#include "devices/ArduinoPresets.h"
#include "mainwindow/arduino/UnoRobotHosts.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"
#include "world/RobotRuntime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Puts Uno robots into an empty scene, writes small sketches into temporary folders, launches them
// and then checks the World, the output text and the list of running hosts. All the robots share
// this pin map, so one sketch text fits any of them. A scene has to be loaded and a sketch
// registered for the robot id before the launch. Between launch and checks the tests turn the
// event loop, which delivers the hosts' replies, and step a manual clock, so model time depends on
// those steps and not on how fast the machine is.
const QJsonObject kPins{{"leftEnable", "D5"}, {"leftIn1", "D2"},  {"leftIn2", "D4"}, {"rightEnable", "D6"},
                        {"rightIn1", "D7"},   {"rightIn2", "D8"}, {"grip", "D9"},    {"lift", "D10"},
                        {"trigger", "D11"},   {"echo", "D12"},    {"line0", "A0"},   {"line1", "A1"},
                        {"line2", "A2"},      {"line3", "A3"},    {"line4", "A4"}};

// Dividing mechanismAngle by this gives the gripper's opening as a fraction from 0 to 1: a servo
// at 90 of its 180 degrees should stand at 13.751, which is 0.5.
constexpr double kClawRange = 27.502; // the World's gripper travel of a Uno robot, degrees

// The file takes its folder's name, as Arduino expects of a sketch: a folder ending in Drive gives
// Drive/Drive.ino. Two sketches of one test therefore need two folders.
QString writeSketch(const QString &folder, const QByteArray &body)
{
    QDir().mkpath(folder);
    const QString path = folder + "/" + QFileInfo(folder).fileName() + ".ino";
    QFile f(path);
    // The prologue goes in front of every body, so the sketches can use names such as LEFT_EN,
    // GRIP and SONAR_TRIG without declaring them or repeating pin numbers.
    if (f.open(QIODevice::WriteOnly))
        f.write("#include \"KelvarisPins.h\"\n#include <Servo.h>\nusing namespace KelvarisPins;\n" + body);
    return path;
}

// Both motors get the forward direction and the right one a fixed duty of 200 out of 255, so
// leftDuty alone decides the path: 200 matches the right side and keeps the robot straight, 0
// leaves the left wheel without power and the robot turns. loop() can stay empty because the pins
// hold their levels and PWM after setup().
QByteArray driveSketch(int leftDuty)
{
    return "void setup() {\n"
           "  pinMode(LEFT_IN1, OUTPUT); pinMode(LEFT_IN2, OUTPUT); pinMode(RIGHT_IN1, OUTPUT); pinMode(RIGHT_IN2, OUTPUT);\n"
           "  digitalWrite(LEFT_IN1, HIGH); digitalWrite(LEFT_IN2, LOW);\n"
           "  digitalWrite(RIGHT_IN1, HIGH); digitalWrite(RIGHT_IN2, LOW);\n"
           "  analogWrite(LEFT_EN, "
           + QByteArray::number(leftDuty)
           + ");\n"
             "  analogWrite(RIGHT_EN, 200);\n"
             "}\nvoid loop() {}\n";
}

// Sound needs about 58 microseconds to go one centimetre out and back, so an echo of 2900 prints
// cm=50.00. pulseIn gives up after 30000 microseconds and returns 0, which would print cm=0.00.
const QByteArray kServoSonar = R"(Servo grip;
void setup() {
  Serial.begin(115200);
  pinMode(SONAR_TRIG, OUTPUT); pinMode(SONAR_ECHO, INPUT);
  grip.attach(GRIP);
  grip.write(90);
}
void loop() {
  digitalWrite(SONAR_TRIG, HIGH); delayMicroseconds(10); digitalWrite(SONAR_TRIG, LOW);
  unsigned long us = pulseIn(SONAR_ECHO, HIGH, 30000);
  Serial.print("cm=");
  Serial.println(us / 58.0);
  delay(40);
}
)";

// Turns the event loop and moves the manual clock on in 10 ms steps until
// done() holds (or the wall-time safety limit passes): the hosts' replies and
// the run's ticks go by that clock.
// How many lines of text are exactly line.
int lineCount(const QString &text, const QString &line)
{
    int count = 0;
    for (const QString &each : text.split(QLatin1Char('\n')))
        count += each == line;
    return count;
}

// done() is asked before anything else, so a condition that already holds returns true with the
// clock untouched. The limit is measured in real time, because a host that hangs would not stop
// the manual clock from moving on. A false result means only that this limit passed.
bool driveUntil(const Services &services, const std::function<bool()> &done, int wallLimitMs = 120000)
{
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.elapsed() > wallLimitMs)
            return false;
        // Host output arrives as events, so it is handled before the clock moves. The 5 ms cap
        // brings the loop back to done() and the limit check even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // While a greeting is pending the manual clock stands still, so nothing timed by it can
        // expire during that wait.
        if (!programGreetingPending())
            testClock(services).advance(10);
    }
    return true;
}

} // namespace

class ArduinoRunTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Loads a fresh scene whose only robot is this Uno, so earlier robots are gone and the id is 0
    // every time. A load error is only logged here; the tests that build their own scene check it
    // themselves.
    int placeUno(Run2DProbe &window, double angle, int x = 1000)
    {
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonObject robot = createArduinoUnoRobot(0);
        robot.insert("id", 0);
        robot.insert("x", x);
        robot.insert("y", 1000);
        robot.insert("angle", angle);
        robot.insert("arduinoPins", kPins);
        scene.insert("robots", QJsonArray{robot});
        QString error;
        window.fieldWorld().loadScene(scene, &error);
        if (!error.isEmpty())
            qWarning() << error;
        window.run2D().refreshRobotSelector(-1);
        return 0;
    }

    // The sketch is entered as its own built program too, since the host builds from the .ino
    // itself. launchSimulationPrograms() can then start the host directly, without the build step
    // that start2DSimulation() goes through.
    void launch(Run2DProbe &window, int id, const QString &sketch)
    {
        window.project().programPaths.insert(id, sketch);
        window.run().builtPrograms.insert(id, sketch);
        window.run2D().launchSimulationPrograms();
    }

    // The tests use the result without a null check, so id must belong to a robot already placed
    // in the scene.
    static const RobotRuntime *runtime(Run2DProbe &window, int id) { return window.fieldWorld().findRobot(id); }

private slots:
    void initTestCase()
    {
        // The data location lies under the home: another run of this program
        // at the same time would share the hosts' build folder otherwise.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        useTestHome(m_home.path(), "KelvarisArduinoRun");
        // A skip in initTestCase skips every test of the class, so a machine without node or the
        // staged runtime reports skips and not failures.
        if (QStandardPaths::findExecutable("node").isEmpty())
            QSKIP("node is not installed");
        if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/runtime/quelta3d/arduino-robot-host.cjs"))
            QSKIP("no staged runtime beside the test");
        // GCC reads these variables as extra header and library folders. The hosts inherit this
        // process's environment, so desktop paths left here could reach the sketch build.
        for (const char *name : {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH"})
            qunsetenv(name);
        setUnoHostWaitScale(0.05);
    }

    void drive_data()
    {
        QTest::addColumn<int>("leftDuty");
        QTest::addColumn<bool>("straight");
        QTest::newRow("both motors at 200") << 200 << true;
        QTest::newRow("left enable at 0") << 0 << false;
    }

    void drive()
    {
        QFETCH(int, leftDuty);
        QFETCH(bool, straight);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir sketches;
        const int id = placeUno(window, 0);
        // The position is copied before the launch, because the runtime's own value changes as the
        // robot drives.
        const QPointF start = runtime(window, id)->position;
        launch(window, id, writeSketch(sketches.filePath("Drive"), driveSketch(leftDuty)));
        // With a single Uno robot its host moves the World's clock; with two of them the flag
        // stays false, as twoRobotsRunTheirOwnSketches checks.
        QVERIFY(window.arduinoPage().state().unoHostDrivesWorld);
        // The wait also ends when no host is left, so a failed build or an early exit does not use
        // up the whole two minutes. The time check that follows tells that case from a real two
        // seconds of driving.
        QVERIFY(driveUntil(services, [&] {
            return window.fieldWorld().time() >= 2.0 || window.arduinoPage().state().unoRobotHosts.isEmpty();
        }));
        QVERIFY2(window.fieldWorld().time() >= 2.0, qPrintable(window.output()));
        const RobotRuntime *r = runtime(window, id);
        // remainder() brings the angle into -180 to 180, so a slight drift past zero stays small:
        // 358 degrees becomes -2 and passes the limit of 5.
        const double heading = std::remainder(r->angle, 360.0);
        if (straight) {
            QVERIFY2(std::abs(heading) <= 5.0, qPrintable(QString::number(heading)));
            // The robot starts at angle 0, so driving straight shows up as growth in x.
            QVERIFY2(r->position.x() - start.x() > 50, qPrintable(QString::number(r->position.x() - start.x())));
        } else {
            QVERIFY2(std::abs(heading) > 20.0, qPrintable(QString::number(heading)));
        }
        window.stopAll();
        QVERIFY(window.arduinoPage().state().unoRobotHosts.isEmpty());
    }

    void servoSonarAndEnd()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir sketches;
        // Half a metre from the wall: pulseIn of the core reads about 1 % short.
        const int id = placeUno(window, 0, 1800);
        launch(window, id, writeSketch(sketches.filePath("Sonar"), kServoSonar));
        QVERIFY(driveUntil(services, [&] {
            return window.fieldWorld().time() >= 1.0 || window.arduinoPage().state().unoRobotHosts.isEmpty();
        }));
        QVERIFY2(window.fieldWorld().time() >= 1.0, qPrintable(window.output()));
        // The sketch writes 90, half of the servo's travel, so the fraction must be 0.5; the
        // tolerance of 0.02 is about 0.55 degrees of the mechanism.
        QVERIFY2(std::abs(runtime(window, id)->mechanismAngle / kClawRange - 0.5) <= 0.02,
                 qPrintable(QString::number(runtime(window, id)->mechanismAngle / kClawRange)));

        // The World gives the distance in metres and the sketch prints centimetres, hence the
        // factor of 100. This value is the reference for the printed readings.
        const double worldCm = window.fieldWorld().arduinoInputs(id).value("distance").toDouble() * 100;
        QVERIFY(worldCm > 5);
        const QRegularExpression line("cm=([0-9.]+)");
        QList<double> seen;
        for (auto it = line.globalMatch(window.output()); it.hasNext();)
            seen << it.next().captured(1).toDouble();
        // The loop waits 40 ms between readings, so a second of model time leaves ample room for
        // three; fewer means the sketch or its serial output stalled.
        QVERIFY2(seen.size() >= 3, qPrintable(window.output()));
        // Only the last reading is compared. At half a metre, reading one per cent short costs
        // about 0.5 cm, which fits in the tolerance of 1 cm.
        QVERIFY2(std::abs(seen.last() - worldCm) <= 1.0, qPrintable(QString("%1 vs %2").arg(seen.last()).arg(worldCm)));

        // The host ends when its input ends; the last host ending stops the run.
        QProcess *host = qobject_cast<QProcess *>(window.arduinoPage().state().unoRobotHosts.value(id));
        // The cast gives null if the entry is absent or is no QProcess, and the check stops the
        // test before the pointer is used.
        QVERIFY(host);
        host->closeWriteChannel();
        QVERIFY(driveUntil(
            services, [&] { return window.arduinoPage().state().unoRobotHosts.isEmpty(); }, 30000));
        // The status must be the one for a sketch that ended by itself; stopAll() is not called in
        // this test.
        QCOMPARE(window.status(), QString("Скетч завершён"));
        QVERIFY(!window.run().simulationRunning);
    }

    // One Uno robot drives the clock: at the speed chosen, its model time
    // keeps to that many times the (manual) wall clock.
    void clockFollowsWallTime_data()
    {
        QTest::addColumn<double>("speed");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void clockFollowsWallTime()
    {
        QFETCH(double, speed);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.run().simulationSpeed = speed;
        QTemporaryDir sketches;
        const int id = placeUno(window, 0);
        // Taken before the launch, so any manual time spent on starting the host counts as wall
        // time as well.
        const qint64 started = testClock(services).nowMs();
        launch(window, id, writeSketch(sketches.filePath("Paced"), driveSketch(200)));
        QVERIFY(window.arduinoPage().state().unoHostDrivesWorld);
        // Only running ahead is recorded: while the World lags, the difference is negative and
        // leaves worst at 0. At 2x with 0.3 s on the manual clock, a World time of 0.61 s would
        // record 0.01. Sampling inside done() measures every pass of the loop.
        double worst = 0;
        QVERIFY(driveUntil(services, [&] {
            const double wall = double(testClock(services).nowMs() - started) / 1000.0;
            worst = std::max(worst, window.fieldWorld().time() - speed * wall);
            return window.fieldWorld().time() >= 1.0 || window.arduinoPage().state().unoRobotHosts.isEmpty();
        }));
        QVERIFY2(window.fieldWorld().time() >= 1.0, qPrintable(window.output()));
        // Never ahead of speed x wall time by more than the frame in hand.
        QVERIFY2(worst <= 0.021, qPrintable(QString::number(worst)));
        window.stopAll();
    }

    // Two Uno robots, each with its own sketch: each host builds in a data
    // folder of its own, no compile-only host runs beside them, and each
    // robot runs its own firmware (one drives straight, the other turns).
    void twoRobotsRunTheirOwnSketches()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir sketches;
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonArray robots;
        for (int id : {0, 1}) {
            QJsonObject robot = createArduinoUnoRobot(id);
            robot.insert("id", id);
            robot.insert("x", 800);
            // The robots stand at y 600 and 1400 with the same x and heading, so the one that
            // drives straight moves along its own lane.
            robot.insert("y", 600 + 800 * id);
            robot.insert("angle", 0);
            robot.insert("arduinoPins", kPins);
            robots.append(robot);
        }
        scene.insert("robots", robots);
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().refreshRobotSelector(-1);
        const QString straight = writeSketch(sketches.filePath("Straight"), driveSketch(200));
        const QString turn = writeSketch(sketches.filePath("Turn"), driveSketch(0));
        window.project().projectFolder = sketches.path();
        window.project().programPaths.insert(0, straight);
        window.project().programPaths.insert(1, turn);
        window.project().programKinds.insert(0, ProgramLanguage::Ino);
        window.project().programKinds.insert(1, ProgramLanguage::Ino);
        const QPointF start0 = runtime(window, 0)->position;

        // builtPrograms is left empty, so this goes through the full start with its build stage,
        // unlike the tests that use launch().
        window.run2D().start2DSimulation();
        // Collected over every pass, because a compile-only host could start and end before the
        // final checks look at the state.
        bool compileHost = false;
        // Until the first has driven on and the second has turned: both sketches run.
        const auto ran = [&] {
            return runtime(window, 0)->position.x() - start0.x() > 30
                   && std::abs(std::remainder(runtime(window, 1)->angle, 360.0)) > 20.0;
        };
        // The second half of the condition catches a failed start: with no launch waiting for a
        // build and no simulation running, nothing more can happen.
        QVERIFY(driveUntil(services, [&] {
            compileHost = compileHost || window.arduinoPage().state().unoCompileHost;
            return ran() || (!window.run().launchAfterBuild && !window.run().simulationRunning);
        }));
        QVERIFY2(ran(), qPrintable(window.output() + testPrompts(services).texts().join("|")));
        QVERIFY(!compileHost);
        QVERIFY(!window.arduinoPage().state().unoHostDrivesWorld);
        QCOMPARE(window.arduinoPage().state().unoRobotHosts.size(), 2);
        // One build message for each sketch: more would mean that something was built twice, fewer
        // that a robot did not get its own build.
        QCOMPARE(lineCount(window.output(), "Сборка скетча для Arduino Uno…"), 2);

        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/simulator2d";
        // The folders count from one while the ids count from zero, so robot 0 builds in robot-1
        // and robot 1 in robot-2.
        QVERIFY(QFileInfo(data + "/robot-1/sketch/Straight/Straight.ino").isFile());
        QVERIFY(QFileInfo(data + "/robot-2/sketch/Turn/Turn.ino").isFile());
        QVERIFY(!QFileInfo::exists(data + "/robot-1/sketch/Turn"));

        const RobotRuntime *first = runtime(window, 0);
        const RobotRuntime *second = runtime(window, 1);
        QVERIFY2(std::abs(std::remainder(first->angle, 360.0)) <= 5.0, qPrintable(QString::number(first->angle)));
        QVERIFY2(first->position.x() - start0.x() > 30, qPrintable(QString::number(first->position.x() - start0.x())));
        QVERIFY2(std::abs(std::remainder(second->angle, 360.0)) > 20.0, qPrintable(QString::number(second->angle)));
        window.stopAll();
        QVERIFY(window.arduinoPage().state().unoRobotHosts.isEmpty());
    }

    // Two Uno robots: the run's tick moves the World, and each host's
    // sketch time keeps to the (manual) wall clock too: millis() never runs
    // ahead of it by more than a frame and the pacing slack. The clock moves
    // on only while a reply waits for it.
    void twoHostsKeepToTheClock()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir sketches;
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonArray robots;
        for (int id : {0, 1}) {
            QJsonObject robot = createArduinoUnoRobot(id);
            robot.insert("id", id);
            robot.insert("x", 800);
            robot.insert("y", 600 + 800 * id);
            robot.insert("arduinoPins", kPins);
            robots.append(robot);
        }
        scene.insert("robots", robots);
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().refreshRobotSelector(-1);
        // Each line carries the sketch's tag, as in A=1050, so the output of both hosts can share
        // one text and still be told apart.
        const auto clockSketch = [](const char *tag) {
            return QByteArray("void setup() { Serial.begin(115200); }\n"
                              "void loop() { Serial.print(\"")
                   + tag + "=\"); Serial.println(millis()); delay(50); }\n";
        };
        for (int id : {0, 1}) {
            const QString path = writeSketch(sketches.filePath(id ? "ClockB" : "ClockA"), clockSketch(id ? "B" : "A"));
            window.project().programPaths.insert(id, path);
            window.project().programKinds.insert(id, ProgramLanguage::Ino);
            window.run().builtPrograms.insert(id, path);
        }
        const qint64 started = testClock(services).nowMs();
        window.run2D().launchSimulationPrograms();
        QVERIFY(!window.arduinoPage().state().unoHostDrivesWorld);
        QCOMPARE(window.arduinoPage().state().unoRobotHosts.size(), 2);

        // The latest millis() each sketch printed.
        const auto latest = [&window](const QString &tag) {
            // -1 stands for nothing printed yet. It is below the 1.0 s the loop waits for, and it
            // cannot raise worst, since the clock difference then comes out at -1 or less.
            double last = -1;
            const QRegularExpression line(QStringLiteral("^") + tag + QStringLiteral("=([0-9]+)$"),
                                          QRegularExpression::MultilineOption);
            for (auto it = line.globalMatch(window.output()); it.hasNext();)
                last = it.next().captured(1).toDouble() / 1000.0;
            return last;
        };
        double worst = -1;
        QElapsedTimer wall;
        wall.start();
        // This loop is used in place of driveUntil() because the clock may move only while a timer
        // is pending; otherwise it would run on during host work and hide a sketch that gets
        // ahead.
        while ((latest(QStringLiteral("A")) < 1.0 || latest(QStringLiteral("B")) < 1.0)
               && !window.arduinoPage().state().unoRobotHosts.isEmpty() && wall.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double clock = double(testClock(services).nowMs() - started) / 1000.0;
            // Measured before the clock is advanced, so each printed time is compared with the
            // clock the hosts were held to when they printed it.
            worst = std::max({worst, latest(QStringLiteral("A")) - clock, latest(QStringLiteral("B")) - clock});
            if (testClock(services).pendingTimers() > 0)
                testClock(services).advance(10);
        }
        QVERIFY2(latest(QStringLiteral("A")) >= 1.0 && latest(QStringLiteral("B")) >= 1.0, qPrintable(window.output()));
        QVERIFY2(worst <= 0.05, qPrintable(QString::number(worst)));
        window.stopAll();
    }

    // A judged run whose Uno host drives the World ends at the advance the
    // judge decided, however many frames the speed lets in between ticks.
    void judgedRunEndsAtDecidingAdvance_data()
    {
        QTest::addColumn<double>("speed");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("4x") << 4.0;
        QTest::newRow("16x") << 16.0;
    }
    void judgedRunEndsAtDecidingAdvance()
    {
        QFETCH(double, speed);
        Services services = testServices();
        // The factory goes into the services before the window is constructed, since the window
        // receives them in its constructor.
        services.judgeFactory = makeWorldJudgeFactory(std::make_shared<TaskJudge>());
        Run2DProbe window(services, nullptr, false);
        window.run().simulationSpeed = speed;
        QTemporaryDir sketches;
        constexpr double limit = 0.5;
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonObject robot = createArduinoUnoRobot(0);
        robot.insert("id", 0);
        robot.insert("x", 1000);
        robot.insert("y", 1000);
        robot.insert("arduinoPins", kPins);
        scene.insert("robots", QJsonArray{robot});
        // The test expects the run to end by the time limit, so the deciding moment is known in
        // advance: 0.5 s of model time.
        scene.insert("task", QJsonObject{{"kind", "finish"}, {"limitSeconds", limit}});
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().refreshRobotSelector(-1);
        launch(window, 0, writeSketch(sketches.filePath("Judged"), driveSketch(200)));
        QVERIFY(window.arduinoPage().state().unoHostDrivesWorld);
        // Nothing here stops the run, so simulationRunning turns false only if the run ends
        // itself.
        QVERIFY(driveUntil(services, [&] { return !window.run().simulationRunning; }));
        QVERIFY2(window.fieldWorld().taskResult.value("timedOut").toBool(), qPrintable(window.output()));
        const double time = window.fieldWorld().time();
        // The World moves in frames, so the end may fall past the limit by less than one frame. A
        // whole frame or more means that another advance ran after the decision. The 1e-9 absorbs
        // rounding in the summed time.
        QVERIFY2(time >= limit - 1e-9 && time < limit + kUnoMaxFrameSeconds - 1e-9, qPrintable(QString::number(time)));
        QVERIFY(window.arduinoPage().state().unoRobotHosts.isEmpty());
    }

    void missingSketchIsReported()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        const int id = placeUno(window, 0);
        // The path neither exists nor ends in .ino. The event loop is not turned before the
        // checks, so the refusal has to be reported within the call itself.
        window.arduinoPage().startUnoRobotHost(id, m_home.filePath("nothing.txt"), false);
        QVERIFY(window.arduinoPage().state().unoRobotHosts.isEmpty());
        QVERIFY(window.output().contains("Выбери скетч .ino или проект Arduino .kvcircuit."));
        QCOMPARE(window.status(), QString("Ошибка Arduino"));
    }
};

QTEST_MAIN(ArduinoRunTest)
#include "tst_ArduinoRun.moc"
