// The platform command sets' speed: the telemetry of 8 robots with 4 sensors
// each on every platform (EV3, SPIKE, Quelta, VEX IQ) with the studio's
// sensor models, and one lockstep tick of the Python runner's polling for 8
// robots (Quelta "read" light on 8 ports, SPIKE "motor.status" on 6 ports,
// VEX "vex_sensor" distance on 4 ports). Each round first changes the world
// (a small turn of every robot; for polling a 1 ms step, not timed), so no
// reading is served from a cache. `ratio` is the timed part over its budget:
// telemetry over a 16.7 ms frame (target ≤ 0.06), polling over the 1 ms
// tick (target ≤ 0.25).

#include "TestServices.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "world/World.h"

#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

using namespace studio;

namespace {

// Selects both the robot that robot() builds and the command that polling() sends to it.
enum class Kind { Ev3, Spike, Quelta, Vex };

// Replaces three of the test services with the platform versions. Each call makes a new
// PlatformSensorModels, so two worlds built from separate calls do not share one.
Services platformServices()
{
    Services s = testServices();
    s.commandSetFactory = robotCommandSetFactory();
    s.sensorModels = std::make_shared<PlatformSensorModels>();
    s.queltaLineReader = queltaLineReader;
    return s;
}

// Sensors share x 60 and angle 0 and differ in y, so they sit side by side across the robot; a
// direction is passed just for those that do not look down.
QJsonObject sensor(int port, const char *type, double y, const char *direction = "down")
{
    return QJsonObject{{"port", port}, {"type", type}, {"x", 60}, {"y", y}, {"angle", 0}, {"direction", direction}};
}

// Robot i of a platform; `polling` gives the polling set's devices.
QJsonObject robot(Kind kind, int i, bool polling)
{
    QJsonObject r;
    switch (kind) {
    case Kind::Ev3: r = World::defaultEv3Robot(i); break;
    case Kind::Spike:
        // The SPIKE robot starts as the default EV3 robot; keys that are not overwritten below
        // keep their EV3 values.
        r = World::defaultEv3Robot(i);
        r.insert("controller", "SPIKE");
        r.insert("leftPort", "A");
        r.insert("rightPort", "B");
        // Polling asks a SPIKE robot for motor status alone, so it needs no sensors.
        if (polling) {
            r.insert("sensors", QJsonArray());
        } else {
            r.insert("motorTypes", QJsonObject{{"A", "large"}, {"B", "large"}});
            r.insert("sensors", QJsonArray{sensor(3, "color", -20), sensor(4, "ultrasonic", 0, "forward"),
                                           sensor(5, "touch", 10), sensor(6, "color", 20)});
        }
        break;
    case Kind::Quelta: {
        r = createQueltaRobot("T3", "t2-standard", i);
        QJsonArray sensors;
        if (polling) {
            // Eight light sensors 10 apart: port 1 lies at y -25 and port 8 at y 45.
            for (int p = 1; p <= 8; ++p)
                sensors.append(sensor(p, "light", -35 + 10 * p));
        } else {
            sensors = {sensor(1, "light", -20), sensor(2, "color", 0), sensor(3, "sonar", 0, "forward"),
                       sensor(4, "line", 10)};
        }
        r.insert("sensors", sensors);
        break;
    }
    case Kind::Vex: {
        r = vexStandardRobot("IQ2", i);
        QJsonArray sensors = r.value("sensors").toArray();
        // Copied from the third entry of the standard robot's list, so it depends on that list's
        // order. It must be read before the list is emptied for polling.
        QJsonObject distance = sensors.at(2).toObject();
        if (polling)
            sensors = QJsonArray();
        // Polling replaces the list with distance sensors on ports 7 to 10, the ports that
        // polling() asks for; telemetry keeps the standard sensors and adds one on port 11.
        for (const int port : polling ? QList<int>{7, 8, 9, 10} : QList<int>{11}) {
            distance.insert("port", port);
            // Spreads the copies 6 apart: port 7 gives -30, port 10 gives -12 and port 11 gives
            // -6.
            distance.insert("y", -30 + 6 * port - 42);
            sensors.append(distance);
        }
        r.insert("sensors", sensors);
        break;
    }
    }
    // Written after the switch so that these values replace the platform defaults. The id must
    // equal the index, because the benchmarks address robots as 0 to 7.
    r.insert("id", i);
    // Four columns 700 apart and two rows 1000 apart: robot 7 lands at x 2450, y 1500 with angle
    // 325.
    r.insert("x", 350 + 700 * (i % 4));
    r.insert("y", 500 + 1000 * (i / 4));
    r.insert("angle", 45 * i + 10);
    return r;
}

// Deals the kinds out in turn. With Quelta, SPIKE and VEX, robots 0, 3 and 6 are Quelta, 1, 4 and
// 7 are SPIKE, and 2 and 5 are VEX.
QJsonObject scene(const QList<Kind> &kinds, bool polling)
{
    QJsonObject s = World::builtInScene(QStringLiteral("line"));
    QJsonArray robots;
    for (int i = 0; i < 8; ++i)
        robots.append(robot(kinds.at(i % kinds.size()), i, polling));
    s.insert("robots", robots);
    QJsonArray items = s.value("items").toArray();
    // Added to the line scene's own items, at an x beyond the last robot column (2450).
    items.append(QJsonObject{{"type", "wall"}, {"x", 2900}, {"y", 0}, {"width", 20}, {"height", 2000}});
    s.insert("items", items);
    return s;
}

// On failure the benchmark is marked as skipped with the loader's message, and the caller must
// return before its timing loop. On success the world is reset, so that runs start from the loaded
// scene.
bool load(World &world, const QList<Kind> &kinds, bool polling, benchmark::State &state)
{
    QString error;
    if (!world.loadScene(scene(kinds, polling), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return false;
    }
    world.reset();
    return true;
}

// Times the telemetry of all eight robots as one sample and reports it as manual time, which
// leaves the turning of the robots out.
void telemetry(benchmark::State &state, Kind kind)
{
    World world(platformServices());
    if (!load(world, {kind}, false, state))
        return;
    // Null readings are counted rather than acted on at once, so the loop stays uniform and the
    // run is rejected after it.
    long nulls = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (RobotRuntime &r : world.robots)
            r.angle += 1e-3;
        const auto start = std::chrono::steady_clock::now();
        for (int id = 0; id < 8; ++id) {
            const QJsonObject values = world.robotTelemetry(id).value("sensorValues").toObject();
            // Walking through the values belongs to the timed part; it also makes use of the
            // result, so the calls cannot be dropped.
            for (const QJsonValue &v : values)
                nulls += v.toObject().value("value").isNull();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    if (nulls)
        state.SkipWithError("a null reading");
    // Mean seconds per round over the frame: 1 ms for all eight robots gives about 0.06.
    state.counters["ratio"] = seconds / double(state.iterations()) / 0.0167;
}

// Sends every robot the commands of its own platform once per round, as a lockstep program would
// within one tick.
void polling(benchmark::State &state, const QList<Kind> &kinds)
{
    World world(platformServices());
    if (!load(world, kinds, true, state))
        return;
    long errors = 0;
    double seconds = 0;
    QString error;
    for (auto _ : state) {
        // Moves the model on before the clock starts, so the step itself is not part of the
        // polling time.
        world.advance(0.001);
        const auto start = std::chrono::steady_clock::now();
        for (int id = 0; id < 8; ++id) {
            // Uses the same modulo as scene(); if the two differed, a robot would get another
            // platform's command.
            switch (kinds.at(id % kinds.size())) {
            case Kind::Quelta:
                for (int port = 1; port <= 8; ++port)
                    benchmark::DoNotOptimize(
                        world.callQueltaCommand(id, "read", {port, "light", QJsonValue::Null}, &error));
                break;
            case Kind::Spike:
                // SPIKE ports are numbered from 0 here, while the Quelta ports above start at 1.
                for (int port = 0; port < 6; ++port)
                    benchmark::DoNotOptimize(world.callSpikeCommand(id, "motor.status", {port}, &error));
                break;
            case Kind::Vex:
                for (int port = 7; port <= 10; ++port)
                    benchmark::DoNotOptimize(world.callVexCommand(id, "vex_sensor", {port, "distance"}, &error));
                break;
            // No polling benchmark is registered for EV3; the case keeps the switch complete.
            case Kind::Ev3: break;
            }
            // Looks at the error text once per robot, after its whole series of ports.
            errors += !error.isEmpty();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    if (errors)
        state.SkipWithError(error.toStdString().c_str());
    // The budget is one 1 ms tick for all eight robots together, so 0.25 means 0.25 ms.
    state.counters["ratio"] = seconds / double(state.iterations()) / 0.001;
}

void BM_Telemetry_Ev3(benchmark::State &state)
{
    telemetry(state, Kind::Ev3);
}
void BM_Telemetry_Spike(benchmark::State &state)
{
    telemetry(state, Kind::Spike);
}
void BM_Telemetry_Quelta(benchmark::State &state)
{
    telemetry(state, Kind::Quelta);
}
void BM_Telemetry_Vex(benchmark::State &state)
{
    telemetry(state, Kind::Vex);
}
void BM_Polling_Quelta(benchmark::State &state)
{
    polling(state, {Kind::Quelta});
}
void BM_Polling_Spike(benchmark::State &state)
{
    polling(state, {Kind::Spike});
}
void BM_Polling_Vex(benchmark::State &state)
{
    polling(state, {Kind::Vex});
}
// One tick sends 50 commands: 3 Quelta robots with 8, 3 SPIKE robots with 6 and 2 VEX robots with
// 4. The runs with a single platform send 64, 48 and 32.
void BM_Polling_Mixed(benchmark::State &state)
{
    polling(state, {Kind::Quelta, Kind::Spike, Kind::Vex});
}

// UseManualTime() makes the library take the values given to SetIterationTime(); without it the
// untimed preparation would count as well.
BENCHMARK(BM_Telemetry_Ev3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Telemetry_Spike)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Telemetry_Quelta)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Telemetry_Vex)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polling_Quelta)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polling_Spike)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polling_Vex)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polling_Mixed)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
