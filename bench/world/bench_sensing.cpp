// Distance sensing speed: measureDistance of every robot's ultrasonic sensor
// on the built-in line and maze fields with 8 robots each. `us_per_reading`
// is the wall time of one reading (a five-ray cone); in the moving case every
// robot turns between rounds, so each robot outline is placed anew once a round;
// in the one-turning case only robot 0 turns, as while a user drags one robot.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace studio;

namespace {

QJsonObject sceneWithRobots(const char *name)
{
    QJsonObject s = World::builtInScene(QString::fromLatin1(name));
    QJsonArray robots;
    for (int i = 0; i < 8; ++i) {
        QJsonObject r = World::defaultEv3Robot(i);
        r.insert("x", 300 + 250 * (i % 4));
        r.insert("y", 350 + 700 * (i / 4));
        r.insert("angle", 45 * i + 10);
        robots.append(r);
    }
    s.insert("robots", robots);
    return s;
}

enum class Turning { none, all, one };

void runReadings(benchmark::State &state, const char *sceneName, Turning turning)
{
    World world(testServices());
    world.loadScene(sceneWithRobots(sceneName));
    std::vector<const SensorDesc *> sonars;
    for (const RobotRuntime &r : world.robots)
        for (const SensorDesc &s : world.descOf(r).sensors)
            if (s.type.contains("ultrasonic"))
                sonars.push_back(&s);
    if (sonars.size() != size_t(world.robots.size())) {
        state.SkipWithError("every robot needs one ultrasonic sensor");
        return;
    }
    long readings = 0;
    double sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Moving robots turn a little between rounds, as after a physics step.
        if (turning == Turning::all)
            for (RobotRuntime &r : world.robots)
                r.angle += 1e-3;
        else if (turning == Turning::one)
            world.robots[0].angle += 1e-3;
        for (int i = 0; i < world.robots.size(); ++i) {
            sum += world.measureDistance(world.robots[i], *sonars[size_t(i)], 2550);
            ++readings;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sum);
    state.counters["us_per_reading"] = readings ? 1e6 * seconds / double(readings) : 0;
}

void BM_Sensing_Line(benchmark::State &state)
{
    runReadings(state, "line", Turning::none);
}
void BM_Sensing_Maze(benchmark::State &state)
{
    runReadings(state, "maze", Turning::none);
}
void BM_Sensing_Maze_Moving(benchmark::State &state)
{
    runReadings(state, "maze", Turning::all);
}
void BM_Sensing_Maze_OneTurning(benchmark::State &state)
{
    runReadings(state, "maze", Turning::one);
}

BENCHMARK(BM_Sensing_Line)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sensing_Maze)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sensing_Maze_Moving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sensing_Maze_OneTurning)->Unit(benchmark::kMicrosecond);

} // namespace
