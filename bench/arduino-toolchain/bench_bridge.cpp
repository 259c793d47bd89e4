// The AVR bridge: io exchanges per second between AvrSimulator (an instant
// io handler) and the real kelvaris-avr-helper running a firmware that
// toggles a pin every 20 µs with an io quantum of 320 cycles, against round
// trips per second of a QProcess line ping-pong with `cat` at the same mean
// line size, in one run. `ratio` = exchanges/s ÷ cat round trips/s (goal ≥
// 0.5); `x_realtime` = simulated time ÷ wall time; 50,000 exchanges/s are
// real time for a 320-cycle quantum at 16 MHz.
#include "arduino/toolchain/AvrSimulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

using studio::arduino::AvrSimulator;

namespace {

// One step is 160,000 cycles, 10 ms at 16 MHz, or 500 quanta of 320 cycles; 400 steps make
// 64,000,000 cycles.
constexpr quint64 kStep = 160000;
constexpr int kSteps = 400; // 4 s of model time

// An empty variable counts as unset and falls back to the staged build under the source tree.
QString helperPath()
{
    const QByteArray env = qgetenv("KELVARIS_AVR_HELPER");
    return env.isEmpty() ? QStringLiteral(KV_SOURCE_DIR "/build/ci/stage/kelvaris-avr-helper")
                         : QString::fromLocal8Bit(env);
}

QString buildToggleFirmware(const QTemporaryDir &dir)
{
    const QString c = dir.filePath(QStringLiteral("toggle.c"));
    QFile f(c);
    f.open(QIODevice::WriteOnly);
    f.write("#include <avr/io.h>\n#include <util/delay.h>\n"
            "int main(void) { DDRB |= 1 << 5; for (;;) { PORTB ^= 1 << 5; _delay_us(20); } }\n");
    // Closing flushes the source to disk before avr-gcc reads it.
    f.close();
    const QString elf = dir.filePath(QStringLiteral("toggle.elf"));
    QProcess gcc;
    // F_CPU must match the clock given to sim.start(): _delay_us(20) is then 20 × 16 = 320 cycles,
    // about one io quantum per toggle.
    gcc.start(QStringLiteral("avr-gcc"), {QStringLiteral("-mmcu=atmega328p"), QStringLiteral("-DF_CPU=16000000UL"),
                                          QStringLiteral("-Os"), c, QStringLiteral("-o"), elf});
    gcc.waitForFinished(60000);
    // the helper loads the HEX image beside the ELF, as the build writes both
    QProcess objcopy;
    objcopy.start(QStringLiteral("avr-objcopy"),
                  {QStringLiteral("-O"), QStringLiteral("ihex"), QStringLiteral("-R"), QStringLiteral(".eeprom"), elf,
                   dir.filePath(QStringLiteral("toggle.hex"))});
    objcopy.waitForFinished(60000);
    // A nonzero exit of either tool gives an empty path, which BM_bridge reports as a skipped run.
    return gcc.exitCode() == 0 && objcopy.exitCode() == 0 ? elf : QString();
}

struct BridgeRun
{
    double exchangesPerSecond = 0;
    double realtime = 0;
    double meanLine = 0;
};

// Runs the firmware for kSteps steps, one at a time: each stepped signal starts the next step,
// while the loop below only turns events. If the helper is not ready within 10 s, the result stays
// all zero.
BridgeRun runBridge(const QString &elf)
{
    qputenv("KELVARIS_AVR_HELPER", helperPath().toLocal8Bit());
    AvrSimulator sim;
    qint64 exchanges = 0;
    qint64 lineBytes = 0;
    sim.setIoHandler([&](const QJsonObject &request) {
        ++exchanges;
        // Only the first 1000 exchanges are serialized again to estimate their size, so that this
        // cost does not weigh on the whole timed run.
        if (exchanges <= 1000)
            lineBytes += QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("io")},
                                                   {QStringLiteral("requestId"), double(exchanges)},
                                                   {QStringLiteral("request"), request}})
                             .toJson(QJsonDocument::Compact)
                             .size()
                         + 1 + 45;
        return QJsonObject();
    });
    sim.setIoQuantumCycles(320);
    // The spy is attached before start(), so a ready signal cannot slip by before the wait.
    QSignalSpy ready(&sim, &AvrSimulator::ready);
    QObject::connect(&sim, &AvrSimulator::failed, &sim,
                     [](const QString &m) { std::fprintf(stderr, "AVR helper failed: %s\n", qPrintable(m)); });
    sim.start(elf, QStringLiteral("uno"), 16000000);
    if (!ready.wait(10000))
        return {};
    quint64 cycles = 0;
    int steps = 0;
    QElapsedTimer timer;
    QObject::connect(&sim, &AvrSimulator::stepped, &sim, [&] {
        cycles += sim.lastStepCycles();
        if (++steps < kSteps)
            sim.step(kStep, {}, true);
    });
    // Drops whatever was exchanged before the timed part, which also restarts the 1000-exchange
    // size sample.
    exchanges = 0;
    lineBytes = 0;
    timer.start();
    sim.step(kStep, {}, true);
    // Each turn sleeps until an event comes; isRunning() ends the loop when the simulator stops
    // before the last step.
    while (steps < kSteps && sim.isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    BridgeRun r;
    r.exchangesPerSecond = exchanges / seconds;
    r.realtime = (cycles / 16e6) / seconds;
    // The divisor follows the handler's cap: 600 exchanges divide by 600, 50,000 by 1000. The
    // guard avoids dividing by zero.
    r.meanLine = exchanges ? double(lineBytes) / std::min<qint64>(exchanges, 1000) / 2 : 0;
    return r;
}

// Keeps a single line in flight: the next is written only when the previous one has come back
// whole.
double catRoundTrips(int lineSize, int trips)
{
    QProcess cat;
    cat.start(QStringLiteral("cat"));
    cat.waitForStarted();
    // The newline counts towards the size: 120 gives 119 letters and the newline. The shortest
    // line is 2 bytes.
    QByteArray line(std::max(lineSize - 1, 1), 'x');
    line.append('\n');
    int done = 0;
    QByteArray pending;
    QObject::connect(&cat, &QProcess::readyReadStandardOutput, &cat, [&] {
        pending += cat.readAllStandardOutput();
        // Output may arrive in pieces, so echoes are counted by length once enough bytes have
        // gathered.
        while (pending.size() >= line.size()) {
            pending.remove(0, line.size());
            if (++done < trips)
                cat.write(line);
        }
    });
    // Started after waitForStarted(), so launching cat is not timed.
    QElapsedTimer timer;
    timer.start();
    cat.write(line);
    while (done < trips)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // End of input lets cat exit by itself, after the time was taken.
    cat.closeWriteChannel();
    cat.waitForFinished(2000);
    return trips / seconds;
}

void BM_bridge(benchmark::State &state)
{
    // Holds the firmware files and deletes them when it goes out of scope, so it must outlive the
    // runs.
    QTemporaryDir dir;
    const QString elf = buildToggleFirmware(dir);
    if (elf.isEmpty()) {
        state.SkipWithError("avr-gcc failed");
        return;
    }
    for (auto _ : state) {
        const BridgeRun bridge = runBridge(elf);
        // Runs second because its line size comes from the bridge's measured mean.
        const double cat = catRoundTrips(int(bridge.meanLine), 50000);
        state.counters["exchanges_per_s"] = bridge.exchangesPerSecond;
        state.counters["cat_round_trips_per_s"] = cat;
        state.counters["mean_line_bytes"] = bridge.meanLine;
        state.counters["ratio"] = bridge.exchangesPerSecond / cat;
        state.counters["x_realtime"] = bridge.realtime;
    }
}
// The time reported for the row also covers helper start-up and the cat run; the rates are in the
// counters.
BENCHMARK(BM_bridge)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QProcess signals and processEvents() need the application object, so it comes before the
    // benchmarks.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
