// The desktop build of an EV3 C++ program: built by BuildManager, started
// with the PELLAMY_* environment, it drives its robot in the world through
// the command server; an unchanged rebuild starts no compiler.

#include "RobotProgramEnvironment.h"
#include "TestServices.h"
#include "builds/BuildManager.h"
#include "simulation/SimulationServer.h"

#include "../simulation/PacedField.h"
#include "../simulation/SimulationFixture.h"
#include "BuildFixture.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

// The source includes nothing but cstdio, so the robot calls have to be declared by what the build
// puts around it. Its last output is one line of four words, which the first test splits, and the
// text "Hello EV3" is what the rebuild test replaces to make an edit.
const char *robotProgram = R"(#include <cstdio>

// Forward until the wall is near, showing the distance on the screen.
int main()
{
    ClearScreen();
    ScreenText(0, 0, "Hello EV3");
    double distance = GetUltrasonicDistance(S2);
    SetMotorSpeed(B, C, 50);
    Wait(1000);
    StopMotor(B);
    StopMotor(C);
    Print("distance ", distance, " encoder ", GetMotorEncoder(B));
    return 0;
}
)";

// A result that was never filled in counts as a failure: success starts false and the executable's
// path stays empty. The log joins the manager's output pieces in the order they came.
struct BuildResult
{
    bool success = false;
    QString executable;
    QString log;
};

// Runs one desktop build to its end, whether finished comes during build() or later. Both
// connections are made before build() is called, because a failure found early is reported before
// that call returns.
BuildResult runBuild(BuildManager &manager, const QString &source, const QString &folder)
{
    BuildResult result;
    // Serves as the receiver, so the connection ends with this function. The lambda writes to the
    // local result, while the manager lives on and is used for further builds.
    QObject context;
    QObject::connect(&manager, &BuildManager::output, &context, [&](const QString &t) { result.log += t; });
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, folder, BuildManager::Desktop);
    // wait() counts new signals, so if finished had already come it would sit out the full four
    // minutes.
    if (finished.isEmpty())
        finished.wait(240000);
    // After a timeout the spy is empty and the result stays a failure with no executable.
    if (finished.size() == 1) {
        result.success = finished.at(0).at(0).toBool();
        result.executable = finished.at(0).at(1).toString();
    }
    // exactly one finished per build
    QTest::qWait(0);
    // The pass through the event loop above lets a second finished that was still queued arrive.
    // Two signals turn even a successful build into a failure here.
    if (finished.size() != 1)
        result.success = false;
    return result;
}

} // namespace

// Each slot makes its own Home and BuildManager, so it starts from a fresh build folder and an
// idle manager.
class DesktopBuildTest : public QObject
{
    Q_OBJECT

private slots:
    void programBuiltByTheManagerDrivesItsRobot();
    void unchangedRebuildStartsNoCompiler();
    void missingRuntimeFailsBeforeBuildReturns();
    void compileErrorFailsWithoutPendingFiles();
    void extraSourcesAndProgramText();
};

void DesktopBuildTest::programBuiltByTheManagerDrivesItsRobot()
{
    Home home;
    const QString source = home.path("robot/drive.cpp");
    QVERIFY(writeFile(source, robotProgram));
    BuildManager manager;
    const BuildResult built = runBuild(manager, source, home.path("robot/build"));
    QVERIFY2(built.success, qPrintable(built.log));
    QCOMPARE(built.executable, home.path("robot/build/program"));

    // 10 ms of model time at each time the program asks.
    World world(fixture::pacedServices(testServices(), 0.01));
    // The robot starts at (500, 1000) with angle 0, so driving forward must show as a growing x
    // and an almost constant y. The position checks at the end rest on that.
    QVERIFY(world.loadScene(fixture::scene({fixture::robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
    world.reset();
    SimulationServer server(&world);
    QVERIFY(fixture::paceByPrograms(server));
    QVERIFY(server.start());
    // Copied before the program starts, since the robot's own position changes as it drives.
    const QPointF start = world.findRobot(0)->position;

    QProcess program;
    // Made after the server has started, because it hands the program the server's port and token.
    // The 0 is the robot that was put into the scene above.
    program.setProcessEnvironment(robotProgramEnvironment(server.port(), server.token(), 0,
                                                          home.path("robot/build/studio-config.txt"),
                                                          home.path("robot/build"), home.path("robot")));
    program.start(built.executable, {});
    QVERIFY(program.waitForStarted());
    // QProcess::waitForFinished would block without running this thread's event loop, and the
    // server and its world were created in this thread. Polling the state leaves room for the
    // program's commands to be answered while it drives.
    QVERIFY(fixture::waitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
    // Reading empties the channel, so the bytes are kept for both the failure message and the
    // checks on the words below.
    const QByteArray out = program.readAllStandardOutput();
    QVERIFY2(program.exitCode() == 0,
             (QByteArray::number(program.exitCode()) + out + program.readAllStandardError()).constData());

    const RobotRuntime *robot = world.findRobot(0);
    QVERIFY2(robot->position.x() - start.x() > 100, qPrintable(QString::number(robot->position.x() - start.x())));
    QVERIFY(std::abs(robot->position.y() - start.y()) < 5);
    // The program ends with its StopMotor calls, so the power must be back to zero even though the
    // process has gone.
    QCOMPARE(robot->motors[1].power, 0.0);
    bool shown = false;
    // Looks through every entry of the screen, so the text may stand at any index.
    for (const QJsonValue &line : robot->screen)
        shown = shown || line.toObject().value("text").toString() == QLatin1String("Hello EV3");
    QVERIFY(shown);
    QVERIFY2(out.startsWith("distance "), out.constData());
    const QList<QByteArray> words = out.trimmed().split(' ');
    QCOMPARE(words.size(), 4);
    QVERIFY(words.at(1).toDouble() > 0);
    QVERIFY(words.at(3).toDouble() > 300);
}

void DesktopBuildTest::unchangedRebuildStartsNoCompiler()
{
    Home home;
    const QString log = home.path("compiler.log");
    // The configured compiler writes to the log when it runs. The existence of that file is
    // therefore the evidence for whether a build started a compiler.
    QSettings().setValue("compiler/desktop", loggingCompiler(home.path("tools"), log));
    const QString source = home.path("p/main.cpp");
    QVERIFY(writeFile(source, robotProgram));
    BuildManager manager;
    const BuildResult first = runBuild(manager, source, home.path("p/build"));
    QVERIFY2(first.success, qPrintable(first.log));
    // Proves that the build really went through the logging compiler. Without this, the absence of
    // the log after the second build would say nothing.
    QVERIFY(readFile(log).contains("-c"));
    QVERIFY(!first.log.contains(QStringLiteral("Программа не изменилась")));

    // Once removed, the log can come back only through a compiler started by a later build.
    QVERIFY(QFile::remove(log));
    // Same bytes written again: only content counts, not the time stamp.
    QVERIFY(writeFile(source, robotProgram));
    const BuildResult second = runBuild(manager, source, home.path("p/build"));
    QVERIFY2(second.success, qPrintable(second.log));
    QVERIFY(second.log.contains(QStringLiteral("Программа не изменилась. Используется готовая программа для 2D.\n")));
    QVERIFY2(!QFile::exists(log), readFile(log).constData());

    // An edit compiles the user's source again, and only that one.
    QVERIFY(writeFile(source, QByteArray(robotProgram).replace("Hello EV3", "Hello again")));
    const BuildResult third = runBuild(manager, source, home.path("p/build"));
    QVERIFY2(third.success, qPrintable(third.log));
    // The count and the name belong together: one compilation in the whole log, and it is the one
    // of the user's wrapper.
    QCOMPARE(third.log.count(QStringLiteral("Компиляция: ")), 1);
    QVERIFY(third.log.contains(QStringLiteral("Компиляция: student_wrapper.cpp")));

    // A new header beside the program may change what it includes: the
    // user's objects are rebuilt, the runtime's shared ones are not.
    QVERIFY(writeFile(home.path("p/motors.h"), "#pragma once\n"));
    const BuildResult fourth = runBuild(manager, source, home.path("p/build"));
    QVERIFY2(fourth.success, qPrintable(fourth.log));
    QCOMPARE(fourth.log.count(QStringLiteral("Компиляция: ")), 1);
    QVERIFY(fourth.log.contains(QStringLiteral("Компиляция: student_wrapper.cpp")));
}

// Calls build() directly instead of through runBuild, which would wait and so hide a late signal.
// Here finished must already be in the spy when build() returns, with no event loop run in
// between.
void DesktopBuildTest::missingRuntimeFailsBeforeBuildReturns()
{
    Home home;
    QSettings().setValue("runtime/path", home.path("no-runtime"));
    const QString source = home.path("a.cpp");
    // The source exists and is valid, so the missing runtime folder is the one reason left for the
    // failure.
    QVERIFY(writeFile(source, "int main() {}\n"));
    BuildManager manager;
    QSignalSpy out(&manager, &BuildManager::output);
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, home.path("b"), BuildManager::Desktop);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    // The user gets a single message, which names the folder that was looked for.
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).at(0).toString(),
             QStringLiteral("Не найдена библиотека EV3: %1\n").arg(home.path("no-runtime")));
    QVERIFY(!manager.isBusy());
}

void DesktopBuildTest::compileErrorFailsWithoutPendingFiles()
{
    Home home;
    const QString source = home.path("e/bad.cpp");
    // The bad call stands on the third line: "int main()" is the first and the brace the second.
    QVERIFY(writeFile(source, "int main()\n{\n    undeclared_call(1);\n}\n"));
    BuildManager manager;
    const BuildResult result = runBuild(manager, source, home.path("e/build"));
    QVERIFY(!result.success);
    // What gets compiled is a wrapper, yet the error must name the user's own file and line.
    QVERIFY2(result.log.contains("bad.cpp:3:"), qPrintable(result.log));
    QStringList pending;
    for (const QString &root : {home.path("e/build"), home.path(".cache")}) {
        // Hidden is needed to list dot files and to descend into dot folders. A root that does not
        // exist yields no entries and passes.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.next().contains("pending-"))
                pending.append(it.filePath());
    }
    QVERIFY2(pending.isEmpty(), qPrintable(pending.join(' ')));
    QVERIFY(!manager.isBusy());
}

void DesktopBuildTest::extraSourcesAndProgramText()
{
    Home home;
    const QString source = home.path("x/main.cpp");
    // This text is not C++, so the build could not succeed if the file were read instead of the
    // text given to build().
    QVERIFY(writeFile(source, "this file is not what gets compiled\n"));
    QVERIFY(writeFile(home.path("x/helper.C"), "int twice(int v) { return 2 * v; }\n"));
    QVERIFY(writeFile(home.path("lib/more.cpp"), "int more() { return 5; }\n"));
    QVERIFY(writeFile(home.path("lib/other/more.cpp"), "int other() { return 1; }\n"));
    BuildManager manager;
    // The list holds the program itself, one path twice and a file that does not exist; none of
    // these may break the build. Three different sources remain, two of them with the same file
    // name in different folders.
    manager.setExtraSources({source, home.path("x/helper.C"), home.path("lib/more.cpp"), home.path("lib/more.cpp"),
                             home.path("lib/other/more.cpp"), home.path("x/missing.cpp")});
    QString log;
    connect(&manager, &BuildManager::output, this, [&](const QString &t) { log += t; });
    QSignalSpy finished(&manager, &BuildManager::finished);
    // The program text stands in for the file, which still names it.
    manager.build(source, home.path("x/build"), BuildManager::Desktop,
                  QStringLiteral("int twice(int);\nint more();\nint other();\n"
                                 "int main() { return twice(more()) + other() == 11 ? 0 : 1; }\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 240000);
    QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(log));
    const QStringList wrappers = QDir(home.path("x/build/.task-sources")).entryList(QDir::Files);
    // Neither the repeated path nor the missing file may add a wrapper. Names made of hex digits
    // instead of the source's name cannot collide just because two sources are both called
    // more.cpp.
    QCOMPARE(wrappers.size(), 2);
    for (const QString &w : wrappers)
        QVERIFY(QRegularExpression("^[0-9a-f]{16}\\.cpp$").match(w).hasMatch());
    QCOMPARE(log.count(QStringLiteral("Компиляция: helper.C")), 1);
    QVERIFY(readFile(home.path("x/build/student_wrapper.cpp")).contains("int main() { return twice"));
    QProcess program;
    // Started without the robot environment, which this program does not need because it makes no
    // robot calls.
    program.start(home.path("x/build/program"), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(DesktopBuildTest)
#include "tst_desktopbuild.moc"
