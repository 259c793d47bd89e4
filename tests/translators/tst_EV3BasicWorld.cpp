// A translated BASIC program built like the desktop build does (runtime.cpp,
// launcher.cpp with the robot client compiled in) runs in the 2D world over the command server.

#include "translators/EV3BasicCompiler.h"

#include "BasicPrograms.h"

#include "RobotProgramEnvironment.h"
#include "TestServices.h"
#include "simulation/SimulationServer.h"

#include "../simulation/SimulationFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace studio;
using namespace fixture;

namespace {

bool run(const QStringList &arguments, QString *log)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("g++"), arguments);
    const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *log += QString::fromUtf8(p.readAll());
    return ok;
}

} // namespace

class EV3BasicWorldTest : public QObject
{
    Q_OBJECT

private slots:
    void moveLeavesEncoders()
    {
        World world(testServices());
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        QVERIFY(runInWorld(world, "Motor.ResetCount(\"BC\")\nMotor.Move(\"BC\", 50, 360, \"True\")\n"
                                  "Assert.Less(Math.Abs(Motor.GetCount(\"B\") - 360), 3, \"encoder B\")\n"));
        const RobotRuntime *r = world.findRobot(0);
        QVERIFY2(std::abs(r->motors[1].encoder - 360) <= 2, qPrintable(QString::number(r->motors[1].encoder)));
        QVERIFY2(std::abs(r->motors[2].encoder - 360) <= 2, qPrintable(QString::number(r->motors[2].encoder)));
    }

    void selfCheckingProgram()
    {
        World world(testServices());
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        QVERIFY(runInWorld(world, QByteArray(selfChecking)));
    }

private:
    // Translates, builds and runs the program against the world; true when it exits 0.
    bool runInWorld(World &world, const QByteArray &basic)
    {
        QTemporaryDir dir;
        QFile source(dir.filePath("program.bas"));
        if (!source.open(QIODevice::WriteOnly))
            return false;
        source.write(basic);
        source.close();
        QString error;
        const QString program = EV3BasicCompiler::translate(source.fileName(), dir.path(), QJsonObject{}, &error);
        if (program.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        const QString runtime = QStringLiteral(KV_SOURCE_DIR "/runtime");
        QString log;
        if (!run({"-std=c++17", "-O1", "-Dmain=ev3_user_main", "-I" + runtime, "-c", program, "-o",
                  dir.filePath("program.o")},
                 &log)
            || !run({"-std=c++17", "-O1", "-I" + runtime, "-I" + runtime + "/sim-client", dir.filePath("program.o"),
                     runtime + "/runtime.cpp", runtime + "/launcher.cpp", "-pthread", "-o", dir.filePath("robot")},
                    &log)) {
            qWarning("%s", qPrintable(log));
            return false;
        }
        SimulationServer server(&world);
        if (!server.start())
            return false;
        QTimer clock;
        connect(&clock, &QTimer::timeout, &world, [&world] { world.advance(0.01); });
        clock.start(2);
        QProcess robotProgram;
        robotProgram.setProcessEnvironment(
            robotProgramEnvironment(server.port(), server.token(), 0, dir.filePath("config.json"), dir.path(), dir.path()));
        robotProgram.setProcessChannelMode(QProcess::MergedChannels);
        robotProgram.start(dir.filePath("robot"), {});
        if (!robotProgram.waitForStarted())
            return false;
        const bool ended = waitFor([&] { return robotProgram.state() == QProcess::NotRunning; }, 60000);
        clock.stop();
        const QByteArray output = robotProgram.readAll();
        if (!ended || robotProgram.exitStatus() != QProcess::NormalExit || robotProgram.exitCode() != 0) {
            qWarning("exit %d: %s", robotProgram.exitCode(), output.constData());
            if (!ended) {
                robotProgram.kill();
                robotProgram.waitForFinished();
            }
            return false;
        }
        return true;
    }
};

QTEST_MAIN(EV3BasicWorldTest)
#include "tst_EV3BasicWorld.moc"
