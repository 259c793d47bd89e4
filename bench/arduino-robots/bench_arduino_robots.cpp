// One Arduino Uno robot in a 2D run of the real offscreen window: its host
// (node, the kit's build, the AVR helper) drives the World's clock; the sketch
// drives both motors by PWM and sweeps the gripper servo. For 20 model seconds
// after the sketch started (the build not counted): `BM_arduinoRobot/0` runs
// the host unpaced (a speed far above its own) and `x_realtime` is model
// seconds over wall seconds, the host's own speed; `BM_arduinoRobot/1` runs at
// «1×», where the replies keep the model clock to the wall clock, and
// `x_realtime` is model seconds over 1 x wall seconds.
#include "TestServices.h"
#include "core/Clock.h"
#include "devices/ArduinoPresets.h"
#include "mainwindow/MainWindow.h"
#include "world/World.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr double kModelSeconds = 20.0;

const char kSketch[] = R"(#include "KelvarisPins.h"
#include <Servo.h>
using namespace KelvarisPins;
Servo grip;
void setup() {
  pinMode(LEFT_IN1, OUTPUT); pinMode(LEFT_IN2, OUTPUT); pinMode(RIGHT_IN1, OUTPUT); pinMode(RIGHT_IN2, OUTPUT);
  digitalWrite(LEFT_IN1, HIGH); digitalWrite(LEFT_IN2, LOW);
  digitalWrite(RIGHT_IN1, HIGH); digitalWrite(RIGHT_IN2, LOW);
  grip.attach(GRIP);
}
void loop() {
  for (int a = 0; a <= 180; a += 5) {
    analogWrite(LEFT_EN, 120 + a / 3);
    analogWrite(RIGHT_EN, 180 - a / 3);
    grip.write(a);
    delay(20);
  }
}
)";

class RunWindow : public studio::MainWindow
{
public:
    using MainWindow::MainWindow;
    studio::World &fieldWorld() { return *shellState().world; }
    void bind(int id, const QString &path)
    {
        projectState().programPaths.insert(id, path);
        run2D().state().builtPrograms.insert(id, path);
    }
    bool hostRunning() const { return !arduinoPage().state().unoRobotHosts.isEmpty(); }
    void setSpeed(double speed) { run2D().state().simulationSpeed = speed; }
};

void BM_arduinoRobot(benchmark::State &state)
{
    const int speed = int(state.range(0));
    studio::Services services = studio::testServices();
    services.clock = std::make_shared<studio::SystemClock>();
    QTemporaryDir folder;
    // Its own data location, so the host's build folder is not another run's.
    qputenv("HOME", QFile::encodeName(folder.filePath("home")));
    const QString sketch = folder.filePath("Sweep/Sweep.ino");
    QDir().mkpath(folder.filePath("Sweep"));
    QFile file(sketch);
    file.open(QIODevice::WriteOnly);
    file.write(kSketch);
    file.close();
    for (const char *name : {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH"})
        qunsetenv(name);

    double model = 0, wallSeconds = 0;
    for (auto _ : state) {
        RunWindow window(services, nullptr, false);
        window.resize(1460, 940);
        window.show();
        window.centralStack()->setCurrentIndex(studio::MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(studio::MainWindow::Simulation2DTab);
        QJsonObject scene = studio::World::builtInScene(QStringLiteral("empty"));
        QJsonObject robot = studio::createArduinoUnoRobot(0);
        robot.insert("id", 0);
        robot.insert("x", 600);
        robot.insert("y", 1000);
        robot.insert("arduinoPins", QJsonObject{{"leftEnable", "D5"},
                                                {"leftIn1", "D2"},
                                                {"leftIn2", "D4"},
                                                {"rightEnable", "D6"},
                                                {"rightIn1", "D7"},
                                                {"rightIn2", "D8"},
                                                {"grip", "D9"},
                                                {"lift", "D10"},
                                                {"trigger", "D11"},
                                                {"echo", "D12"},
                                                {"line0", "A0"},
                                                {"line1", "A1"},
                                                {"line2", "A2"},
                                                {"line3", "A3"},
                                                {"line4", "A4"}});
        scene.insert("robots", QJsonArray{robot});
        QString error;
        window.fieldWorld().loadScene(scene, &error);
        window.bind(0, sketch);
        window.setSpeed(speed == 0 ? 1000.0 : double(speed));
        window.run2D().launchSimulationPrograms();

        // The build first: wait until the World's clock moves.
        QEventLoop loop;
        QTimer poll;
        poll.start(5);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (window.fieldWorld().time() > 0 || !window.hostRunning())
                loop.quit();
        });
        loop.exec();
        const double start = window.fieldWorld().time();
        QElapsedTimer wall;
        wall.start();
        QObject::disconnect(&poll, nullptr, &loop, nullptr);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (window.fieldWorld().time() - start >= kModelSeconds || !window.hostRunning())
                loop.quit();
        });
        loop.exec();
        wallSeconds += double(wall.nsecsElapsed()) / 1e9;
        model += window.fieldWorld().time() - start;
        window.stopAll();
    }
    state.counters["x_realtime"] = wallSeconds > 0 ? model / (std::max(1, speed) * wallSeconds) : 0;
    state.counters["model_s"] = model;
}
BENCHMARK(BM_arduinoRobot)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
