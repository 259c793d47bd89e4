// A 2D run on the real offscreen window: 8 robots, each running a built
// program that reads 4 sensors and drives 2 motors, the field and the task
// panel shown (`BM_run2D`), and the bundled example started and judged again
// and again (`BM_exampleRun`). `ratio` is the GUI thread's CPU time per
// 16.7 ms frame over that frame; `x_realtime` is model time over speed x wall
// time.
#include "TestServices.h"
#include "core/Clock.h"
#include "core/StepTimes.h"
#include "mainwindow/MainWindow.h"
#include "world/World.h"
#include "simulation/RobotCommands.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <utility>

namespace {

// CPU time of the calling thread, ms: the GUI thread's own work, whatever
// loop it runs in.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop until done() holds, asleep while nothing is due: a
// 20 ms timer wakes it to ask again, so the GUI thread's time is the
// studio's, not a loop spinning here.
void waitInEventLoop(const std::function<bool()> &done)
{
    QTimer wake;
    wake.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The GUI thread's time in each step of the run, summed over the measured
// stretches (from begin to end).
class StepShares
{
public:
    using Step = studio::steptimes::Step;
    static constexpr int kSteps = int(Step::Count);

    StepShares() { studio::steptimes::setEnabled(true); }
    ~StepShares() { studio::steptimes::setEnabled(false); }
    void begin()
    {
        for (int i = 0; i < kSteps; ++i)
            started[i] = studio::steptimes::totalMs(Step(i));
    }
    void end()
    {
        for (int i = 0; i < kSteps; ++i)
            sums[i] += studio::steptimes::totalMs(Step(i)) - started[i];
    }
    // Each step's share of the wall time, as `ratio` is the whole one's;
    // `other` is what no step holds (the event loop, timers, process output).
    void report(benchmark::State &state, double cpuMs, double wallMs) const
    {
        static const std::pair<Step, const char *> names[] = {
            {Step::FieldPaint, "paint"},    {Step::Robots, "robots"},     {Step::Panels, "panels"},
            {Step::Telemetry, "telemetry"}, {Step::Commands, "commands"}, {Step::WorldSteps, "world"}};
        double counted = 0;
        for (const auto &[step, name] : names) {
            counted += sums[int(step)];
            state.counters[name] = sums[int(step)] / wallMs;
        }
        state.counters["other"] = (cpuMs - counted) / wallMs;
    }

private:
    double started[kSteps] = {};
    double sums[kSteps] = {};
};

const char kProgram[] = R"(#include "ev3.h"
int main()
{
    for (;;) {
        const int light = GetColorReflected(S1);
        const double distance = GetUltrasonicDistance(S2);
        const double angle = GetGyroAngle(S3);
        const bool pressed = GetTouch(S4);
        const double turn = (light - 50) * 0.2 + (distance < 20 ? 20 : 0) + angle * 0.0 + (pressed ? 10 : 0);
        SetMotorSpeedPair(B, 40 + turn, C, 40 - turn);
        Wait(10);
    }
}
)";

class RunWindow : public studio::MainWindow
{
public:
    using MainWindow::MainWindow;
    studio::World &fieldWorld() { return *shellState().world; }
    void bind(int id, const QString &path) { projectState().programPaths.insert(id, path); }
    void setFolder(const QString &folder) { projectState().projectFolder = folder; }
    bool running() const { return run2D().state().simulationRunning; }
    int processes() const { return int(run2D().state().programProcesses.size()); }
    QComboBox *speedBox() const { return run2D().state().simulationSpeedBox; }
    bool launching() const { return run2D().state().launchAfterBuild; }
    bool judgedSuccess() const
    {
        return run2D().state().taskStatusLabel->text().startsWith(QStringLiteral("Задание выполнено"));
    }
};

void BM_run2D(benchmark::State &state)
{
    const int speed = int(state.range(0));
    studio::Services services = studio::testServices();
    services.clock = std::make_shared<studio::SystemClock>();
    QTemporaryDir project;
    RunWindow window(services, nullptr, false);
    window.resize(1460, 940);
    window.show();
    window.centralStack()->setCurrentIndex(studio::MainWindow::WorkspacePage);
    window.workspaceTabs()->setCurrentIndex(studio::MainWindow::Simulation2DTab);

    QJsonObject scene = studio::World::builtInScene(QStringLiteral("empty"));
    scene.insert(QStringLiteral("width"), 4000);
    scene.insert(QStringLiteral("height"), 3000);
    QJsonArray robots;
    for (int id = 0; id < 8; ++id) {
        QJsonObject robot = studio::World::defaultEv3Robot(id);
        robot.insert(QStringLiteral("x"), 500 + 450 * (id % 4));
        robot.insert(QStringLiteral("y"), 800 + 1200 * (id / 4));
        robots.append(robot);
    }
    scene.insert(QStringLiteral("robots"), robots);
    window.fieldWorld().loadScene(scene);
    window.run2D().refreshRobotSelector(0);
    window.setFolder(project.path());
    for (int id = 0; id < 8; ++id) {
        const QString path = project.filePath(QStringLiteral("robot-%1.cpp").arg(id));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(kProgram);
        file.close();
        window.bind(id, path);
    }
    window.speedBox()->setCurrentIndex(window.speedBox()->findData(speed));
    window.run2D().start2DSimulation();
    QElapsedTimer wait;
    wait.start();
    waitInEventLoop([&] { return (window.running() && window.processes() == 8) || wait.elapsed() >= 600000; });
    if (!window.running()) {
        state.SkipWithError("the run did not start");
        return;
    }
    // Let the programs connect before measuring.
    const qint64 settle = wait.elapsed() + 1000;
    waitInEventLoop([&] { return wait.elapsed() >= settle; });

    double cpuMs = 0;
    double wallMs = 0;
    double modelSeconds = 0;
    StepShares shares;
    for (auto _ : state) {
        const double modelStart = window.fieldWorld().time();
        shares.begin();
        const double cpuStart = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        cpuMs += threadCpuMs() - cpuStart;
        shares.end();
        modelSeconds += window.fieldWorld().time() - modelStart;
    }
    state.counters["ratio"] = cpuMs / wallMs;
    state.counters["x_realtime"] = modelSeconds / (speed * wallMs / 1000.0);
    shares.report(state, cpuMs, wallMs);
    window.run2D().stop2DRun();
}
BENCHMARK(BM_run2D)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bundled example as a pupil runs it: Start, the robot drives into the
// zone, the task is judged and ends the run; five times. Model and wall time
// count from the run's start to its judged end (the build not counted).
void BM_exampleRun(benchmark::State &state)
{
    const int speed = int(state.range(0));
    studio::Services services = studio::testServices();
    services.clock = std::make_shared<studio::SystemClock>();
    services.judgeFactory = studio::makeWorldJudgeFactory(std::make_shared<studio::TaskJudge>());
    services.commandSetFactory = studio::robotCommandSetFactory();
    QTemporaryDir folder;
    const QDir example(QStringLiteral(KV_SOURCE_DIR "/resources/examples/first-project"));
    for (const QString &name : example.entryList(QDir::Files))
        QFile::copy(example.filePath(name), folder.filePath(name));
    RunWindow window(services, nullptr, false);
    window.resize(1460, 940);
    window.show();
    window.project().openProject(folder.filePath(QStringLiteral("first-project.kelvaris")));
    window.centralStack()->setCurrentIndex(studio::MainWindow::WorkspacePage);
    window.workspaceTabs()->setCurrentIndex(studio::MainWindow::Simulation2DTab);
    window.speedBox()->setCurrentIndex(window.speedBox()->findData(speed));

    double cpuMs = 0;
    double wallMs = 0;
    double modelSeconds = 0;
    int judged = 0;
    StepShares shares;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            window.run2D().start2DSimulation();
            QElapsedTimer wait;
            wait.start();
            waitInEventLoop([&] { return window.running() || !window.launching() || wait.elapsed() >= 600000; });
            if (!window.running()) {
                state.SkipWithError("the run did not start");
                return;
            }
            const double modelStart = window.fieldWorld().time();
            shares.begin();
            const double cpuStart = threadCpuMs();
            QElapsedTimer wall;
            wall.start();
            waitInEventLoop([&] { return !window.running() || wall.elapsed() >= 120000; });
            wallMs += double(wall.nsecsElapsed()) / 1e6;
            cpuMs += threadCpuMs() - cpuStart;
            shares.end();
            modelSeconds += window.fieldWorld().time() - modelStart;
            judged += window.judgedSuccess();
        }
    }
    state.counters["ratio"] = cpuMs / wallMs;
    state.counters["x_realtime"] = modelSeconds / (speed * wallMs / 1000.0);
    state.counters["judged"] = judged;
    shares.report(state, cpuMs, wallMs);
}
BENCHMARK(BM_exampleRun)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
