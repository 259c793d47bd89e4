// A robot program compiled at test time against the robot client library,
// run as a child process with the PELLAMY_* environment, drives its robot in
// the world through the command server.

#include "TestServices.h"
#include "simulation/SimulationServer.h"

#include "SimulationFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace studio;
using namespace fixture;

namespace {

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

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void compiledProgramDrivesTheRobot();
};

void EndToEndTest::compiledProgramDrivesTheRobot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile source(dir.filePath("robot.cpp"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(program);
    source.close();
    const QString client = QStringLiteral(KV_SOURCE_DIR "/runtime/sim-client");
    QProcess compiler;
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start("g++", {"-std=c++17", "-O1", "-I" + client, source.fileName(), client + "/SimClient.cpp", "-o",
                           dir.filePath("robot")});
    QVERIFY(compiler.waitForFinished(120000));
    QVERIFY2(compiler.exitCode() == 0, compiler.readAll().constData());

    World world(testServices());
    QVERIFY(world.loadScene(scene({robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
    world.reset();
    SimulationServer server(&world);
    QVERIFY(server.start());
    const QPointF start = world.findRobot(0)->position;

    // The simulation clock: 10 ms of model time every 2 ms.
    QTimer clock;
    connect(&clock, &QTimer::timeout, &world, [&world] { world.advance(0.01); });
    clock.start(2);

    QProcess robotProgram;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELLAMY_HOST", "127.0.0.1");
    env.insert("PELLAMY_PORT", QString::number(server.port()));
    env.insert("PELLAMY_TOKEN", server.token());
    env.insert("PELLAMY_ROBOT", "0");
    env.insert("PELLAMY_CONFIG", dir.filePath("config.json"));
    env.insert("PELLAMY_ASSET_DIR", dir.path());
    env.insert("PELLAMY_DATA_DIR", dir.path());
    robotProgram.setProcessEnvironment(env);
    robotProgram.start(dir.filePath("robot"), {});
    QVERIFY(robotProgram.waitForStarted());
    QVERIFY(waitFor([&] { return robotProgram.state() == QProcess::NotRunning; }, 60000));
    clock.stop();
    const QByteArray output = robotProgram.readAllStandardOutput();
    QVERIFY2(robotProgram.exitCode() == 0, (QByteArray::number(robotProgram.exitCode()) + " " + output).constData());

    // A second of 50 % on both wheels: forward along +x, encoder well past zero.
    const RobotRuntime *r = world.findRobot(0);
    QVERIFY2(r->position.x() - start.x() > 100, qPrintable(QString::number(r->position.x() - start.x())));
    QVERIFY2(std::abs(r->position.y() - start.y()) < 5, qPrintable(QString::number(r->position.y() - start.y())));
    QVERIFY(!r->motors[1].busy && r->motors[1].power == 0);
    QVERIFY(output.contains("encoder "));
    QVERIFY(output.split('\n').at(0).mid(8).toDouble() > 300);
    QVERIFY(output.contains(QString("error Моторный порт должен быть от A до D.").toUtf8()));
}

QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
