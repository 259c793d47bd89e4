// Cost of a robot's collision outline: robotPolygons + polygonsToPath, as
// the physics calls it every sub-step for each robot. The limit is the
// 10 ms physics step shared by up to eight robots ("ratio" = 8 × t / 10 ms).
#include "devices/CarGeometry.h"
#include "devices/LegoPresets.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"

#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

QJsonObject defaultEv3()
{
    return QJsonObject{{u"id"_s, 0},           {u"wheelDiameter"_s, 56}, {u"track"_s, 120},       {u"bodyWidth"_s, 164},
                       {u"bodyLength"_s, 124}, {u"leftPort"_s, u"B"_s},  {u"rightPort"_s, u"C"_s}};
}

QJsonObject withMechanism(QJsonObject robot, const QJsonObject &mechanism)
{
    robot.insert("mechanism"_L1, mechanism);
    return robot;
}

QJsonObject nxtRobot()
{
    QJsonObject r = defaultEv3();
    const QJsonObject preset = nxtStandardChassis();
    for (auto it = preset.begin(); it != preset.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

QJsonObject carRobot()
{
    QJsonObject r = defaultEv3();
    r.insert("bodyLength"_L1, 311.6);
    r.insert("bodyWidth"_L1, 180);
    r.insert("drive"_L1, defaultCarDrive());
    return r;
}

void outlineCost(benchmark::State &state, const QJsonObject &robot, double steering, double mechanismAngle)
{
    // Warm the jaw-span cache as a running simulation would.
    benchmark::DoNotOptimize(polygonsToPath(robotPolygons(robot, steering, mechanismAngle, 0)));
    qint64 calls = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainterPath path = polygonsToPath(robotPolygons(robot, steering, mechanismAngle, 0));
        benchmark::DoNotOptimize(path);
        ++calls;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count()
                      / double(std::max<qint64>(1, calls));
    state.counters["ns_per_call"] = ns;
    state.counters["ratio"] = 8 * ns / 10e6;
}

void BM_DefaultEv3(benchmark::State &s)
{
    outlineCost(s, defaultEv3(), 0, 0);
}
void BM_DefaultEv3Gripper(benchmark::State &s)
{
    outlineCost(s, withMechanism(defaultEv3(), {{u"type"_s, u"gripper"_s}}), 0, 30);
}
void BM_NxtArtworkKicker(benchmark::State &s)
{
    outlineCost(s, withMechanism(nxtRobot(), {{u"type"_s, u"kicker"_s}, {u"lengthPreset"_s, u"long"_s}}), 0, 20);
}
void BM_NxtArtworkForkOfBeams(benchmark::State &s)
{
    outlineCost(s, withMechanism(nxtRobot(), {{u"shape"_s, u"medium"_s}}), 0, 0);
}
void BM_CarSteering(benchmark::State &s)
{
    outlineCost(s, withMechanism(carRobot(), {{u"type"_s, u"gripper"_s}}), 20, 10);
}
void BM_QueltaStandardClaw(benchmark::State &s)
{
    outlineCost(s, withMechanism(createQueltaRobot(u"T2"_s, u"t2-standard"_s, 0), {{u"shape"_s, u"large"_s}}), 0, 0);
}
void BM_QueltaCarGripper(benchmark::State &s)
{
    outlineCost(
        s, normalizeQueltaRobot(withMechanism(createQueltaRobot(u"T3"_s, u"car"_s, 0), {{u"type"_s, u"gripper"_s}})),
        15, 20);
}
// A new jaw geometry every call: 200 widths in turn outrun the 65-entry table.
void BM_JawSpanMiss(benchmark::State &s)
{
    QList<QJsonObject> grippers;
    for (int i = 0; i < 200; ++i)
        grippers.append(QJsonObject{{u"width"_s, 20 + i * 0.01}});
    qsizetype i = 0;
    for (auto _ : s)
        benchmark::DoNotOptimize(gripperJawSpan(grippers.at(i++ % grippers.size())));
}

// The canvas's call on every paint of a robot without a world record: the
// robot's mechanism read again (arg 0), or two robots' grippers in turn, each
// found in the table by its key (arg 1). "miss_over_hit" compares it with a
// miss timed in the same row.
void BM_JawSpanHit(benchmark::State &s)
{
    const QJsonObject robots[2] = {withMechanism(defaultEv3(), {{u"type"_s, u"gripper"_s}, {u"width"_s, 24}}),
                                   withMechanism(defaultEv3(), {{u"type"_s, u"gripper"_s}, {u"width"_s, 30}})};
    const int kinds = s.range(0) == 0 ? 1 : 2;
    for (const QJsonObject &robot : robots)
        benchmark::DoNotOptimize(gripperJawSpan(robot.value("mechanism"_L1).toObject()));
    qint64 calls = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : s) {
        const QJsonObject mechanism = robots[calls % kinds].value("mechanism"_L1).toObject();
        benchmark::DoNotOptimize(gripperJawSpan(mechanism));
        ++calls;
    }
    const auto end = std::chrono::steady_clock::now();
    const double hit =
        std::chrono::duration<double, std::nano>(end - start).count() / double(std::max<qint64>(1, calls));
    constexpr int misses = 200;
    for (int k = 0; k < misses; ++k)
        benchmark::DoNotOptimize(gripperJawSpan(QJsonObject{{u"width"_s, 40 + k * 0.01}}));
    const double miss =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - end).count() / misses;
    s.counters["ns_per_call"] = hit;
    s.counters["miss_ns"] = miss;
    s.counters["miss_over_hit"] = miss / hit;
}

} // namespace

BENCHMARK(BM_DefaultEv3);
BENCHMARK(BM_DefaultEv3Gripper);
BENCHMARK(BM_NxtArtworkKicker);
BENCHMARK(BM_NxtArtworkForkOfBeams);
BENCHMARK(BM_CarSteering);
BENCHMARK(BM_QueltaStandardClaw);
BENCHMARK(BM_QueltaCarGripper);
BENCHMARK(BM_JawSpanMiss);
BENCHMARK(BM_JawSpanHit)->Arg(0)->Arg(1)->ArgName("read");
BENCHMARK_MAIN();
