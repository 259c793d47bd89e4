// World costs against the display frame (16.7 ms) and the simulation tick
// (10 ms): a scene update as the field editor does it on every edit, and
// the snapshot the views take after every advance.

#include "TestServices.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "tasks/CompetitionRules.h"
#include "tasks/TaskEngine.h"
#include "world/World.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>

using namespace studio;

namespace {

constexpr double kFrameMs = 16.7;
constexpr double kTickMs = 10.0;

QJsonObject largeField()
{
    QJsonArray items;
    int n = 0;
    for (int i = 0; n < 5000; ++i) {
        const double x = 100 + (i * 37) % 4800, y = 100 + (i * 53) % 4800;
        switch (i % 5) {
        case 0:
            items.append(QJsonObject{{"type", "line"},
                                     {"x", x},
                                     {"y", y},
                                     {"x2", x + 120},
                                     {"y2", y + 40},
                                     {"strokeWidth", 20},
                                     {"color", "#141414"}});
            break;
        case 1:
            items.append(QJsonObject{{"type", "curve"},
                                     {"points", QJsonArray{QJsonArray{x, y}, QJsonArray{x + 50, y - 60},
                                                           QJsonArray{x + 100, y + 60}, QJsonArray{x + 150, y}}},
                                     {"strokeWidth", 15},
                                     {"color", "#202020"}});
            break;
        case 2:
            items.append(
                QJsonObject{{"type", "polygon"},
                            {"points", QJsonArray{QJsonArray{x, y}, QJsonArray{x + 60, y}, QJsonArray{x + 30, y + 50}}},
                            {"fill", "#3366aa"},
                            {"reflectance", 40}});
            break;
        case 3: items.append(QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"width", 80}, {"height", 12}}); break;
        default:
            if (i % 25 == 4)
                items.append(QJsonObject{{"type", "can"}, {"x", x}, {"y", y}});
            else
                items.append(QJsonObject{
                    {"type", "rect"}, {"x", x}, {"y", y}, {"width", 40}, {"height", 30}, {"color", "#aa3333"}});
        }
        ++n;
    }
    QJsonArray robots;
    for (int id = 0; id < 8; ++id)
        robots.append(QJsonObject{{"id", id}, {"x", 300 + 550 * id}, {"y", 4700}});
    return QJsonObject{{"width", 5000}, {"height", 5000}, {"fieldDirt", 30}, {"items", items}, {"robots", robots}};
}

void report(benchmark::State &state, double seconds, double targetMs)
{
    const double ms = 1000.0 * seconds / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["frame_ratio"] = ms / kFrameMs;
    state.counters["tick_ratio"] = ms / kTickMs;
    state.counters["ratio"] = ms / targetMs;
}

void updateScene(benchmark::State &state, const QJsonObject &scene, double targetMs)
{
    World world(testServices());
    QString error;
    if (!world.loadScene(scene, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world.updateScene(scene, nullptr, -1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds, targetMs);
}

// Target: half a frame for the built-in line field.
void BM_UpdateScene_LineField(benchmark::State &state)
{
    updateScene(state, World::builtInScene(QStringLiteral("line")), kFrameMs / 2);
}
BENCHMARK(BM_UpdateScene_LineField)->Unit(benchmark::kMillisecond);

void BM_UpdateScene_Large(benchmark::State &state)
{
    updateScene(state, largeField(), kFrameMs);
}
BENCHMARK(BM_UpdateScene_Large)->Unit(benchmark::kMillisecond)->Iterations(10);

// The studio's own services: the competition judge, the platform sensing
// and command sets, as src/main.cpp installs them.
Services studioServices()
{
    Services s = testServices();
    installCompetitionRules(s);
    s.sensorModels = std::make_shared<PlatformSensorModels>();
    s.queltaLineReader = queltaLineReader;
    s.commandSetFactory = robotCommandSetFactory();
    return s;
}

// The large field with a task: its last item is a finish zone by the first robot.
QJsonObject largeFieldWithTask()
{
    QJsonObject scene = largeField();
    QJsonArray items = scene.value("items").toArray();
    items.replace(items.size() - 1, QJsonObject{{"type", "zone"},
                                                {"id", "finish"},
                                                {"kind", "rectangle"},
                                                {"x", 150},
                                                {"y", 4550},
                                                {"width", 300},
                                                {"height", 300}});
    scene.insert("items", items);
    scene.insert("task", QJsonObject{{"kind", "finish"}, {"finishZone", "finish"}});
    return scene;
}

// One item of the large field (dirt, a task, the studio's services) dragged:
// moved on by 4 mm each time, as the field editor does on a drag, so that no
// cache can hold both states. The first arg is the way: updateScene of the
// edited document (0), World::apply of FieldEdit::moveItem (1) or of
// FieldEdit::replaceItem (2); the second picks the item: a wall, a line, a
// curve, a polygon. Target: a tenth of a frame.
QJsonObject shiftedItem(const QJsonObject &item, double dx)
{
    QJsonObject out = item;
    for (const char *key : {"x", "x2"})
        if (out.value(QLatin1String(key)).isDouble())
            out.insert(QLatin1String(key), out.value(QLatin1String(key)).toDouble() + dx);
    if (out.value("points").isArray()) {
        QJsonArray points;
        for (const QJsonValue &p : out.value("points").toArray())
            points.append(QJsonArray{p.toArray().at(0).toDouble() + dx, p.toArray().at(1).toDouble()});
        out.insert("points", points);
    }
    return out;
}

void BM_Edit_MoveItem(benchmark::State &state)
{
    World world(studioServices());
    QString error;
    const QJsonObject scene = largeFieldWithTask();
    if (!world.loadScene(scene, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // Items 0, 1, 2, 3 are a line, a curve, a polygon, a wall (every fifth from there on).
    const int item = std::array{3, 0, 1, 2}[size_t(state.range(1))];
    const int via = int(state.range(0));
    constexpr double step = 4;
    QJsonArray items = scene.value("items").toArray();
    QJsonObject current = items.at(item).toObject();
    double seconds = 0;
    for (auto _ : state) {
        current = shiftedItem(current, step);
        QJsonObject edited;
        if (via == 0) {
            items.replace(item, current);
            edited = scene;
            edited.insert("items", items);
        }
        const auto start = std::chrono::steady_clock::now();
        if (via == 1)
            benchmark::DoNotOptimize(world.apply(FieldEdit::moveItem(item, QPointF(step, 0))));
        else if (via == 2)
            benchmark::DoNotOptimize(world.apply(FieldEdit::replaceItem(item, current)));
        else
            benchmark::DoNotOptimize(world.updateScene(edited, nullptr, -1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds, kFrameMs / 10);
}
BENCHMARK(BM_Edit_MoveItem)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->ArgNames({"via", "item"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The course fields the catalogue offers, each with its task and course rules.
const char *const kCourseFields[] = {"line-1",          "maze-beginner-1", "maze-return-1", "parking-1",
                                     "rally-1",         "rescue-1",        "ring-1",        "slalom-1",
                                     "travel-junior-1", "travel-senior-1", "twins-1"};

// A course field filled up to 5000 items with the large field's plain items
// (lines, curves, polygons, walls, rectangles, no ids), its task and rules
// kept (task true) or dropped (the peer). With ruleTree the task is the one
// the task panel builds: reach the field's first zone within a minute.
QJsonObject paddedCourseField(const char *name, bool task, bool ruleTree = false)
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/fields/courses/%1.json").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject scene = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray items = scene.value("items").toArray();
    const QJsonArray plain = largeField().value("items").toArray();
    for (qsizetype i = 0; items.size() < 5000; ++i) {
        const QJsonObject item = plain.at(i % plain.size()).toObject();
        if (item.value("type") != QJsonValue("can"))
            items.append(item);
    }
    scene.insert("items", items);
    if (!task) {
        scene.remove("task");
        scene.remove("courseRules");
    } else if (ruleTree) {
        QString zone;
        for (const QJsonValue &v : items)
            if (zone.isEmpty() && v.toObject().value("type") == QJsonValue("zone"))
                zone = v.toObject().value("id").toString();
        if (zone.isEmpty())
            return {};
        const QJsonObject builder{
            {"version", 1},
            {"title", "Finish"},
            {"order", "sequence"},
            {"limit", 60},
            {"timeout", "fail"},
            {"steps",
             QJsonArray{QJsonObject{{"type", "reach"}, {"robot", "robot1"}, {"region", zone}, {"points", 10}}}},
            {"violations", QJsonArray()},
            {"finish", QJsonObject{{"mode", "all"}, {"robot", "robot1"}, {"region", ""}}}};
        QStringList errors;
        QJsonObject built = TaskEngine::buildFromSteps(builder, scene, &errors);
        if (!errors.isEmpty())
            return {};
        built.insert("builder", builder);
        built.insert("kind", "custom");
        scene.insert("task", built);
    }
    return scene;
}

// One plain item (a rectangle without an id) of a course field moved on by
// 4 mm a move through World::apply(FieldEdit::moveItem), as a drag moves it,
// on the field with its task and on its peer without, in turn in one run:
// "ms" with the task, "peer_ms" without, "ratio" against 2 ms a move.
void BM_Edit_CourseField(benchmark::State &state)
{
    const char *name = kCourseFields[state.range(0)];
    World withTask(studioServices()), peer(studioServices());
    QString error;
    const QJsonObject scene = paddedCourseField(name, true, state.range(1) == 1);
    if (scene.isEmpty()) {
        state.SkipWithError("no zone for the task");
        return;
    }
    if (!withTask.loadScene(scene, &error) || !peer.loadScene(paddedCourseField(name, false), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QJsonArray items = scene.value("items").toArray();
    int item = -1;
    for (int i = int(items.size()) - 1; i >= 0 && item < 0; --i)
        if (items.at(i).toObject().value("type") == QJsonValue("rect"))
            item = i;
    constexpr double step = 4;
    double seconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(withTask.apply(FieldEdit::moveItem(item, QPointF(step, 0))));
        auto mid = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(peer.apply(FieldEdit::moveItem(item, QPointF(step, 0))));
        auto end = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(mid - start).count();
        peerSeconds += std::chrono::duration<double>(end - mid).count();
    }
    state.SetLabel(name);
    report(state, seconds, 2);
    state.counters["peer_ms"] = 1000.0 * peerSeconds / double(state.iterations());
}
BENCHMARK(BM_Edit_CourseField)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kCourseFields)) - 1, 1), {0, 1}})
    ->ArgNames({"course", "tree"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The same drag of the zone the rule tree names (slalom-1's finish), which
// the judge reads: judged again at every move. "peer_ms" moves the same zone
// on the field without task and rules.
void BM_Edit_CourseZone(benchmark::State &state)
{
    World withTask(studioServices()), peer(studioServices());
    QString error;
    const QJsonObject scene = paddedCourseField("slalom-1", true, true);
    if (scene.isEmpty() || !withTask.loadScene(scene, &error)
        || !peer.loadScene(paddedCourseField("slalom-1", false), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QJsonArray items = scene.value("items").toArray();
    int zone = -1;
    for (int i = 0; i < int(items.size()) && zone < 0; ++i)
        if (items.at(i).toObject().value("type") == QJsonValue("zone"))
            zone = i;
    double seconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(withTask.apply(FieldEdit::moveItem(zone, QPointF(-4, 0))));
        auto mid = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(peer.apply(FieldEdit::moveItem(zone, QPointF(-4, 0))));
        auto end = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(mid - start).count();
        peerSeconds += std::chrono::duration<double>(end - mid).count();
    }
    report(state, seconds, 2);
    state.counters["peer_ms"] = 1000.0 * peerSeconds / double(state.iterations());
}
BENCHMARK(BM_Edit_CourseZone)->Unit(benchmark::kMillisecond)->Iterations(30);

// A robot drag's edit on the large field with dirt and a task, the studio's
// services: robot 5's whole description replaced with its pose moved by a
// millimetre and back (arg 0), or with a sensor's mount moved (arg 1), as the
// field view applies once per frame. Target: a tenth of a frame.
void BM_Edit_ReplaceRobot(benchmark::State &state)
{
    World world(studioServices());
    QString error;
    QJsonObject scene = largeFieldWithTask();
    QJsonArray robots = scene.value("robots").toArray();
    QJsonObject five = robots.at(5).toObject();
    five.insert("sensors", QJsonArray{QJsonObject{{"port", 2}, {"type", "ultrasonic"}, {"x", 90}, {"y", 0}}});
    robots.replace(5, five);
    scene.insert("robots", robots);
    if (!world.loadScene(scene, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QJsonObject original = world.robot(5);
    const bool sensor = state.range(0) == 1;
    double seconds = 0;
    bool forward = true;
    for (auto _ : state) {
        QJsonObject moved = original;
        if (sensor) {
            QJsonArray sensors = moved.value("sensors").toArray();
            QJsonObject s = sensors.at(0).toObject();
            s.insert("x", forward ? 91 : 90);
            sensors.replace(0, s);
            moved.insert("sensors", sensors);
        } else {
            moved.insert("x", original.value("x").toDouble() + (forward ? 1 : 0));
        }
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world.apply(FieldEdit::replaceRobot(5, moved)));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        forward = !forward;
    }
    report(state, seconds, kFrameMs / 10);
}
BENCHMARK(BM_Edit_ReplaceRobot)->DenseRange(0, 1)->ArgName("sensor")->Unit(benchmark::kMillisecond)->Iterations(40);

// One judging call (evaluateTask, which every advance ends with) during a
// run of the large field with its finish task, the studio's services. Before
// each call (arg): nothing changes, the robots and a can move by a
// millimetre (what a sub-step does), or a wall moves by a millimetre (a typed
// edit). Target: a hundredth of a tick.
void BM_Judge_Call(benchmark::State &state)
{
    World world(studioServices());
    QString error;
    if (!world.loadScene(largeFieldWithTask(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const int before = int(state.range(0));
    world.advance(0.1);
    double seconds = 0;
    bool forward = true;
    for (auto _ : state) {
        const double dx = forward ? 1 : -1;
        forward = !forward;
        if (before == 1) {
            for (RobotRuntime &r : world.robots)
                r.position += QPointF(dx, 0);
            world.items[0].position += QPointF(dx, 0);
        } else if (before == 2) {
            world.apply(FieldEdit::moveItem(3, QPointF(dx, 0)));
        }
        const auto start = std::chrono::steady_clock::now();
        world.evaluateTask();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(world.taskResult);
    report(state, seconds, kTickMs / 100);
}
BENCHMARK(BM_Judge_Call)->DenseRange(0, 2)->ArgName("before")->Unit(benchmark::kMillisecond)->Iterations(200);

// Target: a tenth of a tick.
void BM_Snapshot_DuringRun(benchmark::State &state)
{
    World world(testServices());
    QString error;
    if (!world.loadScene(largeField(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    world.reset();
    world.advance(0.5);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world.snapshot());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds, kTickMs / 10);
}
BENCHMARK(BM_Snapshot_DuringRun)->Unit(benchmark::kMillisecond);

// The first snapshot after each model step, which reads the sensors anew
// (the next ones share those readings).
void BM_Snapshot_AfterStep(benchmark::State &state)
{
    World world(testServices());
    QString error;
    if (!world.loadScene(largeField(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    world.reset();
    world.advance(0.5);
    double seconds = 0;
    for (auto _ : state) {
        world.advance(kTickMs / 1000);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world.snapshot());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds, kTickMs / 10);
}
BENCHMARK(BM_Snapshot_AfterStep)->Unit(benchmark::kMillisecond);

// A run as the 2D view paints it: eight robots driving and turning in the
// maze, one snapshot after each advance(0.01).
void BM_Snapshot_EightDriving(benchmark::State &state)
{
    QJsonObject scene = World::builtInScene("maze");
    QJsonArray robots;
    for (int i = 0; i < 8; ++i) {
        QJsonObject r = World::defaultEv3Robot(i);
        r.insert("x", 400 + 250 * (i % 4));
        r.insert("y", 400 + 700 * (i / 4));
        r.insert("angle", 30 * i);
        robots.append(r);
    }
    scene.insert("robots", robots);
    World world(testServices());
    QString error;
    if (!world.loadScene(scene, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    world.snapshot();
    double seconds = 0;
    for (auto _ : state) {
        for (RobotRuntime &r : world.robots) {
            r.motors[1].power = 40;
            r.motors[2].power = 25;
        }
        world.advance(0.01);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(world.snapshot());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds, kTickMs / 10);
}
BENCHMARK(BM_Snapshot_EightDriving)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
