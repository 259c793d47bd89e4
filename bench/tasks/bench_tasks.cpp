// Cost of one judging call (World::evaluateTask) for typical tasks, against
// the lockstep budget: up to 16 calls in a 1 ms tick. `ratio` is
// 16 x (time of one call) / 1 ms; the target is at most 0.3.

#include "TestServices.h"
#include "tasks/CompetitionRules.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"
#include "world/TaskEngineState.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

using studio::TaskEngine;
using studio::World;

namespace {

// Builds task scenes as JSON, from a handful of nodes to 6000, and times how long judging them
// takes. The scene makers place zones, cans, walls, balls and robots in a built-in scene and
// attach a task or course rules. judge() loads such a scene into a World, makes one untimed call
// and then times evaluateTask, moving the robots between calls if asked. engineOnly() leaves the
// world out of the loop and runs TaskEngine::evaluate on one snapshot. The BM_ functions pair a
// scene with one of these two, except the first two, which time a single world operation.
QJsonObject zone(const QString &id, double x, double y, double size)
{
    return QJsonObject{{"type", "zone"}, {"id", id},      {"kind", "rectangle"}, {"x", x},
                       {"y", y},         {"width", size}, {"height", size}};
}

// Only robots, items and task are replaced; the other entries of the built-in scene stay as they
// are.
QJsonObject baseScene(const QJsonArray &items, const QJsonObject &task)
{
    QJsonObject robot = World::defaultEv3Robot(0);
    // The robot starts clear of the zones: even with 56 of them the last column ends at 100 + 7 *
    // 250 + 200 = 2050 and the last row at 100 + 6 * 250 + 200 = 1800, both short of 3000.
    robot.insert("x", 3000);
    robot.insert("y", 3000);
    QJsonObject scene = World::builtInScene("line");
    scene.insert("robots", QJsonArray{robot});
    scene.insert("items", items);
    scene.insert("task", task);
    return scene;
}

// Squares of 200 on a grid of 8 columns with a pitch of 250, so neighbours are 50 apart. Ids count
// from 1 but cells from 0: Z10 has i = 9, column 1 and row 1, and so starts at (350, 350).
QJsonArray zones(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(zone(QStringLiteral("Z%1").arg(i + 1), 100 + (i % 8) * 250, 100 + (i / 8) * 250, 200));
    return items;
}

QJsonObject finishScene()
{
    // The four zones end at y = 300 and the cans stand at y = 1500, so no can starts inside a
    // zone.
    QJsonArray items = zones(4);
    for (int i = 0; i < 6; ++i)
        items.append(QJsonObject{{"type", "can"}, {"x", 500 + 80 * i}, {"y", 1500}});
    return baseScene(items, QJsonObject{{"kind", "finish"}, {"finishZone", "Z1"}});
}

// Turns builder steps into a task in two rounds: the steps name zones and groups, so they are
// built against a scene that already holds the items, and the same scene is then made again with
// the finished task in it. A builder error ends the program, so a half-built task is not timed.
QJsonObject builtScene(const QJsonObject &builder, const QJsonArray &items)
{
    QStringList errors;
    const QJsonObject task = TaskEngine::buildFromSteps(builder, baseScene(items, {}), &errors);
    if (!errors.isEmpty())
        qFatal("builder: %s", qPrintable(errors.join('\n')));
    return baseScene(items, task);
}

QJsonObject workedExampleScene()
{
    const QJsonObject builder{
        {"title", "Пример"},
        {"order", "sequence"},
        {"limit", 90},
        {"timeout", "fail"},
        {"finish", QJsonObject{{"mode", "all"}}},
        {"steps",
         QJsonArray{
             QJsonObject{{"type", "reach"}, {"robot", "robot1"}, {"region", "Z1"}, {"points", 10}},
             QJsonObject{{"type", "stop"}, {"robot", "robot1"}, {"region", "Z2"}, {"seconds", 2}, {"points", 5}}}},
        {"violations", QJsonArray{QJsonObject{{"robot", "robot1"}, {"region", "Z3"}, {"penalty", 5}}}}};
    // Three zones are needed because the two steps and the violation each name their own.
    return builtScene(builder, zones(3));
}

// 56 reach steps over 56 zones and 4 deliver steps over 20 cans, in any
// order so that every step is evaluated at every call.
QJsonObject sixtyStepScene()
{
    QJsonArray items = zones(56);
    // Two rows of ten cans at y = 2200 and 2300, below the last zone row, which ends at 1800, so
    // nothing is delivered at the start. The deliver steps ask for 4 * 5 = 20 cans in all, as many
    // as there are.
    for (int i = 0; i < 20; ++i)
        items.append(QJsonObject{{"type", "can"}, {"x", 150 + 100 * (i % 10)}, {"y", 2200 + 100 * (i / 10)}});
    QJsonArray steps;
    for (int i = 0; i < 56; ++i)
        steps.append(QJsonObject{{"type", "reach"}, {"region", QStringLiteral("Z%1").arg(i + 1)}, {"points", 1}});
    for (int i = 0; i < 4; ++i)
        steps.append(QJsonObject{{"type", "deliver"},
                                 {"region", QStringLiteral("Z%1").arg(i + 1)},
                                 {"group", "can"},
                                 {"count", 5},
                                 {"points", 2}});
    const QJsonObject builder{{"title", "60 этапов"},
                              {"order", "any"},
                              {"limit", 0},
                              {"finish", QJsonObject{{"mode", "all"}}},
                              {"steps", steps}};
    return builtScene(builder, items);
}

// A constraint over 1999 comparisons of the robot's state: 6000 nodes, all
// evaluated at every call.
QJsonObject largeTreeScene()
{
    QJsonArray checks;
    // Each comparison adds three nodes: the "greater", the state it reads and the number. The
    // robot's x of 3000 is above -i for every i from 0 to 1998, so all comparisons hold and none
    // of them breaks the constraint.
    for (int i = 0; i < 1999; ++i)
        checks.append(TaskEngine::makeNode(
            "greater", {},
            QJsonArray{TaskEngine::makeNode("objectState", {{"object", "robot1.x"}}), TaskEngine::numberNode(-i)}));
    // The count so far is 1999 * 3 = 5997 plus the constraint itself; these two constants bring it
    // to 6000.
    checks.append(TaskEngine::makeNode("bool", {{"value", true}}));
    checks.append(TaskEngine::makeNode("bool", {{"value", true}}));
    const QJsonArray nodes{TaskEngine::makeNode("constraint", {}, checks)};
    const QJsonObject task{{"nodes", nodes}};
    // The task is checked against a scene without it, as it is passed separately. A non-empty
    // result ends the program before anything is timed.
    if (!TaskEngine::validate(task, baseScene({}, {})).isEmpty())
        qFatal("tree does not validate");
    return baseScene({}, task);
}

// ---- Course and tennis referees ------------------------------------------

QJsonObject squareRobot(int id, double x, double y, double angle = 0)
{
    QJsonObject robot = World::defaultEv3Robot(id);
    robot.insert("x", x);
    robot.insert("y", y);
    robot.insert("angle", angle);
    // A fixed square body and an empty sensor list replace the defaults, so the referee scenes do
    // not depend on the default robot's size or sensors.
    robot.insert("bodyLength", 100);
    robot.insert("bodyWidth", 100);
    robot.insert("sensors", QJsonArray());
    return robot;
}

// The counterpart of baseScene for the referees: the settings go under "courseRules" and no task
// is written here, so a scene that needs one has to add it afterwards.
QJsonObject courseScene(const QJsonArray &robots, const QJsonArray &items, const QJsonObject &rules)
{
    QJsonObject scene = World::builtInScene("free");
    scene.insert("robots", robots);
    scene.insert("items", items);
    scene.insert("courseRules", rules);
    return scene;
}

// 28 tile zones (4 rows of 7), the robot on the first, 3 victims in the room.
QJsonObject rescueScene()
{
    QJsonArray items;
    QJsonArray tiles;
    QJsonArray tileZones;
    // The pitch equals the zone size, so the tiles touch and cover x from 1000 to 3100 and y from
    // 1000 to 2200. The same k gives the zone id, the tile's node and the place in tileZones,
    // which keeps the three in step; k = 9 is column 2, row 1, at (1600, 1300).
    for (int k = 0; k < 28; ++k) {
        items.append(zone(QStringLiteral("tile-%1").arg(k), 1000 + (k % 7) * 300, 1000 + (k / 7) * 300, 300));
        // Every fourth tile from 0 to 24 is a checkpoint, 7 in all, among them the one under the
        // robot; the other 21 are obstacles.
        tiles.append(QJsonObject{{"node", k}, {"type", k % 4 == 0 ? "checkpoint" : "obstacle"}});
        tileZones.append(QStringLiteral("tile-%1").arg(k));
    }
    // The victims stand beyond the tiles, at x = 4000, 4300 and 4600. Their ids must match those
    // listed under "victims" in the rules below.
    for (int v = 0; v < 3; ++v)
        items.append(QJsonObject{{"type", "can"},
                                 {"id", QStringLiteral("victim%1").arg(v)},
                                 {"x", 4000 + 300 * v},
                                 {"y", 3500},
                                 {"radius", 33}});
    const QJsonObject rules{{"type", "rescue"},
                            {"rescue", true},
                            {"limit", 300},
                            {"tiles", tiles},
                            {"victims", QJsonArray{QJsonObject{{"id", "victim0"}, {"live", true}},
                                                   QJsonObject{{"id", "victim1"}, {"live", true}},
                                                   QJsonObject{{"id", "victim2"}, {"live", false}}}},
                            {"liveZone", QJsonArray{160, 110, 70, 70}},
                            {"deadZone", QJsonArray{570, 110, 70, 70}},
                            {"zoneBindings", QJsonObject{{"tileZones", tileZones}}}};
    return courseScene({squareRobot(0, 1150, 1150)}, items, rules);
}

// A "5.3" relay on a line, both robots in the transfer zone, the baton on its mark.
QJsonObject relayScene()
{
    const QJsonArray items{QJsonObject{{"type", "ball"}, {"id", "baton"}, {"x", 1015}, {"y", 1200}, {"radius", 20}}};
    // Rule coordinates are a tenth of scene coordinates. The transfer rectangle spans x from 100
    // to 300 and y from 100 to 140, and the robots at (1500, 1200) and (2500, 1200) fall in it as
    // (150, 120) and (250, 120).
    const QJsonObject rules{{"type", "relay"},
                            {"relay", true},
                            {"relayVersion", "5.3"},
                            {"baton", "baton"},
                            {"line", true},
                            {"centerline", QJsonArray{QJsonArray{100, 120}, QJsonArray{700, 120}, QJsonArray{700, 400},
                                                      QJsonArray{100, 400}}},
                            {"route", QJsonArray{QJsonArray{700, 120, 30}, QJsonArray{700, 400, 30}}},
                            {"transfer", QJsonObject{{"rect", QJsonArray{100, 100, 200, 40}}}}};
    return courseScene({squareRobot(1, 1500, 1200), squareRobot(2, 2500, 1200)}, items, rules);
}

// A rally lap with 40 boards, a route and a stop line.
QJsonObject rallyScene()
{
    QJsonArray items;
    // Integer division pairs the boards: k = 0 and 1 share x = 500, k = 2 and 3 share x = 850.
    // Even boards lie at y = 2000 and odd ones at 800, giving two unbroken walls of 20 boards from
    // x = 500 to 7500.
    for (int k = 0; k < 40; ++k) {
        const double x = 500 + (k / 2) * 350;
        const double y = k % 2 ? 800 : 2000;
        items.append(QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"x2", x + 350}, {"y2", y}});
    }
    // The finish lies between the walls but far from the robot's start at x = 1000, so the lap is
    // still open while it is judged.
    items.append(zone("finish", 7000, 1200, 400));
    // The route and the stop point lie at y = 140, which is 1400 in the scene: midway between the
    // walls and level with the robot.
    const QJsonObject rules{{"type", "rallyCircle"},
                            {"car", true},
                            {"limit", 180},
                            {"route", QJsonArray{QJsonArray{300, 140, 50}, QJsonArray{600, 140, 50}}},
                            {"stop", QJsonObject{{"point", QJsonArray{400, 140}}, {"heading", 0}, {"half", 60}}},
                            {"zoneBindings", QJsonObject{{"finish", "finish"}}}};
    return courseScene({squareRobot(0, 1000, 1400)}, items, rules);
}

// The tennis set-up: two robots at their end lines, three balls a half.
QJsonObject tennisScene()
{
    // These lengths are in tenths of scene coordinates and are multiplied by 10 when stored: yLeft
    // is 269.65 and yRight 230.35, so the robots stand at y = 2696.5 and 2303.5.
    const double yLeft = 200 + 72.5 - 2.85;
    const double yRight = 200 + 27.5 + 2.85;
    // A gap of 10 between balls plus one ball radius on either side, 15.7 in all; the 2.85 must
    // agree with the radius of 28.5 given to the balls.
    const double pitch = 10 + 2 * 2.85;
    QJsonArray items;
    // The left row counts back from yLeft, giving 238.25, 253.95 and 269.65. The right row counts
    // up from yRight, giving 230.35, 246.05 and 261.75, which is the left row turned half round
    // about (400, 250).
    for (int k = 0; k < 3; ++k)
        items.append(QJsonObject{
            {"type", "ball"}, {"x", (387.5 - 5.35) * 10}, {"y", (yLeft - (2 - k) * pitch) * 10}, {"radius", 28.5}});
    for (int k = 0; k < 3; ++k)
        items.append(QJsonObject{
            {"type", "ball"}, {"x", (412.5 + 5.35) * 10}, {"y", (yRight + k * pitch) * 10}, {"radius", 28.5}});
    QJsonObject scene =
        courseScene({squareRobot(0, 3050, yLeft * 10), squareRobot(1, 4950, yRight * 10, 180)}, items, {});
    // The course rules stay an empty object; tennis is chosen by the task kind instead.
    scene.insert("task", QJsonObject{{"kind", "tennis"}});
    return scene;
}

// `moving`: before each call the model time advances by 1 ms and every robot
// moves by 0.6 mm and turns by 0.01 degrees (back and forth, so it stays at
// its start), as in a run: nothing that depends on the time or a pose is the
// same as at the last call. After 50 s (short of the tennis set's 60 s, the
// shortest limit here) the time goes back to 1 s, where the referee starts
// a new attempt, so a long run of calls never judges a finished attempt.
void judge(benchmark::State &state, const QJsonObject &scene, bool competition = false, bool moving = false)
{
    // The judge is chosen here, before the World is built from these services: the competition
    // rules, or a plain TaskJudge wrapped in a factory.
    studio::Services services = studio::testServices();
    if (competition)
        studio::installCompetitionRules(services);
    else
        services.judgeFactory = studio::makeWorldJudgeFactory(std::make_shared<studio::TaskJudge>());
    World world(services);
    QString error;
    if (!world.loadScene(scene, &error))
        qFatal("scene: %s", qPrintable(error));
    // The first call is left out of the timing, so what is set up only on a first evaluation does
    // not raise the mean. The time of 1 s is also the one the loop goes back to.
    world.simulationTime = 1.0;
    world.evaluateTask();
    long long calls = 0;
    // A clock of its own, because the counters below need the seconds per call as a number.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (moving) {
            world.simulationTime = world.simulationTime >= 50 ? 1.0 : world.simulationTime + 0.001;
            // Even calls step forward and odd ones back, so after each pair a robot is at its
            // start again, apart from rounding.
            const double sign = (calls++ % 2) ? -1 : 1;
            for (studio::RobotRuntime &r : world.robots) {
                // The pose is written straight into the world's robots without a simulation step,
                // so the loop times judging and not physics. This small update is part of the
                // measured time.
                r.position += QPointF(0.6 * sign, 0);
                r.angle += 0.01 * sign;
            }
        }
        world.evaluateTask();
        benchmark::DoNotOptimize(world.taskResult);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perCall = seconds / double(state.iterations());
    state.counters["us_per_call"] = perCall * 1e6;
    // For example, 10 us per call gives 16 * 10e-6 / 1e-3 = 0.16; the target of 0.3 is reached at
    // 18.75 us.
    state.counters["ratio"] = 16 * perCall / 1e-3;
    // A competition attempt that has ended would make the figures meaningless, so anything but
    // "running" is reported as an error. Other tasks only must not have failed. Both checks look
    // at the result of the last call.
    if (world.taskResult.value("status").toString() != "running" && competition)
        state.SkipWithError(qPrintable("not running: " + world.taskResult.value("reason").toString()));
    if (world.taskResult.value("status").toString() == "failed")
        state.SkipWithError(qPrintable(world.taskResult.value("reason").toString()));
}

// The world's own parts of a call, for comparison: its snapshot and one
// robot outline.
void BM_WorldSnapshot(benchmark::State &state)
{
    World world(studio::testServices());
    world.loadScene(workedExampleScene());
    for (auto _ : state)
        benchmark::DoNotOptimize(world.snapshot());
}

void BM_WorldRobotPath(benchmark::State &state)
{
    World world(studio::testServices());
    world.loadScene(workedExampleScene());
    // Taking the first robot needs a scene with at least one, which baseScene provides.
    for (auto _ : state)
        benchmark::DoNotOptimize(world.robotPath(world.robots.first(), QPointF(100, 100), 30));
}

// The rules engine alone on a fixed snapshot (no world costs).
// The rules engine alone over a JSON state (the reference form) or the
// typed state a world keeps.
template <typename EngineState> void engineOnly(benchmark::State &state, const QJsonObject &scene)
{
    // The world serves only to produce the snapshot; it takes no part in the timed loop.
    World world(studio::testServices());
    world.loadScene(scene);
    world.simulationTime = 1.0;
    const QJsonObject snapshot = world.snapshot();
    // The state and the memo live across all calls, as they carry over from one evaluation to the
    // next. The call before the loop fills them, so the loop measures repeated evaluations of
    // unchanged input.
    EngineState engineState;
    const auto memo = TaskEngine::makeMemo(); // what a world's judge keeps
    TaskEngine::evaluate(scene, snapshot, engineState, {}, memo.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(TaskEngine::evaluate(scene, snapshot, engineState, {}, memo.get()));
}

void BM_EngineWorkedExample(benchmark::State &state)
{
    engineOnly<QJsonObject>(state, workedExampleScene());
}
void BM_EngineSixtySteps(benchmark::State &state)
{
    engineOnly<QJsonObject>(state, sixtyStepScene());
}
void BM_EngineLargeTree(benchmark::State &state)
{
    engineOnly<QJsonObject>(state, largeTreeScene());
}
// Here the node count dominates: one constraint with 6000 nodes, against the 60 steps of the scene
// above.
void BM_EngineTypedWorkedExample(benchmark::State &state)
{
    engineOnly<studio::TaskEngineState>(state, workedExampleScene());
}
// Uses the same scene as its JSON counterpart, so the difference between the two is the cost of
// the state's form.
void BM_EngineTypedSixtySteps(benchmark::State &state)
{
    engineOnly<studio::TaskEngineState>(state, sixtyStepScene());
}
void BM_EngineTypedLargeTree(benchmark::State &state)
{
    engineOnly<studio::TaskEngineState>(state, largeTreeScene());
}

// With the default arguments the plain task judge is used and time and poses stand still.
void BM_FinishTask(benchmark::State &state)
{
    judge(state, finishScene());
}
void BM_WorkedExample(benchmark::State &state)
{
    judge(state, workedExampleScene());
}
void BM_SixtySteps(benchmark::State &state)
{
    judge(state, sixtyStepScene());
}
void BM_LargeTree(benchmark::State &state)
{
    judge(state, largeTreeScene());
}
// The first flag selects the competition rules, and with them the stricter check that the attempt
// is still running.
void BM_Rescue(benchmark::State &state)
{
    judge(state, rescueScene(), true);
}
void BM_Relay53(benchmark::State &state)
{
    judge(state, relayScene(), true);
}
void BM_Rally(benchmark::State &state)
{
    judge(state, rallyScene(), true);
}
void BM_Tennis(benchmark::State &state)
{
    judge(state, tennisScene(), true);
}
// The second flag changes time and poses before each call; set against the still version, it shows
// how much a judge gains from unchanged input.
void BM_RescueMoving(benchmark::State &state)
{
    judge(state, rescueScene(), true, true);
}
void BM_Relay53Moving(benchmark::State &state)
{
    judge(state, relayScene(), true, true);
}
void BM_RallyMoving(benchmark::State &state)
{
    judge(state, rallyScene(), true, true);
}
void BM_TennisMoving(benchmark::State &state)
{
    judge(state, tennisScene(), true, true);
}

} // namespace

// The unit applies to the reported times only; the counters set in judge() keep their own units.
// The world and engine benchmarks set no ratio.
BENCHMARK(BM_WorldSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldRobotPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FinishTask)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkedExample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixtySteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rescue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Relay53)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rally)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tennis)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RescueMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Relay53Moving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RallyMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TennisMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineWorkedExample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSixtySteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineLargeTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineTypedWorkedExample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineTypedSixtySteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineTypedLargeTree)->Unit(benchmark::kMicrosecond);

// Supplies main(), which runs the benchmarks registered above; --benchmark_filter picks some of
// them by name.
BENCHMARK_MAIN();
