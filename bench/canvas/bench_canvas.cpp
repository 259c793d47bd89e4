// Field view speed, offscreen render at 900x620 and 1920x1080. Each counter is
// a share of one 60 Hz frame (16.7 ms) unless said otherwise:
//   frameBuiltIn  one paint of a built-in field with 8 robots (editing, running)
//   frame5000     one paint of a 5000-item field with dirt 40 and 8 robots with beams;
//                 with arg 1 the robots drive and a can comes first in the items
//                 (frames after the run's first one); cpu: the processor time
//                 of all threads in that frame
//   thread        (66 paints + 100 World::advance(0.01)) per 1000 ms, running,
//                 the robots driving
//   drag          one frame of an item drag on the 5000-item field with dirt
//                 and a task, the studio's services: 3 moves, then the paint
//   dragRobot     the same frame of a drag of robot 5's body (part 0), its
//                 ultrasonic sensor (1) or its gripper (2)
//   dragCourse    the frame of an item drag (a plain rectangle, or with
//                 zone:1 the zone the task names), moving on, on a 5000-item
//                 course field with its rules and a rule-tree task; "peer"
//                 the same on the field without task and rules, in the same run;
//                 stillWhole: the share of its frames that paint the still
//                 picture whole
//   hover         one pointer move without a button (it repaints nothing)

#include "TestServices.h"
#include "canvas/Canvas.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "tasks/CompetitionRules.h"
#include "tasks/TaskEngine.h"
#include "world/World.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

using namespace studio;

namespace {

constexpr double kFrameMs = 1000.0 / 60;

QJsonObject withRobots(QJsonObject scene)
{
    QJsonArray robots;
    for (int i = 0; i < 8; ++i) {
        QJsonObject r = World::defaultEv3Robot(i);
        r.insert("x", 400 + 250 * (i % 4));
        r.insert("y", 400 + 700 * (i / 4));
        r.insert("angle", 30 * i);
        robots.append(r);
    }
    scene.insert("robots", robots);
    return scene;
}

QJsonObject crowdedScene()
{
    QJsonObject scene = withRobots(World::builtInScene("empty"));
    QJsonArray items;
    for (int i = 0; i < 5000; ++i) {
        const double x = 50 + (i % 100) * 23, y = 50 + (i / 100) * 30;
        items.append(
            i % 3 == 0 ? QJsonObject{{"type", "line"}, {"x", x}, {"y", y}, {"x2", x + 15}, {"y2", y}, {"width", 4}}
            : i % 3 == 1
                ? QJsonObject{{"type", "rect"}, {"x", x}, {"y", y}, {"width", 10}, {"height", 10}}
                : QJsonObject{{"type", "wall"}, {"x", x}, {"y", y + 8}, {"x2", x + 12}, {"y2", y + 8}, {"width", 3}});
    }
    scene.insert("items", items);
    return scene;
}

// The studio's own services, as src/main.cpp installs them.
Services studioServices()
{
    Services s = testServices();
    installCompetitionRules(s);
    s.sensorModels = std::make_shared<PlatformSensorModels>();
    s.queltaLineReader = queltaLineReader;
    s.commandSetFactory = robotCommandSetFactory();
    return s;
}

// The crowded field as a user meets it: dirt, a finish task, a can first.
QJsonObject crowdedTaskScene()
{
    QJsonObject scene = crowdedScene();
    QJsonArray items = scene.value("items").toArray();
    items.replace(0, QJsonObject{{"type", "can"}, {"x", 1200}, {"y", 1400}});
    items.replace(items.size() - 1, QJsonObject{{"type", "zone"},
                                                {"id", "finish"},
                                                {"kind", "rectangle"},
                                                {"x", 1900},
                                                {"y", 1200},
                                                {"width", 300},
                                                {"height", 300}});
    scene.insert("items", items);
    scene.insert("fieldDirt", 40);
    scene.insert("task", QJsonObject{{"kind", "finish"}, {"finishZone", "finish"}});
    return scene;
}

struct View
{
    explicit View(const QJsonObject &scene, QSize size, Services s = testServices())
        : services(std::move(s))
        , world(services)
        , canvas(&world)
        , image(size, QImage::Format_ARGB32_Premultiplied)
    {
        QString error;
        if (!world.loadScene(scene, &error))
            qFatal("%s", qPrintable(error));
        canvas.resize(size);
        canvas.show();
        QCoreApplication::processEvents();
        canvas.fitToView();
    }
    void paint() { canvas.render(&image); }
    Services services;
    World world;
    Canvas canvas;
    QImage image;
};

// Processor time of every thread of the process, in milliseconds.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename F> double msPer(benchmark::State &state, F &&f)
{
    double total = 0;
    long n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    return n ? total / n : 0;
}

const QSize kSizes[2] = {QSize(900, 620), QSize(1920, 1080)};

void frameBuiltIn(benchmark::State &state)
{
    static const char *kinds[] = {"empty", "line", "maze", "ring"};
    View view(withRobots(World::builtInScene(kinds[state.range(0)])), kSizes[state.range(1)]);
    view.canvas.setRunning(state.range(2) != 0);
    if (state.range(2))
        view.world.advance(0.5);
    state.counters["frameBuiltIn"] = msPer(state, [&] { view.paint(); }) / kFrameMs;
}
BENCHMARK(frameBuiltIn)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void frame5000(benchmark::State &state)
{
    const bool driving = state.range(1) != 0;
    View view(driving ? crowdedTaskScene() : crowdedScene(), kSizes[state.range(0)]);
    if (!driving)
        view.world.setFieldDirt(40);
    view.canvas.setRunning(true);
    if (!driving) {
        state.counters["frame5000"] = msPer(state, [&] { view.paint(); }) / kFrameMs;
        return;
    }
    view.world.reset();
    // The still picture is painted whole once, at the run's first frame.
    view.paint();
    double total = 0, cpu = 0;
    for (auto _ : state) {
        for (RobotRuntime &r : view.world.robots) {
            r.motors[1].power = 40;
            r.motors[2].power = 25;
        }
        view.world.advance(0.02);
        const double c0 = processCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        view.paint();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        cpu += processCpuMs() - c0;
    }
    state.counters["frame5000"] = total / double(state.iterations()) / kFrameMs;
    state.counters["cpu"] = cpu / double(state.iterations()) / kFrameMs;
}
BENCHMARK(frame5000)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"size", "driving"})->Unit(benchmark::kMillisecond);

void thread(benchmark::State &state)
{
    View view(withRobots(World::builtInScene("maze")), kSizes[state.range(0)]);
    view.canvas.setRunning(true);
    double paintMs = 0, advanceMs = 0;
    for (auto _ : state) {
        // The robots drive and turn, as in a run a user watches.
        for (RobotRuntime &r : view.world.robots) {
            r.motors[1].power = 40;
            r.motors[2].power = 25;
        }
        auto t0 = std::chrono::steady_clock::now();
        view.world.advance(0.01);
        auto t1 = std::chrono::steady_clock::now();
        view.paint();
        auto t2 = std::chrono::steady_clock::now();
        advanceMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        paintMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["thread"] = (66 * paintMs / n + 100 * advanceMs / n) / 1000;
    state.counters["paintMs"] = paintMs / n;
    state.counters["advanceMs"] = advanceMs / n;
}
BENCHMARK(thread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void sendMove(Canvas &canvas, QPointF pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(QEvent::MouseMove, pos, canvas.mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &e);
}

void drag(benchmark::State &state)
{
    View view(crowdedTaskScene(), kSizes[state.range(0)], studioServices());
    // The rectangle of column 41, row 20 (item 2041).
    const QPointF start = view.canvas.toWidget(QPointF(50 + 23 * 41 + 5, 50 + 30 * 20 + 5));
    QMouseEvent press(QEvent::MouseButtonPress, start, view.canvas.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view.canvas, &press);
    if (view.canvas.selectedItem() < 0) {
        state.SkipWithError("the press hits no item");
        return;
    }
    int step = 0;
    double movesMs = 0;
    state.counters["drag"] =
        msPer(state,
              [&] {
                  const auto t0 = std::chrono::steady_clock::now();
                  for (int k = 0; k < 3; ++k) {
                      ++step;
                      sendMove(view.canvas, start + QPointF(step % 40, step % 17), Qt::LeftButton);
                  }
                  movesMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                  view.paint();
              })
        / kFrameMs;
    state.counters["movesMs"] = movesMs / double(state.iterations());
}
BENCHMARK(drag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A course field as a teacher edits it: the slalom course with its rules and
// the task panel's task (reach its finish zone), filled up to 5000 items with
// the crowded field's plain items (task true), or the same without task and
// rules (the peer).
QJsonObject crowdedCourseScene(bool task)
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/fields/courses/slalom-1.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject scene = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray course = scene.value("items").toArray();
    QJsonArray items = crowdedScene().value("items").toArray();
    while (items.size() + course.size() > 5000)
        items.removeLast();
    // The dragged one: a plain rectangle in the open, large enough to grab.
    items.replace(
        items.size() - 1,
        QJsonObject{{"type", "rect"}, {"x", 3500}, {"y", 3500}, {"width", 300}, {"height", 200}, {"color", "#aa3333"}});
    for (const QJsonValue &v : course)
        items.append(v);
    scene.insert("items", items);
    scene.insert("robots", crowdedScene().value("robots"));
    if (!task) {
        scene.remove("task");
        scene.remove("courseRules");
        return scene;
    }
    const QJsonObject builder{
        {"version", 1},
        {"title", "Finish"},
        {"order", "sequence"},
        {"limit", 60},
        {"timeout", "fail"},
        {"steps",
         QJsonArray{QJsonObject{{"type", "reach"}, {"robot", "robot1"}, {"region", "finish"}, {"points", 10}}}},
        {"violations", QJsonArray()},
        {"finish", QJsonObject{{"mode", "all"}, {"robot", "robot1"}, {"region", ""}}}};
    QJsonObject built = TaskEngine::buildFromSteps(builder, scene);
    built.insert("builder", builder);
    built.insert("kind", "custom");
    scene.insert("task", built);
    return scene;
}

// One frame of a drag of a plain rectangle (item 4993, no id; zone 0) or of
// the finish zone the task names (item 4999; zone 1) on the course field
// with its task ("dragCourse") and on its peer without ("peer"), in turn in
// one run: 3 moves of half a pixel, always onwards, then the paint.
void dragCourse(benchmark::State &state)
{
    View views[2] = {View(crowdedCourseScene(true), kSizes[state.range(0)], studioServices()),
                     View(crowdedCourseScene(false), kSizes[state.range(0)], studioServices())};
    const bool zone = state.range(1) == 1;
    for (View &view : views)
        view.canvas.setShowRegions(zone); // zones are grabbed where they are shown
    const QPointF start = views[0].canvas.toWidget(zone ? QPointF(7300, 2500) : QPointF(3650, 3600));
    for (View &view : views) {
        QMouseEvent press(QEvent::MouseButtonPress, start, view.canvas.mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view.canvas, &press);
        if (view.canvas.selectedItem() != (zone ? 4999 : 4993)) {
            state.SkipWithError("the press hits another item");
            return;
        }
        view.paint();
    }
    double ms[2] = {0, 0};
    int step = 0;
    const int whole = views[0].canvas.staticLayerPaints();
    for (auto _ : state) {
        ++step;
        for (int v = 0; v < 2; ++v) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < 3; ++k)
                sendMove(views[v].canvas, start + QPointF(0.5 * (3 * step + k), 0), Qt::LeftButton);
            views[v].paint();
            ms[v] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["dragCourse"] = ms[0] / n / kFrameMs;
    state.counters["peer"] = ms[1] / n / kFrameMs;
    state.counters["stillWhole"] = (views[0].canvas.staticLayerPaints() - whole) / n;
}
BENCHMARK(dragCourse)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"size", "zone"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// The crowded field with a gripper on robot 5 (at 650, 1100, turned 150°).
QJsonObject crowdedGripperScene()
{
    QJsonObject scene = crowdedTaskScene();
    QJsonArray robots = scene.value("robots").toArray();
    QJsonObject robot = robots.at(5).toObject();
    robot.insert("mechanism", QJsonObject{{"type", "gripper"}});
    robots.replace(5, robot);
    scene.insert("robots", robots);
    return scene;
}

void dragRobot(benchmark::State &state)
{
    View view(crowdedGripperScene(), kSizes[state.range(0)], studioServices());
    static const int port[3] = {-1, 2, -2};
    const int part = int(state.range(1));
    const QJsonObject robot = view.world.robotTelemetry(5);
    const double a = robot.value("angle").toDouble() * M_PI / 180;
    const QPointF centre(robot.value("x").toDouble(), robot.value("y").toDouble());
    // The first robot-local point, from the body beside the gyro forwards,
    // whose press grabs the part.
    QPointF start;
    bool found = false;
    for (int x = -45; x <= 240 && !found; x += 5) {
        for (int y : {55, 0, 20, -20, 40, -40}) {
            const QPointF l(x, y);
            start = view.canvas.toWidget(
                centre + QPointF(l.x() * std::cos(a) - l.y() * std::sin(a), l.x() * std::sin(a) + l.y() * std::cos(a)));
            QMouseEvent press(QEvent::MouseButtonPress, start, view.canvas.mapToGlobal(start), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view.canvas, &press);
            if (view.canvas.selectedRobot() == 5 && view.canvas.selectedItem() < 0
                && view.canvas.selectedSensorPort() == port[part]) {
                found = true;
                break;
            }
            QMouseEvent release(QEvent::MouseButtonRelease, start, view.canvas.mapToGlobal(start), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view.canvas, &release);
        }
    }
    if (!found) {
        state.SkipWithError("no press grabs the part");
        return;
    }
    int step = 0;
    view.paint();
    state.counters["dragRobot"] =
        msPer(state,
              [&] {
                  for (int k = 0; k < 3; ++k) {
                      ++step;
                      sendMove(view.canvas, start + QPointF(step % 9, step % 7), Qt::LeftButton);
                  }
                  view.paint();
              })
        / kFrameMs;
}
BENCHMARK(dragRobot)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"size", "part"})->Unit(benchmark::kMillisecond);

void hover(benchmark::State &state)
{
    View view(withRobots(World::builtInScene("maze")), kSizes[state.range(0)]);
    int step = 0;
    state.counters["hover"] = msPer(state,
                                    [&] {
                                        // A hover repaints nothing; only the move itself counts.
                                        sendMove(view.canvas, QPointF(100 + ++step % 300, 200), Qt::NoButton);
                                    })
                              / kFrameMs;
}
BENCHMARK(hover)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
