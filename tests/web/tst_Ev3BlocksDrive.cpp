// EV3 blocks made in our page through Blockly's API, built by the desktop
// build and run against the command server: the robot moves as they say.
// The same program as Python is valid Python, and as BASIC it translates.
#include "web/BlocksEditor.h"

#include "RobotProgramEnvironment.h"
#include "TestServices.h"
#include "WebTestMain.h"
#include "builds/BuildManager.h"
#include "simulation/SimulationServer.h"
#include "translators/EV3BasicCompiler.h"
#include "translators/EV3VisualCode.h"
#include "world/World.h"

#include "../builds/BuildFixture.h"
#include "../simulation/PacedField.h"
#include "../simulation/SimulationFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace studio;

// One long test in a fixed order: a script puts blocks into the staged page, the editor hands over
// the C++ text, and the same blocks are also taken as Python and BASIC. Python is compiled and run
// against a stub module, BASIC is only translated, and the C++ is built and drives the simulated
// robot.
class Ev3BlocksDriveTest : public QObject
{
    Q_OBJECT

private slots:
    void blocksDriveTheRobot()
    {
        const QString pages = QStringLiteral(KV_STAGE_DIR "/resources/blocks");
        // Without the staged library the page cannot work, so the test is skipped rather than
        // failed.
        if (!QFileInfo::exists(pages + "/blockly/blockly_compressed.js"))
            QSKIP("Blockly is not staged: run scripts/install-deps and build");
        buildfixture::Home home;
        // A static setting, shared by all editors of the process. It is set before the editor is
        // made and set again once the last text has been taken from it.
        BlocksEditor::setEditorDirectoryForTests(pages);
        BlocksEditor editor;
        editor.resize(900, 600);
        editor.show();
        // The script below works on the page's own Blockly, so it may not run before the page
        // reports itself ready.
        QVERIFY2(QTest::qWaitFor([&] { return editor.isReady(); }, 30000), "the page never became ready");

        QFile script(QStringLiteral(KV_TEST_DATA_DIR "/ev3-drive.js"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        // runJavaScript returns before the script has run. The wait that follows therefore polls
        // the generated text until the stop command for motor C appears in it.
        editor.findChild<QWebEngineView *>()->page()->runJavaScript(QString::fromUtf8(script.readAll()));
        QVERIFY(QTest::qWaitFor([&] { return editor.generatedCode().contains("StopMotor(C);"); }, 20000));
        QSignalSpy compile(&editor, &BlocksEditor::compileRequested);
        editor.requestCompile();
        // wait sees only signals emitted after it starts, so compileRequested has to come through
        // the event loop, not from inside requestCompile.
        QVERIFY(compile.wait(20000));
        const QString code = compile.at(0).at(0).toString();

        // The upload languages' texts of what the page generated.
        EV3VisualCode::setPythonCommandsFileForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python/commands.json"));
        // Shared by the translation steps below, so that a failed check can print the reason along
        // with the text.
        QString error;
        const QString python = editor.ev3Source(QStringLiteral("python"), &error);
        // Confirms that the repeat block became a loop with a limit of 2; the run further down
        // confirms the number of passes.
        QVERIFY2(python.contains(QStringLiteral("while (kv_kv_count1 < 2):")),
                 qPrintable(error + "\n" + python + "\n" + code));
        QVERIFY(buildfixture::writeFile(home.path("robot/blocks.py"), python.toUtf8()));
        QProcess compilePython;
        // py_compile checks the syntax without running the program, so no ev3 module is needed
        // yet.
        compilePython.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                            {QStringLiteral("-m"), QStringLiteral("py_compile"), home.path("robot/blocks.py")});
        QVERIFY(compilePython.waitForFinished(60000));
        QVERIFY2(compilePython.exitCode() == 0, compilePython.readAllStandardError().constData());
        // Run against a module that prints each command: the loop makes as
        // many passes as the C++ one.
        QVERIFY(buildfixture::writeFile(home.path("robot/ev3.py"), "def __getattr__(name):\n"
                                                                   "    if len(name) == 1:\n"
                                                                   "        return name\n"
                                                                   "    return lambda *a: print(name + repr(a))\n"));
        QProcess runPython;
        // The stub ev3.py was written to this folder, beside blocks.py. Python calls a module's
        // __getattr__ for names the module lacks: one-letter names come back as themselves, any
        // other name becomes a function that prints the call.
        runPython.setWorkingDirectory(home.path("robot"));
        runPython.start(QStandardPaths::findExecutable(QStringLiteral("python3")), {QStringLiteral("blocks.py")});
        QVERIFY(runPython.waitForFinished(60000));
        const QByteArray commands = runPython.readAllStandardOutput();
        QVERIFY2(runPython.exitCode() == 0, runPython.readAllStandardError().constData());
        // The stub prints the arguments as a tuple, and a tuple of one has a trailing comma:
        // Wait(500) prints Wait(500,). Two passes of the loop give it twice.
        QCOMPARE(commands.count("Wait(500,)"), 2);
        const QString basic = editor.ev3Source(QStringLiteral("basic"), &error);
        QVERIFY2(!basic.isEmpty(), qPrintable(error + "\n" + code));
        QVERIFY(buildfixture::writeFile(home.path("robot/blocks.bas"), basic.toUtf8()));
        // An empty result means that the translation failed, with the reason in error.
        QVERIFY2(
            !EV3BasicCompiler::translate(home.path("robot/blocks.bas"), home.path("robot/basic"), QJsonObject{}, &error)
                 .isEmpty(),
            qPrintable(error + "\n" + basic));
        EV3VisualCode::setPythonCommandsFileForTests(QString());
        BlocksEditor::setEditorDirectoryForTests(QString());

        const QString source = home.path("robot/blocks.cpp");
        QVERIFY(buildfixture::writeFile(source, code.toUtf8()));
        BuildManager manager;
        QString log;
        connect(&manager, &BuildManager::output, this, [&](const QString &t) { log += t; });
        QSignalSpy finished(&manager, &BuildManager::finished);
        manager.build(source, home.path("robot/build"), BuildManager::Desktop);
        // The build may have finished before this line; waiting for a further signal would then
        // run into the timeout.
        QVERIFY(finished.size() == 1 || finished.wait(240000));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(log + "\n" + code));

        // 10 ms of model time at each time the program asks.
        World world(fixture::pacedServices(testServices(), 0.01));
        // The robot starts at x 500, y 1000 with angle 0, so driving forward raises x and leaves y
        // nearly unchanged.
        QVERIFY(world.loadScene(fixture::scene({fixture::robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        SimulationServer server(&world);
        QVERIFY(fixture::paceByPrograms(server));
        QVERIFY(server.start());
        // A copy of the position, taken before the program starts, because the robot's own one
        // changes during the run.
        const QPointF start = world.findRobot(0)->position;
        QProcess program;
        program.setProcessEnvironment(robotProgramEnvironment(server.port(), server.token(), 0,
                                                              home.path("robot/build/studio-config.txt"),
                                                              home.path("robot/build"), home.path("robot")));
        program.start(finished.at(0).at(1).toString(), {});
        QVERIFY(program.waitForStarted());
        // QProcess::waitForFinished would not run the event loop of this thread, where the world
        // and the server were created. The Python steps can use it because they need nothing from
        // this process.
        QVERIFY(fixture::waitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());

        // Both motors forward for two passes of 500 ms, then stopped: straight ahead.
        const RobotRuntime *robot = world.findRobot(0);
        // More than 100 units forward, and sideways less than a tenth of that way: after 150 units
        // ahead, y may differ by less than 15.
        QVERIFY2(robot->position.x() - start.x() > 100, qPrintable(QString::number(robot->position.x() - start.x())));
        // The motors start and stop one command apart: a slight turn at most.
        QVERIFY2(std::abs(robot->position.y() - start.y()) < 0.1 * (robot->position.x() - start.x()),
                 qPrintable(QString::number(robot->position.y() - start.y())));
        // The distance checks would also pass for a program that ended with its motors on, so the
        // stop is checked separately.
        QCOMPARE(robot->motors[1].power, 0.0);
        QCOMPARE(robot->motors[2].power, 0.0);
    }
};

KV_WEB_TEST_MAIN(Ev3BlocksDriveTest)
#include "tst_Ev3BlocksDrive.moc"
