// Physics speed: 3000 calls of advance(0.02) (60 model seconds) on the built-in
// line, maze and ring fields with 8 robots each, on a stress field with 200
// walls, 50 balls and 8 robots turning against walls, and on the same with 80
// balls. `x_realtime` is model seconds per wall second (the window needs 32 at
// speed 8), `p99_us` the 99th percentile of one 0.01 s sub-step.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace studio;

namespace {

// Times the physics step of World on five scenes with eight robots each. The scene builders take a
// built-in scene and swap in their own robots, and for the stress scene their own items too. Each
// benchmark hands such a scene and two wheel powers to runField, which loads it into a new World,
// sets the motors and calls advance in a loop, then reports speed and a high percentile as
// counters. Powers go in after loadScene, because they live in the runtime robots and not in the
// scene document.
QJsonObject robotAt(int id, double x, double y, double angle, bool gripper = false)
{
    QJsonObject r = World::defaultEv3Robot(id);
    r.insert("x", x);
    r.insert("y", y);
    r.insert("angle", angle);
    if (gripper)
        r.insert("mechanism", QJsonObject{{"type", "gripper"}, {"port", "A"}});
    return r;
}

QJsonObject lineScene()
{
    QJsonObject s = World::builtInScene("line");
    QJsonArray robots;
    // i % 4 picks the column and i / 4 the row: robot 5 stands at (600, 1200) with angle 20.
    for (int i = 0; i < 8; ++i)
        robots.append(robotAt(i, 400 + 200 * (i % 4), 300 + 900 * (i / 4), i % 2 ? 20 : -20));
    s.insert("robots", robots);
    return s;
}

QJsonObject mazeScene()
{
    QJsonObject s = World::builtInScene("maze");
    QJsonArray robots;
    // Each one faces a wall a short way ahead and keeps pushing into it.
    const double poses[8][3] = {{250, 250, 180},  {450, 400, 0},  {800, 300, 180},  {900, 700, 0},
                                {1300, 400, 180}, {1400, 900, 0}, {1900, 500, 180}, {2100, 1300, 0}};
    for (int i = 0; i < 8; ++i)
        robots.append(robotAt(i, poses[i][0], poses[i][1], poses[i][2] + 10 * (i % 3)));
    s.insert("robots", robots);
    return s;
}

QJsonObject ringScene()
{
    QJsonObject s = World::builtInScene("ring");
    QJsonArray robots;
    for (int i = 0; i < 8; ++i) {
        // On a circle outside the cans, each facing the can ahead of it.
        const double a = i * M_PI / 4;
        // Adding 180 to the polar angle turns the robot towards the centre: robot 2 stands at
        // (1200, 1500) with angle 270.
        robots.append(robotAt(i, 1200 + 700 * std::cos(a), 800 + 700 * std::sin(a), a * 180 / M_PI + 180, true));
    }
    s.insert("robots", robots);
    return s;
}

QJsonObject stressScene(int balls = 50)
{
    QJsonObject s = World::builtInScene("free");
    QJsonArray items;
    for (int i = 0; i < 200; ++i) {
        // Twenty columns by ten rows: wall 21 falls in column 1, row 1, at (175, 210).
        const double x = 60 + (i % 20) * 115, y = 60 + (i / 20) * 150;
        items.append(
            QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"width", i % 2 ? 60 : 15}, {"height", i % 2 ? 15 : 60}});
    }
    // Ten balls a row up to 50, sixteen a row beyond, five rows.
    const int perRow = balls > 50 ? 16 : 10;
    // Each row spans the same 2300 whatever the count, so balls are 230 apart at ten a row and
    // 143.75 at sixteen.
    for (int i = 0; i < balls; ++i)
        items.append(QJsonObject{{"type", "ball"},
                                 {"x", 100 + (i % perRow) * 2300.0 / perRow},
                                 {"y", 1000 + (i / perRow) * 110},
                                 {"radius", 25}});
    s.insert("items", items);
    QJsonArray robots;
    for (int i = 0; i < 8; ++i)
        robots.append(robotAt(i, 150 + 280 * i, 230, 30 * i));
    s.insert("robots", robots);
    return s;
}

// Motor 0 is left alone, since runField swings the gripper with it.
void drive(World &world, double left, double right)
{
    for (RobotRuntime &r : world.robots) {
        r.motors[1].power = left;
        r.motors[2].power = right;
    }
}

void runField(benchmark::State &state, const QJsonObject &scene, double left, double right, bool grip, bool kickBalls)
{
    std::vector<double> samples;
    double modelSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        // A new world per iteration, so each run starts from the scene and not from where the last
        // one ended.
        World world(testServices());
        world.loadScene(scene);
        drive(world, left, right);
        if (kickBalls)
            for (int i = 0; i < world.items.size(); ++i)
                world.items[i].velocity = QPointF(std::cos(i) * 400, std::sin(i) * 400);
        samples.clear();
        // Reserved before the clock starts, so push_back does not reallocate inside the timed
        // loop.
        samples.reserve(3000);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3000; ++i) {
            // Every 100 calls, 2 model seconds, the gripper reverses: 40 for calls 0 to 99, -40
            // for 100 to 199.
            if (grip && i % 100 == 0)
                for (RobotRuntime &r : world.robots)
                    r.motors[0].power = (i / 100) % 2 ? -40 : 40;
            const auto t0 = std::chrono::steady_clock::now();
            world.advance(0.02);
            // One call covers two sub-steps, so this is the mean of the pair; a single slow
            // sub-step shows at half its excess.
            samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count()
                              / 2);
        }
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        modelSeconds += world.time();
        benchmark::DoNotOptimize(world.robots);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["x_realtime"] = modelSeconds / wallSeconds;
    // With 3000 samples the index is 2970. The samples are those of the last iteration, while
    // x_realtime sums over all iterations.
    state.counters["p99_us"] = samples.empty() ? 0 : samples[samples.size() * 99 / 100];
}

void BM_Physics_Line(benchmark::State &state)
{
    runField(state, lineScene(), 50, 45, false, false);
}
void BM_Physics_Maze(benchmark::State &state)
{
    runField(state, mazeScene(), 60, 60, false, false);
}
void BM_Physics_Ring(benchmark::State &state)
{
    runField(state, ringScene(), 30, 25, true, false);
}
void BM_Physics_Stress(benchmark::State &state)
{
    runField(state, stressScene(), 40, -40, false, true);
}
void BM_Physics_Balls(benchmark::State &state)
{
    runField(state, stressScene(int(state.range(0))), 40, -40, false, true);
}

} // namespace

BENCHMARK(BM_Physics_Line)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Physics_Maze)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Physics_Ring)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Physics_Stress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Physics_Balls)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(1);
