// Two compiled sketches through the sketch test loop (the real AVR helper,
// the circuit solved for every io exchange, 1 ms steps) after their set-up:
// `Wire` updating an I2C LCD, an HT16K33 and a PCF8574 without pause, and an
// A4988 with a NEMA 17 stepped at 1 kHz from a 12 V supply limited to
// 1.5 A. `x_realtime` = model time ÷ wall time (goal ≥ 1); `ratio` = I2C
// events handled per wall second ÷ the 11,000 byte events a second of a
// 100 kHz bus (goal ≥ 1). The round trips and solves per I2C event show the
// cost of the bus path: the Uno's pin-level TWI adds two io exchanges a bit.
// Like the studio, the loop does not offer the helper's bus table unless
// KV_BENCH_BUS_TABLE=1: then those pin exchanges are answered by the helper
// from a table certified at each bus word (`tabled_per_model_s`, no round
// trip) and solved by the loop after (`bus_log_s`); `certified_tables`,
// `certify_s` and `prediction_solves` are what the certifying cost, and
// `helper_wait_s` the wall time spent waiting for the helper's lines.
#include "../../tests/arduino/models/SketchCircuits.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace sketchtest;

namespace {

void sketchRun(benchmark::State &state, const char *sketch, const char *board, bool i2c)
{
    const QString name = QString::fromLatin1(sketch) + QStringLiteral("-bench");
    const QString b = QString::fromLatin1(board);
    if (!sketchBuilt(name, b)) {
        state.SkipWithError("sketch or helper not built");
        return;
    }
    for (auto _ : state) {
        SketchLoop loop;
        loop.keepI2c = false;
        loop.checkJson = false;
        // the shared-memory exchange offered as the studio does (KV_BENCH_PIPES=1: the pipes alone)
        loop.offerSharedExchange = qEnvironmentVariableIntValue("KV_BENCH_PIPES") == 0;
        // the bus table not offered, as the studio (KV_BENCH_BUS_TABLE=1: offered)
        loop.offerBusTable = qEnvironmentVariableIntValue("KV_BENCH_BUS_TABLE") != 0;
        loop.document = i2c ? i2cDevices(b) : bipolarStepper(b, 1.5);
        if (!loop.start(helperProgram(), sketchElf(name, b), b)
            || !loop.runUntil([&] { return !i2c || loop.serialHas("ready"); }, 1)) {
            state.SkipWithError(qPrintable(loop.error));
            return;
        }
        const double model0 = loop.seconds();
        const int events0 = loop.i2cCount();
        QElapsedTimer wall;
        wall.start();
        if (!loop.runFor(i2c ? 0.5 : 2.0)) {
            state.SkipWithError(qPrintable(loop.error));
            return;
        }
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double model = loop.seconds() - model0;
        state.SetIterationTime(seconds);
        state.counters["x_realtime"] = model / seconds;
        state.counters["model_s"] = model;
        state.counters["io_per_model_s"] = loop.ioExchanges / loop.seconds();
        state.counters["solves_per_model_s"] = loop.solver.solveCount() / loop.seconds();
        state.counters["solves"] = loop.solver.solveCount();
        state.counters["repeats"] = loop.solver.repeatCount();
        state.counters["recalls"] = loop.solver.recallCount();
        state.counters["served"] = loop.solver.servedCount();
        state.counters["converged"] = loop.solver.convergedCount();
        // Helper exchanges the loop answered (io and i2c): each is a round trip.
        state.counters["shared_exchange"] = loop.exchangeShared() ? 1 : 0;
        // Those the bus table answered cost none.
        state.counters["round_trips_per_model_s"] =
            (loop.ioExchanges - loop.tabledExchanges + loop.i2cCount()) / loop.seconds();
        state.counters["tabled_per_model_s"] = loop.tabledExchanges / loop.seconds();
        state.counters["certify_s"] = loop.certifyNanos / 1e9;
        state.counters["bus_log_s"] = loop.busLogNanos / 1e9;
        state.counters["helper_wait_s"] = loop.waitNanos / 1e9;
        state.counters["prediction_solves"] = loop.predictionSolves();
        state.counters["certified_tables"] = loop.certifiedTables;
        if (i2c) {
            const double events = loop.i2cCount() - events0;
            state.counters["ratio"] = events / seconds / 11000.0;
            state.counters["i2c_per_model_s"] = events / model;
            state.counters["solves_per_i2c_event"] = double(loop.solver.solveCount()) / loop.i2cCount();
        } else {
            state.counters["steps"] = loop.last.values.value(QStringLiteral("m/stepCount"));
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(sketchRun, i2c_uno, "i2c_devices", "uno", true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(sketchRun, i2c_mega, "i2c_devices", "mega", true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(sketchRun, stepper_uno, "step_dir", "uno", false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(sketchRun, stepper_mega, "step_dir", "mega", false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
