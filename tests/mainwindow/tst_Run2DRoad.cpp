// The main road of a 2D run through the real window: "▶ Старт в 2D" builds the
// C++ program with the real BuildManager (g++), the program drives the robot
// through the real SimulationServer and World, the task judge ends the run.
#include "Run2DProbe.h"
#include "core/Prompts.h"
#include "ExampleProject.h"
#include "TestPrompts.h"

#include "canvas/Canvas.h"
#include "connections/PythonRunner.h"
#include "core/InstallerComponent.h"
#include "editor/CodeEditor.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "simulation/RobotCommands.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// A test usually loads a field from roadScene() through startWindow(), ties a source file to a
// robot with bindProgram(), starts the run by button, action or direct call, and then waits in
// driveUntil() for a state the window reports. Field time is the manual clock in the services: it
// moves on only while driveUntil() turns the event loop and advances it. Tests that need a judged
// task or robot commands take judgedServices(), and the window is built from the finished
// services.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Adds the task judge and the robot commands to the plain test services. The factories have to be
// set before a window is made from the result. The judge is handed over as a shared_ptr, so it
// does not depend on this function's scope.
Services judgedServices()
{
    Services services = testServices();
    services.judgeFactory = makeWorldJudgeFactory(std::make_shared<TaskJudge>());
    services.commandSetFactory = robotCommandSetFactory(); // as the studio program sets it
    return services;
}

// Turns the event loop and moves the manual clock on in 10 ms steps until
// done() holds (or the wall-time safety limit passes).
bool driveUntil(const Services &services, const std::function<bool()> &done, int wallLimitMs = 120000)
{
    // Two clocks meet here. The wall clock only guards against a hang, while the test clock is the
    // one the field and the programs' waits follow. At normal speed a Wait(20000) takes 2000 steps
    // of 10 ms, and as little real time as those steps need.
    QElapsedTimer wall;
    wall.start();
    // The condition comes before the limit, so one that already holds returns true without turning
    // the loop or moving the clock.
    while (!done()) {
        if (wall.elapsed() > wallLimitMs)
            return false;
        // Sockets, processes and timers get their turn here, for up to 5 ms, before time moves on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The clock stands still while programGreetingPending() holds. If it ran on, field time
        // would pass while a real process is still starting, and the result would depend on the
        // machine's speed.
        if (!programGreetingPending())
            testClock(services).advance(10);
    }
    return true;
}

// The wait of 20 field seconds is far longer than the way to the zone needs, so the judge ends the
// run before the program can end by itself.
const QByteArray kDriveForward = R"(#include "ev3.h"
int main()
{
    SetMotorSpeed(B, C, 60);
    Wait(20000);
    StopAllMotors();
    return 0;
}
)";

// A field with robot 0 at (500, 500) facing +x and a finish zone ahead.
QJsonObject roadScene(const QList<int> &ids = {0})
{
    // The list gives both the robots and their order in the scene. It must not be empty, because
    // the task is made for ids.first().
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    QJsonArray robots;
    int i = 0;
    for (int id : ids) {
        QJsonObject robot = World::defaultEv3Robot(id);
        robot.insert("x", 500);
        // i counts places, not ids: {3, 1} puts robot 3 at y 500 and robot 1 at y 900.
        robot.insert("y", 500 + 400 * i++);
        robot.insert("angle", 0);
        // The source id is the id plus one, r1 for robot 0. The task step below names its robot by
        // the same text, so both must be formed alike.
        robot.insert("sourceId", QStringLiteral("r%1").arg(id + 1));
        robots.append(robot);
    }
    scene.insert("robots", robots);
    scene.insert("title", "Доехать до финиша");
    QJsonArray items = scene.value("items").toArray();
    // The zone spans x 1100 to 1600 and y 300 to 700. A robot that drives straight on from (500,
    // 500) therefore meets its edge halfway up.
    items.append(QJsonObject{{"type", "zone"},
                             {"id", "finish"},
                             {"name", "Финиш"},
                             {"kind", "rectangle"},
                             {"x", 1100},
                             {"y", 300},
                             {"width", 500},
                             {"height", 400},
                             {"color", "#55aa55"},
                             {"visible", true}});
    scene.insert("items", items);
    // The default task supplies the frame; only the title and the single step, reaching the zone
    // for 10 points, are replaced.
    QJsonObject builder = TaskEngine::defaultTask();
    builder.insert("title", "Доехать до финиша");
    builder.insert("steps", QJsonArray{QJsonObject{{"type", "reach"},
                                                   {"robot", QStringLiteral("r%1").arg(ids.first() + 1)},
                                                   {"region", "finish"},
                                                   {"points", 10}}});
    QStringList problems;
    // The builder gets the scene as it stands here, so the robots and the zone that the step names
    // must already be in it.
    scene.insert("task", TaskEngine::buildFromSteps(builder, scene, &problems));
    // QVERIFY expands to a plain return and cannot be used in a function that returns a value,
    // hence the assertion.
    Q_ASSERT_X(problems.isEmpty(), "roadScene", qPrintable(problems.join('\n')));
    return scene;
}

// The robot's pose in the world.
QPointF robotPosition(World &world, int id)
{
    const QJsonObject robot = world.robotTelemetry(id);
    return QPointF(robot.value("x").toDouble(), robot.value("y").toDouble());
}

} // namespace

// Each test has its own window and project folder, while m_home serves them all. The helpers stand
// before the private slots section, because QtTest would run them as tests if they were slots.
class Run2DRoadTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Brings the window to the point where a user has a field open. The scene is loaded before the
    // robot selector is refreshed, since the selector lists the field's robots. The window is
    // shown at a fixed size with the 2D tab in front, because later clicks and grabs need visible
    // widgets with a layout.
    void startWindow(Run2DProbe &window, const QString &folder, const QJsonObject &scene)
    {
        window.project().projectFolder = folder;
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().refreshRobotSelector(-1);
        window.resize(1400, 900);
        window.show();
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
    }

    // Binds the source as C++. A test in another language overwrites the kind afterwards and must
    // then call updateSimulationButtons() again, so that the Start button answers to the new kind.
    void bindProgram(Run2DProbe &window, int id, const QString &path, const QByteArray &source)
    {
        writeFile(path, source);
        window.project().programPaths.insert(id, path);
        window.project().programKinds.insert(id, ProgramLanguage::Cpp);
        window.run2D().updateSimulationButtons();
    }

    // Grabs the 2D page twice while the robot drives: the field is drawn, the
    // robot is where the view maps it, and it moved between the grabs.
    void checkGrabs(Run2DProbe &window, const Services &services)
    {
        // The canvas must lie inside the page: mapTo() below needs the page as its ancestor to
        // turn canvas points into pixels of the page's picture.
        QWidget *page = window.findChild<QWidget *>("simulationPage");
        auto *canvas = window.findChild<Canvas *>();
        QVERIFY(page && canvas);
        // No event is handled between reading the position and taking the grab, so both belong to
        // the same moment. The same holds for the second grab and the position read after it.
        const QPointF first = robotPosition(window.fieldWorld(), 0);
        const QImage grab1 = page->grab().toImage();
        // 150 units of travel are meant to part the two patches compared below. In
        // driveIntoTheFinishZone() the robot is past x 650 on entry, so this ends at about 800,
        // still well before the zone at 1100.
        QVERIFY(
            driveUntil(services, [&] { return QLineF(robotPosition(window.fieldWorld(), 0), first).length() > 150; }));
        const QImage grab2 = page->grab().toImage();

        // The field is drawn (not one colour), the robot stands where the
        // view maps it, and it moved between the grabs.
        const auto pagePoint = [&](const QPointF &field) {
            // Two steps: toWidget() turns field units into canvas pixels, and mapTo() adds the
            // canvas's place within the page.
            return canvas->mapTo(page, canvas->toWidget(field).toPoint());
        };
        // Every seventh pixel in both directions is enough to tell a drawn field from a blank one.
        // A canvas of 700 by 490 needs 7000 samples that way instead of 343000.
        QSet<QRgb> colours;
        for (int y = 0; y < canvas->height(); y += 7)
            for (int x = 0; x < canvas->width(); x += 7)
                colours.insert(grab1.pixel(canvas->mapTo(page, QPoint(x, y))));
        QVERIFY(colours.size() > 3);
        // Where the robot stood, the picture changed; where it stands now, it
        // differs from the bare floor beside it.
        const auto changed = [&](const QPoint &centre) {
            // Compares a square of 17 by 17 pixels around the point and returns the share that
            // differs between the grabs. Of the 289 pixels, 87 must have changed to pass the limit
            // of 0.3, since 86 give only 0.298.
            int differing = 0, all = 0;
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -8; dx <= 8; ++dx, ++all)
                    differing += grab1.pixel(centre + QPoint(dx, dy)) != grab2.pixel(centre + QPoint(dx, dy));
            return double(differing) / all;
        };
        const QPoint robotThen = pagePoint(first);
        // The two places change in opposite ways: the robot has left the first and arrived at the
        // second. Checking both ties the picture to the robot's position, not just to some
        // movement on the field.
        const QPoint robotNow = pagePoint(robotPosition(window.fieldWorld(), 0));
        QVERIFY2(changed(robotThen) > 0.3, qPrintable(QString::number(changed(robotThen))));
        QVERIFY(changed(robotNow) > 0.3);
        // The point lies 400 to the side of the robot's way. For a robot at (650, 500) it is (650,
        // 900), clear of its body.
        const QRgb floor = grab1.pixel(pagePoint(first + QPointF(0, 400)));
        QVERIFY(grab1.pixel(robotThen) != floor);
    }

private slots:
    // HOME and the XDG folders are redirected besides QSettings, because the tests start real
    // child processes, such as the compiler, which inherit the environment but know nothing of
    // Qt's test mode. It has to happen before the first window is made.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath("config"));
        setInstallationDirectoryForTests(m_home.path());
    }

    // Start, build, drive into the zone, judged, ended; the page grabbed twice.
    void driveIntoTheFinishZone()
    {
        const Services services = judgedServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        startWindow(window, project.path(), roadScene());
        bindProgram(window, 0, project.filePath("robot.cpp"), kDriveForward);

        auto *start = window.findChild<QPushButton *>("simulationStart");
        QVERIFY(start);
        QVERIFY(start->isEnabled());
        // Speed 2 chosen by keys in the speed box.
        auto *speed = window.findChild<QComboBox *>("simulationSpeedBox");
        // The key goes to the widget with the focus in real use, so the box gets it first. One
        // press moves the choice by one entry. The waits that follow are for states, not times, so
        // a faster run does not upset them.
        speed->setFocus();
        QTest::keyClick(speed, Qt::Key_Down);
        QCOMPARE(speed->currentData().toInt(), 2);
        QTest::mouseClick(start, Qt::LeftButton);

        // The build folder follows from the robot id, so the full path in the output also shows
        // which robot's program was built.
        const QString program = project.filePath(".build/sim-0/program");
        // Build, start and movement are awaited one after the other, so a failure points to the
        // stage that never came.
        QVERIFY(driveUntil(services, [&] { return window.output().contains("Сборка завершена: " + program); }));
        QVERIFY(driveUntil(services, [&] { return window.run().simulationRunning; }));
        QCOMPARE(window.status(), QString("Выполнение в 2D"));
        // The start is at x 500, so 650 means the program really moves the robot and the run has
        // not merely begun.
        QVERIFY(driveUntil(services, [&] { return robotPosition(window.fieldWorld(), 0).x() > 650; }));

        checkGrabs(window, services);
        // The judge sees the robot in the zone; the panel ends the run.
        QVERIFY(driveUntil(services, [&] { return !window.run().simulationRunning; }));
        QVERIFY(window.status().startsWith("Задание выполнено"));
        QVERIFY(window.run().programProcesses.isEmpty());
        // That line would mean the program had ended by itself; here the verdict ends the run and
        // the process with it.
        QVERIFY(!window.output().contains("Завершено"));
        // The connection closes through the event loop after the process has gone, so the count
        // may reach zero a little later than the run's end.
        QVERIFY(driveUntil(
            services, [&] { return window.server().clientCount() == 0; }, 20000));
        // Together with the last check of this test, this keeps the final x at 1000 or more and
        // below 1100.
        const QRectF zone(1000, 300, 600, 400); // at least half of the robot is inside
        const QPointF at = robotPosition(window.fieldWorld(), 0);
        QVERIFY2(zone.contains(at), qPrintable(QStringLiteral("robot at %1, %2").arg(at.x()).arg(at.y())));
        // The run ends at the advance the judge decided, not at the panel's
        // next refresh: the robot is just past the zone's edge, however slow
        // the machine ran the ticks.
        QVERIFY2(at.x() < 1100, qPrintable(QStringLiteral("robot at %1").arg(at.x())));
    }

    // Every language drives its robot on the field: NXC and EV3 BASIC are
    // translated to C++ and EV3 Python lowered to it before the desktop
    // build; a VEX IQ C++ program is built against the host SDK header; a
    // Quelta robot's program runs in its Python worker, whose waits follow
    // the field's clock.
    void programsDrive_data()
    {
        // The controller decides how programsDrive() builds the robot, and the kind which language
        // the program is bound as. The sources drive for 20 field seconds, given as 20000 or 20
        // depending on the call's unit, or for 600 mm. Either is enough to pass x 650, which is
        // all the test waits for.
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("NXC") << "NXT"
                             << "robot.nxc"
                             << "nxc" << QByteArray("task main()\n{\n    OnFwd(OUT_BC, 60);\n    Wait(20000);\n}\n");
        QTest::newRow("BASIC") << "EV3"
                               << "robot.bas"
                               << "basic" << QByteArray("Motor.Start(\"BC\", 60)\nProgram.Delay(20000)\n");
        QTest::newRow("EV3 Python") << "EV3"
                                    << "robot.py"
                                    << "python"
                                    << QByteArray("import ev3\nev3.SetMotorPower(ev3.B, 60)\n"
                                                  "ev3.SetMotorPower(ev3.C, 60)\nev3.Wait(20000)\n");
        // The T2's wheels are on motors 1 and 3.
        QTest::newRow("Quelta Python") << "T2"
                                       << "robot.py"
                                       << "python"
                                       << QByteArray("import kelvaris\nkelvaris.call('motor', 1, 60)\n"
                                                     "kelvaris.call('motor', 3, 60)\nkelvaris.wait(20)\n");
        // Drives the same robot through the modules dxu and move, from inside a function, where
        // the row before calls kelvaris directly.
        QTest::newRow("Quelta Python, the controller's modules")
            << "T2"
            << "robot.py"
            << "python"
            << QByteArray("import dxu\nimport move\n\ndef task1():\n    move.SetMoveSpeed(60, 60)\n"
                          "    dxu.SetWaitForTime(20)\n\ntask1()\n");
        // SPIKE and VEX IQ Python programs see the controllers' own modules.
        QTest::newRow("SPIKE App 3") << "SPIKE"
                                     << "robot.py"
                                     << "python"
                                     << QByteArray("import motor, runloop\nfrom hub import port\n\n"
                                                   "async def main():\n    motor.run(port.B, 600)\n"
                                                   "    motor.run(port.C, 600)\n    await runloop.sleep_ms(20000)\n\n"
                                                   "runloop.run(main())\n");
        // The word pybricks in this source is also what programsDrive() searches for when it sets
        // the robot's firmware, so the text must keep it.
        QTest::newRow("SPIKE Pybricks") << "SPIKE"
                                        << "robot.py"
                                        << "python"
                                        << QByteArray("from pybricks.hubs import PrimeHub\n"
                                                      "from pybricks.pupdevices import Motor\n"
                                                      "from pybricks.parameters import Port\n"
                                                      "from pybricks.robotics import DriveBase\n"
                                                      "from pybricks.tools import wait\n\nhub = PrimeHub()\n"
                                                      "base = DriveBase(Motor(Port.B), Motor(Port.C), 56, 112)\n"
                                                      "base.drive(250, 0)\nwait(20000)\n");
        // The motor on port 6 is declared reversed, so that one drive command turns both wheels of
        // the pair the same way over the floor.
        QTest::newRow("VEX IQ Python")
            << "IQ2"
            << "robot.py"
            << "python"
            << QByteArray("import vex\nfrom vex import *\n\nbrain = Brain()\n"
                          "motor_1 = vex.Motor(vex.Ports.PORT1, False)\n"
                          "motor_6 = vex.Motor(vex.Ports.PORT6, True)\n"
                          "drive = vex.DriveTrain(motor_1, motor_6, 200, 145.3966, 101.6, vex.MM, 1)\n"
                          "drive.set_drive_velocity(60, PERCENT)\n"
                          "drive.drive_for(FORWARD, 600, MM)\n");
        // The kind is plain cpp here, so only the robot's controller and the file's extension set
        // this program apart from an EV3 one.
        QTest::newRow("VEX IQ C++")
            << "IQ2"
            << "robot.iqcpp"
            << "cpp"
            << QByteArray("#include \"vex.h\"\n"
                          "vex::motor LeftMotor(vex::PORT1, false);\n"
                          "vex::motor RightMotor(vex::PORT6, true);\n"
                          "vex::drivetrain Drivetrain(LeftMotor, RightMotor, 200, 145, 130, vex::mm, 1);\n"
                          "int main()\n{\n"
                          "    Drivetrain.setDriveVelocity(60, vex::percent);\n"
                          "    Drivetrain.driveFor(vex::forward, 600, vex::mm);\n"
                          "    return 0;\n}\n");
    }

    // Start is clicked as a user would do it, and the test stops the run itself once the robot has
    // gone 150 units; reaching the zone is not required.
    void programsDrive()
    {
        QFETCH(QString, controller);
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QByteArray, source);
        const Services services = judgedServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        QJsonObject scene = roadScene();
        // Reading from a JSON object yields copies. The changed robot therefore reaches the field
        // only through replace() and insert() further down, and both must come before
        // startWindow() loads the scene.
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject robot = robots.first().toObject();
        if (controller == "IQ2") { // the installed VEX IQ part, marked by its catalogue
            QDir().mkpath(m_home.filePath("resources/blocks"));
            // QFile::copy() never overwrites, and m_home is shared between the rows, so a
            // catalogue left by an earlier row has to go first. On the first row remove() finds
            // nothing and just returns false.
            QFile::remove(m_home.filePath("resources/blocks/vex-catalog.js"));
            QVERIFY(QFile::copy(KV_STAGE_DIR "/resources/blocks/vex-catalog.js",
                                m_home.filePath("resources/blocks/vex-catalog.js")));
        }
        // These controllers have bodies of their own, so the robot is built anew and takes over
        // only its identity and pose. With sourceId kept, the task step still finds r1, and with
        // x, y and angle kept, the robot still faces the zone. The other controllers keep the EV3
        // body under a new controller name.
        if (controller == "T2" || controller == "IQ2") {
            QJsonObject other =
                controller == "T2" ? createQueltaRobot("T2", "t2-standard", 0) : vexStandardRobot(controller, 0);
            for (const char *key : {"id", "x", "y", "angle", "sourceId"})
                other.insert(key, robot.value(key));
            robot = other;
        } else {
            robot.insert("controller", controller);
            if (controller == "SPIKE") { // the hub's ports are shared: the EV3 sensors go
                robot.insert("spikeFirmware", source.contains("pybricks") ? "pybricks" : "lego");
                robot.insert("sensors", QJsonArray());
            }
        }
        robots.replace(0, robot);
        scene.insert("robots", robots);
        startWindow(window, project.path(), scene);
        bindProgram(window, 0, project.filePath(file), source);
        // Replaces the C++ kind set by bindProgram() with the row's own.
        window.project().programKinds.insert(0, programKindOf(kind));
        window.run2D().updateSimulationButtons();

        QTest::mouseClick(window.findChild<QPushButton *>("simulationStart"), Qt::LeftButton);
        // Waits for either outcome: the run begins, or launchAfterBuild is dropped because the
        // start was given up. Without the second half, a failed build would use up the whole limit
        // of 120 seconds. The next check tells the two apart.
        QVERIFY2(driveUntil(services, [&] { return window.run().simulationRunning || !window.run().launchAfterBuild; }),
                 qPrintable(window.output()));
        // The message gathers status, output, error label and prompts, since a refused start may
        // explain itself in any of them.
        QVERIFY2(window.run().simulationRunning, qPrintable(window.status() + "\n" + window.output() + window.error()
                                                            + testPrompts(services).texts().join("|")));
        // Forward, towards the finish zone.
        QVERIFY2(driveUntil(services, [&] { return robotPosition(window.fieldWorld(), 0).x() > 650; }),
                 qPrintable(window.output()
                            + QJsonDocument(window.fieldWorld().robotTelemetry(0)).toJson(QJsonDocument::Compact)));
        window.run2D().stop2DRun();
        QVERIFY(!window.run().simulationRunning);
        // The runner can be null when no program needed it. Where there is one, stopping the run
        // must have stopped its worker too.
        QVERIFY(!window.shell().pythonRunner || !window.shell().pythonRunner->isRunning(-1));
    }

    // A Python program that fails while it runs ends the run as an error:
    // the status says so and the error label keeps the program's error.
    void pythonErrorEndsTheRun_data()
    {
        // Each program waits 100 ms of field time before it fails. It thus parses and starts well,
        // and the error falls inside the run, unlike in pythonSyntaxErrorStopsTheStart().
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("error");
        QTest::newRow("Quelta") << "T2" << QByteArray("import dxu\ndxu.SetWaitForTime(0.1)\nmissing_name\n")
                                << "NameError: name 'missing_name' is not defined";
        QTest::newRow("SPIKE App 3") << "SPIKE"
                                     << QByteArray("import runloop\n\nasync def main():\n"
                                                   "    await runloop.sleep_ms(100)\n    1 / 0\n\n"
                                                   "runloop.run(main())\n")
                                     << "ZeroDivisionError: division by zero";
        // One past the last port is a value the module itself refuses, so this row covers an error
        // raised by the controller's module, where the other two are raised by Python itself.
        QTest::newRow("VEX IQ")
            << "IQ2" << QByteArray("from vex import *\n\nbrain = Brain()\nwait(100, MSEC)\nMotor(Ports.PORT12 + 1)\n")
            << "ValueError: Motor: укажи порт Ports.PORT1 … Ports.PORT12";
    }

    // Nothing in this test stops the run: the failing program alone has to bring it to its end.
    void pythonErrorEndsTheRun()
    {
        QFETCH(QString, controller);
        QFETCH(QByteArray, source);
        QFETCH(QString, error);
        const Services services = judgedServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        QJsonObject scene = roadScene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject robot = robots.first().toObject();
        if (controller == "IQ2") { // the installed VEX IQ part, marked by its catalogue
            QDir().mkpath(m_home.filePath("resources/blocks"));
            // The catalogue may already be there from a row of programsDrive(), and copy() would
            // then fail.
            QFile::remove(m_home.filePath("resources/blocks/vex-catalog.js"));
            QVERIFY(QFile::copy(KV_STAGE_DIR "/resources/blocks/vex-catalog.js",
                                m_home.filePath("resources/blocks/vex-catalog.js")));
        }
        // A SPIKE robot is the scene's EV3 one with another controller name and no sensors. The
        // others are built anew and take over id, pose and sourceId, so that the field and its
        // task still fit them.
        if (controller == "SPIKE") {
            robot.insert("controller", controller);
            robot.insert("sensors", QJsonArray());
        } else {
            QJsonObject other =
                controller == "T2" ? createQueltaRobot("T2", "t2-standard", 0) : vexStandardRobot(controller, 0);
            for (const char *key : {"id", "x", "y", "angle", "sourceId"})
                other.insert(key, robot.value(key));
            robot = other;
        }
        robots.replace(0, robot);
        scene.insert("robots", robots);
        startWindow(window, project.path(), scene);
        bindProgram(window, 0, project.filePath("robot.py"), source);
        window.project().programKinds.insert(0, ProgramLanguage::Python);
        window.run2D().updateSimulationButtons();

        QTest::mouseClick(window.findChild<QPushButton *>("simulationStart"), Qt::LeftButton);
        QVERIFY2(driveUntil(services, [&] { return window.run().simulationRunning; }),
                 qPrintable(window.status() + "\n" + window.output() + window.error()));
        // The failing line is only about ten clock steps away, so half the usual limit is ample.
        QVERIFY2(driveUntil(
                     services, [&] { return !window.run().simulationRunning; }, 60000),
                 qPrintable(window.output()));
        QCOMPARE(window.status(), QString("Ошибка выполнения"));
        // The label must hold exactly the error's own line, while the output may carry more text
        // around it and is only searched.
        QCOMPARE(window.error(), error);
        QVERIFY2(window.output().contains(error), qPrintable(window.output()));
        QVERIFY(!window.shell().pythonRunner->isRunning(-1));
    }

    // A Python program that does not parse stops the start before the run.
    void pythonSyntaxErrorStopsTheStart()
    {
        const Services services = judgedServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        QJsonObject scene = roadScene();
        QJsonObject quelta = createQueltaRobot("T2", "t2-standard", 0);
        // The new robot does not come from roadScene(), so its place and source id are set by
        // hand; the scene's task refers to r1.
        quelta.insert("x", 500);
        quelta.insert("y", 500);
        quelta.insert("sourceId", "r1");
        scene.insert("robots", QJsonArray{quelta});
        startWindow(window, project.path(), scene);
        bindProgram(window, 0, project.filePath("broken.py"), "def broken(:\n    pass\n");
        window.project().programKinds.insert(0, ProgramLanguage::Python);
        window.run2D().updateSimulationButtons();
        window.run2D().start2DSimulation();
        // The flag going down while the run has not begun marks a start that was given up. If it
        // is already down, the wait returns at once.
        QVERIFY(driveUntil(services, [&] { return !window.run().launchAfterBuild; }));
        QVERIFY(!window.run().simulationRunning);
        QCOMPARE(window.status(), QString("Ошибка Python"));
        // The faulty def stands on the first line of the source, which is the line the message
        // must name.
        QVERIFY2(window.output().contains("Строка 1"), qPrintable(window.output()));
        QVERIFY(!window.error().isEmpty());
    }

    // A pupil opens the example and presses Start: the bound program is
    // built, drives its robot into the finish zone, and the task is judged.
    void theExample()
    {
        const Services services = judgedServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;
        // The test works on a copy, because building and running write the .build and data folders
        // into the project.
        const QString manifest = copyExampleProject(dir.filePath("first-project"));
        const QString folder = QFileInfo(manifest).absolutePath();
        // The probe has a project() of its own, giving the project's state, which hides the
        // window's; the qualified name reaches the one that can open a file.
        window.MainWindow::project().openProject(manifest);
        // Opening the example must not ask the user anything.
        QCOMPARE(testPrompts(services).requests().size(), 0);
        window.findChild<QPushButton *>("workspace2D")->click();
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        // The task text may arrive through the event loop, so it is awaited. The status is
        // compared before the start and must still show no points.
        QVERIFY(driveUntil(services, [&] { return window.taskBrowserHtml().contains("остановись в зелёной зоне"); }));
        QCOMPARE(window.taskStatus(), QString("Задание выполняется · 0 балл."));

        auto *start = window.findChild<QPushButton *>("simulationStart");
        QVERIFY(start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(driveUntil(services, [&] {
            return window.output().contains("Сборка завершена: " + folder + "/.build/sim-0/program");
        }));
        // The entry is gone once the run has ended, and value(0) would then give a null pointer,
        // so the environment is read as soon as the process appears.
        QVERIFY(driveUntil(services, [&] { return window.run().programProcesses.contains(0); }));
        // The environment the window started the program with; read from the
        // process object, since the program may already have ended.
        const QProcessEnvironment started = window.run().programProcesses.value(0)->processEnvironment();
        QMap<QString, QString> env;
        for (const QString &key : started.keys())
            env.insert(key, started.value(key));
        QCOMPARE(env.value("PELLAMY_HOST"), QString("127.0.0.1"));
        QCOMPARE(env.value("PELLAMY_PORT"), QString::number(window.server().port()));
        QCOMPARE(env.value("PELLAMY_ROBOT"), QString("0"));
        // Programs do not share a token, so there is no fixed text to compare with and only its
        // length is checked.
        QCOMPARE(env.value("PELLAMY_TOKEN").size(), 32);
        QCOMPARE(env.value("PELLAMY_DATA_DIR"), folder + "/data/robot-1");
        QVERIFY(QFileInfo(folder + "/data/robot-1").isDir());

        // This must come while the robot is still driving, because checkGrabs() waits for another
        // 150 units of travel.
        checkGrabs(window, services);
        QVERIFY(driveUntil(services, [&] { return !window.run().simulationRunning; }));
        QVERIFY2(window.status().startsWith("Задание выполнено"), qPrintable(window.status()));
        QVERIFY(window.taskStatus().startsWith("Задание выполнено"));
        QVERIFY(window.output().contains("[EV3 1] Поехали!"));
        QVERIFY(window.run().programProcesses.isEmpty());
        QVERIFY(driveUntil(
            services, [&] { return window.server().clientCount() == 0; }, 20000));
    }

    // A compile error: no process, the status and the error label say so,
    // and the compiler's line is in the output.
    void compileError()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        startWindow(window, project.path(), roadScene());
        bindProgram(window, 0, project.filePath("broken.cpp"), "#include \"ev3.h\"\nint main()\n{\n    nonsense;\n}\n");
        // Starts through the window's action, where the driving tests click the button.
        window.shell().start2DAction->trigger();
        QVERIFY(driveUntil(services, [&] { return window.status() == "Ошибка сборки"; }));
        QCOMPARE(window.error(), QString("Ошибка сборки. Подробности во вкладке «Вывод»."));
        QVERIFY(window.output().contains("broken.cpp:4"));
        QVERIFY(window.run().programProcesses.isEmpty());
        QVERIFY(!window.run().simulationRunning);
        // A program left in the queue after the failure would be picked up by a later build.
        QVERIFY(window.run().buildQueue.isEmpty());

        // The line marked in the open editor goes away with the next build.
        QVERIFY(window.code().openSource(project.filePath("broken.cpp"), "EV3"));
        auto *editor = qobject_cast<CodeEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        // The mark is set by hand, so the test knows that it belongs to no build about to run. It
        // must be gone when buildFor2D() returns, before the compiler can have reported anything,
        // as no event is handled in between.
        editor->setDiagnostic(4, "stale");
        QVERIFY(!editor->diagnostics().isEmpty());
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        window.run2D().buildFor2D();
        QVERIFY(editor->diagnostics().isEmpty());
    }

    // Robots [3, 1]: built and started in scene order, each in its own folder.
    void robotsInSceneOrder()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        // The robot with the higher id stands first, so scene order and id order give different
        // results and the test can tell them apart.
        QJsonObject scene = roadScene({3, 1});
        // Without a task there is no verdict to end the run, so both programs reach their own end
        // and report it.
        scene.remove("task");
        startWindow(window, project.path(), scene);
        const QByteArray quick = "#include \"ev3.h\"\nint main() { return 0; }\n";
        bindProgram(window, 3, project.filePath("three.cpp"), quick);
        bindProgram(window, 1, project.filePath("one.cpp"), quick);
        window.shell().start2DAction->trigger();
        // [EV3 2] is robot 1 and [EV3 4] is robot 3. The two run side by side and either may
        // finish first, so no order is asked of these lines.
        QVERIFY(driveUntil(services, [&] {
            return window.output().contains("[EV3 2] Завершено, код 0")
                   && window.output().contains("[EV3 4] Завершено, код 0");
        }));
        const QString out = window.output();
        // The place in the output stands for the order of the builds. indexOf() gives -1 for a
        // missing line, so three is checked against 0; one, being greater, is then known to be
        // present as well.
        const qsizetype three = out.indexOf("Сборка завершена: " + project.filePath(".build/sim-3/program"));
        const qsizetype one = out.indexOf("Сборка завершена: " + project.filePath(".build/sim-1/program"));
        QVERIFY(three >= 0 && one > three);
        QVERIFY(QFileInfo(project.filePath("data/robot-4")).isDir());
        QVERIFY(QFileInfo(project.filePath("data/robot-2")).isDir());
        QCOMPARE(window.status(), QString("Программа завершена"));
    }

    // The refusal comes within the call, so no wait is needed. The prompts are compared as a whole
    // list of titles and texts, which means exactly one message may appear, and the pending start
    // must not be left set.
    void noProgramNoStart()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        startWindow(window, project.path(), roadScene());
        window.run2D().start2DSimulation();
        QCOMPARE(testPrompts(services).texts(), QStringList({"Запуск\nСоздай или открой программу."}));
        QVERIFY(!window.run().launchAfterBuild);
    }

    // The course rules make this scene a relay. Its one robot has a program, so the general check
    // for a missing program passes and the relay's own rule is what refuses the start, before
    // anything is queued for building.
    void relayNeedsTwoPrograms()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir project;
        QJsonObject scene = roadScene();
        scene.remove("task");
        scene.insert("courseRules", QJsonObject{{"relayVersion", "5.3"}});
        startWindow(window, project.path(), scene);
        bindProgram(window, 0, project.filePath("robot.cpp"), kDriveForward);
        window.run2D().start2DSimulation();
        QCOMPARE(testPrompts(services).texts(), QStringList({"Эстафета\nНазначь программу каждому из двух роботов."}));
        QVERIFY(window.run().buildQueue.isEmpty());
    }
};

// The generated .moc below belongs to the Q_OBJECT class in this .cpp file and must follow its
// definition.
QTEST_MAIN(Run2DRoadTest)
#include "tst_Run2DRoad.moc"
