// Robot configuration speed, offscreen:
//   panelEdit  one edit in the robot settings panel with the canvas hidden (a
//              spin-box step, apply, commit, reload through the event loop)
//              against World::updateScene of the same scene alone
//   portMap    PortMapWidget::load of 24 ports and 16 devices as a share of
//              one 60 Hz frame (16.7 ms)

#include "TestServices.h"
#include "canvas/Canvas.h"
#include "canvas/RobotSettingsPanel.h"
#include "robotconfig/PortMapWidget.h"
#include "world/World.h"

#include <QApplication>
#include <QDoubleSpinBox>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace studio;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the fraction, so sub-millisecond steps add up without rounding.
double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Sums three spans over the loop: the whole edit (a to b), its synchronous part (a to applied) and
// a bare updateScene() of the same scene (c to d). The counters are computed from these sums after
// the loop.
void panelEdit(benchmark::State &state)
{
    Services services = testServices();
    World world(services);
    const QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    world.loadScene(scene);
    Canvas canvas(&world);
    RobotSettingsPanel panel(&world, &canvas);
    // The panel edits the robot whose id stands first in the scene's robots array.
    panel.setRobotId(scene.value(QStringLiteral("robots"))[0][QStringLiteral("id")].toInt());
    auto *track = panel.findChild<QDoubleSpinBox *>(QStringLiteral("robotSetting_track"));
    double edit = 0, update = 0, applying = 0;
    // The step flips sign after each round (+1, -1, +1 ...), so the value swings between two
    // neighbours instead of drifting towards the spin box's limit.
    int step = 1;
    for (auto _ : state) {
        const auto a = Clock::now();
        track->stepBy(step);
        const auto applied = Clock::now();
        // Work that the edit posted to the event loop runs here, so it counts in edit_ms but not
        // in apply_ms.
        QCoreApplication::processEvents();
        const auto b = Clock::now();
        applying += seconds(applied - a);
        // Reading the scene back falls between b and c, so its cost is in neither sum.
        const QJsonObject current = world.scene();
        const auto c = Clock::now();
        world.updateScene(current);
        const auto d = Clock::now();
        edit += seconds(b - a);
        update += seconds(d - c);
        step = -step;
    }
    state.counters["ratio"] = update > 0 ? edit / update : 0;
    state.counters["edit_ms"] = 1000 * edit / double(state.iterations());
    state.counters["apply_ms"] = 1000 * applying / double(state.iterations());
    state.counters["updateScene_ms"] = 1000 * update / double(state.iterations());
}

void portMap(benchmark::State &state)
{
    QList<PortMapWidget::Port> ports;
    // Ids run p0 to p23 with labels 1 to 24; the first twelve ports go to group A, the rest to B.
    for (int i = 0; i < 24; ++i)
        ports.append(
            {QStringLiteral("p%1").arg(i), QString::number(i + 1), i < 12 ? QStringLiteral("A") : QStringLiteral("B")});
    QStringList all;
    for (const auto &p : ports)
        all.append(p.id);
    QList<PortMapWidget::Device> devices;
    // Device i gets port i, so 16 ports are taken once and 8 stay free; each device also carries
    // the full list of 24 ids.
    for (int i = 0; i < 16; ++i)
        devices.append({QStringLiteral("Устройство %1").arg(i), ports.at(i).id, all});
    PortMapWidget map;
    map.resize(700, 500);
    double total = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        map.load(ports, devices, {}, QString());
        total += seconds(Clock::now() - a);
        // No event loop runs here, so objects passed to deleteLater() would pile up from round to
        // round. Flushing them after the clock is read keeps that cost out of the total.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Mean milliseconds per load over one frame: 1.67 ms gives about 0.1.
    state.counters["ratio"] = 1000 * total / double(state.iterations()) / (1000.0 / 60);
}

} // namespace

BENCHMARK(panelEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(portMap)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
