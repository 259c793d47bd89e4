// Simulated clock speed of the AVR helper, reported as `mhz` (simulated MHz;
// 16 MHz is real time on the boards), on three firmwares of 10^9 cycles each:
// a busy arithmetic loop, a loop interrupted every 1000 cycles, and the same
// loop copying the interrupt count millis()-style (interrupts off around the
// copy). In process the core runs as the request loop runs it, in slices of
// at most 256 cycles; through the helper program the studio's step requests
// of 160,000 cycles go over its pipes, in short slices alternating with the
// same firmware in process so that `ratio` (helper / in-process speed)
// compares the two under one machine load.
#include "AvrFirmwareImage.h"
#include "arduino/toolchain/AvrSharedChannel.h"
#include "sim/avr_chips.h"
#include "sim/avr_core.h"
#include "sim/avr_flash.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace studio::arduino;

namespace {

constexpr uint64_t kCycles = 1000000000ull;
constexpr uint64_t kStepCycles = 160000;
// The helper benches' slices: 24 of 260 steps (41.6 M cycles) a side.
constexpr int kSlices = 24;
constexpr uint64_t kSliceSteps = 260;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

QString buildDir()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    buf[n > 0 ? n : 0] = 0;
    return QFileInfo(QString::fromLocal8Bit(buf)).absolutePath() + QStringLiteral("/..");
}

QString firmware(const QString &name)
{
    return buildDir() + QStringLiteral("/tests/avr-helper/fw/") + name;
}

[[noreturn]] void fail(const QString &text)
{
    fprintf(stderr, "%s\n", qPrintable(text));
    abort();
}

// Data address of a firmware variable, from the avr-nm listing built beside it.
uint16_t symbol(const QString &fw, const char *name)
{
    QFile f(firmware(fw + QStringLiteral(".sym")));
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no symbol list for ") + fw);
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().simplified().split(' ');
        if (parts.size() == 3 && parts[2] == name)
            return uint16_t(parts[0].toUInt(nullptr, 16) & 0xFFFF);
    }
    fail(QStringLiteral("no symbol %1 in %2").arg(QLatin1String(name), fw));
}

uint32_t read32(avr_t *core, uint16_t address)
{
    return uint32_t(core->data[address]) | uint32_t(core->data[address + 1]) << 8
           | uint32_t(core->data[address + 2]) << 16 | uint32_t(core->data[address + 3]) << 24;
}

void quiet(avr_t *, int, const char *, va_list) {}

// An Uno's ATmega328P as the helper sets it up, boot fuses included (so the
// self-programming unit watches every fetch).
avr_t *loadCore(const QString &fw)
{
    avr_global_logger_set(quiet);
    avr_t *core = avr_make_mcu_by_name("atmega328p");
    avr_init(core);
    AvrFirmwareConfiguration config;
    QString error;
    if (!loadAvrFirmwareImage(firmware(fw + QStringLiteral(".hex")), core, QStringLiteral("uno"), &config, &error))
        fail(error);
    avr_flash_apply_boot_fuses(core, config.highFuseGiven);
    core->frequency_hz = 16000000;
    core->sleep_hook = [](avr_t *, avr_cycle_count_t) {};
    return core;
}

void freeCore(avr_t *core)
{
    avr_terminate(core);
    delete core;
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

// The firmware's own interrupt count and the loop's result before and after
// the timed run: the count is what the ISR counted, and a loop whose result
// stands still has not run.
void inProcess(benchmark::State &state, const QString &fw)
{
    avr_t *core = loadCore(fw);
    const uint16_t ticks = symbol(fw, "ticks"), work = symbol(fw, "work");
    runSlices(core, 10000);
    uint64_t interrupts = 0;
    for (auto _ : state) {
        const uint32_t ticks0 = read32(core, ticks), work0 = read32(core, work);
        const auto t0 = Clock::now();
        runSlices(core, kCycles);
        report(state, kCycles, secondsSince(t0));
        interrupts += uint32_t(read32(core, ticks) - ticks0);
        if (read32(core, work) == work0)
            fail(fw + QStringLiteral(": the main loop's result did not change"));
    }
    state.counters["interrupts"] = double(interrupts) / double(state.iterations());
    freeCore(core);
}

void BM_BusyLoop(benchmark::State &state)
{
    avr_t *core = loadCore(QStringLiteral("busy_atmega328p"));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        runSlices(core, kCycles);
        report(state, kCycles, secondsSince(t0));
    }
    freeCore(core);
}

// Timer 0 in CTC mode interrupts every 1000 cycles; the ISR counts while the
// main loop does busy arithmetic (10^6 interrupts in 10^9 cycles).
void BM_InterruptEvery1000(benchmark::State &state)
{
    inProcess(state, QStringLiteral("ticks_atmega328p"));
}

// The same with the count copied millis()-style in every round of the loop.
void BM_PollingTicks(benchmark::State &state)
{
    inProcess(state, QStringLiteral("ticks_poll_atmega328p"));
}

// The helper as the studio starts it, with the shared-memory exchange
// offered (KV_BENCH_PIPES=1: not offered, the pipes as before) and the bus
// table not offered, as the studio (KV_BENCH_BUS_TABLE=1: offered).
class Helper
{
public:
    explicit Helper(const QString &fw)
    {
        QStringList arguments{QStringLiteral("--elf"), firmware(fw + QStringLiteral(".hex")), QStringLiteral("--board"),
                              QStringLiteral("uno")};
        if (qEnvironmentVariableIntValue("KV_BENCH_BUS_TABLE") != 0)
            arguments << QStringLiteral("--bus-table");
        channel.prepare(process, arguments, qEnvironmentVariableIntValue("KV_BENCH_PIPES") == 0);
        process.start(buildDir() + QStringLiteral("/stage/kelvaris-avr-helper"), arguments);
        if (!process.waitForStarted())
            fail(QStringLiteral("the helper did not start"));
        channel.accept(QJsonDocument::fromJson(readLine()).object()); // ready
    }

    ~Helper()
    {
        process.closeWriteChannel();
        process.waitForFinished();
    }

    bool shared() const { return channel.isShared(); }

    // User and system time of the helper process so far.
    double cpuSeconds() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = f.readAll();
        // the fields after the command name in parentheses; utime and stime are 14 and 15
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        return double(fields[11].toULongLong() + fields[12].toULongLong()) / double(sysconf(_SC_CLK_TCK));
    }

    uint64_t step(uint64_t cycles)
    {
        // the request as the circuit page's client writes it: reactive, with
        // the io handler installed, no quantum (these firmwares change no pin)
        channel.write(process, "{\"allowPartial\":true,\"cycles\":" + QByteArray::number(cycles)
                                   + ",\"inputs\":{},\"ioQuantumCycles\":0,\"op\":\"step\",\"reactive\":true}\n");
        const QJsonObject reply = QJsonDocument::fromJson(readLine()).object();
        if (reply.value(QLatin1String("event")).toString() != QLatin1String("step"))
            fail(QStringLiteral("unexpected reply from the helper"));
        return uint64_t(reply.value(QLatin1String("totalCycles")).toDouble());
    }

private:
    QByteArray readLine()
    {
        QByteArray line;
        if (!channel.readLine(process, &line, 10000))
            fail(QStringLiteral("the helper did not answer"));
        return line;
    }

    QProcess process;
    AvrSharedChannel channel;
};

// The middle value of `values` and its quartiles, by nearest rank.
struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return {};
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values[(n + 3) / 4 - 1],
            values[(3 * n + 3) / 4 - 1]};
}

// About 10^9 cycles through the helper and as many in process, in short
// slices of the same work alternating A B B A A B …, so that a drift of the
// cores' speed during the run falls on both sides alike. `ratio` is the
// median of the slices' ratios (helper MHz / in-process MHz of the slice
// next to it), `ratio_low`/`ratio_high` their quartiles and `ratio_total`
// the ratio of the totals; `mhz` and `in_process_mhz` are the totals'.
// `cpu_ratio` compares CPU times instead (the helper process's, this
// thread's), and `round_trip_us` is the wall time of a one-cycle step: what
// the pipes and the two processes' wake-ups cost per request under the
// machine's load.
void throughHelper(benchmark::State &state, const QString &fw)
{
    avr_t *core = loadCore(fw);
    Helper helper(fw);
    const uint64_t perSlice = kStepCycles * kSliceSteps;
    auto throughSteps = [&](uint64_t steps) {
        uint64_t cycles = 0;
        for (uint64_t i = 0; i < steps; ++i)
            cycles += helper.step(kStepCycles);
        return cycles;
    };
    for (auto _ : state) {
        constexpr int kTrips = 1000;
        const auto trip0 = Clock::now();
        for (int i = 0; i < kTrips; ++i)
            helper.step(1);
        state.counters["round_trip_us"] = secondsSince(trip0) / kTrips * 1e6;
        // both sides warmed before the timed slices
        runSlices(core, kStepCycles * 10);
        throughSteps(10);
        double helperSeconds = 0, coreSeconds = 0, coreCpu = 0;
        uint64_t helperCycles = 0;
        std::vector<double> ratios;
        const double helperCpu0 = helper.cpuSeconds();
        for (int slice = 0; slice < kSlices; ++slice) {
            double inProcess = 0, through = 0;
            uint64_t cycles = 0;
            auto runInProcess = [&] {
                const auto t0 = Clock::now();
                const double cpu0 = threadCpuSeconds();
                runSlices(core, perSlice);
                coreCpu += threadCpuSeconds() - cpu0;
                inProcess = secondsSince(t0);
            };
            auto runThrough = [&] {
                const auto t0 = Clock::now();
                cycles = throughSteps(kSliceSteps);
                through = secondsSince(t0);
            };
            if (slice % 2 == 0) {
                runInProcess();
                runThrough();
            } else {
                runThrough();
                runInProcess();
            }
            coreSeconds += inProcess;
            helperSeconds += through;
            helperCycles += cycles;
            ratios.push_back(double(cycles) / through / (double(perSlice) / inProcess));
        }
        const double helperCpu = helper.cpuSeconds() - helperCpu0;
        report(state, helperCycles, helperSeconds);
        const double coreCycles = double(perSlice) * kSlices;
        const double inProcessMhz = coreCycles / coreSeconds / 1e6;
        state.counters["in_process_mhz"] = inProcessMhz;
        state.counters["shared_exchange"] = helper.shared() ? 1 : 0;
        const Spread spread = spreadOf(ratios);
        state.counters["ratio"] = spread.median;
        state.counters["ratio_low"] = spread.low;
        state.counters["ratio_high"] = spread.high;
        state.counters["ratio_total"] = double(helperCycles) / helperSeconds / 1e6 / inProcessMhz;
        if (helperCpu > 0 && coreCpu > 0)
            state.counters["cpu_ratio"] = double(helperCycles) / helperCpu / (coreCycles / coreCpu);
    }
    freeCore(core);
}

// The whole helper as the studio drives it: step requests of 160,000 cycles.
void BM_HelperSteps(benchmark::State &state)
{
    throughHelper(state, QStringLiteral("busy_atmega328p"));
}

void BM_HelperPollingTicks(benchmark::State &state)
{
    throughHelper(state, QStringLiteral("ticks_poll_atmega328p"));
}

// The page's part of the io exchanges, canned: a reply of the page's form
// (the 23 inputs of an Uno circuit, A0 at 2 V) to every io event of reactive
// steps of 16,000 cycles with an exchange due every 320 cycles.
QByteArray ioReply(const QByteArray &event)
{
    static const QByteArray inputs =
        "{\"inputs\":{\"3V3\":3.3,\"5V\":5,\"A0\":1.9999999952,\"A1\":0,\"A2\":0,\"A3\":0,\"A4\":0,"
        "\"A5\":0,\"D0\":0,\"D1\":0,\"D10\":0,\"D11\":0,\"D12\":0,\"D13\":0,\"D2\":0,\"D3\":0,"
        "\"D4\":0,\"D5\":0,\"D6\":0,\"D7\":0,\"D8\":0,\"D9\":0,\"GND\":0},\"op\":\"io-reply\"";
    const qsizetype at = event.lastIndexOf("\"requestId\":");
    if (at < 0)
        fail(QStringLiteral("an io event without an id"));
    const qsizetype from = at + 12;
    return inputs + ",\"requestId\":" + event.mid(from, event.indexOf('}', from) - from) + "}\n";
}

double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// adc_port converts A0 over and over, as analogRead does, and shows it on
// PORTD. The exchanges are first played live, over the shared-memory
// exchange as the studio offers it and then over the pipes alone, and
// everything written to the helper recorded; a fresh helper then reads the
// recording from a file, so that its time is its own work: `us_per_exchange`
// (wall), `cpu_us_per_exchange` (user and system), against
// `live_us_per_exchange`, the live round trip, and `live_pipe_us_per_exchange`
// the same over the pipes. Both live runs must write and read the same bytes,
// and the replay must write what they read.
struct LiveRun
{
    QByteArray sent, received;
    int exchanges = 0;
    double seconds = 0;
};

LiveRun liveExchanges(const QString &program, const QStringList &args, const QByteArray &step, int steps, bool offer)
{
    LiveRun run;
    QProcess live;
    AvrSharedChannel channel;
    QStringList arguments = args;
    channel.prepare(live, arguments, offer);
    live.start(program, arguments);
    if (!live.waitForStarted())
        fail(QStringLiteral("the helper did not start"));
    QByteArray line;
    auto readLine = [&] {
        if (!channel.readLine(live, &line, 10000))
            fail(QStringLiteral("the helper did not answer"));
        run.received += line;
    };
    auto write = [&](const QByteArray &bytes) {
        if (!channel.write(live, bytes))
            fail(QStringLiteral("the helper ended"));
        run.sent += bytes;
    };
    readLine(); // ready, with the exchange's answer when offered
    channel.accept(QJsonDocument::fromJson(line).object());
    if (channel.isShared() != offer)
        fail(QStringLiteral("the helper did not answer the offer as expected"));
    run.received.clear();
    const auto t0 = Clock::now();
    for (int i = 0; i < steps; ++i) {
        write(step);
        for (;;) {
            readLine();
            if (line.startsWith("{\"event\":\"io\"")) {
                write(ioReply(line));
                ++run.exchanges;
            } else if (line.contains("\"event\":\"step\"")) {
                break;
            } else {
                fail(QStringLiteral("unexpected line from the helper: ") + QString::fromUtf8(line));
            }
        }
    }
    run.seconds = secondsSince(t0);
    live.closeWriteChannel();
    live.waitForFinished();
    return run;
}

void BM_HelperIoExchanges(benchmark::State &state)
{
    const QString program = buildDir() + QStringLiteral("/stage/kelvaris-avr-helper");
    QStringList args{QStringLiteral("--elf"), firmware(QStringLiteral("adc_port_atmega328p.hex")),
                     QStringLiteral("--board"), QStringLiteral("uno")};
    if (qEnvironmentVariableIntValue("KV_BENCH_BUS_TABLE") != 0)
        args << QStringLiteral("--bus-table");
    constexpr int kSteps = 3000; // 3 model seconds
    const QByteArray step = "{\"allowPartial\":true,\"cycles\":16000,\"inputs\":{\"5V\":5,\"A0\":2,\"GND\":0},"
                            "\"ioQuantumCycles\":320,\"op\":\"step\",\"reactive\":true}\n";
    for (auto _ : state) {
        const LiveRun shared = liveExchanges(program, args, step, kSteps, true);
        const LiveRun piped = liveExchanges(program, args, step, kSteps, false);
        if (shared.sent != piped.sent || shared.received != piped.received)
            fail(QStringLiteral("the shared exchange carried other bytes than the pipes"));

        QTemporaryDir dir;
        QFile in(dir.filePath(QStringLiteral("in")));
        if (!in.open(QIODevice::WriteOnly) || in.write(shared.sent) != shared.sent.size())
            fail(QStringLiteral("the recording could not be written"));
        in.close();
        QProcess replay;
        replay.setStandardInputFile(in.fileName());
        replay.setStandardOutputFile(dir.filePath(QStringLiteral("out")));
        const double cpu0 = childCpuSeconds();
        const auto t1 = Clock::now();
        replay.start(program, args);
        if (!replay.waitForFinished(600000))
            fail(QStringLiteral("the replay did not end"));
        const double seconds = secondsSince(t1);
        const double cpu = childCpuSeconds() - cpu0;
        QFile out(dir.filePath(QStringLiteral("out")));
        // the replay's ready line comes first, then what the live runs read
        QByteArray written = out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
        written.remove(0, written.indexOf('\n') + 1);
        if (written != shared.received)
            fail(QStringLiteral("the replay wrote other lines than the live run"));
        const int exchanges = shared.exchanges;
        state.SetIterationTime(seconds);
        state.counters["exchanges"] = exchanges;
        state.counters["us_per_exchange"] = seconds / exchanges * 1e6;
        state.counters["cpu_us_per_exchange"] = cpu / exchanges * 1e6;
        state.counters["live_us_per_exchange"] = shared.seconds / exchanges * 1e6;
        state.counters["live_pipe_us_per_exchange"] = piped.seconds / exchanges * 1e6;
    }
}

} // namespace

BENCHMARK(BM_BusyLoop)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_InterruptEvery1000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PollingTicks)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HelperSteps)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HelperPollingTicks)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HelperIoExchanges)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
