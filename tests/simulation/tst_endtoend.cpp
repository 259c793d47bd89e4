// A robot program compiled at test time against the robot client library,
// run as a child process with the PELLAMY_* environment, drives its robot in
// the world through the command server.

#include "RobotProgramEnvironment.h"
#include "TestServices.h"
#include "simulation/SimulationServer.h"

#include "PacedField.h"
#include "PlatformFixture.h"
#include "SimulationFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;
using namespace fixture;

namespace {

// The exit code names the step that failed: 2 for no connection, 3 for a refused motor command, 4
// for a failed model wait. The request for port "Q" is meant to be refused; its reply is kept so
// that the error text can be printed after the encoder value, giving two lines of output in a
// fixed order.
const char *program = R"(#include "SimClient.h"
#include <cstdio>

int main()
{
    pellamy::Client &c = pellamy::client();
    if (!c.isConnected())
        return 2;
    if (!c.call("motor_speed_pair", {"B", "50", "C", "50"}).ok)
        return 3;
    if (!c.waitModel(1000))
        return 4;
    c.call("motor_stop", {"B"});
    c.call("motor_stop", {"C"});
    const pellamy::Reply bad = c.call("motor_busy", {"Q"});
    std::printf("encoder %s\nerror %s\n", c.call("encoder", {"B"}).value.c_str(), bad.error.c_str());
    return 0;
}
)";

// Builds robot.cpp in the folder from the text, or from the file when no
// text is given.
bool compile(const QTemporaryDir &dir, const char *text, const QString &file = QString())
{
    // When text is null this object supplies just the target name. QFile::copy never overwrites,
    // so the folder must not hold a robot.cpp yet.
    QFile source(dir.filePath("robot.cpp"));
    if (text) {
        if (!source.open(QIODevice::WriteOnly))
            return false;
        source.write(text);
        // Closing flushes the buffered text, so the compiler, a separate process, reads the whole
        // source.
        source.close();
    } else if (!QFile::copy(file, source.fileName())) {
        return false;
    }
    // KV_SOURCE_DIR is a string literal macro, joined with the rest of the path by the
    // preprocessor's literal concatenation.
    const QString client = QStringLiteral(KV_SOURCE_DIR "/runtime/sim-client");
    QProcess compiler;
    // Diagnostics arrive on standard error; merging the channels lets the single readAll() below
    // print them.
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start("g++", {"-std=c++17", "-O1", "-I" + client, source.fileName(), client + "/SimClient.cpp", "-o",
                           dir.filePath("robot")});
    // waitForFinished() is false both when g++ could not be started and when two minutes have
    // passed, so the exit code is looked at only after a finished run.
    if (!compiler.waitForFinished(120000) || compiler.exitCode() != 0) {
        qWarning("%s", compiler.readAll().constData());
        return false;
    }
    return true;
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void compiledProgramDrivesTheRobot();
    void platformCommandsOverTheServer();
};

void EndToEndTest::compiledProgramDrivesTheRobot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(compile(dir, program));

    // The simulation clock: 10 ms of model time at each time the program asks.
    World world(pacedServices(testServices(), 0.01));
    QVERIFY(world.loadScene(scene({robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
    world.reset();
    SimulationServer server(&world);
    QVERIFY(paceByPrograms(server));
    QVERIFY(server.start());
    // Copied before the program runs, because the robot's own position changes as it drives.
    const QPointF start = world.findRobot(0)->position;

    QProcess robotProgram;
    // The port and token come from the server started above, and 0 is the id of the robot placed
    // in the scene.
    robotProgram.setProcessEnvironment(
        robotProgramEnvironment(server.port(), server.token(), 0, dir.filePath("config.json"), dir.path(), dir.path()));
    robotProgram.start(dir.filePath("robot"), {});
    QVERIFY(robotProgram.waitForStarted());
    // The child waits for replies from a server living in this process, so the test polls the
    // process state. QProcess::waitForFinished() would block here without running the event loop.
    QVERIFY(waitFor([&] { return robotProgram.state() == QProcess::NotRunning; }, 60000));
    const QByteArray output = robotProgram.readAllStandardOutput();
    // On failure the message shows the exit code, which tells the step of the program that gave
    // up, followed by its output.
    QVERIFY2(robotProgram.exitCode() == 0, (QByteArray::number(robotProgram.exitCode()) + " " + output).constData());

    // A second of 50 % on both wheels: forward along +x, encoder well past zero.
    const RobotRuntime *r = world.findRobot(0);
    QVERIFY2(r->position.x() - start.x() > 100, qPrintable(QString::number(r->position.x() - start.x())));
    QVERIFY2(std::abs(r->position.y() - start.y()) < 5, qPrintable(QString::number(r->position.y() - start.y())));
    // Ports run from A to D, so index 1 is port B, one of the two that the program stopped.
    QVERIFY(!r->motors[1].busy && r->motors[1].power == 0);
    QVERIFY(output.contains("encoder "));
    // "encoder " is 8 characters long, so mid(8) leaves the number: "encoder 512" gives 512. Text
    // that is no number converts to 0 and fails the check too.
    QVERIFY(output.split('\n').at(0).mid(8).toDouble() > 300);
    QVERIFY(output.contains(QString("error Моторный порт должен быть от A до D.").toUtf8()));
}

void EndToEndTest::platformCommandsOverTheServer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A null text makes compile() copy the named file instead.
    QVERIFY(compile(dir, nullptr, QStringLiteral(KV_SOURCE_DIR "/tests/simulation/programs/platform_commands.cpp")));

    QJsonObject vex = platform::vexRobot(1, {{"x", 500}});
    // This is a copy of the array, so the changes below reach the robot only through the insert()
    // that puts it back.
    QJsonArray sensors = vex.value("sensors").toArray();
    sensors.append(QJsonObject{
        {"port", 3}, {"type", "color"}, {"vexDevice", "vision"}, {"direction", "forward"}, {"x", 0}, {"y", 0}});
    sensors.removeAt(1);
    vex.insert("sensors", sensors);
    QJsonObject quelta = platform::queltaRobot(2, "T2", {{"x", 1500}, {"y", 1500}});
    quelta.insert("sensors", QJsonArray{QJsonObject{{"port", 2}, {"type", "line"}, {"x", 60}, {"y", 0}}});
    World world(platform::services());
    const QJsonArray items{QJsonObject{{"type", "can"}, {"x", 900}, {"y", 1000}, {"color", "#ff0000"}},
                           QJsonObject{{"type", "ball"}, {"x", 1100}, {"y", 1030}, {"color", "#ff2000"}}};
    QVERIFY(world.loadScene(platform::scene({vex, quelta}, {{"items", items}, {"backgroundColor", "#ffffff"}})));
    world.reset();
    SimulationServer server(&world);
    QVERIFY(server.start());
    QCOMPARE(&server.commands(), world.commandSet());

    QProcess program;
    // setProcessEnvironment() replaces the whole environment, so the new variables are added to
    // the inherited ones rather than set alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELLAMY_HOST", "127.0.0.1");
    env.insert("PELLAMY_PORT", QString::number(server.port()));
    env.insert("PELLAMY_TOKEN", server.token());
    program.setProcessEnvironment(env);
    program.start(dir.filePath("robot"), {"1", "2"});
    QVERIFY(program.waitForStarted());
    QVERIFY(waitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(program.exitCode(), 0);
    // Dropping empty parts removes the piece after the final newline. An empty value still keeps
    // its line, because the line starts with "1 ".
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    // Lists and maps come back as compact JSON, the same as the world's own
    // answers; the motor commands took effect on both robots.
    const QString snapshot = platform::json(world.callVexCommand(1, "vex_camera_snapshot", {3, 1}));
    const QString line = platform::json(world.callQueltaCommand(2, "read", {2, "line", QJsonValue::Null}));
    const QString info = platform::json(world.queltaRobotConfig(2));
    const QStringList values{"1", snapshot, "", line, info};
    // Checked first because at(i) below must stay inside the list.
    QCOMPARE(lines.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(lines.at(i), "1 " + values.at(i));
    QVERIFY(snapshot.startsWith("[{\"angle\":0,") && snapshot.count("\"id\":1") == 2);
    // Seven sensor readings of 100 over the white background set in the scene.
    QCOMPARE(line, QStringLiteral("[100,100,100,100,100,100,100]"));
    QCOMPARE(world.findRobot(1)->motors[0].power, 50.0);
    QCOMPARE(world.findRobot(2)->motors[0].power, 50.0);

    // The Python peer sends the same lines and checks the replies byte for byte.
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    // The last argument carries the same expected values as one compact JSON array.
    python.start("python3",
                 {QStringLiteral(KV_SOURCE_DIR "/tests/simulation/peer_client.py"), "127.0.0.1",
                  QString::number(server.port()), server.token(), "1", "platforms", "2",
                  QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact))});
    QVERIFY(python.waitForStarted());
    QVERIFY(waitFor([&] { return python.state() == QProcess::NotRunning; }, 30000));
    const QByteArray output = python.readAll();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0, output.constData());
}

QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
