// A 2D robot worker that makes 20,000 calls, answered through PythonRunner
// (the robot of a World, a command vocabulary answering 1), against a plain
// Python parent answering the same worker over pipes (plain_parent.py).
//
// Counters: throughput = calls per second through PythonRunner / calls per
// second of the plain parent (target >= 0.5); ratio = our time / its time.

#include "TestServices.h"
#include "connections/PythonRunner.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>

using namespace studio;

namespace {

constexpr int kCalls = 20000;

QString program()
{
    return QStringLiteral("import kelvaris\nfor i in range(%1):\n    kelvaris.call('read', 1, 'light')\n").arg(kCalls);
}

double runnerSeconds()
{
    World world(testServices());
    QJsonObject robot = World::defaultEv3Robot(1);
    robot.remove("sensors");
    robot.insert("platform", "quelta");
    QJsonObject scene = World::builtInScene(QStringLiteral("free"));
    scene.insert("robots", QJsonArray{robot});
    world.loadScene(scene);
    PythonRunner runner(&world);
    RobotCommandApi api;
    api.quelta = [](int, const QString &, const QJsonArray &, QString *) { return QJsonValue(1); };
    api.queltaRobotConfig = [](int) { return QJsonObject(); };
    runner.setCommandApi(api);
    QEventLoop loop;
    QObject::connect(&runner, &PythonRunner::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (!runner.start(1, "bench.py", program()))
        return -1;
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

double plainSeconds()
{
    QProcess parent;
    parent.start("/usr/bin/python3",
                 {KV_SOURCE_DIR "/bench/connections/plain_parent.py",
                  QCoreApplication::applicationDirPath() + "/runtime/quelta/simulator/robot_worker.py", program()});
    parent.waitForFinished(120000);
    return parent.readAllStandardOutput().trimmed().toDouble();
}

void BM_WorkerCalls(benchmark::State &state)
{
    QSettings().setValue("tools/python", "/usr/bin/python3");
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        ours = runnerSeconds();
        plain = plainSeconds();
    }
    state.counters["throughput"] = (kCalls / ours) / (kCalls / plain);
    state.counters["ratio"] = ours / plain;
    state.counters["calls_per_s"] = kCalls / ours;
}
BENCHMARK(BM_WorkerCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("KelvarisBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
