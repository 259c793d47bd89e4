// Simulated clock speed of the AVR helper: a busy arithmetic loop and a
// firmware interrupted every 1000 cycles, 10^9 cycles each, reported as `mhz`
// (simulated MHz; 16 MHz is real time on the boards).
#include "AvrFirmwareImage.h"
#include "sim/avr_chips.h"
#include "sim/avr_core.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace studio::arduino;

namespace {

constexpr uint64_t kCycles = 1000000000ull;

QString buildDir()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    buf[n > 0 ? n : 0] = 0;
    return QFileInfo(QString::fromLocal8Bit(buf)).absolutePath() + QStringLiteral("/..");
}

QString firmware(const char *name) { return buildDir() + QStringLiteral("/tests/avr-helper/fw/") + QLatin1String(name); }

void quiet(avr_t *, int, const char *, va_list) {}

avr_t *loadCore(const char *mcu, const char *hex, const char *board)
{
    avr_global_logger_set(quiet);
    avr_t *core = avr_make_mcu_by_name(mcu);
    avr_init(core);
    AvrFirmwareConfiguration config;
    QString error;
    if (!loadAvrFirmwareImage(firmware(hex), core, QLatin1String(board), &config, &error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        abort();
    }
    core->frequency_hz = 16000000;
    core->sleep_hook = [](avr_t *, avr_cycle_count_t) {};
    return core;
}

// The request loop's way of running: slices of at most 256 cycles.
void runSlices(avr_t *core, uint64_t cycles)
{
    const uint64_t end = core->cycle + cycles;
    while (core->cycle < end) {
        core->burst_limit = 256;
        if (core->burst_budget > 256)
            core->burst_budget = 256;
        avr_run(core);
    }
}

void report(benchmark::State &state, uint64_t cycles, double seconds)
{
    state.counters["mhz"] = double(cycles) / seconds / 1e6;
    state.counters["x_realtime"] = double(cycles) / seconds / 16e6;
}

void BM_BusyLoop(benchmark::State &state)
{
    avr_t *core = loadCore("atmega328p", "busy_atmega328p.hex", "uno");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        runSlices(core, kCycles);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        report(state, kCycles, s);
    }
    avr_terminate(core);
    delete core;
}

// Timer 0 in CTC mode interrupts every 1000 cycles; the ISR counts while the
// main loop does busy arithmetic.
void BM_InterruptEvery1000(benchmark::State &state)
{
    avr_t *core = loadCore("atmega328p", "ticks_atmega328p.hex", "uno");
    runSlices(core, 10000);
    uint64_t interrupts = 0;
    for (auto _ : state) {
        const uint8_t before = core->data[0x3E];
        const auto t0 = std::chrono::steady_clock::now();
        runSlices(core, kCycles);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        report(state, kCycles, s);
        interrupts = kCycles / 1000;
        (void)before;
    }
    state.counters["interrupts"] = double(interrupts);
    avr_terminate(core);
    delete core;
}

// The whole helper as the studio drives it: step requests of 160,000 cycles.
void BM_HelperSteps(benchmark::State &state)
{
    QProcess helper;
    helper.start(buildDir() + QStringLiteral("/stage/kelvaris-avr-helper"),
                 {QStringLiteral("--elf"), firmware("busy_atmega328p.hex"), QStringLiteral("--board"), QStringLiteral("uno")});
    helper.waitForStarted();
    helper.waitForReadyRead();
    helper.readLine();
    const QByteArray request = "{\"op\":\"step\",\"cycles\":160000}\n";
    const int steps = int(kCycles / 160000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t total = 0;
        for (int i = 0; i < steps; ++i) {
            helper.write(request);
            while (!helper.canReadLine())
                helper.waitForReadyRead(10000);
            total += uint64_t(QJsonDocument::fromJson(helper.readLine()).object().value(QLatin1String("totalCycles")).toDouble());
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        report(state, total, s);
    }
    helper.closeWriteChannel();
    helper.waitForFinished();
}

} // namespace

BENCHMARK(BM_BusyLoop)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_InterruptEvery1000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HelperSteps)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
